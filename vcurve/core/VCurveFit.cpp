/*
 * Fits a hyperbola to a V-curve and derives branch lines from the fit. The fit grows a window
 * outward from the lowest-HFR point and moves outliers into the bad position list as it grows.
 * FitHyperbolaToVCurve3 cleans the points and starts from Create5PointArray around the minimum. On
 * each pass it fits, AddPointTo2dArray adds the better neighbour, and GrowthRejects decides
 * whether that point stays. The bad list is shared state: a position added to it is skipped by
 * every later neighbour search. TangentLineAt and CrossBranchLines turn the fit into two straight
 * branches, their crossing, and the distance between their HFR-zero positions.
 */
#include "vcurve/core/VCurveFit.h"

#include <algorithm>
#include <cmath>

#include "common/core/NonZeroValue.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/core/FiniteCheck.h"
#include "vcurve/core/PointCleaning.h"

namespace vcurve {

namespace {

int IndexOfPosition(const VCurvePoints& points, int32_t position) {
    // Returns the first matching index, or -1 when the position is absent.
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].position == position) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::optional<PlotRanges> VCurvePlotRanges(const VCurvePoints& points, double startMaxHFR,
                                           double startMinHFR) {
    if (points.empty()) return std::nullopt;
    PlotRanges r;
    // Positions start from the first point, while the HFR extremes start from the caller's values,
    // so the range always includes those values.
    r.minPosition = r.maxPosition = points.front().position;
    r.maxHFR = startMaxHFR;
    r.minHFR = startMinHFR;
    for (const VCurvePoint& p : points) {
        if (p.position > r.maxPosition) r.maxPosition = p.position;
        if (p.position < r.minPosition) r.minPosition = p.position;
        if (p.hfr > r.maxHFR) r.maxHFR = p.hfr;
        if (p.hfr < r.minHFR) r.minHFR = p.hfr;
    }
    return r;
}

bool VCurvePointIsBad(const VCurvePoint& point, const BadPositionList& bad) {
    // A point with HFR exactly 0 counts as bad, as does any listed position.
    return point.hfr == 0 || VCurvePositionIsBad(bad, point.position);
}

bool AutoPointIsGood(float hfr, float lowLimitHFR, float highLimitHFR) {
    return lowLimitHFR <= hfr && hfr <= highLimitHFR;
}

int GetMinimumIndex(const VCurvePoints& points) {
    if (points.empty()) return -1;
    int best = 0;
    // The strict comparison keeps the first of equal minima.
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].hfr < points[static_cast<size_t>(best)].hfr) best = static_cast<int>(i);
    return best;
}

int GetMaximumIndex(const VCurvePoints& points) {
    if (points.empty()) return -1;
    int best = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].hfr > points[static_cast<size_t>(best)].hfr) best = static_cast<int>(i);
    return best;
}

VCurvePoints Create5PointArray(const VCurvePoints& points, int centre) {
    // The window spans kStartPoints / 2 on each side of centre and is shifted inward at either
    // end. Centre 0 gives indices 0 to kStartPoints - 1, or 0 to the last index in a shorter
    // table.
    const int first = 0, last = static_cast<int>(points.size()) - 1;
    int lo = centre - kStartPoints / 2, hi = centre + kStartPoints / 2;
    if (lo < first) {
        lo = first;
        hi = std::min(lo + kStartPoints - 1, last);
    }
    if (hi > last) {
        hi = last;
        lo = std::max(hi - (kStartPoints - 1), first);
    }
    // Empty input returns here before the indices are used.
    if (points.empty()) return {};
    return VCurvePoints(points.begin() + lo, points.begin() + hi + 1);
}

int AddPointTo2dArray(const VCurvePoints& cleaned, VCurvePoints& working,
                      const BadPositionList& bad) {
    if (working.empty()) return -1;
    // working must be a run of cleaned's points; the neighbours are the points just outside its
    // two ends, found by position.
    int left = IndexOfPosition(cleaned, working.front().position);
    int right = IndexOfPosition(cleaned, working.back().position);
    left = left < 0 ? -1 : left - 1;
    // Bad positions are stepped over, including those added during the fit, so a rejected point is
    // never offered again.
    while (left >= 0 && VCurvePositionIsBad(bad, cleaned[static_cast<size_t>(left)].position))
        --left;
    if (right >= 0) {
        ++right;
        while (right < static_cast<int>(cleaned.size()) &&
               VCurvePositionIsBad(bad, cleaned[static_cast<size_t>(right)].position))
            ++right;
        if (right >= static_cast<int>(cleaned.size())) right = -1;
    }
    if (left < 0 && right < 0) return -1;
    // The neighbour with the lower HFR wins, and the left one wins a tie. With left 3.2 and right
    // 2.9, the right point is appended and working.size() - 1 is returned; a prepended point
    // returns 0.
    const bool takeRight = right >= 0 && (left < 0 || cleaned[static_cast<size_t>(left)].hfr >
                                                          cleaned[static_cast<size_t>(right)].hfr);
    if (takeRight) {
        working.push_back(cleaned[static_cast<size_t>(right)]);
        return static_cast<int>(working.size()) - 1;
    }
    working.insert(working.begin(), cleaned[static_cast<size_t>(left)]);
    return 0;
}

