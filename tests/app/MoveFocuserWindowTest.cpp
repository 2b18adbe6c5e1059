// The focuser jog window on the simulated focuser, in virtual time: its stored settings,
// the three moves with backlash take-up, the Move To colour the automation status reads,
// Stop and the timer, the Optec TCF, and closing during a move.

#include <gtest/gtest.h>

#include <QStringList>

#include "app/frmMain.h"
#include "app/frmMoveFocuser.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserConnection.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "focus/FocusState.h"
#include "platform/ascom/Util.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/win/Desktop.h"
#include "platform/win/SysInfo.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestClock.h"

using vb::Form;

namespace {

// Each test starts from a reset simulated observatory with the main window shown. TearDown unloads
// every form and clears the shared focuser and operation globals, so one test's link or flags
// cannot reach the next.
class JogWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::ResetObservatory();
        Form<frmMain>().Show();
        Form<frmMain>().txtSettleTime->setText("0");
        services.settings["UseMaxImRoboFocusDriver"] = "False";
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        ResetFocuserLink();
        sim::ResetObservatory();
        win::Desktop::Instance().Reset();
        // Cancels every callback scheduled with At, including the self-rescheduling samplers
        // below, so none fires in a later test.
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        strFocuserProgID.clear();
        boolSimulationMode = false;
        boolOperationRunning = false;
        boolOperationFailed = false;
    }
    // Sets the globals the jog window reads for a connected focuser without a chooser: the prog
    // id, a driver created from it with its link on, and the connected flag.
    static void Connect(const char* progId = sim::kFocusSimProgId) {
        strFocuserProgID = progId;
        objFocuserDriver = vb::CreateObject<ascom::IFocuser>(progId);
        objFocuserDriver->SetLink(true);
        boolFocuserConnected = true;
    }
    static frmMoveFocuser& Jog() { return Form<frmMoveFocuser>(); }
    static double NowSeconds() { return vb::Clock::Instance().NowMs() / 1000; }
    static void AdvanceSeconds(double s) { vb::Clock::Instance().Advance(s * 1000); }
    // Asks the simulated focuser for its position at the current virtual time, so a value read
    // inside a callback reflects a move still under way.
    static double MotorAt() {
        return sim::World::Instance().Focuser().MotorPosition(vb::Clock::Instance().NowMs());
    }
    // Schedules fn on the virtual clock. The callbacks run while a pressed button's move advances
    // the clock, which is how the tests look at the window in the middle of a move.
    static void At(double seconds, std::function<void()> fn) {
        vb::Clock::Instance().CallAfter(seconds * 1000, std::move(fn));
    }
    // The buttons In, Out and Move To enabled (1), disabled (0) or mixed (-1).
    static int MoveButtonsEnabled() {
        // Enabled() values add up to 0 through 3. For example, In and Out enabled with Move To
        // disabled gives 2, which is reported as -1.
        const int n = Jog().cmdIn->Enabled() + Jog().cmdOut->Enabled() + Jog().cmdMoveTo->Enabled();
        return n == 0 ? 0 : n == 3 ? 1 : -1;
    }

    // Holds the settings the window reads and writes. It also records popups with their durations,
    // log lines and the stop flag.
    kvtest::FakeServices services;
};

// ---- Load -------------------------------------------------------------------------------------

