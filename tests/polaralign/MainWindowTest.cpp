// Brindlecourt's main window: its fields, folder buttons, menus and the small dialogs it
// opens (options, the question window).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/ProgramState.h"
#include "common/frmUserInput.h"
#include "common/modUtility.h"
#include "platform/vb/FormInstance.h"
#include "platform/win/Shell.h"
#include "polaralign/SmallDialogs.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPopupMsg.h"
#include "tests/polaralign/BrindlecourtFixture.h"

using namespace brindlecourt;

namespace {

class BcMainWindow : public bctest::BrindlecourtTest {
  protected:
    // Each case starts with the question window's handlers installed, no recorded shell requests
    // and the main window shown; the window's own catalog-path store is kept so TearDown can put
    // it back.
    void SetUp() override {
        BrindlecourtTest::SetUp();
        InstallUserInputHandlers();
        win::ClearShellRequests();
        Main().Show();
        connectedSetCatpath = Main().setCatpath;
    }
    void TearDown() override {
        // Cases count the catalog folder's stores through the hook; the window keeps it
        // beyond the case, and every later save of the settings calls it.
        Main().setCatpath = connectedSetCatpath;
        // Cleared so no hook or handler set by a case reaches a later one.
        vb::Forms::SetModalShowHook(nullptr);
        frmUserInput::loadHandler = nullptr;
        frmUserInput::unloadHandler = nullptr;
        frmUserInput::keyFilter = nullptr;
        BrindlecourtTest::TearDown();
    }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    // The window's catalog-path store as SetUp found it.
    std::function<void()> connectedSetCatpath;
    static void Save(QWidget& w, const QString& name) {
        w.grab().save(QString::fromStdString(::testing::TempDir()) + name);
    }
};

}  // namespace

TEST_F(BcMainWindow, ClearingTheSlewStepGivesZeroInTheFieldAndTheStore) {
    // Setting the text stores it at once under DeltaRA.
    Main().txtDeltaRA->SetText("12");
    EXPECT_EQ(GetRegSetting(keys::DeltaRA), "12");
    // An empty step becomes "0", both in the field and in the store.
    Main().txtDeltaRA->SetText("");
    EXPECT_EQ(Main().txtDeltaRA->Text(), "0");
    EXPECT_EQ(GetRegSetting(keys::DeltaRA), "0");

    // Only digits reach the field.
    Main().txtDeltaRA->setFocus();
    // The whole text is selected so the typing replaces it; of "1a.-#5" only the digits 1 and 5
    // get through, giving "15", which is stored.
    Main().txtDeltaRA->selectAll();
    QTest::keyClicks(Main().txtDeltaRA, "1a.-#5");
    EXPECT_EQ(Main().txtDeltaRA->Text(), "15");
    EXPECT_EQ(GetRegSetting(keys::DeltaRA), "15");
}

TEST_F(BcMainWindow, TheFolderFieldsChangeOnlyThroughTheirButtons) {
    // Both folder fields get the same check.
    for (vb::VbTextBox* field : {Main().txtLogPath, Main().txtImagePath}) {
        field->SetText("/data/sky");
        field->setCursorPosition(3);
        // Delete, Backspace, a letter and a space are all ignored, so the text stays "/data/sky".
        for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_A, Qt::Key_Space})
            QTest::keyClick(field, key);
        EXPECT_EQ(field->Text(), "/data/sky") << field->objectName().toStdString();
        // Cursor keys still work: End moves to 9, the length of "/data/sky", Left to 8 and Home to
        // 0.
        QTest::keyClick(field, Qt::Key_End);
        EXPECT_EQ(field->cursorPosition(), 9);
        QTest::keyClick(field, Qt::Key_Left);
        EXPECT_EQ(field->cursorPosition(), 8);
        QTest::keyClick(field, Qt::Key_Home);
        EXPECT_EQ(field->cursorPosition(), 0);
    }
}

