// Brindlecourt's wait, window placement on the work area, busy colours, stay-on-top
// settings and folder test.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Controls.h"
#include "platform/vb/FormInstance.h"
#include "platform/win/SysInfo.h"
#include "polaralign/Utilities.h"
#include "tests/polaralign/BrindlecourtFixture.h"
#include "tests/support/TestClock.h"

using namespace brindlecourt;

namespace {

// A window of the size the tests place.
class TestWindow : public vb::VbForm {
  public:
    // The form is named "frmMain" and has a Stop button and a busy label for the colour and
    // stop-click tests. Its fixed 3000 x 2000 size gives the placement test a known width and
    // height.
    TestWindow() : vb::VbForm("frmMain") {
        cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");
        lblBusy = new vb::VbLabel(this, "lblBusy", "Busy");
        Move(0, 0, kWidth, kHeight);
    }
    static constexpr double kWidth = 3000, kHeight = 2000;
    vb::VbCommandButton* cmdStop;
    vb::VbLabel* lblBusy;
};

class BcUtilities : public bctest::BrindlecourtTest {
  protected:
    // Virtual time in milliseconds. Wait advances it, so elapsed times are exact.
    static double Now() { return vb::Clock::Instance().NowMs(); }
};

}  // namespace

TEST_F(BcUtilities, WaitTakesWholeStepsAndAtLeastOne) {
    struct Case {
        double seconds;
        int steps;
        int lastMs;
    };
    // Steps are 100 ms each. 0.25 s plans 2 steps and a last 50 ms (2 x 100 + 50 = 250), and 1 s
    // plans 9 steps and a last 100. Zero, small and negative durations still take one step.
    for (const Case& c : {Case{0, 1, 0}, Case{0.05, 1, 0}, Case{0.1, 1, 0}, Case{0.25, 2, 50},
                          Case{1, 9, 100}, Case{2, 19, 100}, Case{-3, 1, 0}}) {
        const WaitPlan plan = PlanWait(c.seconds);
        EXPECT_EQ(plan.steps, c.steps) << c.seconds;
        EXPECT_EQ(plan.lastMs, c.lastMs) << c.seconds;
        const double start = Now();
        Wait(c.seconds);
        // The elapsed time must equal the plan exactly: steps x 100 + lastMs.
        EXPECT_EQ(kvtest::MsSince(start), c.steps * 100 + c.lastMs) << c.seconds;
    }
}

TEST_F(BcUtilities, AStopClickIsServedInsideAWait) {
    auto& w = vb::Form<TestWindow>();
    w.Show();
    double servedAt = -1;
    w.cmdStop->OnClick([&] {
        boolStopRequested = true;
        servedAt = Now();
    });
    const double start = Now();
    // The click is posted at 450 ms. Wait serves pending events between its steps, so the handler
    // runs between 450 and 600 ms, well before the 2 s end.
    vb::Clock::Instance().CallAfter(450, [&] { w.cmdStop->PostClick(); });
    Wait(2);
    EXPECT_TRUE(boolStopRequested);
    // Served at the next step after the click, long before the wait ends.
    EXPECT_GE(kvtest::MsBetween(start, servedAt), 450);
    EXPECT_LE(kvtest::MsBetween(start, servedAt), 600);
    // The stop flag does not shorten Wait; it still runs the full 2000 ms.
    EXPECT_EQ(kvtest::MsSince(start), 2000);
}

