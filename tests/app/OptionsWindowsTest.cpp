// The options window with its log purge, the folders window and the pixel-scale window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/frmMain.h"
#include "app/frmOptions_LogImage.h"
#include "app/frmSetPaths.h"
#include "app/frmSetPixelScale.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "telescope/frmAcquireStarSetup.h"
#include "tests/support/FakeServices.h"

namespace {

class OptionsWindows : public ::testing::Test {
  protected:
    // The data folder is made before EnsureSystemFile writes Lens.ini into it, and
    // strSystemIniFile names that same file so iniGetData in the cases reads what the program
    // wrote; a failed assertion here stops the case before its body runs.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        strDataFolder = home.filePath("Kestrava");
        QDir().mkpath(strDataFolder);
        strDecimalSeparator = ".";
        vb::SetFormatDecimalSeparator('.');
        EnsureSystemFile(strDataFolder + "/", "Lens.ini");
        strSystemIniFile = strDataFolder + "/Lens.ini";
        vb::DialogScript::Reset();
    }
    void TearDown() override {
        // The hook is cleared first so that a modal show during the unloading, or in the next
        // case, does not run a lambda left by the pixel-scale case.
        vb::Forms::SetModalShowHook(nullptr);
        vb::Forms::UnloadAll();
        // A window shown by a case stays the active one when hidden: the next case's focus
        // changes would reach it.
        QApplication::setActiveWindow(nullptr);
        // Callbacks still queued on the driven clock would otherwise fire while a later case
        // advances it.
        vb::Clock::Instance().CancelAll();
        // The driver-change case installs a handler that captures a local counter by reference;
        // clearing it here keeps a later click from touching that counter after the case has
        // ended.
        vb::Form<frmMain>().cmdPickFocuser->OnClick(nullptr);
        // UseComma changes the separator for one case; both the program's separator and the
        // formatter's are put back together so number text means the same in the next case.
        strDecimalSeparator = ".";
        vb::SetFormatDecimalSeparator('.');
    }
    // Both are set together so that what the boxes parse and what the formatter writes use the
    // same separator.
    static void UseComma() {
        strDecimalSeparator = ",";
        vb::SetFormatDecimalSeparator(',');
    }
    static frmOptions_LogImage& Options() { return vb::Form<frmOptions_LogImage>(); }
    // The prompts of the dialogs shown since the last call.
    static QStringList Dialogs() {
        // The record is reset after it is read, so each call returns only the dialogs shown since
        // the previous call and a case can check its steps one at a time.
        QStringList prompts;
        for (const vb::ShownDialog& d : vb::DialogScript::Shown()) prompts << d.prompt;
        vb::DialogScript::Reset();
        return prompts;
    }
    // A file in folder whose times lie that many days before the program clock's now.
    static void MakeFile(const QString& folder, const QString& name, int daysOld) {
        // Only the modification time is set, counted back from the program clock and not the
        // system time, so a file's age in days does not depend on when the test runs.
        const QString path = folder + "/" + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("log\r\n");
        f.flush();
        const QDateTime when = vb::Clock::Instance().Now().addDays(-daysOld);
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    static QStringList Files(const QString& folder) {
        // Sorted so the comparison with the expected lists does not depend on the order the
        // directory lists its files.
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.sort();
        return names;
    }

    // Removed with all its contents when the fixture is destroyed, so each case starts with an
    // empty home.
    QTemporaryDir home;
    // Fake settings store and log; cases read back what the windows store in services.settings and
    // what they log in services.log.
    kvtest::FakeServices services;
};

}  // namespace

// ---- Options ----