TEST_F(BcMainWindow, CancelledFolderChoosersChangeNothing) {
    // The store and the fields hold known folders first, so any change by a cancelled chooser
    // would show.
    SaveRegSetting(keys::LogPath, "/logs");
    SaveRegSetting(keys::ImagePath, "/images");
    Main().txtLogPath->SetText("/logs");
    Main().txtImagePath->SetText("/images");
    Main().txtCatPath->SetText("/catalogs/gsc");
    int stored = 0;
    // Counts calls to the catalog-path store in place of the window's own.
    Main().setCatpath = [&] { ++stored; };
    struct Case {
        vb::VbCommandButton* button;
        const char* title;
    };
    for (const Case& c :
         {Case{Main().cmdSetLogPath, "Set Log Path"}, Case{Main().Command1, "Set Image Path"},
          Case{Main().cmdSetDir, "Set PinPoint path"}}) {
        // Reset for each button so Shown() lists only that button's chooser.
        vb::DialogScript::Reset();
        c.button->Press();  // no answer queued: the chooser is cancelled
        // Each button opens exactly one chooser, with its own title.
        ASSERT_EQ(vb::DialogScript::Shown().size(), 1u);
        EXPECT_EQ(vb::DialogScript::Shown()[0].title, c.title);
    }
    EXPECT_EQ(Main().txtLogPath->Text(), "/logs");
    EXPECT_EQ(Main().txtImagePath->Text(), "/images");
    EXPECT_EQ(Main().txtCatPath->Text(), "/catalogs/gsc");
    EXPECT_EQ(GetRegSetting(keys::LogPath), "/logs");
    EXPECT_EQ(GetRegSetting(keys::ImagePath), "/images");
    // No catalog store happened, and strLogPath stays empty: a cancelled log chooser opens no log
    // file.
    EXPECT_EQ(stored, 0);
    EXPECT_TRUE(strLogPath.isEmpty());
}

TEST_F(BcMainWindow, ChosenFoldersAreShownStoredAndTheLogMovesThere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logs = dir.filePath("logs"), images = dir.filePath("images");
    int stored = 0;
    Main().setCatpath = [&] { ++stored; };
    // Each AnswerText queues the folder the next chooser returns, one per press and in order.
    vb::DialogScript::AnswerText(logs);
    Main().cmdSetLogPath->Press();
    vb::DialogScript::AnswerText(images);
    Main().Command1->Press();
    vb::DialogScript::AnswerText(dir.filePath("cat"));
    Main().cmdSetDir->Press();
    EXPECT_EQ(Main().txtLogPath->Text(), logs);
    EXPECT_EQ(GetRegSetting(keys::LogPath), logs);
    // Choosing a log folder also opens the log there: strLogPath moves and one .log file appears
    // in a folder that did not exist before.
    EXPECT_EQ(strLogPath, logs);
    EXPECT_EQ(QDir(logs).entryList({"*.log"}).size(), 1);
    EXPECT_EQ(Main().txtImagePath->Text(), images);
    EXPECT_EQ(GetRegSetting(keys::ImagePath), images);
    EXPECT_EQ(Main().txtCatPath->Text(), dir.filePath("cat"));
    // The catalog folder goes to the store exactly once.
    EXPECT_EQ(stored, 1);
}

TEST_F(BcMainWindow, OnTopAlternatesTheSettingAndItsCheckMark) {
    // Starting unset, each click flips frmMainOnTop between "True" and "False" and keeps the check
    // mark and the on-top flag in step.
    for (const char* want : {"True", "False", "True"}) {
        Main().mnuSetOnTop->Click();
        EXPECT_EQ(GetRegSetting(keys::frmMainOnTop), want);
        EXPECT_EQ(Main().mnuSetOnTop->Checked(), QString(want) == "True");
        EXPECT_EQ(Main().windowFlags().testFlag(Qt::WindowStaysOnTopHint), QString(want) == "True");
    }
}

TEST_F(BcMainWindow, DelaysThatAreNotNumbersBecomeZeroWithALogLine) {
    struct Case {
        vb::VbTextBox* field;
        const char* typed;
        const char* want;
        const char* logLine;  // nullptr: none
        const char* stored;   // "DelayAfterSlew" after leaving the field; nullptr: not stored
    };
    // "2,5" is kept with no log line, so a comma passes as numeric here, while "" counts as not
    // numeric; the post-exposure delay never writes DelayAfterSlew.
    const Case cases[] = {
        {Main().txtDelayAfterSlew, "7", "7", nullptr, "7"},
        {Main().txtDelayAfterSlew, "2,5", "2,5", nullptr, "2,5"},
        {Main().txtDelayAfterSlew, "abc", "0", "Delay after slew is not numeric, setting to 0",
         "0"},
        {Main().txtDelayAfterSlew, "", "0", "Delay after slew is not numeric, setting to 0", "0"},
        {Main().txtPostExpDelay, "1.5", "1.5", nullptr, nullptr},
        {Main().txtPostExpDelay, "x", "0", "Post exposure delay is not numeric, setting to 0",
         nullptr},
    };
    Main().SSTab1->setCurrentIndex(frmMain::kSetupTab);
    // The main window is made active so that moving focus to txtMsgDisplayTime counts as leaving
    // the field.
    QApplication::setActiveWindow(&Main());
    for (const Case& c : cases) {
        // Reset to a marker before each case, so a case that stores nothing leaves "unchanged".
        SaveRegSetting(keys::DelayAfterSlew, "unchanged");
        // Cleared so LogMessages holds only this case's line.
        strLogText.clear();
        c.field->setFocus();
        c.field->SetText(c.typed);
        Main().txtMsgDisplayTime->setFocus();  // leaving the field
        EXPECT_EQ(c.field->Text(), c.want) << c.typed;
        EXPECT_EQ(LogMessages(), c.logLine ? QStringList{c.logLine} : QStringList{}) << c.typed;
        EXPECT_EQ(GetRegSetting(keys::DelayAfterSlew), c.stored ? c.stored : "unchanged")
            << c.typed;
    }
}

