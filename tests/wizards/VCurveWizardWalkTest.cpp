// The V-curve wizard end to end on the simulated observatory, through its own buttons: in the
// Simulator System, for a returning user's MySystem, and a Stop during the run with "Again".
// Each screen is drawn to a PNG in $KV_WIZARD_SHOTS when that is set.

#include <gtest/gtest.h>

#include <QDir>
#include <cmath>

#include "app/frmMain.h"
#include "app/frmStartupAlerts.h"
#include "app/modGlobal.h"
#include "automation/frmEvents.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/frmSelectCCSoftware.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "focus/FocusEngine.h"
#include "focus/FocusState.h"
#include "focus/frmFocusPlot.h"
#include "focus/modTargetStar.h"
#include "platform/sim/FocuserSim.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "tests/focus/FocusRunWorld.h"
#include "tests/support/KestravaStart.h"
#include "tests/support/TestFiles.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"
#include "wizards/WizardTexts.h"
#include "wizards/frmVCurveWizard.h"

using vb::Form;

namespace {

// A profile record appended to MySystem.ini before the returning user's run. The test then checks
// that the file still holds it after the run has added its own records.
const char* kRecord = "Y 2026/03/10 21:00:00 10.00 -0.100000 0.120000 0.0000 0.0000 3 4 old";

// The KestravaStart start-up plus the windows the wizard opens and the focus engine. TearDown
// clears the target-star, focus and V-curve state before the base class tears down.
class VCurveWizardWalk : public kvtest::KestravaStart {
  protected:
    void SetUp() override {
        KestravaStart::SetUp();
        // Each maker returns the program-wide instance of its window, so a window opened by name
        // is the same object that W(), M() and V() reach.
        SetWindowObjectMaker("frmEvents", [] { return &Form<frmEvents>(); });
        SetWindowObjectMaker("frmFocusPlot", [] { return &Form<frmFocusPlot>(); });
        SetWindowObjectMaker("frmProfile", [] { return &Form<frmProfile>(); });
        SetWindowObjectMaker("frmVCurve", [] { return &Form<frmVCurve>(); });
        SetWindowObjectMaker("frmVCurveWizard", [] { return &Form<frmVCurveWizard>(); });
        // Every check for another running instance is answered with false.
        AnotherInstanceIsRunning = [] { return false; };
        InstallMeasurementDisplay();
        InstallFocusEngine(Form<frmMain>());
    }
    void TearDown() override {
        // The V-curve window's Run button is put back on its own click handler before the shared
        // state is reset.
        V().cmdStartVSequence->OnClick([] { V().cmdStartVSequence_Click(); });
        ResetTargetStarMembers();
        ResetFocusState();
        ResetVCurveState();
        KestravaStart::TearDown();
    }
    static frmVCurveWizard& W() { return Form<frmVCurveWizard>(); }
    static frmMain& M() { return Form<frmMain>(); }
    static frmVCurve& V() { return Form<frmVCurve>(); }
    // Next sets the wizard's Next button's value. Each call moves one screen forward, and at the
    // Ready screen it starts the run.
    static void Next() { W().cmdNext->SetValue(true); }
    // The window as the user sees it, into $KV_WIZARD_SHOTS.
    static void Shot(const QString& name) {
        const QString folder = qEnvironmentVariable("KV_WIZARD_SHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        // Pending events are processed first, so the grab shows the screen that was just switched
        // to.
        vb::DoEvents();
        W().grab().save(QDir(folder).filePath(name + ".png"));
    }
    // A returning user with the simulated focuser, on the System named, the focus runs'
    // world with a star in view and the focuser near focus, as by hand.
    void StartReturningUser(const char* system, bool travelCentredOnFocus,
                            const char* focuser = sim::kFocusSimProgId) {
        focusworld::WorldSetup setup;
        // The simulated world has jitter 0.03, no backlash, and travel centred on focus only when
        // asked.
        setup.seeingJitter = 0.03;
        setup.backlash = 0;
        setup.travelCentredOnFocus = travelCentredOnFocus;
        focusworld::VCurve curve;
        sim::ResetObservatory(focusworld::MakeWorld(setup, curve));
        ReturningUser();
        Stored("MyFocuserID", focuser);
        Stored("System Name", system);
        Main();
        ASSERT_TRUE(boolFocuserConnected);
        ASSERT_EQ(strSystemFileName, system);
        const double exposure = focusworld::PointAtAnIsolatedStar();
        // The exposure is rounded to hundredths with a floor of 0.1: 0.034 becomes 0.03 and is
        // raised to "0.10", while 1.237 gives "1.24".
        M().txtExposure->SetText(
            QString::number(std::max(0.1, std::round(exposure * 100) / 100), 'f', 2));
        M().txtSubFrameWidth->SetText("160");
        sim::World& world = sim::World::Instance();
        // The focuser is put 60 steps past best focus at the current temperature, then rounded: a
        // best focus of 5000.4 gives 5060.
        world.SetFocuserPosition(std::round(world.Focus().BestFocus(world.TemperatureC()) + 60));
    }
    // The wizard through the main window's entry, walked to its Ready screen.
    void OpenAndWalkToReady(const QString& prefix) {
        M().mnuAutoVcurve->Click();
        ASSERT_TRUE(W().isVisible());
        Shot(prefix + "-0-introduction");
        Next();
        Shot(prefix + "-1-star");
        Next();
        Shot(prefix + "-2-system");
        Next();
        // After three Nexts from the introduction the wizard is on step 3, Ready. Screens 0 to 2
        // are captured on the way.
        ASSERT_EQ(W().lngStep, 3);
        Shot(prefix + "-3-ready");
    }
    // Counts how often the text occurs in the program log, strLogText.
    static int Count(const QString& line) { return static_cast<int>(strLogText.count(line)); }
    static int Records(const QString& file) {
        const QString text = QString::fromLatin1(kvtest::ReadBytes(file));
        // Takes the text from "[Data]" on, split at CRLF with empty pieces dropped, minus one for
        // the header line: "[Data]\r\nA\r\nB\r\n" gives 2.
        return int(text.mid(text.indexOf("[Data]")).split("\r\n", Qt::SkipEmptyParts).size()) - 1;
    }
};

TEST_F(VCurveWizardWalk, InTheSimulatorSystemTheRunLearnsACurveAndNextEndsTheWizard) {
    // The Simulator System chosen in the wizard's list.
    StartReturningUser("MySystem.ini", true);
    M().mnuAutoVcurve->Click();
    // Two Nexts reach the System screen, step 2.
    Next(), Next();
    ASSERT_EQ(W().lngStep, 2);
    vb::VbListBox* list = W().lstSystemNames;
    // Picking "Simulator" in the list must switch the active System file to Simulator.ini and turn
    // simulation mode on, as the asserts below check.
    for (int i = 0; i < list->ListCount(); ++i)
        if (list->List(i) == "Simulator") list->SetListIndex(i);
    ASSERT_EQ(strSystemFileName, "Simulator.ini");
    ASSERT_TRUE(boolSimulationMode);
    Next();
    ASSERT_EQ(W().lngStep, 3);
    EXPECT_TRUE(W().Text1->Text().contains("system profile 'Simulator'."));
    const QString system = strSystemPath + strSystemFileName;
    // The record count is taken before the run, so the run's single new record can be checked.
    const int before = Records(system);
    Next();
    // Step 5 is the success screen; on failure the log is printed to show why.
    ASSERT_EQ(W().lngStep, 5) << strLogText.toStdString();
    EXPECT_TRUE(boolVCurveSequenceDone);
    EXPECT_EQ(Records(system), before + 1);
    EXPECT_EQ(Count("First Light Sequence completed"), 1);
    Shot("vw-sim-5-success");
    // Next on the success screen closes the wizard.
    Next();
    EXPECT_FALSE(W().IsLoaded());
}

TEST_F(VCurveWizardWalk, AReturningUsersRunAddsItsRecordsToMySystemAndFocuses) {
    StartReturningUser("MySystem.ini", false);
    const QString mySystem = strSystemPath + "MySystem.ini";
    // The old record is appended before the wizard opens, so the run must add to the file rather
    // than replace it.
    kvtest::WriteBytes(mySystem, kvtest::ReadBytes(mySystem) + kRecord + "\r\n");
    OpenAndWalkToReady("vw-my");
    Next();
    ASSERT_EQ(W().lngStep, 5) << strLogText.toStdString();
    EXPECT_EQ(Count("Starting Auto VCurve Sequence"), 1);
    EXPECT_EQ(Count("Focusing Completed"), 1);
    EXPECT_TRUE(kvtest::ReadBytes(mySystem).contains(kRecord));
    EXPECT_GE(Records(mySystem), 2);
    EXPECT_FALSE(M().txtLeftSlope->Text().isEmpty());
    // The slope shown in the main window must match the one the run saved under System in
    // MySystem.ini.
    EXPECT_EQ(M().txtLeftSlope->Text(), iniGetData("System", "LeftSlope", "", mySystem));
    Next();
    EXPECT_FALSE(W().IsLoaded());
}

TEST_F(VCurveWizardWalk, AStopDuringTheRunShowsTheFailureScreenAndAgainGoesBackToTheStart) {
    StartReturningUser("MySystem.ini", false);
    OpenAndWalkToReady("vw-stop");
    // The focuser position the wizard stored at Ready is kept, so the test can check that Again
    // returns to it.
    const int32_t start = W().lngStartPosition;
    // A press of the V-curve window's Stop is arranged through At, then Next at Ready starts the
    // run it interrupts.
    At(15, [] { V().cmdStop->SetValue(true); });
    Next();
    ASSERT_EQ(W().lngStep, 6);
    EXPECT_EQ(Count("Operation stopped by operator"), 1);
    // After the failure screen the stop request is no longer set.
    EXPECT_FALSE(Services().StopRequested());
    EXPECT_EQ(W().cmdNext->text(), "Again");
    Shot("vw-stop-6-failure");
    Next();
    // Again goes back to step 1 and brings the focuser back to its start position.
    EXPECT_EQ(W().lngStep, 1);
    EXPECT_EQ(GetFocuserPosition(), start);
    // Yes is scripted as the answer to the dialog that Exit raises, so the wizard unloads.
    vb::DialogScript::AnswerButton(vb::vbYes);
    W().cmdExit->SetValue(true);
    EXPECT_FALSE(W().IsLoaded());
}

TEST_F(VCurveWizardWalk, WithTheOptecTcfTheRunHoldsItsCompensationOffAndSwitchesItOnAfter) {
    StartReturningUser("MySystem.ini", false, sim::kOptecTcfProgId);
    ASSERT_EQ(strFocuserProgID, sim::kOptecTcfProgId);
    OpenAndWalkToReady("vw-tcf");
    bool heldOff = false;
    // Samples, during the run, both the program's flag and the simulated TCF, so that compensation
    // is shown to be off in both.
    At(20, [&] { heldOff = boolTCFTempCompOff && !sim::Tcf().On(); });
    Next();
    ASSERT_EQ(W().lngStep, 5) << strLogText.toStdString();
    EXPECT_TRUE(heldOff);
    // After the successful run, compensation is on again and the flag is cleared.
    EXPECT_TRUE(sim::Tcf().On());
    EXPECT_FALSE(boolTCFTempCompOff);
}

}  // namespace
