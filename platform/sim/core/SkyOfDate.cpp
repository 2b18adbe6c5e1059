/*
 * Converts J2000 positions to and from hour angle and declination of date at a site through ERFA,
 * and models a mount's polar-axis misalignment as a rotation of hour angle/declination vectors.
 * The forward conversion passes zero pressure, so it is unrefracted. The reverse one adds
 * refraction on request, using a standard pressure and temperature derived from elevation.
 * PolarAxisRotation builds the matrix; MountToDate applies it and DateToMount applies its
 * transpose, which undoes it.
 */
#include "platform/sim/core/SkyOfDate.h"

#include <erfa.h>

#include <cmath>

namespace sim {
namespace {
constexpr double kDeg = M_PI / 180.0;
constexpr double kHour = M_PI / 12.0;
constexpr double kRelativeHumidity = 0.5;
constexpr double kWavelengthUm = 0.55;

// ERFA wants the date in two parts for full precision.
void SplitDate(double jd, double& d1, double& d2) {
    // For example, jd 2460000.3 gives d1 2460000.5 and d2 -0.2; d2 always lies in [-0.5, 0.5).
    d1 = std::floor(jd) + 0.5;
    d2 = jd - d1;
}

double WrapHours(double h) {
    // fmod keeps the sign of h, so -1.5 becomes 22.5 after the correction.
    h = std::fmod(h, 24.0);
    return h < 0 ? h + 24.0 : h;
}

// A rotation of angle (radians) about a unit axis (Rodrigues).
Matrix3 AxisAngle(const double k[3], double angle) {
    // k must be a unit vector; both callers pass normalised axes.
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return {{{t * k[0] * k[0] + c, t * k[0] * k[1] - s * k[2], t * k[0] * k[2] + s * k[1]},
             {t * k[0] * k[1] + s * k[2], t * k[1] * k[1] + c, t * k[1] * k[2] - s * k[0]},
             {t * k[0] * k[2] - s * k[1], t * k[1] * k[2] + s * k[0], t * k[2] * k[2] + c}}};
}

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

void Apply(const Matrix3& m, bool transposed, double haHours, double decDeg, double& haOut,
           double& decOut) {
    double v[3];
    eraS2c(haHours * kHour, decDeg * kDeg, v);
    double w[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) w[i] += (transposed ? m[j][i] : m[i][j]) * v[j];
    double h = 0, d = 0;
    eraC2s(w, &h, &d);
    haOut = WrapHours(h / kHour);
    decOut = d / kDeg;
}
}  // namespace

double StandardPressureHpa(double elevationM) {
    // The isothermal approximation ERFA's documentation gives, at 288 K.
    return 1013.25 * std::exp(-elevationM / (29.3 * 288.15));
}

double StandardTemperatureC(double elevationM) {
    // A 6.5 K per kilometre lapse rate; at 2000 m this gives 2.0 °C.
    return 15.0 - 0.0065 * elevationM;
}

void J2000ToHourAngleOfDate(const ObservingSite& site, double jdUtc, double raDeg, double decDeg,
                            double& haHours, double& decOfDateDeg) {
    double d1 = 0, d2 = 0;
    SplitDate(jdUtc, d1, d2);
    double aob, zob, hob, dob, rob, eo;
    // Proper motion, parallax, radial velocity, DUT1 and polar motion are all zero. The zero
    // pressure turns refraction off, so hob and dob are geometric.
    eraAtco13(raDeg * kDeg, decDeg * kDeg, 0, 0, 0, 0, d1, d2, 0, site.longitudeDeg * kDeg,
              site.latitudeDeg * kDeg, site.elevationM, 0, 0, 0, 0, 0, 0, &aob, &zob, &hob, &dob,
              &rob, &eo);
    haHours = WrapHours(hob / kHour);
    decOfDateDeg = dob / kDeg;
}

void HourAngleOfDateToJ2000(const ObservingSite& site, double jdUtc, double haHours,
                            double decOfDateDeg, bool refracted, double& raDeg, double& decDeg) {
    double d1 = 0, d2 = 0;
    SplitDate(jdUtc, d1, d2);
    // Zero pressure makes ERFA skip refraction.
    const double phpa = refracted ? StandardPressureHpa(site.elevationM) : 0.0;
    double rc = 0, dc = 0;
    // "H" tells ERFA that the inputs are hour angle and declination.
    eraAtoc13("H", haHours * kHour, decOfDateDeg * kDeg, d1, d2, 0, site.longitudeDeg * kDeg,
              site.latitudeDeg * kDeg, site.elevationM, 0, 0, phpa,
              StandardTemperatureC(site.elevationM), kRelativeHumidity, kWavelengthUm, &rc, &dc);
    // eraAnp wraps the right ascension into [0, 2π).
    raDeg = eraAnp(rc) / kDeg;
    decDeg = dc / kDeg;
}

Matrix3 PolarAxisRotation(double latitudeDeg, const PolarAxisError& error) {
    const double phi = latitudeDeg * kDeg;
    // The zenith in the hour-angle/declination frame is the point at hour angle 0 and declination
    // equal to the latitude, as eraS2c lays out x, y and z.
    const double zenith[3] = {std::cos(phi), 0, std::sin(phi)};
    // The pole the mount aims at, and the horizontal line about which the altitude
    // adjuster tilts it (pole x zenith: a positive turn about it lifts the pole towards
    // the zenith). About the zenith, a positive turn carries azimuths from north towards
    // east.
    const double pole = latitudeDeg >= 0 ? 1.0 : -1.0;
    // With zenith[1] zero, this is (0, ±cos φ, 0); its length vanishes only at a geographic pole,
    // where the fallback axis is used instead.
    double tilt[3] = {-pole * zenith[1], pole * zenith[0], 0};
    const double n = std::hypot(tilt[0], tilt[1]);
    if (n < 1e-12) {
        tilt[0] = 0, tilt[1] = 1;
    } else {
        tilt[0] /= n, tilt[1] /= n;
    }
    const Matrix3 altitude = AxisAngle(tilt, error.altitudeArcmin / 60.0 * kDeg);
    const Matrix3 azimuth = AxisAngle(zenith, error.azimuthArcmin / 60.0 * kDeg);
    // The altitude tilt acts on a vector first, then the azimuth turn.
    return Multiply(azimuth, altitude);
}

void MountToDate(const Matrix3& rotation, double haHours, double decDeg, double& haOfDateHours,
                 double& decOfDateDeg) {
    Apply(rotation, false, haHours, decDeg, haOfDateHours, decOfDateDeg);
}

void DateToMount(const Matrix3& rotation, double haOfDateHours, double decOfDateDeg,
                 double& haHours, double& decDeg) {
    // Passing the transpose inverts MountToDate, so a round trip returns the input up to rounding.
    Apply(rotation, true, haOfDateHours, decOfDateDeg, haHours, decDeg);
}

}  // namespace sim
