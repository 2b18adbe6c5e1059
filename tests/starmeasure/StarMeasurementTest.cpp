// BrightestStar3 and the frame-edge test end to end, on synthetic frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/vb/core/VbFormat.h"
#include "starmeasure/core/modHFR.h"
#include "tests/starmeasure/CoreTestHelpers.h"
#include "tests/support/SyntheticStars.h"

using namespace starmeasure;

namespace {

// Records the caption, the plots and a stop request.
class RecordingDisplay : public MeasureDisplay {
  public:
    void PlotStarProfile(const Array1D<double>& p) override { profilePoints = p.Count(); }
    void SetMessageCaption(const std::string& c) override { caption = c; }
    bool StopRequested() override { return stop; }
    std::string caption;
    size_t profilePoints = 0;
    bool stop = false;
};

struct Frame {
    StarImage image;
    kvtest::SyntheticStar star;
};

// One star of half-flux radius hfr (image pixels) at a random sub-pixel position at least
// `clear` pixels inside a frame of the given size, sky 800 with a gradient, shot and read
// noise, signal-to-noise 1000 in the half-flux aperture.
Frame MakeFrame(int width, int height, double hfr, double clear, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    kvtest::SyntheticFrame f;
    f.lb1 = 2, f.lb2 = 2, f.width = width,
    f.height = height;  // trimmed by 2, as the camera gives them
    f.sky = 800, f.gradX = 0.02, f.gradY = -0.015;
    f.readNoise = 8, f.shotNoise = true;
    f.seed = static_cast<uint32_t>(rng());
    kvtest::SyntheticStar s;
    s.hfd = 2 * hfr;
    s.x = f.lb1 + clear + u(rng) * (width - 2 * clear);
    s.y = f.lb2 + clear + u(rng) * (height - 2 * clear);
    s.flux = kvtest::FluxForSnr(1000, s.hfd, f.sky, f.readNoise);
    return {kvtest::RenderFrame(f, {s}), s};
}

}  // namespace

TEST(BrightestStar3, MeasuresSyntheticStarsOnFramesOfAnySize) {
    // Frames from 60 to 3000 pixels, binning 1 and 2; sizes are half-flux radii in the
    // frame's own pixels. Truth: the profile's half-flux radius on the sky, times the camera
    // binning; the centre in the frame's index coordinates.
    // Below 2.5 pixels the exact-overlap model, which spreads each pixel's flux evenly over
    // the pixel, widens the star by more than 3 % (about +3 % at 2 pixels, +9 % at 1); and on
    // frames small enough to be measured unbinned (up to 200 pixels) the measurement box is
    // the strip box, which cuts the wings of stars wider than about a 25th of the frame.
    struct Case {
        int width, height;
        std::vector<double> hfrs;
    } cases[] = {
        {60, 60, {2.5, 3}},
        {150, 110, {2.5, 3.5, 5}},
        {400, 300, {2.5, 4, 6, 8, 10}},
        {1024, 768, {2.5, 3, 5, 8, 10}},
        {3000, 2000, {2.5, 4, 7, 10}},
    };
    std::mt19937 rng(9);
    for (const Case& c : cases)
        for (double hfr : c.hfrs)
            for (int16_t camBin : {1, 2})
                for (int trial = 0; trial < (c.width > 2000 ? 1 : 3); ++trial) {
                    const Frame f = MakeFrame(c.width, c.height, hfr, 4 * hfr + 12, rng);
                    StarMeasurement m;
                    RecordingDisplay d;
                    BrightestStar3(f.image, camBin, m, d);
                    const std::string what =
                        std::to_string(c.width) + "x" + std::to_string(c.height) + " hfr " +
                        std::to_string(hfr) + " bin " + std::to_string(camBin) + " star at " +
                        std::to_string(f.star.x) + "," + std::to_string(f.star.y);
                    ASSERT_FALSE(m.boolCannotMeasure) << what;
                    ASSERT_FALSE(m.boolOffFrame) << what;
                    EXPECT_NEAR(m.xCenter, f.star.x, 0.15) << what;
                    EXPECT_NEAR(m.yCenter, f.star.y, 0.15) << what;
                    EXPECT_NEAR(m.HFR / (hfr * camBin), 1, 0.03) << what << " HFR " << m.HFR;
                    EXPECT_EQ(sngMeasuredHFD, 2 * m.HFR);
                    EXPECT_EQ(lngMeasuredTotalFlux, m.TotFlux);
                    EXPECT_GT(m.TotFlux, 0.9 * f.star.flux) << what;
                    EXPECT_GT(m.FluxNookRadius, m.HFR) << what;
                }
}

