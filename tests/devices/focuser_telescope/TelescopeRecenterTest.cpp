// Star re-centring with the telescope: dead bands, mirroring, the known answer of the
// default calibration, the mends, and a star brought back to the centre of a simulated frame.

#include "platform/sim/core/SkyProjection.h"
#include "tests/devices/focuser_telescope/TelescopeLinkFixture.h"

namespace telescopetest {
namespace {

// sngHFR 2 marks a star as measured, since an HFR of 0 means no star and no move. intMeridianSide
// 2 is the value that never mirrors. The fixture connects to the simulated site before each test.
class RecenterTest : public TelescopeLinkTest {
  protected:
    void SetUp() override {
        TelescopeLinkTest::SetUp();
        UseWorldSite();
        Connect();
        intMeridianSide = 2;
        sngHFR = 2;
    }
    // These are read back from the simulated mount, so the checks see what the driver reports
    // after the slew.
    static double ReportedRa() { return sim::World::Instance().Mount().ReportedRaHours(); }
    static double ReportedDec() { return sim::World::Instance().Mount().ReportedDecDeg(); }
};

// A star 10 px right of target 100 at declination 0 shifts RA by -10/54000 h and leaves
// declination untouched.
TEST_F(RecenterTest, DefaultCalibrationKnownAnswer) {
    sim::World::Instance().SetPointing(5.9, 0.0);
    sngStarXCenter = 110;
    sngStarYCenter = 100;
    RecenterStarWithTelescope(100, 100);
    EXPECT_NEAR(ReportedRa() - 5.9, -10.0 / 54000, 1e-7);
    EXPECT_NEAR(ReportedDec(), 0.0, 1e-9);
    EXPECT_EQ(services.log.last(), "Re-positioning star with telescope move");
}

TEST_F(RecenterTest, NothingMovesWithoutAStarOrInsideTheDeadBands) {
    struct Case {
        const char* name;
        float hfr;
        float x, y;
        bool moves;
    };
    const Case cases[] = {
        {"no measured star", 0, 150, 150, false},
        {"4.9 px off on both axes", 2, 104.9f, 95.1f, false},
        {"5 px off in X", 2, 105, 100, true},
        {"5 px off in Y", 2, 100, 95, true},
    };
    for (const Case& c : cases) {
        // Pointing and log are reset for each case, so "moved" is measured against 5.9 h and 22
        // degrees alone.
        sim::World::Instance().SetPointing(5.9, 22.0);
        services.log.clear();
        sngHFR = c.hfr;
        sngStarXCenter = c.x;
        sngStarYCenter = c.y;
        RecenterStarWithTelescope(100, 100);
        // A change of more than 1e-9 on either coordinate counts as a slew.
        const bool moved =
            std::abs(ReportedRa() - 5.9) > 1e-9 || std::abs(ReportedDec() - 22) > 1e-9;
        EXPECT_EQ(moved, c.moves) << c.name;
        EXPECT_EQ(services.log.contains("Re-positioning star with telescope move"), c.moves)
            << c.name;
    }
}

// Mirroring comes from the stored calibration side against intMeridianSide. Opposite sides flip
// the RA sign to +1. The same side, or a calibration side of "0", keeps it at -1.
TEST_F(RecenterTest, MirroredWhenCalibratedOnTheOtherSide) {
    struct Case {
        const char* name;
        const char* calibrationSide;
        int16_t side;
        double raSign;  // of the RA change for a star 10 px right of its target
    };
    const Case cases[] = {
        {"calibrated west, now east", "1", -1, +1},
        {"calibrated east, now west", "-1", 1, +1},
        {"calibrated west, still west", "1", 1, -1},
        {"calibration without a side", "0", -1, -1},
    };
    for (const Case& c : cases) {
        sim::World::Instance().SetPointing(5.9, 0.0);
        services.settings["LMCenterStarCalibration"] = c.calibrationSide;
        intMeridianSide = c.side;
        sngStarXCenter = 110;
        sngStarYCenter = 100;
        RecenterStarWithTelescope(100, 100);
        EXPECT_NEAR(ReportedRa() - 5.9, c.raSign * 10.0 / 54000, 1e-7) << c.name;
    }
}

TEST_F(RecenterTest, UnreadablePositionOrDeadBandEndsWithoutASlew) {
    sim::World::Instance().SetPointing(5.9, 0.0);
    sngStarXCenter = 140;
    sngStarYCenter = 100;
    // Enough failing declination reads to exhaust the attempts of this one call. The re-centring
    // gives up with a log line and starts no slew.
    Scope().illegalDecReads = 100;
    RecenterStarWithTelescope(100, 100);
    EXPECT_NEAR(ReportedRa(), 5.9, 1e-9);
    EXPECT_TRUE(services.log.contains(
        "Star re-centring given up: the telescope position could not be read"));
    EXPECT_FALSE(services.log.contains("Re-positioning star with telescope move"));

    Scope().illegalDecReads = 0;
    services.log.clear();
    // An unreadable dead band ends the call silently: there is no slew and nothing is logged.
    window->Box("txtSlewDeadBandX")->SetText("five");
    RecenterStarWithTelescope(100, 100);
    EXPECT_NEAR(ReportedRa(), 5.9, 1e-9);
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(RecenterTest, AFailedOrStoppedSlewIsNoRepositioning) {
    struct Case {
        const char* name;
        int slewStartFailures;
        double stopAfterSeconds;  // below 0: no stop
        bool succeeds;
    };
    const Case cases[] = {
        {"the slew ends at its place", 0, -1, true},
        {"the driver refuses every slew", 100, -1, false},
        {"the slew is stopped on its way", 0, 0.5, false},
    };
    for (const Case& c : cases) {
        sim::World::Instance().SetPointing(5.9, 0.0);
        services.log.clear();
        services.stop = false;
        Scope().slewStartFailures = c.slewStartFailures;
        // With the default calibration, 20000 px is 20000 arcseconds, about 5.6 degrees. That slew
        // is long enough for a stop at 0.5 s to catch it underway.
        if (c.stopAfterSeconds >= 0) StopAfter(c.stopAfterSeconds);
        sngStarXCenter = 20100;  // 20000" off: a slew of a few seconds
        sngStarYCenter = 100;
        EXPECT_EQ(RecenterStarWithTelescope(100, 100), c.succeeds) << c.name;
        EXPECT_EQ(services.log.contains("Re-positioning star with telescope move"), c.succeeds)
            << c.name << ": " << services.log.join(" | ").toStdString();
        EXPECT_EQ(services.log.contains("Re-positioning star with telescope move failed"),
                  !c.succeeds)
            << c.name;
        // Pending clock callbacks are dropped, so a stop scheduled for one case cannot fire in the
        // next.
        vb::Clock::Instance().CancelAll();
        Scope().slewStartFailures = 0;
    }
    // The stop flag is cleared so that later tests start unstopped.
    services.stop = false;
}

// 0.00005 h - 40/54000 h is below zero, so the result is wrapped by adding 24 h.
TEST_F(RecenterTest, RightAscensionNearZeroStaysInRange) {
    sim::World::Instance().SetPointing(0.00005, 0.0);
    sngStarXCenter = 140;  // the move takes the telescope 40" west, below 0 h
    sngStarYCenter = 100;
    RecenterStarWithTelescope(100, 100);
    EXPECT_NEAR(ReportedRa(), 24 + 0.00005 - 40.0 / 54000, 1e-7);
}

// The plate scale in arcseconds per pixel is 206.265 × pixel µm / focal mm. Setting the pixel size
// to focal / 206.264806 therefore makes it 1" per pixel.
TEST_F(RecenterTest, AStarFortyPixelsOffIsBroughtBackToTheCentre) {
    // A camera of exactly 1" per pixel, north up and east left: the default calibration.
    sim::WorldConfig world = TestWorld();
    world.camera.pixelSizeUm = world.camera.focalLengthMm / 206.264806;
    world.pointingDecDeg = 35.0;
    sim::ResetObservatory(world);
    Connect();
    const sim::CameraGeometry camera = sim::World::Instance().Camera();
    const double axisRa = sim::World::Instance().PointingRaHours() * 15;
    const double axisDec = sim::World::Instance().PointingDecDeg();
    double cx, cy;
    // cx and cy are the pixel of the optical axis, which is where the star should end up.
    ASSERT_TRUE(sim::SkyToPixel(camera, axisRa, axisDec, axisRa, axisDec, cx, cy));
    // A star 40 px right of and 40 px below the centre.
    double starRa, starDec;
    // The star's sky position is fixed here, so after the slew it can be projected again at the
    // new pointing.
    sim::PixelToSky(camera, axisRa, axisDec, cx + 40, cy + 40, starRa, starDec);

    sngStarXCenter = static_cast<float>(cx + 40);
    sngStarYCenter = static_cast<float>(cy + 40);
    RecenterStarWithTelescope(static_cast<int16_t>(std::lround(cx)),
                              static_cast<int16_t>(std::lround(cy)));

    double x, y;
    ASSERT_TRUE(sim::SkyToPixel(camera, sim::World::Instance().PointingRaHours() * 15,
                                sim::World::Instance().PointingDecDeg(), starRa, starDec, x, y));
    // The star must land within 2 px of the axis pixel. Rounding the target to whole pixels and
    // the projection leave it slightly short of exact.
    EXPECT_NEAR(x, cx, 2.0);
    EXPECT_NEAR(y, cy, 2.0);
}

}  // namespace
}  // namespace telescopetest
