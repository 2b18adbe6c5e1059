// The Qt-free core of the simulated observatory: the catalogue, the projection, the focus
// model, frame rendering and FITS files.

#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>

#include "platform/sim/core/FitsFile.h"
#include "platform/sim/core/FocusModel.h"
#include "platform/sim/core/SkyProjection.h"
#include "platform/sim/core/StarCatalog.h"
#include "platform/sim/core/StarRenderer.h"
#include "tests/platform/sim/Separation.h"

using namespace sim;

namespace {
constexpr double kDeg = M_PI / 180.0;

// Centroid and half-flux diameter of the signal above a known uniform background, measured
// independently of the renderer: every pixel is split into 8 x 8 equal parts at their own
// distances from the centroid, and the radius that encloses half the flux is read off.
struct Measured {
    double x = 0, y = 0, flux = 0, hfd = 0;
};
Measured Measure(const std::vector<float>& signal, int width, int height, double background) {
    Measured m;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v = signal[static_cast<size_t>(y) * width + x] - background;
            m.flux += v;
            m.x += v * x;
            m.y += v * y;
        }
    m.x /= m.flux;
    m.y /= m.flux;
    // Encircled flux in rings of kRing pixels.
    constexpr int kSub = 8;
    constexpr double kRing = 0.01;
    std::vector<double> rings;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v =
                (signal[static_cast<size_t>(y) * width + x] - background) / (kSub * kSub);
            for (int b = 0; b < kSub; ++b)
                for (int a = 0; a < kSub; ++a) {
                    const double r = std::hypot(x - 0.5 + (a + 0.5) / kSub - m.x,
                                                y - 0.5 + (b + 0.5) / kSub - m.y);
                    const size_t k = static_cast<size_t>(r / kRing);
                    if (k >= rings.size()) rings.resize(k + 1, 0.0);
                    rings[k] += v;
                }
        }
    double sum = 0;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (sum + rings[k] >= m.flux / 2) {
            m.hfd = 2 * kRing * (k + (m.flux / 2 - sum) / rings[k]);
            break;
        }
        sum += rings[k];
    }
    return m;
}

// A scene with few, bright stars (catalogue to magnitude 9) so that one stands alone.
struct SparseField {
    StarCatalog catalog{CatalogParams{7, 9.0, -1.5}};
    SkyScene scene;
    SensorParams sensor;
    CatalogStar star;
    double x = 0, y = 0;  // the star's unbinned pixel

    SparseField() {
        scene.catalog = &catalog;
        scene.camera = CameraGeometry{1024, 1024, 4.5, 2000.0, 0.0};
        scene.mag0EPerSec = 1.0e8;
        scene.skyEPerSecPerPx = 5.0;
        // Point at an isolated star of magnitude 6 to 9, then put it off the centre.
        const std::vector<CatalogStar> stars = catalog.Cone(100.0, 20.0, 5.0, 9.0, 6.0);
        for (const CatalogStar& s : stars) {
            if (catalog.Cone(s.raDeg, s.decDeg, 0.05, 20.0).size() == 1) {
                star = s;
                break;
            }
        }
        scene.axisRaDeg = star.raDeg + 0.004;
        scene.axisDecDeg = star.decDeg - 0.003;
        SkyToPixel(scene.camera, scene.axisRaDeg, scene.axisDecDeg, star.raDeg, star.decDeg, x, y);
    }
    // A frame of side n (binned) centred on the star.
    FrameParams Around(int bin, int n) const {
        const double bx = (x + 0.5) / bin - 0.5, by = (y + 0.5) / bin - 0.5;
        return FrameParams{
            bin, static_cast<int>(bx) - n / 2, static_cast<int>(by) - n / 2, n, n, 1.0, true};
    }
};
}  // namespace

