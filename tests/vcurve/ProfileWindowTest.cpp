// The System Profile window and the saving of a V-curve result, on a three-record System.

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramState.h"
#include "common/frmUserInput.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FreshSystem.h"
#include "tests/support/TestFiles.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"

namespace {

// A System file header that already ends in its "[Data]" line, so the records can be appended
// directly.
const QByteArray kHeader = kvtest::kSystemWithoutRecords;
// The records are written oldest, newest, middle, so the window's order must come from sorting,
// not from the file.
const char* kOldest = "Y 2026/03/10 21:00:00 10.00 -0.100000 0.120000 0.0000 0.0000 3 4 first";
const char* kNewest = "Y 2026/03/12 21:00:00 12.00 -0.200000 0.140000 0.0000 0.0000 5 6 ";
// Marked N, and with figures far from the others, so including it would change the means visibly.
const char* kMiddle = "N 2026/03/11 21:00:00 99.00 -9.000000 9.000000 0.0000 0.0000 0 0 bad";

class ProfileWindow : public ::testing::Test {
  protected:
    // Points the program's globals and the fake settings at a fresh temporary folder. It writes a
    // three-record System file, registers the ASCOM utility and switches dialogs to scripted
    // answers. Then it loads the System, with the main form's loaded flag cleared during the load
    // and set after it.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        strDataFolder = home.path();
        strSystemPath = home.path() + "/";
        strSystemFileName = "Scope.ini";
        strSystemName = "Scope";
        services.settings["System Path"] = strSystemPath;
        services.settings["System Name"] = strSystemFileName;
        // The records are not in date order in the file: oldest, newest, then the N record.
        kvtest::WriteBytes(File(),
                           kHeader + kOldest + "\r\n" + kNewest + "\r\n" + kMiddle + "\r\n");
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        vb::DialogScript::SetScripted(true);
        vb::DialogScript::Reset();
        Main().boolFormLoaded = false;
        GetSystemData(strSystemPath, strSystemFileName);
        Main().boolFormLoaded = true;
    }
    // Clears the modal hook, unloads every form, cancels pending clock timers and drops the
    // utility object, so no state carries into the next test.
    void TearDown() override {
        vb::Forms::SetModalShowHook(nullptr);
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
    }
    static QString File() { return strSystemPath + strSystemFileName; }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    // The main window's left slope, right slope and PID boxes, in that order.
    static QStringList MainFigures() {
        return {Main().txtLeftSlope->Text(), Main().txtRightSlope->Text(),
                Main().txtPosInt->Text()};
    }
    // Keeps only MsgBox prompts and resets the script, so each call returns what was shown since
    // the previous call.
    static QStringList Messages() {
        QStringList prompts;
        for (const vb::ShownDialog& d : vb::DialogScript::Shown())
            if (d.kind == "MsgBox") prompts << d.prompt;
        vb::DialogScript::Reset();
        return prompts;
    }
    // Answers the next prompt with text and OK; counts the prompts shown.
    void AnswerPrompt(const QString& text) {
        // The hook runs when the next modal form is shown. It fills the input box and presses OK,
        // so no real dialog waits.
        vb::Forms::SetModalShowHook([this, text](vb::VbForm& form) {
            ++prompts;
            auto& prompt = static_cast<frmUserInput&>(form);
            prompt.txtUserInput->SetText(text);
            prompt.cmdOK->SetValue(true);
        });
    }
    // A fitted result in the V-curve window's boxes.
    static void ShowFit(frmVCurve& v) {
        v.txtLeftSlope->SetText("-0.300000");
        v.txtRightSlope->SetText("0.160000");
        v.txtLeftPositionIntercept->SetText("5006.1");
        v.txtRightPositionIntercept->SetText("4992.6");
        v.txtPosIntDifference->SetText("14.00");
        v.txtFocusPosition->SetText("5001");
    }
    void Snapshot(const char* name) {
        // A picture is saved only when this environment variable names a folder; otherwise nothing
        // is written.
        const QString folder = qEnvironmentVariable("KV_VCURVE_SNAPSHOTS");
        if (!folder.isEmpty()) p.grab().save(QDir(folder).filePath(QString(name) + ".png"));
    }

