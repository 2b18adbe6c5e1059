// The half-flux radius of stars whose radius is known in closed form, and its failures.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "starmeasure/core/modHFR.h"
#include "tests/starmeasure/CoreTestHelpers.h"
#include "tests/support/SyntheticStars.h"

using namespace starmeasure;

namespace {

// Records what the measurement draws.
class RecordingDisplay : public MeasureDisplay {
  public:
    void PlotHFRIntegral(const Array1D<double>& r, const Array1D<int32_t>&) override {
        curvePoints = r.Count();
    }
    void MarkHalfFluxRadius(float hfr, int32_t) override { marker = hfr; }
    void ClearHFRIntegralPlot() override { ++clears; }
    size_t curvePoints = 0;
    float marker = -1;
    int clears = 0;
};

vb::Array2D<double> Box(int lb1, int ub1, int lb2, int ub2) {
    return vb::Array2D<double>(lb1, ub1, lb2, ub2);
}

// A uniform disc of radius R about (xc, yc), each pixel holding its covered area by fine
// sub-pixel sampling (an independent truth for the overlap), times the brightness.
vb::Array2D<double> Disc(double xc, double yc, double R, double brightness, int half) {
    const int ci = static_cast<int>(std::lround(xc)), cj = static_cast<int>(std::lround(yc));
    auto box = Box(ci - half, ci + half, cj - half, cj + half);
    const int k = 64;
    for (int j = cj - half; j <= cj + half; ++j)
        for (int i = ci - half; i <= ci + half; ++i) {
            int in = 0;
            for (int a = 0; a < k; ++a)
                for (int b = 0; b < k; ++b) {
                    const double dx = i - 0.5 + (a + 0.5) / k - xc,
                                 dy = j - 0.5 + (b + 0.5) / k - yc;
                    in += dx * dx + dy * dy < R * R;
                }
            box(i, j) = brightness * in / (k * k);
        }
    return box;
}

vb::Array2D<double> AsDouble(const vb::Array2D<int32_t>& img) {
    vb::Array2D<double> out(img.LBound(1), img.UBound(1), img.LBound(2), img.UBound(2));
    for (int j = img.LBound(2); j <= img.UBound(2); ++j)
        for (int i = img.LBound(1); i <= img.UBound(1); ++i) out(i, j) = img(i, j);
    return out;
}

}  // namespace

TEST(ComputeHalfFluxRadius, SinglePixelStarGivesTheLowerLimit) {
    auto box = Box(3, 9, 11, 17);
    box(6, 15) = 5000;
    StarMeasurement m;
    RecordingDisplay d;
    EXPECT_EQ(ComputeHalfFluxRadius(box, m, d), HalfFluxResult::Measured);
    EXPECT_FLOAT_EQ(m.HFR, 0.3989423f);
    EXPECT_EQ(m.xCenter, 6);
    EXPECT_EQ(m.yCenter, 15);
    EXPECT_EQ(m.TotFlux, 5000);
    EXPECT_EQ(d.curvePoints, 7u * 7u + 1);
    EXPECT_EQ(d.marker, -1);  // no marker for the lower limit
}

TEST(ComputeHalfFluxRadius, UniformDiscsHaveRadiusOverRootTwo) {
    // Box: the disc's radius plus 3 pixels on every side.
    struct Case {
        double xc, yc, R, tolerance;
    } cases[] = {
        {20.0, 20.0, 5, 0.005},
        {20.37, 19.81, 6.5, 0.005},
        {31.6, 30.2, 9, 0.005},
        {40.5, 40.5, 15.5, 0.01},  // HFR above 10: the interpolated radius stands
    };
    for (const Case& c : cases) {
        const auto box = Disc(c.xc, c.yc, c.R, 1000, static_cast<int>(c.R) + 3);
        StarMeasurement m;
        ASSERT_EQ(ComputeHalfFluxRadius(box, m), HalfFluxResult::Measured) << "R " << c.R;
        const double want = c.R * std::sqrt(0.5);
        EXPECT_NEAR(m.HFR / want, 1, c.tolerance)
            << "R " << c.R << " got " << m.HFR << " want " << want;
        EXPECT_NEAR(m.xCenter, c.xc, 0.01);
        EXPECT_NEAR(m.yCenter, c.yc, 0.01);
        EXPECT_NEAR(m.FluxNookRadius, c.R, 1.0) << "the knee lies at the disc's rim";
    }
}

