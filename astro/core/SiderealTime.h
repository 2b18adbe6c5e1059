#pragma once
// Sidereal time and hour angles. The Julian date is UTC and stands for UT1 (the programs
// know no UT1 - UTC; it stays under a second); where the models need terrestrial time it is
// formed from the UTC date with the leap seconds.
//
// Units: sidereal time, right ascension and hour angle in hours; angles in degrees;
// nutation in longitude in arc-seconds.

namespace astro {

// Folds degrees into [0, 360): the whole turns are dropped and a negative rest is taken
// from 360.
double FoldDegrees(double degrees);

// Greenwich mean sidereal time, hours [0, 24) (Meeus, formula 12.4, on the UTC date).
double MeanSiderealHours(double jdUtc);

// Nutation of the date (IAU 2006/2000A, through ERFA).
struct Nutation {
    double nutationInLongitudeArcsec = 0;  // delta psi
    double trueObliquityDeg = 0;           // mean obliquity plus delta epsilon
};
Nutation NutationOfDate(double jdUtc);

// The equation of the equinoxes in hours: delta psi times the cosine of the true obliquity.
double EquationOfEquinoxesHours(const Nutation& nutation);

// Greenwich apparent sidereal time in hours: the mean sidereal time plus the equation of the
// equinoxes, not folded (it may lie a second outside [0, 24)).
double ApparentSiderealHours(double jdUtc);

// Local apparent sidereal time in hours for a Greenwich apparent sidereal time and an east
// longitude in degrees: folded once into 0 to 24.
double LocalSiderealHours(double apparentSiderealHours, double eastLongitudeDeg);
// The same from the UTC Julian date.
double LocalSiderealHoursAt(double jdUtc, double eastLongitudeDeg);

// Sidereal time minus right ascension, folded once into -12 to +12 hours (negative east of
// the meridian).
double HourAngleHours(double lstHours, double raHours);
// The same folded once into 0 to 24 hours.
double HourAngle24Hours(double lstHours, double raHours);

}  // namespace astro