    QTemporaryDir home;
    kvtest::FakeServices services;
    // Bound once per test to the single frmProfile instance; it is not loaded until Show.
    frmProfile& p = vb::Form<frmProfile>();
    int prompts = 0;
};

}  // namespace

TEST_F(ProfileWindow, RowsNewestFirstSelectionAndUse) {
    // Four rows: a header row and the three records newest first, 03/12, 03/11 and 03/10. The grid
    // shows date and time separated by three blanks.
    p.Show();
    ASSERT_EQ(p.Rows(), 4);
    EXPECT_EQ(p.Cell(1, 2), "2026/03/12   21:00:00");
    EXPECT_EQ(p.Cell(3, 6), "first");
    // Only the two Y records count: left slope (-0.1 + -0.2) / 2 and PID (10 + 12) / 2, shown with
    // six and two decimals.
    EXPECT_EQ(p.LSlope->Text(), "-0.150000");
    EXPECT_EQ(p.MeanPosIntDiff->Text(), "11.00");
    EXPECT_EQ(p.DataPts->Text(), "2");
    EXPECT_EQ(MainFigures(), (QStringList{"-0.150000", "0.130000", "11.00"}));

    // A click in column 0 toggles a row's selection; the header row cannot be selected.
    p.gData_Click(2, 0);
    EXPECT_TRUE(p.RowSelected(2));
    p.gData_Click(2, 0);
    EXPECT_FALSE(p.RowSelected(2));
    p.gData_Click(0, 0);
    EXPECT_FALSE(p.RowSelected(0));

    // Use on the middle record: the means and the main window follow at once, the record
    // loses its deviations and counts in memory, the file changes only at close.
    // The main window stores its figures itself; the records stay as they are on disk.
    auto records = [] {
        const QByteArray bytes = kvtest::ReadBytes(File());
        return bytes.mid(bytes.indexOf("[Data]"));
    };
    const QByteArray recordsBefore = records();
    // A click in column 1 of the N row switches it to Y. The in-use count goes from 2 to 3, and
    // the main window takes the new means at once.
    p.gData_Click(2, 1);
    EXPECT_EQ(p.Cell(2, 1), "Y");
    EXPECT_EQ(p.DataPts->Text(), "3");
    EXPECT_EQ(MainFigures(),
              (QStringList{p.LSlope->Text(), p.RSlope->Text(), p.MeanPosIntDiff->Text()}));
    EXPECT_EQ(p.ProfileDataArray[1],
              "Y 2026/03/11 21:00:00 99.00 -9.000000 9.000000 0.0000 0.0000 0 0 bad");
    // Only the records part of the file is compared, because the main window writes its own
    // figures to the file.
    EXPECT_EQ(records(), recordsBefore);
    EXPECT_TRUE(p.boolProfileChanged);
    const QByteArray before = kvtest::ReadBytes(File());
    // Closing through the control menu writes the changed profile.
    p.Unload(vb::vbFormControlMenu);
    const QByteArray after = kvtest::ReadBytes(File());
    // The written file holds the records in date order, with the 03/11 record before the 03/12
    // one.
    EXPECT_TRUE(
        after.contains("Y 2026/03/11 21:00:00 99.00 -9.000000 9.000000 0.0000 0.0000 0 0 "
                       "bad\r\nY 2026/03/12"));
    // The previous file contents are kept as Scope.old before the rewrite.
    EXPECT_EQ(kvtest::ReadBytes(strSystemPath + "Scope.old"), before);
}

