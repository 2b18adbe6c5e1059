// The retained V-curve routines that nothing in the program calls: the earlier fits and
// their residual measures, the earlier branch lines, the test curves and the branch-table
// states. These tests are their only callers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/vb/core/VbError.h"
#include "vcurve/core/EarlierAutoRun.h"
#include "vcurve/core/EarlierFits.h"
#include "vcurve/core/EarlierLines.h"
#include "vcurve/core/HyperbolaFit.h"
#include "vcurve/core/PointCleaning.h"
#include "vcurve/core/TestCurves.h"
#include "vcurve/core/VCurveFit.h"

using namespace vcurve;

namespace vcurve {
bool operator==(const VCurvePoint& a, const VCurvePoint& b) {
    return a.position == b.position && a.hfr == b.hfr;
}
}  // namespace vcurve

namespace {

// A hyperbola about 5000 (apex HFR 2, asymptotes 0.01 per step), with a small fixed wobble.
VCurvePoints Hyperbola(int32_t from, int32_t to, int32_t step) {
    VCurvePoints points;
    for (int32_t x = from; x <= to; x += step) {
        const double d = 0.01 * (x - 5000);
        points.push_back({x, static_cast<float>(std::sqrt(4 + d * d) + 0.03 * std::sin(x))});
    }
    return points;
}

TestCurveRandom FixedRandom(double u, double p) {
    TestCurveRandom r;
    r.uniform = [u] { return u; };
    r.percent = [p] { return p; };
    r.scaled = [](int32_t high, int32_t low, double scale) {
        return (low + std::floor((high - low + 1) * 0.75)) * scale / 100;
    };
    return r;
}

}  // namespace

// ---- Earlier fits ----

TEST(EarlierFits, PositionOffsetAndResidualMeasures) {
    EXPECT_DOUBLE_EQ(HyperbolaPositionOffset(5, 3), 4);
    EXPECT_DOUBLE_EQ(HyperbolaPositionOffset(2, 3), 0);
    EXPECT_DOUBLE_EQ(HyperbolaPositionOffset(3, 3), 0);

    const HyperbolaParams h{5000, 2, 0.01};
    const VCurvePoints points = {
        {4800, 1.0f}, {4900, 1.5f}, {5000, 3.0f}, {5100, 1.0f}, {5200, 9.0f}};
    const PositionValues r = HyperbolaResiduals(points, h);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(r[2].value, 1.0, 1e-9);
    EXPECT_EQ(GetMostDeviantIndex(points, h), 4);
    const PositionValues sums = HyperbolaResidualsIntegral(points, h);
    EXPECT_NEAR(sums.back().value, r[0].value + r[1].value + r[2].value + r[3].value + r[4].value,
                1e-9);
    // Two leading points below the curve on the left, one on the right... none: the last is
    // above.
    const CrossoverSum left = GetLeftIntegralToCrossover(points, h);
    EXPECT_EQ(left.count, 2);
    EXPECT_NEAR(left.sum, r[0].value + r[1].value, 1e-9);
    EXPECT_EQ(GetRightIntegralToCrossover(points, h).count, 0);
    // All below: the count is the number of points.
    const VCurvePoints low = {{4900, 0.5f}, {5000, 0.5f}, {5100, 0.5f}};
    EXPECT_EQ(GetLeftIntegralToCrossover(low, h).count, 3);
    EXPECT_EQ(GetRightIntegralToCrossover(low, h).count, 3);
}

TEST(EarlierFits, TheOldFitTakesTwoPointsAndTheWorstPointFitLeavesThree) {
    const HyperbolaParams two = FitHyperbolaOld({{4800, 4.0f}, {5000, 2.0f}});
    EXPECT_NE(two.slope, 0);
    EXPECT_EQ(FitHyperbola({{4800, 4.0f}, {5000, 2.0f}}).params.slope, 0);

    const VCurvePoints points = Hyperbola(4500, 5500, 50);
    BadPositionList bad;
    BadPositionList cleaningOnly;
    const size_t cleaned = RemoveBadPoints(points, cleaningOnly).size();
    const WorstPointFit w = FitHyperbolaToVCurve2(points, bad);
    EXPECT_EQ(w.remaining.size(), 3u);
    EXPECT_EQ(bad.size(), cleaningOnly.size() + cleaned - 3);
    EXPECT_EQ(w.errors.size(), cleaned - 3);
    EXPECT_EQ(w.slopes.size(), cleaned - 3);
}

