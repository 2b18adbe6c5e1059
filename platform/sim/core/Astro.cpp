/*
 * Wraps ERFA to turn a UTC calendar time into a Julian date and a local apparent sidereal time,
 * with helpers that wrap hour values.
 */
#include "platform/sim/core/Astro.h"

#include <erfa.h>

#include <cmath>

namespace sim {
namespace {
// TT is taken as UTC plus this fixed offset.
constexpr double kTtMinusUtcSec = 69.184;  // TAI-UTC (37 s) + 32.184 s
}

double JulianDate(int year, int month, int day, int hour, int minute, double second) {
    double d1 = 0, d2 = 0;
    // Only a negative status (an invalid date) gives 0; a positive warning still returns the date.
    if (eraDtf2d("UTC", year, month, day, hour, minute, second, &d1, &d2) < 0) return 0;
    return d1 + d2;
}

double LocalSiderealHours(double jdUtc, double eastLongitudeDeg) {
    const double tt = jdUtc + kTtMinusUtcSec / 86400.0;
    const double gast = eraGst06a(jdUtc, 0.0, tt, 0.0);  // radians
    // Radians times 12/π give hours; east longitude adds one hour per 15 degrees.
    return NormalizeHours((gast * 12.0 / M_PI) + eastLongitudeDeg / 15.0);
}

double NormalizeHours(double hours) {
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24.0;
    return h;
}

double HourDifference(double hours) {
    // 23 hours gives fmod(35, 24) = 11, then -1.
    double h = std::fmod(hours + 12.0, 24.0);
    if (h < 0) h += 24.0;
    return h - 12.0;
}

}  // namespace sim
