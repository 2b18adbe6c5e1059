/*
 * Works out the shape of a V-curve that is still being measured, then where its run should end.
 * ClassifySteps turns each step between neighbouring points into a local slope and a class.
 * BranchPoints gathers each class into a branch, and FitBranchLine puts a line through any branch
 * of three points or more. AnalyzeVCurveShape chains these three. From the branch with more
 * points, or from the last step alone, it sizes the next step, and it flags a flat far end.
 * EstimateEndPoints then takes the chosen line, gives it the direction's sign, and finds where it
 * reaches half the start HFD, clamped into the focuser travel.
 */
#include "vcurve/core/VCurveShape.h"

#include <cmath>
#include <cstdlib>

#include "common/core/NonZeroValue.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modFit.h"

namespace vcurve {

namespace {

double Sign(double x) {
    return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
}

// Widened to 64 bits before subtracting, so positions near the 32-bit limits cannot wrap.
double StepDP(const VCurvePoints& points, size_t i) {
    return static_cast<double>(static_cast<int64_t>(points[i + 1].position) - points[i].position);
}

// Single-precision difference, as the table holds singles.
double StepDH(const VCurvePoints& points, size_t i) {
    return static_cast<double>(points[i + 1].hfr - points[i].hfr);
}

}  // namespace

int32_t NearestPosition(double x) {
    return vb::CLng(x);
}

StepClasses ClassifySteps(const VCurvePoints& points, double minimumDeltaHFD) {
    StepClasses out;
    const double half = minimumDeltaHFD / 2.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const double dH = StepDH(points, i);
        const double dP = StepDP(points, i);
        // NonZeroValue keeps a step with no change of position from dividing by zero.
        out.slopes.push_back(dH / NonZeroValue(dP));
        const double t = Sign(NonZeroValue(dP)) * dH;
        int c = 0;
        if (t > half) {
            c = 1;
            ++out.rising;
        } else if (t < -half) {
            c = -1;
            ++out.falling;
        }
        out.classes.push_back(c);
    }
    return out;
}

// Steps of the class need not be next to each other; only the point after the last matching step
// is added. Classes {-1,-1,0,+1} with class -1 give points 0, 1 and 2.
VCurvePoints BranchPoints(const VCurvePoints& points, const std::vector<int>& classes,
                          int stepClass) {
    VCurvePoints branch;
    size_t last = 0;
    bool any = false;
    // The bound on points keeps points[last + 1] in range.
    for (size_t i = 0; i < classes.size() && i + 1 < points.size(); ++i) {
        if (classes[i] != stepClass) continue;
        branch.push_back(points[i]);
        last = i;
        any = true;
    }
    if (any) branch.push_back(points[last + 1]);
    return branch;
}

// The arrays are 1-based, with element 0 unused, to match PolynomialFitXY. Degree 1 returns the
// intercept in coefficients[1] and the slope in [2].
BranchFit FitBranchLine(const VCurvePoints& branch) {
    BranchFit line;
    const int32_t n = static_cast<int32_t>(branch.size());
    std::vector<double> x(static_cast<size_t>(n) + 1), y(static_cast<size_t>(n) + 1);
    for (int32_t i = 0; i < n; ++i) {
        const VCurvePoint& p = branch[static_cast<size_t>(i)];
        x[static_cast<size_t>(i) + 1] = p.position;
        y[static_cast<size_t>(i) + 1] = static_cast<double>(p.hfr);
        if (p.position < line.minPosition) line.minPosition = p.position;
        if (p.position > line.maxPosition) line.maxPosition = p.position;
    }
    // The extent is set before this return, so a short branch can still be drawn. Its slope and
    // intercept stay 0 and fitted stays false.
    if (n < 3) return line;
    std::vector<double> coefficients;
    bool refused = false;
    starmeasure::PolynomialFitXY(n, x, y, 1, coefficients, line.sigma, refused);
    // A refused fit also leaves slope 0, which callers read as no line.
    if (refused) return line;
    line.intercept = coefficients[1];
    line.slope = coefficients[2];
    line.fitted = true;
    return line;
}

namespace {

// All three of the last three slopes pass the test; fewer than four slopes never do.
template <typename Test>
bool LastThreeAll(const std::vector<double>& slopes, Test test) {
    if (slopes.size() < 4) return false;
    for (size_t i = slopes.size() - 3; i < slopes.size(); ++i)
        if (!test(slopes[i])) return false;
    return true;
}

}  // namespace

bool FlatRegionOnRightIsFound(const std::vector<double>& slopes, double rightSlope) {
    // rightSlope is positive, so falling local slopes also count as flat here.
    return LastThreeAll(slopes, [&](double s) { return s < rightSlope / 2.0; });
}