TEST(EarlierFits, TheTrimmingFitDropsEndsBelowTheCurve) {
    // Ends raised above the curve: one fit, nothing rejected.
    VCurvePoints raised = Hyperbola(4500, 5500, 50);
    raised.front().hfr += 0.6f;
    raised.back().hfr += 0.6f;
    BadPositionList bad;
    const HyperbolaFitResult first = FitHyperbola(RemoveBadPoints(raised, bad));
    ASSERT_GE(GetSinglePointHyperbolaResidual(raised, 0, first.params), 0);
    ASSERT_GE(
        GetSinglePointHyperbolaResidual(raised, static_cast<int>(raised.size()) - 1, first.params),
        0);
    const size_t cleaningRejects = bad.size();
    bad.clear();
    const HyperbolaFitResult fit = FitHyperbolaToVCurve(raised, bad);
    EXPECT_EQ(bad.size(), cleaningRejects);
    EXPECT_DOUBLE_EQ(fit.params.apexPosition, first.params.apexPosition);

    // The first two points sunk below: the left end goes first.
    VCurvePoints sunk = Hyperbola(4500, 5500, 50);
    sunk[0].hfr -= 2.0f;
    sunk[1].hfr -= 2.0f;
    bad.clear();
    FitHyperbolaToVCurve(sunk, bad);
    EXPECT_NE(std::find(bad.begin(), bad.end(), 4500), bad.end());
}

TEST(EarlierFits, PointFilters) {
    VCurvePoints points = {{100, 0.0f}, {200, 3.0f}, {300, 0.0f}, {400, 2.0f}};
    BadPositionList bad;
    RemoveZeroHFRPoints(points, bad);
    EXPECT_EQ(points, (VCurvePoints{{200, 3.0f}, {400, 2.0f}}));
    EXPECT_EQ(bad, (BadPositionList{100, 300}));

    // A V with a flat bottom: the flat points go, the steep last point stays.
    VCurvePoints v;
    for (int32_t x = 0; x <= 1000; x += 100) {
        const double d = std::abs(x - 500);
        v.push_back({x, static_cast<float>(d <= 100 ? 2.0 : 2.0 + 0.02 * (d - 100))});
    }
    bad.clear();
    RemoveFlatSpotsFromVCurve(v, bad);
    EXPECT_EQ(bad, (BadPositionList{400, 500}));
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back().position, 1000);
    EXPECT_EQ(v.size(), 9u);
}

// ---- Earlier branch lines ----

TEST(EarlierLines, BranchesOfTooFewPointsAndAZeroExpectedSlope) {
    // 0.01 per step on each side of 5000; the left branch of `table` has three points.
    auto vee = [](int32_t from) {
        VCurvePoints t;
        for (int32_t x = from; x <= 5400; x += 100)
            t.push_back({x, static_cast<float>(1 + 0.01 * std::abs(x - 5000))});
        return t;
    };
    VCurvePoints table = vee(4800), wide = vee(4600);
    EarlierLines lines;
    lines.left.stdDev = 7;
    lines.right.stdDev = 7;
    // Above HFR 1.5 the left branch keeps two points, the right four.
    FitLines(table, 1.5f, 10.0f, lines);
    EXPECT_EQ(lines.left.slope, 0);
    EXPECT_EQ(lines.left.intercept, 0);
    EXPECT_EQ(lines.left.stdDev, 7);
    EXPECT_NEAR(lines.right.slope, 0.01, 1e-6);
    EXPECT_NEAR(-lines.right.intercept / lines.right.slope, 4900, 0.5);
    EXPECT_EQ(lines.right.points, 4);

    EarlierLines all;
    FitLines(table, 0, 100, all);
    EXPECT_NEAR(all.left.slope, -0.01, 1e-6);
    EXPECT_EQ(all.left.points, 3);

    // By local slope: the minimum's own slope rises, the last point has none.
    double expected = -0.01;
    EarlierLines bySlope;
    FitLines2(wide, expected, bySlope);
    EXPECT_EQ(expected, 0.01);
    EXPECT_NEAR(bySlope.left.slope, -0.01, 1e-6);
    EXPECT_EQ(bySlope.left.points, 4);
    EXPECT_NEAR(bySlope.right.slope, 0.01, 1e-6);
    EXPECT_EQ(bySlope.right.points, 4);
    double zero = 0;
    EarlierLines none;
    FitLines2(wide, zero, none);
    EXPECT_EQ(none.left.slope, 0);
    EXPECT_EQ(none.right.slope, 0);

    VCurvePoints one = {{5000, 1.0f}};
    EXPECT_THROW(FitLines(one, 0, 10, lines), vb::VbError);
    EXPECT_THROW(FitLines(table, 5, 1, lines), vb::VbError);
}

// ---- Test curves ----

