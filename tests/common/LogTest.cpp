// The program log (entries, the log file, the window by name, the console echo) and the
// temperature log file, on the driven clock (21:00:00 on 14 March 2026 at the start).

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <csignal>

#include "common/ProgramState.h"
#include "common/modLog.h"
#include "platform/ascom/AcpUtil.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"
#include "platform/win/Desktop.h"
#include "tests/support/FakeServices.h"

namespace {

// Each test gets a new temporary folder for its log files. TearDown resets the log module, the
// desktop's windows, the shared console session, the temperature flag and the unload mode, so no
// global state carries over into the next test.
class Log : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        // AddToLog keeps nothing while the unload mode is 0, as the first test shows, so every
        // test starts in the running mode and TearDown puts it back to 0.
        lngMainUnloadMode = kMainRunsNormally;
    }
    void TearDown() override {
        ResetLogModule();
        win::Desktop::Instance().Reset();
        ascom::AcpUtil::SharedSession() = {};
        boolTemperatureAvailable = false;
        lngMainUnloadMode = 0;
    }
    // The clock counts milliseconds, so seconds are multiplied by 1000; for example 247 s moves
    // 21:00:00 to 21:04:07.
    static void AdvanceSeconds(double s) { vb::Clock::Instance().Advance(s * 1000); }
    static QByteArray Content(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as "<missing>" rather than as empty, so an expected
        // empty content cannot match by accident.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList Files(const QString& pattern = "*") const {
        // Only plain files are listed, so subfolders made by a test, such as "other", are not
        // counted.
        return QDir(folder).entryList({pattern}, QDir::Files);
    }

    QTemporaryDir dir;
    QString folder;
    kvtest::FakeServices services;
};

// A window of that name with the text box the log code fills.
class NamedLogWindow : public vb::VbForm {
  public:
    // The log code finds the window and its box by these names; the tests pass "frmLog"/"txtLog"
    // or "frmTempLog"/"txtTempLog".
    NamedLogWindow(const char* name, const char* box) : vb::VbForm(name) {
        text = new vb::VbMultiLineTextBox(this, box);
    }
    vb::VbMultiLineTextBox* text;
};

}  // namespace

TEST_F(Log, AnEntryIsTheTimeThreeBlanksAndTheTextInFileAndMemory) {
    OpenLogFile(folder + "/");  // a trailing separator gives the same name form
    // The file is named by the date and time it was opened, yyyyMMdd_HHmmss, here the clock's
    // start.
    EXPECT_EQ(strLogFileName, folder + "/20260314_210000.log");
    EXPECT_TRUE(boolLogPathOK && boolLogFileOpen);
    AdvanceSeconds(247);
    AddToLog("Focusing Completed");
    AddToLog("");
    AddToLog("two\r\nlines");
    // In memory each entry is preceded by CRLF, so the text starts with one, while in the file
    // each entry is followed by one. An empty entry still gets its time and blanks, and a CRLF
    // inside the text is kept unchanged.
    EXPECT_EQ(strLogText,
              "\r\n21:04:07   Focusing Completed\r\n21:04:07   \r\n21:04:07   two\r\nlines");
    EXPECT_EQ(Content(strLogFileName),
              "21:04:07   Focusing Completed\r\n21:04:07   \r\n21:04:07   two\r\nlines\r\n");

    // Once the main window begins to close, nothing is kept anywhere.
    lngMainUnloadMode = 0;
    AddToLog("dropped");
    EXPECT_FALSE(strLogText.contains("dropped"));
    EXPECT_FALSE(Content(strLogFileName).contains("dropped"));
}

TEST_F(Log, TheSameFolderReusesItsOpenFileAndOnlyThen) {
    // A known path with no file behind it is not taken as an open file: the call below still
    // creates one.
    strLogPath = folder;  // the folder is known, but no file was ever made in it
    OpenLogFile(folder);
    EXPECT_EQ(Files(), QStringList{"20260314_210000.log"});
    AdvanceSeconds(5);
    // Five seconds on, a new file would be named 210005, so the unchanged 210000 name shows the
    // open file was kept, with or without the trailing separator.
    OpenLogFile(folder);
    OpenLogFile(folder + "/");
    EXPECT_EQ(Files().size(), 1);  // no second file for the folder already open
    EXPECT_EQ(strLogFileName, folder + "/20260314_210000.log");

    const QString other = folder + "/other";
    // The subfolder does not exist yet, and the new name takes the advanced time 21:00:05.
    OpenLogFile(other);  // created as needed, a new file
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{"20260314_210005.log"});
    AddToLog("to the new file");
    EXPECT_TRUE(Content(other + "/20260314_210005.log").contains("to the new file"));
    // Entries go only to the file opened last.
    EXPECT_FALSE(Content(folder + "/20260314_210000.log").contains("to the new file"));
}

