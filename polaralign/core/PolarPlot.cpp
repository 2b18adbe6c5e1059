#include "polaralign/core/PolarPlot.h"

#include <algorithm>
#include <cmath>

#include "platform/vb/core/VbFormat.h"
#include "polaralign/core/PolarMath.h"

namespace brindlecourt {

namespace {
constexpr double kDegToRad = kPi / 180.0;
// The error plot's margin: this fraction of each span on every side.
constexpr double kMarginFraction = 1.0 / 20.0;
// The plates' circles: this fraction of the RA span.
constexpr double kPointFraction = 1.0 / 40.0;
}  // namespace

PolarPlotScale PolarPlotScaleFor(double magnitudeArcmin) {
    const double M = magnitudeArcmin;
    if (M <= 10) return {static_cast<int>(std::floor(M)) + 1, 1};
    if (M <= 100) return {static_cast<int>(std::floor(M / 10)) + 1, 10};
    return {static_cast<int>(std::floor(M / 100)) + 1, 100};
}

PolarPlotScale DegreePlotScaleFor(double magnitudeDeg) {
    return {static_cast<int>(std::floor(magnitudeDeg)) + 1, 1};
}

std::string ErrorValueText(double value) {
    return vb::Format(value, std::fabs(value) >= 1 ? "0.00" : "0.0000");
}

PlotPoint AxisPositionOnPlot(double magnitude, double angleDeg, bool southernSite) {
    // The north end's offset from the north pole, right (E) and up; the south end lies
    // opposite it on the sky, which facing the south pole keeps right and turns up to down.
    const double x = magnitude * std::cos((angleDeg - 90) * kDegToRad);
    const double y = magnitude * std::sin((angleDeg + 90) * kDegToRad);
    return {x, southernSite ? -y : y};
}

ErrorPlot ErrorPlotOf(std::span<const double> raHours, std::span<const double> decErrorDeg) {
    ErrorPlot p;
    const size_t n = std::min(raHours.size(), decErrorDeg.size());
    if (n == 0) return p;

    // Extremes, with the RAs taken on one side of 0 h as the first plate sees them.
    for (size_t i = 0; i < n; ++i)
        p.raHours.push_back(raHours[0] + NormalizeHourAngle(raHours[i] - raHours[0]));
    p.raLow = *std::min_element(p.raHours.begin(), p.raHours.end());
    p.raHigh = *std::max_element(p.raHours.begin(), p.raHours.end());
    p.decLow = *std::min_element(decErrorDeg.begin(), decErrorDeg.begin() + n);
    p.decHigh = *std::max_element(decErrorDeg.begin(), decErrorDeg.begin() + n);
    p.raRangeDeg = NormalizeHours(p.raHigh - p.raLow) * 15;
    p.decSpreadDeg = p.decHigh - p.decLow;
    if (p.decSpreadDeg == 0) return p;

    // The scale, RA in hours across and Dec error in degrees up.
    p.drawn = true;
    double raSpan = p.raHigh - p.raLow;
    double raLow = p.raLow, raHigh = p.raHigh;
    if (raSpan == 0) {
        raSpan = kSingleRaSpanHours;
        raLow -= raSpan / 2;
        raHigh += raSpan / 2;
    }
    const double decSpan = std::fabs(p.decSpreadDeg);
    p.left = raLow - raSpan * kMarginFraction;
    p.right = raHigh + raSpan * kMarginFraction;
    p.top = p.decHigh + decSpan * kMarginFraction;
    p.bottom = p.decLow - decSpan * kMarginFraction;
    p.lineY = (p.decLow + p.decHigh) / 2;
    p.pointRadius = raSpan * kPointFraction;
    return p;
}

}  // namespace brindlecourt