TEST(TestCurves, TheFixedCurves) {
    const VCurvePoints a = MakeTestVCurveArray2();
    ASSERT_EQ(a.size(), 61u);
    EXPECT_EQ(a.front().position, 10256);
    EXPECT_EQ(a.back().position, 10856);
    EXPECT_EQ(GetMinimumIndex(a), 31);
    EXPECT_FLOAT_EQ(a[31].hfr, 1.6126f);
    EXPECT_EQ(a[31].position, 10566);

    const VCurvePoints b = MakeTestVCurveArray3();
    ASSERT_EQ(b.size(), 31u);
    EXPECT_EQ(b.front().position, 5073);
    EXPECT_EQ(b.back().position, 2073);
    EXPECT_EQ(GetMinimumIndex(b), 15);
    EXPECT_EQ(b[15].position, 3573);
}

TEST(TestCurves, TheSyntheticCurves) {
    // u = 0 gives n = 30: rows 0 to 30, the centre row 16 at 10566.
    const VCurvePoints flat = MakeTestVCurveArray(FixedRandom(0, 0));
    ASSERT_EQ(flat.size(), 31u);
    EXPECT_EQ(flat[16].position, 10566);
    EXPECT_EQ(flat.front().position, 10406);
    EXPECT_EQ(flat.back().position, 10706);
    for (int k = 0; k <= 12; ++k)
        EXPECT_FLOAT_EQ(flat[k].hfr, static_cast<float>(TestCurveLeftBranch(flat[k].position)));
    for (int k = 13; k <= 19; ++k) EXPECT_FLOAT_EQ(flat[k].hfr, kTestCurveCentreValues[k - 13]);
    for (int k = 20; k <= 30; ++k)
        EXPECT_FLOAT_EQ(flat[k].hfr, static_cast<float>(TestCurveRightBranch(flat[k].position)));

    // Noise: p = 1 and the scaled draw at 0.75 give +0.5 on the left and a tenth of it on
    // the right.
    const VCurvePoints noisy = MakeTestVCurveArray(FixedRandom(0, 1));
    EXPECT_NEAR(noisy[0].hfr - TestCurveLeftBranch(noisy[0].position), 0.5, 1e-4);
    EXPECT_NEAR(noisy[30].hfr - TestCurveRightBranch(noisy[30].position), 0.05, 1e-4);
    // u just below 1: 80 (or 100) rows.
    EXPECT_EQ(MakeTestVCurveArray(FixedRandom(0.999, 0)).size(), 81u);

    // In and Out: the filling order, one call per branch row.
    std::vector<int32_t> order;
    // Branch rows only: the fixed rows lie within 30 steps of the centre.
    auto record = [&order](const VCurvePoints& p) {
        for (size_t k = 0; k < p.size(); ++k)
            if (p[k].hfr != 0 && std::abs(p[k].position - kTestCurveCentrePosition) > 30 &&
                std::find(order.begin(), order.end(), p[k].position) == order.end())
                order.push_back(p[k].position);
    };
    const VCurvePoints in = MakeTestVCurveArrayIn(FixedRandom(0, 0), record);
    ASSERT_EQ(in.size(), 31u);
    ASSERT_EQ(order.size(), 24u);
    EXPECT_EQ(order.front(), 10706);
    EXPECT_EQ(order[10], 10606);
    EXPECT_EQ(order[11], 10526);  // after the fixed rows, the left branch from its top
    order.clear();
    const VCurvePoints out = MakeTestVCurveArrayOut(FixedRandom(0.999, 0), record);
    EXPECT_EQ(out.size(), 101u);
    EXPECT_EQ(order.front(), out.front().position);
    EXPECT_EQ(in, MakeTestVCurveArrayOut(FixedRandom(0, 0), nullptr));
}

TEST(TestCurves, BranchTableStates) {
    struct Case {
        int16_t before;
        double residual;
        int16_t after;
    };
    const std::vector<Case> cases = {
        {0, 0.5, 1}, {0, -0.5, 1}, {0, 0.6, 0}, {1, 0.6, 2}, {2, 0.6, 2},
        {1, 0.4, 1}, {2, -0.5, 1}, {3, 0.0, 3}, {3, 9.0, 3}, {7, 0.0, 7},
    };
    BranchTable table;
    for (const Case& c : cases) table.push_back({5000, 3, c.residual, c.before});
    GetUpDownInTolerancePoints(table, 0.5);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(table[i].state, cases[i].after) << i;

    BranchTable limits = {{1, 1.99, 0, 1}, {2, 2.0, 0, 1}, {3, 2.01, 0, 2}};
    LowHFRLimit(limits, 2.0f);
    EXPECT_EQ(limits[0].state, 3);
    EXPECT_EQ(limits[1].state, 1);
    EXPECT_EQ(limits[2].state, 2);

    const BranchTable kept = GetTempDatapoints(limits);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].position, 2);
    EXPECT_EQ(kept[1].state, 2);
    EXPECT_THROW(GetTempDatapoints({{1, 1, 0, 3}, {2, 2, 0, 0}}), vb::VbError);
}

