// The telescope window's calibration fields, flips and arrows, its manual slews, park and
// the star centring, with the simulated telescope and MaxIm and a Find scripted by the test.

#include <QImage>
#include <cmath>

#include "app/modUtilityWindows.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/core/CameraCalibration.h"
#include "platform/sim/MaxImSim.h"
#include "platform/vb/Colors.h"
#include "starmeasure/core/modHFR.h"
#include "tests/support/TestClock.h"
#include "tests/telescope/TelescopeWindowFixture.h"

namespace telescopewindowtest {
namespace {

// Line break that the popup texts put between their parts. Expected popups are built with it, as
// in the north-beyond-the-pole test.
const QString kBr = "\r\n";

// Fixture shared by the slew, park, centring and training tests. It resets the simulated
// observatory with a 765 x 510 camera before each test and clears the globals those tests set once
// each test ends.
class SlewWindow : public TelescopeWindowTest {
  protected:
    void SetUp() override {
        TelescopeWindowTest::SetUp();
        sim::WorldConfig config;
        // An odd width puts the frame's middle on a half pixel, 382.5, so the centring test can
        // tell which way it is rounded. The height of 510 gives 255 exactly.
        config.camera.widthPx = 765;
        config.camera.heightPx = 510;
        sim::ResetObservatory(config);
        StoreWorldSite();
        services.settings["TelescopePollingRate"] = "0";  // the tests read the mount
    }
    // These globals live outside the fixture, so they are reset here. Otherwise a camera link,
    // held imaging settings, a star radius or the scripted-centring flag would carry into the next
    // test.
    void TearDown() override {
        ResetCameraLink();
        ResetImagingSoftwareSettings();
        sngHFR = 0;
        boolScriptedCenterStar = false;
        TelescopeWindowTest::TearDown();
    }
    // Uses EXPECT rather than ASSERT: gtest's ASSERT macros can only be used in functions
    // returning void, and this one returns the window.
    frmTelescope& Load() {
        frmTelescope& w = Loaded();
        EXPECT_TRUE(TelescopeIsConnected());
        return w;
    }
    // Where the driver says the mount is, taken as the place given.
    static void SyncTo(double raHours, double decDeg) {
        objTelescopeDriver->SyncToCoordinates(raHours, decDeg);
    }
    // The order matters here. strImagingSoftware is chosen first, then both MaxIm objects are
    // created and the link enabled. After that the test clock moves 2000 ms on, before the test
    // goes on to load the window.
    static void ConnectMaxIm() {
        strImagingSoftware = kMaxIm;
        objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
        objMaxImApplication =
            vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
        objMaxImCamera->SetLinkEnabled(true);
        vb::Clock::Instance().Advance(2000);
    }
    // Find: the star at (x, y) with a radius, or none for radius 0; notes whether the
    // camera settings were held while it ran.
    void ScriptFind(float x, float y, float hfr) {
        // Replaces the main window's Find. Each click counts one Find and reports the captured
        // place and radius. It also records whether SavedMaxImSettings was held at that moment, so
        // tests can check the window brackets Find with the camera settings.
        vb::Form<frmMain>().cmdFindStar->OnClick([this, x, y, hfr] {
            ++finds;
            settingsHeldDuringFind = SavedMaxImSettings.IsSaved;
            sngStarXCenter = x;
            sngStarYCenter = y;
            sngHFR = hfr;
        });
    }
    QString Setting(const char* name) const { return services.settings.value(name); }

