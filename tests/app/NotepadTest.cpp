// The text editor: opening, saving, Save As and printing with their dialogs and messages,
// the reading at activation, editing the active System file, and closing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/frmMain.h"
#include "app/frmNotepad.h"
#include "app/modUtilitySystem.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/win/Shell.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

namespace {

using kvtest::ReadBytes;
using kvtest::WriteBytes;

const char* const kNotesFilter = "Notes (*.txt)|All Files (*.*)";
const char* const kSystemFilter = "System Data (*.ini)|All Files (*.*)";

// Stands in for the System Profile and V-curve windows, which the editor reaches by name.
class StubWindow : public vb::VbForm {
  public:
    explicit StubWindow(const char* name) : vb::VbForm(name) {}
};

frmNotepad& Editor() {
    return vb::Form<frmNotepad>();
}
frmMain& Main() {
    return vb::Form<frmMain>();
}

// Makes the window the active one, as a click on it would (the offscreen platform does not
// activate windows by itself).
void Activate(vb::VbForm& window) {
    window.Show();
    QApplication::setActiveWindow(&window);
    vb::DoEvents();
}

class Notepad : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        strDataFolder = home.filePath("Kestrava");
        QDir().mkpath(strDataFolder);
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        strSystemPath = strDataFolder + "/";
        strSystemFileName = kMySystemFileName;
        EnsureSystemFile(strSystemPath, strSystemFileName);
        Main().Load();
        Main().boolFormLoaded = true;
        GetSystemData(strSystemPath, strSystemFileName);
        activeSystem = strSystemPath + strSystemFileName;
        notes = Data("notes.txt");
        WriteBytes(notes, "Focus at 21:00\r\nSeeing 2.5\"\r\n");
        vb::DialogScript::Reset();
        win::ClearShellRequests();
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
    }
    QString Data(const QString& name) const { return JoinPath(strDataFolder, name); }
    // Shows the editor on a file, as the main window's Notes menu does.
    static void OpenOn(const QString& path) {
        Editor().Text1->SetTag(path);
        Activate(Editor());
    }
    // The dialogs shown since the last look, and forgets them.
    static std::vector<vb::ShownDialog> TakeShown() {
        std::vector<vb::ShownDialog> shown = vb::DialogScript::Shown();
        vb::DialogScript::Reset();
        return shown;
    }
    static QStringList Messages(const std::vector<vb::ShownDialog>& shown) {
        QStringList texts;
        for (const vb::ShownDialog& d : shown)
            if (d.kind == "MsgBox") texts << d.prompt;
        return texts;
    }

    QTemporaryDir home;
    kvtest::FakeServices services;
    QString activeSystem;
    QString notes;
    StubWindow profile{"frmProfile"};
    StubWindow vcurve{"frmVCurve"};
};

}  // namespace

TEST_F(Notepad, OpenAndSaveAsOfferTheFiltersOfTheFileKind) {
    struct Case {
        const char* file;
        const char* wantOpen;
        const char* wantSaveAs;  // Save As tests the extension with its letter case
    };
    for (const Case& c : std::vector<Case>{{"notes.txt", kNotesFilter, kNotesFilter},
                                           {"NOTES.TXT", kNotesFilter, kSystemFilter},
                                           {"Lens.ini", kSystemFilter, kSystemFilter}}) {
        WriteBytes(Data(c.file), "text");
        OpenOn(Data(c.file));
        Editor().mnuFileOpen->Click();  // cancelled
        Editor().mnuFileSaveAs->Click();
        const auto shown = TakeShown();
        ASSERT_EQ(shown.size(), 2u) << c.file;
        EXPECT_EQ(shown[0].kind, "Open");
        EXPECT_EQ(shown[0].title, "Open a File");
        EXPECT_EQ(shown[0].prompt, c.wantOpen) << c.file;
        EXPECT_EQ(shown[1].kind, "Save");
        EXPECT_EQ(shown[1].title, "Save As");
        EXPECT_EQ(shown[1].prompt, c.wantSaveAs) << c.file;
        EXPECT_EQ(Editor().Text1->Tag(), Data(c.file));
        Editor().Unload();
    }
}

