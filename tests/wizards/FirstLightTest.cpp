// The First Light wizard's screens, its System files and what it puts back, with stand-ins
// for the runs: the transition table, the MySystem warning and Save, the list, the fresh
// MySystem.ini, the settings and the other windows' controls at its end, and the files that
// Cancel leaves as they were.

#include <QFile>
#include <map>

#include "app/frmStartupAlerts.h"
#include "platform/ascom/Focuser.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/World.h"
#include "tests/support/TestClock.h"
#include "tests/wizards/WizardFixture.h"
#include "wizards/WizardTexts.h"
#include "wizards/frmFirstLight.h"

namespace {

using wizardtest::WizardFixture;

// TearDown unloads the wizard before the base fixture's cleanup, so whatever the wizard does when
// it unloads happens first.
class FirstLight : public WizardFixture {
  protected:
    void TearDown() override {
        if (W().IsLoaded()) W().Unload();
        WizardFixture::TearDown();
    }
    static frmFirstLight& W() { return vb::Form<frmFirstLight>(); }
    // Setting a button's value to true runs its click, just as a press by the user does.
    static void Next() { W().cmdNext->SetValue(true); }
    static void Back() { W().cmdBack->SetValue(true); }
    static void Cancel() { W().cmdExit->SetValue(true); }
    // Goes through Qt's close, the close box's path, not through the Cancel button.
    static void CloseBox() { W().close(); }
    // Creates and links the simulated focuser driver and sets the connected flag the wizard checks
    // on its steps.
    static void ConnectFocuser() {
        strFocuserProgID = sim::kFocusSimProgId;
        objFocuserDriver = vb::CreateObject<ascom::IFocuser>(sim::kFocusSimProgId);
        objFocuserDriver->SetLink(true);
        boolFocuserConnected = true;
    }
    // Opens the wizard and walks to step n (0 to 4) with a focuser connected, past the
    // MySystem warning.
    void WalkTo(int n, bool simulator = false) {
        // Takes the simulator instead of a focuser when asked.
        if (simulator)
            boolSimulationMode = true;
        else
            ConnectFocuser();
        W().Show();
        // Reaching step 4 past the MySystem warning takes five presses. The bound of six stops a
        // wizard that no longer advances, which then fails at the assert.
        for (int i = 0; i < 6 && W().lngStep < n; ++i) Next();
        ASSERT_EQ(W().lngStep, n);
    }
    // The records of a System file: what follows its "[Data]" line.
    static QByteArray RecordsOf(const QString& file) {
        const QByteArray bytes = kvtest::ReadBytes(file);
        return bytes.mid(bytes.indexOf("[Data]"));
    }
    // The list's entry of that name.
    static int Entry(const QString& name) {
        // Compares names exactly, so "mysystem" and "MySystem" are different entries.
        for (int i = 0; i < W().lstSystemNames->ListCount(); ++i)
            if (W().lstSystemNames->List(i) == name) return i;
        // A missing name fails the case and gives -1.
        ADD_FAILURE() << "no entry " << name.toStdString();
        return -1;
    }
    // Builds the expected text from the same WizardText table, with only the system name set.
    static QString Screen(WizardScreen s, const QString& system = {}) {
        WizardTextValues v;
        v.systemName = system;
        return WizardText(s, v);
    }
};

// ---- The screens' texts ----

// Each screen as the user reads it, written out here letter by letter: a slip in the screens'
// table shows here, where the other cases compare the window with that table.
TEST(WizardScreens, EachReadsAsWritten) {
    const QString br = "\r\n";
    // Each value is one that a screen shows: the software and fourth line on the Windows screen,
    // the system name on the Ready screen.
    WizardTextValues v;
    v.imagingSoftware = "MaxIm";
    v.fourthLine = "4. RoboFocus ";
    v.systemName = "Refractor";
    struct Case {
        WizardScreen screen;
        QString text;
    };
    const Case cases[] = {
        {WizardScreen::Introduction,
         br + "This wizard will measure the characteristics of your system and automatically set "
              "up all of the critical parameters needed by Kestrava."},
        {WizardScreen::Star,
         br + "1. Select a bright 3 to 5 magnitude star " + br + "     near the zenith" + br +
             "2. Center the target star on the CCD chip" + br + "3. Manually focus the CCD camera" +
             br + br + "Click Next when ready."},
        {WizardScreen::System, br + " You may select  a different system."},
        {WizardScreen::Windows,
         "The Wizard has placed the major MaxIm windows on the screen.  You should see the "
         "following windows:" +
             br + br + "1. MaxIm" + br + "2. VCurve Sequence" + br +
             "3. Log  (easily resized by dragging edges)" + br + "4. RoboFocus " + br +
             "Arrange the windows so that you can conveniently view all of them.  When "
             "completed, click Next."},
        {WizardScreen::Ready, br +
                                  "You are now ready to automatically measure your system. The "
                                  "system parameters will be automatically saved to the selected "
                                  "system profile 'Refractor'." +
                                  br + br + "Press Next, sit back and enjoy the show!"},
        {WizardScreen::Success,
         br +
             "Using the System Profile, you may activate deactivate, edit, delete data from your "
             "VCurve runs. The new 'best fit' results will be automatically used!" +
             br + br + "Press Next to run an additonal VCurve or End to finish First Light Wizard"},
        {WizardScreen::Failure,
         br +
             "Sorry, the VCurve Wizard was not able to completely characterize your system.  Look "
             "at the Running Log for information on what went wrong." +
             br + br + "Click the button below if you would like to try again."},
        {WizardScreen::NoFocuser,
         br + "Sorry, the VCurve Wizard can not run unless the focuser is connected.Click the "
              "button below if you would like to try again after connecting to the ASCOM "
              "focuser."},
        {WizardScreen::MySystemWarning,
         br + "          WARNING  WARNING  WARNING" + br + br +
             "You have System Profile data stored in file MySystem.ini." + br + br +
             "If you click Next, First Light Wizard will delete that data." + br + br + br +
             "Click Save below to save the data to a different ini file."},
        {WizardScreen::AgainWait,
         br + "Please wait until move to initial focus position is completed"},
        {WizardScreen::VCurveSuccess,
         br +
             "Using the System Profile, you may activate deactivate, edit, delete data from your "
             "VCurve runs. The new 'best fit' results will be automatically used!" +
             br + br + "Press Next to finish"},
        {WizardScreen::VCurveAgainWait,
         br + "Please wait until move to initial focus positon is completed"},
    };
    // A failing screen is named by its number.
    for (const Case& c : cases)
        EXPECT_EQ(WizardText(c.screen, v).toStdString(), c.text.toStdString())
            << static_cast<int>(c.screen);
}

// ---- The transition table ----

TEST_F(FirstLight, WithoutAFocuserOrTheSimulatorTheWizardAsksForAFocuser) {
    W().Show();
    EXPECT_EQ(W().windowTitle(), "First Light Wizard");
    EXPECT_EQ(W().Text1->Text(), Screen(WizardScreen::Introduction));
    EXPECT_FALSE(W().cmdBack->isEnabled());
    // With neither a focuser nor the simulator, Next from step 0 jumps to step 8 and shows the
    // missing-focuser alert.
    Next();
    EXPECT_EQ(W().lngStep, 8);
    EXPECT_EQ(W().Text1->Text(), Screen(WizardScreen::NoFocuser));
    EXPECT_EQ(W().cmdNext->text(), "Again");
    EXPECT_FALSE(W().cmdBack->isEnabled());
    EXPECT_TRUE(vb::Form<frmMissingFocuserAlert>().isVisible());
    // Again on step 8 goes back to step 0.
    Next();
    EXPECT_EQ(W().lngStep, 0);
    EXPECT_EQ(W().cmdNext->text(), "Next");
    EXPECT_TRUE(W().cmdNext->isEnabled());
}

TEST_F(FirstLight, StepTwoGoesOnOnlyWithAFocuserOrTheSimulator) {
    struct Case {
        const char* what;
        bool focuserOnStep2;
        int want;
    };
    const Case cases[] = {{"the focuser connected while on step 2", true, 3},
                          {"the simulator left before step 2, no focuser", false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.log.clear();
        // The simulator carries the wizard past steps 0 and 1.
        boolSimulationMode = true;
        W().Show();
        Next();
        Next();
        ASSERT_EQ(W().lngStep, 2);
        // Cleared before the step-2 press, so that only a focuser connected now decides where it
        // goes.
        boolSimulationMode = false;
        if (c.focuserOnStep2) ConnectFocuser();
        Next();
        EXPECT_EQ(W().lngStep, c.want);
        EXPECT_EQ(Logged("Focuser is not connected!"), c.want == 8);
        W().Unload();
        // Cleared so that the next case starts without a focuser.
        ResetFocuserLink();
    }
}

TEST_F(FirstLight, BackRetracesTheStepsAndStepThreeSavesTheUsersArrangementOnce) {
    WalkTo(4);
    for (int want : {3, 2, 1, 0}) {
        Back();
        EXPECT_EQ(W().lngStep, want);
    }
    EXPECT_FALSE(W().cmdBack->isEnabled());
    // Back to step 3 from 4 does not take the wizard's layout for the user's.
    services.settings.remove("MyWindowsArrangementIsSaved");
    // Three presses take the wizard from step 0 to step 3.
    Next(), Next(), Next();
    ASSERT_EQ(W().lngStep, 3);
    EXPECT_FALSE(services.settings.contains("MyWindowsArrangementIsSaved"));
}

// ---- The MySystem warning ----

TEST_F(FirstLight, MySystemWithRecordsIsWarnedAboutOnceEachTimeStepThreeIsShown) {
    WalkTo(3);
    EXPECT_FALSE(W().cmdSave->isVisibleTo(&W()));
    // MySystem.ini holds records, so Next on step 3 stays on step 3, shows the warning and beeps
    // once.
    Next();
    EXPECT_EQ(W().lngStep, 3);
    EXPECT_EQ(W().Text1->Text(), Screen(WizardScreen::MySystemWarning));
    EXPECT_EQ(vb::BeepCount(), 1);
    EXPECT_TRUE(W().cmdSave->isVisibleTo(&W()));
    Next();
    EXPECT_EQ(W().lngStep, 4);
    EXPECT_EQ(W().Text1->Text(), Screen(WizardScreen::Ready, "MySystem"));
    EXPECT_FALSE(W().cmdSave->isVisibleTo(&W()));
    // Leaving step 3 and coming back to it brings the warning and the beep again.
    Back();
    Next();
    EXPECT_EQ(W().Text1->Text(), Screen(WizardScreen::MySystemWarning));
    EXPECT_EQ(vb::BeepCount(), 2);
}

TEST_F(FirstLight, ASystemNamedMySystemInOtherLettersIsNotWarnedAbout) {
    // The copy holds the same records, yet only the exact name MySystem is warned about.
    QFile::copy(strSystemPath + "MySystem.ini", strSystemPath + "mysystem.ini");
    Activate("mysystem.ini");
    WalkTo(3);
    EXPECT_EQ(W().strWizardSystemName, "mysystem");
    Next();
    EXPECT_EQ(W().lngStep, 4);
    EXPECT_EQ(vb::BeepCount(), 0);
}

// ---- The list of System files ----

TEST_F(FirstLight, TheListShowsTheIniFilesInNameOrderAndSelectsTheActiveOne) {
    struct Case {
        const char* what;
        QStringList files;
        QString active;
        QStringList want;
        int selected;
    };
    // Only a lower-case ".ini" ending is listed. Names are ordered with capitals first, and only
    // an exact match of the active file is selected, so "mysystem" leaves no selection.
    const Case cases[] = {
        {"no .ini file", {"Old.INI", "notes.txt"}, "MySystem.ini", {}, -1},
        {"capitals and letter case",
         {"MySystem.ini", "mysystem.ini", "Simulator.ini", "Other.INI", "a.ini.bak"},
         "MySystem.ini",
         {"MySystem", "Simulator", "mysystem"},
         0},
        {"the active file in other letters only",
         {"mysystem.ini", "Zeta.ini"},
         "MySystem.ini",
         {"Zeta", "mysystem"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        for (const QString& f : c.files) kvtest::WriteBytes(folder.filePath(f), "[Config]\r\n");
        // The folder is switched after Show but before step 2, so the list is built from this
        // folder.
        boolSimulationMode = true;
        W().Show();
        strSystemPath = folder.path() + "/";
        strSystemFileName = c.active;
        Next();
        Next();
        ASSERT_EQ(W().lngStep, 2);
        QStringList listed;
        for (int i = 0; i < W().lstSystemNames->ListCount(); ++i)
            listed << W().lstSystemNames->List(i);
        EXPECT_EQ(listed, c.want);
        EXPECT_EQ(W().lstSystemNames->ListIndex(), c.selected);
        EXPECT_EQ(W().strWizardSystemName, c.selected < 0 ? "" : c.want[c.selected]);
        // Building the list changes neither the active file nor the folder.
        EXPECT_EQ(strSystemFileName, c.active);  // listing changes no system
        EXPECT_TRUE(W().cmdNext->isEnabled());
        EXPECT_TRUE(W().cmdBack->isEnabled());
        if (c.want.isEmpty()) {
            // With no file listed, the Ready screen names an empty system.
            Next(), Next();
            EXPECT_TRUE(W().Text1->Text().contains("system profile ''."));
        }
        W().Unload();
        // The fixture's own folder and file are put back for the next case.
        strSystemPath = dir.path() + "/";
        strSystemFileName = "MySystem.ini";
    }
}

TEST_F(FirstLight, AClickOnTheListChangesTheSystemUnlessItIsTheActiveOne) {
    QFile::copy(strSystemPath + "MySystem.ini", strSystemPath + "mysystem.ini");
    WalkTo(2);
    // Shown so that the case can see it loaded again from the new System.
    V().Show();
    const int simulator = Entry("Simulator");
    // The active system's entry in other letters: nothing changes.
    W().lstSystemNames->SetListIndex(Entry("mysystem"));
    EXPECT_EQ(strSystemFileName, "MySystem.ini");
    EXPECT_FALSE(Logged("System is mysystem"));

    // Choosing Simulator makes it the active file, turns simulation mode on and stores its name in
    // the settings and the main window.
    W().lstSystemNames->SetListIndex(simulator);
    EXPECT_EQ(strSystemFileName, "Simulator.ini");
    EXPECT_EQ(W().strWizardSystemName, "Simulator");
    EXPECT_TRUE(boolSimulationMode);
    EXPECT_EQ(services.settings["System Name"], "Simulator.ini");
    EXPECT_EQ(Main().txtSystemName->Text(), "Simulator");
    EXPECT_TRUE(V().isVisible());  // shown again, loaded from the new System
    // The newly chosen System runs without the convergence test too.
    EXPECT_EQ(Setting("Simulator.ini", "FocusConvergenceEnable"), "0");

    // Choosing MySystem again turns simulation mode off.
    W().lstSystemNames->SetListIndex(Entry("MySystem"));
    EXPECT_FALSE(boolSimulationMode);
    EXPECT_EQ(strSystemFileName, "MySystem.ini");
    W().Unload();
    // After the unload, each System the wizard switched to has its convergence setting back at 1.
    EXPECT_EQ(Setting("Simulator.ini", "FocusConvergenceEnable"), "1");
    EXPECT_EQ(Setting("MySystem.ini", "FocusConvergenceEnable"), "1");
}

// ---- Save on the warning ----

TEST_F(FirstLight, SaveCopiesMySystemOnlyToAnotherFileTheUserConfirms) {
    struct Case {
        const char* what;
        QString file;  // "" cancels the dialog
        bool exists;   // the chosen file is there before
        int answer;    // to "File exists - overwrite file?"
        bool copied;
        bool warningAgain;
    };
    const Case cases[] = {
        {"a new name", "Scope.ini", false, 0, true, false},
        {"an existing file answered No", "Other.ini", true, vb::vbNo, false, false},
        {"an existing file answered Yes", "Other.ini", true, vb::vbYes, true, false},
        {"the dialog cancelled", "", false, 0, false, false},
        {"MySystem.ini itself", "MySystem.ini", true, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scope.ini is removed and Other.ini rewritten on each pass, so every case starts from the
        // same files.
        QFile::remove(strSystemPath + "Scope.ini");
        kvtest::WriteBytes(strSystemPath + "Other.ini",
                           "[Config]\r\n[User]\r\n[System]\r\n[Data]\r\n");
        Activate("MySystem.ini");
        const QByteArray mySystemRecords = RecordsOf(strSystemPath + "MySystem.ini");
        const QByteArray other = kvtest::ReadBytes(strSystemPath + "Other.ini");
        WalkTo(3);
        Next();
        ASSERT_TRUE(W().cmdSave->isVisibleTo(&W()));
        // The file dialog's answer is scripted. The overwrite question is only answered when the
        // file exists and is not MySystem.ini itself.
        vb::DialogScript::AnswerText(c.file.isEmpty() ? "" : strSystemPath + c.file);
        if (c.exists && !c.warningAgain) vb::DialogScript::AnswerButton(c.answer);
        W().cmdSave->SetValue(true);
        const QString saved = strSystemPath + c.file;
        // Saving onto MySystem.ini itself keeps step 3 and shows the warning again, with a second
        // beep.
        if (c.warningAgain) {
            EXPECT_EQ(W().lngStep, 3);
            EXPECT_EQ(W().Text1->Text(), Screen(WizardScreen::MySystemWarning));
            EXPECT_EQ(vb::BeepCount(), 2);
        } else {
            EXPECT_EQ(W().lngStep, 4);
        }
        if (c.copied) {
            // The copy becomes the active System, and the Ready screen names its base name.
            EXPECT_EQ(strSystemFileName, c.file);
            EXPECT_EQ(W().Text1->Text(), Screen(WizardScreen::Ready, GetBaseFileName(c.file)));
            EXPECT_TRUE(kvtest::ReadBytes(saved).contains(wizardtest::kRecord2));
            // The copy is held without the convergence test, like the original.
            EXPECT_EQ(iniGetData("Config", "FocusConvergenceEnable", "", saved), "0");
        } else {
            EXPECT_EQ(strSystemFileName, "MySystem.ini");
            // A file that was not copied over keeps every byte.
            if (!c.file.isEmpty() && c.file != "MySystem.ini") {
                EXPECT_EQ(kvtest::ReadBytes(saved), other);
            }
        }
        W().Unload();
        // Its records are kept (the V-curve window's own settings are saved into it when Save
        // closes that window).
        EXPECT_EQ(RecordsOf(strSystemPath + "MySystem.ini"), mySystemRecords);
        EXPECT_EQ(Setting("MySystem.ini", "FocusConvergenceEnable"), "1");
        if (c.copied) {
            EXPECT_EQ(iniGetData("Config", "FocusConvergenceEnable", "", saved), "1");
        }
        // The beep count and focuser link are reset so that each case counts from nothing.
        vb::ResetBeepCount();
        ResetFocuserLink();
    }
}

// ---- The fresh MySystem.ini ----

TEST_F(FirstLight, CreateMySystemReplacesMySystemOnlyWithASoundTemplateCopy) {
    const QString mySystem = strSystemPath + "MySystem.ini";
    const QString templ = strDataFolder + "/DefaultSystem.ini";
    // A damaged template: the records stay, the message names the problem.
    static const char kDamaged[] = "[Config]\r\nExposure=1\0\0\r\n";
    // sizeof - 1 drops only the literal's terminator, so the embedded zero bytes are written.
    kvtest::WriteBytes(templ, QByteArray(kDamaged, sizeof kDamaged - 1));
    W().Show();
    const QByteArray before = kvtest::ReadBytes(mySystem);
    // The damaged template is refused: MySystem.ini keeps every byte, the error is shown and
    // logged, and no ".fresh" file is left behind.
    W().CreateMySystem();
    EXPECT_EQ(
        Difference({{"MySystem.ini", before}}, {{"MySystem.ini", kvtest::ReadBytes(mySystem)}}),
        "");
    ASSERT_FALSE(vb::DialogScript::Shown().empty());
    const QString box = vb::DialogScript::Shown().back().prompt;
    EXPECT_TRUE(box.startsWith("Error 75: ")) << box.toStdString();
    EXPECT_TRUE(box.contains("binary data")) << box.toStdString();
    EXPECT_TRUE(box.endsWith("\r\nfrmFirstLightWizard sub CreatMySystem")) << box.toStdString();
    EXPECT_TRUE(Logged(box));
    EXPECT_FALSE(QFile::exists(mySystem + ".fresh"));

    // A sound template: MySystem.ini is its copy, without records, and the active System.
    QFile::remove(templ);
    // With the damaged file removed, the call goes through and MySystem.ini is left without
    // records.
    W().CreateMySystem();
    EXPECT_FALSE(MySystemIniHasData());
    EXPECT_EQ(strSystemFileName, "MySystem.ini");
    EXPECT_EQ(W().strWizardSystemName, "MySystem");
    EXPECT_EQ(Main().txtSystemName->Text(), "MySystem");
    EXPECT_TRUE(kvtest::ReadBytes(mySystem).contains("[Data]"));
    // The fresh file's own convergence setting comes back at the end, not the old one's.
    const QString fresh = Setting("MySystem.ini", "FocusConvergenceEnable");
    W().Unload();
    EXPECT_EQ(
        Setting("MySystem.ini", "FocusConvergenceEnable"),
        iniGetData("Config", "FocusConvergenceEnable", "<absent>", templ) == "1" ? "1" : fresh);
}

// ---- What the wizard puts back ----

TEST_F(FirstLight, TheFourSettingsComeBackAtTheEndAlsoThroughTheCloseBox) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        services.settings["ShowFocusHistogram"] = "True";
        services.settings["ShowFocusPlot"] = "True";
        services.settings["VCurveRepeatCount"] = "3";
        W().Show();
        // Opening switches convergence off, both plots to False and the repeat count to 1. Each
        // way of closing puts all four back.
        EXPECT_EQ(Setting("MySystem.ini", "FocusConvergenceEnable"), "0");
        EXPECT_EQ(services.settings["ShowFocusHistogram"], "False");
        EXPECT_EQ(services.settings["ShowFocusPlot"], "False");
        EXPECT_EQ(services.settings["VCurveRepeatCount"], "1");
        closeBox ? CloseBox() : Cancel();
        EXPECT_FALSE(W().IsLoaded());
        EXPECT_EQ(Setting("MySystem.ini", "FocusConvergenceEnable"), "1");
        EXPECT_EQ(services.settings["ShowFocusHistogram"], "True");
        EXPECT_EQ(services.settings["ShowFocusPlot"], "True");
        EXPECT_EQ(services.settings["VCurveRepeatCount"], "3");
    }
    // Switches that were off are left alone.
    iniPutData("Config", "FocusConvergenceEnable", "0", strSystemPath + "MySystem.ini");
    services.settings["ShowFocusPlot"] = "False";
    const QByteArray before = kvtest::ReadBytes(strSystemPath + "MySystem.ini");
    W().Show();
    W().Unload();
    EXPECT_EQ(kvtest::ReadBytes(strSystemPath + "MySystem.ini"), before);
    EXPECT_EQ(services.settings["ShowFocusPlot"], "False");
}

TEST_F(FirstLight, StepThreeNamesRoboFocusOnlyWhenTheControlProgramDrivesIt) {
    struct Case {
        const char* progId;
        const char* maxImDriver;
        const char* line;
    };
    // The three RoboFocus ids name RoboFocus only while the MaxIm RoboFocus driver is off. Any
    // other case gives a single space.
    const Case cases[] = {{"RoboFocus.Focuser", "False", "4. RoboFocus "},
                          {"RoboFocusServer.Focuser", "False", "4. RoboFocus "},
                          {"RoboFocusDummy.Focuser", "False", "4. RoboFocus "},
                          {"RoboFocus.Focuser", "True", " "},
                          {"FocusSim.Focuser", "False", " "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.progId) + " " + c.maxImDriver);
        strFocuserProgID = c.progId;
        services.settings["UseMaxImRoboFocusDriver"] = c.maxImDriver;
        boolSimulationMode = true;
        W().Show();
        W().step3();
        // After the split, index 2 is "1. MaxIm" and index 5 is the fourth listed window.
        const QStringList lines = W().Text1->Text().split("\r\n");
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines[5], c.line);
        EXPECT_EQ(lines[2], "1. MaxIm");
        W().Unload();
    }
}

TEST_F(FirstLight, TheOtherWindowsControlsAreBackAsTheyWereHoweverTheWizardEnds) {
    enum class End { EndAfterSuccess, CancelOnStep4, CloseBoxOnStep4 };
    for (const End end : {End::EndAfterSuccess, End::CancelOnStep4, End::CloseBoxOnStep4}) {
        SCOPED_TRACE(static_cast<int>(end));
        V().Show();
        // Disabled before for their own reasons.
        Main().cmdAcquireStar->SetEnabled(false);
        Main().cmdStop->SetEnabled(false);
        Main().cmdPause->SetEnabled(false);
        V().cmdStop->SetEnabled(false);
        Main().cmdExpose2->SetEnabled(true);
        const auto main = States(Main()), vcurve = States(V());
        WalkTo(4, true);
        // During the wizard every control of the main window is disabled.
        for (const auto& [name, enabled] : States(Main()))
            EXPECT_FALSE(enabled) << name.toStdString();
        if (end == End::EndAfterSuccess) {
            // A run that enables its own buttons at its end.
            onRun = [] { Main().cmdAcquireStar->SetEnabled(true); };
            Next();
            ASSERT_EQ(W().lngStep, 6);
            EXPECT_EQ(W().cmdExit->text(), "End");
            Cancel();
        } else if (end == End::CancelOnStep4) {
            Back();  // a second pass through step 3 keeps the first record
            Next();
            Cancel();
        } else {
            CloseBox();
        }
        onRun = nullptr;
        EXPECT_FALSE(W().IsLoaded());
        EXPECT_EQ(StateChanges(main, States(Main())), "");
        EXPECT_EQ(StateChanges(vcurve, States(V())), "");
    }
}

// ---- Cancel loses nothing ----

TEST_F(FirstLight, CancelLeavesEveryFileAsItWasWhenTheWizardOpened) {
    enum Screen { kIntro, kStar, kSystem, kWindows, kWarning, kReady, kNoFocuser, kSwitched };
    const std::vector<std::pair<const char*, Screen>> cases = {
        {"0", kIntro},         {"1", kStar},  {"2", kSystem},    {"3", kWindows},
        {"warning", kWarning}, {"4", kReady}, {"8", kNoFocuser}, {"3 after a switch", kSwitched}};
    for (const auto& [what, screen] : cases) {
        SCOPED_TRACE(what);
        // Unloaded before the snapshot, so that its save falls outside the comparison.
        V().Unload();  // what the last case left in it is saved now, not during this one
        Activate("MySystem.ini");
        const auto before = Files();
        if (screen == kNoFocuser) {
            W().Show();
            Next();
            ASSERT_EQ(W().lngStep, 8);
        } else {
            // The warning and the switch both end on step 3 and Ready on step 4; the other screens
            // equal their step (0 to 3).
            const int step = screen == kWarning || screen == kSwitched ? 3
                             : screen == kReady                        ? 4
                                                                       : int(screen);
            // Simulator is picked on step 2 and then Next goes on to step 3.
            if (screen == kSwitched) {
                WalkTo(2);
                W().lstSystemNames->SetListIndex(Entry("Simulator"));
                ASSERT_EQ(strSystemFileName, "Simulator.ini");
                Next();
            } else {
                WalkTo(step);
            }
            if (screen == kWarning) Next();
            if (screen == kReady) {
                ASSERT_EQ(W().lngStep, 4);
            }
        }
        Cancel();
        ASSERT_FALSE(W().IsLoaded());
        // Cancel leaves every file as it was when the wizard opened.
        EXPECT_EQ(Difference(before, Files()), "");
        // The main window's next save (a change of tab) writes nothing of the wizard's.
        Main().SSTab1_Click();
        EXPECT_EQ(Difference(before, Files()), "");
        ResetFocuserLink();
    }
}

TEST_F(FirstLight, EndOnSuccessAndCancelOnFailureChangeNoByteThemselves) {
    for (const bool success : {true, false}) {
        SCOPED_TRACE(success ? "End on 6" : "Cancel on 7");
        // success decides whether the run ends on step 6 or step 7.
        StubRuns(true, success);
        Activate("MySystem.ini");
        WalkTo(4, true);
        Next();
        ASSERT_EQ(W().lngStep, success ? 6 : 7);
        EXPECT_EQ(focusRuns, 1);
        const auto before = Files();
        // Read while the wizard is open, so it can be written back after the close.
        const QString convergence = Setting("MySystem.ini", "FocusConvergenceEnable");
        Cancel();
        EXPECT_FALSE(W().IsLoaded());
        // Only the convergence setting the load switched off differs: it comes back.
        EXPECT_EQ(Setting("MySystem.ini", "FocusConvergenceEnable"), "1");
        // With the value seen while open written back, no other difference may remain.
        iniPutData("Config", "FocusConvergenceEnable", convergence, strSystemPath + "MySystem.ini");
        EXPECT_EQ(Difference(before, Files()), "");
        // Put back to 1 so that the next pass starts as the first did.
        iniPutData("Config", "FocusConvergenceEnable", "1", strSystemPath + "MySystem.ini");
        focusRuns = 0;
    }
}

TEST_F(FirstLight, MoreVCurvesAfterSuccessRunOneEachWithoutAFocusRun) {
    WalkTo(4, true);
    Next();
    ASSERT_EQ(W().lngStep, 6);
    EXPECT_TRUE(Logged("First Light Sequence completed"));
    EXPECT_EQ(vcurveRuns, 1);
    EXPECT_EQ(focusRuns, 1);
    // On step 6 each Next runs one more V-curve and stays on step 6: 1 + 2 = 3 V-curve runs, still
    // one focus run.
    Next();
    Next();
    EXPECT_EQ(W().lngStep, 6);
    EXPECT_EQ(vcurveRuns, 3);
    EXPECT_EQ(focusRuns, 1);
    EXPECT_TRUE(W().isVisible());
}

TEST_F(FirstLight, TheMainWindowsStartChoiceComesBackWhenTheWizardEndsBeforeItsRun) {
    Main().optStart[0]->SetValue(true);
    Main().txtInitialFocusHFD->SetText("");
    Main().boolSystemChanged = false;
    WalkTo(4, true);
    // Step 4 switches the start choice to index 2 and fills the initial HFD.
    EXPECT_TRUE(Main().optStart[2]->Value());
    EXPECT_FALSE(Main().txtInitialFocusHFD->Text().isEmpty());
    // Cancel before the run puts back choice 0 and the empty HFD, without marking the System
    // changed.
    Cancel();
    EXPECT_TRUE(Main().optStart[0]->Value());
    EXPECT_EQ(Main().txtInitialFocusHFD->Text(), "");
    EXPECT_FALSE(Main().boolSystemChanged);
}

// ---- The Optec TCF and "Again" ----

TEST_F(FirstLight, TheTcfCompensatesAgainAfterTheRunHoweverItEnds) {
    enum class Run { Succeeds, Fails, Raises };
    for (const Run run : {Run::Succeeds, Run::Fails, Run::Raises}) {
        SCOPED_TRACE(static_cast<int>(run));
        services.log.clear();
        services.popups.clear();
        // The simulated Optec TCF is the focuser for every pass.
        strFocuserProgID = sim::kOptecTcfProgId;
        objFocuserDriver = vb::CreateObject<ascom::IFocuser>(sim::kOptecTcfProgId);
        objFocuserDriver->SetLink(true);
        boolFocuserConnected = true;
        StubRuns(true, run == Run::Succeeds);
        bool heldOffDuringRun = false;
        // Records whether compensation was held off during the run; the Raises pass then throws a
        // VbError from inside it.
        onRun = [&] {
            heldOffDuringRun = boolTCFTempCompOff && !sim::Tcf().On();
            if (run == Run::Raises) throw vb::VbError(438, "TestRun", "No such member");
        };
        WalkTo(4, true);
        Next();
        EXPECT_TRUE(heldOffDuringRun);
        // However the run ends, compensation is back on and the held-off flag is cleared.
        EXPECT_TRUE(sim::Tcf().On());
        EXPECT_FALSE(boolTCFTempCompOff);
        EXPECT_EQ(W().lngStep, run == Run::Succeeds ? 6 : 7);
        EXPECT_TRUE(W().isVisible());
        if (run == Run::Raises) {
            // A raised error is reported with its number, its text and the procedure, both in the
            // log and in a popup.
            const QString report = "Error 438: No such member\r\nfrmFirstLight sub cmdNext";
            EXPECT_TRUE(Logged(report));
            EXPECT_TRUE(services.popups.contains(report));
        }
        W().Unload();
        onRun = nullptr;
        ResetFocuserLink();
    }
}

TEST_F(FirstLight, AgainWaitsForAFocuserThatStopsAnsweringOnlyUpToItsBound) {
    // The case expects the wait to end within 2 * 20000 + 5000 ms of the test clock.
    services.settings["FocuserMoveTimeout"] = "20";
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel during the wait" : "the bound");
        services.log.clear();
        WalkTo(3);
        const int32_t start = W().lngStartPosition;
        // Puts the wizard on the failure screen, whose Next reads Again.
        W().step7();
        ASSERT_EQ(W().cmdNext->text(), "Again");
        // The focuser is moved 300 steps off the start, so Again has to move it back. The stuck
        // reads keep the simulator reporting that it is moving, so the move never ends.
        sim::World::Instance().SetFocuserPosition(start + 300);
        sim::FocuserDriver(sim::kFocusSimProgId).isMovingStuckReads = 1000000;
        bool waitShown = false;
        // At 10000 ms the wait screen must be up with Next disabled; in the Cancel pass the wizard
        // is closed during the wait.
        vb::Clock::Instance().CallAfter(10000, [&] {
            waitShown = W().AgainWaitRunning() && !W().cmdNext->isEnabled() &&
                        W().Text1->Text() == Screen(WizardScreen::AgainWait);
            Shot(W(), "fl-again-wait");
            if (cancel) Cancel();
        });
        const double began = vb::Clock::Instance().NowMs();
        Next();
        // Cleared straight away so that later passes have a focuser that stops.
        sim::FocuserDriver(sim::kFocusSimProgId).isMovingStuckReads = 0;
        EXPECT_TRUE(waitShown);
        EXPECT_TRUE(Logged("Moving back to initial focus position"));
        if (cancel) {
            EXPECT_FALSE(W().IsLoaded());
            EXPECT_FALSE(Logged("Focuser did not reach " + QString::number(start)));
        } else {
            EXPECT_TRUE(Logged("Focuser did not reach " + QString::number(start)));
            EXPECT_LE(kvtest::MsSince(began), 2 * 20000 + 5000);
            EXPECT_EQ(W().lngStep, 1);
            EXPECT_TRUE(W().cmdNext->isEnabled());
            W().Unload();
        }
        ResetFocuserLink();
    }
}

}  // namespace
