// Copy, delete, whole-file text, printing, the file and folder dialogs and the path helpers.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/VbForm.h"
#include "platform/win/Shell.h"
#include "tests/support/FakeServices.h"

namespace {

// Each test gets its own temporary folder. TearDown clears the record of scripted dialogs and
// shell requests so that no test sees another's.
class FileProcedures : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override {
        vb::DialogScript::Reset();
        win::ClearShellRequests();
    }
    QString Path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    kvtest::FakeServices services;
};

// Runs f and gives back the error it raised (number 0 when it raised none).
template <typename F>
vb::VbError Raised(F&& f) {
    // Only vb::VbError is caught and returned; any other exception passes through to the test.
    try {
        f();
    } catch (const vb::VbError& e) {
        return e;
    }
    return vb::VbError(0, "", "");
}

}  // namespace

TEST_F(FileProcedures, DeleteRaisesItsOwnErrorAndForcesNothing) {
    const vb::VbError missing = Raised([&] { FileDelete(Path("none.ini")); });
    // A missing file raises FileDelete's own number and source, with fixed text.
    EXPECT_EQ(missing.Number(), static_cast<int32_t>(0x80041770));
    EXPECT_EQ(missing.Source(), "FileDelete");
    EXPECT_EQ(missing.Description(), "File not found. File not deleted");

    ASSERT_TRUE(WriteTextFile(Path("locked.ini"), "x"));
    // A file made owner-read-only is not deleted. The error ends with the fixed suffix and the
    // file stays, so the delete does not clear the attribute to force its way.
    QFile::setPermissions(Path("locked.ini"), QFileDevice::ReadOwner);
    const vb::VbError locked = Raised([&] { FileDelete(Path("locked.ini")); });
    EXPECT_EQ(locked.Number(), kErrFileProcedure);
    EXPECT_TRUE(QString::fromStdString(locked.Description()).endsWith(". File not deleted"));
    EXPECT_TRUE(FileExists(Path("locked.ini")));

    ASSERT_TRUE(WriteTextFile(Path("old.ini"), "x"));
    FileDelete(Path("old.ini"));
    EXPECT_FALSE(FileExists(Path("old.ini")));
}

TEST_F(FileProcedures, SaveAsReplacesTheDestinationOrLeavesItWhole) {
    ASSERT_TRUE(WriteTextFile(Path("a.ini"), "[Config]\r\nExposure=2\r\n"));
    ASSERT_TRUE(WriteTextFile(Path("b.ini"), "older and longer content"));
    // The shorter source fully replaces the longer destination, leaving no tail of the old
    // content.
    FileSaveAs(Path("a.ini"), Path("b.ini"));
    EXPECT_EQ(ReadTextFile(Path("b.ini")), "[Config]\r\nExposure=2\r\n");

    // Copying from a missing source raises an error and leaves the destination as it was.
    const vb::VbError e = Raised([&] { FileSaveAs(Path("none.ini"), Path("b.ini")); });
    EXPECT_EQ(e.Number(), kErrFileProcedure);
    EXPECT_EQ(e.Source(), "FileSaveAs");
    EXPECT_TRUE(QString::fromStdString(e.Description()).endsWith(". File not written"));
    EXPECT_EQ(ReadTextFile(Path("b.ini")), "[Config]\r\nExposure=2\r\n");
    // Only a.ini and b.ini remain, so a failed save leaves no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no leftovers
}

TEST_F(FileProcedures, WholeFileTextReadAndWrite) {
    ASSERT_TRUE(WriteTextFile(Path("empty.txt"), ""));
    EXPECT_TRUE(FileExists(Path("empty.txt")));
    EXPECT_EQ(QFile(Path("empty.txt")).size(), 0);
    EXPECT_EQ(ReadTextFile(Path("empty.txt")), "");
    // A missing file reads as empty, the same as an empty file.
    EXPECT_EQ(ReadTextFile(Path("none.txt")), "");
    EXPECT_FALSE(FileExists(dir.path()));  // a folder is no file

    ASSERT_TRUE(WriteTextFile(Path("notes.txt"), "line 1\r\nline 2"));  // no line end added
    EXPECT_EQ(ReadTextFile(Path("notes.txt")), "line 1\r\nline 2");

    const QString nowhere = Path("missing/notes.txt");
    // The write fails because the folder is missing, and the failure is shown as a dialog giving
    // the path after a CRLF.
    EXPECT_FALSE(WriteTextFile(nowhere, "x"));
    ASSERT_FALSE(vb::DialogScript::Shown().empty());
    EXPECT_EQ(vb::DialogScript::Shown().back().prompt, "Could not write to file\r\n" + nowhere);
}