TEST_F(Notepad, OpenShowsTheChosenFileAndReportsAMissingOne) {
    OpenOn(notes);
    EXPECT_EQ(Editor().Caption(), "Edit File");
    EXPECT_EQ(Editor().Text1->Text(), "Focus at 21:00\r\nSeeing 2.5\"\r\n");
    EXPECT_FALSE(Editor().boolTextChanged);

    const QString other = Data("other.txt");
    WriteBytes(other, "other text");
    vb::DialogScript::AnswerText(other);
    Editor().mnuFileOpen->Click();
    EXPECT_EQ(Editor().Text1->Text(), "other text");
    EXPECT_EQ(Editor().Text1->Tag(), other);

    vb::DialogScript::AnswerText(Data("gone.txt"));
    Editor().mnuFileOpen->Click();
    EXPECT_EQ(Messages(TakeShown()), QStringList{"File does not exist"});
    EXPECT_EQ(Editor().Text1->Tag(), other);
    Activate(Main());  // the message box took the activation and gives it back
    Activate(Editor());

    // Changes are saved without asking before another file is opened.
    Editor().Text1->SetText("other text, edited");
    Editor().mnuFileOpen->Click();  // cancelled
    EXPECT_EQ(ReadBytes(other), "other text, edited");
    EXPECT_EQ(Messages(TakeShown()), QStringList{});
}

TEST_F(Notepad, ActivationKeepsUnsavedEditsUntilTheFileItselfChanges) {
    OpenOn(notes);
    ASSERT_TRUE(Editor().isActiveWindow()) << "the platform does not activate windows";
    Editor().Text1->SetText("my edits");
    Activate(Main());
    Activate(Editor());
    EXPECT_EQ(Editor().Text1->Text(), "my edits");
    EXPECT_TRUE(Editor().boolTextChanged);

    // Another program changed the file: the user is asked, and Yes reads it again.
    WriteBytes(notes, "written elsewhere");
    QFile(notes).setFileTime(QDateTime::currentDateTime().addSecs(60),
                             QFileDevice::FileModificationTime);
    vb::DialogScript::AnswerButton(vb::vbYes);
    Activate(Main());
    Activate(Editor());
    EXPECT_EQ(Messages(TakeShown()), QStringList{frmNotepad::kChangedOnDiskQuestion});
    EXPECT_EQ(Editor().Text1->Text(), "written elsewhere");
    EXPECT_FALSE(Editor().boolTextChanged);

    // Unchanged text always follows the file.
    WriteBytes(notes, "and again");
    Activate(Main());
    Activate(Editor());
    EXPECT_EQ(Editor().Text1->Text(), "and again");
}

TEST_F(Notepad, TheProgramsOwnSystemWriteNeverDiscardsUnsavedEditsUnasked) {
    OpenOn(activeSystem);
    const QString edited = Editor().Text1->Text() + "; my note\r\n";
    Editor().Text1->SetText(edited);
    // A check box of the main window writes the active System file at once.
    Activate(Main());
    Main().chkDimStarEnable->SetValue(Main().chkDimStarEnable->Value() == 0 ? 1 : 0);
    QFile(activeSystem)
        .setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    // No: the edits stay, and the same change is not asked about again.
    vb::DialogScript::AnswerButton(vb::vbNo);
    Activate(Editor());
    EXPECT_EQ(Messages(TakeShown()), QStringList{frmNotepad::kChangedOnDiskQuestion});
    EXPECT_EQ(Editor().Text1->Text(), edited);
    EXPECT_TRUE(Editor().boolTextChanged);
    Activate(Main());
    Activate(Editor());
    EXPECT_EQ(Messages(TakeShown()), QStringList{});
    EXPECT_EQ(Editor().Text1->Text(), edited);
    // The user's save writes the edits over the file.
    Editor().mnuFileSave->Click();
    EXPECT_TRUE(ReadBytes(activeSystem).endsWith("; my note\r\n"));
}

TEST_F(Notepad, AFailedSaveKeepsTheTextAndTheChangedFlag) {
    OpenOn(notes);
    Editor().Text1->SetText("saved text");
    Editor().mnuFileSave->Click();
    EXPECT_EQ(ReadBytes(notes), "saved text");
    EXPECT_FALSE(Editor().boolTextChanged);

    // A full disk: the file keeps what it held.
    Editor().Text1->SetText("a longer text than the disk takes");
    {
        kvtest::FileSizeLimit full(10);
        Editor().mnuFileSave->Click();
    }
    EXPECT_EQ(Messages(TakeShown()), QStringList{"Could not save file\r\n" + notes});
    EXPECT_EQ(ReadBytes(notes), "saved text");
    EXPECT_TRUE(Editor().boolTextChanged);

    const QString nowhere = Data("missing/notes.txt");
    Editor().strEditFilePath = nowhere;
    Editor().Text1->SetText("unsaved text");
    Editor().mnuFileSave->Click();
    EXPECT_EQ(Messages(TakeShown()), QStringList{"Could not save file\r\n" + nowhere});
    EXPECT_TRUE(Editor().boolTextChanged);

    // Closing asks; a save that fails again keeps the window open; No closes it unsaved.
    vb::DialogScript::AnswerButton(vb::vbYes);
    Editor().close();
    EXPECT_TRUE(Editor().IsLoaded());
    EXPECT_EQ(Messages(TakeShown()),
              (QStringList{"Save file?", "Could not save file\r\n" + nowhere}));
    vb::DialogScript::AnswerButton(vb::vbNo);
    Editor().close();
    EXPECT_FALSE(Editor().IsLoaded());
    EXPECT_EQ(ReadBytes(notes), "saved text");
}

