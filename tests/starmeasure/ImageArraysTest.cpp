// Binning, cutting and profiles of image arrays, and the sky level estimate.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/vb/core/CoreLog.h"
#include "platform/vb/core/VbError.h"
#include "starmeasure/core/modHFR.h"
#include "tests/starmeasure/CoreTestHelpers.h"

using namespace starmeasure;
using kvtest::ErrorNumberOf;

namespace {

// An image whose pixel (i, j) holds 1000 * i + j, so every cut shows where it came from.
StarImage Indexed(int lb1, int ub1, int lb2, int ub2) {
    StarImage img(lb1, ub1, lb2, ub2);
    for (int j = lb2; j <= ub2; ++j)
        for (int i = lb1; i <= ub1; ++i) img(i, j) = 1000 * i + j;
    return img;
}

struct Bounds {
    int lb1, ub1, lb2, ub2;
    bool operator==(const Bounds&) const = default;
};
template <typename T>
Bounds BoundsOf(const vb::Array2D<T>& a) {
    return {a.LBound(1), a.UBound(1), a.LBound(2), a.UBound(2)};
}
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
    return os << "(" << b.lb1 << ".." << b.ub1 << ", " << b.lb2 << ".." << b.ub2 << ")";
}

}  // namespace

TEST(BinImage, KeepsLowerBoundsSumsAndDropsTheRemainder) {
    const StarImage img = Indexed(2, 1531, 2, 1021);  // 1530 x 1020
    struct Case {
        int16_t bin;
        Bounds bounds;
    } cases[] = {{15, {2, 103, 2, 69}}, {16, {2, 96, 2, 64}}, {1, {2, 1531, 2, 1021}}};
    for (const Case& c : cases) {
        const auto out = BinImage(img, c.bin);
        EXPECT_EQ(BoundsOf(out), c.bounds) << "bin " << c.bin;
        // Output pixel k covers source LB + (k - LB) * bin ... + bin - 1 in each axis; the sum
        // of 1000 i + j over that block in closed form.
        for (int k1 : {c.bounds.lb1, c.bounds.ub1})
            for (int k2 : {c.bounds.lb2, c.bounds.ub2}) {
                const double i0 = 2 + (k1 - 2) * c.bin, j0 = 2 + (k2 - 2) * c.bin, b = c.bin;
                const double want =
                    b * (1000 * (b * i0 + b * (b - 1) / 2)) + b * (b * j0 + b * (b - 1) / 2);
                EXPECT_EQ(out(k1, k2), want) << "bin " << c.bin << " pixel " << k1 << "," << k2;
            }
    }
}

TEST(BinImage, SumsBeyondThirtyTwoBitsStayExact) {
    StarImage img(0, 3, 0, 3);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) img(i, j) = 2000000000;
    EXPECT_EQ(BinImage(img, 4)(0, 0), 16 * 2000000000.0);

    // Every pixel of a frame whose rows and columns are summed in groups, with the largest and
    // smallest values: a third of them INT32_MIN, the rest INT32_MAX, in every 6 x 6 block.
    StarImage board(1, 39, 1, 14);  // bin 6: 6 x 2 pixels, 3 columns and 2 rows dropped
    for (int j = 1; j <= 14; ++j)
        for (int i = 1; i <= 39; ++i) board(i, j) = (i + j) % 3 == 0 ? INT32_MIN : INT32_MAX;
    const auto out = BinImage(board, 6);
    ASSERT_EQ(BoundsOf(out), (Bounds{1, 6, 1, 2}));
    for (int k2 = 1; k2 <= 2; ++k2)
        for (int k1 = 1; k1 <= 6; ++k1)
            EXPECT_EQ(out(k1, k2), 12 * 2147483648.0 - 24) << "pixel " << k1 << "," << k2;
}

TEST(BinImage, BadBinsRaise) {
    const StarImage img = Indexed(0, 9, 0, 4);
    EXPECT_EQ(ErrorNumberOf([&] { BinImage(img, 0); }), vb::kErrDivisionByZero);
    EXPECT_EQ(ErrorNumberOf([&] { BinImage(img, 6); }), vb::kErrSubscript);  // larger than Y
    EXPECT_EQ(ErrorNumberOf([&] { BinImage(img, -1); }), vb::kErrSubscript);
}

TEST(GetSubFrame, RoundsHalfEvenClipsAndKeepsIndexValues) {
    const StarImage img = Indexed(2, 41, 5, 30);
    struct Case {
        const char* what;
        float halfWidth, x, y;
        int16_t margin;
        Bounds bounds;
    } cases[] = {
        {"halves to even", 2, 10.5f, 12.5f, 0, {8, 12, 10, 14}},
        {"margin widens", 2, 10.5f, 12.5f, 1, {8, 14, 10, 16}},  // 7.5 -> 8, 13.5 -> 14
        {"first column keeps inner half", 3, 2, 20, 0, {2, 5, 17, 23}},
        {"last row clipped", 4, 20, 29, 0, {16, 24, 25, 30}},
    };
    for (const Case& c : cases) {
        const auto box = GetSubFrame(img, c.halfWidth, c.x, c.y, c.margin);
        EXPECT_EQ(BoundsOf(box), c.bounds) << c.what;
        EXPECT_EQ(box(c.bounds.lb1, c.bounds.ub2), 1000 * c.bounds.lb1 + c.bounds.ub2) << c.what;
    }
}