TEST(BrightestStar3, FaintSmallWideWingedAndPointLikeStarsMeasureTheirOwnPixels) {
    // Sky 200 with a gradient, Poisson and read noise 5, four faint field stars (3 to 10 % of
    // the star) of the same profile; signal-to-noise in the half-flux aperture. Truth: the
    // half-flux radius of the star's own pixels. Each case: the median error over its frames,
    // every frame measured, centres close.
    struct Case {
        const char* what;
        kvtest::StarShape shape;
        double hfd, snr;
        int side, frames;
        double medianTolerance, centreTolerance;
    } cases[] = {
        {"faint small star", kvtest::StarShape::Gaussian, 2.5, 50, 256, 7, 0.05, 0.2},
        {"faint very small star", kvtest::StarShape::Moffat, 2, 50, 256, 7, 0.05, 0.2},
        {"wide-winged star", kvtest::StarShape::Moffat, 16, 200, 256, 5, 0.03, 0.2},
        // The field stars' light spreads over most of the sky about the star.
        {"wide-winged star among as wide field stars", kvtest::StarShape::Moffat, 30, 200, 256, 5,
         0.015, 0.3},
        {"defocused star", kvtest::StarShape::Annulus, 24, 50, 256, 5, 0.03, 0.8},
        {"defocused star of about a pixel", kvtest::StarShape::Annulus, 1.2, 200, 256, 5, 0.02,
         0.1},
        {"a point on a large frame", kvtest::StarShape::Moffat, 8, 50, 4096, 1, 0.08, 0.3},
    };
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0, 1);
    for (const Case& c : cases) {
        std::vector<double> errors;
        for (int t = 0; t < c.frames; ++t) {
            kvtest::SyntheticFrame f;
            f.width = f.height = c.side, f.sky = 200, f.readNoise = 5, f.shotNoise = true;
            f.gradX = 0.02 * (u(rng) - 0.5), f.gradY = 0.02 * (u(rng) - 0.5);
            f.seed = static_cast<uint32_t>(rng());
            kvtest::SyntheticStar s;
            s.shape = c.shape, s.beta = 3, s.hfd = c.hfd;
            s.x = c.side / 2.0 + 20 * (u(rng) - 0.5), s.y = c.side / 2.0 + 20 * (u(rng) - 0.5);
            s.flux = kvtest::FluxForSnr(c.snr, c.hfd, f.sky, f.readNoise);
            std::vector<kvtest::SyntheticStar> stars{s};
            while (stars.size() < 5) {
                kvtest::SyntheticStar o = s;
                o.x = 5 + u(rng) * (c.side - 10), o.y = 5 + u(rng) * (c.side - 10);
                o.flux = s.flux * (0.03 + 0.07 * u(rng));
                if (std::hypot(o.x - s.x, o.y - s.y) > std::max(20.0, 2.5 * c.hfd))
                    stars.push_back(o);
            }
            StarMeasurement m;
            RecordingDisplay d;
            BrightestStar3(kvtest::RenderFrame(f, stars), 1, m, d);
            ASSERT_FALSE(m.boolCannotMeasure) << c.what << " frame " << t;
            EXPECT_NEAR(m.xCenter, s.x, c.centreTolerance) << c.what << " frame " << t;
            EXPECT_NEAR(m.yCenter, s.y, c.centreTolerance) << c.what << " frame " << t;
            errors.push_back(std::fabs(m.HFR / kvtest::PixelizedHalfFluxRadius(s) - 1));
        }
        std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
        EXPECT_LT(errors[errors.size() / 2], c.medianTolerance) << c.what;
    }
}

