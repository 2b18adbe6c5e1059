// The shape analysis of a V-curve under measurement and the end-point estimates from it.

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "platform/vb/core/VbError.h"
#include "vcurve/core/VCurveShape.h"

using namespace vcurve;

namespace {

// Builds a VCurvePoints list from (position, value) pairs in the given order; the analysis
// measures each step between consecutive entries, so the order of the pairs sets each step's sign.
VCurvePoints Points(const std::vector<std::pair<int32_t, float>>& list) {
    VCurvePoints pts;
    for (const auto& [p, h] : list) pts.push_back({p, h});
    return pts;
}

// One whole-curve case: classes has one entry per step (one fewer than the points), nNeg and nPos
// are the expected left and right branch sizes, next is the expected step proposal and flat the
// expected end-of-travel flag.
struct AnalysisCase {
    std::string name;
    VCurvePoints points;
    double minimumDelta;
    std::vector<int> classes;
    int nNeg, nPos;
    int32_t next;
    double bestSlope;  // 0 for none
    bool flat;
};

}  // namespace

// Each case runs AnalyzeVCurveShape once and checks every output against the step classes and the
// two branches recorded in ShapeDetail.
TEST(ShapeAnalysis, ClassesBranchesStepsAndFlatEnds) {
    const std::vector<AnalysisCase> cases = {
        {"a change of 0.1 against 2.0 is no rise; the last-step rule doubles the step",
         Points({{1000, 3.0f}, {1001, 3.1f}}),
         2.0,
         {0},
         0,
         0,
         2,
         0.0,
         false},
        {"a rise of exactly half the minimum is of class 0",
         Points({{1000, 3.0f}, {1001, 4.0f}}),
         2.0,
         {0},
         0,
         0,
         2,
         0.0,
         false},
        {"just above half is rising; a proposed 1 becomes 2",
         Points({{1000, 3.0f}, {1001, 4.25f}}),
         2.0,
         {1},
         0,
         2,
         2,
         0.0,
         false},
        {"falling while moving In: a proposed -1 stays -1",
         Points({{1001, 3.0f}, {1000, 4.25f}}),
         2.0,
         {-1},
         2,
         0,
         -1,
         0.0,
         false},
        {"no change of position counts as growing (and proposes no step)",
         Points({{1000, 3.0f}, {1000, 4.25f}}),
         2.0,
         {1},
         0,
         2,
         0,
         0.0,
         false},
        {"one rising step: two branch points and no line",
         Points({{1000, 2.0f}, {1200, 4.0f}}),
         2.0,
         {1},
         0,
         2,
         200,
         0.0,
         false},
        {"two rising steps: three points and a line",
         Points({{1000, 10.0f}, {1200, 12.0f}, {1400, 14.0f}}),
         2.0,
         {1, 1},
         0,
         3,
         150,
         0.01,
         false},
        {"three rising steps Out with slope 0.01: four points, next step 150",
         Points({{1000, 10.0f}, {1200, 12.0f}, {1400, 14.0f}, {1600, 16.0f}}),
         2.0,
         {1, 1, 1},
         0,
         4,
         150,
         0.01,
         false},
        {"a negative minimum change is taken as positive",
         Points({{1000, 10.0f}, {1200, 12.0f}, {1400, 14.0f}, {1600, 16.0f}}),
         -2.0,
         {1, 1, 1},
         0,
         4,
         150,
         0.01,
         false},
        {"three rising steps In give the left line, the steeper one is kept",
         Points({{1600, 10.0f}, {1400, 12.0f}, {1200, 14.0f}, {1000, 16.0f}}),
         2.0,
         {-1, -1, -1},
         4,
         0,
         150,
         -0.01,
         false},
        {"flat far end Out: the last three slopes are under half the right slope",
         Points({{1000, 2.0f},
                 {1100, 4.0f},
                 {1200, 6.0f},
                 {1300, 8.0f},
                 {1400, 8.1f},
                 {1500, 8.2f},
                 {1600, 8.3f}}),
         2.0,
         {1, 1, 1, 0, 0, 0},
         0,
         4,
         75,
         0.02,
         true},
        {"flat far end In, on the left branch",
         Points({{1600, 2.0f},
                 {1500, 4.0f},
                 {1400, 6.0f},
                 {1300, 8.0f},
                 {1200, 8.1f},
                 {1100, 8.2f},
                 {1000, 8.3f}}),
         2.0,
         {-1, -1, -1, 0, 0, 0},
         4,
         0,
         75,
         -0.02,
         true},
        {"one of the last three slopes not flat enough",
         Points({{1000, 2.0f},
                 {1100, 4.0f},
                 {1200, 6.0f},
                 {1300, 8.0f},
                 {1400, 8.1f},
                 {1500, 8.2f},
                 {1600, 8.3f},
                 {1700, 9.2f}}),
         2.0,
         {1, 1, 1, 0, 0, 0, 0},
         0,
         4,
         75,
         0.02,
         false},
        {"Out past focus: a longer left branch sets the step, the right one is tested for flat",
         Points({{1000, 8.0f},
                 {1100, 6.0f},
                 {1200, 4.0f},
                 {1300, 2.0f},
                 {1400, 4.0f},
                 {1500, 6.0f},
                 {1600, 6.1f}}),
         2.0,
         {-1, -1, -1, 1, 1, 0},
         4,
         3,
         75,
         -0.02,
         false},
    };
    // For example, in the two-step Out case the rises of 2.0 exceed half the minimum of 2.0, so
    // both steps are class 1, the right branch has three points and a line is fitted with slope
    // 0.01.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double m = c.minimumDelta;
        // The outputs start at values no case expects, and flat starts opposite to its expected
        // value, so a case passes only if the analysis writes each output itself.
        int32_t next = -999;
        double slope = 99, intercept = 99;
        bool flat = !c.flat;
        ShapeDetail d;
        AnalyzeVCurveShape(c.points, m, next, slope, intercept, flat, &d);
        // m is passed by reference and comes back as its absolute value, as the -2.0 case shows.
        EXPECT_EQ(m, std::fabs(c.minimumDelta));
        EXPECT_EQ(d.steps.classes, c.classes);
        EXPECT_EQ(static_cast<int>(d.leftBranch.size()), c.nNeg);
        EXPECT_EQ(static_cast<int>(d.rightBranch.size()), c.nPos);
        // A line is fitted exactly when its branch has more than two points; a single rising step
        // gives two points and no line.
        EXPECT_EQ(d.leftLine.fitted, c.nNeg > 2);
        EXPECT_EQ(d.rightLine.fitted, c.nPos > 2);
        EXPECT_EQ(next, c.next);
        EXPECT_NEAR(slope, c.bestSlope, 1e-6);
        EXPECT_EQ(flat, c.flat);
    }
}

