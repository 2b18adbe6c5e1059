// Plate solving with astrometry.net on simulated frames: detection, index files built for
// the region in the test's own home, the solve and its refinement, the orientation
// convention of the reported scales and roll.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/sim/core/PlateSolver.h"
#include "platform/sim/core/SimRandom.h"
#include "platform/sim/core/StarRenderer.h"
#include "tests/platform/sim/Separation.h"

using namespace sim;
using simtest::SeparationArcsec;

namespace {
constexpr double kDeg = M_PI / 180.0;

// The star indexes depend only on the sky, so every case of a run reads them from the run's
// cache folder (shared by the test programs), which builds each once: the index builds
// themselves are tested by SimPinPointTest.
std::string CacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string root = cache ? cache : std::string(std::getenv("HOME")) + "/.cache";
    return root + "/sim-solve-test/sky-index/" + std::to_string(CatalogParams{}.seed);
}

// A 1024 x 1024 frame of the synthetic sky.
struct Frame {
    CameraGeometry camera;
    std::vector<float> pixels;
};
// The synthetic sky through a square camera of 9 um pixels pointed at the place.
SkyScene SceneOf(const StarCatalog& sky, double raDeg, double decDeg, int side,
                 double focalLengthMm) {
    SkyScene scene;
    scene.catalog = &sky;
    scene.camera.widthPx = scene.camera.heightPx = side;
    scene.camera.pixelSizeUm = 9.0;
    scene.camera.focalLengthMm = focalLengthMm;
    scene.axisRaDeg = raDeg;
    scene.axisDecDeg = decDeg;
    scene.psf.hfdPx = 2.2;
    scene.mag0EPerSec = 4e8;
    scene.skyEPerSecPerPx = 20;
    return scene;
}

Frame Render(const StarCatalog& sky, double raDeg, double decDeg, double rotationDeg, bool mirrored,
             uint64_t seed) {
    SkyScene scene = SceneOf(sky, raDeg, decDeg, 1024, 1200.0);
    scene.camera.rotationDeg = rotationDeg;
    FrameParams f;
    f.numX = f.numY = 1024;
    f.exposureSec = 5;
    const Image img = RenderFrame(scene, SensorParams{}, f, RenderOptions{true, seed});
    Frame out;
    out.camera = scene.camera;
    out.pixels.resize(img.pixels.size());
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            out.pixels[static_cast<size_t>(y) * img.width + (mirrored ? img.width - 1 - x : x)] =
                img.At(x, y);
    return out;
}

struct Solved {
    Frame frame;
    SolveRequest request;
    SolveResult result;
    double wallSeconds = 0;  // the solve's own time on the clock
};

// Renders a frame at (ra, dec) and solves it with the hint offset by (dRa, dDec) degrees on
// the sky, searching `radius` degrees about the hint.
Solved RenderAndSolve(const StarCatalog& sky, SkyIndexCache& cache, double ra, double dec,
                      double rot, bool mirrored, double dRa, double dDec, double radius,
                      double maxSeconds = 30) {
    Solved s;
    s.frame = Render(sky, ra, dec, rot, mirrored, static_cast<uint64_t>(ra * 1000));
    SolveRequest& req = s.request;
    req.stars = DetectStars(s.frame.pixels, 1024, 1024, {});
    req.width = req.height = 1024;
    req.hintRaDeg = ra + dRa / std::cos(dec * kDeg);
    req.hintDecDeg = dec + dDec;
    req.searchRadiusDeg = radius;
    req.scaleLowArcsec = 1.3;
    req.scaleHighArcsec = 1.8;
    req.maxSeconds = maxSeconds;
    std::string error;
    EXPECT_TRUE(cache.FilesFor(req.hintRaDeg, req.hintDecDeg, req.searchRadiusDeg, 26.4,
                               req.indexFiles, &error))
        << error;
    req.catalog = [&sky](double r, double d, double rad, double faint) {
        return sky.Cone(r, d, rad, faint);
    };
    const auto start = std::chrono::steady_clock::now();
    s.result = SolvePlate(req);
    s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return s;
}

double WrapDeg(double a) {
    a = std::fmod(a, 360.0);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}
}  // namespace

// Twenty seeded pointings in four groups (so that they run side by side), half of them
// through a mirrored camera, each with its hint up to a third of a field off.
class SolveAcrossTheSky : public ::testing::TestWithParam<int> {};