TEST(StarCatalog, SameSeedGivesTheSameStarsHoweverTheSkyIsAsked) {
    StarCatalog a(CatalogParams{42}), b(CatalogParams{42}), other(CatalogParams{43});
    const auto wide = a.Cone(210.0, -30.0, 1.0, 16.0);
    ASSERT_GT(wide.size(), 500u);
    // A fresh catalogue asked for a small cone around one star has it, unchanged.
    const CatalogStar& s = wide[wide.size() / 2];
    const auto small = b.Cone(s.raDeg, s.decDeg, 0.01, 16.0);
    auto it = std::find_if(small.begin(), small.end(),
                           [&](const CatalogStar& t) { return t.id == s.id; });
    ASSERT_NE(it, small.end());
    EXPECT_EQ(it->raDeg, s.raDeg);
    EXPECT_EQ(it->decDeg, s.decDeg);
    EXPECT_EQ(it->mag, s.mag);
    // Another seed is another sky.
    const auto elsewhere = other.Cone(210.0, -30.0, 1.0, 16.0);
    EXPECT_NE(elsewhere.front().raDeg, wide.front().raDeg);
}

TEST(StarCatalog, ConeHoldsExactlyTheStarsInsideItBrightestFirst) {
    StarCatalog cat;
    const double ra = 359.9, dec = 10.0, r = 0.6;  // straddles RA 0
    const auto inside = cat.Cone(ra, dec, r, 14.0, 8.0);
    const auto around = cat.Cone(ra, dec, r + 0.3, 16.0);
    size_t expected = 0;
    for (const CatalogStar& s : around) {
        const bool in = simtest::SeparationDeg(ra, dec, s.raDeg, s.decDeg) <= r && s.mag <= 14.0 &&
                        s.mag >= 8.0;
        expected += in;
    }
    EXPECT_EQ(inside.size(), expected);
    EXPECT_TRUE(
        std::is_sorted(inside.begin(), inside.end(),
                       [](const CatalogStar& a, const CatalogStar& b) { return a.mag < b.mag; }));
    // Near the pole the cone takes every right ascension.
    for (const CatalogStar& s : cat.Cone(0.0, 89.8, 0.5, 12.0))
        EXPECT_LE(simtest::SeparationDeg(0.0, 89.8, s.raDeg, s.decDeg), 0.5);
}

TEST(StarCatalog, CountsPerMagnitudeFollowTheModelAndQueriesStayLocal) {
    StarCatalog cat;
    // Near the north galactic pole the Milky Way adds almost nothing; a 10-degree cone.
    const double ra = 192.86, dec = 27.13, r = 10.0;
    const double area = 2 * M_PI * (1 - std::cos(r * kDeg)) / (kDeg * kDeg);
    // The Milky Way factor 1 + 2.5 exp(-|b| / 15 deg), normalised over the sphere: its mean
    // is 1 + 2.5 (B + B^2 exp(-pi / 2B)) / (1 + B^2) with B = 15 deg in radians.
    const double bRad = 15 * kDeg;
    const double mean =
        1 + 2.5 * (bRad + bRad * bRad * std::exp(-M_PI / (2 * bRad))) / (1 + bRad * bRad);
    const double polarFactor = (1 + 2.5 * std::exp(-85.0 / 15)) / mean;  // b from 80 to 90
    for (double mag : {6.0, 8.0, 10.0, 11.0}) {
        const double want = StarCatalog::CountBrighterThan(mag) * area / 41253.0 * polarFactor;
        const double n = static_cast<double>(cat.Cone(ra, dec, r, mag).size());
        EXPECT_NEAR(n, want, 3 * std::sqrt(want) + 0.01 * want) << "mag " << mag;
    }
    // The galactic centre is about 3.3 times as crowded (b within 2 degrees of 0).
    const double crowded = static_cast<double>(cat.Cone(266.405, -28.936, 2.0, 12.0).size());
    const double sparse = static_cast<double>(cat.Cone(ra, dec, 2.0, 12.0).size());
    EXPECT_NEAR(crowded / sparse, 3.3, 0.4);
    EXPECT_NEAR(StarCatalog::CountBrighterThan(6.0), 5000, 100);
    EXPECT_NEAR(StarCatalog::CountBrighterThan(16.0) / 1e6, 50, 2);

    StarCatalog fresh;
    fresh.Cone(50.0, 0.0, 0.4, 16.0);
    EXPECT_LE(fresh.CellsGenerated(), 12u);
}

