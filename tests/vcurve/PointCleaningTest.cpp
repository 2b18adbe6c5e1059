// Cleaning of a V-curve run's points: failed steps and curvature outliers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/starmeasure/CoreTestHelpers.h"
#include "tests/vcurve/VCurveTestPoints.h"
#include "vcurve/core/PointCleaning.h"

using namespace vcurve;
using kvtest::ErrorNumberOf;
using kvtest::PositionsOf;

namespace {

// The usual V of these tests: best focus 5000, apex radius 2 px, 0.01 px per step.
const kvtest::TrueHyperbola kV{5000, 2, 0.01};

}  // namespace

TEST(SecondDerivative, ChordsToBothNeighbours) {
    // Spacing and radii exact in binary: curvatures 1/4096 and 2/4096, mean 1.5/4096.
    const SecondDerivativeStats st = GetSecondDerivative({{0, 4}, {64, 2}, {128, 1}, {192, 2}});
    ASSERT_EQ(st.values.size(), 2u);
    EXPECT_EQ(st.values[0].position, 64);
    EXPECT_DOUBLE_EQ(st.values[0].value, 1.0 / 4096);
    EXPECT_DOUBLE_EQ(st.values[1].value, 2.0 / 4096);
    EXPECT_DOUBLE_EQ(st.mean, 1.5 / 4096);
    EXPECT_DOUBLE_EQ(st.sigma, std::sqrt(0.5) / 4096);
    // Uneven spacing: the span is between the chords' midpoints.
    const SecondDerivativeStats uneven = GetSecondDerivative({{0, 1}, {100, 0.5f}, {300, 1.5f}});
    EXPECT_NEAR(uneven.values[0].value, (1.5 / 300 + 0.5 / 100) / 150, 1e-12);
}

TEST(RemoveBadPoints, Rejections) {
    struct Case {
        std::string name;
        VCurvePoints points;
        std::vector<int32_t> wantBad;
        std::vector<int32_t> wantGood;
    };
    const std::vector<Case> cases = {
        {"three good points: the one curvature deviates from nothing",
         {{0, 4}, {64, 2}, {128, 3}},
         {},
         {0, 64, 128}},
        {"four points with unequal curvatures: the second goes, as three points have no "
         "spread left",
         {{0, 4}, {64, 2}, {128, 1}, {192, 2}},
         {64},
         {0, 128, 192}},
        {"failed steps first, in run order, then the curvature outlier",
         {{0, 0}, {64, 4}, {128, 2}, {192, 1}, {256, 2}, {320, 0}},
         {0, 320, 128},
         {64, 192, 256}},
    };
    for (const Case& c : cases) {
        BadPositionList bad;
        const VCurvePoints good = RemoveBadPoints(c.points, bad);
        EXPECT_EQ(bad, c.wantBad) << c.name;
        EXPECT_EQ(PositionsOf(good), c.wantGood) << c.name;
    }
}

TEST(RemoveBadPoints, BadListKeepsWhatWasThere) {
    BadPositionList bad = {7, 7};
    RemoveBadPoints({{0, 4}, {64, 0}, {128, 2}, {192, 3}}, bad);
    EXPECT_EQ(bad, (BadPositionList{7, 7, 64}));
    EXPECT_TRUE(VCurvePositionIsBad(bad, 7));
    EXPECT_FALSE(VCurvePositionIsBad({}, 7));
}

TEST(RemoveBadPoints, FewerThanThreeUsablePointsRaise) {
    const std::vector<VCurvePoints> cases = {
        {},
        {{0, 1}, {100, 2}},
        {{0, 0}, {100, 2}, {200, 0}, {300, 3}},
    };
    for (const VCurvePoints& pts : cases) {
        BadPositionList bad;
        EXPECT_EQ(ErrorNumberOf([&] { RemoveBadPoints(pts, bad); }), 9) << pts.size();
    }
}

TEST(RemoveBadPoints, SevenToElevenPointsRejectWhatTheFourPointTrialRemoved) {
    // Three quarters of the points, less one, go by trial: the last trial then works on
    // three points, whose spread is 0, so the trial on four is judged against no spread.
    for (int n = 7; n <= 11; ++n) {
        const VCurvePoints pts = kvtest::NoisyVCurve(kV, 4000, 200, n, 0.2, 100 + n);
        VCurvePoints set = pts;
        int index = 0;
        DeviantPointTrial onFour;
        while (set.size() > 3) {
            onFour = RemoveDeviantPoint(set, index);
            set = onFour.reduced;
        }
        ASSERT_GT(onFour.maxDeviation, 0);
        BadPositionList bad;
        RemoveBadPoints(pts, bad);
        EXPECT_TRUE(VCurvePositionIsBad(bad, onFour.removedPosition))
            << n << " points: " << onFour.removedPosition << " not rejected";
    }
}