TEST_F(OptionsWindows, AFreshOptionsWindowShowsTheDefaultsAndStoresTheLinkDelayAtOnce) {
    // The link delay is checked in the settings right after Load, before any close, which is what
    // "at once" in the case name refers to.
    Options().Load();
    EXPECT_EQ(Options().txtPurgeLogFiles->Text(), "180");
    EXPECT_EQ(Options().txtPurgeTempLogFiles->Text(), "180");
    EXPECT_EQ(Options().chkAutoDeleteLogs->Value(), vb::vbUnchecked);
    EXPECT_EQ(Options().chkUseMaxImRoboDriver->Value(), vb::vbUnchecked);
    EXPECT_EQ(Options().txtCameraDelay->Text(), "0");
    EXPECT_EQ(Options().txtCameraDownloadTimeout->Text(), "0");
    EXPECT_EQ(Options().chkPreFocusMoveMsgEnable->Value(), vb::vbUnchecked);
    EXPECT_EQ(Options().txtPreFocusMoveMsg->Text(), "");
    EXPECT_EQ(Options().chkPopupMsgEnable->Value(), vb::vbChecked);
    EXPECT_EQ(Options().txtFlushCameraFrames->Text(), "0");
    EXPECT_EQ(Options().txtFocusOffset->Text(), "0");
    EXPECT_EQ(Options().txtPostFocusImages->Text(), "1");
    EXPECT_EQ(Options().txtFocuserLinkDelay->Text(), "0");
    EXPECT_EQ(services.settings["FocuserLinkDelay"], "0");
}

// Each case sets two boxes and closes the window, then checks the stored settings and the
// system-file entry.
TEST_F(OptionsWindows, ClosingStoresTheValuesWithTheirCorrections) {
    struct Case {
        const char* finalImages;
        const char* storedImages;
        const char* delay;
        const char* storedDelay;  // System file [Config] "CameraDelay"
    };
    // The cases run in order on the same ini file: "x1" in the third case is refused, so the 7
    // stored by the second case is what remains.
    const Case cases[] = {
        {"", "1", "", "0"},      // empty boxes: one image, no delay
        {"0", "1", "007", "7"},  // 0 images are one; leading zeros go
        {"3", "3", "x1", "7"},   // not a number: the stored delay stays
    };
    for (const Case& c : cases) {
        Options().Load();
        Options().txtPostFocusImages->SetText(c.finalImages);
        Options().txtCameraDelay->SetText(c.delay);
        Options().Unload();
        EXPECT_EQ(services.settings["PostFocusImages"], c.storedImages) << c.finalImages;
        EXPECT_EQ(iniGetData("Config", "CameraDelay", "<absent>", strSystemIniFile), c.storedDelay)
            << c.delay;
    }
    // Only the last log line is checked, and it comes from the third case's close.
    EXPECT_TRUE(services.log.last().contains("CameraDelay is not a number"))
        << services.log.last().toStdString();
}

TEST_F(OptionsWindows, ADriverChangeRunsTheFocuserChooserOnceAtClosing) {
    int picks = 0;
    vb::Form<frmMain>().cmdPickFocuser->OnClick([&] { ++picks; });
    struct Case {
        std::vector<int> clicks;  // the box's values set in turn before closing
        int wantPicks;
        const char* stored;
    };
    // Cases share the stored value. First: loaded False, set Checked, one pick, True stored.
    // Second: loaded True, Unchecked then Checked ends where it began, no pick. Third: True to
    // Unchecked, one pick. Fourth: no clicks, no pick, False kept.
    const Case cases[] = {{{vb::vbChecked}, 1, "True"},
                          {{vb::vbUnchecked, vb::vbChecked}, 0, "True"},
                          {{vb::vbUnchecked}, 1, "False"},
                          {{}, 0, "False"}};
    for (const Case& c : cases) {
        picks = 0;
        Options().Load();
        for (int v : c.clicks) Options().chkUseMaxImRoboDriver->SetValue(v);
        Options().Unload();
        EXPECT_EQ(picks, c.wantPicks) << c.stored;
        EXPECT_EQ(services.settings["UseMaxImRoboFocusDriver"], c.stored);
    }
}

