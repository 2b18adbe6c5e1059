#pragma once
// modUtility's time and coordinate procedures (modUtilityTime.cpp), the program's entries to
// the shared astronomy core (astro/core).
//
// Right ascension, sidereal time and hour angle in hours; declination, altitude, azimuth
// (from north through east), latitude and longitude (east positive) in degrees; angular
// distances in arc-seconds; trigonometric arguments in radians. Times are the clock's UTC,
// and the Julian date so formed is also the astrometry objects' time. The site is
// objNovasSite (common/modNovas.h). Error log lines are "Error ", the number, ": ", the
// description and the procedure's label.

#include <QString>
#include <optional>

// A sidereal time that is empty while there is no site; arithmetic takes it as 0.
struct HoursOrEmpty {
    std::optional<double> hours;
    bool IsEmpty() const { return !hours.has_value(); }
    operator double() const { return hours.value_or(0.0); }
};

// The Julian date of the clock's UTC time (0 should it fail).
double JulianDateNow();
// dateText = " month day year", each number with a blank before it (" 1 1 2000"); dayFraction
// = the fraction of the day since 0 h. A date past the 16-bit counts raises Overflow (6).
void JulianDateToDate(double jd, QString& dateText, double& dayFraction);
// Local time minus UTC at the clock's instant, hours, from the time-zone rules in force then
// (5.5 in a half-hour zone, 13 and 14 where they are the offset).
double GetUtcOffsetHours();
// The clock's UTC and local time of day in the locale's time format.
QString GetUtcTimeText();
QString GetLocalTimeText();
double Deg2Rad(double degrees);
double Rad2Deg(double radians);
// Folds the caller's angle into 0 to 360 degrees.
void CorrectDegree(double& degrees);
// Arcsine; an argument of exactly +-1 is nudged inside in the caller's variable. Beyond +-1:
// logged, 0.
double arcSin(double& x);
double arcCos(double x);
// Greenwich mean sidereal time, 0 to 24.
double Greenwich_SideralTime();
// Greenwich apparent sidereal time from "NOVAS.Earth" (not folded); empty while
// boolNovasAvailable is False. Raises what the object raises.
HoursOrEmpty GetApparentSiderealTime();
// Local apparent sidereal time at the site, 0 to 24; empty while boolNovasAvailable is False.
HoursOrEmpty LST();
// LST minus the right ascension, 0 to 24 and -12 to +12 (negative east of the meridian).
double GetHourAngle24(double ra);
double GetHourAngle(double ra);
// The angle between two positions, 0 to 648000 arc-seconds (0 should it fail).
double AngularDistance(double ra1, double dec1, double ra2, double dec2);
// The horizon <-> equatorial conversions at the site; with no site the outputs stay as they
// were.
void Horizon2Equatorial(double az, double alt, double& ra, double& dec);
void Equatorial2Horizon(double ra, double dec, double& az, double& alt);
// A J2000 position to its topocentric place now at the site, refracted: True when converted.
// False, the values left, when there is no site or no star object.
bool GetTopocentricPlace(double& ra, double& dec);