// With minimum 1.0 the steps are -2.0, 0.1, 1.9 and 2.0, so against the half-minimum of 0.5 they
// classify as -1, 0, 1, 1.
TEST(ShapeAnalysis, BranchTableHoldsStepStartsAndThePointAfterTheLast) {
    const VCurvePoints pts =
        Points({{100, 5.0f}, {200, 3.0f}, {300, 3.1f}, {400, 5.0f}, {500, 7.0f}});
    const StepClasses s = ClassifySteps(pts, 1.0);
    ASSERT_EQ(s.classes, (std::vector<int>{-1, 0, 1, 1}));
    EXPECT_EQ(s.rising, 2);
    EXPECT_EQ(s.falling, 1);
    // The slope of a step is its change of value over its change of position: -2.0 / 100 = -0.02.
    EXPECT_NEAR(s.slopes[0], -0.02, 1e-9);
    // The right branch takes the start of each class-1 step (300, 400) and the point after the
    // last such step (500); the left branch takes 100 and the 200 after it.
    const VCurvePoints right = BranchPoints(pts, s.classes, 1);
    ASSERT_EQ(right.size(), 3u);
    EXPECT_EQ(right[0].position, 300);
    EXPECT_EQ(right[2].position, 500);
    const VCurvePoints left = BranchPoints(pts, s.classes, -1);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1].position, 200);
    // A class that no step has gives an empty branch.
    EXPECT_TRUE(BranchPoints(pts, s.classes, 7).empty());

    // A least-squares line through (300, 3.1), (400, 5.0), (500, 7.0) has slope 390 / 20000 =
    // 0.0195, and the branch's end positions become minPosition and maxPosition.
    const BranchFit line = FitBranchLine(right);
    EXPECT_TRUE(line.fitted);
    EXPECT_EQ(line.minPosition, 300);
    EXPECT_EQ(line.maxPosition, 500);
    EXPECT_NEAR(line.slope, 0.0195, 1e-4);
    // Two points are too few for a line, so the left fit is not marked fitted.
    EXPECT_FALSE(FitBranchLine(left).fitted);
}