TEST_F(Log, AFileOfTheSameNameIsWrittenOnNeverCut) {
    // The program log: folder a, then b, then a again, all within one second.
    const QString a = folder + "/a";
    // All three opens fall within 21:00:00, so reopening a gives the same name, and the file is
    // appended to, keeping its first three lines; "in b" is absent because it went to b's file.
    OpenLogFile(a);
    const QString first = strLogFileName;
    for (const char* line : {"one", "two", "three"}) AddToLog(line);
    OpenLogFile(folder + "/b");
    AddToLog("in b");
    OpenLogFile(a);
    EXPECT_EQ(strLogFileName, first);
    AddToLog("back in a");
    EXPECT_EQ(Content(first),
              "21:00:00   one\r\n21:00:00   two\r\n21:00:00   three\r\n21:00:00   back in a\r\n");

    // The temperature log: a file already there under the name of this second.
    const QString temp = folder + "/Temp20260314_210000.log";
    // This file already carries the name the temperature log would choose for this second, so the
    // new line must be appended after the old one.
    QFile earlier(temp);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("21:00:00  14.9\r\n");
    earlier.close();
    strLogPath = folder;
    // The temperature log writes a file only with a log path and this flag set; the last test
    // shows that without the flag no file is made.
    boolTemperatureAvailable = true;
    QString text = "15.0";
    AddToTempLog(text);
    EXPECT_EQ(strTempLogFileName, temp);
    EXPECT_EQ(Content(temp), "21:00:00  14.9\r\n21:00:00  15.0\r\n");
}

TEST_F(Log, AnUnusableFolderIsShownAndClearsTheFlags) {
    OpenLogFile(folder);
    AddToLog("first");
    // A plain file named "plain" makes folder + "/plain/logs" impossible to create, because one
    // part of the path is a file.
    QFile blocker(folder + "/plain");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The empty path and the blocked path both fail in the same way: a popup for 5 seconds, an
    // empty file name and both flags false.
    for (const QString& bad : {QString(), folder + "/plain/logs"}) {
        services.popups.clear();
        OpenLogFile(bad);
        EXPECT_EQ(services.popups, QStringList{"Error in Log path!\r\n" + bad});
        EXPECT_EQ(services.popupSeconds.back(), 5);
        EXPECT_TRUE(strLogFileName.isEmpty());
        EXPECT_FALSE(boolLogPathOK || boolLogFileOpen);
    }
    EXPECT_TRUE(services.log.contains("Could not create log directory: " + folder + "/plain/logs"));
    // The flags are cleared, yet entries still reach the file opened before, so a failed open does
    // not close the file already in use.
    AddToLog("still to the first file");
    EXPECT_TRUE(Content(folder + "/20260314_210000.log").contains("still to the first file"));
}

TEST_F(Log, AFileThatCannotBeWrittenLosesOnlyItsOwnLine) {
    OpenLogFile(folder);
    AddToLog("written");
    NamedLogWindow window("frmLog", "txtLog");
    window.Load();
    // The file may grow no further: writes fail as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // The limit equals the file's current size, so any append fails.
    limit.rlim_cur = static_cast<rlim_t>(QFileInfo(strLogFileName).size());
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_NO_THROW(AddToLog("not written"));
    // The old limit comes back right after the one call, so later writes in this test and in
    // TearDown are not affected.
    setrlimit(RLIMIT_FSIZE, &old);
    // Only the file loses the line: memory and the window still get it, and no exception escapes
    // AddToLog.
    EXPECT_TRUE(strLogText.endsWith("not written"));
    EXPECT_TRUE(window.text->Text().endsWith("not written"));
    EXPECT_FALSE(Content(strLogFileName).contains("not written"));
    window.Unload();
}