TEST(SkyProjection, NorthIsUpEastIsLeftAndTheScaleHolds) {
    const CameraGeometry cam{1000, 800, 9.0, 2000.0, 0.0};
    const double scale = PlateScaleArcsecPerPx(cam);
    EXPECT_NEAR(scale, 206264.80624709636 * 9e-3 / 2000.0, 1e-12);
    double x = 0, y = 0;
    SkyToPixel(cam, 150.0, 30.0, 150.0, 30.0 + 100 * scale / 3600, x, y);  // 100 px north
    EXPECT_NEAR(x, 499.5, 1e-6);
    EXPECT_NEAR(y, 399.5 - 100, 1e-3);
    SkyToPixel(cam, 150.0, 30.0, 150.0 + 0.01, 30.0, x, y);  // east
    EXPECT_LT(x, 499.5);
    // A quarter turn of the sensor turns north onto the row through the centre.
    CameraGeometry turned = cam;
    turned.rotationDeg = 90;
    SkyToPixel(turned, 150.0, 30.0, 150.0, 30.0 + 100 * scale / 3600, x, y);
    EXPECT_NEAR(std::hypot(x - 499.5, y - 399.5), 100, 1e-3);
    EXPECT_NEAR(y, 399.5, 1e-3);
    // Pixel and sky round trip.
    double ra = 0, dec = 0, x2 = 0, y2 = 0;
    PixelToSky(turned, 150.0, 30.0, 12.25, 700.75, ra, dec);
    SkyToPixel(turned, 150.0, 30.0, ra, dec, x2, y2);
    EXPECT_NEAR(x2, 12.25, 1e-6);
    EXPECT_NEAR(y2, 700.75, 1e-6);
}

TEST(FocusModel, HfdFollowsTheHyperbolaWithUnequalSlopesAndDriftsWithTemperature) {
    FocusParams params;
    OpticsParams optics;
    const FocusModel m(params, optics, 9.0);
    const double x0 = m.BestFocus(params.referenceTempC);
    EXPECT_DOUBLE_EQ(x0, params.bestFocusSteps);
    // Seeing 2.5 arcsec at 0.928 arcsec per pixel.
    EXPECT_NEAR(m.Hfd0Px(), 2.5 / (206264.80624709636 * 9e-3 / 2000.0), 1e-9);
    EXPECT_DOUBLE_EQ(m.HfdPx(x0, params.referenceTempC), m.Hfd0Px());
    // Far out the curve is a line of the side's slope.
    const double far = 2000;
    EXPECT_NEAR(m.HfdPx(x0 + far, 10) / far, m.OuterSlopePxPerStep(), 1e-4);
    EXPECT_NEAR(m.HfdPx(x0 - far, 10) / far, m.InnerSlopePxPerStep(), 1e-4);
    EXPECT_GT(m.OuterSlopePxPerStep(), m.InnerSlopePxPerStep());
    // The geometric growth: step / focal ratio in pixels, times the annulus's HFD factor.
    const double fRatio = optics.focalLengthMm / optics.apertureMm;
    EXPECT_NEAR((m.InnerSlopePxPerStep() + m.OuterSlopePxPerStep()) / 2,
                params.stepSizeUm / fRatio / 9.0 * std::sqrt((1 + 0.34 * 0.34) / 2), 1e-12);
    // Warmer by 5 degrees: best focus moves by 5 x the coefficient.
    EXPECT_DOUBLE_EQ(m.BestFocus(15) - x0, 5 * params.bestFocusStepsPerDegC);
}

TEST(StarRenderer, SameSceneAndSeedGiveTheSameFrame) {
    SparseField f;
    const FrameParams frame = f.Around(1, 64);
    const Image a = RenderFrame(f.scene, f.sensor, frame, {true, 99});
    const Image b = RenderFrame(f.scene, f.sensor, frame, {true, 99});
    const Image c = RenderFrame(f.scene, f.sensor, frame, {true, 100});
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_NE(a.pixels, c.pixels);
}

