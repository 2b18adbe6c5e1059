#include "vcurve/core/HyperbolaFit.h"

#include <cmath>

#include "common/core/NonZeroValue.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/core/FiniteCheck.h"

namespace vcurve {

namespace {

// The error a descent compares its first value with: larger than any real error.
constexpr double kNoPreviousError = 1e300;
// Finite-difference step of the slope and the apex HFR: a thousandth of the value keeps the
// step in proportion to figures that differ by orders of magnitude.
constexpr double kRelativeDifferenceStep = 0.001;
// Finite-difference step of the apex position, in focuser steps: positions are whole
// numbers, so half a step resolves the error's slope without leaving the point's grid.
constexpr double kApexPositionDifferenceStep = 0.5;
// Rounds of the three descents: each descent is damped, so a few rounds let the parameters
// settle against each other.
constexpr int kFitRounds = 4;
// From a poor first guess (the lowest points set aside by the cleaning, say) four rounds stop
// far from the least-squares curve: its error can still be many times the minimum's, the
// apex radius and the branch lines well off. Further rounds follow while a round still lowers
// the error by more than this share of it, up to a bound.
constexpr double kSettledErrorShare = 1e-6;
constexpr int kMaxFitRounds = 100;
// Start of the search for the smallest radius, above any real star (single, as measured).
constexpr float kNoSmallestHFR = 1000000.0f;

}  // namespace

bool VCurvePositionIsBad(const BadPositionList& bad, int32_t position) {
    for (int32_t p : bad)
        if (p == position) return true;
    return false;
}

double HyperbolaHFR(double position, double apexPosition, double apexHFR, double slope) {
    const double ratio = Finite(apexHFR / NonZeroValue(slope));
    const double offset = Finite(position - apexPosition);
    const double inner = Finite(Finite(std::pow(ratio, 2)) + Finite(std::pow(offset, 2)));
    return Finite(slope * std::pow(inner, 0.5));
}

double HyperbolaHFR(double position, const HyperbolaParams& h) {
    return HyperbolaHFR(position, h.apexPosition, h.apexHFR, h.slope);
}

double SumOfSquaredResiduals(const VCurvePoints& points, const HyperbolaParams& h) {
    double sum = 0;
    for (const VCurvePoint& pt : points) {
        const double r = static_cast<double>(pt.hfr) - HyperbolaHFR(pt.position, h);
        sum = Finite(sum + Finite(std::pow(r, 2)));
    }
    return sum;
}

double GetSinglePointHyperbolaResidual(const VCurvePoints& points, int index,
                                       const HyperbolaParams& h) {
    if (index < 0 || index >= static_cast<int>(points.size()))
        vb::RaiseRuntimeError(vb::kErrSubscript);
    const VCurvePoint& pt = points[static_cast<size_t>(index)];
    return static_cast<double>(pt.hfr) - HyperbolaHFR(pt.position, h);
}

double DescendOneParameter(double& q, double h, DescentStop stop,
                           const std::function<double(double)>& errorAt) {
    double previousError = kNoPreviousError;
    double previousValue = 0;
    for (int update = 1; update <= kDescentUpdates; ++update) {
        const double e = errorAt(q);
        const bool rose = stop == DescentStop::OnRiseOrEqual
                              ? !(std::fabs(previousError) > std::fabs(e))
                              : std::fabs(previousError) < std::fabs(e);
        if (rose) {
            q = previousValue;
            return previousError;
        }
        previousValue = q;
        previousError = e;
        const double e2 = errorAt(Finite(q + h));
        const double g = Finite((e2 - e) / NonZeroValue(h));
        q = Finite(q - Finite(kDescentDamping * e / NonZeroValue(g)));
    }
    // The last update is kept untested; its error is not known.
    return previousError;
}

double MinimizeSlopeError(const VCurvePoints& points, HyperbolaParams& h) {
    HyperbolaParams trial = h;
    const double step = kRelativeDifferenceStep * h.slope;
    const double e =
        DescendOneParameter(trial.slope, step, DescentStop::OnRiseOrEqual, [&](double s) {
            HyperbolaParams t = h;
            t.slope = s;
            return SumOfSquaredResiduals(points, t);
        });
    h.slope = trial.slope;
    return e;
}

double MinimizeApexPositionError(const VCurvePoints& points, HyperbolaParams& h) {
    HyperbolaParams trial = h;
    const double e = DescendOneParameter(trial.apexPosition, kApexPositionDifferenceStep,
                                         DescentStop::OnRise, [&](double p) {
                                             HyperbolaParams t = h;
                                             t.apexPosition = p;
                                             return SumOfSquaredResiduals(points, t);
                                         });
    h.apexPosition = trial.apexPosition;
    return e;
}

double MinimizeApexHFRError(const VCurvePoints& points, HyperbolaParams& h) {
    HyperbolaParams trial = h;
    const double step = kRelativeDifferenceStep * h.apexHFR;
    const double e = DescendOneParameter(trial.apexHFR, step, DescentStop::OnRise, [&](double a) {
        HyperbolaParams t = h;
        t.apexHFR = a;
        return SumOfSquaredResiduals(points, t);
    });
    h.apexHFR = trial.apexHFR;
    return e;
}

HyperbolaParams InitialHyperbolaGuess(const VCurvePoints& points) {
    if (points.empty()) vb::RaiseRuntimeError(vb::kErrSubscript);
    float largest = points.front().hfr;
    size_t largestIndex = 0;
    float smallest = kNoSmallestHFR;
    size_t smallestIndex = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].hfr > largest) {
            largest = points[i].hfr;
            largestIndex = i;
        }
        if (points[i].hfr < smallest) {
            smallest = points[i].hfr;
            smallestIndex = i;
        }
    }
    HyperbolaParams h;
    h.apexPosition = points[smallestIndex].position;
    h.apexHFR = points[smallestIndex].hfr;
    // The runtime's whole-number difference of two positions, then a checked division: the
    // same point as highest and lowest (all radii equal) has no slope.
    const int32_t run = vb::CheckedInt32(static_cast<int64_t>(points[largestIndex].position) -
                                         points[smallestIndex].position);
    h.slope = std::fabs(vb::Divide(static_cast<double>(largest), run));
    return h;
}

HyperbolaFitResult FitHyperbola(const VCurvePoints& points) {
    HyperbolaFitResult r;
    if (static_cast<int>(points.size()) < kMinFitPoints) return r;
    r.params = InitialHyperbolaGuess(points);
    r.farLeft = points.front().position;
    r.farRight = points.back().position;
    auto round = [&] {
        MinimizeSlopeError(points, r.params);
        MinimizeApexPositionError(points, r.params);
        return MinimizeApexHFRError(points, r.params);
    };
    for (int k = 0; k < kFitRounds; ++k) r.error = round();
    for (int k = kFitRounds; k < kMaxFitRounds; ++k) {
        const HyperbolaParams before = r.params;
        const double error = round();
        if (!(error < r.error * (1 - kSettledErrorShare))) {
            // A round that no longer helps is not kept.
            r.params = before;
            break;
        }
        r.error = error;
    }
    return r;
}

}  // namespace vcurve
