// The Expose command on the simulated observatory: the new centre lands on the star at
// binning 1 and 2, a star cut by the frame's edge is tried in a wider frame, and the ends.

#include "app/modUtilityWindows.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "focus/FocusEngine.h"
#include "focus/modSingleExpose.h"
#include "focus/modTargetStar.h"
#include "platform/sim/MaxImSim.h"
#include "platform/vb/Colors.h"
#include "tests/focus/StarOnCamera.h"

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

}  // namespace
}  // namespace focustest
