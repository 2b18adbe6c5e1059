#pragma once
// Earlier forms of the V-curve fit that the program keeps but never calls: a fit without the
// three-point guard, a fit that trims end points lying below the curve, one that removes the
// worst point on every pass, their residual measures, and two point filters.

#include <cstdint>
#include <functional>
#include <vector>

#include "vcurve/core/HyperbolaFit.h"
#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

// A position and a figure at it (a residual, or a running sum of residuals).
struct PositionValue {
    int32_t position = 0;
    double value = 0;
};
using PositionValues = std::vector<PositionValue>;

// FitHyperbola without its three-point guard: two points of different HFR are fitted too.
HyperbolaParams FitHyperbolaOld(const VCurvePoints& points);

// Measured minus model HFR of every point, in order.
PositionValues HyperbolaResiduals(const VCurvePoints& points, const HyperbolaParams& h);
// The first point of the largest absolute residual; 0 for an empty list.
int GetMostDeviantIndex(const VCurvePoints& points, const HyperbolaParams& h);
// The running sum of the residuals from the first point.
PositionValues HyperbolaResidualsIntegral(const VCurvePoints& points, const HyperbolaParams& h);

// The residuals of the leading points below the curve, summed and counted, from the first
// point onward (left) or from the last backward (right).
struct CrossoverSum {
    double sum = 0;
    int32_t count = 0;
};
CrossoverSum GetLeftIntegralToCrossover(const VCurvePoints& points, const HyperbolaParams& h);
CrossoverSum GetRightIntegralToCrossover(const VCurvePoints& points, const HyperbolaParams& h);

// The distance from the apex at which the hyperbola reaches hfr: sqrt(hfr^2 - apex^2), or 0
// when the apex HFR (in single precision) is not below hfr.
double HyperbolaPositionOffset(float hfr, double apexHFR);

// Keeps the points with an HFR above 0, in order; the others' positions go to bad.
void RemoveZeroHFRPoints(VCurvePoints& points, BadPositionList& bad);
// Drops the points on flat stretches: a point whose own chord slope (the last point: the last
// chord's) is at most half the mean steep slope. Dropped positions go to bad, and so do those
// of points without an HFR (which are otherwise judged like the rest).
void RemoveFlatSpotsFromVCurve(VCurvePoints& points, BadPositionList& bad);

// The trimming fit: fits, then drops the end point whose leading run lies further below the
// curve, until neither end starts below it (at most once per cleaned point).
HyperbolaFitResult FitHyperbolaToVCurve(const VCurvePoints& points, BadPositionList& bad);

// The worst-point fit: one pass per cleaned point but three, each fitting and then removing
// the most deviant point (onPass sees the set after the removal with the pass's fit). The
// error and slope of every pass are returned for plotting.
struct WorstPointFit {
    HyperbolaFitResult fit;
    VCurvePoints remaining;
    std::vector<double> errors, slopes;
};
WorstPointFit FitHyperbolaToVCurve2(
    const VCurvePoints& points, BadPositionList& bad,
    const std::function<void(const HyperbolaFitResult&)>& onPass = nullptr);

}  // namespace vcurve
