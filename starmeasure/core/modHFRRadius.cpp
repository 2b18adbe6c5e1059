// The half-flux radius of a star in a small sky-subtracted box: centroid and flux, the
// pixels sorted by distance, the cumulative flux curve and its knee, an interpolated radius,
// then a chord iteration on the exact flux inside the circle.

#include <cmath>
#include <vector>

#include "starmeasure/core/modHFR.h"

float sngHFR = 0;

namespace starmeasure {

namespace {

constexpr double kHalfFluxTolerance = 1e-6;  // of the flux fraction inside the circle
constexpr float kNoRefinementAbove = 10;     // pixels: the interpolated radius is good enough
constexpr int kMaxRefinementSteps = 25;

struct PixelRecord {
    int32_t value;  // the pixel rounded to a whole number
    double radius;  // distance of its centre from the centroid
};

// Flux-weighted centre (single-precision sums, as kept after every step) and the
// total flux, rounded to 32 bits after every step.
void CentroidAndFlux(const vb::Array2D<double>& box, StarMeasurement& m) {
    m.xCenter = 0, m.yCenter = 0, m.TotFlux = 0;
    for (int32_t i = box.LBound(1); i <= box.UBound(1); ++i)
        for (int32_t j = box.LBound(2); j <= box.UBound(2); ++j) {
            const double v = box.At(i, j);
            m.xCenter = static_cast<float>(m.xCenter + i * v);
            m.yCenter = static_cast<float>(m.yCenter + j * v);
            m.TotFlux = vb::CLng(m.TotFlux + v);
        }
}

// The pixel records sorted by radius with the Shell sort whose order of
// equal radii the cumulative curve depends on. Index 0 is the zero record.
std::vector<PixelRecord> SortedRecords(const vb::Array2D<double>& box, float xc, float yc) {
    std::vector<PixelRecord> rec{{0, 0.0}};
    rec.reserve(box.Count1() * box.Count2() + 1);
    for (int32_t i = box.LBound(1); i <= box.UBound(1); ++i)
        for (int32_t j = box.LBound(2); j <= box.UBound(2); ++j)
            rec.push_back(
                {vb::CLng(box.At(i, j)),
                 std::sqrt((i - static_cast<double>(xc)) * (i - static_cast<double>(xc)) +
                           (j - static_cast<double>(yc)) * (j - static_cast<double>(yc)))});
    const int32_t n = static_cast<int32_t>(rec.size()) - 1;
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i <= n - 1; ++i)
            for (int32_t j = i - gap + 1; j >= 1 && rec[j].radius > rec[j + gap].radius; j -= gap)
                std::swap(rec[j], rec[j + gap]);
    return rec;
}

// The first k whose cumulative flux reaches the fraction of the total, or 0.
int32_t FirstReaching(const Array1D<int32_t>& C, double fraction, int32_t totFlux) {
    for (int32_t k = 1; k <= C.UBound(); ++k)
        if (C.At(k) >= fraction * totFlux) return k;
    return 0;
}

// The knee of the cumulative curve beyond the half-flux point, as the point farthest
// above the chord from (R(k50), C(k50)) to (R(N), total); the outermost pixel when none lies
// above it.
int32_t KneeOf(const Array1D<double>& R, const Array1D<int32_t>& C, int32_t k50, int32_t totFlux) {
    const int32_t n = R.UBound();
    const double s = (totFlux - C(k50)) / (R(n) - R(k50));
    const double b = C(k50) - s * R(k50);
    int32_t knee = n;
    double best = 0;
    for (int32_t k = k50; k <= n; ++k) {
        const double d = C.At(k) - s * R.At(k) - b;
        if (d > best) best = d, knee = k;
    }
    return knee;
}

HalfFluxResult Fail(HalfFluxResult why, StarMeasurement& m, MeasureDisplay& display) {
    m.HFR = 0, m.xCenter = 0, m.yCenter = 0, m.FluxNookRadius = 0;
    sngHFR = 0;
    display.ClearHFRIntegralPlot();
    return why;
}

}  // namespace

HalfFluxResult ComputeHalfFluxRadius(const vb::Array2D<double>& box, StarMeasurement& m,
                                     MeasureDisplay& display) {
    // Centroid and flux.
    CentroidAndFlux(box, m);
    if (m.TotFlux <= 0) return Fail(HalfFluxResult::NoFlux, m, display);
    m.xCenter = static_cast<float>(m.xCenter / static_cast<double>(m.TotFlux));
    m.yCenter = static_cast<float>(m.yCenter / static_cast<double>(m.TotFlux));
    return HalfFluxRadiusAbout(box, m, display);
}

