#pragma once
// The angle between two directions on the sky, written out here so that the simulator's
// tests do not take their truth from the code under test.

#include <algorithm>
#include <cmath>

namespace simtest {

// Degrees between (ra1, dec1) and (ra2, dec2), all given in degrees.
inline double SeparationDeg(double ra1, double dec1, double ra2, double dec2) {
    constexpr double kDeg = M_PI / 180.0;
    const double c = std::sin(dec1 * kDeg) * std::sin(dec2 * kDeg) +
                     std::cos(dec1 * kDeg) * std::cos(dec2 * kDeg) * std::cos((ra1 - ra2) * kDeg);
    return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
}

inline double SeparationArcsec(double ra1, double dec1, double ra2, double dec2) {
    return SeparationDeg(ra1, dec1, ra2, dec2) * 3600;
}

}  // namespace simtest