namespace {

// Stars as wide as much of their frame, within 10 pixels of its middle, sky 200 with shot and
// read noise (Moffat beta 3, discs of obstruction 0.3). Every frame is measured, centred on the
// star and its size its own; where the edge exit is allowed, a frame may end there instead.
struct WideStarCase {
    const char* what;
    kvtest::StarShape shape;
    int side;
    double hfd, flux;
    int frames;
    bool edgeExitAllowed;
};
void ExpectWideStarsMeasured(const WideStarCase& c) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int t = 0; t < c.frames; ++t) {
        kvtest::SyntheticFrame f;
        f.width = f.height = c.side, f.sky = 200, f.readNoise = 5, f.shotNoise = true;
        f.seed = static_cast<uint32_t>(rng());
        kvtest::SyntheticStar s;
        s.shape = c.shape, s.beta = 3, s.obstruction = 0.3, s.hfd = c.hfd, s.flux = c.flux;
        s.x = c.side / 2.0 + 20 * (u(rng) - 0.5), s.y = c.side / 2.0 + 20 * (u(rng) - 0.5);
        StarMeasurement m;
        BrightestStar3(kvtest::RenderFrame(f, {s}), 1, m, NoDisplay());
        const std::string what = std::string(c.what) + ", frame " + std::to_string(t);
        if (c.edgeExitAllowed && m.boolOffFrame) continue;
        ASSERT_FALSE(m.boolCannotMeasure) << what;
        EXPECT_NEAR(m.HFR / kvtest::PixelizedHalfFluxRadius(s), 1, 0.04) << what;
        EXPECT_NEAR(m.xCenter, s.x, 1.5) << what;
        EXPECT_NEAR(m.yCenter, s.y, 1.5) << what;
    }
}

}  // namespace

TEST(BrightestStar3, DefocusedDiscsFillingMuchOfTheFrameAreMeasuredWhole) {
    // Defocused discs from a third to over half as wide as the frame. A seeing star as wide for
    // its frame is measured right or ends at the edge exit, on which the caller widens a
    // sub-frame too small for the star; the small box that serves a disc would cut its wings.
    const WideStarCase cases[] = {
        // Three of its half-flux radii reach past the frame's corners and leave no sky there,
        // which once sent the measurement to a speck of the disc's edge.
        {"disc of HFD 100 on 230 pixels", kvtest::StarShape::Annulus, 230, 100, 6e5, 4, false},
        // The strips' box spreads over more than half the frame, and the brightest spot, on
        // the disc's rim, once took its place: the measurement grew from the rim and the frame
        // stopped it short of the middle.
        {"disc of HFD 80 on 230 pixels", kvtest::StarShape::Annulus, 230, 80, 6e5, 8, false},
        // Measured unbinned: the box of three half-flux radii holds no sky, which once ended
        // in the edge exit.
        {"disc of HFD 60 on 180 pixels", kvtest::StarShape::Annulus, 180, 60, 3.6e5, 6, false},
        {"seeing star of HFD 20 on 64 pixels", kvtest::StarShape::Moffat, 64, 20, 2.7e5, 3, true},
    };
    for (const WideStarCase& c : cases) ExpectWideStarsMeasured(c);
}

