#pragma once
// Cleaning of a V-curve run's points before the fit: failed steps go, and so do points whose
// local curvature stands out among the curvatures of the others.
//
// A point's curvature is the second derivative of the radius with respect to position, from
// the chords to its two neighbours. Trial removals take out the most deviant curvature again
// and again; a removed point is an outlier when its deviation exceeds three times the spread
// of the curvatures left without it. End points have no curvature and are never rejected
// here (the fit's growth judges them).

#include <cstdint>
#include <vector>

#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

// One interior point's curvature.
struct SecondDerivative {
    int32_t position = 0;
    double value = 0;  // pixels per step squared
};

struct SecondDerivativeStats {
    std::vector<SecondDerivative> values;  // one per interior point, in order
    double mean = 0;
    double sigma = 0;  // square root of the sample variance
};

SecondDerivativeStats GetSecondDerivative(const VCurvePoints& points);

// One trial removal.
struct DeviantPointTrial {
    VCurvePoints reduced;  // the input without the removed point
    int32_t removedPosition = 0;
    double meanSecondDerivative = 0;
    double sigma = 0;         // spread of the curvatures of the input
    double maxDeviation = 0;  // the removed point's |curvature - mean|
};

// Removes the interior point whose curvature lies farthest from the mean (the first of equal
// ones). When none deviates at all, the point at maxDeviationIndex, the previous trial's
// choice, goes instead, or the last point when that index lies past this set's end. Fewer
// than three points pass through unchanged with index 0.
DeviantPointTrial RemoveDeviantPoint(const VCurvePoints& points, int& maxDeviationIndex);

// Share of the usable points, less one, that the trial removals take out one by one.
inline constexpr double kTrialRemovalShare = 0.75;
// A removed point is an outlier when its deviation exceeds this many spreads of the
// curvatures that remain without it.
inline constexpr double kOutlierSpreads = 3.0;

// The points worth fitting, in order. Positions of failed steps (HFR not above 0), then of
// the outliers, are appended to bad. Fewer than three usable points raise 9.
VCurvePoints RemoveBadPoints(const VCurvePoints& points, BadPositionList& bad);

}  // namespace vcurve
