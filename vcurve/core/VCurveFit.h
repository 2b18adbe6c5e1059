#pragma once
// The fit of a whole V-curve run: the hyperbola grown outward from the lowest point with
// outlier rejection, the plot ranges and point colours, and the branch lines (the curve's
// tangents at the run's two end positions) with their intercepts, crossing and PID.

#include <cstdint>
#include <functional>
#include <optional>

#include "vcurve/core/HyperbolaFit.h"
#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

// ---- Plot ranges and colours ----

struct PlotRanges {
    double minPosition = 0, maxPosition = 0;  // steps
    double minHFR = 0, maxHFR = 0;            // pixels
    // Nothing is drawn for a run at one position or without any radius above 0.
    bool Drawable() const { return maxPosition != minPosition && maxHFR != 0; }
};
// Ranges of a run's points. Positions start from the first point (so positions beyond a
// million are scaled right); the largest radius from the first point's, the smallest from
// startMinHFR. Empty input gives nullopt.
std::optional<PlotRanges> VCurvePlotRanges(const VCurvePoints& points, double startMaxHFR,
                                           double startMinHFR);
// A manual run's point is drawn as bad when it failed (HFR 0) or was rejected.
bool VCurvePointIsBad(const VCurvePoint& point, const BadPositionList& bad);
// An automatic run's point is good inside the HFD limits, ends included (limits as HFR).
bool AutoPointIsGood(float hfr, float lowLimitHFR, float highLimitHFR);

// ---- Growth of the fit ----

// First index of the smallest (largest) radius; -1 for an empty list.
int GetMinimumIndex(const VCurvePoints& points);
int GetMaximumIndex(const VCurvePoints& points);
// Up to five consecutive points centred on centre, shifted inward at the ends.
VCurvePoints Create5PointArray(const VCurvePoints& points, int centre);
// Adds the cleaned list's next point beyond either end of the working set (skipping rejected
// positions): the lower radius first, a tie to the left. Returns its index in the working
// set, or -1 when no candidate is left.
int AddPointTo2dArray(const VCurvePoints& cleaned, VCurvePoints& working,
                      const BadPositionList& bad);
void RemovePointFrom2dArray(VCurvePoints& points, int index);

// A new point is rejected when its squared residual exceeds this many times the working
// set's rms residual...
inline constexpr double kOutlierRmsFactor = 3.0;
// ...and also the threshold that falls linearly from this at the lowest radius...
inline constexpr double kThresholdAtLowestHFR = 5.0;
// ...to this at the highest: a point far from focus is judged more strictly.
inline constexpr double kThresholdAtHighestHFR = 1.0;
// Points of the first fit round the lowest one.
inline constexpr int kStartPoints = 5;

// The outlier rule of the growth: a new point is rejected when its squared residual r2
// (pixels^2) exceeds 3 rms (pixels) and also the threshold at its radius hk. hMin and hMax
// are the cleaned list's lowest and highest radius.
bool GrowthRejects(double r2, double rms, double hk, double hMin, double hMax);

// Sorts a run's points by ascending position, swapping whole points as a selection sort
// (the first of equal positions is taken first).
void SortPointsByPosition(VCurvePoints& points);

// Cleans the run's points, fits five points round the lowest, and grows the fit one point
// per pass; each rejected point's position is appended to bad. onPass sees the current fit
// after every pass and once more at the end (the window redraws there). Returns the last fit.
HyperbolaFitResult FitHyperbolaToVCurve3(
    const VCurvePoints& points, BadPositionList& bad,
    const std::function<void(const HyperbolaFitResult&)>& onPass = {});

// ---- Branch lines ----

// The tangent's slope is a forward difference over this many focuser steps.
inline constexpr double kTangentStep = 0.1;

struct BranchLine {
    double slope = 0;             // HFR pixels per step; 0 means no line
    double intercept = 0;         // HFR at position 0
    float positionIntercept = 0;  // where the line reaches HFR 0 (steps); set when slope != 0
};
struct BranchLines {
    BranchLine left, right;
    // Set only when both slopes are non-zero.
    std::optional<double> focusPosition;  // where the two lines cross
    std::optional<float> pid;             // |left intercept - right intercept|
};
// Tangents of the fitted curve at the run's end positions. Equal non-zero slopes raise 11
// (or 6 when the lines coincide), as their crossing does not exist; an overflow raises 6.
BranchLines ComputeBranchLines(const HyperbolaParams& h, int32_t leftEnd, int32_t rightEnd);
// The left line alone, then the right: the window writes each before the next is computed.
BranchLine TangentLineAt(const HyperbolaParams& h, int32_t position);
// The crossing and the PID of two lines with non-zero slopes.
void CrossBranchLines(BranchLines& lines);

}  // namespace vcurve
