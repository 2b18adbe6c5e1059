#pragma once
// The little astronomy the simulators need: sidereal time and hour angles.

namespace sim {

// Julian date (UTC) of a calendar date and time.
double JulianDate(int year, int month, int day, int hour, int minute, double second);

// Local apparent sidereal time in hours (0 to 24) at the given UTC Julian date and east
// longitude in degrees (UT1 taken as UTC).
double LocalSiderealHours(double jdUtc, double eastLongitudeDeg);

// An angle in hours brought into 0 to 24, and a difference of hours into -12 to +12.
double NormalizeHours(double hours);
double HourDifference(double hours);

}  // namespace sim
