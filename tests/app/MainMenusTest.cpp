// The main window's System-file commands and menus: Open and New, Save As, Backup, Edit,
// Print and Delete, the switches with their settings, the help documents and Exit.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/frmLog.h"
#include "app/frmMain.h"
#include "app/frmNotepad.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/win/Shell.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestFiles.h"

namespace {

// Each test gets a temporary home holding a data folder with Lens.ini, loaded as the active
// System, an unchanged System and a loaded log window.
class MainMenus : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The data folder lies inside the temporary directory, so every System file the tests
        // create is removed with it.
        strDataFolder = home.filePath("Kestrava");
        QDir().mkpath(strDataFolder);
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        // The path ends in "/" because the file name is appended to it directly.
        strSystemPath = strDataFolder + "/";
        strSystemFileName = "Lens.ini";
        strSystemName = "Lens";
        // Makes sure Lens.ini exists, then loads its values into the main window.
        EnsureSystemFile(strSystemPath, strSystemFileName);
        GetSystemData(strSystemPath, strSystemFileName);
        Main().boolFormLoaded = true;
        Main().boolSystemChanged = false;
        // Clears queued answers and the record of dialogs shown, so each test starts with none.
        vb::DialogScript::Reset();
        vb::Form<frmLog>();
    }
    void TearDown() override {
        Main().boolUnloading = true;  // the test's own unloading is no shut-down
        vb::Forms::UnloadAll();
        Main().boolUnloading = false;
        // Removes any callbacks still queued on the test clock before the next test starts.
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
    }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    static QString Data(const QString& name) { return strDataFolder + "/" + name; }
    // Returns each dialog since the last call as "kind: text", using the prompt for a MsgBox and
    // the title otherwise, for example "Save: Save System As". It then clears the record, so each
    // call sees only the newer dialogs.
    static QStringList Dialogs() {
        QStringList shown;
        for (const vb::ShownDialog& d : vb::DialogScript::Shown())
            shown << d.kind + ": " + (d.kind == "MsgBox" ? d.prompt : d.title);
        vb::DialogScript::Reset();
        return shown;
    }
    // An operation button shows the busy colour.
    static void Busy(bool busy) {
        // The busy colour on an operation button is what the System commands check to refuse while
        // work runs.
        Main().cmdFindStar->SetBackColor(busy ? vb::kBusyColor : vb::vbButtonFace);
    }

    QTemporaryDir home;
    kvtest::FakeServices services;
};

}  // namespace

// The unsaved exposure 3.5 must reach Lens.ini before the new name, which does not exist yet, is
// made and loaded with the template's values.
TEST_F(MainMenus, OpenOfANewNameMakesItFromTheTemplateAfterSavingTheOldOne) {
    Main().txtExposure->SetText("3.5");
    Main().boolSystemChanged = true;
    vb::DialogScript::AnswerText(Data("Refractor.ini"));
    Main().mnuFileOpen->Click();
    EXPECT_EQ(iniGetData("Config", "Exposure", "", Data("Lens.ini")), "3.5");
    EXPECT_TRUE(FileExists(Data("Refractor.ini")));
    EXPECT_EQ(strSystemFileName, "Refractor.ini");
    EXPECT_EQ(strSystemIniFile, Data("Refractor.ini"));
    EXPECT_EQ(Main().txtSystemName->Text(), "Refractor");
    EXPECT_EQ(Main().Caption(), "Kestrava   Refractor");
    // The chosen file name is stored in the settings.
    EXPECT_EQ(services.settings["System Name"], "Refractor.ini");
    EXPECT_EQ(Main().txtExposure->Text(), "0.11");  // the template's value

    // A cancelled Open keeps the System.
    Main().mnuFileSystemNew->Click();
    EXPECT_EQ(strSystemFileName, "Refractor.ini");
}

