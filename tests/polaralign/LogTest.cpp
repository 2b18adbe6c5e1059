// Brindlecourt's message log: the window, the file and its name, the window's cut, and the
// log window's menus, place and size.

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "tests/polaralign/BrindlecourtFixture.h"

using namespace brindlecourt;

namespace {

class BcLog : public bctest::BrindlecourtTest {
  protected:
    // Every case writes its log files into this temporary folder, so a folder that could not be
    // made stops the case before any path is built from it.
    void SetUp() override {
        BrindlecourtTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    static frmLog& Window() { return vb::Form<frmLog>(); }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as an empty array, so a missing log file fails the
        // content comparisons instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The log files in folder.
    static QStringList Files(const QString& folder) {
        // Sorted by name, so the lists compared below have a fixed order; subfolders and files
        // without the .log suffix are left out.
        return QDir(folder).entryList({"*.log"}, QDir::Files, QDir::Name);
    }
    // Removed with its contents when the fixture is destroyed, so each case starts with no log
    // files.
    QTemporaryDir dir;
};

}  // namespace

// Lines logged before OpenLogFile appear only in the window; the file gets just the lines from its
// opening on, so the version line never reaches it.
TEST_F(BcLog, LinesBeforeTheFileOpensReachOnlyTheWindow) {
    AddToLog("Brindlecourt version 1.0");
    EXPECT_FALSE(Window().isVisible());  // made for the message, not shown
    const QString logs = dir.filePath("Message Logs");
    OpenLogFile(logs);  // made with its parents
    AddToLog("Operation stopped by operator");
    AddToLog("two\r\nlines");

    // In the window each entry is led by "\r\n" and an 11-character stamp (eight clock characters
    // and three spaces); a line break inside a message is kept as it was given.
    EXPECT_EQ(Window().txtLog->Text(),
              "\r\n21:00:00   Brindlecourt version 1.0"
              "\r\n21:00:00   Operation stopped by operator"
              "\r\n21:00:00   two\r\nlines");
    // The caret is left after the newest text.
    EXPECT_TRUE(Window().txtLog->textCursor().atEnd());
    Window().Show();
    Window().grab().save(QString::fromStdString(::testing::TempDir()) + "bc-log-window.png");
    // A single file, named by the fixture clock at the moment the folder was opened.
    ASSERT_EQ(Files(logs), QStringList{"20260314_210000.log"});
    // In the file each entry ends with "\r\n" instead of starting with it.
    EXPECT_EQ(Read(logs + "/20260314_210000.log"),
              "21:00:00   Operation stopped by operator\r\n21:00:00   two\r\nlines\r\n");
}

TEST_F(BcLog, TheWindowShowsTheLast30000CharactersCutMidLine) {
    const QString line = QString(57, 'x');  // 11 + 57 + 2 = 70 characters per line
    for (int i = 0; i < 500; ++i) AddToLog(line);
    // strLogText keeps every entry: 500 × 70 = 35000 characters, more than the window holds.
    ASSERT_EQ(strLogText.size(), 500 * 70);
    // Only the last 30000 characters reach the window, so 5000 are dropped from the front.
    EXPECT_EQ(Window().txtLog->Text(), strLogText.right(30000));
    // 5000 = 71 × 70 + 30, so the cut falls 30 characters into the 72nd entry and the window
    // begins mid-line rather than at a line break.
    EXPECT_FALSE(Window().txtLog->Text().startsWith("\r\n"));  // by characters, not lines
}

TEST_F(BcLog, TheWindowShowsItsLinesFromTheirStartWithTheNewestInView) {
    for (int i = 0; i < 60; ++i) AddToLog("line " + QString::number(i));
    AddToLog("A long line: " + QString(400, 'w'));
    Window().Show();
    vb::DoEvents();
    // The 400-character line makes the text wider than the window, so the horizontal bar has a
    // range to test.
    QScrollBar* across = Window().txtLog->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0) << "the long line is wider than the window";
    // After an addition the view is scrolled fully left, to the start of the lines, and fully
    // down, to the newest one.
    EXPECT_EQ(across->value(), 0);
    QScrollBar* down = Window().txtLog->verticalScrollBar();
    EXPECT_EQ(down->value(), down->maximum());
    // A new long line while the window is open.
    AddToLog("Another long line: " + QString(400, 'v'));
    // DoEvents lets the window lay out the new text before the scroll positions are read.
    vb::DoEvents();
    EXPECT_EQ(across->value(), 0);
    EXPECT_EQ(down->value(), down->maximum());
}

