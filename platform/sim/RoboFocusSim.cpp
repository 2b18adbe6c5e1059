/*
 * Simulates the RoboFocus control program as a registered component. Each RoboFocusControl member
 * forwards to the one RoboFocusProgram, which drives the world's focuser mechanics and schedules
 * timers on the simulated clock. Every member first passes Check, which raises when the program
 * has stopped answering or a configured fault fires. Moves also need the serial link open. A move
 * can split into an overshoot leg and a return leg for backlash, and can be set to stop the
 * program answering partway through.
 */
#include "platform/sim/RoboFocusSim.h"

#include <algorithm>
#include <cmath>

#include "platform/ascom/RoboFocus.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimWindows.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/core/VbMath.h"

namespace sim {
namespace {
using ascom::kRoboFocusControlProgId;

constexpr const char* kClassId = "{6A1C3E20-5B7D-4F0A-9E21-524F424F4601}";

double NowMs() {
    return vb::Clock::Instance().NowMs();
}
FocuserMechanics& Mechanics() {
    return World::Instance().Focuser();
}

class RoboFocusControl : public ascom::IRoboFocusControl {
  public:
    void actGoToPosition(int32_t position) override { Open("actGoToPosition").GoTo(position); }
    void actStop() override { Check("actStop").Stop(); }
    void actOpenComm() override { Check("actOpenComm").SetComm(true); }
    // Stopping first cancels any pending return leg, so no move resumes after the link closes.
    void actCloseComm() override {
        RoboFocusProgram& p = Check("actCloseComm");
        p.Stop();
        p.SetComm(false);
    }
    int32_t getPosition() override {
        Check("getPosition");
        // The mechanics give a fractional position, which is rounded to the nearest step.
        return static_cast<int32_t>(std::lround(Mechanics().MotorPosition(NowMs())));
    }
    bool getCmdActive() override { return Check("getCmdActive").Busy(); }
    bool getCommStatus() override { return Check("getCommStatus").CommOpen(); }
    double getTemperature() override {
        RoboFocusProgram& p = Check("getTemperature");
        return p.temperatureMissing ? ascom::kRoboFocusNoTemperature
                                    : World::Instance().TemperatureC();
    }
    int16_t getStepSize() override { return Check("getStepSize").stepSize; }
    void setStepSize(int16_t v) override { Check("setStepSize").stepSize = v; }
    int32_t getMaxTravel() override {
        RoboFocusProgram& p = Check("getMaxTravel");
        return p.maxTravelUnknown ? -1 : p.MaxTravel();
    }
    void setMaxTravel(int32_t v) override {
        RoboFocusProgram& p = Check("setMaxTravel");
        // Travel under 1 is refused; SetMaxTravel also updates the configuration window's text box
        // when it exists.
        if (v < 1) vb::Raise(kErrDriver, kRoboFocusControlProgId, "Invalid maximum travel");
        p.SetMaxTravel(v);
    }
    int16_t getBacklashDirection() override {
        RoboFocusProgram& p = Check("getBacklashDirection");
        // While the port is closed this reports the not-connected code instead of the stored
        // direction.
        return p.CommOpen() ? p.backlashDirection : ascom::kRoboFocusNotConnected;
    }
    void setBacklashDirection(int16_t code) override {
        RoboFocusProgram& p = Check("setBacklashDirection");
        // Only codes from NotSet through Out inclusive are stored.
        if (code < ascom::kRoboFocusBacklashNotSet || code > ascom::kRoboFocusBacklashOut)
            vb::Raise(kErrDriver, kRoboFocusControlProgId, "Invalid backlash direction");
        p.backlashDirection = code;
    }