TEST_F(Notepad, AFileThatCouldNotBeReadIsNeverWrittenBackEmpty) {
    // A folder others may enter, and a file nobody but root may read; root reads it as
    // "nobody" for the moment of the activation.
    QTemporaryDir shared;
    QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther);
    const QString secret = shared.filePath("locked.txt");
    WriteBytes(secret, "keep me");
    QFile::setPermissions(secret, QFileDevice::WriteOwner);
    const bool root = geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    ASSERT_TRUE(!root || seteuid(kNobody) == 0);
    OpenOn(secret);
    ASSERT_TRUE(!root || seteuid(0) == 0);
    EXPECT_EQ(Editor().Text1->Text(), "");

    Editor().mnuExit->Click();  // an unchanged text is saved on the way out
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadBytes(secret), "keep me");
    EXPECT_EQ(Messages(TakeShown()), QStringList{"Could not save file\r\n" + secret});
}

TEST_F(Notepad, EditingTheActiveSystemSavesItFirstAndReloadsItAtEachSave) {
    profile.Show();
    vcurve.Show();
    Main().txtExposure->SetText("3.5");  // not saved yet
    OpenOn(notes);

    // No: the window stays on its file, and nothing is closed or saved.
    vb::DialogScript::AnswerText(activeSystem);
    vb::DialogScript::AnswerButton(vb::vbNo);
    Editor().mnuFileOpen->Click();
    EXPECT_EQ(Messages(TakeShown()), QStringList{"Edit current active System?"});
    EXPECT_EQ(Editor().Text1->Tag(), notes);
    EXPECT_TRUE(Editor().Text1->Text().startsWith("Focus at 21:00"));
    EXPECT_TRUE(profile.IsLoaded() && vcurve.IsLoaded());
    EXPECT_EQ(iniGetData("Config", "Exposure", "", activeSystem), "0.11");

    // Yes: the main window's values go into the file, which the editor then shows.
    vb::DialogScript::AnswerText(activeSystem);
    vb::DialogScript::AnswerButton(vb::vbYes);
    Editor().mnuFileOpen->Click();
    EXPECT_FALSE(profile.IsLoaded() || vcurve.IsLoaded());
    EXPECT_EQ(Editor().Text1->Tag(), activeSystem);
    EXPECT_TRUE(Editor().Text1->Text().contains("Exposure=3.5\r\n"));

    // Each save reloads the System into the main window.
    services.log.clear();
    QString text = Editor().Text1->Text();
    Editor().Text1->SetText(text.replace("Exposure=3.5", "Exposure=4.25"));
    Editor().mnuFileSave->Click();
    EXPECT_EQ(Main().txtExposure->Text(), "4.25");
    EXPECT_TRUE(services.log.contains("System is MySystem"));

    // Leaving shows the two windows again.
    Editor().mnuExit->Click();
    EXPECT_FALSE(Editor().IsLoaded());
    EXPECT_TRUE(profile.isVisible() && vcurve.isVisible());
}

TEST_F(Notepad, ClosingWithUnsavedChangesAnsweredNoLeavesTheSystemWindowsClosed) {
    profile.Show();
    OpenOn(notes);
    vb::DialogScript::AnswerText(activeSystem);
    vb::DialogScript::AnswerButton(vb::vbYes);
    Editor().mnuFileOpen->Click();
    const QByteArray saved = ReadBytes(activeSystem);
    Editor().Text1->SetText("broken");

    // Exit asks first: No keeps the window; the close box with No closes it unsaved.
    vb::DialogScript::AnswerButton(vb::vbNo);
    Editor().mnuExit->Click();
    EXPECT_TRUE(Editor().IsLoaded());
    vb::DialogScript::AnswerButton(vb::vbNo);
    Editor().close();
    EXPECT_FALSE(Editor().IsLoaded());
    EXPECT_EQ(ReadBytes(activeSystem), saved);
    EXPECT_FALSE(profile.IsLoaded());
}

