#pragma once
// What the focuser link's tests share: the simulated observatory on virtual time, recorded
// log lines and pop-ups, stand-ins of the main and jog windows' few controls that the link
// reaches by name, a recorder of the commands a driver receives, and a sampler of the move
// label.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTabWidget>
#include <memory>
#include <vector>

#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserConnection.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "devices/focuser_telescope/RoboFocusConfig.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/RoboFocusSim.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/VbForm.h"
#include "platform/win/Desktop.h"
#include "tests/support/FakeServices.h"

// Makes gtest failure messages show a QString as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Shows a list inside braces, with its items joined by " | ".
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "{" << list.join(" | ").toStdString() << "}";
}

namespace focusertest {

// The main window as far as the focuser link reads, writes and presses it.
class MainWindowStandIn : public vb::VbForm {
  public:
    // Each control carries the object name the link looks it up by, so these names have to match
    // the ones the link uses.
    MainWindowStandIn() : vb::VbForm("frmMain") {
        txtFocuserPosition = new vb::VbTextBox(this, "txtFocuserPosition");
        txtSettleTime = new vb::VbTextBox(this, "txtSettleTime");
        lblMoveTo = new vb::VbLabel(this, "lblMoveTo");
        cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");
        cmdPause = new vb::VbCommandButton(this, "cmdPause", "Pause");
        cmdSingleExpose = new vb::VbCommandButton(this, "cmdSingleExpose", "Expose");
        txtFocuserName = new vb::VbTextBox(this, "txtFocuserName");
        txtFocuserSelectionStatus = new vb::VbTextBox(this, "txtFocuserSelectionStatus");
        txtTemperature = new vb::VbTextBox(this, "txtTemperature");
        mnuTempLog = new vb::VbMenu(this, "mnuTempLog", "Temp Log");
        mnuTempComp = new vb::VbMenu(this, "mnuTempComp", "Temp Comp");
        tmrFocuserConnect = new vb::VbTimer(this, "tmrFocuserConnect", 1000, false);
        // Tabs in the order Focus, Setup, Features, System, so index 1 is Setup.
        SSTab1 = new QTabWidget(this);
        SSTab1->setObjectName("SSTab1");
        for (const char* tab : {"Focus", "Setup", "Features", "System"})
            SSTab1->addTab(new QWidget, tab);
        cmdLog = new vb::VbCommandButton(this, "cmdLog", "Log");
        optIn = new vb::VbOptionButton(this, "optIn", "In");
        optOut = new vb::VbOptionButton(this, "optOut", "Out");
        // Presses of Stop and Log are counted so that cases can check whether the link pressed
        // them.
        cmdStop->OnClick([this] { ++stopPresses; });
        cmdLog->OnClick([this] { ++logPresses; });
    }
    vb::VbTextBox* txtFocuserPosition;
    vb::VbTextBox* txtSettleTime;
    vb::VbLabel* lblMoveTo;
    vb::VbCommandButton* cmdStop;
    vb::VbCommandButton* cmdPause;
    vb::VbCommandButton* cmdSingleExpose;
    vb::VbTextBox* txtFocuserName;
    vb::VbTextBox* txtFocuserSelectionStatus;
    vb::VbTextBox* txtTemperature;
    vb::VbMenu* mnuTempLog;
    vb::VbMenu* mnuTempComp;
    vb::VbTimer* tmrFocuserConnect;
    QTabWidget* SSTab1;
    vb::VbCommandButton* cmdLog;
    vb::VbOptionButton* optIn;
    vb::VbOptionButton* optOut;
    int stopPresses = 0;
    int logPresses = 0;
};

class JogWindowStandIn : public vb::VbForm {
  public:
    JogWindowStandIn() : vb::VbForm("frmMoveFocuser") {
        txtFocuserPosition = new vb::VbTextBox(this, "txtFocuserPosition");
        cmdIn = new vb::VbCommandButton(this, "cmdIn", "In");
        cmdMoveTo = new vb::VbCommandButton(this, "cmdMoveTo", "Move To");
        cmdOut = new vb::VbCommandButton(this, "cmdOut", "Out");
    }
    vb::VbTextBox* txtFocuserPosition;
    vb::VbCommandButton* cmdIn;
    vb::VbCommandButton* cmdMoveTo;
    vb::VbCommandButton* cmdOut;
    // Whether the three buttons are enabled (all alike, or -1 when they differ).
    int ButtonsEnabled() const {
        const int n = cmdIn->Enabled() + cmdMoveTo->Enabled() + cmdOut->Enabled();
        // Three enabled gives 1, none gives 0, and one or two gives -1. For example, with only In
        // enabled, n is 1 and the result is -1.
        return n == 0 ? 0 : n == 3 ? 1 : -1;
    }
};

// Passes every call to a driver and records the moves and halts it is given.
class RecordingFocuser : public ascom::IFocuser {
  public:
    // Shares ownership of the wrapped driver, which therefore lives as long as the recorder.
    explicit RecordingFocuser(std::shared_ptr<ascom::IFocuser> inner) : inner_(std::move(inner)) {}
    // The argument of each Move, in call order.
    std::vector<int32_t> moves;
    int halts = 0;