TEST(StarRenderer, StarCentreLandsWhereTheProjectionPutsItAlsoBinned) {
    SparseField f;
    f.scene.psf.hfdPx = 4.0;
    struct Case {
        int bin;
        int side;
    };
    for (const Case& c : {Case{1, 60}, Case{2, 40}, Case{3, 30}}) {
        const FrameParams frame = f.Around(c.bin, c.side);
        const std::vector<float> s = RenderSignal(f.scene, f.sensor, frame);
        const double background = (f.scene.skyEPerSecPerPx + f.sensor.darkEPerSecPerPx) * c.bin *
                                  c.bin * frame.exposureSec;
        const Measured m = Measure(s, frame.numX, frame.numY, background);
        // Binned pixel b spans unbinned b*bin - 0.5 .. (b+1)*bin - 0.5.
        const double wantX = (f.x + 0.5) / c.bin - 0.5 - frame.startX;
        const double wantY = (f.y + 0.5) / c.bin - 0.5 - frame.startY;
        EXPECT_NEAR(m.x, wantX, 0.02) << "bin " << c.bin;
        EXPECT_NEAR(m.y, wantY, 0.02) << "bin " << c.bin;
        const double flux = f.scene.mag0EPerSec * std::pow(10.0, -0.4 * f.star.mag);
        EXPECT_NEAR(m.flux / flux, 1.0, 0.01) << "bin " << c.bin;
    }
}

TEST(StarRenderer, RenderedHfdFollowsTheFocusModelAcrossFocus) {
    SparseField f;
    FocusParams params;
    params.seeingFwhmArcsec = 2.5;  // 5.4 px at 0.46 arcsec per pixel
    const FocusModel model(params, OpticsParams{}, f.scene.camera.pixelSizeUm);
    for (double offset : {0.0, -60.0, 60.0, -150.0, 150.0, -400.0, 600.0}) {
        const double x = params.bestFocusSteps + offset;
        f.scene.psf = model.Psf(x, params.referenceTempC);
        const int side = static_cast<int>(f.scene.psf.hfdPx * 3) + 24;
        const FrameParams frame = f.Around(1, side);
        const Measured m = Measure(RenderSignal(f.scene, f.sensor, frame), side, side,
                                   f.scene.skyEPerSecPerPx + f.sensor.darkEPerSecPerPx);
        const double want = model.HfdPx(x, params.referenceTempC);
        EXPECT_NEAR(m.hfd / want, 1.0, 0.03)
            << "offset " << offset << ": want " << want << " got " << m.hfd;
    }
}

TEST(StarRenderer, FarFromFocusTheStarIsADonut) {
    SparseField f;
    f.scene.psf.hfdPx = 40.0;
    f.scene.psf.annulusWeight = 0.99;
    const FrameParams frame = f.Around(1, 80);
    const std::vector<float> s = RenderSignal(f.scene, f.sensor, frame);
    const int cx = static_cast<int>(std::lround(f.x)) - frame.startX;
    const int cy = static_cast<int>(std::lround(f.y)) - frame.startY;
    const float centre = s[static_cast<size_t>(cy) * 80 + cx];
    // On the ring: halfway between the hole's edge and the outer edge.
    const double ring =
        (f.scene.psf.AnnulusInnerRadiusPx() + f.scene.psf.AnnulusOuterRadiusPx()) / 2;
    const float onRing = s[static_cast<size_t>(cy) * 80 + cx + static_cast<int>(ring)];
    EXPECT_LT(centre, 0.2f * onRing);
}

TEST(StarRenderer, NoiseBiasAndSaturationMatchTheSensor) {
    SparseField f;
    f.sensor.readNoiseE = 10;
    f.sensor.gainEPerAdu = 2;
    f.sensor.biasAdu = 300;
    f.scene.skyEPerSecPerPx = 400;
    // A sky-only corner (this catalogue holds no star fainter than 9): mean and spread.
    FrameParams sky{1, 0, 0, 200, 200, 1.0, true};
    const double signalE = 400 + f.sensor.darkEPerSecPerPx;
    const Image img = RenderFrame(f.scene, f.sensor, sky, {true, 5});
    const double n = static_cast<double>(img.pixels.size());
    const double mean = std::accumulate(img.pixels.begin(), img.pixels.end(), 0.0) / n;
    double var = 0;
    for (uint16_t p : img.pixels) var += (p - mean) * (p - mean);
    const double sd = std::sqrt(var / n);
    // Shot and read noise in ADU: sqrt(400 + 10^2) / 2.
    const double wantSd = std::sqrt(signalE + 100) / 2;
    EXPECT_NEAR(mean, 300 + signalE / 2, 4 * wantSd / std::sqrt(n) + 0.01);
    EXPECT_NEAR(sd, wantSd, 0.02 * wantSd);
    // A dark frame has no sky and no stars.
    FrameParams dark = f.Around(1, 20);
    dark.light = false;
    const Image d = RenderFrame(f.scene, f.sensor, dark, {false, 1});
    for (uint16_t p : d.pixels) EXPECT_EQ(p, 300);  // 0.02 e of dark current rounds away
    // A bright star for a long time saturates at the full well.
    FrameParams bright = f.Around(1, 20);
    bright.exposureSec = 1000;
    const Image b = RenderFrame(f.scene, f.sensor, bright, {false, 1});
    EXPECT_EQ(*std::max_element(b.pixels.begin(), b.pixels.end()), 300 + 100000 / 2);
}