TEST_F(OptionsWindows, UncheckingPopUpsStopsThemAtOnce) {
    boolPopupMsgEnable = true;
    Options().Load();
    Options().chkPopupMsgEnable->SetValue(vb::vbUnchecked);
    // The exit menu both closes the window and clears the global flag; the reload then shows the
    // stored "0" as unchecked.
    Options().mnuExit_Click();
    EXPECT_FALSE(Options().IsLoaded());
    EXPECT_FALSE(boolPopupMsgEnable);
    EXPECT_EQ(services.settings["PopupMsgEnable"], "0");
    Options().Load();
    EXPECT_EQ(Options().chkPopupMsgEnable->Value(), vb::vbUnchecked);
}

TEST_F(OptionsWindows, TheCameraDelaysMustNotBeNegative) {
    Options().Load();
    vb::VbTextBox* box = Options().txtCameraDownloadTimeout;
    struct Case {
        const char* text;
        const char* enterMessage;  // "" for none
        const char* leaveMessage;
    };
    // Return checks the text at once and leaving checks it again. An empty box fails both, and the
    // enter message ends in a space. "-" passes on Return and fails only when focus leaves.
    const Case cases[] = {{"", "Value must be >= 0 ", "Value must be >= 0"},
                          {"5", "", ""},
                          {"0", "", ""},
                          {"-", "", "Value must be >= 0"}};
    for (const Case& c : cases) {
        // setText puts the text in directly, without the key filter, so a lone "-" can reach the
        // box; typing could not put it there.
        box->setText(c.text);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(Dialogs(), *c.enterMessage ? QStringList{c.enterMessage} : QStringList{})
            << c.text;
        Options().CameraDelay_LostFocus(box);
        EXPECT_EQ(Dialogs(), *c.leaveMessage ? QStringList{c.leaveMessage} : QStringList{})
            << c.text;
    }
    // Typing keeps the digits only.
    box->setText("");
    // Typed keys go through the filter: "a" and "-" are dropped and "12" is left.
    QTest::keyClicks(box, "1a-2");
    EXPECT_EQ(box->text(), "12");
}

// ---- Purge ----

TEST_F(OptionsWindows, APurgeOffersOnlyTheProgramsOwnOldLogsOfItsKind) {
    struct Case {
        const char* what;
        int16_t kind;
        int32_t days;
        int answer;
        QStringList dialogs;
        QStringList left;
    };
    // Two program logs and two temperature logs with the date-time names, plus two names of
    // another form; every case makes all six afresh.
    const QStringList all = {
        "20250101_120000.log",     "20250102_120000.log", "Temp20250101_120000.log",
        "Temp20250102_120000.log", "notes.txt",           "x_y.log"};
    const QStringList noneGone = all;
    // At 180 days the program-log purge counts both 181-day files, the Temp one included. The
    // temperature purge counts only the Temp one. The 900-day notes.txt and x_y.log stay in every
    // case.
    const std::vector<Case> cases = {
        {"program logs, Yes",
         kPurgeProgramLogs,
         180,
         vb::vbYes,
         {"Delete 2 Log files?"},
         {"20250102_120000.log", "Temp20250102_120000.log", "notes.txt", "x_y.log"}},
        {"temperature logs, Yes",
         kPurgeTemperatureLogs,
         180,
         vb::vbYes,
         {"Delete 1 Temp Log files?"},
         {"20250101_120000.log", "20250102_120000.log", "Temp20250102_120000.log", "notes.txt",
          "x_y.log"}},
        {"No",
         kPurgeProgramLogs,
         180,
         vb::vbNo,
         {"Delete 2 Log files?", "No files deleted"},
         noneGone},
        {"nothing that old", kPurgeProgramLogs, 400, vb::vbYes, {"No files found"}, noneGone},
        {"a negative age keeps every log",
         kPurgeProgramLogs,
         -1,
         vb::vbYes,
         {"No files found"},
         noneGone},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, named after the case, so files deleted by one case do not
        // change the counts in the next.
        const QString folder = home.filePath(c.what);
        QDir().mkpath(folder);
        // 181 calendar days old goes, 180 stays; other names stay whatever their age.
        MakeFile(folder, "20250101_120000.log", 181);
        MakeFile(folder, "20250102_120000.log", 180);
        MakeFile(folder, "Temp20250101_120000.log", 181);
        MakeFile(folder, "Temp20250102_120000.log", 180);
        MakeFile(folder, "notes.txt", 900);
        MakeFile(folder, "x_y.log", 900);
        // The scripted button answers the yes/no question; in the cases whose first dialog is a
        // count of files, that answer decides whether the files are deleted.
        vb::DialogScript::AnswerButton(c.answer);
        PurgeLogFiles(c.kind, c.days, folder);
        EXPECT_EQ(Dialogs(), c.dialogs) << c.what;
        EXPECT_EQ(Files(folder), c.left) << c.what;
    }
}