    bool Link() override { return inner_->Link(); }
    void SetLink(bool v) override { inner_->SetLink(v); }
    bool Absolute() override { return inner_->Absolute(); }
    bool IsMoving() override { return inner_->IsMoving(); }
    int32_t MaxIncrement() override { return inner_->MaxIncrement(); }
    int32_t MaxStep() override { return inner_->MaxStep(); }
    int32_t Position() override { return inner_->Position(); }
    double StepSize() override { return inner_->StepSize(); }
    bool TempComp() override { return inner_->TempComp(); }
    void SetTempComp(bool v) override { inner_->SetTempComp(v); }
    bool TempCompAvailable() override { return inner_->TempCompAvailable(); }
    double Temperature() override { return inner_->Temperature(); }
    // Counted before the call is passed on, so a Halt that throws still counts.
    void Halt() override {
        ++halts;
        inner_->Halt();
    }
    // Recorded before the call is passed on, so a Move that throws is still listed.
    void Move(int32_t value) override {
        moves.push_back(value);
        inner_->Move(value);
    }
    void SetupDialog() override { inner_->SetupDialog(); }

  private:
    std::shared_ptr<ascom::IFocuser> inner_;
};

// Samples the move label every 50 ms of clock time and keeps each change of what it shows
// ("" while hidden).
class LabelSampler {
  public:
    // Arms the first sample. Each sample arms the next one, so exactly one call is pending until
    // the destructor cancels it.
    explicit LabelSampler(vb::VbLabel* label) : label_(label) { Arm(); }
    ~LabelSampler() { vb::Clock::Instance().Cancel(timer_); }
    QStringList shown;

  private:
    void Arm() {
        timer_ = vb::Clock::Instance().CallAfter(50, [this] {
            // Visibility is judged against the label's own window, so the result doesn't depend on
            // that window being on screen.
            const QString now = label_->isVisibleTo(label_->window()) ? label_->Caption() : "";
            // Only changes are kept. For example, samples "", "", "A", "A", "" are recorded as "",
            // "A", "".
            if (shown.isEmpty() || shown.last() != now) shown.append(now);
            Arm();
        });
    }
    vb::VbLabel* label_;
    int timer_ = 0;
};

class FocuserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ascom::RegisterUtil();
        // The link reaches the utility through this global, which is created after registration so
        // that CreateObject finds its identifier.
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        // World() is virtual, so a derived fixture can start every case from another world.
        sim::ResetObservatory(World());
        main.Show();
        main.txtSettleTime->SetText("0");
        main.lblMoveTo->SetVisible(false);
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        ResetFocuserLink();
        sim::ResetObservatory();
        win::Desktop::Instance().Reset();
        // Drops pending callbacks such as those of StopAfter and the samplers, so none of them
        // fires in the next case.
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        strFocuserProgID.clear();
        boolTemperatureAvailable = false;
        boolTCFTempCompOff = false;
        boolClientTempCompOn = false;
        boolVerifyRoboFocusConfig = false;
        objChooser.reset();
        vb::DialogScript::Reset();
        boolSimulationMode = false;
        boolOperationFailed = false;
        boolInternalError = false;
        boolAutofocusRunning = false;
    }

    // The world the tests start from: the focuser at 5000 of 10000, 250 steps a second.
    virtual sim::WorldConfig World() { return {}; }

    // Connects a simulated ASCOM driver as the connection would, behind a recorder.
    RecordingFocuser& UseDriver(const std::string& progId) {
        strFocuserProgID = QString::fromStdString(progId);
        auto inner = vb::CreateObject<ascom::IFocuser>(progId);
        // The link is opened on the inner driver before wrapping. The recorder then takes the
        // global's place, so every later Move and Halt the link makes is counted.
        inner->SetLink(true);
        auto recorder = std::make_shared<RecordingFocuser>(inner);
        objFocuserDriver = recorder;
        boolFocuserConnected = true;
        // The reference stays valid only while objFocuserDriver still holds the recorder.
        return *recorder;
    }
    // Connects the RoboFocus control program (its windows up, its port open).
    void UseRoboFocusControl() {
        strFocuserProgID = kRoboFocusProgId;
        services.settings["UseMaxImRoboFocusDriver"] = "False";
        objRoboFocus = vb::CreateObject<ascom::IRoboFocusControl>(ascom::kRoboFocusControlProgId);
        AdvanceSeconds(2);
        objRoboFocus->actOpenComm();
        boolFocuserConnected = true;
    }
    void Backlash(int enabled, int steps, int direction) {
        // Stored as text settings, just as the link reads them.
        services.settings["FocuserBacklashEnabled"] = QString::number(enabled);
        services.settings["FocuserBacklashSteps"] = QString::number(steps);
        services.settings["FocuserBacklashDirection"] = QString::number(direction);
    }

    static void AdvanceSeconds(double s) { vb::Clock::Instance().Advance(s * 1000); }
    static double NowSeconds() { return vb::Clock::Instance().NowMs() / 1000; }
    static double MotorAt() {
        // The motor position is worked out at the current clock time, so it reflects a move still
        // under way.
        return sim::World::Instance().Focuser().MotorPosition(vb::Clock::Instance().NowMs());
    }
    // Sets the stop request, as the Stop button does, after the given time.
    void StopAfter(double seconds) {
        // The flag is set from a clock callback, so it takes effect only once something advances
        // the clock past that time.
        vb::Clock::Instance().CallAfter(seconds * 1000, [this] { services.stop = true; });
    }
    // Matches whole log lines only, not parts of a line.
    bool Logged(const QString& line) const { return services.log.contains(line); }

    kvtest::FakeServices services;
    MainWindowStandIn main;
};

}  // namespace focusertest