TEST(ShapeAnalysis, StepFromTheLastStepAlone) {
    struct Case {
        double dH, dP;
        int32_t want;
    };
    // Minimum change 2: the five bands of the last change.
    const std::vector<Case> cases = {
        {3.5, 100, 50},  {-3.5, -100, 50},  {3.5, 5, 2},      // above 1.5 M: half, halves to even
        {2.5, 100, 67},  {2.5, -100, 67},                     // M to 1.5 M
        {1.5, 100, 100}, {1.5, -100, -100}, {2.0, 100, 100},  // M/2 to M: signed
        {0.8, 100, 125}, {1.0, 100, 100},                     // M/4 to M/2
        {0.5, 100, 200}, {0.0, -100, -200},                   // up to M/4: double, signed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dH) + " over " + std::to_string(c.dP));
        // With a change of 3.5 over a step of 5 the proposal is half of 5, which is 2.5 and rounds
        // to the even 2; in the two upper bands the sign of the step is dropped, while in the
        // lower bands it is kept.
        EXPECT_EQ(StepFromLastStep(c.dH, c.dP, 2.0), c.want);
    }
    // The sign of the slope is ignored, and a slope twice as steep halves the step: 0.01 gives 150
    // here and 0.02 gives 75 in the flat-end cases above.
    EXPECT_EQ(StepFromSlope(2.0, 0.01), 150);
    EXPECT_EQ(StepFromSlope(2.0, -0.01), 150);
}

// A flat end needs more than three slopes, and each of the last three must be strictly under half
// the line's slope in size; the left test works on negative slopes in the same way.
TEST(ShapeAnalysis, FlatTestsLookAtTheLastThreeSlopesOnly) {
    struct Case {
        std::string name;
        std::vector<double> slopes;
        double line;
        bool right, left;
    };
    // Exactly half is not under half, so that case is flat on neither side; a steep slope earlier
    // in the list does not count.
    const std::vector<Case> cases = {
        {"all under half", {0.02, 0.004, 0.003, 0.002}, 0.01, true, false},
        {"one at exactly half", {0.02, 0.004, 0.005, 0.002}, 0.01, false, false},
        {"only the last three count", {-5.0, 0.02, 0.001, 0.001, 0.001}, 0.01, true, false},
        {"three slopes are never flat", {0.0, 0.0, 0.0}, 0.01, false, false},
        {"left: less steep than half", {-0.02, -0.004, -0.003, -0.002}, -0.01, false, true},
        {"left: one as steep as half", {-0.02, -0.004, -0.005, -0.002}, -0.01, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlatRegionOnRightIsFound(c.slopes, c.line), c.right);
        EXPECT_EQ(FlatRegionOnLeftIsFound(c.slopes, c.line), c.left);
    }
}

// A failing analysis keeps what it has already written: slope and flat are reset before the fault,
// while next is not touched.
TEST(ShapeAnalysis, AFaultLeavesTheOutputsSetBeforeIt) {
    // One point has no last step.
    double m = 2.0, slope = 5, intercept = 7;
    int32_t next = 77;
    bool flat = true;
    EXPECT_THROW(AnalyzeVCurveShape(Points({{1000, 3.0f}}), m, next, slope, intercept, flat),
                 vb::VbError);
    EXPECT_EQ(slope, 0.0);
    EXPECT_FALSE(flat);
    EXPECT_EQ(next, 77);
    // A step proposal beyond 32 bits overflows; the proposal keeps its old value.
    try {
        // The value does not change, so the proposal is double the position change of
        // 4,000,000,000, which does not fit in 32 bits and raises kErrOverflow.
        AnalyzeVCurveShape(Points({{-2000000000, 3.0f}, {2000000000, 3.0f}}), m, next, slope,
                           intercept, flat);
        ADD_FAILURE() << "no overflow";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), vb::kErrOverflow);
    }
    EXPECT_EQ(next, 77);
}