TEST(FitsFile, SexagesimalTextsOfAnyValue) {
    // Header texts of places: carries included, and values far outside any sky (a
    // declination of 2^31 degrees, infinity, NaN) give a text without passing through int.
    struct Case {
        double value;
        bool hours;
        std::string want;
    } cases[] = {
        {5.5 + 1.0 / 3600, true, "05 30 01.00"},
        {-(20 + 30.0 / 60), false, "-20 30 00.0"},
        {23.9999999, true, "00 00 00.00"},
        {59.99999, false, "+60 00 00.0"},
        {2147483648.0, false, "+2147483648 00 00.0"},
        {-4294967296.5, false, "-4294967296 30 00.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hours ? sim::SexagesimalHours(c.value) : sim::SexagesimalDegrees(c.value),
                  c.want)
            << c.value;
    for (const double v : {INFINITY, -INFINITY, NAN}) {
        EXPECT_FALSE(sim::SexagesimalDegrees(v).empty());
        EXPECT_FALSE(sim::SexagesimalHours(v).empty());
    }
}

TEST(FitsFile, SavedFrameOpensWithItsHeadersAndPixels) {
    const std::string dir = std::filesystem::temp_directory_path() / "simcore-fits";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/frame[1].fts";  // brackets are taken literally
    const std::vector<uint16_t> px = {0, 1, 2, 65535, 300, 40000};
    const std::vector<FitsCard> cards = {{"DATE-OBS", std::string("2026-03-14T21:00:00"), ""},
                                         {"EXPTIME", 2.5, "s"},
                                         {"XBINNING", int64_t{2}, ""},
                                         {"OBJCTRA", SexagesimalHours(5.5 + 1.0 / 3600), ""},
                                         {"OBJCTDEC", SexagesimalDegrees(-(20 + 30.0 / 60)), ""}};
    std::string error;
    ASSERT_TRUE(WriteFits16(path, 3, 2, px, cards, &error)) << error;
    ASSERT_TRUE(WriteFits16(path, 3, 2, px, cards, &error)) << "an existing file is replaced";

    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_diskfile(&f, path.c_str(), READONLY, &status), 0);
    char text[FLEN_VALUE] = {};
    double exptime = 0;
    long bin = 0;
    fits_read_key(f, TSTRING, "DATE-OBS", text, nullptr, &status);
    EXPECT_STREQ(text, "2026-03-14T21:00:00");
    fits_read_key(f, TDOUBLE, "EXPTIME", &exptime, nullptr, &status);
    EXPECT_DOUBLE_EQ(exptime, 2.5);
    fits_read_key(f, TLONG, "XBINNING", &bin, nullptr, &status);
    EXPECT_EQ(bin, 2);
    fits_read_key(f, TSTRING, "OBJCTRA", text, nullptr, &status);
    EXPECT_STREQ(text, "05 30 01.00");
    fits_read_key(f, TSTRING, "OBJCTDEC", text, nullptr, &status);
    EXPECT_STREQ(text, "-20 30 00.0");
    long naxes[2] = {};
    fits_get_img_size(f, 2, naxes, &status);
    EXPECT_EQ(naxes[0], 3);
    EXPECT_EQ(naxes[1], 2);
    std::vector<uint16_t> back(6);
    fits_read_img(f, TUSHORT, 1, 6, nullptr, back.data(), nullptr, &status);
    EXPECT_EQ(back, px);
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0);

    EXPECT_FALSE(WriteFits16(dir + "/no/such/folder/x.fts", 3, 2, px, cards, &error));
    EXPECT_FALSE(error.empty());
}
