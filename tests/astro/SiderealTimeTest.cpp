// Sidereal time against Meeus's examples (chapter 12) and against ERFA's IAU 2006/2000A
// apparent sidereal time.

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>

#include "astro/core/JulianDate.h"
#include "astro/core/SiderealTime.h"

namespace {

// Converts hours, minutes and seconds to decimal hours; `m / 60.0` keeps the integer minutes out
// of integer division, e.g. Hours(13, 10, 46.3668) = 13 + 0.166667 + 0.012880 ≈ 13.179547 h.
double Hours(int h, int m, double s) {
    return h + m / 60.0 + s / 3600;
}

TEST(SiderealTime, MeeusExamples) {
    // 12.a: 1987 April 10 at 0h UT.
    const double jd0 = astro::JulianDate({1987, 4, 10, 0, 0, 0});
    // Both sides are scaled to seconds of time, so the 0.01 tolerance is a hundredth of a second.
    EXPECT_NEAR(astro::MeanSiderealHours(jd0) * 3600, Hours(13, 10, 46.3668) * 3600, 0.01);
    EXPECT_NEAR(astro::ApparentSiderealHours(jd0) * 3600, Hours(13, 10, 46.1351) * 3600, 0.01);
    // 12.b: the same day at 19:21:00 UT.
    const double jd1 = astro::JulianDate({1987, 4, 10, 19, 21, 0});
    EXPECT_NEAR(astro::MeanSiderealHours(jd1) * 3600, Hours(8, 34, 57.0896) * 3600, 0.01);
    // 12.a's nutation: -3.788" in longitude, true obliquity 23 deg 26' 36.85" (the example's
    // IAU 1980 theory; the 2000A one differs by some 0.007").
    const astro::Nutation n = astro::NutationOfDate(jd0);
    EXPECT_NEAR(n.nutationInLongitudeArcsec, -3.788, 0.01);
    EXPECT_NEAR(n.trueObliquityDeg * 3600, (23 * 60 + 26) * 60 + 36.85, 0.05);
}

TEST(SiderealTime, ApparentAgreesWithErfaFrom1990To2050) {
    // Thirteen years times three months gives 39 dates, all at 3:17:42.5 on the 7th.
    for (int year = 1990; year <= 2050; year += 5) {
        for (int month : {1, 5, 9}) {
            const double jd = astro::JulianDate({year, month, 7, 3, 17, 42.5});
            // ERFA's reference, with the UTC date as UT1 and terrestrial time from it.
            double d1 = 0, d2 = 0, tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
            // The UTC date is converted to a two-part Julian date, which is then passed to
            // eraGst06a as UT1.
            eraDtf2d("UTC", year, month, 7, 3, 17, 42.5, &d1, &d2);
            eraUtctai(d1, d2, &tai1, &tai2);
            eraTaitt(tai1, tai2, &tt1, &tt2);
            // eraGst06a returns radians, and 2π rad is 24 h, so multiplying by 12/π gives hours.
            const double erfaHours = eraGst06a(d1, d2, tt1, tt2) * 12 / ERFA_DPI;
            double ours = astro::ApparentSiderealHours(jd);
            // std::remainder folds the difference into [-12, 12] h, so 23.9999 h against 0.0001 h
            // counts as 0.0002 h apart, not 23.9998 h.
            EXPECT_NEAR(std::remainder(ours - erfaHours, 24) * 3600, 0, 0.05)
                << year << "-" << month;
        }
    }
}

TEST(SiderealTime, LocalTimeAndHourAngleFolds) {
    struct Case {
        const char* name;
        double got;
        double want;
    };
    // The second argument is a longitude in degrees, one hour per 15 degrees: (1, -30) is 1 − 2 =
    // −1, which folds to 23.
    const Case cases[] = {
        {"east longitude adds", astro::LocalSiderealHours(10, 30), 12},
        {"west past 0 h folds up", astro::LocalSiderealHours(1, -30), 23},
        {"east past 24 h folds down", astro::LocalSiderealHours(23, 30), 1},
        {"apparent a hair below 0 h", astro::LocalSiderealHours(-0.0001, 0), 23.9999},
        {"hour angle 13 h is 11 h east", astro::HourAngleHours(13, 0), -11},
        {"hour angle -13 h is 11 h west", astro::HourAngleHours(0, 13), 11},
        {"hour angle on the meridian", astro::HourAngleHours(6, 6), 0},
        {"24-hour fold of -1 h", astro::HourAngle24Hours(0, 1), 23},
        {"24-hour fold keeps 13 h", astro::HourAngle24Hours(13, 0), 13},
        {"degrees -30", astro::FoldDegrees(-30), 330},
        {"degrees 725", astro::FoldDegrees(725), 5},
        {"degrees 360", astro::FoldDegrees(360), 0},
        {"degrees -720", astro::FoldDegrees(-720), 0},
    };
    // Each case fails on its own, and its name is printed with the failure.
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9) << c.name;
}

}  // namespace
