// The Expose command on the simulated observatory: the new centre lands on the star at
// binning 1 and 2, a star cut by the frame's edge is tried in a wider frame, and the ends.

#include "app/modUtilityWindows.h"
#include "automation/FocusControlOperations.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "focus/FocusEngine.h"
#include "focus/modSingleExpose.h"
#include "focus/modTargetStar.h"
#include "platform/sim/MaxImSim.h"
#include "platform/vb/Colors.h"
#include "platform/vb/core/VbFormat.h"
#include "tests/focus/StarOnCamera.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/World.h"
#include "platform/sim/core/SkyProjection.h"

namespace focustest {
namespace {

const QString kBr = "\r\n";

class SingleExposeTest : public StarOnCameraTest {
  protected:
    void SetUp() override {
        StarOnCameraTest::SetUp();
        worldSetup.seeingJitter = 0;
        StartWorld();
        exposure = std::max(0.1, std::round(secondsFor2e5 * 100) / 100);
        FillMainWindow(exposure);
        // Where the star is: a full frame at binning 1.
        float size = 0, hfr = 0;
        int16_t bin = 1, width = 0;
        int32_t flux = 0;
        double e = exposure;
        getTargetStar(e, 0, false, hfr, size, flux, bin, width, starX, starY);
        ASSERT_FALSE(boolStarMeasureError);
        services.log.clear();
    }
    void PressExpose() { Main().cmdSingleExpose->SetValue(true); }