TEST_F(ProfileWindow, EditsArePromptedCheckedAndSorted) {
    p.Show();
    AnswerPrompt("x");
    // Double clicks on the selection column and the marker column open no prompt.
    p.gData_DblClick(1, 0);
    p.gData_DblClick(1, 1);
    EXPECT_EQ(prompts, 0);

    // A new date moves the oldest record to the top.
    AnswerPrompt("2026/03/20   08:00:00");
    // Row 3 is the 03/10 record. Its new date makes it the newest, so it moves to row 1 and brings
    // its comment with it.
    p.gData_DblClick(3, 2);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(p.Cell(1, 2), "2026/03/20   08:00:00");
    EXPECT_EQ(p.Cell(1, 6), "first");
    EXPECT_TRUE(p.boolProfileChanged);

    struct Case {
        int col;
        QString typed, message;
    };
    // A rejected entry leaves the cell as it was and shows exactly one message.
    for (const Case& c : {Case{3, "abc", "PID and slopes must be numbers"},
                          Case{2, "yesterday", "Date and time must read as yyyy/mm/dd hh:mm:ss"}}) {
        const QString old = p.Cell(2, c.col);
        AnswerPrompt(c.typed);
        p.gData_DblClick(2, c.col);
        EXPECT_EQ(p.Cell(2, c.col), old) << c.typed.toStdString();
        EXPECT_EQ(Messages(), QStringList{c.message});
    }
    // A comment keeps to its line.
    AnswerPrompt("two\r\nlines");
    // The line break is stripped, so the comment stays a single field in the record line.
    p.gData_DblClick(1, 6);
    EXPECT_EQ(p.Cell(1, 6), "twolines");
}

TEST_F(ProfileWindow, DeletingRows) {
    p.Show();
    p.cmdDelete_Click();
    EXPECT_EQ(Messages(), QStringList{"No rows selected to delete"});
    // Selects every record row. The scripted Yes then answers the delete confirmation.
    for (int row = 1; row < p.Rows(); ++row) p.gData_Click(row, 0);
    const QByteArray before = kvtest::ReadBytes(File());
    vb::DialogScript::AnswerButton(vb::vbYes);
    p.cmdDelete_Click();
    // Only the header row is left. The file ends at "[Data]", the old contents go to Scope.old,
    // and the main boxes are emptied.
    EXPECT_EQ(p.Rows(), 1);
    EXPECT_TRUE(kvtest::ReadBytes(File()).endsWith("[Data]\r\n"));
    EXPECT_FALSE(kvtest::ReadBytes(File()).contains("2026/03"));
    EXPECT_EQ(kvtest::ReadBytes(strSystemPath + "Scope.old"), before);
    EXPECT_EQ(MainFigures(), (QStringList{"", "", ""}));
}

TEST_F(ProfileWindow, CommentColumnAndSize) {
    struct Case {
        QString comment;
        int blanks;
    };
    // Each pass rewrites the file with one record and reloads the window. A 19-character comment
    // gives 17 blanks in the comment header; 20 characters give 25.
    for (const Case& c : {Case{QString(19, 'c'), 17}, Case{QString(20, 'c'), 25}}) {
        kvtest::WriteBytes(File(), kHeader + kNewest + c.comment.toLatin1() + "\r\n");
        p.Show();
        EXPECT_EQ(p.CommentHeaderBlanks(), c.blanks) << c.comment.size();
        p.Unload();
    }
    p.Show();
    // The requested 5000 by 3000 is not kept; the window reports 7260 by 3885.
    p.Move(p.Left(), p.Top(), 5000, 3000);
    EXPECT_EQ(p.Width(), 7260);
    EXPECT_EQ(p.Height(), 3885);
    // The long comment is written before the reload so the snapshot shows it.
    kvtest::WriteBytes(File(), kHeader + kOldest + " and a rather long note about the seeing\r\n" +
                                   kNewest + "\r\n");
    p.Unload();
    p.Show();
    Snapshot("profile-day");
}

