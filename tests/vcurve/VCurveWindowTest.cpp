// The V-curve window: its stored settings, load and unload, input handling, the range control
// in the window (its wait, guard and messages) and the mirroring with the main window.

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modNightVision.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FreshSystem.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestFiles.h"
#include "vcurve/VCurveFocuser.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmVCurve.h"

namespace {

// The part of the main window that the V-curve window reaches by name. Its sub-frame box
// copies every change back, as the main window does.
class MainStandIn : public vb::VbForm {
    Q_OBJECT
  public:
    // Each control is created under the name the V-curve window looks it up by. The form itself is
    // named "frmMain" so that vb::Forms::Find reaches it.
    MainStandIn() : vb::VbForm("frmMain") {
        optIn = new vb::VbOptionButton(this, "optIn", "In");
        optOut = new vb::VbOptionButton(this, "optOut", "Out");
        txtBestFocus = new vb::VbTextBox(this, "txtBestFocus");
        txtSubFrameWidth = new vb::VbTextBox(this, "txtSubFrameWidth");
        cmdPause = new vb::VbCommandButton(this, "cmdPause", "Pause");
        // Each change is counted first. The text is pushed into the V-curve window's txtFrameWidth
        // only while that window is loaded, so the round trip from that window ends after one
        // pass.
        txtSubFrameWidth->OnChange([this] {
            ++frameWidthChanges;
            if (auto* box =
                    vb::FindControl<vb::VbTextBox>(vb::Forms::Find("frmVCurve"), "txtFrameWidth");
                box && IsFormLoaded("frmVCurve"))
                box->SetText(txtSubFrameWidth->Text());
        });
    }
    vb::VbOptionButton *optIn, *optOut;
    vb::VbTextBox *txtBestFocus, *txtSubFrameWidth;
    vb::VbCommandButton* cmdPause;
    // Counts how often txtSubFrameWidth's change handler ran; a case resets it before it counts.
    int frameWidthChanges = 0;
};

class VCurveWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        kvtest::UseFreshSystemFile(home.path());
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        // Out is the direction in which the typed range runs upward (4000 to 6000 in the
        // typed-range case).
        main.optOut->SetValue(true);
        main.txtBestFocus->SetText("4321");
        boolSimulationMode = false;
        boolOperationFailed = false;
        // A case before may have made the program's own main window (the night colours read
        // it), which would be found by name before the stand-in: it goes by another name
        // while this case runs.
        earlierMain = vb::Forms::Find("frmMain");
        if (earlierMain == &main) earlierMain = nullptr;
        if (earlierMain) earlierMain->setObjectName("frmMain (an earlier case's)");
    }
    // The earlier main window gets its name back before every form is unloaded. Pending clock
    // calls are cancelled so that a CallAfter made in one case cannot fire in the next.
    void TearDown() override {
        if (earlierMain) earlierMain->setObjectName("frmMain");
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        ResetVCurveFocuserLink();
        ResetVCurveState();
    }
    // A simulated focuser connected, travel 0 to 10000.
    static void ConnectFocuser(bool absolute = true, bool connected = true) {
        // The absolute flag sets both the lower end of the travel and what FocuserIsAbsolute
        // reports. The position always reads 5000.
        VCurveFocuserLink link;
        link.FocuserConnected = [connected] { return connected; };
        link.GetFocuserMaxTravel = [] { return 10000; };
        link.GetFocuserMinTravel = [absolute] { return absolute ? 0 : -2000000000; };
        link.FocuserIsAbsolute = [absolute] { return absolute; };
        link.GetFocuserPosition = [] { return 5000; };
        InstallVCurveFocuserLink(link);
    }
    // "<absent>" is returned for a missing key, which tells a key that was never written apart
    // from an empty value.
    QString Stored(const char* key) {
        return iniGetData("Config", key, "<absent>", strSystemPath + strSystemFileName);
    }
    // Gives the range in a fixed order: centre, half width, initial, final, increment, number of
    // steps, which is the order the expected lists are written in.
    QStringList Range() const {
        return {f.txtCenter->Text(),
                f.txtHalfWidth->Text(),
                f.txtInitialFocusPosition->Text(),
                f.txtFinalFocusPosition->Text(),
                f.txtIncrement->Text(),
                f.txtNumSteps->Text()};
    }
    // Nothing is saved unless KV_VCURVE_SNAPSHOTS names a folder; then the window is saved there
    // as <name>.png.
    void Snapshot(const char* name) {
        const QString folder = qEnvironmentVariable("KV_VCURVE_SNAPSHOTS");
        if (!folder.isEmpty()) f.grab().save(QDir(folder).filePath(QString(name) + ".png"));
    }

    QTemporaryDir home;
    kvtest::FakeServices services;
    MainStandIn main;
    vb::VbForm* earlierMain = nullptr;
    // A reference to the program-wide form instance. Whatever a case leaves in it lasts until
    // TearDown's UnloadAll.
    frmVCurve& f = vb::Form<frmVCurve>();
};

}  // namespace