    int finds = 0;
    bool settingsHeldDuringFind = false;
};

// ---- The calibration fields ----

TEST_F(SlewWindow, LoadShowsTheDefaultCalibrationNorthUpEastLeft) {
    frmTelescope& w = Load();
    // Defaults shown when nothing is stored: 1 arcsec per pixel, angle 0, a 4 arcmin calibration
    // slew and a 60 arcsec manual slew.
    EXPECT_EQ(w.txtImageScale->Text(), "1.0000");
    EXPECT_EQ(w.txtOrientation->Text(), "0.000");
    EXPECT_EQ(w.txtCalSlewDistance->Text(), "4");
    EXPECT_EQ(w.txtSlewAmount->Text(), "60");
    EXPECT_EQ(w.chkFlipLeftToRight->Value(), vb::vbUnchecked);
    // The arrows: lines from the centre, N up and E left (picture Y grows downwards).
    std::vector<vb::DrawOp> lines;
    // Only the line ops are kept, so the count below checks the two arrows and nothing else that
    // is drawn.
    for (const vb::DrawOp& op : w.picCameraOrientation->DisplayList())
        if (op.kind == vb::DrawOp::Line) lines.push_back(op);
    ASSERT_EQ(lines.size(), 2u);
    // The first arrow ends at (0, -1), straight up, and the second at (-1, 0), straight left.
    EXPECT_NEAR(lines[0].x2, 0, 1e-12);
    EXPECT_NEAR(lines[0].y2, -1, 1e-12);
    EXPECT_NEAR(lines[1].x2, -1, 1e-12);
    EXPECT_NEAR(lines[1].y2, 0, 1e-12);
}

TEST_F(SlewWindow, LoadSetsTheStoredFlipsWithoutFlipping) {
    // 30 degrees, mirrored, flipped left to right.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // Stored to 8 decimals, as the window writes them; the check at the end compares the stored
    // text unchanged.
    services.settings["XPixelsPerArcSecRA"] = QString::number(c, 'f', 8);
    services.settings["YPixelsPerArcSecRA"] = QString::number(-s, 'f', 8);
    services.settings["XPixelsPerArcSecDec"] = QString::number(-s, 'f', 8);
    services.settings["YPixelsPerArcSecDec"] = QString::number(-c, 'f', 8);
    services.settings["FlipLeftToRight"] = "1";
    frmTelescope& w = Load();
    EXPECT_EQ(w.chkFlipLeftToRight->Value(), vb::vbChecked);
    EXPECT_EQ(w.txtOrientation->Text(), "30.000");
    EXPECT_EQ(w.txtImageScale->Text(), "1.0000");
    EXPECT_NEAR(w.Calibration().xPixelsPerArcSecRA, c, 1e-8);
    // If setting the stored box had run the flip, this entry would now hold the negated value, as
    // the next test shows for a real flip.
    EXPECT_EQ(Setting("XPixelsPerArcSecRA"), QString::number(c, 'f', 8));
}

TEST_F(SlewWindow, FlipsMirrorTheMatrixAndTheAngle) {
    frmTelescope& w = Load();
    w.txtOrientation->SetText("30");
    // A copy taken before any flip, so each flip can be compared with the unflipped matrix.
    const telescopecore::PixelCalibration at30 = w.Calibration();
    // Two left-right flips give back matrix and text.
    w.chkFlipLeftToRight->SetValue(vb::vbChecked);
    // A left-right flip mirrors the angle: 30 becomes -30.
    EXPECT_EQ(w.txtOrientation->Text(), "-30.000");
    EXPECT_EQ(Setting("FlipLeftToRight"), "1");
    // The flip negates the stored RA X entry.
    EXPECT_EQ(Setting("XPixelsPerArcSecRA"), QString::number(-at30.xPixelsPerArcSecRA, 'f', 8));
    w.chkFlipLeftToRight->SetValue(vb::vbUnchecked);
    EXPECT_EQ(w.txtOrientation->Text(), "30.000");
    // Exact equality is fine here, since changing a sign twice in floating point gives back the
    // same value.
    EXPECT_EQ(w.Calibration().xPixelsPerArcSecRA, at30.xPixelsPerArcSecRA);
    EXPECT_EQ(Setting("FlipLeftToRight"), "0");
    // Top to bottom: 30 becomes 150; the box set to the value it has flips nothing.
    w.chkFlipTopToBot->SetValue(vb::vbChecked);
    // Set again to the value it already has: no second flip, so the angle stays at 150 rather than
    // going back to 30.
    w.chkFlipTopToBot->SetValue(vb::vbChecked);
    // A top-to-bottom flip gives 180 - 30 = 150.
    EXPECT_EQ(w.txtOrientation->Text(), "150.000");
    EXPECT_EQ(w.Calibration().yPixelsPerArcSecRA, -at30.yPixelsPerArcSecRA);
    EXPECT_EQ(Setting("FlipTopToBot"), "1");
    // An angle field without a number counts as 0.
    w.txtOrientation->SetText("");
    // With the field empty the angle counts as 0, so unticking gives 180 - 0 = 180.
    w.chkFlipTopToBot->SetValue(vb::vbUnchecked);
    EXPECT_EQ(w.txtOrientation->Text(), "180.000");
}

TEST_F(SlewWindow, TypedScaleAndAngleRebuildTheMatrix) {
    frmTelescope& w = Load();
    w.txtOrientation->SetText("30");
    w.txtImageScale->SetText("2");
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // Worked through: a scale of 2 arcsec per pixel is 0.5 pixels per arcsec. At 30 degrees the RA
    // X entry is -cos 30 / 2 = -0.43301270, and the other entries follow with sin and cos in the
    // same way.
    EXPECT_EQ(Setting("XPixelsPerArcSecRA"), QString::number(-c / 2, 'f', 8));
    EXPECT_EQ(Setting("YPixelsPerArcSecRA"), QString::number(s / 2, 'f', 8));
    EXPECT_EQ(Setting("XPixelsPerArcSecDec"), QString::number(-s / 2, 'f', 8));
    EXPECT_EQ(Setting("YPixelsPerArcSecDec"), QString::number(-c / 2, 'f', 8));
    // A scale of 0 or below, or no number, leaves the matrix as it is.
    for (const char* typed : {"0", "-1", "abc", "0."}) {
        // "0." reads as 0 and "abc" as no number. Every one of these leaves the previous matrix
        // stored.
        w.txtImageScale->SetText(typed);
        EXPECT_EQ(Setting("XPixelsPerArcSecRA"), QString::number(-c / 2, 'f', 8)) << typed;
    }
    w.txtImageScale->SetText("0.5");
    // A scale of 0.5 doubles the lengths: -cos 30 * 2 = -1.73205081.
    EXPECT_EQ(Setting("XPixelsPerArcSecRA"), QString::number(-c * 2, 'f', 8));
    // A typed angle keeps unequal lengths.
    services.settings["XPixelsPerArcSecRA"] = "-0.50000000";
    services.settings["YPixelsPerArcSecRA"] = "0";
    services.settings["XPixelsPerArcSecDec"] = "0";
    services.settings["YPixelsPerArcSecDec"] = "-0.25000000";
    w.txtOrientation->SetText("90");
    EXPECT_EQ(Setting("YPixelsPerArcSecRA"), "0.50000000");
    EXPECT_EQ(Setting("XPixelsPerArcSecDec"), "-0.25000000");
    // At 90 degrees the RA X entry is a tiny negative rounding remainder rather than exact 0, so
    // it prints as -0.00000000.
    EXPECT_EQ(Setting("XPixelsPerArcSecRA"), "-0.00000000");
    // The distance is stored as typed.
    w.txtCalSlewDistance->SetText("6");
    // Stored as typed, without reformatting such as "6.0".
    EXPECT_EQ(Setting("TelescopeCalibrationSlewArcMin"), "6");
}

// Pictures of the Calibrate tab, written to KV_SCREENSHOT_DIR when that is set: the default
// calibration (N up, E left) and a mirrored one at 30 degrees.
TEST_F(SlewWindow, PicturesOfTheCalibrateTab) {
    // The pictures are saved only when the variable is set. grab always returns the image, so the
    // comparison at the end runs either way.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    frmTelescope& w = Load();
    w.Show();
    // Index 2 is the Calibrate tab that the pictures are of.
    w.SSTab1->setCurrentIndex(2);
    const auto grab = [&](const QString& name) {
        const QImage image = w.grab().toImage();
        if (!dir.isEmpty()) image.save(dir + "/" + name + ".png");
        return image;
    };
    const QImage plain = grab("telescope-calibrate-default");
    w.chkFlipLeftToRight->SetValue(vb::vbChecked);
    w.txtOrientation->SetText("30");
    // ImageIsMirrored gives -1.0 for a mirrored calibration.
    EXPECT_EQ(telescopecore::ImageIsMirrored(w.Calibration()), -1.0);
    EXPECT_NEAR(telescopecore::GetCameraAngle(w.Calibration()), 30, 1e-9);
    // The picture must change, so the arrows are redrawn after the flip and the new angle.
    EXPECT_NE(grab("telescope-calibrate-30-mirrored"), plain);
}

// ---- Manual slews ----

TEST_F(SlewWindow, ManualSlewsByTheSlewAmount) {
    frmTelescope& w = Load();
    struct Case {
        const char* name;
        // A pointer to a button member lets one table drive all four direction buttons.
        vb::VbCommandButton* frmTelescope::*button;
        const char* amount;
        double ra, dec;
        double wantRa, wantDec;
    };
    // Worked numbers: one hour of RA is 54000 arcsec at Dec 0. 3600 arcsec east from 23.99 h gives
    // 24.056667, which wraps to 0.056667. At Dec 60 the step is divided by cos 60, so it is
    // 60/27000 h. 360 arcsec south is 0.1 degree and 36 arcsec north is 0.01 degree.
    const Case cases[] = {
        {"east over 24 h", &frmTelescope::cmdEast, "3600", 23.99, 0, 0.056667, 0},
        {"east at Dec 60", &frmTelescope::cmdEast, "60", 5, 60, 5 + 60.0 / 27000, 60},
        {"west", &frmTelescope::cmdWest, "60", 5, 0, 5 - 60.0 / 54000, 0},
        {"south", &frmTelescope::cmdSouth, "360", 5, 10, 5, 9.9},
        {"north", &frmTelescope::cmdNorth, "36", 5, 10, 5, 10.01},
    };
    for (const Case& c : cases) {
        SyncTo(c.ra, c.dec);
        w.txtSlewAmount->SetText(c.amount);
        (w.*c.button)->Press();
        // The checks follow the press directly, so Press returns only once the slew has ended and
        // the buttons have been reset.
        EXPECT_NEAR(objTelescopeDriver->RightAscension(), c.wantRa, 1e-6) << c.name;
        EXPECT_NEAR(objTelescopeDriver->Declination(), c.wantDec, 1e-6) << c.name;
        EXPECT_EQ((w.*c.button)->BackColor(), vb::vbButtonFace) << c.name;
        EXPECT_TRUE(w.cmdNorth->Enabled()) << c.name;
        EXPECT_FALSE(w.cmdStopSlew->Enabled()) << c.name;
    }
    // The last amount typed is the one stored.
    EXPECT_EQ(Setting("TelescopeSlewArcSec"), "36");
}

TEST_F(SlewWindow, NorthBeyondThePoleIsRefused) {
    frmTelescope& w = Load();
    // From 89.99 the default 60 arcsec (0.016667 degree) would reach 90.006667, past the pole.
    SyncTo(5, 89.99);
    w.cmdNorth->Press();
    EXPECT_TRUE(services.log.contains(
        "The new Dec value of: 90.006667 is out of bounds.  Use a smaller Slew value."));
    EXPECT_TRUE(services.popups.contains("The new Dec value of:" + kBr + "90.006667" + kBr +
                                         "is out of bounds!" + kBr + "Use a smaller Slew value."));
    // The refused slew leaves the mount where it was.
    EXPECT_NEAR(objTelescopeDriver->Declination(), 89.99, 1e-9);
    EXPECT_FALSE(TelescopeIsSlewing());
    EXPECT_EQ(w.cmdNorth->BackColor(), vb::vbButtonFace);
}

TEST_F(SlewWindow, ASecondPressWhileRedAndAnUnreadablePositionDoNothing) {
    frmTelescope& w = Load();
    SyncTo(5, 10);
    w.cmdEast->SetBackColor(vb::kBusyColor);  // a slew under way
    // A press while the button is red is ignored and leaves the red colour in place.
    w.cmdEast->Press();
    EXPECT_NEAR(objTelescopeDriver->RightAscension(), 5, 1e-9);
    EXPECT_EQ(w.cmdEast->BackColor(), vb::kBusyColor);
    w.cmdEast->SetBackColor(vb::vbButtonFace);
    // A position that cannot be read is never folded into a place to slew to.
    for (vb::VbCommandButton* b : {w.cmdEast, w.cmdNorth}) {
        // The read fault is armed only around this one press and cleared before the checks, so the
        // checks themselves can read the mount.
        Scope().faults.Throw("Declination", 0x80040400, "No answer");
        b->Press();
        Scope().faults.Clear("Declination");
        EXPECT_NEAR(objTelescopeDriver->RightAscension(), 5, 1e-9) << b->objectName().toStdString();
        EXPECT_NEAR(objTelescopeDriver->Declination(), 10, 1e-9) << b->objectName().toStdString();
    }
    // No bounds message either, so the failed read never became a number that then failed the
    // bounds check.
    EXPECT_FALSE(services.log.filter("out of bounds").size());
}

TEST_F(SlewWindow, ParkAndUnparkAskTheMount) {
    frmTelescope& w = Load();
    w.cmdPark->Press();
    vb::Clock::Instance().Advance(600000);  // the way to the park position
    EXPECT_TRUE(objTelescopeDriver->AtPark());
    EXPECT_TRUE(services.log.contains("Telescope Parked"));
    w.cmdUnPark->Press();
    EXPECT_FALSE(objTelescopeDriver->AtPark());
    EXPECT_TRUE(services.log.contains("Telescope Unparked"));
    // With both capabilities off, each press only logs that the method is not supported.
    Scope().canPark = false;
    Scope().canUnpark = false;
    w.cmdPark->Press();
    w.cmdUnPark->Press();
    EXPECT_FALSE(objTelescopeDriver->AtPark());
    EXPECT_TRUE(services.log.contains("Telescope does not support Park Method"));
    EXPECT_TRUE(services.log.contains("Telescope does not support Unpark Method"));
    // While one of the two is red, neither runs.
    Scope().canPark = true;
    // Park stays off while Unpark is red. The Park button is not left red either.
    w.cmdUnPark->SetBackColor(vb::kBusyColor);
    w.cmdPark->Press();
    vb::Clock::Instance().Advance(600000);
    EXPECT_FALSE(objTelescopeDriver->AtPark());
    EXPECT_EQ(w.cmdPark->BackColor(), vb::vbButtonFace);
}

// Unpark pressed while the park slew still moves: the mount ends unparked, and the next manual
// slew goes on its first trial.
TEST_F(SlewWindow, UnparkDuringTheParkSlewLeavesTheMountFreeToSlew) {
    frmTelescope& w = Load();
    w.cmdPark->Press();
    vb::Clock::Instance().Advance(2000);
    ASSERT_TRUE(TelescopeIsSlewing());
    w.cmdUnPark->Press();
    EXPECT_TRUE(services.log.contains("Telescope Unparked"));
    vb::Clock::Instance().Advance(600000);  // past the park slew's end
    EXPECT_FALSE(objTelescopeDriver->AtPark());
    // Read after the park slew's time has passed. The south press of 36 arcsec must then move the
    // mount by exactly 0.01 degree from here.
    const double dec = objTelescopeDriver->Declination();
    w.txtSlewAmount->SetText("36");
    w.cmdSouth->Press();
    EXPECT_NEAR(objTelescopeDriver->Declination(), dec - 0.01, 1e-6);
    EXPECT_TRUE(services.log.filter("Telescope Slew failed").isEmpty())
        << services.log.join("\n").toStdString();
}

// "Telescope Parked" comes when the mount is parked at the park's end, once: not at the press,
// while the mount still slews there, and never for a park that an Unpark ended on the way.
TEST_F(SlewWindow, TelescopeParkedIsLoggedOnlyWhenTheParkEndsParked) {
    frmTelescope& w = Load();
    // Counts whole log lines equal to "Telescope Parked", not lines containing it.
    const auto parkedLines = [this] { return int(services.log.count("Telescope Parked")); };
    struct Case {
        const char* name;
        bool unparkOnTheWay;
        bool parkAgainOnTheWay;
        int parked;  // lines at the end
    };
    for (const Case& c :
         {Case{"left to arrive", false, false, 1}, Case{"unparked on the way", true, false, 0},
          Case{"pressed twice", false, true, 1}}) {
        SCOPED_TRACE(c.name);
        // Unparked, an hour west of the meridian and far from the pole: a slew of minutes.
        sim::Mount& mount = sim::World::Instance().Mount();
        // Each case starts unparked from the same place, so every case sees a park slew of the
        // same length.
        mount.Unpark();
        mount.Place(sim::World::Instance().LocalSiderealHours() - 1, 0);
        services.log.clear();
        services.popups.clear();
        w.cmdPark->Press();
        vb::Clock::Instance().Advance(2000);
        ASSERT_TRUE(TelescopeIsSlewing());
        // Two seconds in, the mount still slews, and nothing has been logged for the park yet.
        EXPECT_EQ(parkedLines(), 0);
        if (c.unparkOnTheWay) w.cmdUnPark->Press();
        // A second Park press during the slew must not add a second line.
        if (c.parkAgainOnTheWay) w.cmdPark->Press();
        vb::Clock::Instance().Advance(600000);  // past the park slew's end
        EXPECT_EQ(objTelescopeDriver->AtPark(), c.parked == 1);
        EXPECT_EQ(parkedLines(), c.parked);
        // The popup follows the same rule as the log line.
        EXPECT_EQ(int(services.popups.count("Telescope Parked")), c.parked);
    }
}

// ---- Star centring ----

TEST_F(SlewWindow, CentringTargetsTheMiddleOfTheFrameRoundedToEven) {
    ConnectMaxIm();
    frmTelescope& w = Load();
    SyncTo(5, 0);
    // 765 x 510: the target is (382, 255); a star 10 px right of it is at the dead band's
    // edge and moves, which it would not for a target of 383.
    ScriptFind(392, 255, 2.5f);
    // The star is 10 px right of the target, and the target stays (382, 255).
    w.cmdSlewToCenterStar->Press();
    EXPECT_EQ(finds, 1);
    // At the default 1 arcsec per pixel, 10 px is 10 arcsec, which is 10/54000 h of RA at Dec 0.
    EXPECT_NEAR(objTelescopeDriver->RightAscension(), 5 - 10.0 / 54000, 1e-7);
    EXPECT_TRUE(services.log.contains("Re-positioning star with telescope move"));
    EXPECT_TRUE(settingsHeldDuringFind);
    EXPECT_FALSE(SavedMaxImSettings.IsSaved);  // restored
    EXPECT_TRUE(services.log.last().startsWith("Star Centering complete  RA "));
    EXPECT_EQ(w.cmdSlewToCenterStar->BackColor(), vb::vbButtonFace);
    EXPECT_FALSE(w.cmdStopSlew->Enabled());
}

TEST_F(SlewWindow, CentringWithoutAStarWaitsFindsAgainAndReports) {
    ConnectMaxIm();
    frmTelescope& w = Load();
    SyncTo(5, 0);
    // A radius of 0 means no star was measured.
    ScriptFind(100, 100, 0);
    w.chkFindAfterCenter->SetValue(vb::vbChecked);
    const double before = vb::Clock::Instance().NowMs();
    w.cmdSlewToCenterStar->Press();
    EXPECT_EQ(finds, 2);
    // The wait is measured on the test clock: at least 1000 ms pass between the two Finds.
    EXPECT_GE(kvtest::MsSince(before), 1000);
    // With no star, the mount is never moved.
    EXPECT_NEAR(objTelescopeDriver->RightAscension(), 5, 1e-9);
    EXPECT_EQ(services.log.last(),
              "Star Centering complete  RA " + w.txtRA->Text() + "  Dec " + w.txtDec->Text());
}

TEST_F(SlewWindow, ScriptedCentringLeavesTheCameraSettingsToItsCaller) {
    ConnectMaxIm();
    Load();
    SyncTo(5, 0);
    ScriptFind(382, 255, 2.5f);
    // The test takes the settings itself, as a scripted caller would, so PressCenterStar must
    // leave them held when it returns.
    GetImagingSoftwareSettings();  // the caller's bracket
    PressCenterStar();
    EXPECT_TRUE(SavedMaxImSettings.IsSaved);
    EXPECT_FALSE(boolScriptedCenterStar);
    // The stop end clears the flag too.
    vb::Form<frmMain>().cmdFindStar->OnClick([] { Services().SetStopRequested(true); });
    // This time Find requests a stop, so the centring ends by its stop path.
    PressCenterStar();
    EXPECT_TRUE(SavedMaxImSettings.IsSaved);
    EXPECT_FALSE(boolScriptedCenterStar);
    EXPECT_EQ(services.log.last(), "Star Centering stopped by operator");
}

TEST_F(SlewWindow, StopDuringTheCentringWaitAbortsTheSlew) {
    ConnectMaxIm();
    frmTelescope& w = Load();
    SyncTo(5, 0);
    ScriptFind(382, 255, 2.5f);
    // The slew Stop pressed during the settling wait.
    vb::Clock::Instance().CallAfter(500, [&] { w.cmdStopSlew->Press(); });
    // The stop is scheduled 500 ms into the test clock, which falls in the wait after the slew.
    w.cmdSlewToCenterStar->Press();
    EXPECT_EQ(services.log.filter("Telescope Slew Aborted").size(), 2);  // Stop, then the end
    EXPECT_EQ(services.log.last(), "Star Centering stopped by operator");
    // The camera settings are given back on the stop path too.
    EXPECT_FALSE(SavedMaxImSettings.IsSaved);
    EXPECT_EQ(w.cmdSlewToCenterStar->BackColor(), vb::vbButtonFace);
}

TEST_F(SlewWindow, AnErrorDuringCentringIsLoggedBeforeTheStopLine) {
    ConnectMaxIm();
    frmTelescope& w = Load();
    vb::Form<frmMain>().cmdFindStar->OnClick(
        [] { vb::Raise(1234, "Test", "The camera fell over"); });
    w.cmdSlewToCenterStar->Press();
    // indexOf gives -1 when the line is missing. The assert ends the test before the lines above
    // it are read.
    const int at = int(services.log.indexOf("Star Centering stopped by operator"));
    ASSERT_GT(at, 0);
    EXPECT_TRUE(services.log[at - 2].contains("The camera fell over") ||
                services.log[at - 1].contains("The camera fell over"));
    EXPECT_EQ(w.cmdSlewToCenterStar->BackColor(), vb::vbButtonFace);
}

}  // namespace
}  // namespace telescopewindowtest

