/*
 * Computes Greenwich mean and apparent sidereal time from a UTC Julian date, the local sidereal
 * time for a longitude, and hour angles from that. The apparent time is the mean time plus the
 * equation of the equinoxes. That equation comes from the IAU 2006/2000A nutation, evaluated in
 * terrestrial time formed from UTC through ERFA's leap-second conversion plus the fixed TT - TAI
 * offset. Each range is folded only once, so inputs are expected within one turn of their range.
 */
#include "astro/core/SiderealTime.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

#include "platform/vb/core/VbMath.h"

namespace astro {
namespace {

constexpr double kJ2000 = 2451545.0;
constexpr double kDaysPerCentury = 36525.0;
constexpr double kDegPerHour = 15.0;
constexpr double kArcsecPerDeg = 3600.0;
// TT - TAI, seconds.
constexpr double kTtMinusTaiSec = 32.184;

// The terrestrial time of a UTC Julian date, as a two-part date. Outside the leap-second
// table (before 1960, or past its last entry) ERFA still answers with its nearest value.
void TerrestrialTime(double jdUtc, double& tt1, double& tt2) {
    // Splits the date at a midnight (x.5) so ERFA can place the leap seconds, e.g. 2460000.3 gives
    // utc1 2460000.5 and utc2 -0.2.
    const double utc1 = std::floor(jdUtc) + 0.5;
    const double utc2 = jdUtc - utc1;
    double tai1 = 0, tai2 = 0;
    // Only a negative status is a refusal; a positive one (a dubious year) still fills tai1 and
    // tai2, and that result is kept.
    if (eraUtctai(utc1, utc2, &tai1, &tai2) < 0) {
        // A date ERFA refuses: no leap seconds at all.
        tai1 = utc1;
        tai2 = utc2;
    }
    tt1 = tai1;
    // 32.184 s is about 0.000372 day, added to the small part so the large part keeps its
    // precision.
    tt2 = tai2 + kTtMinusTaiSec / ERFA_DAYSEC;
}

}  // namespace

// Example: -370 is 1.0278 turns, leaving 10 degrees; the sign makes it -10, and 360 is added to
// give 350.
double FoldDegrees(double degrees) {
    const double turns = std::fabs(degrees / 360.0);
    double folded = (turns - vb::Fix(turns)) * 360.0;
    if (degrees < 0) folded = -folded;
    if (folded < 0) folded += 360.0;
    if (folded > 360.0) folded -= 360.0;
    return folded;
}

// The linear term adds about 361 degrees a day, so thetaDeg reaches millions of degrees and must
// be folded before dividing by 15.
double MeanSiderealHours(double jdUtc) {
    const double days = jdUtc - kJ2000;
    const double t = days / kDaysPerCentury;
    const double thetaDeg =
        280.46061837 + 360.98564736629 * days + 0.000387933 * t * t - t * t * t / 38710000.0;
    return FoldDegrees(thetaDeg) / kDegPerHour;
}

Nutation NutationOfDate(double jdUtc) {
    double tt1 = 0, tt2 = 0;
    TerrestrialTime(jdUtc, tt1, tt2);
    double dpsi = 0, deps = 0;
    eraNut06a(tt1, tt2, &dpsi, &deps);
    Nutation n;
    n.nutationInLongitudeArcsec = dpsi * ERFA_DR2AS;
    // eraObl06 gives the mean obliquity in radians; adding delta epsilon gives the true obliquity,
    // which is then converted to degrees.
    n.trueObliquityDeg = (eraObl06(tt1, tt2) + deps) * ERFA_DR2D;
    return n;
}

// Example: delta psi 15 arc-seconds with an obliquity of 23.44 degrees gives 13.76 arc-seconds,
// that is 0.00382 degrees or 0.000255 hours (about 0.9 s).
double EquationOfEquinoxesHours(const Nutation& nutation) {
    return nutation.nutationInLongitudeArcsec * std::cos(nutation.trueObliquityDeg * ERFA_DD2R) /
           kArcsecPerDeg / kDegPerHour;
}

double ApparentSiderealHours(double jdUtc) {
    return MeanSiderealHours(jdUtc) + EquationOfEquinoxesHours(NutationOfDate(jdUtc));
}

// Example: 2 h with longitude -75 degrees gives 2 - 5 = -3, folded to 21 h.
double LocalSiderealHours(double apparentSiderealHours, double eastLongitudeDeg) {
    double lst = apparentSiderealHours + eastLongitudeDeg / kDegPerHour;
    if (lst < 0) lst += 24;
    if (lst > 24) lst -= 24;
    return lst;
}

double LocalSiderealHoursAt(double jdUtc, double eastLongitudeDeg) {
    return LocalSiderealHours(ApparentSiderealHours(jdUtc), eastLongitudeDeg);
}

// Example: lst 1 with ra 23 gives -22, folded to +2 (west); lst 23 with ra 1 gives 22, folded to
// -2 (east).
double HourAngleHours(double lstHours, double raHours) {
    double ha = lstHours - raHours;
    if (ha > 12) ha -= 24;
    if (ha < -12) ha += 24;
    return ha;
}

// Example: lst 1 with ra 23 gives -22, folded to 2; lst 23 with ra 1 keeps 22.
double HourAngle24Hours(double lstHours, double raHours) {
    double ha = lstHours - raHours;
    if (ha < 0) ha += 24;
    if (ha > 24) ha -= 24;
    return ha;
}

}  // namespace astro