TEST_F(Log, TheLogWindowKeepsTheLast30000CharactersWhileTheFileKeepsAll) {
    OpenLogFile(folder);
    NamedLogWindow window("frmLog", "txtLog");
    window.Load();
    // Each entry has 11 characters of "entry NNNN ", 40 x's, 11 of time and blanks and a leading
    // CRLF, 64 in all, so 600 entries make 38400 characters, more than 30000.
    for (int i = 0; i < 600; ++i)
        AddToLog(QString("entry %1 ").arg(i, 4, 10, QChar('0')) + QString(40, 'x'));
    ASSERT_GT(strLogText.size(), 30000);
    EXPECT_EQ(window.text->Text(), strLogText.right(30000));
    EXPECT_EQ(window.text->SelStart(),
              window.text->toPlainText().size());  // the caret after the newest
    // Each entry ends with exactly one CRLF in the file, so 600 of them mean no entry was cut from
    // it.
    EXPECT_EQ(Content(strLogFileName).count("\r\n"), 600);
    window.Unload();
    // AddToLog must not load the window again after its Unload.
    AddToLog("window closed");  // an unloaded window is not touched
    EXPECT_FALSE(window.IsLoaded());
}

TEST_F(Log, ALongNewestLineLeavesTheWindowAtTheLinesStarts) {
    // A narrow window: the caret at the end of a long line used to scroll the times away.
    NamedLogWindow window("frmLog", "txtLog");
    // Without wrapping, a 200 by 100 box shows a 305-character line only with a horizontal scroll
    // bar.
    window.text->setLineWrapMode(QPlainTextEdit::NoWrap);
    window.text->resize(200, 100);
    window.Show();
    AddToLog("short");
    AddToLog(QString("long ") + QString(300, 'x'));
    ASSERT_GT(window.text->horizontalScrollBar()->maximum(), 0);
    // A scroll value of 0 keeps the view at the line starts, where the times are.
    EXPECT_EQ(window.text->horizontalScrollBar()->value(), 0);
    window.Unload();
}

TEST_F(Log, TheConsoleEchoNeedsTheWindowTheSettingAndAScript) {
    auto& factory = vb::ComponentFactory::Instance();
    int created = 0;
    // Counts the objects created, to show that each failing condition creates none.
    factory.Register(ascom::kAcpUtilProgId, [&] {
        ++created;
        return std::make_shared<ascom::AcpUtil>();
    });
    ascom::AcpUtil::SharedSession().scriptActive = true;
    services.settings["UseACPlog"] = "1";

    // Script and setting are both on here, so the missing window alone stops the echo.
    InitAcpLogging();  // no window with "ACP" in its title
    EXPECT_FALSE(boolAcpConsole);
    EXPECT_EQ(created, 0);

    win::WindowParams params;
    params.className = "ThunderRT6FormDC";
    // The title has "acp" in lower case and still enables the echo below, so the title match
    // ignores case.
    params.text = "acp Observatory Control";
    win::Desktop::Instance().CreateWindow(params);
    // The window is present now, but the setting is off.
    services.settings["UseACPlog"] = "0";
    InitAcpLogging();
    EXPECT_FALSE(boolAcpConsole);
    EXPECT_EQ(created, 0);

    services.settings["UseACPlog"] = "1";
    ascom::AcpUtil::SharedSession().scriptActive = false;
    // Window and setting are present, but no script is active, so the object stays null.
    InitAcpLogging();
    EXPECT_FALSE(boolAcpConsole);
    EXPECT_EQ(objAcpUtil, nullptr);

    ascom::AcpUtil::SharedSession().scriptActive = true;
    InitAcpLogging();
    ASSERT_TRUE(boolAcpConsole);
    AddToLog("Focusing Completed");
    // The console gets the entry without its time: three blanks and the text.
    EXPECT_EQ(ascom::AcpUtil::SharedSession().lines,
              std::vector<std::string>{"   Focusing Completed"});
}