    double exposure = 1;
    float starX = 0, starY = 0;
};

TEST_F(SingleExposeTest, NewCentreLandsOnTheStar) {
    struct Case {
        const char* name;
        const char* minimumBin;
        float dx, dy;
        bool widened;
    };
    const Case cases[] = {
        {"binning 1, a few pixels off", "1", 12, -9, false},
        {"binning 2, a few pixels off", "2", -14, 11, false},
        {"binning 1, at the frame's edge: one wider frame", "1", 47, 0, true},
    };
    for (const Case& c : cases) {
        services.log.clear();
        services.settings["MinimumCameraBin"] = c.minimumBin;
        Main().cmbTgtStarBin->SetText(c.minimumBin);
        sngStarXCenter = starX + c.dx;
        sngStarYCenter = starY + c.dy;
        PressExpose();
        EXPECT_TRUE(boolStarFound) << c.name;
        EXPECT_NEAR(sngStarXCenter, starX, 1.5) << c.name;
        EXPECT_NEAR(sngStarYCenter, starY, 1.5) << c.name;
        EXPECT_GT(sngHFR, 0) << c.name;
        EXPECT_EQ(services.log.contains("Increasing Subframe Width, attempt 1"), c.widened)
            << c.name;
        ASSERT_FALSE(services.log.filter("Single Exp. HFD: ").isEmpty()) << c.name;
        EXPECT_TRUE(services.log.filter("Single Exp. HFD: ")
                        .last()
                        .contains(" X: " + QString::number(std::lround(sngStarXCenter))))
            << c.name;
        EXPECT_EQ(Main().cmdSingleExpose->BackColor(), vb::vbButtonFace) << c.name;
    }
}

// Points the telescope so that the star it points at lands on chip pixel (x, y); answers
// where the sky puts it then (within a tenth of a pixel).
void MoveTheStarTo(double x, double y, double& starX, double& starY) {
    sim::World& world = sim::World::Instance();
    const auto axisRa = [&] { return world.PointingRaHours() * 15; };
    const auto axisDec = [&] { return world.PointingDecDeg(); };
    const std::vector<sim::CatalogStar> near = world.Sky().Cone(axisRa(), axisDec(), 0.2, 11);
    ASSERT_FALSE(near.empty());
    const sim::CatalogStar star = *std::min_element(
        near.begin(), near.end(), [](const auto& a, const auto& b) { return a.mag < b.mag; });
    const sim::CameraGeometry camera = world.Camera();
    double mountRa = world.Mount().ReportedRaHours(), mountDec = world.Mount().ReportedDecDeg();
    for (int pass = 0; pass < 6; ++pass) {
        double px = 0, py = 0, cx = 0, cy = 0, ra = 0, dec = 0;
        ASSERT_TRUE(sim::SkyToPixel(camera, axisRa(), axisDec(), star.raDeg, star.decDeg, px, py));
        ASSERT_TRUE(sim::SkyToPixel(camera, axisRa(), axisDec(), axisRa(), axisDec(), cx, cy));
        starX = px, starY = py;
        if (std::hypot(px - x, py - y) < 0.1) return;
        sim::PixelToSky(camera, axisRa(), axisDec(), cx + px - x, cy + py - y, ra, dec);
        mountRa += (ra - axisRa()) / 15;
        mountDec += dec - axisDec();
        world.SetPointing(mountRa, mountDec);
    }
}

TEST_F(SingleExposeTest, AWiderFrameAtTheChipsEdgeStaysOnTheChip) {
    // A star 15 pixels inside each edge of the 1536 x 1024 chip, the 100-pixel frame
    // centred 50 pixels further in: the star is cut, and the 150-pixel frame around the
    // same centre would reach 10 pixels beyond the edge.
    struct Case {
        const char* name;
        double x, y;    // the star
        double dx, dy;  // the frame's centre from the star
    };
    const Case cases[] = {
        {"left", 15, 512, 50, 0},
        {"right", 1521, 512, -50, 0},
        {"top", 768, 15, 0, 50},
        {"bottom", 768, 1009, 0, -50},
    };
    sim::World::Instance().SetFocuserPosition(worldSetup.bestFocus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x = 0, y = 0;
        MoveTheStarTo(c.x, c.y, x, y);
        services.log.clear();
        sngStarXCenter = static_cast<float>(x + c.dx);
        sngStarYCenter = static_cast<float>(y + c.dy);
        PressExpose();
        EXPECT_TRUE(services.log.contains("Increasing Subframe Width, attempt 1"))
            << services.log.join(" | ").toStdString();
        EXPECT_TRUE(services.log.filter("Invalid value").isEmpty())
            << services.log.join(" | ").toStdString();
        EXPECT_TRUE(boolStarFound);
        EXPECT_NEAR(sngStarXCenter, x, 1.5);
        EXPECT_NEAR(sngStarYCenter, y, 1.5);
    }
}

TEST_F(SingleExposeTest, AtTheRightAndBottomEdgesTheStarIsCountedWhereItIs) {
    // A frame of odd width pushed into the chip's bottom right corner has its centre on a half
    // pixel in both axes; the star's place is counted from the origin the camera exposed. The
    // frame widens 1.5 times: 102 to 153 pixels at the first widening; 100 to 150 to 225 at the
    // second, for a defocused star 60 pixels from the first frame's centre. (Along one edge
    // only, the other axis keeps the width even.)
    struct Case {
        const char* name;
        double x, y;    // the star
        double dx, dy;  // the first frame's centre from the star
        const char* width;
        int defocus;  // steps from best focus
        int widenings;
    };
    const Case cases[] = {
        {"first widening", 1521, 1009, -50, -50, "102", 0, 1},
        {"second widening", 1390, 878, 60, 60, "100", 500, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::World::Instance().SetFocuserPosition(worldSetup.bestFocus + c.defocus);
        double x = 0, y = 0;
        MoveTheStarTo(c.x, c.y, x, y);
        Main().txtSubFrameWidth->SetText(c.width);
        services.log.clear();
        sngStarXCenter = static_cast<float>(x + c.dx);
        sngStarYCenter = static_cast<float>(y + c.dy);
        PressExpose();
        const QString log = services.log.join(" | ");
        EXPECT_TRUE(
            log.contains("Increasing Subframe Width, attempt " + QString::number(c.widenings)))
            << log.toStdString();
        EXPECT_FALSE(
            log.contains("Increasing Subframe Width, attempt " + QString::number(c.widenings + 1)))
            << log.toStdString();
        EXPECT_TRUE(boolStarFound);
        EXPECT_NEAR(sngStarXCenter, x, 0.5);
        EXPECT_NEAR(sngStarYCenter, y, 0.5);
    }
}

TEST_F(SingleExposeTest, EndsWithoutAnExposure) {
    struct Case {
        const char* name;
        const char* width;
        const char* exposureText;
        QString popup;
        double waitSeconds;
    };
    const Case cases[] = {
        {"no frame width", "", "1.00", "Please enter" + kBr + "subframe width", 0},
        {"exposure 0", "100", "0", "Please enter" + kBr + " exposure time", 5},
    };
    for (const Case& c : cases) {
        services.popups.clear();
        boolCannotMeasureHFD = false;
        Main().txtSubFrameWidth->SetText(c.width);
        Main().txtExposure->SetText(c.exposureText);
        const uint64_t frames = sim::World::Instance().FramesRendered();
        const double start = vb::Clock::Instance().NowMs();
        PressExpose();
        EXPECT_EQ(sim::World::Instance().FramesRendered(), frames) << c.name;
        EXPECT_NEAR((vb::Clock::Instance().NowMs() - start) / 1000, c.waitSeconds, 0.5) << c.name;
        EXPECT_EQ(services.popups.first(), c.popup) << c.name;
        EXPECT_TRUE(boolCannotMeasureHFD) << c.name;
        EXPECT_FALSE(boolStarFound) << c.name;
        EXPECT_EQ(services.log.last(), "Can not measure HFD for this image") << c.name;
    }
}

TEST_F(SingleExposeTest, AnExposureOutOfItsRangeReachesTheCameraBroughtIntoIt) {
    // The box may hold what no check has seen (typed and not left): the camera gets a light
    // frame within the exposures it is asked for, and the log says so.
    struct Case {
        const char* box;
        double cameraSeconds;
        const char* shown;
        const char* logged;  // nullptr: nothing
    };
    const Case cases[] = {
        {"-3", 0.01, "0.01", "Exposure = -3 is out of range (0.005 to 3600): 0.01 is used"},
        {"0.001", 0.01, "0.01", "Exposure = 0.001 is out of range (0.005 to 3600): 0.01 is used"},
        {"4000", 3600, "3600.00",
         "Exposure = 4000 is out of range (0.005 to 3600): 3600.00 is used"},
        {"0.5", 0.5, "0.5", nullptr},
    };
    for (const Case& c : cases) {
        services.log.clear();
        sngStarXCenter = starX;
        sngStarYCenter = starY;
        Main().txtExposure->SetText(c.box);
        PressExpose();
        const std::optional<sim::CapturedImage>& image = sim::MaxIm().exposure.LastImage();
        ASSERT_TRUE(image) << c.box;
        EXPECT_TRUE(image->frame.light) << c.box;
        EXPECT_NEAR(image->frame.exposureSec, c.cameraSeconds, 1e-9) << c.box;
        EXPECT_EQ(Main().txtExposure->Text(), c.shown) << c.box;
        EXPECT_EQ(services.log.filter("Exposure = ").join('|'), c.logged ? c.logged : "") << c.box;
    }
}

TEST_F(SingleExposeTest, APressByAnotherCommandLeavesTheCameraSettingsAlone) {
    // The user's sub-frame in the camera program: a scripted press neither saves nor restores
    // it, a press of the button does both.
    sngStarXCenter = starX;
    sngStarYCenter = starY;
    objMaxImCamera->SetBinX(1);
    objMaxImCamera->SetStartX(7);
    PressSingleExpose();
    EXPECT_FALSE(boolScriptedSingleExpose);
    EXPECT_NE(objMaxImCamera->StartX(), 7);  // left as the exposure set it
    objMaxImCamera->SetStartX(7);
    PressExpose();
    EXPECT_EQ(objMaxImCamera->StartX(), 7);  // the user's value is back
}

TEST_F(SingleExposeTest, AStoppedExposureNeverTakesTheImageOfAnOperationStartedMeanwhile) {
    // A long exposure in a frame 30 pixels beside the star is stopped, and before its command
    // has ended, a client's star search (served while the stopped command still waits) clears
    // the stop and exposes; it finds the star where it is. The stopped command then ends as
    // stopped: it measures nothing, neither its own old image nor the search's.
    MinimumFluxAt(0.5 * exposure);
    Main().txtExposure->SetText("1000.00");
    sngStarXCenter = static_cast<float>(starX + 30);
    sngStarYCenter = starY;
    bool found = false;
    vb::Clock::Instance().CallAfter(2000, [&] {
        Main().cmdStop->SetValue(true);
        Main().txtExposure->SetText(QString::fromStdString(vb::Format(exposure, "0.00")));
        found = automation::focuscontrol::FindStar();
    });
    PressExpose();
    EXPECT_TRUE(found);
    EXPECT_TRUE(Services().StopRequested());
    EXPECT_NEAR(sngStarXCenter, starX, 1.5);
    EXPECT_NEAR(sngStarYCenter, starY, 1.5);
    // One measurement only: the search's own.
    EXPECT_EQ(services.log.filter("Single Exp. HFD: ").size(), 1)
        << services.log.join(" | ").toStdString();
    EXPECT_EQ(Main().cmdSingleExpose->BackColor(), vb::vbButtonFace);
}

}  // namespace
}  // namespace focustest