  private:
    // Answering is checked before member faults, so a silent program raises the server error even
    // when a fault is also set.
    static RoboFocusProgram& Check(const char* member) {
        RoboFocus().CheckAnswering(member);
        return RoboFocus();
    }
    static RoboFocusProgram& Open(const char* member) {
        RoboFocusProgram& p = Check(member);
        if (!p.CommOpen())
            vb::Raise(kErrDriver, kRoboFocusControlProgId, "The serial port is not open");
        return p;
    }
};
}  // namespace

// A function-local static gives one program shared by every control object, built on first use.
RoboFocusProgram& RoboFocus() {
    static RoboFocusProgram program;
    return program;
}

RoboFocusProgram::RoboFocusProgram() {
    program.showWindows = [this](int showCmd) { ShowWindows(showCmd); };
    // Quitting cancels both timers and clears the link, the silence and the window handles, so the
    // next launch starts fresh.
    program.onQuit = [this] {
        CancelTimers();
        commOpen_ = false;
        answering_ = true;
        main_ = config_ = maxTravelBox_ = 0;
    };
    // Reset calls program.Quit, which runs the onQuit handler set just above.
    Reset();
}

void RoboFocusProgram::Reset() {
    program.Quit();
    faults.ClearAll();
    stepSize = 4;
    backlashDirection = 2;
    backlashSteps = 0;
    temperatureMissing = maxTravelUnknown = stopsAnsweringDuringNextMove = false;
    // While this stays infinite, StopAnswering schedules no recovery and the program stays silent
    // until it quits.
    answersAgainAfterMs = std::numeric_limits<double>::infinity();
    program.launchDelayMs = 1500;
    program.neverShowsWindows = false;
}

void RoboFocusProgram::CancelTimers() {
    // A timer id of 0 means none is pending.
    for (int* t : {&legTimer_, &answerTimer_}) {
        if (*t) vb::Clock::Instance().Cancel(*t);
        *t = 0;
    }
}

int32_t RoboFocusProgram::MaxTravel() const {
    return static_cast<int32_t>(World::Instance().Focuser().Params().maxStep);
}

void RoboFocusProgram::SetMaxTravel(int32_t travel) {
    Mechanics().SetMaxStep(travel);
    if (maxTravelBox_)
        win::Desktop::Instance().SetControlText(maxTravelBox_, std::to_string(travel));
}

void RoboFocusProgram::CheckAnswering(const char* member) {
    if (!answering_)
        vb::Raise(kErrServerUnavailable, kRoboFocusControlProgId, "The RPC server is unavailable.");
    faults.Check(member, kRoboFocusControlProgId);
}

bool RoboFocusProgram::Busy() {
    return legTimer_ != 0 || Mechanics().IsMoving(NowMs());
}

void RoboFocusProgram::GoTo(int32_t position) {
    if (legTimer_) vb::Clock::Instance().Cancel(legTimer_);
    legTimer_ = 0;
    // Requests are clamped into [1, MaxTravel]: with a maximum of 5000, a request of 6000 goes to
    // 5000 and 0 goes to 1.
    finalTarget_ = std::clamp(position, 1, MaxTravel());
    const double here = Mechanics().MotorPosition(NowMs());
    // Against the backlash direction: overshoot, then come back.
    double first = finalTarget_;
    // With 50 backlash steps, direction In, the motor at 1000 and a target of 1200, the first leg
    // goes to 1250 and the return leg to 1200.
    if (backlashSteps > 0 && backlashDirection == ascom::kRoboFocusBacklashIn &&
        finalTarget_ > here)
        first = finalTarget_ + backlashSteps;
    if (backlashSteps > 0 && backlashDirection == ascom::kRoboFocusBacklashOut &&
        finalTarget_ < here)
        first = finalTarget_ - backlashSteps;
    Mechanics().MoveTo(first, NowMs());
    // The return leg starts when the first leg arrives; until then legTimer_ keeps Busy true.
    if (first != finalTarget_) {
        legTimer_ = vb::Clock::Instance().CallAt(Mechanics().ArrivalMs(), [this] {
            legTimer_ = 0;
            Mechanics().MoveTo(finalTarget_, NowMs());
        });
    }
    if (stopsAnsweringDuringNextMove) {
        stopsAnsweringDuringNextMove = false;
        // ArrivalMs is that of the leg just started, so the silence begins halfway through it:
        // with an arrival 4000 ms ahead, after 2000 ms.
        const double half = (Mechanics().ArrivalMs() - NowMs()) / 2;
        answerTimer_ = vb::Clock::Instance().CallAfter(half, [this] { StopAnswering(); });
    }
}

void RoboFocusProgram::StopAnswering() {
    // The id is cleared first because this is the timer's own callback.
    answerTimer_ = 0;
    answering_ = false;
    if (std::isfinite(answersAgainAfterMs))
        answerTimer_ = vb::Clock::Instance().CallAfter(answersAgainAfterMs, [this] {
            answerTimer_ = 0;
            answering_ = true;
        });
}

void RoboFocusProgram::Stop() {
    // Cancelling the pending return leg makes Halt final instead of letting the move resume.
    if (legTimer_) vb::Clock::Instance().Cancel(legTimer_);
    legTimer_ = 0;
    Mechanics().Halt(NowMs());
}

void RoboFocusProgram::ShowWindows(int showCmd) {
    WindowMaker make(program.ProcessId(), program.ThreadId());
    main_ = make.TopLevel("ThunderRT6FormDC", "RoboFocus", 20, 20, 320, 240, showCmd);
    // The configuration window is created hidden; its text box starts at the current maximum
    // travel.
    config_ = make.TopLevel("ThunderRT6FormDC", "RoboFocus Configuration", 360, 20, 400, 300,
                            win::SW_HIDE);
    const win::HWND frame =
        make.Child(config_, "ThunderRT6Frame", " Get or Set Maximum Travel ", 10, 10, 200, 60);
    maxTravelBox_ = make.Child(frame, "ThunderRT6TextBox", "", 10, 20, 80, 24);
    win::Desktop::Instance().SetControlText(maxTravelBox_, std::to_string(MaxTravel()));
    // Typed text is parsed with Val, and values under 1 are ignored. Unlike SetMaxTravel, the
    // value goes straight to the mechanics without rewriting the box.
    win::Desktop::Instance().Get(maxTravelBox_)->params.onTextChanged = [](win::HWND h) {
        const double v = vb::Val(win::Desktop::Instance().ControlText(h));
        if (v >= 1) Mechanics().SetMaxStep(v);
    };
}

void RegisterRoboFocus() {
    // Each component creation starts the program without activating it and returns a new control
    // object; all of them share the one program.
    vb::ComponentFactory::Instance().Register(kRoboFocusControlProgId, [] {
        RoboFocus().program.Start(win::SW_SHOWNOACTIVATE);
        return std::make_shared<RoboFocusControl>();
    });
    RoboFocus().program.RegisterExecutable();
    UpdateRoboFocusRegistration();
}

// The server entry follows whether the factory reports the component installed.
void UpdateRoboFocusRegistration() {
    RegisterServer(kRoboFocusControlProgId, kClassId, RoboFocusProgram::kExePath,
                   vb::ComponentFactory::Instance().IsInstalled(kRoboFocusControlProgId));
}

}  // namespace sim