TEST_F(BcMainWindow, TheSlewDirectionIsStoredInMain) {
    // Choosing west clears boolSlewEast and stores "False" under SlewEast in the main settings;
    // choosing east sets both back.
    Main().optSlewWest->SetValue(true);
    EXPECT_FALSE(Main().boolSlewEast);
    EXPECT_EQ(GetMainSetting(keys::SlewEast), "False");
    Main().optSlewEast->SetValue(true);
    EXPECT_TRUE(Main().boolSlewEast);
    EXPECT_EQ(GetMainSetting(keys::SlewEast), "True");
}

TEST_F(BcMainWindow, HelpOpensThePageBesideTheProgramOrSaysItCannot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Help is looked for under strAppPath, here an empty temporary folder.
    strAppPath = dir.path();
    Main().mnuFormHelp->Click();
    // With no help file nothing goes to the shell; the message is logged and also shown in the
    // popup window.
    EXPECT_TRUE(win::ShellRequests().empty());
    EXPECT_EQ(LogMessages(), QStringList{"Could not open Help file!"});
    EXPECT_EQ(vb::Form<frmPopupMsg>().txtMsg->Text(), "Could not open Help file!");

    // An empty file with the help name is enough for the next click to hand its path to the shell.
    QFile page(dir.filePath(frmMain::kHelpFileName));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    Main().mnuFormHelp->Click();
    ASSERT_EQ(win::ShellRequests().size(), 1u);
    EXPECT_EQ(QString::fromStdString(win::ShellRequests()[0].path), page.fileName());
}

TEST_F(BcMainWindow, TheOptionsWindowStoresItsBoxesWhenItCloses) {
    // The hook runs in place of the modal show; unloading at once leaves the boxes as they loaded,
    // and closing stores them: version check "1", green colors "0", restore "0".
    vb::Forms::SetModalShowHook([](vb::VbForm& window) { window.Unload(); });
    Main().mnuSetOptions->Click();
    EXPECT_EQ(GetRegSetting(keys::ImagingSWVersionCheck), "1");
    EXPECT_EQ(GetRegSetting(keys::GreenColors), "0");
    EXPECT_EQ(GetRegSetting(keys::EnableRestoreImagingSW), "0");

    // This time the hook checks the window is on top, ticks green colors and clears the version
    // check before closing; only those two stores change.
    vb::Forms::SetModalShowHook([](vb::VbForm& window) {
        auto& options = static_cast<frmOptions&>(window);
        EXPECT_TRUE(options.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        options.chkGreenColors->SetValue(vb::vbChecked);
        options.chkImagingSWVersionCheck->SetValue(vb::vbUnchecked);
        Save(options, "bc-options.png");
        options.Unload();
    });
    Main().mnuSetOptions->Click();
    EXPECT_EQ(GetRegSetting(keys::ImagingSWVersionCheck), "0");
    EXPECT_EQ(GetRegSetting(keys::GreenColors), "1");
    EXPECT_EQ(GetRegSetting(keys::EnableRestoreImagingSW), "0");
}

TEST_F(BcMainWindow, GetUserInputAnswersOKAndCancelAndKeepsItsPlace) {
    struct Case {
        bool pressOK;
        bool want;
    };
    // OK returns true and Cancel returns false.
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        vb::Forms::SetModalShowHook([&](vb::VbForm& window) {
            auto& ask = static_cast<frmUserInput&>(window);
            EXPECT_EQ(ask.windowTitle(), "Plate solve");
            EXPECT_EQ(ask.lblUserInput->Caption(), "Solve through the image link?");
            // The yes-or-no question hides the text box.
            EXPECT_FALSE(ask.txtUserInput->Visible());
            // Moved to left 1500, top 1200 before the answer; either button stores that place
            // under frmUserInputLeft and frmUserInputTop.
            ask.Move(1500, 1200);
            (c.pressOK ? ask.cmdOK : ask.cmdCancel)->Press();
        });
        EXPECT_EQ(GetUserInput("Plate solve", "Solve through the image link?"), c.want);
        EXPECT_EQ(GetMainSetting(keys::frmUserInputTop), "1200");
        EXPECT_EQ(GetMainSetting(keys::frmUserInputLeft), "1500");
    }
}