// The line is mirrored by negating both slope and intercept until the slope's sign matches the
// direction: positive for Out and negative for In. A zero slope becomes 4e-100 in either
// direction, with the intercept left unchanged.
TEST(EndPoints, CorrectSlopeAndYInterceptMirrorsToTheDirection) {
    struct Case {
        double slope, b;
        bool out;
        double wantSlope, wantB;
    };
    const std::vector<Case> cases = {
        {-0.01, 50, true, 0.01, -50},  {0.01, -50, true, 0.01, -50}, {0.01, -50, false, -0.01, 50},
        {-0.01, 50, false, -0.01, 50}, {0.0, 3, true, 4e-100, 3},    {0.0, 3, false, 4e-100, 3},
    };
    for (const auto& c : cases) {
        double s = c.slope, b = c.b;
        CorrectSlopeAndYIntercept(s, b, c.out);
        EXPECT_EQ(s, c.wantSlope);
        EXPECT_EQ(b, c.wantB);
    }
}

TEST(EndPoints, EstimatesWithAndWithoutALineAndTheirBounds) {
    struct Case {
        std::string name;
        EndPointInput in;
        int32_t left, right;
        double slope;
    };
    // Builds an input whose starting HFD is fixed at 40, with travel from 0 to 10000 unless given
    // otherwise.
    auto in = [](int32_t start, int32_t target, bool out, double slope, double b, bool flat = false,
                 float hfr = 0.0f, int32_t min = 0, int32_t max = 10000) {
        EndPointInput e;
        e.start = start;
        e.target = target;
        e.movingOut = out;
        e.slope = slope;
        e.intercept = b;
        e.reachedEndOfTravel = flat;
        e.lastHFR = hfr;
        e.startHFD = 40.0;
        e.minTravel = min;
        e.maxTravel = max;
        return e;
    };
    // Marks the focuser as relative; every other case uses the default from EndPointInput.
    auto relative = [](EndPointInput e) {
        e.absoluteFocuser = false;
        return e;
    };
    // Worked line case: the slope 0.01 with intercept -50 reaches zero at 5000 and 20 at (20 + 50)
    // / 0.01 = 7000, and 7000 mirrored about 5000 gives the left end 3000. Without a line, the
    // target 5600 mirrored about the start 5000 gives 4400.
    const std::vector<Case> cases = {
        {"no line, Out: the target mirrored about the start", in(5000, 5600, true, 0, 0), 4400,
         5600, 0},
        {"no line, In", in(5000, 4400, false, 0, 0), 4400, 5600, 0},
        {"no line at the top of travel: the final bound is max travel", in(9995, 10000, true, 0, 0),
         9990, 10000, 0},
        {"no line, the mirror above max travel", in(9500, 8900, false, 0, 0), 8900, 10000, 0},
        {"no line, the mirror below min travel ends at min + 1", in(500, 1100, true, 0, 0), 1, 1100,
         0},
        {"line Out: where the line reaches HFR 20, mirrored about its zero",
         in(5000, 5600, true, 0.01, -50), 3000, 7000, 0.01},
        {"a line of the wrong sign is mirrored first", in(5000, 5600, true, -0.01, 50), 3000, 7000,
         0.01},
        {"line In", in(5000, 4400, false, -0.01, 50), 3000, 7000, -0.01},
        {"line at the top of travel: max travel - 1", in(9995, 10005, true, 0.01, -95), 9001, 9999,
         0.01},
        {"line Out, the estimate beyond max travel",
         in(5000, 5600, true, 0.01, -50, false, 0, 0, 6000), 4001, 5999, 0.01},
        {"line Out, the mirror below min travel", in(5000, 5600, true, 0.01, -50, false, 0, 4000),
         4001, 7000, 0.01},
        {"line In, an absolute focuser below travel is put at min + 1 first",
         in(5000, -5, false, -0.01, 50), 3000, 7000, -0.01},
        {"line In, a relative focuser below travel", relative(in(5000, -5, false, -0.01, 50)), 1,
         9999, -0.01},
        {"flat Out: back from the last position", in(5000, 6000, true, 0.01, -50, true, 8.0f), 3200,
         6000, 0.01},
        {"flat In", in(5000, 4000, false, -0.01, 50, true, 8.0f), 4000, 6800, -0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slope reported with the estimate is the line's slope after it has been mirrored to
        // the direction, which is why the wrong-sign case expects 0.01.
        const EndPointEstimate e = EstimateEndPoints(c.in);
        EXPECT_EQ(e.left, c.left);
        EXPECT_EQ(e.right, c.right);
        EXPECT_EQ(e.slope, c.slope);
    }
}