TEST_P(SolveAcrossTheSky, FramesSolveToTheirTrueCentreScaleAndRoll) {
    const StarCatalog sky;
    SkyIndexCache cache(CacheFolder(), &sky);
    Rng rng(MixSeed(20261214, GetParam()));
    for (int i = 0; i < 5; ++i) {
        const double ra = rng.Uniform() * 360;
        const double dec = std::asin(2 * rng.Uniform() - 1) / kDeg;
        const double rot = rng.Uniform() * 360;
        const bool mirrored = i % 2 == 1;
        const double dRa = (rng.Uniform() - 0.5) * 0.3, dDec = (rng.Uniform() - 0.5) * 0.3;
        SCOPED_TRACE(testing::Message() << "ra " << ra << " dec " << dec << " rotation " << rot
                                        << (mirrored ? " mirrored" : ""));
        const Solved s = RenderAndSolve(sky, cache, ra, dec, rot, mirrored, dRa, dDec, 0.4);
        ASSERT_TRUE(s.result.solved);
        double cra = 0, cdec = 0;
        s.result.solution.PixelToSky(511.5, 511.5, cra, cdec);
        EXPECT_LT(SeparationArcsec(cra, cdec, ra, dec), 2.0);
        double h = 0, v = 0, roll = 0;
        s.result.solution.ScalesAndRoll(h, v, roll);
        const double scale = PlateScaleArcsecPerPx(s.frame.camera);
        EXPECT_NEAR(std::abs(h) / scale, 1, 0.001);
        EXPECT_NEAR(v / scale, 1, 0.001);
        EXPECT_EQ(h < 0, mirrored);
        // The roll turns against the camera's rotation: 180 degrees for a camera with
        // north up.
        EXPECT_NEAR(WrapDeg(roll - (180 - rot)), 0, 0.05);
        EXPECT_GT(s.result.matchedStars, 20);
        EXPECT_LT(s.result.residualArcsec, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Pointings, SolveAcrossTheSky, ::testing::Values(1, 2, 3, 4));

TEST(PlateSolve, AHintFiveFieldsAwayFailsWithinTheTimeAndAStopEndsTheSolve) {
    const StarCatalog sky;
    SkyIndexCache cache(CacheFolder(), &sky);
    const Solved far = RenderAndSolve(sky, cache, 150, 20, 30, false, 0, 5 * 0.44, 0.5, 3);
    EXPECT_FALSE(far.result.solved);
    // Within the limit, and the moment the solver takes to notice it on a busy machine: the
    // second, mirrored try of a field that does not solve shares the limit with the first.
    EXPECT_LT(far.result.seconds, 3 + 1.5);
    EXPECT_LT(far.wallSeconds, 3 + 1.5);

    // A stop already requested ends it at once, unsolved.
    std::atomic<bool> stop{true};
    SolveRequest req = far.request;
    req.hintDecDeg = 20;
    req.indexFiles.clear();
    std::string error;
    ASSERT_TRUE(cache.FilesFor(150, 20, 0.5, 26.4, req.indexFiles, &error)) << error;
    req.stop = &stop;
    const SolveResult stopped = SolvePlate(req);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.solved);
    EXPECT_LT(stopped.seconds, 1.0);
    // And without it the same request solves.
    req.stop = nullptr;
    EXPECT_TRUE(SolvePlate(req).solved);
}

// The index files for a cone hold every catalogue star in it, down to the catalogue's faint
// end: a star the frame shows that the index lacks counts against the right match. The field
// is a sparse one at the corner of four sky tiles, where an index cut a magnitude brighter
// held half its stars and left a mirrored frame unsolved, and where the tile past the far
// edge of the cone was once left out.
TEST(PlateSolve, TheIndexHoldsEveryStarOfASparseField) {
    const StarCatalog sky;
    SkyIndexCache cache(CacheFolder(), &sky);
    const double ra = 22.49, dec = 0, radius = 0.1;
    std::vector<std::string> files;
    std::string error;
    ASSERT_TRUE(cache.FilesFor(ra, dec, radius, 11.9, files, &error)) << error;
    const std::vector<CatalogStar> field = sky.Cone(ra, dec, radius, sky.Params().faintestMag);
    ASSERT_LT(field.size(), 100u);  // sparse
    EXPECT_GT(field.back().mag, 15.5);
    const std::vector<CatalogStar> indexed = IndexFilesCone(files, ra, dec, radius, 99);
    EXPECT_EQ(indexed.size(), field.size());
}

// Wide fields, whose quads outgrow the narrow fields' sky tiles: their indexes build and
// the frames solve to their centre and scale, well inside the time limit (the fit on the
// catalogue stays quick however many stars the field holds).
TEST(PlateSolve, WideFieldsSolveToTheirCentreAndScale) {
    const StarCatalog sky;
    SkyIndexCache cache(CacheFolder(), &sky);
    const struct {
        double scaleArcsec;
        int side;
    } fields[] = {{20, 1024}, {60, 512}};
    for (const auto& f : fields) {
        SCOPED_TRACE(testing::Message() << f.scaleArcsec << " arc seconds a pixel");
        const double ra = 108, dec = 31;
        const SkyScene scene = SceneOf(sky, ra, dec, f.side, 9.0 * 206.264806 / f.scaleArcsec);
        FrameParams frame;
        frame.numX = frame.numY = f.side;
        frame.exposureSec = 0.1;
        const Image img = RenderFrame(scene, SensorParams{}, frame, RenderOptions{true, 7});
        std::vector<float> pixels(img.pixels.begin(), img.pixels.end());

        SolveRequest req;
        req.stars = DetectStars(pixels, f.side, f.side, {});
        req.width = req.height = f.side;
        req.hintRaDeg = ra + 0.1;
        req.hintDecDeg = dec - 0.1;
        const double fieldDeg = f.side * f.scaleArcsec / 3600;
        req.searchRadiusDeg = 0.75 * fieldDeg;
        req.scaleLowArcsec = f.scaleArcsec * 0.95;
        req.scaleHighArcsec = f.scaleArcsec * 1.05;
        req.maxSeconds = 30;
        std::string error;
        ASSERT_TRUE(cache.FilesFor(req.hintRaDeg, req.hintDecDeg, req.searchRadiusDeg,
                                   fieldDeg * 60, req.indexFiles, &error))
            << error;
        req.catalog = [&sky](double r, double d, double rad, double faint) {
            return sky.Cone(r, d, rad, faint);
        };
        const auto start = std::chrono::steady_clock::now();
        const SolveResult result = SolvePlate(req);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(result.solved);
        double cra = 0, cdec = 0;
        result.solution.PixelToSky((f.side - 1) / 2.0, (f.side - 1) / 2.0, cra, cdec);
        EXPECT_LT(SeparationArcsec(cra, cdec, ra, dec), f.scaleArcsec);
        EXPECT_NEAR(result.solution.ScaleArcsec() / f.scaleArcsec, 1, 0.001);
        EXPECT_GT(result.matchedStars, 100);
        EXPECT_LT(result.residualArcsec, 0.5 * f.scaleArcsec);
        EXPECT_LT(seconds, 10);
    }
}

// The matrix the polar-alignment program builds from the reported roll and scales,
// (15 dRA, dDec) = M (dx, dy) with M11 = H cos r, M12 = -V sin r, M21 = H sin r,
// M22 = V cos r, inverted to place a star on the image: near the equator, where that form
// leaves out no cosine, the mark lands on the star's detected image.
TEST(PlateSolve, ATargetMarkedThroughTheReportedRollAndScalesLandsOnItsStar) {
    const StarCatalog sky;
    SkyIndexCache cache(CacheFolder(), &sky);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "unmirrored");
        const Solved s = RenderAndSolve(sky, cache, 84, 1.5, 63, mirrored, 0.1, -0.1, 0.4);
        ASSERT_TRUE(s.result.solved);
        double h = 0, v = 0, roll = 0;
        s.result.solution.ScalesAndRoll(h, v, roll);
        const double t = roll * kDeg;
        const double m11 = std::cos(t) * h / 3600, m12 = -v / 3600 * std::sin(t),
                     m21 = std::sin(t) * h / 3600, m22 = std::cos(t) * v / 3600;
        double refRa = 0, refDec = 0;
        s.result.solution.PixelToSky(511.5, 511.5, refRa, refDec);
        int checked = 0;
        for (const CatalogStar& c : sky.Cone(refRa, refDec, 0.18, 12.5)) {
            const double dRaHours = (c.raDeg - refRa) / 15, dDec = c.decDeg - refDec;
            const double d = m11 * m22 - m12 * m21;
            const double x = (15 * dRaHours * m22 - m12 * dDec) / d + 511.5;
            const double y = (m11 * dDec - 15 * dRaHours * m21) / d + 511.5;
            double bestD = 1e9;
            for (const DetectedStar& star : s.request.stars)
                bestD = std::min(bestD, std::hypot(star.x - x, star.y - y));
            EXPECT_LT(bestD, 1.0) << "star at " << c.raDeg << " " << c.decDeg;
            ++checked;
        }
        EXPECT_GT(checked, 3);
    }
}