TEST(TestCurves, TheLiveFitOnTheFixedCurves) {
    // Figures of an independent check of the fit on these curves.
    VCurvePoints a = MakeTestVCurveArray2();
    BadPositionList bad;
    HyperbolaFitResult fit = FitHyperbolaToVCurve3(a, bad, nullptr);
    BranchLines lines = ComputeBranchLines(fit.params, a.front().position, a.back().position);
    ASSERT_TRUE(lines.focusPosition && lines.pid);
    EXPECT_NEAR(*lines.focusPosition, 10554, 3);
    EXPECT_NEAR(2 * lines.left.slope, -0.115, 0.02 * 0.115);
    EXPECT_NEAR(2 * lines.right.slope, 0.115, 0.02 * 0.115);
    EXPECT_NEAR(*lines.pid, 5.0, 0.5);

    VCurvePoints b = MakeTestVCurveArray3();
    SortPointsByPosition(b);
    EXPECT_EQ(b.front().position, 2073);
    bad.clear();
    fit = FitHyperbolaToVCurve3(b, bad, nullptr);
    lines = ComputeBranchLines(fit.params, b.front().position, b.back().position);
    ASSERT_TRUE(lines.focusPosition);
    EXPECT_NEAR(*lines.focusPosition, 3585, 5);
    EXPECT_EQ(bad.size(), 2u);
}

// ---- The earlier automatic run ----

TEST(EarlierAutoRun, TheWalksTargets) {
    auto walk = [](int32_t direction, int32_t maxTravel) {
        EarlierWalk w;
        w.direction = direction;
        w.maxTravel = maxTravel;
        w.maxStep = EarlierWalkMaxStep(maxTravel);
        return w;
    };
    auto firstPhase = [](EarlierWalk& w, int32_t target, int count) {
        std::vector<int32_t> targets;
        for (int k = 0; k < count; ++k) {
            w.step = std::fabs(2 * w.step) * w.direction;
            target = EarlierWalkNextTarget(w, target);
            targets.push_back(target);
        }
        return targets;
    };
    // Doubling from 1 step; beyond max travel / 40 (250) fixed steps of 250 from the last
    // position before the switch.
    EarlierWalk out = walk(1, 10000);
    EXPECT_EQ(firstPhase(out, 5000, 10),
              (std::vector<int32_t>{5001, 5003, 5007, 5015, 5031, 5063, 5127, 5255, 5505, 5755}));
    // Near the top of the travel: tenths of what is left, from the last position.
    EarlierWalk top = walk(1, 10000);
    EXPECT_EQ(firstPhase(top, 9900, 6), (std::vector<int32_t>{9901, 9903, 9907, 9915, 9923, 9932}));
    // Moving in near 0: tenths of the position.
    EarlierWalk low = walk(-1, 10000);
    EXPECT_EQ(firstPhase(low, 100, 6), (std::vector<int32_t>{99, 97, 93, 85, 77, 68}));
    // An approach increment beyond 16 bits is an overflow.
    EarlierWalk far = walk(1, 2000000000);
    far.towardsMax = true;
    EXPECT_THROW(EarlierWalkNextTarget(far, 0), vb::VbError);

    EXPECT_EQ(EarlierWalkFixedStep(5015, 3.0f, 5031, 3.5f), 64);
    EXPECT_THROW(EarlierWalkFixedStep(5015, 3.0f, 5031, 3.0f), vb::VbError);
}

TEST(EarlierAutoRun, TheRangeAndItsIncrement) {
    // Right branch HFR = -250 + 0.05 x: zero at 5000, radius 20 at 5400.
    EarlierRange r = EarlierRangeEnds(-250, 0.05, 40, true, 5300, 10000, 0);
    EXPECT_EQ(r.upper, 5400);
    EXPECT_EQ(r.lower, 4600);
    // Left branch, moving in.
    r = EarlierRangeEnds(250, -0.05, 40, false, 4700, 10000, 0);
    EXPECT_EQ(r.lower, 4600);
    EXPECT_EQ(r.upper, 5400);
    // The walk reached the top of the travel; the mirrored end below the bottom.
    r = EarlierRangeEnds(-250, 0.05, 40, true, 10000, 10000, 0);
    EXPECT_EQ(r.upper, 9999);
    EXPECT_EQ(r.lower, 1);
    EXPECT_EQ(EarlierRunIncrement(120, "Meade.Focuser"), 500);
    EXPECT_EQ(EarlierRunIncrement(600, "Meade.Focuser"), 600);
    EXPECT_EQ(EarlierRunIncrement(120, "FocusSim.Focuser"), 120);
}