TEST_F(OptionsWindows, APurgeOfAMissingFolderOrWithoutADayCountDeletesNothing) {
    const QString missing = home.filePath("gone");
    // The folder under home is never made, so the purge finds no path.
    PurgeLogFiles(kPurgeProgramLogs, 1, missing);
    const QString text = "Path " + missing + " does not exist.";
    EXPECT_EQ(Dialogs(), QStringList{text});
    EXPECT_TRUE(services.log.contains(text));

    // The buttons take their day counts from the boxes: none, or no number, purges nothing.
    strLogPath = home.filePath("logs");
    QDir().mkpath(strLogPath);
    MakeFile(strLogPath, "20250101_120000.log", 900);
    Options().Load();
    // A 900-day log exists, yet an empty box, "0" or "abc" brings no dialog from either button,
    // not even the "No files found" message.
    for (const char* days : {"", "0", "abc"}) {
        Options().txtPurgeLogFiles->SetText(days);
        Options().txtPurgeTempLogFiles->SetText(days);
        Options().cmdPurgeLog_Click();
        Options().cmdPurgeTempLog_Click();
        EXPECT_TRUE(Dialogs().isEmpty()) << days;
    }
    // With a day count of 30 and Yes answered, the 900-day log is deleted, which shows the loop
    // above failed only for want of a day count.
    Options().txtPurgeLogFiles->SetText("30");
    vb::DialogScript::AnswerButton(vb::vbYes);
    Options().cmdPurgeLog_Click();
    EXPECT_TRUE(Files(strLogPath).isEmpty());
}

// ---- Folders ----

TEST_F(OptionsWindows, TheFoldersWindowOpensAtItsSmallestSizeAndCannotShrink) {
    frmSetPaths& paths = vb::Form<frmSetPaths>();
    // The first pass has no stored size; the second stores sizes that are not numbers. Both must
    // open at the minimum. The first pass's Unload stores 8000 by 2000, which the second pass
    // overwrites before showing.
    const std::pair<const char*, const char*> stored[] = {{nullptr, nullptr}, {"big", "wide"}};
    for (const auto& [height, width] : stored) {
        if (height) services.settings["SetPathsHeight"] = height;
        if (width) services.settings["SetPathsWidth"] = width;
        paths.Show();  // resizing acts on a window on the screen
        // 15 twips allows for rounding to whole pixels at the usual 15 twips per pixel.
        EXPECT_NEAR(paths.Height(), kSetPathsMinHeight, 15);
        EXPECT_NEAR(paths.Width(), kSetPathsMinWidth, 15);
        // A size below the minimum is raised back to it.
        paths.Move(paths.Left(), paths.Top(), 3000, 800);
        EXPECT_NEAR(paths.Height(), kSetPathsMinHeight, 15);
        EXPECT_NEAR(paths.Width(), kSetPathsMinWidth, 15);
        // A larger size is kept, while the folder buttons stay at their fixed size.
        paths.Move(paths.Left(), paths.Top(), 8000, 2000);
        EXPECT_NEAR(vb::TwipsWidth(paths.cmdLogPath), kSetPathsButtonSize, 15);
        EXPECT_NEAR(vb::TwipsHeight(paths.cmdImagePath), kSetPathsButtonSize, 15);
        paths.Unload();
        // Unload stores the size the window had when it closed.
        EXPECT_NEAR(services.settings["SetPathsWidth"].toDouble(), 8000, 15);
        EXPECT_NEAR(services.settings["SetPathsHeight"].toDouble(), 2000, 15);
    }
}

