#pragma once
// The sky as the site sees it at a date, through ERFA: the catalogue is J2000 (ICRS), a
// telescope's axis lives in the hour angle and declination of date (true pole: precession
// and nutation since J2000), and what the camera sees is lifted by refraction in a standard
// atmosphere at the site's height.
//
// Also the polar-axis error of an equatorial mount: the mount's own frame is the frame of
// date turned as its adjusters turn it. The altitude adjuster tilts the mount about the
// horizontal east-west line (positive: the axis rises above the pole); the azimuth
// adjuster turns it about the vertical (positive: the axis moves from north towards east).
//
// Hour angles in hours, other angles in degrees; times are UTC Julian dates (UT1 = UTC).

#include <array>

namespace sim {

struct ObservingSite {
    double latitudeDeg = 40.0;
    double longitudeDeg = -105.0;  // east positive
    double elevationM = 1650.0;
};

// The standard atmosphere at a height: pressure (hPa) and temperature (Celsius).
double StandardPressureHpa(double elevationM);
double StandardTemperatureC(double elevationM);

// Where a J2000 position lies in hour angle and declination of date, without refraction:
// where an aligned mount aims to see it.
void J2000ToHourAngleOfDate(const ObservingSite& site, double jdUtc, double raDeg, double decDeg,
                            double& haHours, double& decOfDateDeg);
// The J2000 position seen along the direction (hour angle, declination of date); with
// refraction, the direction is where the light arrives from (the star is really lower).
void HourAngleOfDateToJ2000(const ObservingSite& site, double jdUtc, double haHours,
                            double decOfDateDeg, bool refracted, double& raDeg, double& decDeg);

struct PolarAxisError {
    double altitudeArcmin = 0;
    double azimuthArcmin = 0;
};

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The rotation from the mount's frame to the frame of date, for vectors (x towards hour
// angle 0 on the equator, y towards hour angle 6 h, z the north pole).
Matrix3 PolarAxisRotation(double latitudeDeg, const PolarAxisError& error);
// The mount's hour angle and declination to those of date, and back.
void MountToDate(const Matrix3& rotation, double haHours, double decDeg, double& haOfDateHours,
                 double& decOfDateDeg);
void DateToMount(const Matrix3& rotation, double haOfDateHours, double decOfDateDeg,
                 double& haHours, double& decDeg);

}  // namespace sim