TEST_F(BcLog, TheSameFolderKeepsItsFileAndAnotherStartsANewOne) {
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    OpenLogFile(a);
    AddToLog("first");
    // 65 s later the clock reads 21:01:05, the time in the name the second folder's file takes.
    AdvanceMs(65000);
    // Reopening the folder already in use keeps appending to its file and starts no second one,
    // even though the clock has moved.
    OpenLogFile(a);
    AddToLog("second");
    OpenLogFile(b);
    AddToLog("third");
    EXPECT_EQ(Files(a), QStringList{"20260314_210000.log"});
    EXPECT_EQ(Read(a + "/20260314_210000.log"), "21:00:00   first\r\n21:01:05   second\r\n");
    EXPECT_EQ(Files(b), QStringList{"20260314_210105.log"});
    EXPECT_EQ(Read(b + "/20260314_210105.log"), "21:01:05   third\r\n");
    // strLogPath follows the most recent folder opened.
    EXPECT_EQ(strLogPath, b);

    OpenLogFile("");  // nothing happens
    AddToLog("fourth");
    EXPECT_EQ(strLogPath, b);
    // "fourth" still reaches b's file, so the empty name closed nothing.
    EXPECT_TRUE(Read(b + "/20260314_210105.log").endsWith("fourth\r\n"));
}

TEST_F(BcLog, ASecondStartInTheSameSecondLosesNoLine) {
    OpenLogFile(dir.path());
    AddToLog("first run");
    ResetLog();  // the program ends; the next one starts within the same second
    OpenLogFile(dir.path());
    AddToLog("second run");
    // Both runs compute the same name; the second appends to the existing file instead of
    // replacing it, so one file holds both lines.
    EXPECT_EQ(Files(dir.path()).size(), 1);
    EXPECT_EQ(Read(dir.filePath("20260314_210000.log")),
              "21:00:00   first run\r\n21:00:00   second run\r\n");
}

TEST_F(BcLog, ClearAddsATimeStampLineAndClearsNothing) {
    OpenLogFile(dir.path());
    AddToLog("kept");
    // Clear appends a stamp with an empty message to both the window and the file; the earlier
    // text stays.
    Window().mnuFilesClear->Click();
    EXPECT_EQ(Window().txtLog->Text(), "\r\n21:00:00   kept\r\n21:00:00   ");
    EXPECT_EQ(Read(dir.filePath("20260314_210000.log")), "21:00:00   kept\r\n21:00:00   \r\n");
}

TEST_F(BcLog, OnTopAlternatesTheSettingAndTheCheckMark) {
    Window().Show();
    EXPECT_FALSE(Window().mnuSetOnTop->Checked());
    // Each click flips the choice, stores it as "True" or "False", and sets the check mark and the
    // stays-on-top flag to match.
    for (const char* want : {"True", "False", "True"}) {
        Window().mnuSetOnTop->Click();
        EXPECT_EQ(GetRegSetting(keys::frmLogOnTop), want);
        EXPECT_EQ(Window().mnuSetOnTop->Checked(), QString(want) == "True");
        EXPECT_EQ(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                  QString(want) == "True");
    }
    Window().Unload();
    Window().Show();  // the choice is read again at load
    // The last value stored was "True", so the reloaded window starts checked.
    EXPECT_TRUE(Window().mnuSetOnTop->Checked());
}

TEST_F(BcLog, TheWindowKeepsItsPlaceAndSizeAndSnapsToItsSmallestSize) {
    // First load: the design size at the top left of the work area, and the defaults stored.
    Window().Show();
    // The first load stores its default top, "0", in the main settings.
    EXPECT_EQ(GetMainSetting(keys::LogTop), "0");
    // The 15-twip tolerance is one pixel at 96 dots per inch (1440 / 96), the rounding a size held
    // in pixels brings.
    EXPECT_NEAR(Window().Height(), 6375, 15);
    EXPECT_NEAR(Window().Width(), 5685, 15);

    Window().Unload();
    SaveMainSetting("LogTop", 1500.0);
    SaveMainSetting("LogLeft", 2400.0);
    SaveMainSetting("LogHeight", 4500.0);
    // A width that does not parse as a number falls back to the design width, 5685.
    SaveMainSetting("LogWidth", "not a number");
    Window().Show();
    EXPECT_NEAR(Window().Top(), 1500, 15);
    EXPECT_NEAR(Window().Left(), 2400, 15);
    EXPECT_NEAR(Window().Height(), 4500, 15);
    EXPECT_NEAR(Window().Width(), 5685, 15);  // the default for what is not a number

    // Asked for 900 × 2000, the window snaps to its smallest size of 1500 wide and 3500 high, and
    // stores those values rather than the ones asked for.
    Window().Move(Window().Left(), Window().Top(), 900, 2000);
    EXPECT_NEAR(Window().Width(), 1500, 15);
    EXPECT_NEAR(Window().Height(), 3500, 15);
    EXPECT_NEAR(GetMainSetting(keys::LogWidth).toDouble(), 1500, 15);
    EXPECT_NEAR(GetMainSetting(keys::LogHeight).toDouble(), 3500, 15);
    // The text box keeps filling the window.
    EXPECT_LT(vb::TwipsWidth(Window().txtLog), Window().ScaleWidth());
    // Resizing lays the text box out again so that its width stays between 80 % and 100 % of the
    // inner width.
    EXPECT_GT(vb::TwipsWidth(Window().txtLog), Window().ScaleWidth() * 0.8);

    // Close on the Files menu unloads the window rather than only hiding it.
    Window().mnuFilesClose->Click();
    EXPECT_FALSE(Window().IsLoaded());
}