TEST_F(OptionsWindows, AChosenLogFolderIsStoredAndStartsANewLogOnlyWhenItIsAnotherFolder) {
    const QString first = home.filePath("logs1"), second = home.filePath("logs2");
    // A log is opened in the first folder so there is a current log name to compare against.
    OpenLogFile(first);
    strLogPath = first;
    const QString firstLog = strLogFileName;
    ASSERT_FALSE(firstLog.isEmpty());
    frmSetPaths& paths = vb::Form<frmSetPaths>();
    paths.Load();

    // Choosing the folder already in use keeps the current log file and sets the OK flag.
    vb::DialogScript::AnswerText(first);
    paths.cmdLogPath_Click();
    EXPECT_EQ(strLogFileName, firstLog);
    EXPECT_TRUE(boolLogPathOK);

    vb::Clock::Instance().Advance(2000);  // a new file's name carries the time
    vb::DialogScript::AnswerText(second);
    paths.cmdLogPath_Click();
    EXPECT_NE(strLogFileName, firstLog);
    EXPECT_TRUE(strLogFileName.startsWith(second));
    EXPECT_EQ(strLogPath, second);
    EXPECT_EQ(paths.txtLogPath->Text(), second);
    paths.Unload();  // the close box: the choice is already stored
    EXPECT_EQ(services.settings["LogPath"], second);

    // A cancelled choice changes nothing, the flag included.
    paths.Load();
    // No text answer is scripted for this click.
    paths.cmdLogPath_Click();
    EXPECT_TRUE(boolLogPathOK);
    EXPECT_EQ(services.settings["LogPath"], second);
}

