/*
 * Each case starts from SetUp, which registers the utility object, scripts dialogs, loads the
 * events, compact and main windows, zeroes the settle time, arms the start watchdogs and rewires
 * every button in kOperationButtons. A click records the button's name in pressed, keeps
 * boolFocusAtStarCenterRunning as it stood, runs the optional operation hook, then copies outcome
 * into the stop and measurement flags that the code under test reads afterwards. TearDown unloads
 * all windows, cancels pending clock callbacks and resets the globals a case may have changed.
 * FocusControlWithFocuser adds the simulated components and a default world, so UseFocuser can
 * connect a focuser by its ProgID.
 */
#pragma once
// What FocusControl's in-process tests share: the main window with stand-in handlers on its
// operation buttons that leave the flags a case asks for, the request window, the compact
// window, a V-curve window's Run button, and the simulated focuser when a case wants it.

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <optional>

#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/modUtilityWindows.h"
#include "automation/AutomationErrors.h"
#include "automation/FocusControlOperations.h"
#include "automation/frmEvents.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserConnection.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "focus/FocusState.h"
#include "focus/modBusyTests.h"
#include "platform/ascom/Util.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"
#include "tests/support/FakeServices.h"
#include "vcurve/VCurveState.h"

namespace focuscontroltest {

using namespace automation;
using vb::Form;

// The V-curve window as far as the busy test reads it.
class VCurveStandIn : public vb::VbForm {
  public:
    VCurveStandIn() : vb::VbForm("frmVCurve") {
        // The busy test reads this button, which carries the caption "Run".
        cmdStartVSequence = new vb::VbCommandButton(this, "cmdStartVSequence", "Run");
    }
    vb::VbCommandButton* cmdStartVSequence;
};

// What a pressed operation leaves behind.
struct Outcome {
    bool stop = false;
    bool cannotMeasure = false;
    bool internalError = false;
    // Defaults to true, so a default Outcome means a target was found and nothing failed or
    // stopped.
    bool found = true;
};

inline constexpr const char* kOperationButtons[] = {
    "cmdExpose2", "cmdSelectAndFocus", "cmdFindStar", "cmdSingleExpose", "cmdAcquireStar"};

class FocusControl : public ::testing::Test {
  protected:
    void SetUp() override {
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        vb::DialogScript::SetScripted(true);
        Form<frmEvents>();
        Form<frmMini>();
        frmMain& main = Form<frmMain>();
        main.Show();
        main.txtSettleTime->SetText("0");
        InstallStartWatchdogs(main);
        for (const char* name : kOperationButtons) {
            vb::FindControl<vb::VbCommandButton>(&main, name)->OnClick([this, name] {
                pressed << name;
                // Taken at press time, before the hook runs, so a case can tell whether the press
                // came from inside a star-centre run.
                atStarDuringPress = boolFocusAtStarCenterRunning;
                // The hook runs before the flags are copied, so it can change outcome, and those
                // values are the ones that land in the globals.
                if (operation) operation(name);
                services.stop = outcome.stop;
                boolCannotMeasureHFD = outcome.cannotMeasure;
                boolInternalError = outcome.internalError;
                boolTargetStarFound = outcome.found;
            });
        }
    }
    void TearDown() override {
        // Held true only while the windows unload, then cleared so the next case starts with a
        // main window that is not unloading.
        Form<frmMain>().boolUnloading = true;
        vb::Forms::UnloadAll();
        Form<frmMain>().boolUnloading = false;
        // Drops timers and CallAfter callbacks left by this case, so none of them fires inside the
        // next case's virtual time.
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
        ResetFocusState();
        ResetFocuserLink();
        ResetCameraLink();
        sim::ResetObservatory();
        strFocuserProgID.clear();
        boolTCFTempCompOff = boolClientTempCompOn = false;
        boolInternalError = boolOperationFailed = false;
        boolCannotMeasureHFD = false;
        boolVCurveRunning = false;
        boolAcpConsole = false;
        objAscomUtil.reset();
    }

    static void Red(vb::VbCommandButton* button) { button->SetBackColor(vb::kBusyColor); }
    // The virtual clock counts in milliseconds: AdvanceSeconds(29.5) moves it by 29500 ms and
    // fires whatever falls due.
    static void AdvanceSeconds(double s) { vb::Clock::Instance().Advance(s * 1000); }
    // The error number a call raises; 0 when it returns.
    static uint32_t ErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const vb::VbError& e) {
            return static_cast<uint32_t>(e.Number());
        }
        return 0;
    }
    bool Logged(const QString& line) const { return services.log.contains(line); }

    kvtest::FakeServices services;
    VCurveStandIn vcurve;
    Outcome outcome;
    std::function<void(const char*)> operation;
    QStringList pressed;
    bool atStarDuringPress = false;
};

class FocusControlWithFocuser : public FocusControl {
  protected:
    void SetUp() override {
        FocusControl::SetUp();
        sim::RegisterComponents();
        sim::ResetObservatory(sim::WorldConfig{});
    }
    void UseFocuser(const char* progId) {
        strFocuserProgID = progId;
        ConnectFocuser();
        // On failure this ASSERT ends only this helper; the calling case goes on with a fatal
        // failure recorded.
        ASSERT_TRUE(boolFocuserConnected);
    }
    static double MotorAt() {
        // The motor's position at the current virtual time, so it can be read partway through a
        // move.
        return sim::World::Instance().Focuser().MotorPosition(vb::Clock::Instance().NowMs());
    }
};

}  // namespace focuscontroltest