TEST(BrightestStar3, AStarReachingPastTheLargestBoxTheFrameLeavesIsNotMeasuredSmall) {
    // The box is sized again to the star's extent until the star fits. When the frame leaves no
    // sky for the larger box, the smaller one stands only where the star's light ended in it:
    // a seeing star whose light still rose at its edge was once measured there at half its
    // size (HFD 10.3 for 20 in frame 3 of the first case; 6 of these 28 frames). A disc that
    // just fills the smaller box is measured there.
    const WideStarCase cases[] = {
        {"seeing star of HFD 20 on 64 pixels", kvtest::StarShape::Moffat, 64, 20, 2.7e5, 12, true},
        {"seeing star of HFD 28 on 48 pixels", kvtest::StarShape::Moffat, 48, 28,
         kvtest::FluxForSnr(100, 28, 200, 5), 8, true},
        {"Gaussian star of HFD 20 on 64 pixels", kvtest::StarShape::Gaussian, 64, 20,
         kvtest::FluxForSnr(400, 20, 200, 5), 8, true},
        {"disc of HFD 28 on 64 pixels", kvtest::StarShape::Annulus, 64, 28,
         kvtest::FluxForSnr(400, 28, 200, 5), 8, false},
    };
    for (const WideStarCase& c : cases) ExpectWideStarsMeasured(c);
}

namespace {
// A number with two decimals and the given separator, independently of vb::Format.
std::string TwoDecimals(double v, char separator) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s(buf);
    for (char& c : s)
        if (c == '.') c = separator;
    return s;
}

// A frame of sky 500 with one Gaussian star (no noise unless asked).
StarImage StarFrame(int width, int height, double x, double y, double hfr, double flux = 2e5) {
    kvtest::SyntheticFrame f;
    f.lb1 = 2, f.lb2 = 2, f.width = width, f.height = height, f.sky = 500;
    kvtest::SyntheticStar s;
    s.x = x, s.y = y, s.hfd = 2 * hfr, s.flux = flux;
    return kvtest::RenderFrame(f, {s});
}

struct Outcome {
    StarMeasurement m;
    std::string caption;
    std::vector<std::string> log;
};
Outcome Measure(const StarImage& img, int16_t camBin = 1, bool stop = false) {
    Outcome o;
    o.m.HFR = 7, o.m.xCenter = 7, o.m.yCenter = 7, o.m.TotFlux = -5;  // stale values
    o.m.boolCannotMeasure = o.m.boolOffFrame = true;
    RecordingDisplay d;
    d.stop = stop;
    sngHFR = 9;
    kvtest::CoreLogCapture log;
    BrightestStar3(img, camBin, o.m, d);
    o.caption = d.caption;
    o.log = log.lines;
    return o;
}
}  // namespace