TEST_F(BcUtilities, KeepFormOnScreenCentresAWindowOffTheWorkAreaAndLowersOneAboveIt) {
    auto& w = vb::Form<TestWindow>();
    w.Load();
    const win::WorkArea a = win::WorkAreaTwips();
    const double W = w.Width(), H = w.Height();
    // A centred window's position is the work area's centre less half the window's size.
    const double centredLeft = a.left + a.width / 2 - W / 2,
                 centredTop = a.top + a.height / 2 - H / 2;
    struct Case {
        const char* name;
        double top, left;
        double wantTop, wantLeft;
    };
    // A window whose centre lies 30 twips beyond the right, left or bottom edge, or far off on a
    // vanished screen, is centred. A top above the area with the centre inside moves only the top,
    // to the area's top edge, and keeps the left.
    const Case cases[] = {
        {"inside", 600, 900, 600, 900},
        {"centre right of the area", 600, a.left + a.width - W / 2 + 30, centredTop, centredLeft},
        {"centre left of the area", 600, a.left - W / 2 - 30, centredTop, centredLeft},
        {"centre below the area", a.top + a.height - H / 2 + 30, 900, centredTop, centredLeft},
        {"top above the area, centre inside", a.top - 600, 900, a.top, 900},
        {"far off on a removed screen", -20000, 40000, centredTop, centredLeft},
    };
    for (const Case& c : cases) {
        // Passed by reference: KeepFormOnScreen writes back the position it actually used.
        int32_t top = static_cast<int32_t>(c.top), left = static_cast<int32_t>(c.left);
        KeepFormOnScreen(w, top, left);
        EXPECT_NEAR(w.Top(), c.wantTop, 15) << c.name;
        EXPECT_NEAR(w.Left(), c.wantLeft, 15) << c.name;
        // The caller learns where the window really went.
        EXPECT_NEAR(top, c.wantTop, 15) << c.name;
        EXPECT_NEAR(left, c.wantLeft, 15) << c.name;
    }
}

TEST_F(BcUtilities, TheBusyColourFollowsGreenColors) {
    auto& w = vb::Form<TestWindow>();
    struct Case {
        const char* green;
        int32_t back;
        int32_t labelText;
    };
    for (const Case& c :
         {Case{"0", 255, 0}, Case{"1", 32768, kInactiveTitleBarColor}, Case{"", 255, 0}}) {
        SaveRegSetting(keys::GreenColors, c.green);
        // System colours are restored before each apply, so the case sees only what
        // ApplyColorScheme sets.
        w.cmdStop->SetBackColor(vb::vbButtonFace);
        w.lblBusy->SetForeColor(vb::vbWindowText);
        ApplyColorScheme(*w.cmdStop);
        ApplyColorScheme(*w.lblBusy);
        EXPECT_EQ(w.cmdStop->BackColor(), c.back) << c.green;
        EXPECT_EQ(w.lblBusy->BackColor(), c.back) << c.green;
        EXPECT_EQ(w.lblBusy->ForeColor(), c.labelText) << c.green;
        // Both scheme colours count as active; the plain button face does not.
        EXPECT_TRUE(IsActiveColor(w.cmdStop->BackColor()));
    }
    EXPECT_FALSE(IsActiveColor(vb::vbButtonFace));
}

TEST_F(BcUtilities, StayOnTopFollowsTheStoredChoices) {
    auto& w = vb::Form<TestWindow>();
    w.Load();
    auto& log = vb::Form<frmLog>();
    log.Load();
    struct Case {
        const char* main;
        const char* log;
        bool mainOnTop, logOnTop;
    };
    // Only "True" turns on stay-on-top for the main window. The log window also accepts "1". Empty
    // or unrecognised values mean off.
    for (const Case& c : {Case{"True", "False", true, false}, Case{"False", "True", false, true},
                          Case{"", "1", false, true}, Case{"maybe", "False", false, false}}) {
        SaveRegSetting(keys::frmMainOnTop, c.main);
        SaveRegSetting(keys::frmLogOnTop, c.log);
        SetMainOnTop();
        SetLogOnTop();
        EXPECT_EQ(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.mainOnTop) << c.main;
        EXPECT_EQ(log.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.logOnTop) << c.log;
    }
}

TEST_F(BcUtilities, TheFolderTestLeavesTheUsersFilesAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A user's file already sits in the folder under the name the test might use. The test checks
    // that it is neither overwritten nor removed.
    QFile mine(dir.filePath("testfile.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("my notes");
    mine.close();

    struct Case {
        QString folder;
        bool writable;
    };
    // A folder path with or without a trailing slash, or written with backslashes, is writable. A
    // missing folder, a file's path and an empty string are not.
    const Case cases[] = {
        {dir.path(), true},
        {dir.path() + "/", true},
        {QString(dir.path()).replace('/', '\\'), true},
        {dir.path() + "/missing", false},
        {mine.fileName(), false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestFolderWritable(c.folder), c.writable) << c.folder.toStdString();
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "my notes");
    // Only the user's file remains, so the probe leaves nothing behind, not even a hidden file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"testfile.txt"});
    // Probing the missing folder must not create it.
    EXPECT_FALSE(QDir(dir.path() + "/missing").exists());
}
