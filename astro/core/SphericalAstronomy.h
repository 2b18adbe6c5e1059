#pragma once
// Angles on the sky: arcsine and arccosine as the programs form them, the angular distance
// between two positions, and horizon <-> equatorial places at a latitude.
//
// Units: right ascension and hour angle in hours; declination, altitude, azimuth and
// latitude in degrees, azimuth from north through east; distances in arc-seconds;
// ArcSin and ArcCos in radians.

namespace astro {

// Arcsine through the arctangent. An argument within rounding (1e-6) of +1 or -1 is taken as
// +-1, and +-1 is moved a hair inside (1 - 9^-16), in the caller's variable too, so that the
// quotient stays finite. Farther beyond +-1 raises Invalid procedure call (5).
double ArcSin(double& x);
// Arccosine through the arctangent, [0, pi]: the argument is rounded to 15 decimals, then
// treated as ArcSin treats what lies within rounding of +-1, on its own copy. Farther beyond
// +-1 raises Invalid procedure call (5).
double ArcCos(double x);

// The angular distance of two positions in arc-seconds, 0 to 648000 (the haversine form,
// sound for opposite points).
double AngularDistanceArcsec(double ra1Hours, double dec1Deg, double ra2Hours, double dec2Deg);

struct HorizonPlace {
    double azimuthDeg = 0;  // from north through east, [0, 360]
    double altitudeDeg = 0;
};

// The horizon place of an hour angle (hours, 0 to 24 or -12 to 12) and declination at a
// latitude. A division by zero at a pole of the horizon system (latitude +-90, or the
// zenith itself) raises Division by zero (11).
HorizonPlace EquatorialToHorizon(double hourAngleHours, double decDeg, double latitudeDeg);

struct HourAnglePlace {
    double hourAngleHours = 0;  // 0 to 24
    double decDeg = 0;
};

// The hour angle and declination of a horizon place at a latitude; a place due south or
// north, or west of the meridian, has its hour angle below 12 hours.
HourAnglePlace HorizonToEquatorial(double azimuthDeg, double altitudeDeg, double latitudeDeg);

}  // namespace astro
