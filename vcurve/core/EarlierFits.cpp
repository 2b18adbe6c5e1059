/*
 * Holds the earlier hyperbola fits and the measures they steer by, all built on HyperbolaResiduals
 * (measured minus model HFR per point). The crossover sums read the leading negative runs of the
 * residuals from either end, and GetMostDeviantIndex reads their largest magnitude. Both trimming
 * fits first clean the points through RemoveBadPoints, then refit on each pass and move one
 * dropped position per pass into the caller's bad list, so that list grows across every call that
 * shares it.
 */
#include "vcurve/core/EarlierFits.h"

#include <algorithm>
#include <cmath>

#include "common/core/NonZeroValue.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/core/FiniteCheck.h"
#include "vcurve/core/PointCleaning.h"

namespace vcurve {

namespace {
// Rounds of the three descents, as in the live fit.
constexpr int kOldFitRounds = 4;
// Share of the chords, less one point, whose slope is the reference of a steep slope.
constexpr double kSteepShare = 0.9;
}  // namespace

HyperbolaParams FitHyperbolaOld(const VCurvePoints& points) {
    HyperbolaParams h = InitialHyperbolaGuess(points);
    // Each round runs the slope, apex position and apex HFR descents in that order, each starting
    // from the parameters the previous one left.
    for (int round = 0; round < kOldFitRounds; ++round) {
        MinimizeSlopeError(points, h);
        MinimizeApexPositionError(points, h);
        MinimizeApexHFRError(points, h);
    }
    return h;
}

PositionValues HyperbolaResiduals(const VCurvePoints& points, const HyperbolaParams& h) {
    PositionValues r;
    for (const VCurvePoint& p : points)
        r.push_back({p.position, Finite(p.hfr - HyperbolaHFR(p.position, h))});
    return r;
}

int GetMostDeviantIndex(const VCurvePoints& points, const HyperbolaParams& h) {
    const PositionValues r = HyperbolaResiduals(points, h);
    int index = 0;
    double largest = r.empty() ? 0 : std::fabs(r[0].value);
    for (size_t i = 1; i < r.size(); ++i) {
        // The strict comparison keeps the earliest of equal residuals.
        if (std::fabs(r[i].value) > largest) {
            largest = std::fabs(r[i].value);
            index = static_cast<int>(i);
        }
    }
    return index;
}

PositionValues HyperbolaResidualsIntegral(const VCurvePoints& points, const HyperbolaParams& h) {
    PositionValues sums;
    double sum = 0;
    for (const PositionValue& r : HyperbolaResiduals(points, h)) {
        sum = Finite(sum + r.value);
        sums.push_back({r.position, sum});
    }
    return sums;
}

CrossoverSum GetLeftIntegralToCrossover(const VCurvePoints& points, const HyperbolaParams& h) {
    CrossoverSum s;
    for (const PositionValue& r : HyperbolaResiduals(points, h)) {
        // A residual of exactly 0 ends the run just as a positive one does, so a point lying on
        // the curve stops the sum.
        if (r.value >= 0) break;
        s.sum += r.value;
        ++s.count;
    }
    return s;
}

CrossoverSum GetRightIntegralToCrossover(const VCurvePoints& points, const HyperbolaParams& h) {
    CrossoverSum s;
    const PositionValues r = HyperbolaResiduals(points, h);
    for (auto it = r.rbegin(); it != r.rend(); ++it) {
        if (it->value >= 0) break;
        s.sum += it->value;
        ++s.count;
    }
    return s;
}

double HyperbolaPositionOffset(float hfr, double apexHFR) {
    // The test is made in single precision, so an apex HFR that only rounds up to hfr still gives
    // 0. Worked example: hfr 5 and apex HFR 3 give sqrt(25 - 9) = 4.
    if (static_cast<float>(apexHFR) >= hfr) return 0;
    const double d = static_cast<double>(hfr);
    return std::sqrt(d * d - apexHFR * apexHFR);
}

void RemoveZeroHFRPoints(VCurvePoints& points, BadPositionList& bad) {
    VCurvePoints kept;
    for (const VCurvePoint& p : points) {
        // A NaN HFR also fails this test, so its position is listed as bad too.
        if (p.hfr > 0)
            kept.push_back(p);
        else
            AddToBadVCurvePositions(bad, p.position);
    }
    points = kept;
}

void RemoveFlatSpotsFromVCurve(VCurvePoints& points, BadPositionList& bad) {
    VCurvePoints copy = points;
    RemoveZeroHFRPoints(copy, bad);
    if (points.size() < 2) return;
    std::vector<double> slopes;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        slopes.push_back(
            Finite((points[i + 1].hfr - points[i].hfr) /
                   NonZeroValue(static_cast<double>(points[i + 1].position) - points[i].position)));
    std::vector<double> sorted;
    for (double s : slopes) sorted.push_back(std::fabs(s));
    std::sort(sorted.begin(), sorted.end());
    // n is nine tenths of the chord count. Worked example: 11 points give 10 chords and n = 9, so
    // the reference is the ninth smallest absolute slope, and the steep values run from the eighth
    // downward while they stay at least a third of it.
    const int n = static_cast<int>(vb::RoundHalfEven(kSteepShare * (points.size() - 1)));
    // The reference and the steep values below it, read as the array they sit in would be.
    auto at = [&](int i) {
        if (i < 0 || i >= static_cast<int>(sorted.size())) vb::RaiseRuntimeError(vb::kErrSubscript);
        return sorted[static_cast<size_t>(i)];
    };
    const double reference = at(n - 1);
    double sum = 0;
    int count = 0;
    // Because the list is sorted, the first value below a third of the reference means no smaller
    // value could pass either.
    for (int i = n - 2; i >= 0 && at(i) >= reference / 3; --i) {
        sum += at(i);
        ++count;
    }
    const double steep = Finite(sum / NonZeroValue(count));
    VCurvePoints kept;
    for (size_t i = 0; i < points.size(); ++i) {
        // Point i is judged by the chord to its right; the last point has no chord of its own, so
        // it reuses the last one.
        const double own = slopes[std::min(i, slopes.size() - 1)];
        if (std::fabs(own) <= steep / 2)
            AddToBadVCurvePositions(bad, points[i].position);
        else
            kept.push_back(points[i]);
    }
    points = kept;
}

HyperbolaFitResult FitHyperbolaToVCurve(const VCurvePoints& points, BadPositionList& bad) {
    VCurvePoints current = RemoveBadPoints(points, bad);
    const size_t passes = current.size();
    HyperbolaFitResult fit;
    for (size_t pass = 0; pass < passes; ++pass) {
        fit = FitHyperbola(current);
        const CrossoverSum left = GetLeftIntegralToCrossover(current, fit.params);
        const CrossoverSum right = GetRightIntegralToCrossover(current, fit.params);
        // When neither end starts below the curve, the current fit stands.
        if (left.count == 0 && right.count == 0) break;
        if (current.empty()) break;
        // Both sums are zero or negative, so the larger one is the shallower run. A left sum of
        // -0.3 against a right sum of -0.8 drops the last point.
        if (left.sum > right.sum) {
            AddToBadVCurvePositions(bad, current.back().position);
            current.pop_back();
        } else {
            AddToBadVCurvePositions(bad, current.front().position);
            current.erase(current.begin());
        }
    }
    return fit;
}

WorstPointFit FitHyperbolaToVCurve2(const VCurvePoints& points, BadPositionList& bad,
                                    const std::function<void(const HyperbolaFitResult&)>& onPass) {
    WorstPointFit w;
    w.remaining = RemoveBadPoints(points, bad);
    // Stopping three passes short of the cleaned count means the last pass fits four points and
    // leaves three; with three points or fewer no pass runs and the fit keeps its default.
    const size_t passes = w.remaining.size() > 3 ? w.remaining.size() - 3 : 0;
    for (size_t pass = 0; pass < passes; ++pass) {
        w.fit = FitHyperbola(w.remaining);
        const int k = GetMostDeviantIndex(w.remaining, w.fit.params);
        w.errors.push_back(w.fit.error);
        w.slopes.push_back(w.fit.params.slope);
        // The residuals follow remaining point for point, so k names the same point both in the
        // bad list and in the erase.
        AddToBadVCurvePositions(bad, w.remaining[static_cast<size_t>(k)].position);
        w.remaining.erase(w.remaining.begin() + k);
        if (onPass) onPass(w.fit);
    }
    return w;
}

}  // namespace vcurve
