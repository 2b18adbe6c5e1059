// Sky background subtraction and the strip scan star finder.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "starmeasure/core/modHFR.h"
#include "tests/starmeasure/CoreTestHelpers.h"
#include "tests/support/SyntheticStars.h"

using namespace starmeasure;

namespace {

vb::Array2D<double> Surface(int lb1, int ub1, int lb2, int ub2,
                            const std::function<double(int, int)>& f) {
    vb::Array2D<double> a(lb1, ub1, lb2, ub2);
    for (int j = lb2; j <= ub2; ++j)
        for (int i = lb1; i <= ub1; ++i) a(i, j) = f(i, j);
    return a;
}

double MaxAbsDiff(const vb::Array2D<double>& a, const std::function<double(int, int)>& want) {
    double worst = 0;
    for (int j = a.LBound(2); j <= a.UBound(2); ++j)
        for (int i = a.LBound(1); i <= a.UBound(1); ++i)
            worst = std::max(worst, std::fabs(a(i, j) - want(i, j)));
    return worst;
}

}  // namespace

TEST(SubtractSkyBackground, SmoothSkiesLeaveWhatTheRoundedFitCannotSee) {
    struct Case {
        const char* what;
        int16_t order;
        std::function<double(int, int)> sky, left;
    } cases[] = {
        {"flat 100.3: the fit sees 100", 2, [](int, int) { return 100.3; },
         [](int, int) { return 0.3; }},
        {"flat, order 1", 1, [](int, int) { return 812.0; }, [](int, int) { return 0.0; }},
        {"plane", 1, [](int i, int j) { return 500.0 + 3 * i - 2 * j; },
         [](int, int) { return 0.0; }},
        {"quadratic", 2, [](int i, int j) { return 900.0 + 2 * i - j + 0.25 * i * i * 4 + j * j; },
         [](int, int) { return 0.0; }},
    };
    for (const Case& c : cases) {
        const auto img = Surface(10, 40, 100, 125, c.sky);
        vb::Array2D<double> out;
        int16_t order = c.order;
        EXPECT_EQ(SubtractSkyBackground(img, 25.2f, 112.7f, 4.0f, order, out),
                  SkyFitResult::Subtracted)
            << c.what;
        EXPECT_EQ(out.LBound(1), 10);
        EXPECT_EQ(out.UBound(2), 125);
        EXPECT_LT(MaxAbsDiff(out, c.left), 1e-6) << c.what;
    }
}

TEST(SubtractSkyBackground, KeepsTheStarsFluxAndTheBoxOrientation) {
    // A Gaussian star (sigma 2) on a tilted sky. Star near the low-Y border first (the column
    // fits then run along X, through the transposed box), then near the low-X border.
    for (auto [x, y] : {std::pair{30.4, 108.3}, std::pair{18.6, 120.2}}) {
        kvtest::SyntheticStar s;
        s.x = x, s.y = y, s.hfd = 2 * 1.1774 * 2, s.flux = 50000;
        kvtest::SyntheticFrame f;
        f.lb1 = 10, f.lb2 = 100, f.width = 41, f.height = 31, f.sky = 700, f.gradX = 1.5,
        f.gradY = -0.75;
        const auto frame = kvtest::RenderFrame(f, {s});
        vb::Array2D<double> img(10, 50, 100, 130);
        for (int j = 100; j <= 130; ++j)
            for (int i = 10; i <= 50; ++i) img(i, j) = frame(i, j);
        vb::Array2D<double> out;
        int16_t order = 1;
        ASSERT_EQ(SubtractSkyBackground(img, static_cast<float>(x), static_cast<float>(y), 7.0f,
                                        order, out),
                  SkyFitResult::Subtracted);
        EXPECT_EQ(out.LBound(1), 10);
        EXPECT_EQ(out.UBound(1), 50);
        EXPECT_EQ(out.LBound(2), 100);
        EXPECT_EQ(out.UBound(2), 130);
        double flux = 0;
        for (int j = 100; j <= 130; ++j)
            for (int i = 10; i <= 50; ++i) flux += out(i, j);
        EXPECT_NEAR(flux / 50000, 1, 0.005) << "star at " << x << "," << y;
        // Far from the star only the sky's rounding remains.
        EXPECT_NEAR(out(x < 20 ? 48 : 12, y < 110 ? 128 : 102), 0, 1.0);
    }
}

TEST(SubtractSkyBackground, FailuresAndTheOrderClamp) {
    const auto flat = [](int, int) { return 100.0; };
    vb::Array2D<double> out;
    int16_t order = 0;
    EXPECT_EQ(SubtractSkyBackground(Surface(0, 2, 0, 20, flat), 1, 10, 2, order, out),
              SkyFitResult::TooFewColumns);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(out, vb::Array2D<double>(0, 1, 0, 1));

    // The column through the star's centre keeps 2 pixels clear of 1.1 r (rows 0 and 10).
    order = 5;
    EXPECT_EQ(SubtractSkyBackground(Surface(0, 9, 0, 10, flat), 5, 5, 4, order, out),
              SkyFitResult::TooFewSkyPixels);
    EXPECT_EQ(order, 2);
    EXPECT_EQ(out, vb::Array2D<double>(0, 1, 0, 1));
}

