// The observed place of date: Meeus's apparent place of theta Persei (chapter 23), ERFA's
// inverse transformation, and Bennett's refraction (chapter 16).

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>

#include "astro/core/ObservedPlace.h"
#include "astro/core/SiderealTime.h"

namespace {

using astro::Atmosphere;
using astro::ObservedPlaceOfJ2000;
using astro::ObservingSite;

double Sexa(double a, double b, double c) {
    return a + b / 60 + c / 3600;
}
constexpr double kTtMinusUtc2028Days = 69.184 / 86400;  // no leap second since 2017 assumed

Atmosphere NoAir() {
    Atmosphere a;
    a.pressureHpa = 0;
    return a;
}

TEST(ObservedPlace, MeeusThetaPersei) {
    // Meeus 23.a: J2000 place 2h 44m 11.986s +49 13' 42.48", proper motion +0.03425 s and
    // -0.0895" a year; apparent place at 2028 November 13.19 TD 2h 46m 14.390s
    // +49 21' 07.45". The catalogue place is moved by its proper motion first.
    const double jdTd = 2462088.69;
    const double years = (jdTd - 2451545.0) / 365.25;
    const double ra = Sexa(2, 44, 11.986 + 0.03425 * years);
    const double dec = Sexa(49, 13, 42.48 - 0.0895 * years);
    // At the centre of the Earth's disc seen from the equator the place differs from the
    // geocentric one by the diurnal aberration only (a third of an arc-second at most).
    const auto p = ObservedPlaceOfJ2000(ra, dec, jdTd - kTtMinusUtc2028Days, {0, 0, 0}, NoAir());
    ASSERT_TRUE(p);
    const double wantRa = Sexa(2, 46, 14.390), wantDec = Sexa(49, 21, 7.45);
    EXPECT_NEAR((p->raHours - wantRa) * 15 * 3600 * std::cos(wantDec * ERFA_DD2R), 0, 1.0);
    EXPECT_NEAR((p->decDeg - wantDec) * 3600, 0, 1.0);
}

TEST(ObservedPlace, ErfaInverseGivesTheCatalogPlaceBack) {
    const ObservingSite sites[] = {{52.2, 0.1, 20}, {-31.3, 149.1, 1150}, {19.8, -155.5, 4200}};
    const double dates[] = {2451545.0, 2459000.25, 2461113.375};
    for (const ObservingSite& site : sites) {
        for (double jd : dates) {
            for (double haHours : {-5.0, -1.0, 0.0, 2.5}) {
                for (double dec : {-40.0, 0.0, 35.0, 80.0}) {
                    const Atmosphere air = astro::StandardAtmosphere(site.heightM);
                    const double ra = std::fmod(
                        astro::LocalSiderealHoursAt(jd, site.eastLongitudeDeg) - haHours + 24,
                        24.0);
                    const auto p = ObservedPlaceOfJ2000(ra, dec, jd, site, air);
                    ASSERT_TRUE(p);
                    if (p->altDeg < 5) continue;  // refraction models part ways near the horizon
                    // ERFA counts the observed right ascension from the CIO.
                    const double utc1 = std::floor(jd) + 0.5, utc2 = jd - utc1;
                    eraASTROM astrom;
                    double eo = 0;
                    eraApco13(utc1, utc2, 0, site.eastLongitudeDeg * ERFA_DD2R,
                              site.latitudeDeg * ERFA_DD2R, site.heightM, 0, 0, air.pressureHpa,
                              air.temperatureC, air.relativeHumidity, air.wavelengthUm, &astrom,
                              &eo);
                    double rc = 0, dc = 0;
                    eraAtoc13("R", p->raHours * ERFA_DPI / 12 + eo, p->decDeg * ERFA_DD2R, utc1,
                              utc2, 0, site.eastLongitudeDeg * ERFA_DD2R,
                              site.latitudeDeg * ERFA_DD2R, site.heightM, 0, 0, air.pressureHpa,
                              air.temperatureC, air.relativeHumidity, air.wavelengthUm, &rc, &dc);
                    const double sepArcsec =
                        eraSeps(rc, dc, ra * ERFA_DPI / 12, dec * ERFA_DD2R) * ERFA_DR2AS;
                    EXPECT_LT(sepArcsec, 0.1)
                        << site.latitudeDeg << " " << jd << " " << haHours << " " << dec;
                }
            }
        }
    }
}

TEST(ObservedPlace, BennettRefractionAtTenDegrees) {
    // A star put at about 10 degrees altitude without air, then seen through 1010 hPa at 10 C:
    // Bennett's formula gives R = cot(h + 7.31 / (h + 4.4)) arc-minutes at apparent altitude h.
    const ObservingSite site{40, 0, 0};
    const double jd = 2461113.375;
    Atmosphere air;
    air.pressureHpa = 1010;
    air.temperatureC = 10;
    const double lst = astro::LocalSiderealHoursAt(jd, 0);
    // Dec 0 at latitude 40 stands 10 degrees high at hour angle about 5.1 h west.
    double ra = lst - 5.1, bestAlt = 0;
    for (int i = 0; i < 4; ++i) {  // a few secant steps onto 10 degrees
        const auto p = ObservedPlaceOfJ2000(ra, 0, jd, site, NoAir());
        const auto q = ObservedPlaceOfJ2000(ra + 0.01, 0, jd, site, NoAir());
        ra += (10 - p->altDeg) * 0.01 / (q->altDeg - p->altDeg);
        bestAlt = p->altDeg;
    }
    const auto dry = ObservedPlaceOfJ2000(ra, 0, jd, site, NoAir());
    const auto wet = ObservedPlaceOfJ2000(ra, 0, jd, site, air);
    ASSERT_NEAR(dry->altDeg, 10, 0.01) << bestAlt;
    const double h = wet->altDeg;
    const double bennettArcmin = 1 / std::tan((h + 7.31 / (h + 4.4)) * ERFA_DD2R);
    EXPECT_NEAR((wet->altDeg - dry->altDeg) * 60, bennettArcmin, 0.2);
}

}  // namespace
