#pragma once
// The star-size model of a V-curve and its fit.
//
// The half-flux radius near focus follows a hyperbola, HFR(x) = s * sqrt((a/s)^2 + (x-p)^2):
// the apex HFR a at the apex position p, and asymptotes of slope +-s that cross HFR 0 at p.
// The fit adjusts one parameter at a time by a damped descent, four rounds of all three
// and more while they still lower the error, from a guess taken from the points themselves.
// Positions are focuser steps, radii pixels.
//
// Where the arithmetic cannot go on, the functions raise vb::VbError with the runtime's
// number: 11 for the zero divisor of equal radii in the first guess, 6 for an overflow (no
// infinity or NaN is ever passed on). The caller's report shows it.

#include <cstdint>
#include <functional>

#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

// Below this the three fitted figures are all 0 and nothing is fitted.
inline constexpr int kMinFitPoints = 3;

struct HyperbolaParams {
    double apexPosition = 0;  // steps
    double apexHFR = 0;       // pixels
    double slope = 0;         // pixels per step; positive for a proper V
};

struct HyperbolaFitResult {
    HyperbolaParams params;
    int32_t farLeft = 0;   // position of the first point fitted
    int32_t farRight = 0;  // position of the last point fitted
    double error = 0;      // sum of squared residuals of the last accepted apex HFR
};

// The model's HFR at a position. A slope of exactly 0 gives 0 everywhere; a negative slope
// gives the mirrored (negative) curve.
double HyperbolaHFR(double position, double apexPosition, double apexHFR, double slope);
double HyperbolaHFR(double position, const HyperbolaParams& h);

// Sum over the points of (measured HFR - model HFR)^2, unweighted.
double SumOfSquaredResiduals(const VCurvePoints& points, const HyperbolaParams& h);

// Measured minus model HFR of points[index] (positive above the curve).
double GetSinglePointHyperbolaResidual(const VCurvePoints& points, int index,
                                       const HyperbolaParams& h);

// How one parameter's descent ends when the error stops falling.
enum class DescentStop {
    OnRise,         // only a larger error stops it
    OnRiseOrEqual,  // an unchanged error stops it too
};

// Updates of one descent before it gives up testing.
inline constexpr int kDescentUpdates = 100;
// Each update moves the parameter by this share of E / (dE/dq): a Newton step towards a zero
// of the error itself would overshoot the minimum, so it is damped hard.
inline constexpr double kDescentDamping = 0.01;

// One damped descent of a parameter q against errorAt(q), with the finite-difference step h
// fixed by the caller. Returns the error of the last value that passed the stop test; q is
// left at that value when the error rose, or at the untested 101st value when the descent
// was still improving after its last update.
double DescendOneParameter(double& q, double h, DescentStop stop,
                           const std::function<double(double)>& errorAt);

// The three descents; each moves its own parameter and returns the error it settled on.
double MinimizeSlopeError(const VCurvePoints& points, HyperbolaParams& h);
double MinimizeApexPositionError(const VCurvePoints& points, HyperbolaParams& h);
double MinimizeApexHFRError(const VCurvePoints& points, HyperbolaParams& h);

// The first guess: the lowest point is the apex, and the slope that of the line from the
// apex position on the HFR-0 axis to the highest point. Radii are compared in single
// precision; the first of equal extremes wins. Equal radii everywhere raise 11.
HyperbolaParams InitialHyperbolaGuess(const VCurvePoints& points);

// The whole fit of a point list in ascending position order: four rounds of the descents,
// then further rounds (at most 100 in all) while a round lowers the error by more than a
// millionth of it. Fewer than three points give all zeros.
HyperbolaFitResult FitHyperbola(const VCurvePoints& points);

}  // namespace vcurve
