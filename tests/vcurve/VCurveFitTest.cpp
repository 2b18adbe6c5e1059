// The growth of the V-curve fit, its outlier rule and the branch lines.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/starmeasure/CoreTestHelpers.h"
#include "tests/vcurve/VCurveTestPoints.h"
#include "vcurve/core/VCurveFit.h"

using namespace vcurve;
using kvtest::ErrorNumberOf;
using kvtest::PositionsOf;

// Positions 2 and 3 both hold the lowest radius 1, and index 2 comes back, so the first of equal
// minima wins; the maximum 7 sits alone at index 6.
TEST(FitGrowth, ExtremesAndTheFirstFivePoints) {
    const VCurvePoints pts = {{0, 5}, {1, 2}, {2, 1}, {3, 1}, {4, 6}, {5, 6}, {6, 7}};
    EXPECT_EQ(GetMinimumIndex(pts), 2);
    EXPECT_EQ(GetMaximumIndex(pts), 6);
    struct Case {
        int centre;
        std::vector<int32_t> want;
    };
    // Centre 3 takes two points on each side, 1 to 5; centres 0 and 1 have no room on the left and
    // get the first five, 0 to 4, and centre 6 gets the last five, 2 to 6.
    for (const Case& c : std::vector<Case>{{3, {1, 2, 3, 4, 5}},
                                           {0, {0, 1, 2, 3, 4}},
                                           {1, {0, 1, 2, 3, 4}},
                                           {6, {2, 3, 4, 5, 6}}})
        EXPECT_EQ(PositionsOf(Create5PointArray(pts, c.centre)), c.want) << c.centre;
    // With fewer than five points the array holds all of them.
    EXPECT_EQ(PositionsOf(Create5PointArray({{0, 1}, {1, 2}, {2, 3}}, 0)),
              (std::vector<int32_t>{0, 1, 2}));
}

// The value returned is the index in the working set where the added point went, 0 when it goes in
// front, and -1 when nothing could be added, in which case the working set stays as it was.
TEST(FitGrowth, TheLowerNeighbourFirstATieToTheLeft) {
    const VCurvePoints cleaned = {{0, 5}, {10, 3}, {20, 1}, {30, 2}, {40, 4}};
    struct Case {
        std::string name;
        VCurvePoints cleaned, working;
        BadPositionList bad;
        int wantIndex;
        std::vector<int32_t> want;
    };
    const std::vector<Case> cases = {
        {"right is lower", cleaned, {{20, 1}}, {}, 1, {20, 30}},
        {"left is lower", cleaned, {{20, 1}, {30, 2}}, {}, 0, {10, 20, 30}},
        {"a tie goes left", {{0, 3}, {10, 1}, {20, 3}}, {{10, 1}}, {}, 0, {0, 10}},
        {"a rejected neighbour is passed over", cleaned, {{20, 1}}, {30}, 0, {10, 20}},
        {"only one side left", cleaned, {{0, 5}, {10, 3}}, {}, 2, {0, 10, 20}},
        {"nothing left", cleaned, {{10, 3}, {20, 1}, {30, 2}}, {0, 40}, -1, {10, 20, 30}},
    };
    // Each case is taken by copy, since the call grows its working set.
    for (Case c : cases) {
        EXPECT_EQ(AddPointTo2dArray(c.cleaned, c.working, c.bad), c.wantIndex) << c.name;
        EXPECT_EQ(PositionsOf(c.working), c.want) << c.name;
    }
}

TEST(FitGrowth, OutlierRule) {
    // Cleaned radii from 1 to 6 px; the threshold is 5 at 1 px and 1 at 6 px.
    struct Case {
        std::string name;
        // r2 is the square of the offset the case name states, so 4 is 2 px and 9 is 3 px; hk is
        // the cleaned radius where the point lies, inside the 1 to 6 px range passed to the rule.
        double r2, rms, hk;
        bool rejected;
    };
    const std::vector<Case> cases = {
        {"2 px off near the lowest radius passes", 4, 0.1, 1.2, false},
        {"2 px off near the highest radius fails", 4, 0.1, 5.8, true},
        {"3 px off fails anywhere", 9, 0.1, 1.0, true},
        {"a wide scatter lets it pass", 4, 1.5, 5.8, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrowthRejects(c.r2, c.rms, c.hk, 1, 6), c.rejected) << c.name;
}

TEST(FitGrowth, ThreeOrFourCleanedPointsAreFittedAtOnce) {
    // One set has three points, the other four with a flat bottom of two equal radii.
    for (const VCurvePoints& pts : std::vector<VCurvePoints>{
             {{0, 5}, {100, 1}, {200, 5}}, {{0, 5}, {100, 1.5f}, {200, 1.5f}, {300, 5}}}) {
        BadPositionList bad;
        int passes = 0;
        const HyperbolaFitResult r =
            FitHyperbolaToVCurve3(pts, bad, [&](const HyperbolaFitResult&) { ++passes; });
        EXPECT_EQ(passes, 2) << pts.size();  // the fit, and the final redraw
        const HyperbolaFitResult once = FitHyperbola(pts);
        // The grown fit gives exactly the slope of a single fit on all the points, so no point was
        // dropped or added.
        EXPECT_EQ(r.params.slope, once.params.slope);
        EXPECT_EQ(r.farRight, pts.back().position);
        EXPECT_TRUE(bad.empty());
    }
}

TEST(FitGrowth, AWildEndPointIsRejectedByTheGrowth) {
    const kvtest::TrueHyperbola v{5000, 2, 0.01};
    int rejected = 0;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        // Twenty-one points from 4000 in steps of 100 end at 6000, and that last radius is raised
        // by 3 px for every seed.
        VCurvePoints pts = kvtest::NoisyVCurve(v, 4000, 100, 21, 0.2, seed);
        pts.back().hfr += 3;
        BadPositionList bad;
        FitHyperbolaToVCurve3(pts, bad);
        if (VCurvePositionIsBad(bad, 6000)) ++rejected;
    }
    EXPECT_EQ(rejected, 10);
}