TEST_F(OptionsWindows, TheImageFolderFlagFollowsTheOutcome) {
    frmSetPaths& paths = vb::Form<frmSetPaths>();
    paths.Load();
    const QString good = home.filePath("images");
    vb::DialogScript::AnswerText(good);
    paths.cmdImagePath_Click();
    EXPECT_TRUE(boolImagePathOK);
    EXPECT_EQ(strImagePath, good);
    EXPECT_EQ(services.settings["ImagePath"], good);

    // A folder below a file cannot be made.
    QFile blocker(home.filePath("afile"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = home.filePath("afile/images");
    vb::DialogScript::AnswerText(bad);
    paths.cmdImagePath_Click();
    EXPECT_FALSE(boolImagePathOK);
    EXPECT_EQ(strImagePath, good);
    // The refused folder is still stored in the settings, while strImagePath keeps the earlier
    // good folder and the flag turns false.
    EXPECT_EQ(services.settings["ImagePath"], bad);
}

// ---- Pixel scale ----

TEST_F(OptionsWindows, ThePixelScaleOfTheDefaultsIsStoredAndCopiedIntoTheAcquireStarSettings) {
    frmAcquireStarSetup& setup = vb::Form<frmAcquireStarSetup>();
    setup.Load();
    EXPECT_EQ(setup.txtPlateScaleHoriz->Text(), "1");  // the stored "1.0" as a number
    frmSetPixelScale& scale = vb::Form<frmSetPixelScale>();
    // The hook runs when the pixel-scale window is shown modally: it calculates from the loaded
    // defaults and exits, doing what a user would, so cmdSetScale_Click can return.
    vb::Forms::SetModalShowHook([](vb::VbForm& shown) {
        auto& window = static_cast<frmSetPixelScale&>(shown);
        window.cmdCalculate_Click();
        window.mnuExit_Click();
    });
    setup.cmdSetScale_Click();
    EXPECT_FALSE(scale.IsLoaded());
    // The defaults give 9 / 1000 * 206 = 1.854 for both axes, copied into both boxes of the setup
    // window.
    EXPECT_EQ(setup.txtPlateScaleHoriz->Text(), "1.854");
    EXPECT_EQ(setup.txtPlateScaleVert->Text(), "1.854");
    EXPECT_EQ(services.settings["AcquirePlateScaleHoriz"], "1.854");
    EXPECT_EQ(services.settings["AcquirePlateScaleVert"], "1.854");
    EXPECT_EQ(services.settings["CameraPixelXSize"], "9");
    EXPECT_EQ(services.settings["TelescopeFL"], "1000");
}

TEST_F(OptionsWindows, AFocalLengthInInchesIsConvertedOnce) {
    frmSetPixelScale& scale = vb::Form<frmSetPixelScale>();
    scale.Load();
    // 80 inches becomes 80 * 25.4 = 2032 mm, and the units box switches to "mm".
    scale.txtFL->SetText("80");
    scale.cmbUnits->SetText("in");
    scale.txtPixelSizeY->SetText("4.5");
    // The second pass starts from "2032" in mm, so a second conversion would show up here as a
    // different focal length.
    for (int pass = 0; pass < 2; ++pass) {
        scale.cmdCalculate_Click();
        EXPECT_EQ(scale.txtFL->Text(), "2032") << pass;
        EXPECT_EQ(scale.cmbUnits->Text(), "mm") << pass;
        EXPECT_EQ(scale.txtPlateScaleHoriz->Text(), "0.912") << pass;  // 9 / 2032 * 206
        // The vertical scale uses the 4.5 set above: 4.5 / 2032 * 206 = 0.456.
        EXPECT_EQ(scale.txtPlateScaleVert->Text(), "0.456") << pass;
    }
    EXPECT_EQ(services.settings["TelescopeFL"], "2032");

    // Nothing is computed or stored from a box that holds no number above 0.
    scale.txtPixelSizeX->SetText("0");
    // The setting is removed first, so finding it again after the click would mean it was stored
    // anew.
    services.settings.remove("TelescopeFL");
    scale.cmdCalculate_Click();
    EXPECT_FALSE(services.settings.contains("TelescopeFL"));
}

TEST_F(OptionsWindows, ThePixelScaleEntriesFilterAndCheckTheirValues) {
    UseComma();
    frmSetPixelScale& scale = vb::Form<frmSetPixelScale>();
    scale.Load();
    scale.txtPixelSizeX->setText("");
    // With a comma separator, the typed point comes out as a comma and the letter is dropped.
    QTest::keyClicks(scale.txtPixelSizeX, "5.4a");
    EXPECT_EQ(scale.txtPixelSizeX->text(), "5,4");

    struct Case {
        // A member pointer lets one table name any text box of the window; it is applied to the
        // loaded instance on each pass.
        vb::VbTextBox* frmSetPixelScale::*box;
        const char* text;
        const char* enterMessage;
        const char* leaveMessage;
    };
    // The focal-length box has its own message on Return but shares the leave message with the
    // pixel boxes; "2,5" is a valid number with the comma separator.
    const Case cases[] = {
        {&frmSetPixelScale::txtFL, "0", "FL must be > 0", "Value must be > 0"},
        {&frmSetPixelScale::txtFL, "", "FL must be > 0", "Value must be > 0"},
        {&frmSetPixelScale::txtPixelSizeX, "0", "Value must be > 0", "Value must be > 0"},
        {&frmSetPixelScale::txtPixelSizeY, "2,5", "", ""},
    };
    for (const Case& c : cases) {
        vb::VbTextBox* box = scale.*c.box;
        box->setText(c.text);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(Dialogs(), *c.enterMessage ? QStringList{c.enterMessage} : QStringList{})
            << c.text;
        scale.Entry_LostFocus(box);
        EXPECT_EQ(Dialogs(), *c.leaveMessage ? QStringList{c.leaveMessage} : QStringList{})
            << c.text;
    }
}