TEST(ComputeHalfFluxRadius, PixelIntegratedGaussiansWithinOnePercent) {
    // Noiseless Gaussians integrated over the pixels; aperture: the square box of 6 sigma on
    // every side of the centre. The truth is 1.1774 sigma of the profile on the sky. (The
    // pixels' own width widens smaller stars by more than 1 %: 1.03 % at sigma 3.)
    for (double sigma : {4.0, 5.0, 6.0}) {
        kvtest::SyntheticStar s;
        s.x = 50.3, s.y = 49.6, s.hfd = 2 * 1.1774100225 * sigma, s.flux = 2e6;
        kvtest::SyntheticFrame f;
        f.width = f.height = 101, f.sky = 0;
        const auto frame = AsDouble(kvtest::RenderFrame(f, {s}));
        const auto box = GetSubFrame(frame, static_cast<float>(6 * sigma), 50.3f, 49.6f, 0);
        StarMeasurement m;
        RecordingDisplay d;
        ASSERT_EQ(ComputeHalfFluxRadius(box, m, d), HalfFluxResult::Measured) << sigma;
        EXPECT_NEAR(m.HFR / (1.1774100225 * sigma), 1, 0.01)
            << "sigma " << sigma << " HFR " << m.HFR;
        EXPECT_NEAR(m.xCenter, 50.3, 0.01);
        EXPECT_NEAR(m.yCenter, 49.6, 0.01);
        EXPECT_GT(d.marker, 0);
    }
}

TEST(ComputeHalfFluxRadius, FailuresZeroTheResultAndClearThePlot) {
    struct Case {
        const char* what;
        HalfFluxResult why;
        std::function<vb::Array2D<double>()> box;
    } cases[] = {
        {"no flux", HalfFluxResult::NoFlux,
         [] {
             auto b = Box(0, 6, 0, 6);
             b(3, 3) = 10, b(1, 1) = -10;
             return b;
         }},
        {"circle crosses the border", HalfFluxResult::CircleOutsideBox,
         [] {
             auto b = Box(0, 4, 0, 4);
             for (int j = 0; j <= 4; ++j) b(0, j) = 100, b(1, j) = 100;
             return b;
         }},
        {"equal distances at 25 and 75 %", HalfFluxResult::NoRefinementSlope,
         [] {
             auto b = Box(0, 3, 0, 3);
             b(1, 1) = b(2, 1) = b(1, 2) = b(2, 2) = 100;
             return b;
         }},
    };
    for (const Case& c : cases) {
        StarMeasurement m;
        m.FluxNookRadius = 9;
        sngHFR = 3;
        RecordingDisplay d;
        EXPECT_EQ(ComputeHalfFluxRadius(c.box(), m, d), c.why) << c.what;
        EXPECT_EQ(m.HFR, 0) << c.what;
        EXPECT_EQ(m.xCenter, 0) << c.what;
        EXPECT_EQ(m.yCenter, 0) << c.what;
        EXPECT_EQ(m.FluxNookRadius, 0) << c.what;
        EXPECT_EQ(sngHFR, 0) << c.what;
        EXPECT_EQ(d.clears, 1) << c.what;
    }
}

TEST(ComputeHalfFluxRadius, CumulativeFluxBeyondThirtyTwoBitsRaisesOverflow) {
    auto b = Box(0, 2, 0, 2);
    b(1, 1) = 2e9, b(1, 2) = 2e9;
    StarMeasurement m;
    EXPECT_EQ(kvtest::ErrorNumberOf([&] { ComputeHalfFluxRadius(b, m); }), vb::kErrOverflow);
}

TEST(ComputeHalfFluxRadius, StarsOfAboutAPixelAreRefinedNotClampedToTheOnePixelRadius) {
    // Gaussians of sigma 0.35 to 0.6 px at several sub-pixel places: the interpolation between
    // pixel centres falls below the one-pixel radius, and the exact overlap must still find
    // the radius that holds half the star's own pixels. The truth comes from the generator.
    struct Case {
        double sigma, x, y;
    } cases[] = {{0.35, 20.0, 20.0},
                 {0.35, 20.3, 19.8},
                 {0.45, 20.45, 20.1},
                 {0.5, 19.7, 20.35},
                 {0.6, 20.2, 20.2}};
    for (const Case& c : cases) {
        kvtest::SyntheticStar s;
        s.x = c.x, s.y = c.y, s.hfd = 2 * 1.1774100225 * c.sigma, s.flux = 1e6;
        kvtest::SyntheticFrame f;
        f.width = f.height = 41, f.sky = 0;
        // Real-valued pixels: whole counts would round the star's faint edge away.
        const kvtest::StarPixels p = kvtest::RenderStar(s);
        auto box = Box(14, 26, 14, 26);
        for (int j = 14; j <= 26; ++j)
            for (int i = 14; i <= 26; ++i)
                if (i >= p.i0 && i < p.i0 + p.width && j >= p.j0 && j < p.j0 + p.height)
                    box(i, j) = p.v[static_cast<size_t>(j - p.j0) * p.width + (i - p.i0)];
        StarMeasurement m;
        ASSERT_EQ(HalfFluxRadiusAbout(box, static_cast<float>(c.x), static_cast<float>(c.y), m),
                  HalfFluxResult::Measured)
            << c.sigma;
        EXPECT_NEAR(m.HFR / kvtest::PixelizedHalfFluxRadius(s), 1, 0.002)
            << "sigma " << c.sigma << " at " << c.x << ", " << c.y << " HFR " << m.HFR;
    }
}