namespace telescopewindowtest {
namespace {

// ---- The training, with the star's places scripted ----

class TrainingWindow : public SlewWindow {
  protected:
    void SetUp() override {
        // Every training test starts connected, loaded and synced to (ra0, dec0). The const
        // members are set before SetUp runs.
        SlewWindow::SetUp();
        ConnectMaxIm();
        Load();
        SyncTo(ra0, dec0);
        // Set to "1" beforehand, so a test can see whether the training changed it.
        services.settings["LMCenterStarCalibration"] = "1";
        // A 1 arcmin slew is 60 arcsec, so a star moving 10 px gives 6 arcsec per pixel.
        Window().txtCalSlewDistance->SetText("1");
        oldMatrix = {Setting("XPixelsPerArcSecRA"), Setting("YPixelsPerArcSecRA"),
                     Setting("XPixelsPerArcSecDec"), Setting("YPixelsPerArcSecDec")};
    }
    // The star's places of the Finds in order; a radius of 0 where none is measured.
    struct Place {
        float x, y, hfr;
    };
    void ScriptFinds(std::vector<Place> places) {
        vb::Form<frmMain>().cmdFindStar->OnClick([this, places] {
            // Finds past the end of the list repeat the last place.
            const Place p = places[std::min<size_t>(finds, places.size() - 1)];
            ++finds;
            sngStarXCenter = p.x;
            sngStarYCenter = p.y;
            sngHFR = p.hfr;
        });
    }
    QStringList Matrix() const {
        return {Setting("XPixelsPerArcSecRA"), Setting("YPixelsPerArcSecRA"),
                Setting("XPixelsPerArcSecDec"), Setting("YPixelsPerArcSecDec")};
    }
    // The state after any failed or stopped training: back at the start, the calibration and the
    // side value unchanged, the buttons reset, the settings given back and no completion popup.
    void ExpectBackAtTheStartWithTheOldCalibration(const char* name) {
        EXPECT_TRUE(services.log.contains("Return to initial RA and Dec")) << name;
        EXPECT_NEAR(objTelescopeDriver->RightAscension(), ra0, 1e-6) << name;
        EXPECT_NEAR(objTelescopeDriver->Declination(), dec0, 1e-6) << name;
        EXPECT_EQ(Matrix(), oldMatrix) << name;
        EXPECT_EQ(Setting("LMCenterStarCalibration"), "1") << name;
        EXPECT_EQ(Window().cmdStartCalibrationTraining->BackColor(), vb::vbButtonFace) << name;
        EXPECT_FALSE(Window().cmdStopCalibrationTraining->Enabled()) << name;
        EXPECT_FALSE(SavedMaxImSettings.IsSaved) << name;
        EXPECT_FALSE(services.popups.filter("Training Complete").size()) << name;
    }

