// End to end: an exposure through each simulated camera program, measured by the star
// measurement, gives the star size that the simulator's focus model puts into the frame.

#include "platform/sim/World.h"
#include "starmeasure/modHFR.h"
#include "tests/devices/camera/CameraLinkFixture.h"

using namespace cameratest;

namespace {
using EndToEnd = CameraLinkTest;

// Points the telescope at a star of magnitude 9 to 10 whose neighbours within a few arc
// minutes are much fainter, and answers the exposure that gives it about 200000 electrons
// (well below saturation even in focus).
double PointAtAnIsolatedStar() {
    sim::World& world = sim::World::Instance();
    const sim::StarCatalog& sky = world.Sky();
    constexpr double kNeighbourhoodDeg = 0.06;
    for (const sim::CatalogStar& star : sky.Cone(90, 22, 3, 10, 9)) {
        const auto near = sky.Cone(star.raDeg, star.decDeg, kNeighbourhoodDeg, star.mag + 2.5);
        if (near.size() != 1) continue;
        world.SetPointing(star.raDeg / 15, star.decDeg);
        return 2e5 / (world.Mag0EPerSec() * std::pow(10.0, -0.4 * star.mag));
    }
    ADD_FAILURE() << "no isolated star";
    return 1;
}

// The camera program's pixels of the last exposure.
camera::PixelArray LastImage() {
    return strImagingSoftware == kMaxIm ? objMaxImCamera->ImageArray()
                                        : objCCDSoftImage->DataArray();
}
}  // namespace

TEST_F(EndToEnd, MeasuredStarSizeFollowsTheFocusModel) {
    // Away from focus, where the star is several pixels wide, on either side of focus, binned
    // and not.
    struct Case {
        const char* program;
        int16_t bin;
        double stepsFromFocus;
    };
    for (const Case& c : {Case{kMaxIm, 1, 60}, Case{kMaxIm, 2, -150}, Case{kCCDSoft, 1, -60},
                          Case{kCCDSoft, 2, 150}}) {
        SCOPED_TRACE(std::string(c.program) + " bin " + std::to_string(c.bin) + " at " +
                     std::to_string(c.stepsFromFocus));
        sim::ResetObservatory(SmallWorld());
        sim::World& world = sim::World::Instance();
        world.SetTemperatureC(10);
        const double position = world.Focus().BestFocus(10) + c.stepsFromFocus;
        world.SetFocuserPosition(position);
        const double truthHfd = world.Focus().HfdPx(position, 10);

        std::string(c.program) == kMaxIm ? UseMaxIm() : UseCCDSoft();
        camBinX(c.bin);
        camBinY(c.bin);
        SetFullFrame();
        double exposure = PointAtAnIsolatedStar();
        TakeImage(0, exposure, 1, 0, false);
        ASSERT_FALSE(boolOperationFailed);
        starmeasure::StarMeasurement m;
        starmeasure::BrightestStar3(LastImage(), c.bin, m);
        ASSERT_FALSE(m.boolCannotMeasure);
        // Within 5 % of the model's half-flux diameter.
        EXPECT_NEAR(2 * m.HFR, truthHfd, 0.05 * truthHfd) << "model " << truthHfd;
    }
}