TEST(BrightestStar3, ExitsSetTheirFlagsCaptionsAndLogLines) {
    // Strips of 5 columns (rows) whose brightness is the product of a column and a row level,
    // the levels evenly spread and shuffled: no strip stands out from the others in any of
    // the three scans.
    const double columnLevel[20] = {20.38, 16.05, 8.06,  19.22, 13.29, 2.20,  11.13,
                                    17.05, 10.20, 1.15,  9.16,  5.01,  12.15, 3.00,
                                    4.13,  18.38, 14.39, 15.28, 6.35,  7.06};
    const double rowLevel[15] = {3.26,  15.23, 6.33, 5.15, 10.20, 1.25, 14.27, 2.23,
                                 13.39, 8.03,  7.04, 4.31, 11.08, 9.03, 12.37};
    StarImage starless(2, 101, 2, 76);
    for (int j = 2; j <= 76; ++j)
        for (int i = 2; i <= 101; ++i)
            starless(i, j) = static_cast<int32_t>(std::lround(
                100 + 20 * columnLevel[(i - 2) / 5] * rowLevel[std::min(14, (j - 2) / 5)]));
    // A dark spot below the sky: found, but no flux above the sky to measure.
    const StarImage dark = StarFrame(100, 80, 50.3, 40.2, 3, -20000);

    struct Case {
        const char* what;
        StarImage image;
        bool stop, cannotMeasure, offFrame;
        std::string caption;
        std::vector<std::string> log;
    } cases[] = {
        {"stop requested", StarFrame(100, 80, 50.3, 40.2, 3), true, false, false, "", {}},
        {"no star", starless, false, true, false, " No star found", {"No star found"}},
        {"star on the last column",
         StarFrame(120, 90, 120.6, 45.2, 3),
         false,
         true,
         true,
         " Off frame or too weak",
         {"Star is too close to frame edge or is too weak"}},
        {"star on the first row",
         StarFrame(120, 90, 60.1, 1.8, 3),
         false,
         true,
         true,
         " Off frame or too weak",
         {"Star is too close to frame edge or is too weak"}},
        {"dark spot",
         dark,
         false,
         true,
         false,
         " Half Flux Diameter = 0.00",
         {"Star could not be measured: no flux above the sky"}},
    };
    for (const Case& c : cases) {
        const Outcome o = Measure(c.image, 1, c.stop);
        EXPECT_EQ(o.m.boolCannotMeasure, c.cannotMeasure) << c.what;
        EXPECT_EQ(o.m.boolOffFrame, c.offFrame) << c.what;
        EXPECT_EQ(o.m.HFR, 0) << c.what;
        EXPECT_EQ(o.m.xCenter, 0) << c.what;
        EXPECT_EQ(o.m.yCenter, 0) << c.what;
        EXPECT_GE(o.m.TotFlux, 0) << c.what;
        EXPECT_EQ(sngHFR, 0) << c.what;
        EXPECT_EQ(o.caption, c.caption) << c.what;
        EXPECT_EQ(o.log, c.log) << c.what;
    }
}

TEST(BrightestStar3, StarNearTheFirstColumnIsMeasuredAndCameraBinningScalesTheSize) {
    // Clear of the edge after the single-column re-scan: measured, its box from the first
    // star column on.
    const Outcome near = Measure(StarFrame(120, 90, 9.4, 50.7, 2.5));
    EXPECT_FALSE(near.m.boolCannotMeasure);
    EXPECT_NEAR(near.m.xCenter, 9.4, 0.05);
    EXPECT_NEAR(near.m.HFR / 2.5, 1, 0.03);

    // Binning 2, measured unbinned (f = 1): radius and size double, the centre does not.
    const StarImage img = StarFrame(100, 80, 50.3, 40.2, 3);
    const Outcome one = Measure(img, 1), two = Measure(img, 2);
    EXPECT_FLOAT_EQ(two.m.HFR, 2 * one.m.HFR);
    EXPECT_FLOAT_EQ(two.m.FluxNookRadius, 2 * one.m.FluxNookRadius);
    EXPECT_EQ(two.m.xCenter, one.m.xCenter);
    EXPECT_EQ(two.caption, " Half Flux Diameter = " + TwoDecimals(4 * one.m.HFR, '.'));
    // The user's decimal separator, written by hand rather than by the code's own format.
    vb::SetFormatDecimalSeparator(',');
    const Outcome comma = Measure(img, 2);
    vb::SetFormatDecimalSeparator('.');
    EXPECT_EQ(comma.caption, " Half Flux Diameter = " + TwoDecimals(4 * one.m.HFR, ','));
    EXPECT_EQ(sngMeasuredHFD, 2 * two.m.HFR);
    EXPECT_EQ(sngHFR, 9);  // the measurement never stores a radius there itself
}

