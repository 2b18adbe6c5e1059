/*
 * Simulates several focuser drivers over the one focuser mechanism of the world. Each SimFocuser
 * looks up its kind by identifier on every call, so switches changed on the kind take effect at
 * once. Every member first runs the kind's member faults, and members that read or move the motor
 * also need this object's own link. The TCF kind shares one TcfCompensation, which counts live
 * objects and links and, while active, moves the motor on a clock timer to follow the temperature.
 */
#include "platform/sim/FocuserSim.h"

#include <algorithm>
#include <cmath>

#include "platform/ascom/Focuser.h"
#include "platform/sim/DriverTable.h"
#include "platform/sim/SetupDialog.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"

namespace sim {
namespace {
using ascom::kErrDriverException;

constexpr int32_t kRelativeMaxIncrement = 2000;

FocuserDriverKind MakeKind(const std::string& progId, const std::string& description, bool absolute,
                           bool tcf) {
    FocuserDriverKind k;
    k.progId = progId;
    k.description = description;
    k.absolute = absolute;
    k.tcf = tcf;
    // For absolute kinds this stored value is neither reported nor used to bound moves;
    // MaxIncrement reports the mechanics' maximum step instead.
    k.maxIncrement = absolute ? 10000 : kRelativeMaxIncrement;
    return k;
}

double NowMs() {
    return vb::Clock::Instance().NowMs();
}
FocuserMechanics& Mechanics() {
    return World::Instance().Focuser();
}

class SimFocuser : public ascom::IFocuser {
  public:
    // Only TCF objects are counted, and tcf_ keeps the destructor undoing exactly what this object
    // counted.
    explicit SimFocuser(std::string progId) : id_(std::move(progId)), tcf_(Kind().tcf) {
        if (tcf_) Tcf().ObjectMade(+1);
    }
    ~SimFocuser() override {
        if (!tcf_) return;
        // A still-linked object gives up its link before its object count, so compensation can
        // resume for the objects that remain.
        if (linked_) Tcf().LinkChanged(-1);
        Tcf().ObjectMade(-1);
    }

    bool Link() override {
        Check("Link");
        return linked_;
    }
    void SetLink(bool v) override {
        Check("Link");
        // With linkFails, linking silently does nothing and Link keeps reading false, while
        // unlinking still works.
        if (v && Kind().linkFails) return;
        // Repeated sets are ignored so a TCF link is counted once.
        if (v == linked_) return;
        linked_ = v;
        if (tcf_) Tcf().LinkChanged(v ? +1 : -1);
    }
    bool Absolute() override {
        Check("Absolute");
        return Kind().absolute;
    }
    bool IsMoving() override {
        Linked("IsMoving");
        // After the motor stops, this keeps reporting motion for the given number of reads, one
        // less per read. Move arms it and Halt clears it.
        if (Mechanics().IsMoving(NowMs())) return true;
        FocuserDriverKind& k = Kind();
        if (k.stuckReadsLeft > 0) {
            --k.stuckReadsLeft;
            return true;
        }
        return false;
    }
    int32_t MaxIncrement() override {
        Check("MaxIncrement");
        const FocuserDriverKind& k = Kind();
        if (k.maxIncrementZero) return 0;
        return k.absolute ? MaxStepValue() : k.maxIncrement;
    }
    int32_t MaxStep() override {
        Check("MaxStep");
        return Kind().maxStepZero ? 0 : MaxStepValue();
    }
    int32_t Position() override {
        Linked("Position");
        if (!Kind().absolute)
            vb::Raise(kErrDriverException, id_, "A relative focuser has no position");
        // Rounded to the nearest step, halves away from zero, e.g. 1234.5 reads 1235.
        return static_cast<int32_t>(std::lround(Mechanics().MotorPosition(NowMs())));
    }
    double StepSize() override {
        Check("StepSize");
        return World::Instance().Config().focus.stepSizeUm;
    }
    bool TempComp() override {
        Check("TempComp");
        // The compensation state is shared, so every TCF object reads the same setting.
        return Kind().tcf && Tcf().On();
    }
    void SetTempComp(bool v) override {
        Check("TempComp");
        if (!Kind().tcf) {
            if (v) vb::Raise(kErrDriverException, id_, "Temperature compensation is not available");
            return;
        }
        // Only records the link holder's request; whether compensation runs is decided by Update's
        // rule.
        Tcf().SetTempCompWhileLinked(v);
    }
    bool TempCompAvailable() override {
        Check("TempCompAvailable");
        return Kind().tcf;
    }
    double Temperature() override {
        Check("Temperature");
        if (Kind().temperatureMissing) {
            // The TCF kind returns a sentinel value instead of raising.
            if (Kind().tcf) return ascom::kTcfNoTemperature;
            vb::Raise(kErrDriverException, id_, "No temperature probe");
        }
        return World::Instance().TemperatureC();
    }
    void Halt() override {
        Linked("Halt");
        if (Kind().haltUnsupported) vb::Raise(kErrDriverException, id_, "Halt is not supported");
        Mechanics().Halt(NowMs());
        Kind().stuckReadsLeft = 0;
    }
    void Move(int32_t value) override {
        Linked("Move");
        FocuserDriverKind& k = Kind();
        // Refused while the shared compensation reports itself on, even if this object never asked
        // for it.
        if (k.tcf && Tcf().On())
            vb::Raise(kErrDriverException, id_, "Move while temperature compensation is on");
        double target = value;
        if (k.absolute) {
            if (value < 0 || value > MaxStepValue())
                vb::Raise(kErrDriverException, id_,
                          "Position " + std::to_string(value) + " is out of range");
        } else {
            if (std::abs(value) > k.maxIncrement)
                vb::Raise(kErrDriverException, id_,
                          "Move of " + std::to_string(value) + " steps is too large");
            // Relative moves add to the target, not the current position, so moves issued back to
            // back accumulate. For example, a target of 5000 followed by -300 and -300 gives 4400.
            target = Mechanics().Target() + value;
        }
        Mechanics().MoveTo(target, NowMs());
        // Arms the stuck-reads failure anew for this move.
        k.stuckReadsLeft = k.isMovingStuckReads;
    }
    void SetupDialog() override {
        Check("SetupDialog");
        FocuserMechanics& m = Mechanics();
        ShowSetupDialog(Kind().description + " Setup",
                        {{"Speed (steps per second)", m.Params().speedStepsPerSec, 1, 100000, 0,
                          [](double v) { Mechanics().SetSpeed(v); }},
                         {"Backlash (steps)", m.Params().backlashSteps, 0, 10000, 0,
                          [](double v) { Mechanics().SetBacklash(v); }},
                         {"Maximum step", m.Params().maxStep, 1, 1000000, 0,
                          [](double v) { Mechanics().SetMaxStep(v); }}});
    }