void RemovePointFrom2dArray(VCurvePoints& points, int index) {
    if (index < 0 || index >= static_cast<int>(points.size()))
        vb::RaiseRuntimeError(vb::kErrSubscript);
    points.erase(points.begin() + index);
}

bool GrowthRejects(double r2, double rms, double hk, double hMin, double hMax) {
    // The threshold is linear in the point's HFR: kThresholdAtLowestHFR at hk = hMin and
    // kThresholdAtHighestHFR at hk = hMax. A point is rejected only when both conditions hold.
    const double threshold =
        kThresholdAtLowestHFR + Finite((kThresholdAtLowestHFR - kThresholdAtHighestHFR) /
                                       NonZeroValue(hMin - hMax) * (hk - hMin));
    return r2 > kOutlierRmsFactor * rms && r2 > threshold;
}

void SortPointsByPosition(VCurvePoints& points) {
    for (size_t i = 0; i < points.size(); ++i) {
        size_t pick = i;
        for (size_t j = i + 1; j < points.size(); ++j)
            if (points[j].position < points[pick].position) pick = j;
        std::swap(points[i], points[pick]);
    }
}

HyperbolaFitResult FitHyperbolaToVCurve3(
    const VCurvePoints& points, BadPositionList& bad,
    const std::function<void(const HyperbolaFitResult&)>& onPass) {
    const VCurvePoints cleaned = RemoveBadPoints(points, bad);
    const int iMin = GetMinimumIndex(cleaned);
    const int iMax = GetMaximumIndex(cleaned);
    // cleaned must hold at least one point, since both indices are used unchecked.
    const double hMin = cleaned[static_cast<size_t>(iMin)].hfr;
    const double hMax = cleaned[static_cast<size_t>(iMax)].hfr;
    VCurvePoints working = Create5PointArray(cleaned, iMin);

    HyperbolaFitResult fit;
    // Each pass uses up one candidate, added or rejected, so the loop ends by running out.
    for (size_t pass = 0; pass < cleaned.size(); ++pass) {
        fit = FitHyperbola(working);
        if (onPass) onPass(fit);
        // The RMS comes from the current window before it grows, so the new point is judged
        // against a fit it did not shape.
        const double rms =
            std::sqrt(Finite(fit.error / NonZeroValue(static_cast<double>(working.size()))));
        const int k = AddPointTo2dArray(cleaned, working, bad);
        // With no neighbour left on either side, the growth ends.
        if (k < 0) break;
        const double r = GetSinglePointHyperbolaResidual(working, k, fit.params);
        const double r2 = Finite(r * r);
        if (GrowthRejects(r2, rms, working[static_cast<size_t>(k)].hfr, hMin, hMax)) {
            // The point is listed as bad before it is removed, so the next neighbour search goes
            // past it.
            AddToBadVCurvePositions(bad, vb::CLng(working[static_cast<size_t>(k)].position));
            RemovePointFrom2dArray(working, k);
        }
    }
    // The last fit is reported again on exit, so a listener sees the result that is returned.
    if (onPass) onPass(fit);
    return fit;
}

BranchLine TangentLineAt(const HyperbolaParams& h, int32_t position) {
    const double x = position;
    const double at = HyperbolaHFR(x, h);
    BranchLine line;
    // A forward difference over kTangentStep gives the slope; the intercept is the line's HFR at
    // position 0.
    line.slope = Finite((HyperbolaHFR(x + kTangentStep, h) - at) / kTangentStep);
    line.intercept = Finite(at - x * line.slope);
    // A flat tangent keeps the default position intercept.
    if (line.slope != 0) line.positionIntercept = vb::CSng(Finite(-line.intercept / line.slope));
    return line;
}

void CrossBranchLines(BranchLines& lines) {
    const BranchLine& l = lines.left;
    const BranchLine& r = lines.right;
    // If either branch is flat, focusPosition and pid keep their defaults.
    if (l.slope == 0 || r.slope == 0) return;
    // The lines' crossing: left slope -0.05 with intercept 600 and right slope 0.05 with intercept
    // -500 give (600 + 500) / 0.1 = 11000. Their HFR-zero positions, 12000 and 10000, give pid
    // 2000.
    lines.focusPosition = Finite(vb::Divide(l.intercept - r.intercept, r.slope - l.slope));
    lines.pid = vb::CSng(std::fabs(static_cast<double>(l.positionIntercept) -
                                   static_cast<double>(r.positionIntercept)));
}

BranchLines ComputeBranchLines(const HyperbolaParams& h, int32_t leftEnd, int32_t rightEnd) {
    BranchLines lines;
    // The tangents at the two outer ends of the range become the branch lines.
    lines.left = TangentLineAt(h, leftEnd);
    lines.right = TangentLineAt(h, rightEnd);
    CrossBranchLines(lines);
    return lines;
}

}  // namespace vcurve
