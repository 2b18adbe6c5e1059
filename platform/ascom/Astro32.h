#pragma once
// The astronomy library's one function the polar alignment calls, on the shared astronomy
// core and the clock service.

namespace ascom {

// The Julian date of the clock's UTC time now.
double UtcJulianDateNow();

// Local apparent sidereal time now, in hours 0 to 24, for an east longitude in radians (UT1
// taken as UTC).
double now_lst(double eastLongitudeRad);

}  // namespace ascom