  private:
    FocuserDriverKind& Kind() const { return FocuserDriver(id_); }
    void Check(const char* member) const { Kind().faults.Check(member, id_); }
    void Linked(const char* member) const {
        Check(member);
        if (!linked_)
            vb::Raise(kErrDriverException, id_,
                      std::string(member) + ": the focuser is not linked");
    }
    static int32_t MaxStepValue() { return static_cast<int32_t>(Mechanics().Params().maxStep); }

    std::string id_;
    bool tcf_;
    bool linked_ = false;
};

std::vector<FocuserDriverKind> MakeKinds() {
    return {MakeKind(kFocusSimProgId, "Focuser Simulator", true, false),
            MakeKind(kFocusSimRelativeProgId, "Relative Focuser Simulator", false, false),
            MakeKind(kOptecTcfProgId, "Optec TCF", true, true),
            MakeKind(kRoboFocusDriverProgId, "RoboFocus", true, false),
            MakeKind(kRoboFocusServerProgId, "RoboFocus Server", true, false)};
}

DriverTable<FocuserDriverKind>& Focusers() {
    // Built on first use with every kind in its initial state.
    static DriverTable<FocuserDriverKind> table("Focuser", MakeKinds);
    return table;
}
}  // namespace

FocuserDriverKind& FocuserDriver(const std::string& progId) {
    return Focusers().Get(progId);
}

const std::vector<std::string>& FocuserDriverIds() {
    return Focusers().Ids();
}

TcfCompensation& Tcf() {
    static TcfCompensation tcf;
    return tcf;
}

void TcfCompensation::ObjectMade(int delta) {
    // Clamped at zero so extra decrements, e.g. after a reset, never go negative.
    objects_ = std::max(0, objects_ + delta);
    Update();
}

void TcfCompensation::LinkChanged(int delta) {
    links_ = std::max(0, links_ + delta);
    Update();
}

void TcfCompensation::SetTempCompWhileLinked(bool on) {
    tempCompLinked_ = on;
    Update();
}

void TcfCompensation::Reset() {
    if (timer_) vb::Clock::Instance().Cancel(timer_);
    timer_ = 0;
    objects_ = links_ = 0;
    tempCompLinked_ = active_ = false;
    // NaN means no override, so Tick uses the world's configured rate.
    stepsPerDegC = std::numeric_limits<double>::quiet_NaN();
    periodMs = 2000;
}

void TcfCompensation::Update() {
    // The TCF follows the temperature on its own while nobody holds its link, and while
    // the one who does has asked for it.
    const bool on = objects_ > 0 && (links_ == 0 || tempCompLinked_);
    // Only a change restarts the timer; while compensation stays on, the original reference
    // temperature and position are kept.
    if (on == active_) return;
    active_ = on;
    if (timer_) vb::Clock::Instance().Cancel(timer_);
    timer_ = 0;
    if (!on) return;
    // Compensation is measured from the temperature and target at the moment it switched on.
    refTempC_ = World::Instance().TemperatureC();
    refPosition_ = Mechanics().Target();
    timer_ = vb::Clock::Instance().CallAfter(periodMs, [this] { Tick(); });
}

void TcfCompensation::Tick() {
    // Re-armed first, so ticks continue every periodMs whether or not this one moves the motor.
    timer_ = vb::Clock::Instance().CallAfter(periodMs, [this] { Tick(); });
    const double rate = std::isnan(stepsPerDegC)
                            ? World::Instance().Config().focus.bestFocusStepsPerDegC
                            : stepsPerDegC;
    // For example, a reference of 5000 at -10 steps/°C and a 2 °C fall gives 5000 + (-10)(-2) =
    // 5020.
    const double goal =
        std::round(refPosition_ + rate * (World::Instance().TemperatureC() - refTempC_));
    FocuserMechanics& m = Mechanics();
    // A tick is skipped while the motor moves or when it is already within one step of the goal.
    if (!m.IsMoving(NowMs()) && std::fabs(goal - m.MotorPosition(NowMs())) >= 1)
        m.MoveTo(goal, NowMs());
}

void RegisterFocusers() {
    Focusers().Register<SimFocuser>();
}

void UpdateFocuserRegistration() {
    Focusers().UpdateRegistration();
}

void ResetFocusers() {
    Focusers().Reset();
    // Also stops the compensation timer and zeroes its counts, even for focuser objects that still
    // exist.
    Tcf().Reset();
}

}  // namespace sim