TEST(FitGrowth, FailuresReachTheCaller) {
    BadPositionList bad;
    // Positions 0 and 20 have radius 0 and leave two usable points; the call ends in error 9 but
    // still lists both as bad.
    EXPECT_EQ(ErrorNumberOf([&] {
                  FitHyperbolaToVCurve3({{0, 0}, {10, 2}, {20, 0}, {30, 3}}, bad);
              }),
              9);
    EXPECT_EQ(bad, (BadPositionList{0, 20}));
    bad.clear();
    EXPECT_EQ(ErrorNumberOf([&] {
                  // Five equal radii end in error 11.
                  FitHyperbolaToVCurve3({{0, 2}, {10, 2}, {20, 2}, {30, 2}, {40, 2}}, bad);
              }),
              11);
}

TEST(BranchLines, TangentsCrossingAndPid) {
    // Apex 1000, radius 2, slope 0.01: c = 200 steps. Tangents at 600 and 1400.
    const HyperbolaParams h{1000, 2, 0.01};
    const BranchLines lines = ComputeBranchLines(h, 600, 1400);
    // The derivative of sqrt(r² + s²(x − apex)²) written with r = s·c; at 1400 it is 0.0001·400 /
    // (0.01·√(200² + 400²)) ≈ 0.00894, and at 600 the same with its sign turned.
    auto trueSlope = [](double x) {
        return 0.01 * 0.01 * (x - 1000) / (0.01 * std::sqrt(200.0 * 200 + (x - 1000) * (x - 1000)));
    };
    EXPECT_NEAR(lines.left.slope, trueSlope(600), 1e-6);
    EXPECT_NEAR(lines.right.slope, trueSlope(1400), 1e-6);
    ASSERT_TRUE(lines.focusPosition.has_value());
    // The forward difference shifts each tangent by about half its 0.1-step span.
    EXPECT_NEAR(*lines.focusPosition, 1000, 0.05);
    // The tangents' intercepts lie 2 c^2 / d apart (d the half width, 400).
    EXPECT_NEAR(*lines.pid, 2 * 200.0 * 200 / 400, 0.01);
    // The 200 steps follow from the tangents: the left one reaches radius 0 at 600 + 4.472/0.00894
    // ≈ 1100 and the right one at 900, both inside the range.
    EXPECT_GT(lines.left.positionIntercept, 600);
    EXPECT_LT(lines.right.positionIntercept, 1400);

    // A flat model has no lines and no crossing.
    const BranchLines flat = ComputeBranchLines({1000, 2, 0}, 600, 1400);
    // Slope 0 gives a left slope of 0 and neither a focus nor a PID.
    EXPECT_EQ(flat.left.slope, 0);
    EXPECT_FALSE(flat.focusPosition.has_value());
    EXPECT_FALSE(flat.pid.has_value());

    // Equal slopes on both ends: both ends on one side of the apex, at one place.
    EXPECT_EQ(ErrorNumberOf([&] { ComputeBranchLines(h, 600, 600); }), 6);
}

TEST(PlotRanges, StartFromTheFirstPoint) {
    // The first point, 3000100, is neither end, yet the range still reaches 3000000 and 3000200
    // and radii 0 to 4.
    const auto r = VCurvePlotRanges({{3000100, 2}, {3000000, 4}, {3000200, 0}}, 2, 1e6);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->minPosition, 3000000);
    EXPECT_EQ(r->maxPosition, 3000200);
    EXPECT_EQ(r->maxHFR, 4);
    EXPECT_EQ(r->minHFR, 0);
    EXPECT_TRUE(r->Drawable());
    // Two points at one position, or radii that are all 0, give ranges that cannot be drawn.
    EXPECT_FALSE(VCurvePlotRanges({{5, 1}, {5, 2}}, 1, 1e6)->Drawable());
    EXPECT_FALSE(VCurvePlotRanges({{5, 0}, {6, 0}}, 0, 1e6)->Drawable());
    // Both limits count as good: 2.5 and 4 pass, 4.0001 does not.
    EXPECT_TRUE(AutoPointIsGood(2.5f, 2.5f, 4));
    EXPECT_TRUE(AutoPointIsGood(4, 2.5f, 4));
    EXPECT_FALSE(AutoPointIsGood(4.0001f, 2.5f, 4));
}