TEST(BrightestStar3, ASmallFaintStarInTheMiddleOfASmallSubFrameIsNoEdgeExit) {
    // Focus sub-frames for a star of HFD 3 to 4 (six star sizes and 20 pixels, less the two
    // trimmed from each edge) and a star of a few ten thousand counts, as the simulated
    // observatory gives them: at whole and half pixels about the frame's middle the star is
    // measured. Its box in the first pass once held too few sky rows beyond the sky ring in the
    // columns through the star (16 of these frames), which read as a star cut by the frame's
    // edge. A star at the edge of the same frame still takes the edge exit.
    struct Case {
        int side;
        double hfd;
        double x, y;  // the star's offset from the frame's middle
        bool offFrame;
    };
    std::vector<Case> cases;
    for (int side : {28, 32, 36, 38, 42, 46})
        for (double hfd : {2.5, 3.0, 3.5, 4.0})
            for (double dx : {0.0, 0.5, 1.0, 1.5})
                for (double dy : {0.0, 0.5, 1.0, 1.5}) cases.push_back({side, hfd, dx, dy, false});
    cases.push_back({32, 3.6, 14.5, 0.3, true});
    cases.push_back({42, 3.0, 0.2, -19.8, true});
    uint32_t seed = 3;
    for (const Case& c : cases) {
        kvtest::SyntheticFrame f;
        f.lb1 = 2, f.lb2 = 2, f.width = f.height = c.side;
        f.sky = 300, f.readNoise = 8, f.shotNoise = true, f.seed = seed++;
        kvtest::SyntheticStar s;
        s.shape = kvtest::StarShape::Moffat, s.hfd = c.hfd, s.flux = 29000;
        s.x = f.lb1 - 0.5 + c.side / 2.0 + c.x, s.y = f.lb2 - 0.5 + c.side / 2.0 + c.y;
        const Outcome o = Measure(kvtest::RenderFrame(f, {s}));
        const std::string what = std::to_string(c.side) + " pixels, HFD " + std::to_string(c.hfd) +
                                 ", star at " + std::to_string(s.x) + "," + std::to_string(s.y);
        EXPECT_EQ(o.m.boolOffFrame, c.offFrame) << what;
        if (c.offFrame) continue;
        EXPECT_FALSE(o.m.boolCannotMeasure) << what;
        EXPECT_NEAR(2 * o.m.HFR / c.hfd, 1, 0.1) << what;
        EXPECT_NEAR(o.m.xCenter, s.x, 0.2) << what;
        EXPECT_NEAR(o.m.yCenter, s.y, 0.2) << what;
    }
}

TEST(BrightestStar3, ErrorsInsideSetCannotMeasureAndReturn) {
    // An image wider than a 16-bit size once multiplied by the binning: the overflow ends the
    // measurement with the flag set and nothing logged or shown.
    const StarImage img = StarFrame(200, 40, 100.2, 20.1, 2);
    const Outcome o = Measure(img, 200);
    EXPECT_TRUE(o.m.boolCannotMeasure);
    EXPECT_FALSE(o.m.boolOffFrame);
    EXPECT_TRUE(o.log.empty());
    EXPECT_EQ(o.caption, "");
}

TEST(StarIntersectsFrameEdge, EdgeMiddleAndTinyImages) {
    struct Case {
        const char* what;
        StarImage image;
        bool atEdge;
        std::vector<std::string> log;
    } cases[] = {
        {"in the middle", StarFrame(160, 120, 80.4, 60.3, 3), false, {}},
        {"at the last column",
         StarFrame(160, 120, 160.8, 60.3, 3),
         true,
         {"Star is too close to frame edge or is too weak; increasing frame size"}},
        {"at the first row",
         StarFrame(160, 120, 80.4, 2.2, 3),
         true,
         {"Star is too close to frame edge or is too weak; increasing frame size"}},
        {"in the middle of a large frame", StarFrame(900, 700, 450.5, 349.5, 4), false, {}},
        {"19 x 19",
         StarFrame(19, 19, 11, 11, 1.5),
         false,
         {"Error in modHFR Sub StarIntersectsFrameEdge"}},
    };
    for (const Case& c : cases) {
        kvtest::CoreLogCapture log;
        EXPECT_EQ(StarIntersectsFrameEdge(c.image), c.atEdge) << c.what;
        EXPECT_EQ(log.lines, c.log) << c.what;
    }
}