TEST_F(MainMenus, SaveAsAsksBeforeOverwritingAndOntoItselfJustSaves) {
    EnsureSystemFile(strSystemPath, "Other.ini");
    // A snapshot of Other.ini's bytes, so that a No answer can be shown to leave it untouched.
    const QByteArray other = kvtest::ReadBytes(Data("Other.ini"));
    Main().txtExposure->SetText("2.5");

    // No: nothing is copied and the System stays.
    vb::DialogScript::AnswerText(Data("Other.ini"));
    // Answering No to the overwrite question keeps both the file and the active System.
    vb::DialogScript::AnswerButton(vb::vbNo);
    Main().mnuFileSaveAs->Click();
    EXPECT_EQ(kvtest::ReadBytes(Data("Other.ini")), other);
    EXPECT_EQ(strSystemFileName, "Lens.ini");
    EXPECT_TRUE(Dialogs().contains("MsgBox: File exists - overwrite file?"));

    // Yes: the active file is copied over it and becomes the System.
    Main().boolSystemChanged = true;
    vb::DialogScript::AnswerText(Data("Other.ini"));
    vb::DialogScript::AnswerButton(vb::vbYes);
    Main().mnuFileSaveAs->Click();
    EXPECT_EQ(strSystemFileName, "Other.ini");
    EXPECT_EQ(iniGetData("Config", "Exposure", "", Data("Other.ini")), "2.5");

    // Onto the active file itself: a save, no question, no copy of a file onto itself.
    Main().txtExposure->SetText("4");
    // Discards the dialogs recorded so far, so the next check sees only this Save As.
    Dialogs();
    vb::DialogScript::AnswerText(Data("Other.ini"));
    Main().mnuFileSaveAs->Click();
    // Only the save dialog appears: no overwrite question for the active file.
    EXPECT_EQ(Dialogs(), QStringList{"Save: Save System As"});
    EXPECT_EQ(iniGetData("Config", "Exposure", "", Data("Other.ini")), "4");
}

TEST_F(MainMenus, ABackupTakesTheChosenNameEndingInBak) {
    // The dialog gives a name without an extension the default one, "bak".
    const std::pair<const char*, const char*> cases[] = {
        {"Copy.ini", "Copy.bak"}, {"Copy1.txt", "Copy1.bak"}, {"Copy2", "Copy2.bak"}};
    // Each backup must match Lens.ini byte for byte, and making backups never changes the active
    // System.
    for (const auto& [chosen, backup] : cases) {
        vb::DialogScript::AnswerText(Data(chosen));
        Main().mnuFileSystemBackup->Click();
        EXPECT_TRUE(FileExists(Data(backup))) << chosen;
        EXPECT_EQ(kvtest::ReadBytes(Data(backup)), kvtest::ReadBytes(Data("Lens.ini")));
    }
    EXPECT_EQ(strSystemFileName, "Lens.ini");
}

TEST_F(MainMenus, DeleteRefusesTheActiveSystemAndAsksForAnother) {
    // Lens.bak shares the active System's base name and is refused like Lens.ini itself.
    QFile::copy(Data("Lens.ini"), Data("Lens.bak"));
    EnsureSystemFile(strSystemPath, "Old.ini");
    struct Case {
        const char* chosen;
        int answer;
        const char* message;
        bool gone;
    };
    const Case cases[] = {
        {"Lens.ini", vb::vbYes, "MsgBox: Can not delete, system file is in use!", false},
        {"Lens.bak", vb::vbYes, "MsgBox: Can not delete, system file is in use!", false},
        {"Missing.ini", vb::vbYes, "MsgBox: File does not exist", false},
        {"Old.ini", vb::vbNo, "MsgBox: Delete system: Old?", false},
        {"Old.ini", vb::vbYes, "MsgBox: Delete system: Old?", true},
    };
    for (const Case& c : cases) {
        vb::DialogScript::AnswerText(Data(c.chosen));
        vb::DialogScript::AnswerButton(c.answer);
        Main().mnuSystemDelete->Click();
        EXPECT_TRUE(Dialogs().contains(c.message)) << c.chosen;
        // A file is expected to be missing only after a Yes on Old.ini, and Missing.ini never
        // existed.
        EXPECT_EQ(!QFile::exists(Data(c.chosen)), c.gone || QString(c.chosen) == "Missing.ini")
            << c.chosen;
    }
}

TEST_F(MainMenus, PrintNeedsAWrittenFile) {
    // Lens.ini exists on disk, so printing succeeds; a name that was never written asks for a save
    // first.
    Main().mnuFileSystemPrint->Click();
    EXPECT_EQ(Dialogs(), QStringList{"MsgBox: File print successful"});
    strSystemFileName = "Unwritten.ini";
    Main().mnuFileSystemPrint->Click();
    EXPECT_EQ(Dialogs(), QStringList{"MsgBox: Please save file"});
}