TEST_F(ProfileWindow, SavingAResultToANewSystem) {
    // A header-only file and empty main boxes stand for a System with no records yet.
    kvtest::WriteBytes(File(), kHeader);
    for (vb::VbTextBox* b :
         {Main().txtLeftSlope, Main().txtRightSlope, Main().txtPosInt, Main().txtBestFocus})
        b->SetText("");
    frmVCurve& v = vb::Form<frmVCurve>();
    v.Show();
    ShowFit(v);
    // With this the only record, the main window takes the fit's own figures. It takes the PID
    // from txtPosIntDifference and the best focus from txtFocusPosition.
    v.cmdSaveProfileData_Click();
    EXPECT_EQ(Main().txtBestFocus->Text(), "5001");
    EXPECT_EQ(MainFigures(), (QStringList{"-0.300000", "0.160000", "14.00"}));
    EXPECT_TRUE(v.boolVCurveDataSaved);
    // After a successful save the save button is disabled and the saved flag is set.
    EXPECT_FALSE(v.cmdSaveProfileData->Enabled());
    EXPECT_TRUE(p.IsLoaded());
    // The profile window is loaded with a header row and the new record.
    ASSERT_EQ(p.Rows(), 2);
    EXPECT_EQ(p.Cell(1, 4), "-0.300000");
    // The new record is written with zero deviations and counts and a trailing blank, as
    // NewProfileRecord makes them.
    EXPECT_TRUE(kvtest::ReadBytes(File()).endsWith(" 0.0000 0.0000 0 0 \r\n"));
}

TEST_F(ProfileWindow, SavingAResultToAnExistingSystem) {
    frmVCurve& v = vb::Form<frmVCurve>();
    p.Show();
    v.Show();
    ShowFit(v);
    v.cmdSaveProfileData_Click();
    // The means of all records in use: -0.1, -0.2 and -0.3; PIDs 10, 12 and 14.
    EXPECT_EQ(MainFigures(), (QStringList{"-0.200000", "0.140000", "12.00"}));
    EXPECT_TRUE(p.IsLoaded());
    EXPECT_EQ(p.Cell(1, 4), "-0.300000");  // the new record lists first
    // The mean left slope is also stored under System in the file.
    EXPECT_EQ(iniGetData("System", "LeftSlope", "", File()), "-0.200000");
}

TEST_F(ProfileWindow, TheFirstLightWizardKeepsTheProfileHidden) {
    // While a form named frmFirstLight is loaded, saving leaves the profile window unloaded.
    vb::VbForm wizard("frmFirstLight");
    wizard.Load();
    frmVCurve& v = vb::Form<frmVCurve>();
    v.Show();
    ShowFit(v);
    v.cmdSaveProfileData_Click();
    EXPECT_FALSE(p.IsLoaded());
    wizard.Unload();
}

TEST_F(ProfileWindow, AMissingSystemFileChangesNothing) {
    frmVCurve& v = vb::Form<frmVCurve>();
    v.Show();
    ShowFit(v);
    // The System and the data folder lie below a file, so neither can be made.
    kvtest::WriteBytes(home.filePath("blocked"), "x");
    strDataFolder = home.filePath("blocked/data");
    services.settings["System Path"] = home.filePath("blocked") + "/";
    services.settings["System Name"] = "Gone.ini";
    const QStringList figures = MainFigures();
    // File() still uses the unchanged global path; only the settings point at the blocked one.
    const QString original = File();
    const QByteArray before = kvtest::ReadBytes(original);
    // The save fails with "File does not exist". The fit stays unsaved, the main figures and the
    // old file stay unchanged, and no new file appears.
    v.cmdSaveProfileData_Click();
    EXPECT_TRUE(Messages().contains("File does not exist"));
    EXPECT_FALSE(v.boolVCurveDataSaved);
    EXPECT_EQ(MainFigures(), figures);
    EXPECT_EQ(kvtest::ReadBytes(original), before);
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_FALSE(QFile::exists(home.filePath("blocked/Gone.ini")));
}

TEST_F(ProfileWindow, MissingFitFiguresSaveNothing) {
    frmVCurve& v = vb::Form<frmVCurve>();
    v.Show();
    // No fit was shown, so the boxes are empty and the save stops with this popup.
    v.cmdSaveProfileData_Click();
    EXPECT_TRUE(
        services.popups.contains("Missing VCurve information\r\ndata not saved !\r\n"
                                 "frmVCurve sub SaveProfileData"));
    EXPECT_FALSE(v.boolVCurveDataSaved);
    // The profile is listed and averaged as it was: three records, two in use.
    EXPECT_TRUE(p.IsLoaded());
    EXPECT_EQ(p.Rows(), 4);
    EXPECT_EQ(MainFigures(), (QStringList{"-0.150000", "0.130000", "11.00"}));
}