TEST(RemoveBadPoints, AnInteriorPointFarOffTheCurveIsRejected) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        VCurvePoints pts = kvtest::NoisyVCurve(kV, 4000, 100, 21, 0.2, seed);
        pts[5].hfr += 3;  // position 4500
        BadPositionList bad;
        const VCurvePoints good = RemoveBadPoints(pts, bad);
        EXPECT_TRUE(VCurvePositionIsBad(bad, 4500)) << "seed " << seed;
        EXPECT_FALSE(VCurvePositionIsBad(PositionsOf(good), 4500)) << "seed " << seed;
    }
}

TEST(RemoveBadPoints, AWildEndPointGetsItsNeighbourRejected) {
    // The end point has no curvature of its own and is never rejected here; its neighbour's
    // curvature carries the jump. Against 0.2 px of scatter that stands out nearly always.
    int neighbourRejected = 0;
    const int runs = 20;
    for (uint32_t seed = 1; seed <= runs; ++seed) {
        VCurvePoints pts = kvtest::NoisyVCurve(kV, 4000, 100, 21, 0.2, seed);
        pts.back().hfr += 3;  // position 6000
        BadPositionList bad;
        const VCurvePoints good = RemoveBadPoints(pts, bad);
        if (VCurvePositionIsBad(bad, 5900)) ++neighbourRejected;
        EXPECT_FALSE(VCurvePositionIsBad(bad, 6000)) << "seed " << seed;
        EXPECT_EQ(good.back().position, 6000) << "seed " << seed;
    }
    EXPECT_GE(neighbourRejected, runs - 2);
}

TEST(RemoveDeviantPoint, FewerThanThreePointsPassThrough) {
    int index = 5;
    const DeviantPointTrial t = RemoveDeviantPoint({{0, 1}, {10, 2}}, index);
    EXPECT_EQ(t.reduced.size(), 2u);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(t.maxDeviation, 0);
    EXPECT_EQ(t.sigma, 0);
}

TEST(RemoveDeviantPoint, NoDeviationRemovesThePreviousTrialsIndex) {
    // One interior point deviates from nothing: the index carried in decides.
    int index = 2;
    const DeviantPointTrial t = RemoveDeviantPoint({{0, 4}, {64, 2}, {128, 3}}, index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(t.removedPosition, 128);
    EXPECT_EQ(PositionsOf(t.reduced), (std::vector<int32_t>{0, 64}));
}

TEST(RemoveDeviantPoint, AnIndexPastTheEndRemovesTheLastPoint) {
    // Four points on a line: no curvature deviates, and the index carried from the previous,
    // larger set lies one past this set's end.
    int index = 4;
    const DeviantPointTrial t = RemoveDeviantPoint({{0, 1}, {10, 2}, {20, 3}, {30, 4}}, index);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(t.removedPosition, 30);
    EXPECT_EQ(PositionsOf(t.reduced), (std::vector<int32_t>{0, 10, 20}));
}

TEST(RemoveBadPoints, PointsWithoutScatterAreCleanedWithoutARuntimeError) {
    // Exact curves whose curvatures stop differing after a few trial removals; the index
    // carried from trial to trial then ran past the shrinking set's end (error 9).
    struct Case {
        const char* name;
        int n;
        bool straightBranches;
    };
    for (const Case& c :
         {Case{"V of 7", 7, true}, Case{"V of 11", 11, true}, Case{"hyperbola of 11", 11, false}}) {
        VCurvePoints pts;
        for (int i = 0; i < c.n; ++i) {
            const double d = 10.0 * (i - c.n / 2);
            const double hfr = c.straightBranches ? 1 + 0.1 * std::fabs(d) : std::hypot(1, 0.1 * d);
            pts.push_back({1000 + 10 * i, static_cast<float>(hfr)});
        }
        BadPositionList bad;
        VCurvePoints good;
        EXPECT_EQ(ErrorNumberOf([&] { good = RemoveBadPoints(pts, bad); }), 0) << c.name;
        // End points are never judged here.
        ASSERT_GE(good.size(), 3u) << c.name;
        EXPECT_EQ(good.front().position, 1000) << c.name;
        EXPECT_EQ(good.back().position, 1000 + 10 * (c.n - 1)) << c.name;
        EXPECT_EQ(good.size() + bad.size(), pts.size()) << c.name;
    }
}