namespace {
// An image of sky 100 whose columns listed carry a star ridge.
vb::Array2D<double> ColumnStars(int width, int height,
                                const std::vector<std::pair<int, double>>& stars) {
    auto img = Surface(0, width - 1, 0, height - 1, [](int, int) { return 100.0; });
    for (auto [col, peak] : stars)
        for (int j = 0; j < height; ++j)
            img(col, j) += peak * std::exp(-0.5 * std::pow((j - height / 2.0) / 2.0, 2));
    return img;
}
}  // namespace

TEST(FindStarsStripes, FindsTheStarStripsAndRatesThem) {
    // 20 strips of 5 columns; a star in columns 45 ... 59 (strips 9 to 11).
    std::vector<std::pair<int, double>> star;
    for (int c = 45; c <= 59; ++c) star.push_back({c, 1000 - 20 * std::abs(c - 52)});
    auto img = ColumnStars(100, 60, star);
    // A little sky texture, so the sky strips have scatter.
    for (int i = 0; i < 100; ++i) img(i, (i * 7) % 60) += (i % 5);
    const StripScan s = FindStarsStripes(img, 20, 5, 0, 0, 59, kColumnStrips);
    EXPECT_EQ(s.first, 9);
    EXPECT_EQ(s.last, 11);
    EXPECT_GT(s.figure, 100);

    // The same as row strips of the transposed image.
    vb::Array2D<double> t(0, 59, 0, 99);
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 60; ++i) t(i, j) = img(j, i);
    const StripScan r = FindStarsStripes(t, 20, 5, 0, 0, 59, 1);
    EXPECT_EQ(r.first, 9);
    EXPECT_EQ(r.last, 11);
}

TEST(FindStarsStripes, FlatImagesScatteredStarsAndImpossibleScans) {
    const auto flat = Surface(0, 99, 0, 59, [](int, int) { return 100.0; });
    const StripScan f = FindStarsStripes(flat, 20, 5, 0, 0, 59, kColumnStrips);
    EXPECT_EQ(f.first, 1);
    EXPECT_EQ(f.last, 19);
    EXPECT_EQ(f.figure, 1000);  // too few sky strips: passes the star test

    // Two stars far apart, the brighter in strip 16: scattered star strips give it alone.
    auto two = ColumnStars(100, 60, {{12, 900}, {13, 900}, {82, 1500}, {83, 1500}});
    for (int i = 0; i < 100; ++i) two(i, (i * 11) % 60) += (i % 3);
    const StripScan s = FindStarsStripes(two, 20, 5, 0, 0, 59, kColumnStrips);
    EXPECT_EQ(s.first, 16);
    EXPECT_EQ(s.last, 16);

    const StripScan none[] = {
        FindStarsStripes(flat, 20, 5, 0, 30, 29, kColumnStrips),
        FindStarsStripes(flat, 1, 5, 0, 0, 59, kColumnStrips),
        FindStarsStripes(flat, 20, 5, 90, 0, 59, kColumnStrips)};  // beyond the image
    for (const StripScan& n : none) {
        EXPECT_EQ(n.first, 0);
        EXPECT_EQ(n.last, 0);
        EXPECT_EQ(n.figure, 0);
    }
}

TEST(Peak, RatesTheBumpAndLogsAnImpossibleProfile) {
    kvtest::CoreLogCapture log;
    Array1D<double> one(4, 4);
    float rating = 7;
    Peak(one, rating);
    EXPECT_EQ(rating, 7);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Error in Peak Subroutine"});

    // A tent of height 10 on a sloping base (smoothing over 5 lowers its top to 10 - 12/5).
    Array1D<double> tent(0, 40);
    for (int i = 0; i <= 40; ++i) tent(i) = 3 + 0.5 * i + std::max(0, 10 - 2 * std::abs(i - 20));
    Peak(tent, rating);
    EXPECT_NEAR(rating, 10 - 12.0 / 5, 1e-5);
}

TEST(SmoothArray, RunningMeansAndTheirBounds) {
    Array1D<double> in(3, 9);
    for (int i = 3; i <= 9; ++i) in(i) = i * i;
    int16_t n = 3;
    Array1D<double> out = SmoothArray(in, n);
    EXPECT_EQ(out.LBound(), 4);
    EXPECT_EQ(out.UBound(), 8);
    EXPECT_NEAR(out(4), (9 + 16 + 25) / 3.0, 1e-12);
    n = 4;  // even: window e - 2 ... e + 1
    out = SmoothArray(in, n);
    EXPECT_EQ(out.LBound(), 5);
    EXPECT_EQ(out.UBound(), 7);
    EXPECT_NEAR(out(5), (9 + 16 + 25 + 36) / 4.0, 1e-12);
    n = 0;
    out = SmoothArray(in, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out, in);
}
