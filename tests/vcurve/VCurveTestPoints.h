#pragma once
// Seeded synthetic V-curves for the V-curve tests: a true hyperbola plus Gaussian noise; the
// positions of a point table.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vcurve/core/VCurvePoints.h"

namespace kvtest {

struct TrueHyperbola {
    double bestFocus = 5000;  // steps
    double apexHFR = 2;       // pixels
    double slope = 0.01;      // pixels per step
    // Written out here so the truth does not come from the code under test.
    double At(double x) const {
        const double c = apexHFR / slope;
        return slope * std::sqrt(c * c + (x - bestFocus) * (x - bestFocus));
    }
};

// count points from first, step apart, each with N(0, noise) added (never below 0.01 px).
inline vcurve::VCurvePoints NoisyVCurve(const TrueHyperbola& t, int32_t first, int32_t step,
                                        int count, double noise, uint32_t seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> n(0.0, noise);
    vcurve::VCurvePoints pts;
    for (int i = 0; i < count; ++i) {
        const int32_t x = first + i * step;
        const double h = t.At(x) + (noise > 0 ? n(gen) : 0.0);
        pts.push_back({x, static_cast<float>(std::max(h, 0.01))});
    }
    return pts;
}

// The points' positions in their order.
inline std::vector<int32_t> PositionsOf(const vcurve::VCurvePoints& pts) {
    std::vector<int32_t> out;
    for (const vcurve::VCurvePoint& p : pts) out.push_back(p.position);
    return out;
}

}  // namespace kvtest
