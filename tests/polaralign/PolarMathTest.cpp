// The coordinate toolkit: arc functions, hour normalisation, the 3x3 solver, the hour-angle
// and altitude-azimuth conversions, the sky-to-mount rotation and the image scale matrix.

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "polaralign/core/PolarMath.h"

using namespace brindlecourt;

namespace {

// Pi to double precision, used for every expected angle in radians in this file's own cases; the
// ERFA grid test uses ERFA's constants instead.
constexpr double kFullPi = 3.141592653589793;

// One ArcTan2 case: y comes before x, as in the call, and want is in radians.
struct ArcCase {
    std::string name;
    double y, x;
    double want;
};

// The expected range is [0, 2π), not (-π, π]: the negative y axis gives 3π/2 rather than -π/2, and
// a point 1e-12 below the positive x axis gives 2π - 1e-12 rather than a tiny negative angle. The
// origin is expected to give 0.
TEST(ArcFunctions, ArcTan2CoversTheCircleFromZeroUpToTwoPi) {
    const ArcCase cases[] = {
        {"positive x axis", 0, 1, 0},
        {"negative x axis", 0, -1, kFullPi},
        {"origin", 0, 0, 0},
        {"positive y axis", 1, 0, kFullPi / 2},
        {"negative y axis", -1, 0, 3 * kFullPi / 2},
        {"first quadrant", 1, 1, kFullPi / 4},
        {"second quadrant", 1, -1, 3 * kFullPi / 4},
        {"third quadrant", -1, -1, 5 * kFullPi / 4},
        {"fourth quadrant", -1, 1, 7 * kFullPi / 4},
        {"just below the positive x axis", -1e-12, 1, 2 * kFullPi - 1e-12},
    };
    for (const auto& c : cases) {
        const double got = ArcTan2(c.y, c.x);
        EXPECT_NEAR(got, c.want, 1e-12) << c.name;
        // The bounds are checked apart from the value because a result of exactly 2π lies only
        // 1e-12 from the last case's want, so EXPECT_NEAR alone would pass it; EXPECT_LT rejects
        // it.
        EXPECT_GE(got, 0) << c.name;
        EXPECT_LT(got, 2 * kFullPi) << c.name;
    }
}

// Arguments beyond ±1 are expected to clamp to the end of the range, so ArcSin(1.5) gives π/2 and
// ArcCos(-2) gives π rather than NaN; ArcCos(1) must be exactly 0.
TEST(ArcFunctions, ArcSinAndArcCosGiveTheirLimitsBeyondOne) {
    EXPECT_NEAR(ArcSin(1.5), kFullPi / 2, 1e-13);
    EXPECT_NEAR(ArcSin(-1), -kFullPi / 2, 1e-13);
    EXPECT_NEAR(ArcSin(0.5), kFullPi / 6, 1e-13);
    EXPECT_EQ(ArcCos(1), 0);
    EXPECT_NEAR(ArcCos(-2), kFullPi, 1e-13);
    EXPECT_NEAR(ArcCos(0.5), kFullPi / 3, 1e-13);
}

struct HoursCase {
    std::string name;
    double in, want;
};

// Each want is the input reduced into [0, 24): 40000 = 1666·24 + 16 gives 16, and -40000 =
// -1667·24 + 8 gives 8.
TEST(HourNormalisation, NormalizeHoursIsAFloatingModuloIntoTheDay) {
    const HoursCase cases[] = {
        {"half an hour before 0", -0.5, 23.5},
        {"a whole day", 24, 0},
        {"two days and an hour", 49, 1},
        {"minus a day", -24, 0},
        {"minus two days", -48, 0},
        {"just before midnight", 23.999, 23.999},
        {"beyond a 16-bit day count", 40000, 16},
        {"far negative", -40000, 8},
        {"a hair below 0", -1e-17, 0},
    };
    for (const auto& c : cases) {
        const double got = NormalizeHours(c.in);
        EXPECT_NEAR(got, c.want, 1e-9) << c.name;
        EXPECT_GE(got, 0) << c.name;
        EXPECT_LT(got, 24) << c.name;
        // A negative zero compares equal to 0, so only signbit catches it; std::fmod(-24.0, 24.0)
        // returns -0.0, which would pass both checks above.
        EXPECT_FALSE(std::signbit(got)) << c.name;
    }
    // NaN is expected to come back as NaN rather than be forced into the day.
    EXPECT_TRUE(std::isnan(NormalizeHours(std::numeric_limits<double>::quiet_NaN())));
}

// The expected range is (-12, 12]: 12 stays, -12 becomes +12, 12.5 becomes -11.5, 35 becomes 11
// and -24 becomes 0.
TEST(HourNormalisation, NormalizeHourAngleKeepsTwelveAndFoldsTheRest) {
    const HoursCase cases[] = {
        {"twelve stays", 12, 12},  {"past twelve", 12.5, -11.5}, {"minus a day", -24, 0},
        {"minus twelve", -12, 12}, {"minus eleven", -11, -11},   {"thirty-five", 35, 11},
    };
    for (const auto& c : cases) EXPECT_NEAR(NormalizeHourAngle(c.in), c.want, 1e-12) << c.name;
}

TEST(DirectionCosines, HourAngleEntersNegated) {
    // Hour angle -6 h on the equator is the east point: the m axis.
    const DirectionCosines east = GetDirectionCosines(-6, 0);
    EXPECT_NEAR(east.l, 0, 1e-12);
    EXPECT_NEAR(east.m, 1, 1e-12);
    EXPECT_NEAR(east.N, 0, 1e-12);
    // At declination 90 the hour angle drops out, so any value, here 5 h, gives N = 1.
    const DirectionCosines pole = GetDirectionCosines(5, 90);
    EXPECT_NEAR(pole.N, 1, 1e-12);
    const DirectionCosines meridian = GetDirectionCosines(0, 30);
    // On the meridian at Dec 30, l is cos 30 = √3/2 and m is 0.
    EXPECT_NEAR(meridian.l, std::sqrt(3.0) / 2, 1e-12);
    EXPECT_NEAR(meridian.m, 0, 1e-12);
}

TEST(LinearSolver, SolvesAWellPosedSystemAtAnyScaleAndRefusesDependentRows) {
    // x + 2y + 3z = 14, 2x - y + z = 3, 3x + y - 2z = -1 has the solution (1, 2, 3).
    const Row3 r1{1, 2, 3}, r2{2, -1, 1}, r3{3, 1, -2};
    const Solution3 s = Solve3Equations(r1, r2, r3, 14, 3, -1);
    ASSERT_FALSE(s.singular);
    EXPECT_NEAR(s.a, 1, 1e-12);
    EXPECT_NEAR(s.b, 2, 1e-12);
    EXPECT_NEAR(s.C, 3, 1e-12);
    // The determinant is expanded along the first row: 1·(2 - 1) - 2·(-4 - 3) + 3·(2 + 3) = 1 + 14
    // + 15 = 30.
    EXPECT_NEAR(Determinant(r1, r2, r3), 1 * (2 - 1) - 2 * (-4 - 3) + 3 * (2 + 3), 1e-12);

    // The same system with tiny coefficients is just as well posed.
    const double k = 1e-8;
    // Scaling every coefficient and right side by k = 1e-8 keeps the solution (1, 2, 3) but
    // shrinks the determinant by k³ to 3e-23. The case therefore expects singularity to be judged
    // against the coefficients' scale, not against a fixed small number.
    const Solution3 tiny =
        Solve3Equations({k, 2 * k, 3 * k}, {2 * k, -k, k}, {3 * k, k, -2 * k}, 14 * k, 3 * k, -k);
    ASSERT_FALSE(tiny.singular);
    EXPECT_NEAR(tiny.C, 3, 1e-9);

    struct Case {
        std::string name;
        Row3 a, b, c;
    };
    // In the second case the third row is the sum of the first two, {1,2,3} + {2,-1,1} = {3,1,4}.
    // The third case moves one entry by 1e-14, which leaves a nonzero determinant that is still
    // expected to be refused.
    const Case singular[] = {
        {"two equal rows", {1, 2, 3}, {1, 2, 3}, {3, 1, -2}},
        {"a row the sum of two", {1, 2, 3}, {2, -1, 1}, {3, 1, 4}},
        {"dependent up to rounding", {1, 2, 3}, {2, -1, 1}, {3, 1, 4 + 1e-14}},
        {"a zero row", {1, 2, 3}, {0, 0, 0}, {3, 1, -2}},
    };
    for (const auto& c : singular) {
        const Solution3 r = Solve3Equations(c.a, c.b, c.c, 1, 2, 3);
        EXPECT_TRUE(r.singular) << c.name;
        // A refused system must report all three unknowns as exactly 0, not leftovers from a
        // partial solve.
        EXPECT_EQ(r.a, 0) << c.name;
        EXPECT_EQ(r.b, 0) << c.name;
        EXPECT_EQ(r.C, 0) << c.name;
    }
}

struct AltAzCase {
    std::string name;
    double ha, dec, lat;
    double alt, az;  // az from south through west
};

TEST(AltAzimuth, KnownPlacesAtBothPoles) {
    // At latitude 45 the north pole stands 45 degrees up, due north (az 180 in this convention),
    // whatever the hour angle. From latitude -45 the south pole stands due south (az 0).
    const AltAzCase cases[] = {
        {"north pole", 7, 90, 45, 45, 180},
        {"west point", 6, 0, 45, 0, 90},
        {"meridian south of the zenith", 0, 0, 45, 45, 0},
        {"meridian north of the zenith", 0, 60, 45, 75, 180},
        {"a published place", 3, 20, 45, 45.3727, 71.0610},
        {"south pole from the south", 3, -90, -45, 45, 0},
        {"meridian north of a southern zenith", 0, 0, -45, 45, 180},
    };
    for (const auto& c : cases) {
        const AltAz got = EquatorialToAltAz(c.ha, c.dec, c.lat);
        EXPECT_NEAR(got.Alt, c.alt, 5e-5) << c.name;
        EXPECT_NEAR(got.Az, c.az, 5e-5) << c.name;
    }
    // Just west of the meridian the azimuth has only begun to grow.
    EXPECT_LT(EquatorialToAltAz(0.001, 0, 45).Az, 0.1);

    // Feeding the published place back must return 3 h and Dec 20 within 5e-5, the precision of
    // its four-place values.
    const HourAngleDec back = AltAzToEquatorial(45.3727, 71.0610, 45);
    EXPECT_NEAR(back.ha, 3.0, 5e-5);
    EXPECT_NEAR(back.Dec, 20.0, 5e-5);
}

TEST(AltAzimuth, AgreesWithErfaAndRoundTripsOverAGridInBothHemispheres) {
    int checked = 0;
    for (double lat : {-70.0, -45.0, -10.0, 10.0, 45.0, 70.0}) {
        // The hour angle takes 16 values from -11.5 to 11 and Dec takes 9, so the six latitudes
        // give 864 points before the near-zenith skip.
        for (double ha = -11.5; ha <= 12; ha += 1.5) {
            for (double dec = -80; dec <= 80; dec += 20) {
                const std::string where = "lat " + std::to_string(lat) + " ha " +
                                          std::to_string(ha) + " dec " + std::to_string(dec);
                double azNorthEast = 0, el = 0;
                // ERFA works in radians, with hours times π/12, and it measures azimuth from north
                // through east.
                eraHd2ae(ha * ERFA_DPI / 12, dec * ERFA_DD2R, lat * ERFA_DD2R, &azNorthEast, &el);
                if (std::fabs(el * ERFA_DR2D) > 85) continue;  // azimuth meaningless near zenith
                const AltAz got = EquatorialToAltAz(ha, dec, lat);
                EXPECT_NEAR(got.Alt, el * ERFA_DR2D, 1e-9) << where;
                // Subtracting π moves ERFA's azimuth to the south-through-west convention: east,
                // 90 from north, becomes -90, which eraAnp wraps to 270.
                const double wantAz = eraAnp(azNorthEast - ERFA_DPI) * ERFA_DR2D;
                EXPECT_NEAR(std::remainder(got.Az - wantAz, 360.0), 0, 1e-9) << where;

                const HourAngleDec back = AltAzToEquatorial(got.Alt, got.Az, lat);
                // The remainder on 24 lets the round trip return the hour angle a whole day away,
                // for example -12.5 for 11.5.
                EXPECT_NEAR(std::remainder(back.ha - ha, 24.0), 0, 1e-9) << where;
                EXPECT_NEAR(back.Dec, dec, 1e-9) << where;
                ++checked;
            }
        }
    }
    // The bound of 400 from 864 makes sure the zenith skip has not quietly dropped most of the
    // grid.
    EXPECT_GT(checked, 400);
}

TEST(SkyToScope, NoErrorReadsTheSkyAndTheTruePoleReadsTheErrorAway) {
    // A perfectly aligned mount reads every position as it is, across 0 h too.
    for (double ra : {0.2, 6.0, 13.5, 23.9}) {
        for (double dec : {-60.0, 0.0, 45.0}) {
            // With the last two arguments zero the mount has no error. The remainder accepts 23.9
            // h coming back as -0.1 h.
            const ScopePosition p = TransformCoordinatesFromSkyToScope(ra, dec, 0.5, 0, 0);
            EXPECT_NEAR(std::remainder(p.ScopeRA - ra, 24.0), 0, 1e-9);
            EXPECT_NEAR(p.ScopeDec, dec, 1e-9);
        }
    }
    // The celestial pole lies rho from the mount's axis: it reads 90 - rho in any direction.
    for (double theta : {0.0, 30.0, 135.0, 250.0}) {
        const ScopePosition p = TransformCoordinatesFromSkyToScope(3, 90, 7, 1.5, theta);
        EXPECT_NEAR(p.ScopeDec, 88.5, 1e-9) << theta;
    }
}

struct MatrixCase {
    std::string name;
    double h, v, roll1, roll2;
    ScaleMatrix want;
};

// The rotation angle is the mean of the two rolls, and the matrix is [[h cos r, -v sin r], [h sin
// r, v cos r]]. At r = 90 this gives {0, -v, h, 0}, and a negative h flips the sign of the first
// column only.
TEST(ImageScale, ScaleMatrixFromRollTurnsByTheMeanRoll) {
    const double c40 = std::cos(40 * ERFA_DD2R), s40 = std::sin(40 * ERFA_DD2R);
    const MatrixCase cases[] = {
        {"no roll", 0.001, 0.002, 0, 0, {0.001, 0, 0, 0.002}},
        {"quarter turn", 0.001, 0.002, 90, 90, {0, -0.002, 0.001, 0}},
        {"rolls of 30 and 50 average to 40",
         0.001,
         0.001,
         30,
         50,
         {0.001 * c40, -0.001 * s40, 0.001 * s40, 0.001 * c40}},
        {"mirrored image", -0.001, 0.001, 0, 0, {-0.001, 0, 0, 0.001}},
    };
    for (const auto& c : cases) {
        const ScaleMatrix m = ScaleMatrixFromRoll(c.h, c.v, c.roll1, c.roll2);
        EXPECT_NEAR(m.M11, c.want.M11, 1e-15) << c.name;
        EXPECT_NEAR(m.M12, c.want.M12, 1e-15) << c.name;
        EXPECT_NEAR(m.M21, c.want.M21, 1e-15) << c.name;
        EXPECT_NEAR(m.M22, c.want.M22, 1e-15) << c.name;
    }
}

TEST(ImageScale, PlateOffsetFromScaleShortensAnHourOfRaByTheCosine) {
    const ScaleMatrix unit{1, 0, 0, 1};
    struct Case {
        std::string name;
        double dRa, dDec, refDec;
        double x, y;
    };
    // With the unit matrix, x = 100 + 15·dRa·cos(refDec) and y = 200 + dDec. At Dec 60 this gives
    // 100 + 15·0.5 = 107.5, and at Dec -60 with dRa -1 it gives 92.5.
    const Case cases[] = {
        {"on the equator", 1, 2, 0, 115, 202},
        {"at Dec 60 an hour is half as long", 1, 2, 60, 107.5, 202},
        {"at Dec -60 too", -1, -2, -60, 92.5, 198},
        {"no offset", 0, 0, 75, 100, 200},
    };
    for (const auto& c : cases) {
        const auto p = PlateOffsetFromScale(c.dRa, c.dDec, c.refDec, 100, 200, unit);
        ASSERT_TRUE(p) << c.name;
        EXPECT_NEAR(p->X, c.x, 1e-9) << c.name;
        EXPECT_NEAR(p->Y, c.y, 1e-9) << c.name;
    }
}

TEST(ImageScale, PlateOffsetInvertsTheMatrixOfARolledMirroredCamera) {
    // A pixel offset taken to the sky by the matrix, then expressed as RA and Dec offsets at
    // Dec 60, comes back to the same pixel.
    const ScaleMatrix m = ScaleMatrixFromRoll(-0.0005, 0.0005, 33, 35);
    const double refDec = 60;
    for (const auto& [dx, dy] : {std::pair{120.0, -45.0}, std::pair{-300.0, 210.0}}) {
        const double east = m.M11 * dx + m.M12 * dy;  // degrees of arc
        const double north = m.M21 * dx + m.M22 * dy;
        // Dividing by 15·cos(refDec) turns degrees of arc east into hours of RA at that
        // declination, undoing the cosine shortening checked above.
        const double dRaHours = east / (15 * std::cos(refDec * ERFA_DD2R));
        const auto p = PlateOffsetFromScale(dRaHours, north, refDec, 512, 384, m);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->X, 512 + dx, 1e-6);
        EXPECT_NEAR(p->Y, 384 + dy, 1e-6);
    }
}

TEST(ImageScale, ASingularMatrixPlacesNoTarget) {
    const ScaleMatrix cases[] = {
        {0, 0, 0, 0},
        {0.001, 0.002, 0.0005, 0.001},          // rank one
        {0.001, 0.002, 0.0005, 0.001 + 1e-16},  // rank one up to rounding
    };
    for (const auto& m : cases) EXPECT_FALSE(PlateOffsetFromScale(0.01, 0.1, 10, 0, 0, m));
}

}  // namespace