TEST_F(Notepad, SavingAnotherFileWithTheSystemsNameDoesNotReloadTheSystem) {
    QDir().mkpath(home.filePath("Elsewhere"));
    const QString sameName = home.filePath("Elsewhere/MySystem.ini");
    for (const QString& file : {Data("MySystem.txt"), sameName}) {
        WriteBytes(file, "[Config]\r\nExposure=9\r\n");
        Main().txtExposure->SetText("7");
        OpenOn(file);
        Editor().Text1->SetText("[Config]\r\nExposure=8\r\n");
        Editor().mnuFileSave->Click();
        EXPECT_EQ(ReadBytes(file), "[Config]\r\nExposure=8\r\n");
        EXPECT_EQ(Main().txtExposure->Text(), "7") << file.toStdString();
        Editor().Unload();
    }
}

TEST_F(Notepad, SaveAsAsksBeforeOverwritingAndKeepsTheWindowsFile) {
    OpenOn(notes);
    Editor().Text1->SetText("copy me");
    const QString copy = Data("copy.txt");
    WriteBytes(copy, "old copy");
    vb::DialogScript::AnswerText(copy);
    vb::DialogScript::AnswerButton(vb::vbNo);
    Editor().mnuFileSaveAs->Click();
    EXPECT_EQ(ReadBytes(copy), "old copy");
    vb::DialogScript::AnswerText(copy);
    vb::DialogScript::AnswerButton(vb::vbYes);
    Editor().mnuFileSaveAs->Click();
    EXPECT_EQ(Messages(TakeShown()),
              (QStringList{"File exists - overwrite file?", "File exists - overwrite file?"}));
    EXPECT_EQ(ReadBytes(copy), "copy me");
    EXPECT_EQ(Editor().Text1->Tag(), notes);
    EXPECT_TRUE(Editor().boolTextChanged);
}

TEST_F(Notepad, PrintPrintsTheFileOnDiskThroughThePrintCommand) {
    OpenOn(notes);
    Editor().Text1->SetText("unsaved edits are not printed");
    Editor().mnuFilePrint->Click();
    ASSERT_EQ(win::ShellRequests().size(), 1u);
    EXPECT_EQ(win::ShellRequests()[0].verb, "print");
    EXPECT_EQ(QString::fromStdString(win::ShellRequests()[0].path), notes);
    EXPECT_EQ(Messages(TakeShown()), QStringList{"File print successful"});

    // No print command on this machine: the print fails.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", home.filePath("no-programs").toLocal8Bit());
    win::SetShellRecording(false);
    Editor().mnuFilePrint->Click();
    win::SetShellRecording(true);
    qputenv("PATH", path);
    EXPECT_EQ(Messages(TakeShown()), QStringList{"File print failed!"});

    Editor().strEditFilePath = Data("never-saved.txt");
    Editor().mnuFilePrint->Click();
    EXPECT_EQ(Messages(TakeShown()), QStringList{"Please save file"});
}

TEST_F(Notepad, ExitSavesEvenAnUnchangedText) {
    OpenOn(notes);
    QFile::remove(notes);
    Editor().mnuExit->Click();
    EXPECT_FALSE(Editor().IsLoaded());
    EXPECT_EQ(ReadBytes(notes), "Focus at 21:00\r\nSeeing 2.5\"\r\n");
}

TEST_F(Notepad, NewOpensAnotherEditorWithItsOwnTextAndTheSmallestSizeHolds) {
    OpenOn(notes);
    Editor().mnuFileNew->Click();
    std::vector<frmNotepad*> editors;
    for (vb::VbForm* f : vb::Forms::Loaded())
        if (f != &Editor() && f->Name() == "frmNotepad")
            editors.push_back(static_cast<frmNotepad*>(f));
    ASSERT_EQ(editors.size(), 1u);
    frmNotepad& second = *editors[0];
    EXPECT_EQ(second.Text1->Text(), "");
    EXPECT_EQ(second.Text1->Tag(), "");
    second.Text1->SetText("scratch");
    EXPECT_FALSE(Editor().boolTextChanged);
    EXPECT_EQ(Editor().Text1->Text(), "Focus at 21:00\r\nSeeing 2.5\"\r\n");

    // A closed further editor serves the next "New".
    vb::DialogScript::AnswerButton(vb::vbNo);
    second.close();
    Editor().mnuFileNew->Click();
    EXPECT_TRUE(second.IsLoaded());
    EXPECT_EQ(second.Text1->Text(), "");

    Editor().Move(Editor().Left(), Editor().Top(), 1000, 2000);
    vb::DoEvents();
    // To the whole pixel.
    EXPECT_GE(Editor().Width(), frmNotepad::kMinWidth - vb::TwipsPerPixelX());
    EXPECT_GE(Editor().Height(), frmNotepad::kMinHeight - vb::TwipsPerPixelY());
}
