// Window arrangements: the user's, launching and wizard sets saved from and restored to the
// desktop model's outside windows and the program's own windows, and the default layout.

#include "app/frmLog.h"
#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/frmPopupMsg.h"
#include "app/modWindowArrangement.h"
#include "focus/FocusWindows.h"
#include "focus/frmFocusHistogram.h"
#include "focus/frmFocusPlot.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/FormPlacement.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"
#include "tests/devices/camera/CameraLinkFixture.h"
#include "vcurve/frmVCurve.h"

using namespace cameratest;

namespace {

struct Rect {
    int32_t left, top, width, height;
    bool operator==(const Rect&) const = default;
};
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << ")";
}

class Arrangement : public CameraLinkTest {
  protected:
    void SetUp() override {
        CameraLinkTest::SetUp();
        strFocuserProgID = "FocusSim.Focuser";
        vb::Form<frmMain>();
        vb::Form<frmMini>();
        vb::Form<frmLog>();
        vb::Form<frmPopupMsg>();
        vb::Form<frmVCurve>();
    }
    static Rect RectOf(win::HWND h) {
        Rect r{};
        GetWindowRectTwips(h, r.left, r.top, r.width, r.height);
        return r;
    }
    static void Place(win::HWND h, const Rect& r) {
        MoveWindowTwips(h, r.left, r.top, r.width, r.height);
    }
    static Rect RectOf(const vb::VbForm& f) {
        return {vb::CLng(f.Left()), vb::CLng(f.Top()), vb::CLng(f.Width()), vb::CLng(f.Height())};
    }
    // The RoboFocus control program's window, as the desktop shows it.
    static win::HWND RoboFocusWindow() {
        win::WindowParams params;
        params.className = "ThunderRT6FormDC";
        params.text = "RoboFocus 3.0";
        params.threadId = 900;
        params.processId = 1900;
        params.rect = {10, 20, 300, 120};
        return win::Desktop::Instance().CreateWindow(params);
    }
    static void UseRoboFocus(bool throughMaxImDriver) {
        strFocuserProgID = "RoboFocus.Focuser";
        Services().SaveProfileValue("UseMaxImRoboFocusDriver",
                                    throughMaxImDriver ? "True" : "False");
    }
    QString Setting(const char* name) const { return services.settings.value(name, "<absent>"); }
};

}  // namespace

TEST_F(Arrangement, TheUsersSetRoundTripsEveryWindowThatTakesPart) {
    UseMaxIm("4.62");  // a camera program with a camera dialog of its own
    UseRoboFocus(false);
    const win::HWND robo = RoboFocusWindow();
    const win::HWND maximMain = sim::MaxIm().MainWindow();
    const win::HWND maximDialog = sim::MaxIm().CameraWindow();
    const Rect roboAt{150, 300, 4500, 1500}, mainAt{1500, 1200, 9000, 6000},
        dialogAt{3000, 2400, 5400, 3000};
    Place(robo, roboAt);
    Place(maximMain, mainAt);
    Place(maximDialog, dialogAt);

    frmMain& main = vb::Form<frmMain>();
    frmLog& log = vb::Form<frmLog>();
    frmMini& mini = vb::Form<frmMini>();
    main.Show();
    main.Move(600, 450);
    log.Show();
    log.Move(300, 1500, 5805, 3000);
    mini.Show();
    mini.showMinimized();  // a minimised window is not saved
    const Rect mainForm = RectOf(main), logForm = RectOf(log);

    SaveMyWindowArrangement();
    EXPECT_EQ(Setting("MyWindowsArrangementIsSaved"), "True");
    EXPECT_EQ(Setting("MyMiniWindowArrangementIsSaved"), "<absent>");
    EXPECT_EQ(Setting("MyVCurveWindowArrangementIsSaved"), "<absent>");  // not loaded

    // Everything moves away, and comes back.
    for (win::HWND h : {robo, maximMain, maximDialog}) Place(h, {0, 0, 3000, 1800});
    main.Move(3000, 3000);
    log.Move(900, 900, 4000, 2000);
    RestoreMyExternalWindows();
    RestoreMyFormArrangement();
    EXPECT_EQ(RectOf(robo), roboAt);
    EXPECT_EQ(RectOf(maximMain), mainAt);
    EXPECT_EQ(RectOf(maximDialog), dialogAt);
    EXPECT_EQ(RectOf(main), mainForm);
    EXPECT_EQ(RectOf(log), logForm);

    // Through the camera program's RoboFocus driver, the RoboFocus window stays where it is.
    UseRoboFocus(true);
    Place(robo, {0, 0, 3000, 1800});
    RestoreMyExternalWindows();
    EXPECT_EQ(RectOf(robo), (Rect{0, 0, 3000, 1800}));
}