// With no keys in the fresh System file every box shows its default. The centre comes from the
// main window's best focus, which SetUp sets to 4321.
TEST_F(VCurveWindow, AFileWithoutTheKeysOpensWithTheDefaults) {
    f.Show();
    EXPECT_EQ(f.txtFrameWidth->Text(), "100");
    EXPECT_EQ(f.txtHalfWidth->Text(), "1500");
    EXPECT_EQ(f.txtIncrement->Text(), "100");
    EXPECT_EQ(f.txtImages_Step->Text(), "1");
    EXPECT_EQ(f.txtHighHFDLimit->Text(), "999999");
    EXPECT_EQ(f.txtLowHFDLimit->Text(), "0.0001");
    EXPECT_EQ(f.txtRepeatCount->Text(), "1");
    EXPECT_EQ(f.txtCenter->Text(), "4321");
    EXPECT_TRUE(services.popups.isEmpty());
    EXPECT_FALSE(f.txtInitialFocusPosition->Enabled());
    EXPECT_FALSE(f.cmdStop->Enabled());
    EXPECT_FALSE(main.cmdPause->Enabled());
    EXPECT_FALSE(f.cmdSaveProfileData->isVisibleTo(&f));
    EXPECT_FALSE(f.fraFitLineLimits->isVisibleTo(&f));

    // Closing unchanged writes no [Config] key, only the place and the repeat count.
    f.Unload(vb::vbFormControlMenu);
    EXPECT_EQ(Stored("VcurveHalfWidth"), "<absent>");
    EXPECT_EQ(services.settings.value("VCurveRepeatCount"), "1");
    EXPECT_TRUE(services.settings.contains("VCurveTop"));
}

// The file stores limits 12 and 3, yet the window shows and writes back its fixed limits. A
// VCurveTop that is not a number must not stop the load.
TEST_F(VCurveWindow, StoredLimitsAreLockedAndAChangeIsWrittenAtClose) {
    kvtest::WriteBytes(strSystemPath + strSystemFileName,
                       "[Config]\r\nHighHFDLimit=12\r\nLowHFDLimit=3\r\nVcurveHalfWidth=800\r\n"
                       "[Data]\r\n");
    services.settings["VCurveTop"] = "not a number";
    ConnectFocuser();
    f.Show();
    EXPECT_EQ(f.txtHighHFDLimit->Text(), "999999");
    EXPECT_EQ(f.txtLowHFDLimit->Text(), "0.0001");
    EXPECT_EQ(f.txtHalfWidth->Text(), "800");
    f.txtHalfWidth->SetText("900");
    f.Unload(vb::vbFormControlMenu);
    // A single edit makes the close write every [Config] key, including the defaults that were
    // left unchanged.
    EXPECT_EQ(Stored("VcurveHalfWidth"), "900");
    EXPECT_EQ(Stored("HighHFDLimit"), "999999");
    EXPECT_EQ(Stored("LowHFDLimit"), "0.0001");
    EXPECT_EQ(Stored("SubFrameWidth"), "100");
    EXPECT_EQ(Stored("VcurveStepIncr"), "100");
    EXPECT_EQ(Stored("VcurveImages_Step"), "1");
}

TEST_F(VCurveWindow, TypedRangeWithTheSimulatedFocuser) {
    ConnectFocuser();
    f.Show();
    f.txtIncrement->SetText("50");
    f.txtCenter->SetText("5000");
    f.txtHalfWidth->SetText("1000");
    // Centre 5000 with half width 1000 gives 4000 to 6000; 2000 / 50 = 40 steps.
    EXPECT_EQ(Range(), (QStringList{"5000", "1000", "4000", "6000", "50", "40"}));
    // The direction In from the main window turns the run round.
    main.optIn->SetValue(true);
    // A change of direction in the main window shows only after UpdatePositionControl. The ends
    // swap and the increment changes sign, while the step count stays at 40.
    f.UpdatePositionControl();
    EXPECT_EQ(Range(), (QStringList{"5000", "1000", "6000", "4000", "-50", "40"}));
    EXPECT_TRUE(services.popups.isEmpty());
    Snapshot("vcurve-window-day");
    boolNightVision = true;
    // The night colours are taken on load, so the window is unloaded and shown again.
    f.Unload();
    f.Show();
    Snapshot("vcurve-window-night");
    boolNightVision = false;
}

TEST_F(VCurveWindow, MessagesAreHeldBackWhileProgramCodeWrites) {
    ConnectFocuser();
    f.Show();
    for (bool suppressed : {true, false}) {
        // The setup writes are suppressed too, and their popups are cleared, so that only the
        // write below can pop up.
        boolSuppressVCurveRangeMessages = true;
        f.txtIncrement->SetText("50");
        f.txtCenter->SetText("5000");
        f.txtHalfWidth->SetText("1000");
        services.popups.clear();
        // Out from 8600: the end 10600 lies beyond the travel, so the range is recentred.
        boolSuppressVCurveRangeMessages = suppressed;
        // The start 8600 is kept and the range ends at the travel's 10000, so the centre becomes
        // 9300 and the half width 700; 1400 / 50 = 28 steps.
        f.txtCenter->SetText("9600");
        // Cleared right after the write so that no later write stays silenced.
        boolSuppressVCurveRangeMessages = false;
        EXPECT_EQ(Range(), (QStringList{"9300", "700", "8600", "10000", "50", "28"})) << suppressed;
        EXPECT_EQ(services.popups.size(), suppressed ? 0 : 1) << suppressed;
    }
}

