// The calibration training end to end on the simulated observatory in virtual time: the
// telescope window slews the simulated mount, the main window's Find measures the star in
// the simulated camera's images, and the matrix it stores centres a star with one press.
//
// The world's sensor rotation R is the position angle of the sensor's up direction, east of
// north; the window's camera angle, clockwise from north as the image shows it, is then -R,
// with a mirror in the light path or without.

#include <cmath>

#include "common/modNovas.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/focuser_telescope/core/CameraCalibration.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Platform.h"
#include "platform/sim/TelescopeSim.h"
#include "starmeasure/core/modHFR.h"
#include "telescope/frmTelescope.h"
#include "tests/focus/StarOnCamera.h"

namespace {

constexpr double kArcsecPerPx =
    focusworld::kPixelUm * 1e-3 / focusworld::kFocalLengthMm * focusworld::kArcsecPerRad;

class TrainingOnTheSky : public focustest::StarOnCameraTest {
  protected:
    void SetUp() override {
        StarOnCameraTest::SetUp();
        ascom::RegisterPlatform();
        services.settings["MyTelescopeID"] = sim::kScopeSimProgId;
        services.settings["TelescopePollingRate"] = "0";
    }
    void TearDown() override {
        StarOnCameraTest::TearDown();
        ResetTelescopeLink();
        ResetNovasState();
        ResetImagingSoftwareSettings();
    }
    // The observatory with the camera turned and perhaps mirrored, the telescope on a star
    // with no brighter one within the training's reach, and the telescope window loaded.
    void Start(double rotationDeg, bool mirrored) {
        ResetFocuserLink();
        ResetCameraLink();
        sim::WorldConfig config = focusworld::MakeWorld(worldSetup, curve);
        config.camera.rotationDeg = rotationDeg;
        config.camera.mirrored = mirrored;
        sim::ResetObservatory(config);
        PointAtAStarAlone();
        sim::World::Instance().SetFocuserPosition(worldSetup.bestFocus + 100);
        focusworld::ConnectSimulatedDevices();
        Main().Show();
        InstallFocusEngine(Main());
        FillMainWindow(3);
        Telescope().Load();
        ASSERT_TRUE(TelescopeIsConnected());
    }
    static void PointAtAStarAlone() {
        sim::World& world = sim::World::Instance();
        for (double dec : {22.0, 35.0, 50.0, 10.0})
            for (const sim::CatalogStar& star : world.Sky().Cone(90, dec, 8, 9.5, 7)) {
                // The brightest within the frame's reach, none close enough to blend.
                const auto& sky = world.Sky();
                if (sky.Cone(star.raDeg, star.decDeg, 0.45, star.mag + 1).size() == 1 &&
                    sky.Cone(star.raDeg, star.decDeg, 0.1, star.mag + 2.5).size() == 1)
                    return world.SetPointing(star.raDeg / 15, star.decDeg);
            }
        FAIL() << "no star alone";
    }
    static frmTelescope& Telescope() { return vb::Form<frmTelescope>(); }
    // The star's place on the chip now.
    telescopecore::StarCentre FindTheStar() {
        sngHFR = 0;
        Main().cmdFindStar->SetValue(true);
        EXPECT_GT(sngHFR, 0);
        return {sngStarXCenter, sngStarYCenter};
    }
};

TEST_F(TrainingOnTheSky, RecoversAngleMirrorAndScaleAndCentresAStar) {
    struct Case {
        double rotationDeg;
        bool mirrored;
        double angleDeg;
        const char* mirrorLine;
    };
    const Case cases[] = {
        {30, true, -30, "Sky Image IS mirrored"},
        {-50, false, 50, "Sky Image is NOT mirrored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotationDeg);
        Start(c.rotationDeg, c.mirrored);
        services.log.clear();
        Telescope().cmdStartCalibrationTraining->Press();
        ASSERT_TRUE(services.log.contains("Telescope Calibration Training Complete"));
        EXPECT_TRUE(services.log.contains(c.mirrorLine));
        const telescopecore::PixelCalibration& cal = Telescope().Calibration();
        EXPECT_NEAR(std::remainder(telescopecore::GetCameraAngle(cal) - c.angleDeg, 360), 0, 0.5);
        EXPECT_NEAR(*telescopecore::ImageScaleArcsecPerPx(cal) / kArcsecPerPx, 1, 0.01);
        EXPECT_EQ(Telescope().txtOrientation->Text().toDouble(),
                  std::round(telescopecore::GetCameraAngle(cal) * 1000) / 1000);

        // The star put in the middle, then moved about 150 px away from it: it comes back
        // within the dead band in one press.
        Telescope().cmdSlewToCenterStar->Press();
        const telescopecore::StarCentre middle = FindTheStar();
        const double ra = objTelescopeDriver->RightAscension();
        const double dec = objTelescopeDriver->Declination();
        const double offsetArcsec = 150 * kArcsecPerPx / std::sqrt(2.0);
        SlewToCoordinates(ra + offsetArcsec / (54000 * std::cos(dec * M_PI / 180)),
                          dec - offsetArcsec / 3600);
        const telescopecore::StarCentre away = FindTheStar();
        EXPECT_LE(std::hypot(middle.xPx - 768, middle.yPx - 512), 15);
        EXPECT_NEAR(std::hypot(away.xPx - 768, away.yPx - 512), 150, 20);
        Telescope().cmdSlewToCenterStar->Press();
        const telescopecore::StarCentre centred = FindTheStar();
        EXPECT_LE(std::fabs(centred.xPx - 768), 10);
        EXPECT_LE(std::fabs(centred.yPx - 512), 10);
        Telescope().Unload();
    }
}

}  // namespace
