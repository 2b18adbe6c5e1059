// The First Light wizard end to end on the simulated observatory, through its own buttons as
// a user meets it: a new user's first night in simulation mode, and a Stop during the run
// with "Again". Each screen is drawn to a PNG in $KV_WIZARD_SHOTS when that is set.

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
#include "focus/FocusEngine.h"
#include "focus/FocusState.h"
#include "focus/frmFocusPlot.h"
#include "focus/modTargetStar.h"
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
#include "wizards/frmFirstLight.h"

using vb::Form;

namespace {

// Drives the First Light wizard through its Next, Save and Exit buttons on the simulated
// observatory and checks the step number, texts, log lines and system file after each press. The
// fixture registers the windows the wizard opens, installs the measurement display and focus
// engine on the main window, and can wrap the V-curve Run button so a case sees the range it
// starts with; TearDown puts that button's own handler back before resetting the focus, target
// star and V-curve state. StartAsNewUser must run before the wizard opens, since it arms the
// scripted answer to the software chooser and then starts the program. Records counts data lines
// in a system file, and kRecord is one such line appended by hand in the returning-user case.
const char* kRecord = "Y 2026/03/10 21:00:00 10.00 -0.100000 0.120000 0.0000 0.0000 3 4 old";

class FirstLightWalk : public kvtest::KestravaStart {
  protected:
    void SetUp() override {
        KestravaStart::SetUp();
        // Each window name the program may create during the walk is mapped to its single form
        // instance, so windows opened by name are the ones the test inspects.
        SetWindowObjectMaker("frmEvents", [] { return &Form<frmEvents>(); });
        SetWindowObjectMaker("frmFocusPlot", [] { return &Form<frmFocusPlot>(); });
        SetWindowObjectMaker("frmProfile", [] { return &Form<frmProfile>(); });
        SetWindowObjectMaker("frmVCurve", [] { return &Form<frmVCurve>(); });
        SetWindowObjectMaker("frmFirstLight", [] { return &Form<frmFirstLight>(); });
        // The start sees no other copy running.
        AnotherInstanceIsRunning = [] { return false; };
        InstallMeasurementDisplay();
        // The focus engine is attached to the main window before any case presses its buttons.
        InstallFocusEngine(Form<frmMain>());
    }
    void TearDown() override {
        // Restores the Run button's own handler, since the first case replaces it with a lambda
        // that captures a local list, which would dangle once that case returns.
        V().cmdStartVSequence->OnClick([] { V().cmdStartVSequence_Click(); });
        ResetTargetStarMembers();
        ResetFocusState();
        ResetVCurveState();
        KestravaStart::TearDown();
    }
    static frmFirstLight& W() { return Form<frmFirstLight>(); }
    static frmMain& M() { return Form<frmMain>(); }
    static frmVCurve& V() { return Form<frmVCurve>(); }
    // Setting the button's value runs its click as a user press would, and each press moves
    // lngStep as the cases assert.
    static void Next() { W().cmdNext->SetValue(true); }
    // The window as the user sees it, into $KV_WIZARD_SHOTS.
    static void Shot(const QString& name) {
        const QString folder = qEnvironmentVariable("KV_WIZARD_SHOTS");
        // With the variable unset no file is written and the walk runs the same.
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        // Pending events are processed first so the grab shows the screen as last laid out.
        vb::DoEvents();
        W().grab().save(QDir(folder).filePath(name + ".png"));
    }
    // A new user's start: the chooser cancelled, MaxIm chosen, the alert's Simulator.
    void StartAsNewUser() {
        // The empty text answer is the cancelled chooser.
        vb::DialogScript::AnswerText("");
        chooseMaxIm = [this] {
            frmSelectCCSoftware& choice = Form<frmSelectCCSoftware>();
            // At half a second the chooser may not be shown yet, so the handler re-arms itself
            // every 0.5 s until it is.
            if (!choice.isVisible()) return At(0.5, chooseMaxIm);
            choice.optMaxIm->SetValue(true);
            choice.cmdImagingSoftwareOK->SetValue(true);
        };
        At(0.5, chooseMaxIm);
        // Main starts the program, and the timed handler answers the chooser while it runs.
        Main();
        ASSERT_TRUE(M().isVisible());
    }
    // Answers the choice window once it shows; it lives as long as the case.
    std::function<void()> chooseMaxIm;
    // Counts every occurrence in the whole log text, so a message logged twice gives 2.
    static int Count(const QString& line) { return static_cast<int>(strLogText.count(line)); }
    static int Records(const QString& file) {
        const QString text = QString::fromLatin1(kvtest::ReadBytes(file));
        // Takes the text from the [Data] marker, splits it on CRLF dropping empty pieces, and
        // subtracts the marker line; e.g. "[Data]\r\nA\r\nB\r\n" gives 3 pieces, minus 1, so 2
        // records.
        return int(text.mid(text.indexOf("[Data]")).split("\r\n", Qt::SkipEmptyParts).size()) - 1;
    }
};

TEST_F(FirstLightWalk, ANewUserIsLedFromABrightStarToAFocusedSystemAndMoreVCurves) {
    StartAsNewUser();
    // With no focuser set up at start, the missing-focuser alert is already open.
    ASSERT_TRUE(vb::Forms::IsLoaded("frmMissingFocuserAlert"));
    M().mnuFirstLight->Click();
    ASSERT_TRUE(W().isVisible());
    EXPECT_EQ(W().Text1->Text(), WizardText(WizardScreen::Introduction));
    Shot("fl-new-0-introduction");
    // No focuser yet: the wizard asks for one, and the alert offers the simulator.
    Next();
    ASSERT_EQ(W().lngStep, 8);
    Shot("fl-new-8-no-focuser");
    // The alert's Simulator turns simulation mode on; the next Next lands on step 0, the
    // introduction, before the steps 1 to 4.
    Form<frmMissingFocuserAlert>().cmdSimulator->SetValue(true);
    ASSERT_TRUE(boolSimulationMode);
    Next();
    ASSERT_EQ(W().lngStep, 0);
    Next();
    ASSERT_EQ(W().lngStep, 1);
    Shot("fl-new-1-star");
    Next();
    ASSERT_EQ(W().lngStep, 2);
    // In simulation mode the system name is Simulator.
    EXPECT_EQ(W().strWizardSystemName, "Simulator");
    EXPECT_TRUE(W().lstSystemNames->isVisible());
    Shot("fl-new-2-system");
    Next();
    ASSERT_EQ(W().lngStep, 3);
    EXPECT_FALSE(W().lstSystemNames->isVisible());
    EXPECT_TRUE(W().Text1->Text().startsWith("The Wizard has placed the major MaxIm windows"));
    Shot("fl-new-3-windows");
    Next();
    ASSERT_EQ(W().lngStep, 4);
    EXPECT_TRUE(W().Text1->Text().contains("system profile 'Simulator'."));
    Shot("fl-new-4-ready");

    // The active system file; its data lines are counted around the run to show each V-curve adds
    // exactly one record.
    const QString system = strSystemPath + strSystemFileName;
    const int recordsBefore = Records(system);
    // The range as the Run button finds it.
    QStringList range;
    // The wrapper reads the half width, increment and center at the moment Run is pressed, then
    // runs the form's own handler.
    V().cmdStartVSequence->OnClick([&] {
        range << V().txtHalfWidth->Text() << V().txtIncrement->Text() << V().txtCenter->Text();
        V().cmdStartVSequence_Click();
    });
    Next();
    // This Next runs the whole focus and V-curve sequence before returning; if step 6 is not
    // reached, the log is printed to show why.
    ASSERT_EQ(W().lngStep, 6) << strLogText.toStdString();
    EXPECT_EQ(range, QStringList({"200", "12", "3500"}));
    EXPECT_EQ(Count("Focusing Completed"), 1);
    EXPECT_EQ(Count("First Light Sequence completed"), 1);
    EXPECT_EQ(Records(system), recordsBefore + 1);
    // Success renames Exit to End and keeps the window open for more V-curves.
    EXPECT_EQ(W().cmdExit->text(), "End");
    EXPECT_TRUE(W().isVisible());
    EXPECT_FALSE(Services().StopRequested());
    Shot("fl-new-6-success");

    // One more V-curve, without a focus run.
    const int focusRuns = Count("** Beginning Focus run **");
    Next();
    EXPECT_EQ(W().lngStep, 6);
    EXPECT_EQ(Records(system), recordsBefore + 2);
    EXPECT_EQ(Count("** Beginning Focus run **"), focusRuns);
    W().cmdExit->SetValue(true);
    // Exit on the success screen unloads the wizard.
    EXPECT_FALSE(W().IsLoaded());
}

TEST_F(FirstLightWalk, AStopDuringTheRunEndsOnTheFailureScreenAndAgainGoesBackToTheStart) {
    StartAsNewUser();
    Form<frmMissingFocuserAlert>().cmdSimulator->SetValue(true);
    M().mnuFirstLight->Click();
    // Three presses reach step 3 here, since the simulator was chosen before the wizard opened.
    Next(), Next(), Next();
    ASSERT_EQ(W().lngStep, 3);
    // The focuser position before the run, which Again must restore.
    const int32_t start = W().lngStartPosition;
    Next();
    ASSERT_EQ(W().lngStep, 4);
    // The operator's Stop a few exposures into the V-curve run.
    At(20, [] { V().cmdStop->SetValue(true); });
    Next();
    ASSERT_EQ(W().lngStep, 7);
    EXPECT_EQ(Count("Operation stopped by operator"), 1);
    // The stop request is cleared once the wizard has handled it.
    EXPECT_FALSE(Services().StopRequested());
    EXPECT_EQ(Count("First Light Sequence not complete"), 1);
    EXPECT_EQ(W().cmdNext->text(), "Again");
    // Back is disabled on the failure screen, leaving Again and Exit.
    EXPECT_FALSE(W().cmdBack->isEnabled());
    Shot("fl-stop-7-failure");
    Next();
    // Again returns to step 1 and moves the focuser back to where it was before the run, logging
    // that once.
    EXPECT_EQ(W().lngStep, 1);
    EXPECT_EQ(GetFocuserPosition(), start);
    EXPECT_EQ(Count("Moving back to initial focus position"), 1);
    W().cmdExit->SetValue(true);
}

TEST_F(FirstLightWalk, AReturningUserKeepsMySystemsRecordsInACopyAndMeasuresIntoIt) {
    // The focus runs' world, a star in view and the focuser near focus, as by hand.
    focusworld::WorldSetup setup;
    setup.seeingJitter = 0.03;
    setup.backlash = 0;
    focusworld::VCurve curve;
    // The observatory is reset to this world before the program starts.
    sim::ResetObservatory(focusworld::MakeWorld(setup, curve));
    // ReturningUser and the stored name give Main a connected focuser and MySystem.ini as the
    // system file.
    ReturningUser();
    Stored("System Name", "MySystem.ini");
    Main();
    ASSERT_TRUE(boolFocuserConnected);
    ASSERT_EQ(strSystemFileName, "MySystem.ini");
    const QString mySystem = strSystemPath + "MySystem.ini";
    // Appends kRecord as an old data line; the file's bytes after this are the baseline that must
    // be untouched at the end.
    kvtest::WriteBytes(mySystem, kvtest::ReadBytes(mySystem) + kRecord + "\r\n");
    const QByteArray mySystemBefore = kvtest::ReadBytes(mySystem);
    // The suggested exposure is rounded to hundredths with a floor of 0.1 s; e.g. 0.047 rounds to
    // 0.05 and is raised to 0.10.
    const double exposure = focusworld::PointAtAnIsolatedStar();
    M().txtExposure->SetText(
        QString::number(std::max(0.1, std::round(exposure * 100) / 100), 'f', 2));
    M().txtSubFrameWidth->SetText("160");
    sim::World& world = sim::World::Instance();
    // The focuser is put 60 steps above best focus at the current temperature, rounded to a whole
    // step.
    world.SetFocuserPosition(std::round(world.Focus().BestFocus(world.TemperatureC()) + 60));

    // The V-curve figures are missing: the alert offers the wizard.
    if (vb::Forms::IsLoaded("frmMissingSlopesAlert"))
        Form<frmMissingSlopesAlert>().cmdStartFirstLightWizard->SetValue(true);
    else
        M().mnuFirstLight->Click();
    // Either path, the alert's button or the menu, must open the wizard.
    ASSERT_TRUE(W().isVisible());
    Shot("fl-returning-0-introduction");
    Next();
    Shot("fl-returning-1-star");
    Next();
    EXPECT_TRUE(W().lstSystemNames->isVisible());
    Shot("fl-returning-2-system");
    Next();
    ASSERT_EQ(W().lngStep, 3);
    EXPECT_FALSE(W().lstSystemNames->isVisible());
    EXPECT_FALSE(W().cmdSave->isVisible());
    Shot("fl-returning-3-windows");
    // This press brings up Save; step 4 is reached only through Save below.
    Next();
    EXPECT_TRUE(W().cmdSave->isVisible());
    Shot("fl-returning-3-warning");
    const QString copy = strSystemPath + "Scope.ini";
    // Save asks for a file name, answered with Scope.ini in the system folder.
    vb::DialogScript::AnswerText(copy);
    W().cmdSave->SetValue(true);
    ASSERT_EQ(W().lngStep, 4);
    // The profile name shown is the copy's file name without .ini.
    EXPECT_TRUE(W().Text1->Text().contains("system profile 'Scope'."));
    Shot("fl-returning-4-ready");
    Next();
    ASSERT_EQ(W().lngStep, 6) << strLogText.toStdString();
    EXPECT_EQ(Count("Starting Auto VCurve Sequence"), 1);
    Shot("fl-returning-6-success");
    W().cmdExit->SetValue(true);
    // The copy holds the old record and the new ones, and the figures learned.
    const QByteArray saved = kvtest::ReadBytes(copy);
    EXPECT_TRUE(saved.contains(kRecord));
    EXPECT_GE(Records(copy), 2);
    // Each figure must be written into the copy's System section.
    for (const char* key : {"LeftSlope", "RightSlope", "PosIntercept"})
        EXPECT_FALSE(iniGetData("System", key, "", copy).isEmpty()) << key;
    // The main window shows the learned left slope as stored in the copy.
    EXPECT_EQ(M().txtLeftSlope->Text(), iniGetData("System", "LeftSlope", "", copy));
    // MySystem.ini keeps its records.
    const QByteArray now = kvtest::ReadBytes(mySystem);
    // Only the parts from [Data] on are compared, so settings above may change but the records may
    // not.
    EXPECT_EQ(now.mid(now.indexOf("[Data]")), mySystemBefore.mid(mySystemBefore.indexOf("[Data]")));
    // MySystem.ini still has only the one appended record.
    EXPECT_EQ(Records(mySystem), 1);
}

}  // namespace