TEST_F(VCurveWindow, ACallDuringTheWaitChangesNothing) {
    ConnectFocuser();
    f.Show();
    f.txtIncrement->SetText("50");
    f.txtCenter->SetText("5000");
    f.txtHalfWidth->SetText("1000");
    const QStringList before = Range();
    // During the next call's wait the fields change; a call made then returns at once.
    bool nestedReturned = false;
    // Fires 500 ms into the wait of the outer UpdatePositionControl below.
    vb::Clock::Instance().CallAfter(500, [&] {
        f.optEndPoints->SetValue(true);
        const double t0 = vb::Clock::Instance().NowMs();
        f.UpdatePositionControl();
        // A nested call that returns at once leaves the test clock where it was.
        nestedReturned = vb::Clock::Instance().NowMs() == t0;
        EXPECT_EQ(Range(), before);
    });
    const double start = vb::Clock::Instance().NowMs();
    f.UpdatePositionControl();
    // The outer call still waits its full time, at least 1000 ms on the test clock.
    EXPECT_GE(kvtest::MsSince(start), 1000);
    EXPECT_TRUE(nestedReturned);
}

TEST_F(VCurveWindow, FrameWidthReachesTheMainWindowAndComesBackOnce) {
    f.Show();
    main.frameWidthChanges = 0;
    // The value goes to the main window's box, whose handler writes it back here. Only one change
    // is seen on the main side, and the value settles at 150.
    f.txtFrameWidth->SetText("150");
    EXPECT_EQ(main.txtSubFrameWidth->Text(), "150");
    EXPECT_EQ(main.frameWidthChanges, 1);
    EXPECT_EQ(f.txtFrameWidth->Text(), "150");
    EXPECT_TRUE(f.boolVCurveSettingsChanged);
}

TEST_F(VCurveWindow, MinusIsTypedOnlyForARelativeFocuser) {
    for (bool absolute : {true, false}) {
        // The focuser is left disconnected; only the absolute flag differs between the passes.
        ConnectFocuser(absolute, false);
        f.Show();
        f.txtCenter->SetText("");
        f.txtCenter->setFocus();
        // keyClicks sends real key events, so the window's key filtering runs, which SetText would
        // bypass.
        QTest::keyClicks(f.txtCenter, "-12");
        EXPECT_EQ(f.txtCenter->Text(), absolute ? "12" : "-12") << absolute;
        // Unloaded so that the next pass's Show loads again with the new link.
        f.Unload();
    }
}

// No focuser is connected; with simulation mode on, the centre is not the main window's 4321, and
// the fill counts as a settings change.
TEST_F(VCurveWindow, SimulationModeWithoutAFocuserCentresOnTheDefault) {
    boolSimulationMode = true;
    f.Show();
    EXPECT_EQ(f.txtCenter->Text(), "10561");
    EXPECT_TRUE(f.boolVCurveSettingsChanged);
}

TEST_F(VCurveWindow, TheCloseBoxIsRefusedDuringARun) {
    f.Show();
    // A red start button is taken as a run in progress: the close is refused and services.stop is
    // set.
    f.cmdStartVSequence->SetBackColor(vb::vbRed);
    services.stop = false;
    EXPECT_FALSE(f.Unload(vb::vbFormControlMenu));
    EXPECT_TRUE(f.IsLoaded());
    EXPECT_TRUE(services.stop);
    f.cmdStartVSequence->SetBackColor(vb::vbButtonFace);
    // boolVCurveRunning alone also refuses the close; once both are cleared, the close goes
    // through.
    boolVCurveRunning = true;
    EXPECT_FALSE(f.Unload(vb::vbFormControlMenu));
    boolVCurveRunning = false;
    EXPECT_TRUE(f.Unload(vb::vbFormControlMenu));
}

TEST_F(VCurveWindow, KeysInTheFocusBoxAndTheLockedLimits) {
    f.Show();
    f.txtFocusPosition->SetText("5000");
    f.txtFocusPosition->setFocus();
    // Keys typed into the focus box are dropped, so the text stays 5000.
    QTest::keyClicks(f.txtFocusPosition, "12");
    EXPECT_EQ(f.txtFocusPosition->Text(), "5000");
    // The spin clicks on the locked limits leave both texts unchanged.
    f.updHighHFRLimit_UpClick();
    f.updLowHFRLimit_DownClick();
    EXPECT_EQ(f.txtHighHFDLimit->Text(), "999999");
    EXPECT_EQ(f.txtLowHFDLimit->Text(), "0.0001");
}

#include "VCurveWindowTest.moc"