HalfFluxResult HalfFluxRadiusAbout(const vb::Array2D<double>& box, float xc, float yc,
                                   StarMeasurement& m, MeasureDisplay& display, double extraFlux) {
    StarMeasurement flux;
    CentroidAndFlux(box, flux);
    m.TotFlux = vb::CLng(flux.TotFlux + extraFlux);
    if (m.TotFlux <= 0) return Fail(HalfFluxResult::NoFlux, m, display);
    m.xCenter = xc, m.yCenter = yc;
    return HalfFluxRadiusAbout(box, m, display);
}

HalfFluxResult HalfFluxRadiusAbout(const vb::Array2D<double>& box, StarMeasurement& m,
                                   MeasureDisplay& display) {
    // Cumulative flux by distance from the centre.
    const std::vector<PixelRecord> rec = SortedRecords(box, m.xCenter, m.yCenter);
    const int32_t n = static_cast<int32_t>(rec.size()) - 1;
    Array1D<double> R(0, n);
    Array1D<int32_t> C(0, n);
    for (int32_t k = 1; k <= n; ++k) {
        C.At(k) = vb::CheckedInt32(static_cast<int64_t>(C.At(k - 1)) + rec[k].value);
        R.At(k) = rec[k].radius;
    }
    const int32_t k25 = FirstReaching(C, 0.25, m.TotFlux);
    const int32_t k50 = FirstReaching(C, 0.5, m.TotFlux);
    int32_t k75 = FirstReaching(C, 0.75, m.TotFlux);

    // Star size at the knee.
    if (R(n) == R(k50)) return Fail(HalfFluxResult::NoKnee, m, display);
    m.FluxNookRadius = static_cast<float>(R(KneeOf(R, C, k50, m.TotFlux)));
    if (k25 == k75) ++k75;
    display.PlotHFRIntegral(R, C);

    // Interpolated radius between the pixels either side of half the flux.
    m.HFR = static_cast<float>(R(k50 - 1) +
                               vb::Divide((m.TotFlux / 2.0 - C(k50 - 1)) * (R(k50) - R(k50 - 1)),
                                          static_cast<double>(C(k50)) - C(k50 - 1)));
    // Below the radius of a star wholly in one pixel the interpolation between pixel centres
    // has lost the star's size; the exact flux inside the circle finds it from there.
    const bool belowLimit = m.HFR < kMinHalfFluxRadius;
    if (belowLimit) m.HFR = kMinHalfFluxRadius;
    if (m.xCenter - m.HFR < box.LBound(1) || m.xCenter + m.HFR > box.UBound(1) ||
        m.yCenter - m.HFR < box.LBound(2) || m.yCenter + m.HFR > box.UBound(2))
        return Fail(HalfFluxResult::CircleOutsideBox, m, display);
    if (!belowLimit) display.MarkHalfFluxRadius(m.HFR, m.TotFlux);

    // Refinement on the exact flux inside the circle, starting with the slope of the curve
    // between its 25 % and 75 % points.
    double F = FluxInsideCircle(box, m.xCenter, m.yCenter, m.HFR);
    double q = F / m.TotFlux;
    if (std::fabs(q - 0.5) > kHalfFluxTolerance && m.HFR <= kNoRefinementAbove) {
        const float fallback = m.HFR;
        const double g = R(k75) - R(k25) > 0 ? (C(k75) - C(k25)) / (R(k75) - R(k25)) : 0;
        if (!(g > 0)) {
            // A star in about one pixel has no slope between its quartiles; its radius is
            // the one-pixel radius.
            if (belowLimit) return HalfFluxResult::Measured;
            return Fail(HalfFluxResult::NoRefinementSlope, m, display);
        }
        // The radii tried so far bracket the answer, and the slope is taken afresh from the
        // last two radii (the quartile slope can be far off for a star of a pixel or two,
        // and fixed steps then crawl or swing about the answer until they run out). A step
        // that leaves the bracket halves it instead.
        double below = 0, above = INFINITY, slope = g;
        for (int step = 0; std::fabs(q - 0.5) > kHalfFluxTolerance && step <= kMaxRefinementSteps;
             ++step) {
            (q < 0.5 ? below : above) = m.HFR;
            double next = m.HFR + (m.TotFlux / 2.0 - F) / slope;
            if (!(next > below && next < above))
                next = std::isinf(above) ? 2 * std::max<double>(m.HFR, kMinHalfFluxRadius)
                                         : (below + above) / 2;
            const double lastR = m.HFR, lastF = F;
            m.HFR = static_cast<float>(next);
            if (m.HFR < 0) {
                m.HFR = fallback;
                break;
            }
            F = FluxInsideCircle(box, m.xCenter, m.yCenter, m.HFR);
            q = F / m.TotFlux;
            if (m.HFR != lastR && (F - lastF) / (m.HFR - lastR) > 0)
                slope = (F - lastF) / (m.HFR - lastR);
        }
    }
    if (m.HFR > 0) return HalfFluxResult::Measured;
    return Fail(HalfFluxResult::ZeroRadius, m, display);
}

}  // namespace starmeasure