TEST_F(Arrangement, TheLaunchingSetSkipsTinyWindowsAndTheNewerCameraDialog) {
    UseMaxIm("5.24");  // the camera dialog is part of the main window now
    UseRoboFocus(true);
    RoboFocusWindow();
    const win::HWND maximMain = sim::MaxIm().MainWindow();
    const Rect mainAt{750, 600, 9000, 6000};
    Place(maximMain, mainAt);

    SaveLaunchingWindowArrangement();
    EXPECT_EQ(Setting("MyMaxImLaunchingMainLeft"), "750");
    EXPECT_EQ(Setting("MyMaxImLaunchingMainWindowArrangementIsSaved"), "True");
    EXPECT_EQ(Setting("MyMaxImLaunchingCCDWindowArrangementIsSaved"), "<absent>");
    EXPECT_EQ(Setting("MyRoboFocusLaunchingWindowArrangementIsSaved"), "<absent>");

    Place(maximMain, {0, 0, 4500, 3000});
    RestoreLaunchingWindowArrangement();
    EXPECT_EQ(RectOf(maximMain), mainAt);

    // A window of 20 twips or less is not kept; in the user's set the main window still is.
    services.settings.clear();
    Place(maximMain, {750, 600, 15, 6000});
    SaveLaunchingWindowArrangement();
    EXPECT_EQ(Setting("MyMaxImLaunchingMainWindowArrangementIsSaved"), "<absent>");
    SaveMyWindowArrangement();
    EXPECT_EQ(Setting("MyMaxImMainWidth"), "15");
}

TEST_F(Arrangement, TheWizardSetIsWhatTheWizardLayoutRestores) {
    UseCCDSoft();
    const win::HWND ccdsoft = GetCCDSoftWindow();
    const win::HWND control = GetCCDSoftCameraControlWindow();
    ASSERT_NE(ccdsoft, 0);
    ASSERT_NE(control, 0);
    const Rect softAt{300, 450, 7500, 5250}, controlAt{4500, 300, 6000, 4500};
    Place(ccdsoft, softAt);
    Place(control, controlAt);
    frmMain& main = vb::Form<frmMain>();
    main.Show();
    main.Move(1200, 900);
    const Rect mainForm = RectOf(main);
    SaveWizardWindowArrangement();
    EXPECT_EQ(Setting("MyWizardMainWindowArrangementIsSaved"), "True");
    EXPECT_EQ(Setting("MyCCDSoftWizardMainWindowArrangementIsSaved"), "True");
    EXPECT_EQ(Setting("MyWindowsArrangementIsSaved"), "<absent>");

    Place(ccdsoft, {0, 0, 3000, 3000});
    Place(control, {0, 0, 3000, 3000});
    main.Move(0, 0);
    const win::WorkArea area = win::WorkAreaTwips();
    int32_t h = vb::CLng(area.height), w = vb::CLng(area.width), t = vb::CLng(area.top),
            l = vb::CLng(area.left);
    ArrangeWizardWindows(h, w, t, l);
    EXPECT_EQ(RectOf(ccdsoft), softAt);
    EXPECT_EQ(RectOf(control), controlAt);
    EXPECT_EQ(RectOf(main), mainForm);
    // The windows without a wizard place take the default layout: the log reaches the bottom,
    // since the camera window was restored (no half height taken).
    frmLog& log = vb::Form<frmLog>();
    EXPECT_TRUE(log.isVisible());
    EXPECT_EQ(vb::CLng(log.Height()), h);
}

TEST_F(Arrangement, TheDefaultLayoutFollowsTheWorkArea) {
    UseMaxIm("5.24");
    const win::WorkArea area = win::WorkAreaTwips();
    const int32_t L = vb::CLng(area.left), T = vb::CLng(area.top), W = vb::CLng(area.width),
                  H = vb::CLng(area.height);
    frmMain& main = vb::Form<frmMain>();
    frmVCurve& vcurve = vb::Form<frmVCurve>();
    frmLog& log = vb::Form<frmLog>();
    vcurve.Load();
    log.Load();
    // Windows small enough for the test screen; the log wider than the room left of the
    // V-curve window.
    main.Move(0, 0, 3000, 2400);
    vcurve.Move(0, 0, 3000, 2400);
    log.Move(0, 0, 20000, 2000);

    ArrangeWindows();
    const int32_t half = CameraWindowHeight(H);
    const int32_t mainW = vb::CLng(main.Width()), vcW = vb::CLng(vcurve.Width());
    EXPECT_EQ(RectOf(sim::MaxIm().MainWindow()), (Rect{L, T + H - half, W - mainW - vcW, half}));
    EXPECT_EQ(vb::CLng(main.Left()), W + L - mainW);
    EXPECT_EQ(vb::CLng(main.Top()), T);
    EXPECT_EQ(main.SSTab1->currentIndex(), 0);
    EXPECT_EQ(vb::CLng(vcurve.Left()), W + L - mainW - vcW);
    const frmPopupMsg& popup = vb::Form<frmPopupMsg>();
    EXPECT_EQ(vb::CLng(popup.Top()), vb::CLng(main.Top() + main.Height()));
    EXPECT_EQ(Setting("PopupMsgTop").toDouble(), popup.Top());
    const frmMini& mini = vb::Form<frmMini>();
    EXPECT_EQ(vb::CLng(mini.Left()), W + L - vb::CLng(mini.Width()));
    EXPECT_EQ(RectOf(log), (Rect{L, T, vb::CLng(vcurve.Left()) - L, H - half}));
    EXPECT_TRUE(services.popups.isEmpty()) << services.popups.join("|").toStdString();
}

