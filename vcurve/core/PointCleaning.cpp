#include "vcurve/core/PointCleaning.h"

#include <cmath>

#include "common/core/NonZeroValue.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modFit.h"
#include "vcurve/core/FiniteCheck.h"

namespace vcurve {

namespace {

// Slope of the chord between two points; radii subtract in single precision, as measured.
double ChordSlope(const VCurvePoint& a, const VCurvePoint& b) {
    const float rise = b.hfr - a.hfr;
    const double run = static_cast<double>(static_cast<int64_t>(b.position) - a.position);
    return Finite(static_cast<double>(rise) / NonZeroValue(run));
}

// Midpoint of two positions: their whole-number sum, halved.
double Midpoint(int32_t a, int32_t b) {
    return vb::CheckedInt32(static_cast<int64_t>(a) + b) / 2.0;
}

}  // namespace

SecondDerivativeStats GetSecondDerivative(const VCurvePoints& points) {
    SecondDerivativeStats st;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const double s1 = ChordSlope(points[i - 1], points[i]);
        const double s2 = ChordSlope(points[i], points[i + 1]);
        const double span = Midpoint(points[i].position, points[i + 1].position) -
                            Midpoint(points[i - 1].position, points[i].position);
        st.values.push_back({points[i].position, Finite((s2 - s1) / NonZeroValue(span))});
    }
    // The numeric library's statistics count from 1.
    std::vector<double> series{0.0};
    for (const SecondDerivative& d : st.values) series.push_back(d.value);
    double variance = 0;
    starmeasure::MeanVariance(series, static_cast<int32_t>(st.values.size()), st.mean, variance);
    st.sigma = std::sqrt(variance);
    return st;
}

DeviantPointTrial RemoveDeviantPoint(const VCurvePoints& points, int& maxDeviationIndex) {
    DeviantPointTrial t;
    if (static_cast<int>(points.size()) < 3) {
        t.reduced = points;
        maxDeviationIndex = 0;
        if (!points.empty()) t.removedPosition = points.front().position;
        return t;
    }
    const SecondDerivativeStats st = GetSecondDerivative(points);
    t.meanSecondDerivative = st.mean;
    t.sigma = st.sigma;
    for (size_t k = 0; k < st.values.size(); ++k) {
        const double deviation = std::fabs(st.values[k].value - st.mean);
        if (deviation > t.maxDeviation) {
            t.maxDeviation = deviation;
            maxDeviationIndex = static_cast<int>(k) + 1;  // interior points start at 1
        }
    }
    // The index carried from the previous trial may lie past the end of this smaller set
    // (points without scatter, whose curvatures no longer differ): the last point goes then.
    if (maxDeviationIndex >= static_cast<int>(points.size()))
        maxDeviationIndex = static_cast<int>(points.size()) - 1;
    const auto at = static_cast<size_t>(maxDeviationIndex);
    t.removedPosition = points[at].position;
    t.reduced = points;
    t.reduced.erase(t.reduced.begin() + static_cast<std::ptrdiff_t>(at));
    return t;
}

VCurvePoints RemoveBadPoints(const VCurvePoints& points, BadPositionList& bad) {
    VCurvePoints kept;
    for (const VCurvePoint& p : points) {
        if (p.hfr > 0)
            kept.push_back(p);
        else
            AddToBadVCurvePositions(bad, p.position);
    }
    const int n = static_cast<int>(kept.size());
    // Without three points no curvature exists and no trial set can be built.
    if (n < 3) vb::RaiseRuntimeError(vb::kErrSubscript);

    const int m = static_cast<int>(vb::RoundHalfEven(kTrialRemovalShare * (n - 1)));
    std::vector<DeviantPointTrial> trials;
    int index = 0;  // carried from one trial into the next
    VCurvePoints set = kept;
    for (int i = 0; i <= m; ++i) {
        trials.push_back(RemoveDeviantPoint(set, index));
        set = trials.back().reduced;
    }

    // The last trial's point is never judged: no spread after it is known.
    BadPositionList outliers;
    for (int i = 1; i <= m; ++i) {
        const DeviantPointTrial& before = trials[static_cast<size_t>(i - 1)];
        const double spreadsOff =
            Finite(before.maxDeviation / NonZeroValue(trials[static_cast<size_t>(i)].sigma));
        if (spreadsOff > kOutlierSpreads) {
            AddToBadVCurvePositions(bad, before.removedPosition);
            outliers.push_back(before.removedPosition);
        }
    }

    VCurvePoints good;
    for (const VCurvePoint& p : kept)
        if (!VCurvePositionIsBad(outliers, p.position)) good.push_back(p);
    return good;
}

}  // namespace vcurve
