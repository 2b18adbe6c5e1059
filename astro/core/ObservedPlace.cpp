#include "astro/core/ObservedPlace.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

namespace astro {
namespace {

constexpr double kSeaLevelPressureHpa = 1013.25;
// Scale height of an isothermal atmosphere per kelvin of its temperature (metres per K).
constexpr double kScaleHeightPerKelvinM = 29.3;
constexpr double kStandardTemperatureC = 10.0;

}  // namespace

Atmosphere StandardAtmosphere(double heightM) {
    Atmosphere a;
    a.temperatureC = kStandardTemperatureC;
    a.relativeHumidity = 0.5;
    a.wavelengthUm = 0.55;
    const double kelvin = kStandardTemperatureC + 273.15;
    a.pressureHpa = kSeaLevelPressureHpa * std::exp(-heightM / (kScaleHeightPerKelvinM * kelvin));
    return a;
}

std::optional<ObservedPlace> ObservedPlaceOfJ2000(double raJ2000Hours, double decJ2000Deg,
                                                  double utcJulianDate, const ObservingSite& site,
                                                  const Atmosphere& atmosphere) {
    // Split the date so that the fraction keeps its precision.
    const double utc1 = std::floor(utcJulianDate) + 0.5;
    const double utc2 = utcJulianDate - utc1;
    double aob = 0, zob = 0, hob = 0, dob = 0, rob = 0, eo = 0;
    const int status = eraAtco13(
        raJ2000Hours * ERFA_DPI / 12.0, decJ2000Deg * ERFA_DD2R, 0, 0, 0, 0, utc1, utc2, 0.0,
        site.eastLongitudeDeg * ERFA_DD2R, site.latitudeDeg * ERFA_DD2R, site.heightM, 0, 0,
        atmosphere.pressureHpa, atmosphere.temperatureC, atmosphere.relativeHumidity,
        atmosphere.wavelengthUm, &aob, &zob, &hob, &dob, &rob, &eo);
    if (status < 0) return std::nullopt;

    ObservedPlace p;
    // ERFA's right ascension counts from the CIO; less the equation of the origins it
    // counts from the equinox, as the sidereal time does.
    p.raHours = eraAnp(rob - eo) * 12.0 / ERFA_DPI;
    if (p.raHours >= 24.0) p.raHours = 0;
    p.decDeg = dob * ERFA_DR2D;
    p.haHours = eraAnpm(hob) * 12.0 / ERFA_DPI;
    p.altDeg = 90.0 - zob * ERFA_DR2D;
    p.azDeg = eraAnp(aob) * ERFA_DR2D;
    return p;
}

}  // namespace astro
