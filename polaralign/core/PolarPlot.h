#pragma once
// The geometry of the two polar-error plots: the target-like polar plot of where the mount's
// polar axis lies around the pole, and the small plot of each plate's Dec error against its
// RA. The windows draw what these functions work out.
//
// Units: the polar plot's magnitudes in arc-minutes (the older plots pass degrees, which the
// same rules serve with rings of one unit); angles in degrees from Up towards E; RA in hours;
// Dec errors in degrees.

#include <span>
#include <string>
#include <vector>

namespace brindlecourt {

// The polar plot's rings: `rings` rings, each `unitStep` units of magnitude wider than the
// one inside it. The plot's user scale runs from -rings to rings on both axes; ring i has
// radius 0.8 i.
struct PolarPlotScale {
    int rings = 1;
    double unitStep = 1;
};
// Rings of 1 arc-minute up to 10 arc-minutes, of 10 up to 100, of 100 beyond.
PolarPlotScale PolarPlotScaleFor(double magnitudeArcmin);
// The older plots: rings of one degree.
PolarPlotScale DegreePlotScaleFor(double magnitudeDeg);

// A value of the error boxes: "0.00" from 1 up (either sign), "0.0000" below.
std::string ErrorValueText(double value);
inline constexpr const char* kErrorUnit = "arc-min";

// Where the axis's raised end lies, seen facing the visible pole (at a southern site the
// south end facing the south celestial pole): right and up of the pole, in the units of the
// magnitude. The angle is that of the axis's north end, from Up towards E; at a northern site
// E lies to the right, at a southern one to the left.
struct PlotPoint {
    double x = 0;
    double y = 0;
};
PlotPoint AxisPositionOnPlot(double magnitude, double angleDeg, bool southernSite);

// The error plot of a run's plates.
struct ErrorPlot {
    // The plates' RAs unwrapped around the first one (each within 12 h of it), hours.
    std::vector<double> raHours;
    double raLow = 0, raHigh = 0;    // hours, of the unwrapped RAs
    double decLow = 0, decHigh = 0;  // degrees
    double raRangeDeg = 0;           // what the RA-range box shows
    double decSpreadDeg = 0;         // what the Dec-error box shows
    // Nothing is drawn when the Dec errors do not spread at all.
    bool drawn = false;
    // The user scale, with a margin of a twentieth of each span on every side.
    double left = 0, top = 0, right = 0, bottom = 0;
    double lineY = 0;        // the horizontal line: halfway between the Dec extremes
    double pointRadius = 0;  // the plates' circles, in hours
};
// Plates all at one RA get this width of RA axis (hours) instead of none.
inline constexpr double kSingleRaSpanHours = 0.1;
// Empty spans give an empty plot (no plates).
ErrorPlot ErrorPlotOf(std::span<const double> raHours, std::span<const double> decErrorDeg);

}  // namespace brindlecourt