TEST_F(JogWindow, ItsDefaultsAndStoredSettings) {
    Connect();
    Jog().Show();
    EXPECT_TRUE(boolMoveFocuserOpen);
    EXPECT_EQ(Jog().Caption(), "Jog Focuser");
    // With no stored settings, the increment is 0 and the new position 1000. The position box
    // shows the simulated focuser's start at 5000.
    EXPECT_EQ(Jog().txtMoveIncrement->Text(), "0");
    EXPECT_EQ(Jog().txtNewPosition->Text(), "1000");
    EXPECT_EQ(Jog().chkOnTop->Value(), vb::vbUnchecked);
    EXPECT_FALSE(Jog().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Jog().txtFocuserPosition->Text(), "5000");
    EXPECT_EQ(MoveButtonsEnabled(), 1);
    EXPECT_FALSE(Jog().cmdStop->Enabled());
    EXPECT_TRUE(Jog().Timer1->Enabled());
    EXPECT_FALSE(Jog().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // What the user leaves is stored at the close and comes back at the next load.
    Jog().txtMoveIncrement->SetText("250");
    Jog().txtNewPosition->SetText("4321");
    Jog().chkOnTop->SetValue(vb::vbChecked);
    Jog().Move(1500, 1200);
    // Unloading writes the boxes, the on-top check and the window's place into the settings that
    // are checked next.
    Jog().Unload();
    EXPECT_FALSE(boolMoveFocuserOpen);
    EXPECT_EQ(services.settings["MoveFocuserIncrement"], "250");
    EXPECT_EQ(services.settings["MoveFocuserPosition"], "4321");
    EXPECT_EQ(services.settings["MoveFocuserOnTop"], "1");
    EXPECT_EQ(services.settings["MoveFocuserLeft"], "1500");
    EXPECT_EQ(services.settings["MoveFocuserTop"], "1200");

    Jog().Show();
    EXPECT_EQ(Jog().txtMoveIncrement->Text(), "250");
    EXPECT_EQ(Jog().txtNewPosition->Text(), "4321");
    EXPECT_TRUE(Jog().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Left and Top are compared within 15 twips, which allows for rounding to whole pixels.
    EXPECT_NEAR(Jog().Left(), 1500, 15);
    EXPECT_NEAR(Jog().Top(), 1200, 15);
}

TEST_F(JogWindow, AStoredPlaceOffTheScreenOrNotANumberIsMended) {
    const win::WorkArea area = win::WorkAreaTwips();
    struct Case {
        const char *left, *top;
        bool centred;
    };
    // "999999" lies beyond the work area, so the window is centred on both axes even though the
    // top "600" is a valid number. "abc" and "1x" are not numbers, so left comes out near 0 and
    // top near the work area's top.
    for (const Case& c : {Case{"999999", "600", true}, Case{"abc", "1x", false}}) {
        SCOPED_TRACE(c.left);
        services.settings["MoveFocuserLeft"] = c.left;
        services.settings["MoveFocuserTop"] = c.top;
        Jog().Show();
        if (c.centred) {
            // The centre is compared within 30 twips because halving the width and height adds
            // rounding on top of the pixel rounding.
            EXPECT_NEAR(Jog().Left() + Jog().Width() / 2, area.left + area.width / 2, 30);
            EXPECT_NEAR(Jog().Top() + Jog().Height() / 2, area.top + area.height / 2, 30);
        } else {
            // Counted as 0: the top left corner of the work area.
            EXPECT_NEAR(Jog().Left(), 0, 15);
            EXPECT_NEAR(Jog().Top(), area.top, 15);
        }
        // Unloads so that the next Show loads the form again and reads the next case's settings.
        Jog().Unload();
    }
}

TEST_F(JogWindow, InSimulationModeTheLoadShowsTheSimulatedPosition) {
    boolSimulationMode = true;
    // No focuser is connected here: in simulation mode, the load copies the main window's position
    // box instead of asking a driver.
    Form<frmMain>().txtFocuserPosition->SetText("3210");
    Jog().Show();
    EXPECT_EQ(Jog().txtFocuserPosition->Text(), "3210");
}

// ---- Moves ------------------------------------------------------------------------------------

TEST_F(JogWindow, InOutAndMoveToReachTheirTargetsWithBacklashTakeUp) {
    Connect();
    services.settings["FocuserBacklashEnabled"] = "1";
    services.settings["FocuserBacklashSteps"] = "100";
    // Backlash take-up of 100 steps is switched on. Each move must still end exactly on its
    // target.
    services.settings["FocuserBacklashDirection"] = "0";
    Jog().Show();
    Jog().txtMoveIncrement->SetText("500");
    Jog().txtNewPosition->SetText("6200");
    struct Case {
        const char* what;
        vb::VbCommandButton* button;
        int32_t target;
    };
    // The cases run in order from the start at 5000. In by 500 reaches 4500, Out by 500 returns to
    // 5000, and Move To goes to 6200.
    for (const Case& c : {Case{"In", Jog().cmdIn, 4500}, Case{"Out", Jog().cmdOut, 5000},
                          Case{"Move To", Jog().cmdMoveTo, 6200}}) {
        SCOPED_TRACE(c.what);
        // Half a second in, the pressed button is red and the others are disabled.
        bool redWhileMoving = false, othersDisabled = false;
        // Scheduled before the press, so it fires during the move that Press runs.
        At(0.5, [&] {
            redWhileMoving = c.button->BackColor() == vb::kBusyColor;
            othersDisabled = MoveButtonsEnabled() == 0 && Jog().cmdStop->Enabled();
        });
        c.button->Press();
        EXPECT_TRUE(redWhileMoving);
        EXPECT_TRUE(othersDisabled);
        EXPECT_FALSE(boolOperationFailed);
        EXPECT_NEAR(MotorAt(), c.target, 0.5);
        EXPECT_EQ(Jog().txtFocuserPosition->Text(), QString::number(c.target));
        // A finished move updates the main window's position box as well as the jog window's.
        EXPECT_EQ(Form<frmMain>().txtFocuserPosition->Text(), QString::number(c.target));
        EXPECT_EQ(c.button->BackColor(), vb::vbButtonFace);
        EXPECT_EQ(MoveButtonsEnabled(), 1);
    }
}

TEST_F(JogWindow, MoveToIsRedExactlyWhileItsMoveRuns) {
    Connect();
    Jog().Show();
    Jog().txtNewPosition->SetText("6000");
    // Sample the colour every 0.1 s of the clock, with the focuser's state.
    QStringList wrong;
    int samples = 0;
    std::function<void()> sample = [&] {
        const bool red = Jog().cmdMoveTo->BackColor() == vb::kBusyColor;
        const bool moving =
            sim::World::Instance().Focuser().IsMoving(vb::Clock::Instance().NowMs());
        if (moving && !red) wrong << QString("not red while moving at %1").arg(NowSeconds());
        ++samples;
        // The sampler reschedules itself for ever. Only CancelAll in TearDown ends the chain.
        At(0.1, sample);
    };
    At(0.05, sample);
    Jog().cmdMoveTo->Press();
    EXPECT_EQ(Jog().cmdMoveTo->BackColor(), vb::vbButtonFace);
    // From 5000 to 6000 is 1000 steps, or 4 s at 250 steps a second. That gives about 40 samples,
    // so more than 30 shows the clock really ran through the move.
    EXPECT_GT(samples, 30);  // 1000 steps at 250 a second
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("; ").toStdString();

    // Without a focuser it is refused: no red, no move.
    ResetFocuserLink();
    services.popups.clear();
    Jog().cmdMoveTo->Press();
    EXPECT_EQ(Jog().cmdMoveTo->BackColor(), vb::vbButtonFace);
    EXPECT_EQ(MoveButtonsEnabled(), 1);
    EXPECT_EQ(services.popups, QStringList{"No focuser is connected"});
    // The refusal popup is shown for 5 seconds.
    EXPECT_EQ(services.popupSeconds.last(), 5);
}

TEST_F(JogWindow, ABoxThatHoldsNoWholeNumberMovesNothing) {
    Connect();
    Jog().Show();
    struct Case {
        const char* what;
        vb::VbTextBox* box;
        vb::VbCommandButton* button;
        const char* text;
    };
    for (const Case& c :
         {Case{"In, empty", Jog().txtMoveIncrement, Jog().cmdIn, ""},
          Case{"Out, decimal", Jog().txtMoveIncrement, Jog().cmdOut, "12.5"},
          Case{"Move To, letters", Jog().txtNewPosition, Jog().cmdMoveTo, "abc"},
          Case{"Move To, too large", Jog().txtNewPosition, Jog().cmdMoveTo, "99999999999"}}) {
        SCOPED_TRACE(c.what);
        services.popups.clear();
        // A move that started would clear the flag, so a flag still set afterwards proves that
        // nothing began.
        services.stop = true;
        c.box->SetText(c.text);
        c.button->Press();
        EXPECT_EQ(services.popups, QStringList{"Enter a valid number"});
        EXPECT_NEAR(MotorAt(), 5000, 0.5);
        EXPECT_EQ(MoveButtonsEnabled(), 1);
        EXPECT_EQ(c.button->BackColor(), vb::vbButtonFace);
        EXPECT_FALSE(Jog().cmdStop->Enabled());
        EXPECT_TRUE(services.stop);  // nothing started, nothing cleared
    }
    // A distance of 0 moves to where the focuser is.
    Jog().txtMoveIncrement->SetText("0");
    Jog().cmdIn->Press();
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_NEAR(MotorAt(), 5000, 0.5);
}

// ---- Stop and the timer
// --------------------------------------------------------------------------

TEST_F(JogWindow, StopHaltsTheMoveAndOnlyInStartsTheTimerAgain) {
    Connect();
    Jog().Show();
    Jog().txtMoveIncrement->SetText("1000");
    // Stop is pressed 1 s into an Out of 1000. At 250 steps a second, that leaves the motor near
    // 5000 + 250 = 5250.
    At(1, [] { Jog().cmdStop->Press(); });
    Jog().cmdOut->Press();
    EXPECT_NEAR(MotorAt(), 5250, 30);
    EXPECT_FALSE(Jog().Timer1->Enabled());
    EXPECT_EQ(MoveButtonsEnabled(), 1);
    EXPECT_EQ(Jog().cmdStop->BackColor(), vb::kBusyColor);  // kept until a move needs it

    // During a main-window operation: Out leaves the timer off, so Stop stays enabled.
    boolOperationRunning = true;
    bool stopEnabledDuringOut = false;
    At(2.5, [&] { stopEnabledDuringOut = Jog().cmdStop->Enabled(); });
    Jog().cmdOut->Press();
    EXPECT_TRUE(stopEnabledDuringOut);

    // In starts the timer again, which disables Stop within a second.
    long long stopDisabledAfterMs = -1;
    const double start = vb::Clock::Instance().NowMs();
    // Polls every 0.05 s during the In move and records the first moment Stop is disabled. It
    // stops rescheduling once that is seen.
    std::function<void()> watch = [&] {
        if (!Jog().cmdStop->Enabled() && stopDisabledAfterMs < 0) {
            stopDisabledAfterMs = kvtest::MsSince(start);
            return;
        }
        if (stopDisabledAfterMs < 0) At(0.05, watch);
    };
    At(0.05, watch);
    Jog().cmdIn->Press();
    EXPECT_TRUE(Jog().Timer1->Enabled());
    EXPECT_GT(stopDisabledAfterMs, 0);
    EXPECT_LE(stopDisabledAfterMs, 1000);
}

TEST_F(JogWindow, TheOptecTcfCannotBeStoppedAndTheMoveGoesOn) {
    // The Optec TCF's Stop is refused. The Out of 1000 runs on to 6000, the stop flag stays clear,
    // and Stop is not left red.
    Connect(sim::kOptecTcfProgId);
    Jog().Show();
    Jog().txtMoveIncrement->SetText("1000");
    At(1, [] { Jog().cmdStop->Press(); });
    Jog().cmdOut->Press();
    EXPECT_TRUE(services.log.contains("Optec TCF-S does not support Stop"));
    EXPECT_TRUE(services.popups.contains(" Optec TCF-S \r\n does not support \r\nStop"));
    EXPECT_NEAR(MotorAt(), 6000, 0.5);
    EXPECT_EQ(Jog().cmdStop->BackColor(), vb::vbButtonFace);
    EXPECT_TRUE(Jog().Timer1->Enabled());
    EXPECT_FALSE(services.stop);
}

// ---- Closing during a move
// -----------------------------------------------------------------------

TEST_F(JogWindow, AClosedWindowIsNotLoadedAgainByItsMove) {
    struct Case {
        const char* what;
        int mode;
        bool unloadedAtOnce;
    };
    // Through the close box, the form stays loaded until the move ends. When closed from code, it
    // is unloaded at once. In both cases it must not be loaded again by the move that finishes
    // afterwards.
    for (const Case& c : {Case{"close box", vb::vbFormControlMenu, false},
                          Case{"from code", vb::vbFormCode, true}}) {
        SCOPED_TRACE(c.what);
        // Each case starts from 5000 with a fresh link and a clear stop flag.
        sim::ResetObservatory();
        ResetFocuserLink();
        Connect();
        services.stop = false;
        Jog().Show();
        Jog().txtNewPosition->SetText("7000");
        // Starts true, so that the from-code case shows the callback really ran and saw the form
        // unloaded.
        bool loadedAfterClose = true;
        At(1, [&] {
            Jog().Unload(c.mode);
            loadedAfterClose = Jog().IsLoaded();
        });
        Jog().cmdMoveTo->Press();
        EXPECT_EQ(loadedAfterClose, !c.unloadedAtOnce);
        EXPECT_FALSE(Jog().IsLoaded());
        EXPECT_FALSE(boolMoveFocuserOpen);
        // The close stopped the focuser where it was.
        EXPECT_TRUE(services.stop);
        // The close came 1 s into the move, so the motor stopped near 5250 instead of reaching
        // 7000.
        EXPECT_NEAR(MotorAt(), 5250, 30);
    }
}

}  // namespace