// While an operation is shown busy, each command that would change or remove the System gives one
// popup and leaves Lens.ini active.
TEST_F(MainMenus, CommandsThatChangeTheSystemRefuseWhileAnOperationRuns) {
    EnsureSystemFile(strSystemPath, "Old.ini");
    Busy(true);
    // Pointers to members let one loop click each menu item on the current main window.
    const std::pair<const char*, vb::VbMenu * frmMain::*> commands[] = {
        {"Open", &frmMain::mnuFileOpen},
        {"New", &frmMain::mnuFileSystemNew},
        {"Save As", &frmMain::mnuFileSaveAs},
        {"Delete", &frmMain::mnuSystemDelete}};
    for (const auto& [what, item] : commands) {
        services.popups.clear();
        vb::DialogScript::AnswerText(Data("Old.ini"));
        (Main().*item)->Click();
        EXPECT_EQ(services.popups, QStringList{"Command is still running"}) << what;
        EXPECT_EQ(strSystemFileName, "Lens.ini") << what;
        vb::DialogScript::Reset();
    }
    // The refused Delete left Old.ini on disk.
    EXPECT_TRUE(QFile::exists(Data("Old.ini")));
    // Editing the active System waits too; another file may be edited.
    services.popups.clear();
    vb::DialogScript::AnswerText(Data("Lens.ini"));
    // Editing the active System is refused; another file opens in the editor, which holds that
    // file's path in the tag of Text1.
    Main().mnuFileSystemEdit->Click();
    EXPECT_EQ(services.popups, QStringList{"Command is still running"});
    EXPECT_FALSE(vb::Form<frmNotepad>().IsLoaded());
    vb::DialogScript::AnswerText(Data("Old.ini"));
    Main().mnuFileSystemEdit->Click();
    EXPECT_TRUE(vb::Form<frmNotepad>().IsLoaded());
    EXPECT_EQ(vb::Form<frmNotepad>().Text1->Tag(), Data("Old.ini"));
    Busy(false);
}

// Each switch is clicked twice. Most store "True"/"False"; the on-top switch stores "1"/"0".
TEST_F(MainMenus, TheSwitchesFlipTheirMarksAndSettings) {
    struct Case {
        vb::VbMenu* frmMain::*item;
        const char* setting;
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {&frmMain::mnuLoadTelescopeAtStart, "LoadTelescopeAtStart", "True", "False"},
        {&frmMain::mnuShowLogAtStart, "ShowLogAtStart", "True", "False"},
        {&frmMain::mnuSHowTempLogAtStart, "ShowTempLogAtStart", "True", "False"},
        {&frmMain::mnuShowFocusPlot, "ShowFocusPlot", "True", "False"},
        {&frmMain::mnuShowFocusHistogram, "ShowFocusHistogram", "True", "False"},
        {&frmMain::mnuDisableWindowArrangement, "DisableWindowArrangementAtStart", "True", "False"},
        {&frmMain::mnuSetOnTop, "AutoFocusOnTop", "1", "0"},
    };
    for (const Case& c : cases) {
        // The item is read from the current main window through the row's member pointer.
        vb::VbMenu* item = Main().*c.item;
        item->Click();
        EXPECT_TRUE(item->Checked()) << c.setting;
        EXPECT_EQ(services.settings[c.setting], c.on);
        item->Click();
        EXPECT_FALSE(item->Checked()) << c.setting;
        EXPECT_EQ(services.settings[c.setting], c.off);
    }
    // "Show Log" switched on shows the log at once; off leaves it open.
    Main().mnuShowLogAtStart->Click();
    // Switching Show Log on opens the log window right away; switching it off does not close it.
    EXPECT_TRUE(IsFormLoaded("frmLog"));
    Main().mnuShowLogAtStart->Click();
    EXPECT_TRUE(IsFormLoaded("frmLog"));

    // Image saving asks before it switches on.
    vb::DialogScript::AnswerButton(vb::vbYes);
    // The Yes answer lets switching on go ahead; switching off asks nothing.
    Main().mnuFileSaveImagesAutofocus->Click();
    EXPECT_TRUE(Main().mnuFileSaveImagesAutofocus->Checked());
    EXPECT_EQ(Dialogs(),
              QStringList{"MsgBox:  This will save all autofocus\r\nimages to your images path"});
    Main().mnuFileSaveImagesAutofocus->Click();
    EXPECT_FALSE(Main().mnuFileSaveImagesAutofocus->Checked());
    EXPECT_TRUE(Dialogs().isEmpty());
}