    const double ra0 = 5, dec0 = 20;
    QStringList oldMatrix;
};

TEST_F(TrainingWindow, MeasuresTheMatrixAndStoresItWithTheSide) {
    // +10 px in X to the west, -10 px in Y from north back to west: mirrored, 6"/px.
    ScriptFinds({{100, 100, 2}, {110, 100, 2}, {110, 110, 2}});
    Window().cmdStartCalibrationTraining->Press();
    EXPECT_EQ(finds, 3);
    const QStringList want = {"Start slews to remove backlash",
                              "Backlash slews complete",
                              "Start slew to West",
                              "Start slew to North",
                              "New Image Scale is 6.0000 arcsec per pixel",
                              "New Camera Angle is 0.000 degrees CW from North",
                              "Sky Image IS mirrored",
                              "Return to initial RA and Dec",
                              "Telescope Calibration Training Complete"};
    for (const QString& line : want) EXPECT_TRUE(services.log.contains(line)) << line.toStdString();
    // 10 px over 60 arcsec is 1/6 pixel per arcsec. The Dec entry is negative because the north
    // move raised Y, and pixel Y grows downwards.
    EXPECT_EQ(Matrix(), QStringList({"0.16666667", "0.00000000", "0.00000000", "-0.16666667"}));
    EXPECT_EQ(Setting("LMCenterStarCalibration"), "0");  // no meridian flips handled
    EXPECT_TRUE(services.popups.contains("Telescope Calibration" + kBr + "Training Complete"));
    EXPECT_NEAR(objTelescopeDriver->RightAscension(), ra0, 1e-6);
    EXPECT_EQ(Window().cmdStartCalibrationTraining->BackColor(), vb::vbButtonFace);
    EXPECT_FALSE(SavedMaxImSettings.IsSaved);
    // +10 px in Y instead: only turned a half turn.
    ScriptFinds({{100, 100, 2}, {110, 100, 2}, {110, 90, 2}});
    // The second run starts its Find count from 0, since the script indexes its places by finds.
    finds = 0;
    Window().cmdStartCalibrationTraining->Press();
    // This time Y falls by 10 for the north move: not mirrored, and the angle is 180.
    EXPECT_TRUE(services.log.contains("Sky Image is NOT mirrored"));
    EXPECT_EQ(Window().txtOrientation->Text(), "180.000");
}

TEST_F(TrainingWindow, TheSideOfThePierAskedForSideZero) {
    Window().chkTelescopeMeridianFlip->SetValue(vb::vbChecked);
    // Side 0 makes the training ask which side of the pier the mount is on. Answering No stores
    // -1.
    intMeridianSide = 0;
    vb::DialogScript::SetScripted(true);
    vb::DialogScript::AnswerButton(vb::vbNo);
    ScriptFinds({{100, 100, 2}, {110, 100, 2}, {110, 110, 2}});
    Window().cmdStartCalibrationTraining->Press();
    ASSERT_FALSE(vb::DialogScript::Shown().empty());
    EXPECT_EQ(vb::DialogScript::Shown().back().prompt,
              "Is the telescope on the E side of pier pointing W?");
    EXPECT_EQ(Setting("LMCenterStarCalibration"), "-1");
}

TEST_F(TrainingWindow, ALostStarOrAStopEndsItAndSlewsBack) {
    struct Case {
        const char* name;
        // Null for the lost-star case, where no stop is pressed and the missing star ends the
        // training.
        std::function<void()> during;  // run 2 s into the training, during a backlash slew
        const char* logged;
    };
    const Case cases[] = {
        {"lost star", nullptr, "Lost star: Calilbration Failed"},
        {"training Stop", [this] { Window().cmdStopCalibrationTraining->Press(); },
         "Telescope Calilbration Training stopped by operator"},
        {"slew Stop", [this] { Window().cmdStopSlew->Press(); }, "Telescope Slew Aborted"},
        {"main window's Stop", [] { vb::Form<frmMain>().cmdStop->Press(); },
         "Operation stopped by operator"},
    };
    for (const Case& c : cases) {
        services.log.clear();
        finds = 0;
        SyncTo(ra0, dec0);
        // The second place has radius 0 only in the lost-star case. In the stop cases the star
        // stays found, so the stop is what ends the training.
        ScriptFinds({{100, 100, 2}, {110, 100, c.during ? 2.0f : 0.0f}, {110, 110, 2}});
        if (c.during) vb::Clock::Instance().CallAfter(2000, c.during);
        Window().cmdStartCalibrationTraining->Press();
        EXPECT_TRUE(services.log.contains(c.logged)) << c.name;
        // Fewer than three Finds shows the training ended before the north measurement.
        EXPECT_LT(finds, 3) << c.name;
        ExpectBackAtTheStartWithTheOldCalibration(c.name);
    }
}

TEST_F(TrainingWindow, AStarThatDidNotMoveKeepsTheOldCalibration) {
    // The star moves only 0.2 px in X and not at all in Y during the west slew.
    ScriptFinds({{100, 100, 2}, {100.2f, 100, 2}, {100.2f, 110, 2}});
    Window().cmdStartCalibrationTraining->Press();
    EXPECT_EQ(finds, 3);
    EXPECT_TRUE(services.log.contains("The star did not move with the slews: Calibration Failed"));
    EXPECT_FALSE(services.log.contains("New Image Scale is 600.0000 arcsec per pixel"));
    ExpectBackAtTheStartWithTheOldCalibration("no move");
}

TEST_F(TrainingWindow, AStartThatCannotBeReadSlewsNowhere) {
    ScriptFinds({{100, 100, 2}});
    Scope().faults.Throw("Declination", 0x80040400, "No answer");
    Window().cmdStartCalibrationTraining->Press();
    Scope().faults.Clear("Declination");
    // No Find runs and nothing is slewed when the start position cannot be read.
    EXPECT_EQ(finds, 0);
    EXPECT_FALSE(services.log.contains("Backlash slews complete"));
    EXPECT_NEAR(objTelescopeDriver->RightAscension(), ra0, 1e-9);
    EXPECT_EQ(Matrix(), oldMatrix);
    EXPECT_EQ(Window().cmdStartCalibrationTraining->BackColor(), vb::vbButtonFace);
    EXPECT_FALSE(SavedMaxImSettings.IsSaved);
}

}  // namespace
}  // namespace telescopewindowtest
