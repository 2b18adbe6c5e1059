#include "astro/core/SphericalAstronomy.h"

#include <algorithm>
#include <cmath>

#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

namespace astro {
namespace {

const double kPi = 4 * std::atan(1.0);
constexpr double kDegPerHour = 15.0;
constexpr double kArcsecPerDeg = 3600.0;
// Exactly +-1 is moved inside by this (9^-16), so that 1 - x^2 is not zero.
const double kUnitNudge = std::pow(9.0, -16.0);
// ArcCos rounds its argument to this many decimals.
constexpr double kArcCosScale = 1e15;
// How far past +-1 the rounding of the conversions' sums and quotients carries an argument
// that is +-1 on the meridian, at the zenith or at a pole: a quotient by the cosine of a
// latitude or altitude near 90 degrees grows its last bits by as much as that cosine is small
// (6e-9 at 89.9 degrees). What lies this close is taken as +-1; farther out is refused.
constexpr double kUnitRounding = 1e-6;

double Rad(double deg) {
    return deg / (180.0 / kPi);
}
double Deg(double rad) {
    return (180.0 / kPi) * rad;
}

// The square root that the runtime refuses for a negative argument.
double CheckedSqrt(double v) {
    if (!(v >= 0)) vb::RaiseRuntimeError(vb::kErrInvalidCall);
    return std::sqrt(v);
}

double CheckedDivide(double a, double b) {
    if (b == 0) vb::RaiseRuntimeError(vb::kErrDivisionByZero);
    return a / b;
}

// An argument within rounding of +-1 taken as +-1.
double ClampedToUnit(double x) {
    if (x > 1 && x - 1 <= kUnitRounding) return 1;
    if (x < -1 && -1 - x <= kUnitRounding) return -1;
    return x;
}

}  // namespace

double ArcSin(double& x) {
    x = ClampedToUnit(x);
    if (x == 1) x = 1 - kUnitNudge;
    if (x == -1) x = kUnitNudge - 1;
    return std::atan(x / CheckedSqrt(1 - x * x));
}

double ArcCos(double x) {
    x = ClampedToUnit(vb::RoundHalfEven(x * kArcCosScale) / kArcCosScale);
    if (x == 1) x = 1 - kUnitNudge;
    if (x == -1) x = kUnitNudge - 1;
    return std::atan(-x / CheckedSqrt(1 - x * x)) + 2 * std::atan(1.0);
}

double AngularDistanceArcsec(double ra1Hours, double dec1Deg, double ra2Hours, double dec2Deg) {
    const double dec1 = Rad(dec1Deg), dec2 = Rad(dec2Deg);
    const double ra1 = Rad(ra1Hours * kDegPerHour), ra2 = Rad(ra2Hours * kDegPerHour);
    const double sinHalfDec = std::sin((dec1 - dec2) / 2);
    const double sinHalfRa = std::sin((ra1 - ra2) / 2);
    // Rounding can carry h a hair past 1 for opposite points; clamped, they are 180 deg apart.
    const double h = std::clamp(
        sinHalfDec * sinHalfDec + std::cos(dec1) * std::cos(dec2) * sinHalfRa * sinHalfRa, 0.0,
        1.0);
    const double d = 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
    return Deg(d) * kArcsecPerDeg;
}

HorizonPlace EquatorialToHorizon(double hourAngleHours, double decDeg, double latitudeDeg) {
    const double h = Rad(hourAngleHours * kDegPerHour);
    const double dec = Rad(decDeg), phi = Rad(latitudeDeg);
    HorizonPlace p;
    double sinAlt = std::cos(phi) * std::cos(dec) * std::cos(h) + std::sin(phi) * std::sin(dec);
    p.altitudeDeg = Deg(ArcSin(sinAlt));
    const double alt = Rad(p.altitudeDeg);
    p.azimuthDeg = Deg(ArcCos(CheckedDivide(std::sin(dec) - std::sin(phi) * std::sin(alt),
                                            std::cos(phi) * std::cos(alt))));
    // West of the meridian the azimuth is past south.
    if (std::sin(h) > 0) p.azimuthDeg = 360 - p.azimuthDeg;
    return p;
}

HourAnglePlace HorizonToEquatorial(double azimuthDeg, double altitudeDeg, double latitudeDeg) {
    const double az = Rad(azimuthDeg), alt = Rad(altitudeDeg), phi = Rad(latitudeDeg);
    HourAnglePlace p;
    double sinDec = std::sin(phi) * std::sin(alt) + std::cos(alt) * std::cos(phi) * std::cos(az);
    p.decDeg = Deg(ArcSin(sinDec));
    const double dec = Rad(p.decDeg);
    double hDeg = Deg(ArcCos(CheckedDivide(std::sin(alt) - std::sin(dec) * std::sin(phi),
                                           std::cos(dec) * std::cos(phi))));
    // East of the meridian the hour angle is past 12 hours.
    if (std::sin(az) > 0) hDeg = 360 - hDeg;
    p.hourAngleHours = hDeg / kDegPerHour;
    return p;
}

}  // namespace astro