TEST_F(BcMainWindow, TheQuestionWindowsKeyFilterFollowsItsTag) {
    // A comma as decimal separator; the cases show '.' still passes, so both marks reach a numeric
    // field.
    strDecimalSeparator = ",";
    struct Case {
        const char* tag;
        int key;
        int want;
        bool pressesOK;
    };
    // Tag "0" keeps digits, '+', '.', ',' and backspace (8) and turns other keys into 0, which
    // drops them; Enter (13) is dropped under both "0" and "1" and presses OK; tag "1" lets
    // letters through and "text" lets a space through.
    const Case cases[] = {
        {"0", '5', '5', false}, {"0", '+', '+', false},    {"0", '.', '.', false},
        {"0", ',', ',', false}, {"0", 'x', 0, false},      {"0", ' ', 0, false},
        {"0", 8, 8, false},     {"0", 13, 0, true},        {"1", 'x', 'x', false},
        {"1", 13, 0, true},     {"text", ' ', ' ', false},
    };
    for (const Case& c : cases) {
        int key = c.key;
        bool pressOK = false;
        UserInputKeyPress(c.tag, key, pressOK);
        EXPECT_EQ(key, c.want) << c.tag << " " << c.key;
        EXPECT_EQ(pressOK, c.pressesOK) << c.tag << " " << c.key;
    }
    // Cleared so no later case sees the comma.
    strDecimalSeparator.clear();
}

TEST_F(BcMainWindow, TheCoordinatesWindowTakesOKOnlyWithBothFields) {
    auto& coord = vb::Form<frmCoord>();
    coord.Load();
    EXPECT_FALSE(coord.cmdOK->Enabled());
    // OK stays off until both RA and Dec parse.
    coord.txtRA->SetText("5 30 00");
    EXPECT_FALSE(coord.cmdOK->Enabled());
    coord.chkSave->SetValue(vb::vbUnchecked);
    coord.txtDec->SetText("-12 30");
    // "5 30 00" parses to 5 + 30/60 = 5.5 hours and "-12 30" to -12.5 degrees; the unchecked box
    // gives m_bSave false.
    EXPECT_TRUE(coord.cmdOK->Enabled());
    EXPECT_DOUBLE_EQ(coord.m_dRA, 5.5);
    EXPECT_DOUBLE_EQ(coord.m_dDec, -12.5);
    EXPECT_FALSE(coord.m_bSave);
    // A text that is no position takes OK away again.
    coord.txtRA->SetText("5 75 00");
    // 75 minutes is out of range, so "5 75 00" is no position.
    EXPECT_FALSE(coord.cmdOK->Enabled());
    coord.txtRA->SetText("5 30 00");
    EXPECT_TRUE(coord.cmdOK->Enabled());
    // Cancel sets m_bResult to 2, empties the RA field and checks Save again.
    coord.cmdCancel->Press();
    EXPECT_EQ(coord.m_bResult, 2);
    EXPECT_EQ(coord.txtRA->Text(), "");
    EXPECT_EQ(coord.chkSave->Value(), vb::vbChecked);
}

TEST_F(BcMainWindow, RenderTheThreeTabs) {
    const char* names[] = {"bc-main-polar-align.png", "bc-main-plate-solve.png",
                           "bc-main-setup.png"};
    for (int tab = 0; tab < 3; ++tab) {
        // One picture per tab, saved in gtest's temporary folder.
        Main().SSTab1->setCurrentIndex(tab);
        Save(Main(), names[tab]);
    }
    EXPECT_EQ(Main().SSTab1->tabText(0), "Polar Align");
    EXPECT_EQ(Main().SSTab1->tabText(1), "Plate Solve");
    EXPECT_EQ(Main().SSTab1->tabText(2), "Setup");
    EXPECT_EQ(Main().txtInstructions->Text(), "Click Run Button to start\r\n");
    // Qt shows "&&" as a single "&", so the button reads "Expose & Solve".
    EXPECT_EQ(Main().cmdExposeSolve->text(), "Expose && Solve");
    EXPECT_EQ(Main().txtMsgDisplayTime->Text(), "3");
}
