#include "tests/polaralign/MisalignedMount.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <stdexcept>

namespace kvtest {
namespace {

using Vec = std::array<double, 3>;

Vec Unit(Vec v) {
    double r = 0;
    Vec u{};
    eraPn(v.data(), &r, u.data());
    return u;
}

Vec Cross(Vec a, Vec b) {
    Vec c{};
    eraPxp(a.data(), b.data(), c.data());
    return c;
}

// A direction at hour angle ha (radians) and declination dec in an hour-angle frame.
Vec FromHaDec(double ha, double dec) {
    Vec v{};
    eraS2c(-ha, dec, v.data());
    return v;
}

}  // namespace

MisalignedMount::MisalignedMount(const MisalignedMountSetup& setup) : setup_(setup) {
    const double phi = setup.site.latitudeDeg * ERFA_DD2R;
    const bool south = setup.site.latitudeDeg < 0;
    // The raised end in the horizon, then in the hour-angle frame.
    const double poleAz = south ? ERFA_DPI : 0.0;
    const double alt = std::fabs(phi) + setup.altErrorDeg * ERFA_DD2R;
    const double az = poleAz + setup.azErrorDeg * ERFA_DD2R;
    double ha = 0, dec = 0;
    eraAe2hd(az, alt, phi, &ha, &dec);
    Vec north = FromHaDec(ha, dec);
    if (south) north = {-north[0], -north[1], -north[2]};

    // The mount's zero: the sky's hour angle 0 laid onto the mount's equator, then turned
    // about the axis.
    const Vec z = Unit(north);
    const Vec e = Unit({1 - z[0] * z[0], -z[0] * z[1], -z[0] * z[2]});
    const Vec f = Cross(z, e);
    const double t = setup.twistDeg * ERFA_DD2R;
    const Vec x{std::cos(t) * e[0] + std::sin(t) * f[0], std::cos(t) * e[1] + std::sin(t) * f[1],
                std::cos(t) * e[2] + std::sin(t) * f[2]};
    axis_ = {x, Cross(z, x), z};
}

SimulatedPlate MisalignedMount::Expose(double mountHaHours, double mountDecDeg,
                                       double utcJulianDate) const {
    const Vec u = FromHaDec(mountHaHours * ERFA_DPI / 12.0, mountDecDeg * ERFA_DD2R);
    Vec sky{};
    for (int k = 0; k < 3; ++k)
        sky[k] = u[0] * axis_[0][k] + u[1] * axis_[1][k] + u[2] * axis_[2][k];
    double theta = 0, dec = 0;
    eraC2s(sky.data(), &theta, &dec);

    SimulatedPlate p;
    p.utcJulianDate = utcJulianDate;
    p.observedHaHours = -theta * 12.0 / ERFA_DPI;
    p.observedDecDeg = dec * ERFA_DR2D;
    p.siderealTimeHours = ApparentSiderealHours(utcJulianDate, setup_.site.eastLongitudeDeg);

    // What a perfect solve of that plate reports: the catalogue place of the star that the
    // tube sees at its centre.
    const double utc1 = std::floor(utcJulianDate) + 0.5;
    const double utc2 = utcJulianDate - utc1;
    double rc = 0, dc = 0;
    const auto& a = setup_.atmosphere;
    if (eraAtoc13("H", -theta, dec, utc1, utc2, 0.0, setup_.site.eastLongitudeDeg * ERFA_DD2R,
                  setup_.site.latitudeDeg * ERFA_DD2R, setup_.site.heightM, 0, 0, a.pressureHpa,
                  a.temperatureC, a.relativeHumidity, a.wavelengthUm, &rc, &dc) < 0)
        throw std::runtime_error("instant out of range");
    p.solvedRaHours = eraAnp(rc) * 12.0 / ERFA_DPI;
    p.solvedDecDeg = dc * ERFA_DR2D;
    return p;
}

double ApparentSiderealHours(double utcJulianDate, double eastLongitudeDeg) {
    const double utc1 = std::floor(utcJulianDate) + 0.5;
    const double utc2 = utcJulianDate - utc1;
    double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
    eraUtctai(utc1, utc2, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    const double gast = eraGst06a(utc1, utc2, tt1, tt2);
    return eraAnp(gast + eastLongitudeDeg * ERFA_DD2R) * 12.0 / ERFA_DPI;
}

}  // namespace kvtest
