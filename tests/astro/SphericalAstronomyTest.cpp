// Angular distance and horizon places against Meeus's examples (chapters 13 and 17).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "astro/core/SphericalAstronomy.h"
#include "platform/vb/core/VbError.h"

namespace {

double Sexa(double a, double b, double c) {
    return a + b / 60 + c / 3600;
}

TEST(AngularDistance, KnownSeparations) {
    struct Case {
        const char* name;
        double ra1, dec1, ra2, dec2;
        double wantArcsec;
        double tolerance;
    };
    const Case cases[] = {
        // Meeus 17.a: Arcturus and Spica, 32.7930 degrees.
        {"Arcturus to Spica", Sexa(14, 15, 39.7), Sexa(19, 10, 57), Sexa(13, 25, 11.6),
         -Sexa(11, 9, 41), 32.7930 * 3600, 0.5},
        {"an hour on the equator", 0, 0, 1, 0, 54000, 1e-6},
        {"a point with itself", 5.5, 41.3, 5.5, 41.3, 0, 1e-9},
        {"antipodes on the equator", 0, 0, 12, 0, 648000, 1e-6},
        {"antipodes off the equator", 3, 30, 15, -30, 648000, 1e-6},
        {"pole to pole", 7, 90, 19, -90, 648000, 1e-6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(astro::AngularDistanceArcsec(c.ra1, c.dec1, c.ra2, c.dec2), c.wantArcsec,
                    c.tolerance)
            << c.name;
}

TEST(HorizonPlaces, MeeusVenusAndBack) {
    // Meeus 13.b: Venus from the US Naval Observatory, 1987 April 10 19:21 UT, at the
    // example's hour angle (from its apparent sidereal time) of 64.352133 degrees.
    const double latitude = Sexa(38, 55, 17);
    const double dec = -Sexa(6, 43, 11.61);
    const double haHours = 64.352133 / 15;
    const astro::HorizonPlace p = astro::EquatorialToHorizon(haHours, dec, latitude);
    EXPECT_NEAR(p.azimuthDeg, 180 + 68.0337, 1e-4);  // the example counts from the south
    EXPECT_NEAR(p.altitudeDeg, 15.1249, 1e-4);

    const astro::HourAnglePlace back =
        astro::HorizonToEquatorial(p.azimuthDeg, p.altitudeDeg, latitude);
    EXPECT_NEAR(back.hourAngleHours, haHours, 1e-8);
    EXPECT_NEAR(back.decDeg, dec, 1e-7);
}

TEST(HorizonPlaces, RoundTripsAllRoundTheSky) {
    for (double latitude : {-33.9, 0.5, 51.5}) {
        for (double ha = 0.25; ha < 24; ha += 1.5) {
            for (double dec : {-60.0, -10.0, 20.0, 75.0}) {
                const auto p = astro::EquatorialToHorizon(ha, dec, latitude);
                const auto back = astro::HorizonToEquatorial(p.azimuthDeg, p.altitudeDeg, latitude);
                EXPECT_NEAR(back.hourAngleHours, ha, 1e-7) << latitude << " " << ha << " " << dec;
                EXPECT_NEAR(back.decDeg, dec, 1e-7) << latitude << " " << ha << " " << dec;
                // East of the meridian (hour angle past 12 h) the azimuth is below 180.
                EXPECT_EQ(p.azimuthDeg<180, ha> 12) << latitude << " " << ha << " " << dec;
            }
        }
    }
}

TEST(HorizonPlaces, TheZenithIsTheLatitudeOnTheMeridian) {
    for (double latitude : {-45.0, 0.0, 40.0}) {
        const auto z = astro::HorizonToEquatorial(180, 90, latitude);
        EXPECT_NEAR(z.decDeg, latitude, 1e-6) << latitude;
        EXPECT_NEAR(std::remainder(z.hourAngleHours, 24), 0, 1e-6) << latitude;
    }
}

// Places whose sines and cosines are +-1 in exact arithmetic: a star on the meridian, the
// zenith as the star search finds it (the zenith's declination back on the meridian), and the
// celestial poles. Rounding carries the arguments a few bits past +-1; each converts.
TEST(HorizonPlaces, OnTheMeridianAtTheZenithAndAtThePoles) {
    struct Case {
        std::string name;
        double haHours, decDeg, latitudeDeg;
        double altitudeDeg;
        double azimuthDeg;  // NaN: any (the zenith has none)
    };
    std::vector<Case> cases;
    const auto at = [](const char* what, double a, double b) {
        return std::string(what) + " " + std::to_string(a) + " " + std::to_string(b);
    };
    // On the meridian, above the pole: 90 degrees less the distance from the zenith, south
    // of it below the latitude, north above.
    for (int lat = -89; lat <= 89; ++lat)
        for (int dec = -90; dec <= 90; ++dec)
            if (dec != lat)
                cases.push_back({at("meridian, latitude and declination", lat, dec), 0, double(dec),
                                 double(lat), 90.0 - std::abs(lat - dec), dec < lat ? 180.0 : 0.0});
    // The zenith: its hour angle and declination, and from them the horizon place again.
    for (int i = -6000; i <= 6000; ++i) {
        const double lat = i / 100.0;
        const astro::HourAnglePlace z = astro::HorizonToEquatorial(180, 90, lat);
        cases.push_back(
            {at("zenith at latitude", lat, z.decDeg), z.hourAngleHours, z.decDeg, lat, 90, NAN});
    }
    // The poles at every hour angle: the altitude is the latitude, north or south.
    for (int lat = -89; lat <= 89; lat += 2)
        for (int ha = 0; ha < 24; ++ha) {
            cases.push_back({at("north pole, latitude and hour angle", lat, ha), double(ha), 90,
                             double(lat), double(lat), 0});
            cases.push_back({at("south pole, latitude and hour angle", lat, ha), double(ha), -90,
                             double(lat), double(-lat), 180});
        }
    int failed = 0;
    for (const Case& c : cases) {
        astro::HorizonPlace p;
        try {
            p = astro::EquatorialToHorizon(c.haHours, c.decDeg, c.latitudeDeg);
        } catch (const vb::VbError& e) {
            ADD_FAILURE() << c.name << ": " << e.Description();
            if (++failed == 5) return;
            continue;
        }
        EXPECT_NEAR(p.altitudeDeg, c.altitudeDeg, 1e-5) << c.name;
        if (!std::isnan(c.azimuthDeg)) {
            EXPECT_NEAR(std::remainder(p.azimuthDeg - c.azimuthDeg, 360), 0, 1e-4) << c.name;
        }
    }
}

TEST(Arcsine, UnitArgumentsAreNudgedInsideAndBeyondIsRefused) {
    double one = 1;
    const double a = astro::ArcSin(one);
    EXPECT_LT(a, 2 * std::atan(1.0));
    EXPECT_NEAR(a, 2 * std::atan(1.0), 1e-7);
    EXPECT_EQ(one, 1 - std::pow(9.0, -16));
    double minusOne = -1;
    astro::ArcSin(minusOne);
    EXPECT_EQ(minusOne, std::pow(9.0, -16) - 1);
    // arccosine rounds away what arithmetic adds past 1
    EXPECT_NEAR(astro::ArcCos(1.0000000000000002), 0, 1e-7);
    // what rounding adds past +-1 is taken as +-1, by both
    for (double rounded : {1 + 1e-9, -1 - 1e-9, 1 + 1e-7}) {
        double x = rounded;
        EXPECT_NEAR(std::fabs(astro::ArcSin(x)), 2 * std::atan(1.0), 1e-7) << rounded;
        EXPECT_EQ(std::fabs(x), 1 - std::pow(9.0, -16)) << rounded;
        EXPECT_NEAR(astro::ArcCos(rounded), rounded > 0 ? 0 : 4 * std::atan(1.0), 1e-7) << rounded;
    }
    EXPECT_NEAR(astro::ArcCos(-0.5), 2 * std::acos(0.0) * 2 / 3, 1e-12);
    for (double beyond : {1.5, -1.0001}) {
        double x = beyond;
        EXPECT_THROW(astro::ArcSin(x), vb::VbError) << beyond;
        EXPECT_THROW(astro::ArcCos(beyond), vb::VbError) << beyond;
    }
}

}  // namespace