TEST_F(Arrangement, TheLayoutArithmetic) {
    // Half the height, halves to the even twip, at least 4500.
    const std::pair<int32_t, int32_t> heights[] = {
        {12000, 6000}, {12001, 6000}, {12003, 6002}, {8000, 4500}, {9001, 4500}};
    for (const auto& [height, half] : heights)
        EXPECT_EQ(CameraWindowHeight(height), half) << height;
    // The log ends at the V-curve window's left when it reaches past it, else it is 5805.
    EXPECT_EQ(DefaultLogWidth(9000, 0, 6000), 6000);
    EXPECT_EQ(DefaultLogWidth(3000, 0, 6000), 5805);
    EXPECT_EQ(DefaultLogWidth(3000, 0, 4000), 5805);  // whether or not it fits
    EXPECT_EQ(DefaultLogWidth(5000, 1200, 6000), 4800);
}

TEST_F(Arrangement, AnOwnWindowSavedOffTheScreenComesBackWithinReach) {
    frmLog& log = vb::Form<frmLog>();
    log.Load();
    services.settings["MyLogWindowArrangementIsSaved"] = "True";
    services.settings["MyLogLeft"] = "900000";
    services.settings["MyLogTop"] = "-60000";
    services.settings["MyLogHeight"] = "3000";
    services.settings["MyLogWidth"] = "5805";
    RestoreMyFormArrangement();
    const win::WorkArea area = win::WorkAreaTwips();
    EXPECT_GE(log.Left(), area.left);
    EXPECT_LE(log.Left() + log.Width(), area.left + area.width + 15);
    EXPECT_GE(log.Top(), area.top);
    EXPECT_NEAR(log.Height(), 3000, 15);
    EXPECT_NEAR(log.Width(), 5805, 15);
}

namespace {

// The program's place for a window as it loads, at a spot of the test's own, so that a
// window's Form_Load shows whether it keeps that place or takes one of the settings'.
class OpeningPlace : public Arrangement {
  protected:
    static constexpr QPoint kProgramsPlace{123, 77};  // pixels
    void SetUp() override {
        Arrangement::SetUp();
        vb::Form<frmFocusPlot>();
        vb::Form<frmFocusHistogram>();
        vb::SetLoadPlacement([](vb::VbForm& f) {
            if (f.Name() != "frmMain") f.move(kProgramsPlace);
        });
    }
    void TearDown() override {
        vb::SetLoadPlacement(nullptr);
        Arrangement::TearDown();
    }
};

}  // namespace

TEST_F(OpeningPlace, AWindowNeverPlacedOpensAtTheProgramsPlaceAndAStoredPlaceStays) {
    struct Case {
        const char* form;
        const char* topSetting;
        const char* leftSetting;
        std::function<void()> open;  // as the program opens it
    };
    const std::vector<Case> cases = {
        {"frmLog", "LogTop", "LogLeft", [] { vb::Form<frmLog>().Show(); }},
        {"frmVCurve", "VCurveTop", "VCurveLeft", [] { vb::Form<frmVCurve>().Show(); }},
        // A focus run loads the graphs hidden and shows them later.
        {"frmFocusPlot", "MyFocusPlotTop", "MyFocusPlotLeft",
         [] {
             PrepareFocusPlot(true);
             ShowFocusPlotWindow();
         }},
        {"frmFocusHistogram", "MyFocusHistogramTop", "MyFocusHistogramLeft",
         [] {
             ClearFocusHistogram();
             ShowFocusHistogramWindow();
         }},
    };
    for (const Case& c : cases) {
        vb::VbForm& form = *vb::Forms::Find(c.form);
        services.settings.remove(c.topSetting);
        services.settings.remove(c.leftSetting);
        c.open();
        EXPECT_EQ(form.pos(), kProgramsPlace) << c.form << ": never placed";
        // It stores no place that would stand for the user's at the next start.
        EXPECT_EQ(services.settings.value(c.topSetting), "") << c.form;
        EXPECT_EQ(services.settings.value(c.leftSetting), "") << c.form;
        form.Unload();

        services.settings[c.topSetting] = "1500";
        services.settings[c.leftSetting] = "2250";
        c.open();
        EXPECT_EQ(vb::CLng(form.Top()), 1500) << c.form << ": stored";
        EXPECT_EQ(vb::CLng(form.Left()), 2250) << c.form << ": stored";
        form.Unload();
    }
}