TEST_F(FileProcedures, DialogsTakeTheProgramsDefaultsAndCancelGivesEmpty) {
    strDataFolder = dir.path();
    int32_t index = 1;
    // Empty arguments give the title "Open" and an all-files filter. With no answer scripted, the
    // dialog counts as cancelled and returns an empty string.
    EXPECT_EQ(ShowOpenFileDialog("", "", "", "", index), "");
    ASSERT_EQ(vb::DialogScript::Shown().size(), 1u);
    EXPECT_EQ(vb::DialogScript::Shown()[0].title, "Open");
    EXPECT_EQ(vb::DialogScript::Shown()[0].prompt, "All Files (*.*)");

    vb::DialogScript::AnswerText(Path("NewSystem"));
    const QString filter = QString("System Data (*.ini)") + QChar(0) + "*.ini" + QChar(0) + "Text" +
                           QChar(0) + "*.txt;*.log" + QChar(0);
    // The scripted answer has no extension, so the default "ini" is added to it.
    EXPECT_EQ(ShowSaveFileDialog("Save System As", "", "ini", filter, index),
              Path("NewSystem.ini"));
    EXPECT_EQ(vb::DialogScript::Shown()[1].title, "Save System As");
    // NUL-separated name and pattern pairs are shown joined with "|", and the semicolons in a
    // pattern become spaces.
    EXPECT_EQ(vb::DialogScript::Shown()[1].prompt, "System Data (*.ini)|Text (*.txt *.log)");

    EXPECT_EQ(ShowSaveFileDialog("", "", "", "", index), "");
    EXPECT_EQ(vb::DialogScript::Shown()[2].title, "Save");

    // With an empty title, the folder dialog uses "Select a Folder".
    EXPECT_EQ(BrowseForFolder(""), "");
    EXPECT_EQ(vb::DialogScript::Shown()[3].title, "Select a Folder");
    vb::DialogScript::AnswerText(dir.path());
    EXPECT_EQ(BrowseForFolder("Set Log path"), dir.path());
}

TEST_F(FileProcedures, DialogsShowTheCallersFilterIndexAndBelongToItsWindow) {
    // The filter index the caller passes is the filter shown first, and the caller's window
    // owns the dialog (both were dropped on the way to the dialog service).
    strDataFolder = dir.path();
    vb::VbForm window("frmNotepad");
    const QString filter = QString("System Data (*.ini)") + QChar(0) + "*.ini" + QChar(0) + "Text" +
                           QChar(0) + "*.txt" + QChar(0);
    int32_t index = 2;
    // Filter index 2 is passed here and must reach the dialog, as checked below.
    ShowOpenFileDialog("Open a File", "", "", filter, index, &window);
    index = 1;
    ShowSaveFileDialog("Save As", "", "ini", filter, index, &window);
    BrowseForFolder("Set Log path", &window);
    ShowOpenFileDialog("", "", "", "", index);
    const auto& shown = vb::DialogScript::Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].filterIndex, 2);
    EXPECT_EQ(shown[1].filterIndex, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(shown[k].owner, "frmNotepad") << k;
    EXPECT_EQ(shown[3].owner, "");  // no owner given: none
}

TEST_F(FileProcedures, PrintingHandsTheDocumentOverAsOneArgument) {
    // A name that begins like an option is joined to the folder to make an absolute path, so the
    // print request cannot read it as an option.
    EXPECT_TRUE(PrintFile("-x MySystem.ini", dir.path()));
    ASSERT_EQ(win::ShellRequests().size(), 1u);
    const win::ShellRequest& r = win::ShellRequests()[0];
    EXPECT_EQ(r.verb, "print");
    EXPECT_EQ(QString::fromStdString(r.path),
              dir.filePath("-x MySystem.ini"));  // absolute: no option
    EXPECT_EQ(QString::fromStdString(r.workingFolder), dir.path());
}

TEST(PathHelpers, BothSeparatorsAreReadAndSlashJoins) {
    const std::vector<std::pair<QString, QString>> baseNames = {
        {"C:\\Data\\Kestrava\\MySystem.ini", "MySystem"},
        {"/home/u/Documents/Kestrava/MySystem.ini", "MySystem"},
        {"C:\\Data/mixed\\a.b.ini", "a.b"},
        {"Simulator.ini", "Simulator"},
        {"/data.d/notes", ""},  // no dot in the name: refused below
    };
    for (const auto& [path, want] : baseNames) {
        if (want.isEmpty()) {
            // A name with no dot raises an error instead of giving a base name.
            EXPECT_THROW(GetBaseFileName(path), vb::VbError) << path.toStdString();
        } else {
            EXPECT_EQ(GetBaseFileName(path), want) << path.toStdString();
        }
    }
    EXPECT_EQ(ToPosixPath("C:\\Data\\Images"), "C:/Data/Images");
    EXPECT_EQ(JoinPath("/data/Kestrava", "Images"), "/data/Kestrava/Images");
    EXPECT_EQ(JoinPath("/data/Kestrava/", "Images"), "/data/Kestrava/Images");
    // Backslashes are turned into slashes before joining, and a trailing separator is not doubled.
    EXPECT_EQ(JoinPath("\\data\\Kestrava\\", "Images"), "/data/Kestrava/Images");
}