bool FlatRegionOnLeftIsFound(const std::vector<double>& slopes, double leftSlope) {
    // The left slope is negative: above half of it is less steep.
    return LastThreeAll(slopes, [&](double s) { return s > leftSlope / 2.0; });
}

// With m 0.4 and slope 0.002: 0.4 / 0.004 = 100, times 1.5 gives 150. fabs makes the result
// unsigned whatever the slope's sign.
int32_t StepFromSlope(double minimumDeltaHFD, double slope) {
    return NearestPosition(1.5 * std::fabs(minimumDeltaHFD / (2.0 * NonZeroValue(slope))));
}

// Tiers by the last HFR change d, shown for m 0.4 and lastDP 100. d 0.7 gives 50. d 0.5 gives 100
// / |2.5 - 1| = 67. d 0.3 gives 100. d 0.15 gives 667. d 0.05 gives 200. Only the third and last
// tiers keep lastDP's sign.
int32_t StepFromLastStep(double lastDH, double lastDP, double minimumDeltaHFD) {
    const double d = std::fabs(lastDH);
    const double m = minimumDeltaHFD;
    if (d > 1.5 * m) return NearestPosition(std::fabs(lastDP) / 2.0);
    // The divisor runs from 1 at d = m to 2 at d = 1.5 m, so the step shrinks from lastDP to half
    // of it.
    if (d > m)
        return NearestPosition(
            std::fabs(lastDP / NonZeroValue(std::fabs(2.0 * lastDH / NonZeroValue(m)) - 1.0)));
    if (d > m / 2.0) return NearestPosition(lastDP);
    if (d > m / 4.0) return NearestPosition(std::fabs(lastDP / NonZeroValue(lastDH)));
    return NearestPosition(2.0 * lastDP);
}

void AnalyzeVCurveShape(const VCurvePoints& points, double& minimumDeltaHFD,
                        int32_t& nextPositionIncrement, double& bestSlope, double& bestYIntercept,
                        bool& reachedEndOfTravel, ShapeDetail* detail) {
    // Points at a local when the caller wants no detail, so every step below writes the same way.
    ShapeDetail local;
    ShapeDetail& d = detail ? *detail : local;
    // Reset first: a fault raised later leaves these, not stale values.
    bestSlope = 0.0;
    reachedEndOfTravel = false;
    minimumDeltaHFD = std::fabs(minimumDeltaHFD);
    const double m = minimumDeltaHFD;

    d.steps = ClassifySteps(points, m);
    d.leftBranch = BranchPoints(points, d.steps.classes, -1);
    d.rightBranch = BranchPoints(points, d.steps.classes, +1);
    const int nNeg = static_cast<int>(d.leftBranch.size());
    const int nPos = static_cast<int>(d.rightBranch.size());
    // A branch of two points or fewer keeps BranchFit's zero slope and intercept.
    if (nNeg > 2) d.leftLine = FitBranchLine(d.leftBranch);
    if (nPos > 2) d.rightLine = FitBranchLine(d.rightBranch);
    const double negSlope = d.leftLine.slope, negIntercept = d.leftLine.intercept;
    const double posSlope = d.rightLine.slope, posIntercept = d.rightLine.intercept;

    // The last step needs two points.
    if (points.size() < 2) vb::RaiseRuntimeError(vb::kErrSubscript);
    const size_t last = points.size() - 1;
    const double lastDH = StepDH(points, last - 1);
    const double lastDP = StepDP(points, last - 1);
    // The direction comes from the last step only.
    d.movingOut = Sign(NonZeroValue(lastDP)) > 0;

    bool flat = false;
    // When moving out and the falling branch is longer, its line sizes the step. The right end is
    // tested for flatness only when the last HFR change is below 0.5 pixel and the right branch
    // has a line. The other three cases mirror this, with m / 4 as the limit when the step comes
    // from the branch being tested.
    if (d.movingOut && nNeg > 2 && nNeg > nPos) {
        nextPositionIncrement = StepFromSlope(m, negSlope);
        if (std::fabs(lastDH) < 0.5 && nPos > 2)
            flat = FlatRegionOnRightIsFound(d.steps.slopes, posSlope);
    } else if (d.movingOut && nPos > 2) {
        nextPositionIncrement = StepFromSlope(m, posSlope);
        if (std::fabs(lastDH) < m / 4.0) flat = FlatRegionOnRightIsFound(d.steps.slopes, posSlope);
    } else if (!d.movingOut && nPos > 2 && nPos > nNeg) {
        nextPositionIncrement = StepFromSlope(m, posSlope);
        if (std::fabs(lastDH) < 0.5 && nNeg > 2)
            flat = FlatRegionOnLeftIsFound(d.steps.slopes, negSlope);
    } else if (!d.movingOut && nNeg > 2) {
        nextPositionIncrement = StepFromSlope(m, negSlope);
        if (std::fabs(lastDH) < m / 4.0) flat = FlatRegionOnLeftIsFound(d.steps.slopes, negSlope);
    } else {
        // Neither usable branch: the step comes from the last step's size alone.
        nextPositionIncrement = StepFromLastStep(lastDH, lastDP, m);
    }
    if (flat) reachedEndOfTravel = true;

    // A single step gives too small a change to measure; -1 stays as it is.
    if (!flat && nextPositionIncrement == 1) nextPositionIncrement = 2;

    // A tie goes to the right branch. The chosen line can be 0 even when the other branch has one,
    // as with three right points and no right line after a refused fit.
    if (nPos >= nNeg) {
        bestSlope = posSlope;
        bestYIntercept = posIntercept;
    } else {
        bestSlope = negSlope;
        bestYIntercept = negIntercept;
    }
}

