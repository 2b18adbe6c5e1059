#pragma once
// Where a catalogue (J2000) position appears to the telescope at a site and instant: the
// observed place of date, with precession, nutation, aberration and refraction, as the tube
// sees it (through ERFA). Plate solves and catalogues are J2000, while the sidereal time and
// the pole that a mount's axis points at are of date; positions are brought to date here
// before any hour angle is formed from them.

#include <optional>

namespace astro {

struct ObservingSite {
    double latitudeDeg = 0;       // geodetic, north positive
    double eastLongitudeDeg = 0;  // east positive
    double heightM = 0;           // above sea level
};

// The air that refracts the images. A pressure of 0 turns refraction off.
struct Atmosphere {
    double pressureHpa = 1013.25;
    double temperatureC = 10.0;
    double relativeHumidity = 0.5;  // 0 to 1
    double wavelengthUm = 0.55;
};

// The atmosphere assumed when none is measured: 10 C, 50 % humidity, visible light, and the
// pressure of an isothermal atmosphere at that temperature for the site's height.
Atmosphere StandardAtmosphere(double heightM);

// The observed place of a J2000 position (UT1 taken as UTC, no polar motion).
struct ObservedPlace {
    double raHours = 0;  // right ascension of date (equinox based), [0, 24); pairs with the
                         // apparent sidereal time
    double decDeg = 0;   // declination of date
    double haHours = 0;  // hour angle at the site, [-12, 12)
    double altDeg = 0;   // altitude, refracted
    double azDeg = 0;    // azimuth from north through east, [0, 360)
};

// Empty when the instant is outside what the time scales can handle.
std::optional<ObservedPlace> ObservedPlaceOfJ2000(double raJ2000Hours, double decJ2000Deg,
                                                  double utcJulianDate, const ObservingSite& site,
                                                  const Atmosphere& atmosphere);

}  // namespace astro