TEST(GetSubFrame, EmptyCutsAndCrossedEdges) {
    const StarImage img = Indexed(2, 41, 5, 30);
    const float outside[][4] = {
        {-20, -10, 10, 20}, {50, 60, 10, 20}, {10, 20, -9, 0}, {10, 20, 40, 50}};
    for (const auto& r : outside) {
        const auto box = GetSubFrameRectangle(img, r[0], r[1], r[2], r[3], 0);
        EXPECT_EQ(BoundsOf(box), (Bounds{0, 0, 0, 0}));
        EXPECT_EQ(box(0, 0), 0);
    }
    // A negative half width larger than the margin crosses the edges.
    EXPECT_EQ(ErrorNumberOf([&] { GetSubFrame(img, -3, 20, 20, 1); }), vb::kErrSubscript);
    const auto rect = GetSubFrameRectangle(img, 10, 12, 20, 21, 0);
    EXPECT_EQ(BoundsOf(rect), (Bounds{10, 12, 20, 21}));
}

TEST(Profiles, SumAlongEachAxisWithTheImageIndices) {
    vb::Array2D<int32_t> img(1, 3, 1, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) img(i, j) = 2 * (i - 1) + j;
    const auto px = ProfileAlongX(img);
    EXPECT_EQ(px.LBound(), 1);
    EXPECT_EQ(px.Values(), (std::vector<double>{3, 7, 11}));
    const auto py = ProfileAlongY(img);
    EXPECT_EQ(py.LBound(), 1);
    EXPECT_EQ(py.Values(), (std::vector<double>{9, 12}));
}

namespace {
struct SkyRun {
    double mode = -5, sigma = -5, skew = -5;
    std::vector<std::string> log;
};
template <typename T>
SkyRun Sky(const vb::Array2D<T>& img) {
    SkyRun r;
    kvtest::CoreLogCapture log;
    EstimateSkyBackground(img, r.mode, r.sigma, r.skew);
    r.log = log.lines;
    return r;
}
}  // namespace

TEST(EstimateSkyBackground, ConstantSky) {
    vb::Array2D<double> img(0, 6, 0, 2);  // 21 equal values
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 6; ++i) img(i, j) = 812;
    const SkyRun r = Sky(img);
    EXPECT_EQ(r.mode, 812);
    EXPECT_EQ(r.sigma, 0);
    EXPECT_EQ(r.skew, 0);
    EXPECT_TRUE(r.log.empty());
}

TEST(EstimateSkyBackground, GaussianNoiseWithOutliers) {
    // Sky 1000 with sigma 12, plus 5 % hot pixels and star light far above it. The
    // estimate must follow the sky, not the outliers: the mode within half a sigma of the
    // truth over sqrt(n) scale, the spread within 10 %.
    std::mt19937 rng(1234);
    std::normal_distribution<double> sky(1000, 12);
    vb::Array2D<int32_t> img(0, 99, 0, 99);
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 100; ++i) img(i, j) = static_cast<int32_t>(std::lround(sky(rng)));
    for (int k = 0; k < 500; ++k)
        img(static_cast<int>(rng() % 100), static_cast<int>(rng() % 100)) =
            1000 + 300 + static_cast<int>(rng() % 3000);
    const SkyRun r = Sky(img);
    EXPECT_NEAR(r.mode, 1000, 1.5);
    EXPECT_NEAR(r.sigma, 12, 1.2);
    EXPECT_LT(std::abs(r.skew), 0.3);
}

TEST(EstimateSkyBackground, TooFewValuesFailWithTheMessage) {
    vb::Array2D<int32_t> img(0, 3, 0, 4);  // 20 values
    SkyRun r = Sky(img);
    EXPECT_EQ(r.mode, -5);  // left as it was
    EXPECT_EQ(r.sigma, -1);
    EXPECT_EQ(r.skew, 0);
    EXPECT_EQ(r.log,
              std::vector<std::string>{"ERROR -Input vector must contain at least 20 elements"});

    // Values are made whole first, halves to even: 10.5 counts as 10 and 11.5 as 12.
    for (double v : {10.5, 11.5}) {
        vb::Array2D<double> halves(0, 20, 0, 0);
        for (int i = 0; i <= 20; ++i) halves(i, 0) = v;
        r = Sky(halves);
        EXPECT_TRUE(r.log.empty());
        EXPECT_EQ(r.mode, vb::RoundHalfEven(v)) << v;
    }
}