// Slope -0.002 and intercept 0.8 moving out become 0.002 and -0.8. Both cross HFR 0 at position
// 400.
void CorrectSlopeAndYIntercept(double& slope, double& yIntercept, bool isMovingOut) {
    if ((isMovingOut && slope < 0) || (!isMovingOut && slope > 0)) {
        slope = -slope;
        yIntercept = -yIntercept;
    }
    slope = NonZeroValue(slope);
}

EndPointEstimate EstimateEndPoints(const EndPointInput& in) {
    EndPointEstimate out;
    int32_t target = in.target;
    if (in.absoluteFocuser) {
        // Below min travel goes to min + 1, so min itself is never used.
        if (target > in.maxTravel) target = in.maxTravel;
        if (target < in.minTravel) target = in.minTravel + 1;
    }
    out.target = target;
    // halfS is the start HFD as an HFR.
    const double halfS = in.startHFD / 2.0;
    const double hfr = static_cast<double>(in.lastHFR);
    int32_t left = 0, right = 0;
    double slope = in.slope, b = in.intercept;
    if (slope != 0.0) {
        if (in.movingOut) {
            CorrectSlopeAndYIntercept(slope, b, true);
            if (target >= in.maxTravel) {
                right = in.maxTravel - 1;
            } else if (in.reachedEndOfTravel) {
                right = target;
            } else {
                // With startHFD 40, slope 0.002 and intercept -0.8: (20 + 0.8) / 0.002 = 10400.
                right = NearestPosition((halfS - b) / NonZeroValue(std::fabs(slope)));
                if (right > in.maxTravel) right = in.maxTravel - 1;
            }
            // Continuing the example: the zero crossing is 400, so left = 800 - 10400 = -9600
            // before the clamp. The doubling is done in 64 bits so CheckedInt32 sees the true
            // value.
            if (in.reachedEndOfTravel)
                left = NearestPosition(right - (halfS + hfr) / NonZeroValue(std::fabs(slope)));
            else
                left =
                    vb::CheckedInt32(2 * static_cast<int64_t>(NearestPosition(-b / slope)) - right);
            if (left < in.minTravel) left = in.minTravel + 1;
        } else {
            CorrectSlopeAndYIntercept(slope, b, false);
            if (target <= in.minTravel) {
                left = in.minTravel + 1;
            } else if (in.reachedEndOfTravel) {
                left = target;
            } else {
                // The slope is negative here, so a line falling towards focus gives the left end.
                left = NearestPosition((halfS - b) / slope);
                if (left < in.minTravel) left = in.minTravel + 1;
            }
            if (in.reachedEndOfTravel)
                right = NearestPosition(left - (halfS + hfr) / NonZeroValue(slope));
            else
                right =
                    vb::CheckedInt32(2 * static_cast<int64_t>(NearestPosition(-b / slope)) - left);
            if (right > in.maxTravel) right = in.maxTravel - 1;
        }
    } else {
        // No line: the other end is the last position mirrored about the start.
        const int32_t mirrored =
            vb::CheckedInt32(2 * static_cast<int64_t>(in.start) - static_cast<int64_t>(target));
        left = in.movingOut ? mirrored : target;
        right = in.movingOut ? target : mirrored;
    }
    // This final clamp applies to every case, relative focusers included.
    if (left <= in.minTravel) left = in.minTravel + 1;
    if (left > in.maxTravel) left = in.maxTravel;
    if (right > in.maxTravel) right = in.maxTravel;
    if (right <= in.minTravel) right = in.minTravel + 1;
    out.left = left;
    out.right = right;
    // The slope returned carries the direction's sign, not the caller's.
    out.slope = slope;
    out.intercept = b;
    return out;
}

}  // namespace vcurve
