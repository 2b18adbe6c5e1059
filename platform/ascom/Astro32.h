#pragma once
// The astronomy library's one function the polar alignment calls, on ERFA and the clock
// service.

namespace ascom {

// Local apparent sidereal time now, in hours [0, 24), for an east longitude in radians
// (UT1 taken as UTC).
double now_lst(double eastLongitudeRad);

// The same at a given UTC Julian date.
double LocalApparentSiderealHours(double utcJulianDate, double eastLongitudeRad);

}  // namespace ascom