TEST_F(MainMenus, TheHelpFileIsLookedForInItsOrder) {
    // The program folder has an empty Docs folder, so at first no help file is found, nothing is
    // handed to the shell, and the failure is both shown and logged.
    strAppPath = home.filePath("program");
    QDir().mkpath(strAppPath + "/Docs");
    win::ClearShellRequests();
    Main().mnuFrmHelp->Click();
    EXPECT_TRUE(win::ShellRequests().empty());
    EXPECT_EQ(services.popups, QStringList{"Could not open Help file!"});
    EXPECT_TRUE(services.log.contains("Could not open Help file!"));

    // The last place is found when it is the only one; an earlier one wins over it.
    kvtest::WriteBytes(strAppPath + "/Docs/Kestrava_Help.chm", "help");
    // With only the underscored name present, that file is opened.
    Main().mnuFrmHelp->Click();
    ASSERT_EQ(win::ShellRequests().size(), 1u);
    EXPECT_EQ(QString::fromStdString(win::ShellRequests()[0].path),
              strAppPath + "/Docs/Kestrava_Help.chm");
    // Once the name with a space exists too, it is opened instead, so it is looked for first.
    kvtest::WriteBytes(strAppPath + "/Docs/Kestrava Help.chm", "help");
    Main().mnuFrmHelp->Click();
    ASSERT_EQ(win::ShellRequests().size(), 2u);
    EXPECT_EQ(QString::fromStdString(win::ShellRequests()[1].path),
              strAppPath + "/Docs/Kestrava Help.chm");
}

TEST_F(MainMenus, ExitSavesAChangedSystemAndEndsTheProgram) {
    Main().Show();
    Main().txtExposure->SetText("5.5");
    Main().boolSystemChanged = true;
    // Answering No to Exit's question keeps the program running and leaves the file unsaved.
    vb::DialogScript::AnswerButton(vb::vbNo);
    Main().mnuAppExit->Click();
    EXPECT_TRUE(Main().IsLoaded());
    EXPECT_NE(iniGetData("Config", "Exposure", "", Data("Lens.ini")), "5.5");

    // Answering Yes writes the changed exposure, then unloads every window.
    vb::DialogScript::AnswerButton(vb::vbYes);
    Main().mnuAppExit->Click();
    EXPECT_EQ(iniGetData("Config", "Exposure", "", Data("Lens.ini")), "5.5");
    EXPECT_FALSE(Main().IsLoaded());
    EXPECT_TRUE(vb::Forms::Loaded().empty());
}

TEST_F(MainMenus, TheWindowButtons) {
    // Profile with an unusable log folder says so and opens nothing.
    boolLogPathOK = false;
    strLogFileName = "/logs/20260314_210000.log";
    Main().cmdProfile->SetValue(true);
    EXPECT_EQ(services.popups, QStringList{"Error in Log path!\r\n/logs/20260314_210000.log"});
    EXPECT_EQ(services.popupSeconds, QList<double>{5});
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_TRUE(Main().cmdProfile->Enabled());

    // Log shows this run's log and waits for the window to close.
    strLogText = "\r\nfirst line";
    // Log copies this run's log text into the window and stays disabled while the window is open.
    Main().cmdLog->SetValue(true);
    EXPECT_FALSE(Main().cmdLog->Enabled());
    EXPECT_TRUE(vb::Form<frmLog>().IsLoaded());
    EXPECT_EQ(vb::Form<frmLog>().txtLog->Text(), strLogText);

    // Without the plate-solving engine the AcquireStar setup switches AcquireStar off.
    boolPinPointUsable = false;
    // AcquireStar is checked first, so the setup is seen to clear and disable it when the
    // plate-solving engine cannot be used.
    Main().chkAcquireEnable->SetValue(vb::vbChecked);
    Main().cmdSetupAcquire->SetValue(true);
    EXPECT_FALSE(Main().cmdAcquireStar->Enabled());
    EXPECT_FALSE(Main().chkAcquireEnable->Enabled());
    EXPECT_EQ(Main().chkAcquireEnable->Value(), vb::vbUnchecked);
}