TEST_F(Log, AFailingConsoleSwitchesTheEchoOffAfterOneLine) {
    // Registering the real class and marking it installed lets CreateObject return an object.
    ascom::RegisterAcpUtil();
    vb::ComponentFactory::Instance().SetInstalled(ascom::kAcpUtilProgId, true);
    objAcpUtil = vb::CreateObject<ascom::IAcpUtil>(ascom::kAcpUtilProgId);
    boolAcpConsole = true;
    // With this set, each write to the console fails.
    ascom::AcpUtil::SharedSession().consoleFails = true;
    EXPECT_NO_THROW(AddToLog("first"));
    EXPECT_FALSE(boolAcpConsole);
    // The first failure switches the echo off and drops the object, and a line saying so is added
    // to the log, while the entry itself is still kept.
    EXPECT_EQ(objAcpUtil, nullptr);
    EXPECT_TRUE(strLogText.contains("   first\r\n"));
    EXPECT_TRUE(strLogText.contains("ACP console echo switched off: The console is not available"));
    ascom::AcpUtil::SharedSession().consoleFails = false;
    AddToLog("second");
    // With the echo off, "second" is not sent even though the console works again.
    EXPECT_TRUE(ascom::AcpUtil::SharedSession().lines.empty());
}

TEST_F(Log, TemperatureLinesGoToFileMemoryAndVisibleWindow) {
    boolTemperatureAvailable = true;
    strLogPath = folder;
    // The window is created but neither loaded nor shown.
    NamedLogWindow window("frmTempLog", "txtTempLog");
    QString text = "12.5";
    AddToTempLog(text);
    EXPECT_TRUE(text.isEmpty());     // the caller's text is used up
    EXPECT_TRUE(window.IsLoaded());  // asking whether it is visible loaded it
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.text->Text(), "");  // hidden: not filled
    EXPECT_EQ(strTempLogFileName, folder + "/Temp20260314_210000.log");
    EXPECT_EQ(Content(strTempLogFileName), "21:00:00  12.5\r\n");  // two blanks in the file
    EXPECT_EQ(strTempLogText, "21:00:00   12.5");                  // three in memory

    window.Show();
    QStringList entries{"21:00:00   12.5"};
    // 150 samples, one a minute, each with one decimal place, falling from 12.5.
    for (int i = 0; i < 150; ++i) {
        AdvanceSeconds(60);
        text = QString("%1").arg(12.5 - i * 0.1, 0, 'f', 1) + " Temperature sample";
        entries << vb::Clock::Instance().Now().toString("HH:mm:ss") + "   " + text;
        AddToTempLog(text);
    }
    // The old text is cut to 3000 characters before each new line is added.
    const QString all = entries.join("\r\n");
    // The old text is cut to its last 3000 characters, then CRLF and the newest entry are added,
    // so the length is 3000 plus 2 plus the size of the newest entry.
    EXPECT_EQ(strTempLogText, all.right(3000 + 2 + entries.back().size()));
    EXPECT_EQ(window.text->Text(), strTempLogText);
    // The file keeps all 151 lines: the first one and the 150 samples.
    EXPECT_EQ(Content(strTempLogFileName).count("\r\n"), 151);

    text.clear();
    // An empty text logs "Log Cleared" and replaces memory and window with that entry alone; 150
    // minutes after 21:00:00 is 23:30:00. The file keeps its history and gets the line appended.
    AddToTempLog(text);  // the window's Clear
    EXPECT_EQ(strTempLogText, "23:30:00   Log Cleared");
    EXPECT_EQ(window.text->Text(), "23:30:00   Log Cleared");
    EXPECT_TRUE(Content(strTempLogFileName).endsWith("\r\n23:30:00  Log Cleared\r\n"));
    window.Unload();
}

TEST_F(Log, NoTemperatureNoFileAndTheLineThatMakesTheFileIsInIt) {
    strLogPath = folder;
    // Without boolTemperatureAvailable, lines are kept in memory but no file is created.
    for (const char* t : {"Error taking temp.", "Error taking temp.", "Error taking temp."}) {
        QString text = t;
        AddToTempLog(text);
        AdvanceSeconds(60);
    }
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_EQ(strTempLogText.count("Error taking temp."), 3);

    boolTemperatureAvailable = true;
    QString text = "15.0";
    AddToTempLog(text);
    // The first line written once temperature is available creates the file, named by its time,
    // 21:03:00 after three advances of 60 s, and that line is the file's first.
    ASSERT_EQ(Files(), QStringList{"Temp20260314_210300.log"});
    EXPECT_EQ(Content(folder + "/Temp20260314_210300.log"), "21:03:00  15.0\r\n");
    AdvanceSeconds(60);
    text = "15.1";
    AddToTempLog(text);
    EXPECT_EQ(Content(folder + "/Temp20260314_210300.log"), "21:03:00  15.0\r\n21:04:00  15.1\r\n");
    // Later lines go into that same file.
    EXPECT_EQ(Files().size(), 1);
}
