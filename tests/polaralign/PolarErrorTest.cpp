// The polar error from three plates: the rotation's own inverse check on positions of date,
// the degenerate geometries and their reasons, the log lines, and an independent mount built
// with ERFA whose misalignment the computation must recover from J2000 solves.

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "polaralign/core/PolarError.h"
#include "tests/polaralign/MisalignedMount.h"

using namespace brindlecourt;

namespace {

constexpr double kArcsec = 1.0 / 3600;

// The sky position a mount with the given polar error points at when it sits at mount hour
// angle haHours and declination decDeg: the transpose of the sky-to-mount rotation.
HourAngleDec SkyOfMount(double haHours, double decDeg, double rhoDeg, double thetaDeg) {
    const double rho = rhoDeg * ERFA_DD2R, theta = thetaDeg * ERFA_DD2R;
    const double alpha = std::asin(std::cos(theta) * std::sin(rho));
    const double beta = std::atan2(std::sin(rho) * std::sin(theta), std::cos(rho));
    const double ca = std::cos(alpha), sa = std::sin(alpha), cb = std::cos(beta),
                 sb = std::sin(beta);
    const double R[3][3] = {{ca, sa * sb, -sa * cb}, {0, cb, sb}, {sa, -ca * sb, ca * cb}};
    const double h = haHours * ERFA_DPI / 12, d = decDeg * ERFA_DD2R;
    const double v[3] = {std::cos(h) * std::cos(d), std::sin(h) * std::cos(d), std::sin(d)};
    double s[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) s[i] += R[k][i] * v[k];  // transposed
    return {std::atan2(s[1], s[0]) * 12 / ERFA_DPI, std::asin(s[2]) * ERFA_DR2D};
}

TEST(PolarErrorOfDate, RecoversTheRotationItWasBuiltFrom) {
    struct Case {
        std::string name;
        double mountDec;
        std::array<double, 3> mountHa;
        double rho, theta;
        double readingDecOffset = 0.2;
    };
    const Case cases[] = {
        {"Dec 40, an hour apart", 40, {-1, 0, 1}, 1, 30},
        {"Dec -40 takes the pointing's sign from the pole", -40, {-1, 0, 1}, 1, 30},
        {"past six hours", 55, {-8, -2, 7}, 0.5, 200},
        {"across 0 h", 70, {23, 0.5, 2}, 2, 300},
        // A mount synced on a star near the equator: its own Dec is off the star's by the
        // axis error, so the pointing lies on or next to the mount's equator.
        {"on the mount's equator, read 2 degrees north", 0, {-2, 0, 2}, 2, 0, 2},
        {"just north of the mount's equator", 0.3, {-2, 0, 2}, 2, 180, -1.8},
        {"just south of the mount's equator", -0.3, {-4, -2, 0}, 2, 90, 2.3},
    };
    for (const auto& c : cases) {
        std::array<HourAngleDec, 3> plates;
        std::array<double, 3> scopeHa;
        for (int i = 0; i < 3; ++i) {
            plates[i] = SkyOfMount(c.mountHa[i], c.mountDec, c.rho, c.theta);
            scopeHa[i] = NormalizeHours(c.mountHa[i] + 0.1);
        }
        const PolarError e =
            PolarErrorFromHourAngles(plates, scopeHa, c.mountDec + c.readingDecOffset);
        ASSERT_FALSE(e.Bad()) << c.name << ": " << PolarErrorReasonText(e.reason);
        EXPECT_NEAR(e.ErrorAmplitude, c.rho, 1e-6) << c.name;
        EXPECT_NEAR(e.ErrorAngle, c.theta, 1e-6) << c.name;
        EXPECT_NEAR(e.OffsetRA, 0.1, 1e-6) << c.name;
        EXPECT_NEAR(e.OffsetDec, c.readingDecOffset, 1e-6) << c.name;
        EXPECT_LT(e.plateMisfitDeg, 1e-9) << c.name;
    }
}

TEST(PolarErrorOfDate, PlatesWhereTheMountSaysGiveNoError) {
    for (double dec : {35.0, -50.0, 80.0}) {
        std::array<HourAngleDec, 3> plates;
        const std::array<double, 3> ha{22.5, 1.0, 4.0};
        for (int i = 0; i < 3; ++i) plates[i] = {ha[i], dec};
        const PolarError e = PolarErrorFromHourAngles(plates, ha, dec);
        ASSERT_FALSE(e.Bad()) << dec;
        EXPECT_NEAR(e.ErrorAmplitude, 0, 1e-6) << dec;
        EXPECT_NEAR(e.OffsetRA, 0, 1e-9) << dec;
        EXPECT_NEAR(e.OffsetDec, 0, 1e-6) << dec;
    }
}

// Plates whose sky directions are given as direction cosines (l, m, N).
HourAngleDec PlateFromCosines(double l, double m, double N) {
    return {-std::atan2(m, l) * 12 / ERFA_DPI, std::asin(N) * ERFA_DR2D};
}

// Plates that leave the first system with no hour-angle offset and give the second system
// the coefficients (A, B, C) at the mount hour angles.
std::array<HourAngleDec, 3> PlatesWithCoefficients(const std::array<double, 3>& haHours,
                                                   double scopeDec, double A, double B, double C) {
    std::array<HourAngleDec, 3> p;
    for (int i = 0; i < 3; ++i) {
        const double h = haHours[i] * ERFA_DPI / 12;
        const double N = A * std::cos(h) + B * std::sin(h) + C;
        const double l = 0.3 * std::cos(-h) * std::cos(scopeDec * ERFA_DD2R);
        p[i] = PlateFromCosines(l, std::sqrt(1 - l * l - N * N), N);
    }
    return p;
}

TEST(PolarErrorOfDate, DegenerateGeometryIsABadSolutionWithItsReason) {
    struct Case {
        std::string name;
        std::array<HourAngleDec, 3> plates;
        std::array<double, 3> scopeHa;
        double scopeDec;
        PolarErrorReason want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 3> spread{-1, 0, 1};
    const std::array<double, 3> negRootHa{-4, 8, 170.0 / 15};
    const std::array<double, 3> negDiscHa{8, 200.0 / 15, 20};
    std::array<HourAngleDec, 3> offCircle{SkyOfMount(-1, 40, 1, 30), SkyOfMount(0, 40, 1, 30),
                                          SkyOfMount(1, 40, 1, 30)};
    offCircle[1].ha += 1;  // 15 degrees of hour angle
    const Case cases[] = {
        {"on the equator",
         {{{-1, 0}, {0, 0}, {1, 0}}},
         spread,
         0,
         PolarErrorReason::DeclinationNearEquator},
        {"reading just off the equator",
         {{SkyOfMount(-1, 0, 1, 30), SkyOfMount(0, 0, 1, 30), SkyOfMount(1, 0, 1, 30)}},
         spread,
         0.2,
         PolarErrorReason::DeclinationNearEquator},
        {"equal hour angles",
         {{{1, 40}, {1, 40}, {1, 40}}},
         {1, 1, 1},
         40,
         PolarErrorReason::HourAnglesTooClose},
        {"a degree of hour angle in all",
         {{{1, 40}, {1.033, 40}, {1.067, 40}}},
         {1, 1.033, 1.067},
         40,
         PolarErrorReason::HourAnglesTooClose},
        {"mount at the pole",
         {{{-1, 89}, {0, 89}, {1, 89}}},
         spread,
         90,
         PolarErrorReason::SingularSystem},
        {"plates that no rotation makes",
         {{{1, 80}, {2, -80}, {3, 80}}},
         spread,
         40,
         PolarErrorReason::CoefficientOutOfRange},
        {"no real root", PlatesWithCoefficients(negDiscHa, 40, 0.5, 0.5, 0.6), negDiscHa, 40,
         PolarErrorReason::NegativeDiscriminant},
        {"negative roots", PlatesWithCoefficients(negRootHa, 40, 0.95, 0.95, 0.1), negRootHa, 40,
         PolarErrorReason::NegativeRoot},
        {"a plate off the mount's circle", offCircle, spread, 40,
         PolarErrorReason::PlatesNotReproduced},
        {"not a number",
         {{{-1, nan}, {0, 40}, {1, 40}}},
         spread,
         40,
         PolarErrorReason::InputNotANumber},
    };
    for (const auto& c : cases) {
        const PolarError e = PolarErrorFromHourAngles(c.plates, c.scopeHa, c.scopeDec);
        EXPECT_EQ(e.reason, c.want) << c.name << ": got " << PolarErrorReasonText(e.reason);
        EXPECT_TRUE(e.Bad()) << c.name;
        EXPECT_EQ(e.ErrorAmplitude, 0) << c.name;
        EXPECT_EQ(e.ErrorAngle, 0) << c.name;
        EXPECT_EQ(e.OffsetDec, 0) << c.name;
        const auto lines = PolarErrorLogLines(e);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(PolarErrorReasonText(c.want)), std::string::npos) << lines[0];
    }
}

TEST(PolarErrorOfDate, LogsThePoleAndItsTwoAngles) {
    // A pole 1 degree from the axis towards 30 degrees: its components along the mount's
    // meridian and east are sin 1 cos 30 and sin 1 sin 30, the far side of the axis.
    std::array<HourAngleDec, 3> plates;
    std::array<double, 3> ha{-1, 0, 1};
    for (int i = 0; i < 3; ++i) plates[i] = SkyOfMount(ha[i], 40, 1, 30);
    const PolarError e = PolarErrorFromHourAngles(plates, ha, 40);
    ASSERT_FALSE(e.Bad());
    const auto lines = PolarErrorLogLines(e);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "A = -0.0151  C = 0.9998  Theta = 0.0151");
    EXPECT_EQ(lines[1], "Gamma = -0.0087");
}

// ---- The independent mount --------------------------------------------------------------

struct ModelCase {
    std::string name;
    double lat, lon;
    double mountDec;
    double firstHa, stepDeg;  // mount hour angles: first, first + step, first + 2 step
    double altErrArcmin, azErrArcmin;
    bool refraction = true;
    double twistDeg = 0;
    double startLst = -1;  // when set, the longitude puts the first plate at this sidereal time
    // The mount synced on the first plate, as a user aims it at a star: the plate lies at
    // mountDec on the sky and the mount reads where the plate is. Otherwise the mount's own
    // Dec is mountDec and its readings are off by 0.1 h and 0.2 degrees.
    bool synced = false;
};

double JulianDateOf(int y, int mo, int d, int h, int mi) {
    return *UtcJulianDate(y, mo, d, h, mi, 0);
}

struct ModelResult {
    PolarError error;
    double worstAltitudeDeg = 0;     // lowest plate altitude
    double readingDecOffsetDeg = 0;  // the mount's Dec reading minus its own Dec
};

ModelResult RunModel(const ModelCase& c) {
    kvtest::MisalignedMountSetup setup;
    setup.site = {c.lat, c.lon, 350};
    const double t0 = JulianDateOf(2026, 3, 14, 21, 0);
    if (c.startLst >= 0) {
        const double lst0 = kvtest::ApparentSiderealHours(t0, 0);
        setup.site.eastLongitudeDeg = std::remainder((c.startLst - lst0) * 15, 360.0);
    }
    setup.atmosphere = StandardAtmosphere(setup.site.heightM);
    if (!c.refraction) setup.atmosphere.pressureHpa = 0;
    setup.altErrorDeg = c.altErrArcmin / 60;
    setup.azErrorDeg = c.azErrArcmin / 60;
    setup.twistDeg = c.twistDeg;
    const kvtest::MisalignedMount mount(setup);

    ModelResult out;
    out.worstAltitudeDeg = 90;
    double mountDec = c.mountDec, haOffset = 0.1;
    out.readingDecOffsetDeg = 0.2;
    if (c.synced) {
        for (int pass = 0; pass < 3; ++pass)
            mountDec += c.mountDec - mount.Expose(c.firstHa, mountDec, t0).observedDecDeg;
        haOffset =
            NormalizeHourAngle(mount.Expose(c.firstHa, mountDec, t0).observedHaHours - c.firstHa);
        out.readingDecOffsetDeg = c.mountDec - mountDec;
    }
    std::array<PlateMeasurement, 3> plates;
    for (int i = 0; i < 3; ++i) {
        const double ha = c.firstHa + i * c.stepDeg / 15;
        const double t = t0 + i * 4.0 / 1440;  // a slew, a settle and an exposure apart
        const kvtest::SimulatedPlate s = mount.Expose(ha, mountDec, t);
        double az = 0, el = 0;
        eraHd2ae(s.observedHaHours * ERFA_DPI / 12, s.observedDecDeg * ERFA_DD2R, c.lat * ERFA_DD2R,
                 &az, &el);
        out.worstAltitudeDeg = std::min(out.worstAltitudeDeg, el * ERFA_DR2D);
        plates[i].ScopeHA = NormalizeHours(ha + haOffset);
        plates[i].SolvedRA = s.solvedRaHours;
        plates[i].Dec = s.solvedDecDeg;
        plates[i].utcJulianDate = s.utcJulianDate;
        plates[i].siderealTimeHours = s.siderealTimeHours;
    }
    out.error = PolarErrorFromPlates(plates, mountDec + out.readingDecOffsetDeg, setup.site,
                                     setup.atmosphere);
    return out;
}

const ModelCase kModelCases[] = {
    // name, lat, lon, Dec, first HA, step, alt err ', az err ', refraction, twist, lst
    {"north Dec 30, steps of 90", 45, 10, 30, -6, 90, 1, -1},
    {"north Dec 60, steps of 15, 2 degrees", 52, -2, 60, -1, 15, 120, 90},
    {"north Dec 85, steps of 45", 40, 100, 85, -3, 45, -30, 45, true, 25},
    {"north past six hours", 45, 10, 60, -7, 90, 20, -45, true, -12},
    {"north without refraction", 45, 10, 45, -2, 30, -90, 60, false},
    {"north low plates", 35, -110, 30, -5.5, 82.5, 45, 30},
    {"north crossing 24 h", 48, 0, 50, -1.5, 15, 10, -12, true, 0, 23.95},
    {"north plates nearer the pole than the error", 45, 10, 89, -6, 90, 90, 72},
    {"north aligned", 45, 10, 40, -2, 30, 0, 0},
    {"south Dec -30, steps of 90", -33, 151, -30, -6, 90, -1, 1},
    {"south Dec -60, steps of 15, 2 degrees", -45, 20, -60, -1, 15, -120, 60, true, 40},
    {"south Dec -85, steps of 45", -30, -70, -85, -3, 45, 30, -45},
    {"south past six hours", -40, 150, -60, -7, 90, -20, 45, true, 8},
    {"south without refraction", -33, 151, -45, -2, 30, 90, -60, false},
    {"south crossing 24 h", -35, 0, -50, -1.5, 15, -10, 12, true, 0, 23.95},
    {"south plates nearer the pole than the error", -33, 151, -89, -6, 90, -80, -90},
    {"south aligned", -33, 151, -40, -2, 30, 0, 0},
};

TEST(PolarErrorFromSolves, RecoversTheAxisOfAnIndependentMount) {
    double worst = 0;
    std::string worstName;
    for (const auto& c : kModelCases) {
        const ModelResult r = RunModel(c);
        ASSERT_GT(r.worstAltitudeDeg, 15) << c.name << ": the case itself looks below the sky";
        ASSERT_FALSE(r.error.Bad()) << c.name << ": " << PolarErrorReasonText(r.error.reason);
        const double dAlt = (r.error.altitudeErrorDeg - c.altErrArcmin / 60) / kArcsec;
        const double dAz = (r.error.azimuthErrorDeg - c.azErrArcmin / 60) / kArcsec;
        const double dDec = (r.error.OffsetDec - r.readingDecOffsetDeg) / kArcsec;
        EXPECT_LT(std::fabs(dAlt), 30) << c.name << ": altitude error off by " << dAlt << "\"";
        EXPECT_LT(std::fabs(dAz), 30) << c.name << ": azimuth error off by " << dAz << "\"";
        EXPECT_LT(std::fabs(dDec), 30) << c.name << ": Dec offset off by " << dDec << "\"";
        for (double d : {dAlt, dAz}) {
            if (std::fabs(d) > worst) {
                worst = std::fabs(d);
                worstName = c.name;
            }
        }
        if (c.altErrArcmin == 0 && c.azErrArcmin == 0) {
            EXPECT_LT(r.error.ErrorAmplitude / kArcsec, 0.01) << c.name;
        }
    }
    std::printf("worst recovery: %.6f arcsec (%s)\n", worst, worstName.c_str());
}

// The band near the celestial equator at northern and southern sites, with the plates on
// both sides of it: the mount synced on the first plate as a user aims it at a star, so its
// own Dec lies off the plates' by up to the axis error, across the mount's equator when the
// error is larger than the plates' Dec.
std::vector<ModelCase> EquatorBandCases() {
    std::vector<ModelCase> cases;
    for (double lat : {33.0, -33.0, 50.0, -50.0})
        for (int dec = -10; dec <= 10; dec += 2)
            for (double step : {15.0, 30.0, 60.0})
                for (double err : {5.0, 30.0, 120.0})
                    for (int alt = -1; alt <= 1; ++alt)
                        for (int az = -1; az <= 1; ++az) {
                            if (alt == 0 && az == 0) continue;
                            char name[96];
                            std::snprintf(
                                name, sizeof name,
                                "site %+.0f, Dec %+d, steps of %.0f, alt %+.0f' az %+.0f'", lat,
                                dec, step, alt * err, az * err);
                            ModelCase c{name,       lat,  151,       double(dec),
                                        -step / 15, step, alt * err, az * err};
                            c.synced = true;
                            cases.push_back(c);
                        }
    return cases;
}

// Every case of the band recovers the axis; Dec 0 itself cannot be read. The worst case of
// each Dec is printed.
TEST(PolarErrorFromSolves, NearTheEquatorRecoversTheAxisOrNamesWhyNot) {
    struct Worst {
        int cases = 0, bad = 0;
        double arcsec = 0;
        std::string where;
    };
    std::map<int, Worst> byDec;
    for (const ModelCase& c : EquatorBandCases()) {
        const ModelResult r = RunModel(c);
        // Plates four hours out at Dec -10 from +50 stand 9 degrees up.
        ASSERT_GT(r.worstAltitudeDeg, 5) << c.name;
        Worst& w = byDec[int(c.mountDec)];
        ++w.cases;
        if (c.mountDec == 0) {
            EXPECT_EQ(r.error.reason, PolarErrorReason::DeclinationNearEquator) << c.name;
            ++w.bad;
            continue;
        }
        ASSERT_FALSE(r.error.Bad()) << c.name << ": " << PolarErrorReasonText(r.error.reason);
        const double dAlt = (r.error.altitudeErrorDeg - c.altErrArcmin / 60) / kArcsec;
        const double dAz = (r.error.azimuthErrorDeg - c.azErrArcmin / 60) / kArcsec;
        EXPECT_LT(std::fabs(dAlt), 30) << c.name << ": altitude error off by " << dAlt << "\"";
        EXPECT_LT(std::fabs(dAz), 30) << c.name << ": azimuth error off by " << dAz << "\"";
        const double worst = std::max(std::fabs(dAlt), std::fabs(dAz));
        if (worst >= w.arcsec) {
            w.arcsec = worst;
            w.where = c.name;
        }
    }
    std::printf("| Dec | cases | bad | worst recovery | case |\n");
    for (const auto& [dec, w] : byDec) {
        if (w.bad > 0)
            std::printf("| %+d | %d | %d | - | %s |\n", dec, w.cases, w.bad,
                        PolarErrorReasonText(PolarErrorReason::DeclinationNearEquator).c_str());
        else
            std::printf("| %+d | %d | 0 | %.3f\" | %s |\n", dec, w.cases, w.arcsec,
                        w.where.c_str());
    }
}

TEST(PolarErrorFromSolves, StandardAtmosphereThinsWithHeight) {
    EXPECT_NEAR(StandardAtmosphere(0).pressureHpa, 1013.25, 1e-9);
    // An isothermal atmosphere at 10 C has a scale height of 29.3 m/K * 283.15 K = 8296 m.
    EXPECT_NEAR(StandardAtmosphere(8296.295).pressureHpa, 1013.25 / std::exp(1.0), 1e-3);
    const Atmosphere a = StandardAtmosphere(1000);
    EXPECT_EQ(a.temperatureC, 10);
    EXPECT_EQ(a.relativeHumidity, 0.5);
    EXPECT_EQ(a.wavelengthUm, 0.55);
}

TEST(ObservedPlaces, TheJ2000PoleHasMovedAndLowPlacesAreLifted) {
    const double t = JulianDateOf(2026, 3, 14, 21, 0);
    const ObservingSite site{45, 10, 350};
    Atmosphere noAir = StandardAtmosphere(site.heightM);
    noAir.pressureHpa = 0;

    // Precession carries the pole about 20.04" a year; 26.2 years after J2000 the old pole
    // lies that far from the pole of date (nutation and aberration add under 30").
    const auto pole = ObservedPlaceOfJ2000(0, 90, t, site, noAir);
    ASSERT_TRUE(pole);
    EXPECT_NEAR((90 - pole->decDeg) * 3600, 20.04 * 26.2, 30);

    // Refraction at about 20 degrees: Saemundsson's formula, scaled to the pressure.
    const Atmosphere air = StandardAtmosphere(site.heightM);
    double bestRa = 0, bestGap = 90;
    for (double ra = 0; ra < 24; ra += 0.05) {
        const auto p = ObservedPlaceOfJ2000(ra, 0, t, site, noAir);
        ASSERT_TRUE(p);
        if (std::fabs(p->altDeg - 20) < bestGap) {
            bestGap = std::fabs(p->altDeg - 20);
            bestRa = ra;
        }
    }
    const auto dry = ObservedPlaceOfJ2000(bestRa, 0, t, site, noAir);
    const auto wet = ObservedPlaceOfJ2000(bestRa, 0, t, site, air);
    ASSERT_TRUE(dry && wet);
    const double h = dry->altDeg;
    const double wantArcmin = 1.02 / std::tan((h + 10.3 / (h + 5.11)) * ERFA_DD2R) *
                              (air.pressureHpa / 1010.0) * (283.0 / (273.0 + air.temperatureC));
    EXPECT_NEAR((wet->altDeg - dry->altDeg) * 60, wantArcmin, 0.05 * wantArcmin);
    EXPECT_NEAR(wet->azDeg, dry->azDeg, 1e-3) << "refraction only lifts";

    // The hour angle and the RA of date agree with the apparent sidereal time.
    const double lst = kvtest::ApparentSiderealHours(t, site.eastLongitudeDeg);
    EXPECT_NEAR(std::remainder(lst - wet->raHours - wet->haHours, 24.0) * 3600, 0, 0.01);

    EXPECT_FALSE(ObservedPlaceOfJ2000(0, 0, -1e6, site, noAir)) << "a date before any calendar";
}

}  // namespace

TEST(PolarErrorInput, ValuesOutsideWhatTheComputationIsMeantForAreNamed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lst, humidity, pressure, temperature, wavelength;
        const char* named;  // empty: within range
    } cases[] = {
        {0, 0, 0, -150, 0.3, ""},
        {24, 1, 1100, 200, 20, ""},
        {12, 0.5, 1013.25, 10, 0.55, ""},
        {24.5, 0.5, 1013, 10, 0.55, "plate 2 sidereal time 24.5 h (0 to 24)"},
        {-1, 0.5, 1013, 10, 0.55, "plate 2 sidereal time -1 h (0 to 24)"},
        {nan, 0.5, 1013, 10, 0.55, "plate 2 sidereal time nan h (0 to 24)"},
        {12, 1.5, 1013, 10, 0.55, "relative humidity 1.5 (0 to 1)"},
        {12, -0.1, 1013, 10, 0.55, "relative humidity -0.1 (0 to 1)"},
        {12, 0.5, 1200, 10, 0.55, "pressure 1200 hPa (0 to 1100)"},
        {12, 0.5, -5, 10, 0.55, "pressure -5 hPa (0 to 1100)"},
        {12, 0.5, 1013, -273, 0.55, "temperature -273 C (-150 to 200)"},
        {12, 0.5, 1013, 1e6, 0.55, "temperature 1e+06 C (-150 to 200)"},
        {12, 0.5, 1013, 10, 0, "wavelength 0 um (above 0)"},
        {12, 0.5, 1013, 10, -0.5, "wavelength -0.5 um (above 0)"},
    };
    for (const Case& c : cases) {
        std::array<PlateMeasurement, 3> plates{};
        plates[0].siderealTimeHours = 3;
        plates[1].siderealTimeHours = c.lst;
        plates[2].siderealTimeHours = 23.9;
        Atmosphere a;
        a.relativeHumidity = c.humidity;
        a.pressureHpa = c.pressure;
        a.temperatureC = c.temperature;
        a.wavelengthUm = c.wavelength;
        EXPECT_EQ(InputOutOfRange(plates, 60, a), c.named);
    }
}

TEST(PolarErrorInput, PlateAndMountValuesNoPlateCanHoldAreNamed) {
    // One value of plate 2 (or the mount's declination) changed from a run's plate; the
    // others stay within. A value past its range is no answer to compute on.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    enum Field { RA, Dec, HA, MountDec };
    const struct {
        Field field;
        double value;
        const char* named;  // empty: within range
    } cases[] = {
        {RA, 0, ""},
        {RA, 24, ""},
        {Dec, -90, ""},
        {Dec, 90, ""},
        {HA, -24, ""},
        {HA, 24, ""},
        {HA, -3.5, ""},
        {MountDec, -90, ""},
        {MountDec, 90, ""},
        {RA, 1e300, "plate 2 solved RA 1e+300 h (0 to 24)"},
        {RA, -0.5, "plate 2 solved RA -0.5 h (0 to 24)"},
        {RA, nan, "plate 2 solved RA nan h (0 to 24)"},
        {Dec, 1e300, "plate 2 solved declination 1e+300 deg (-90 to 90)"},
        {Dec, -90.5, "plate 2 solved declination -90.5 deg (-90 to 90)"},
        {Dec, inf, "plate 2 solved declination inf deg (-90 to 90)"},
        {HA, 1e300, "plate 2 mount hour angle 1e+300 h (-24 to 24)"},
        {HA, -25, "plate 2 mount hour angle -25 h (-24 to 24)"},
        {HA, nan, "plate 2 mount hour angle nan h (-24 to 24)"},
        {MountDec, 1e300, "mount declination 1e+300 deg (-90 to 90)"},
        {MountDec, -91, "mount declination -91 deg (-90 to 90)"},
        {MountDec, nan, "mount declination nan deg (-90 to 90)"},
    };
    for (const auto& c : cases) {
        std::array<PlateMeasurement, 3> plates{};
        for (int i = 0; i < 3; ++i) {
            plates[i].siderealTimeHours = 6;
            plates[i].SolvedRA = 4 + 2 * i;
            plates[i].Dec = 60;
            plates[i].ScopeHA = 2 - 2 * i;
        }
        double mountDec = 60;
        switch (c.field) {
            case RA:
                plates[1].SolvedRA = c.value;
                break;
            case Dec:
                plates[1].Dec = c.value;
                break;
            case HA:
                plates[1].ScopeHA = c.value;
                break;
            case MountDec:
                mountDec = c.value;
                break;
        }
        EXPECT_EQ(InputOutOfRange(plates, mountDec, StandardAtmosphere(0)), c.named)
            << c.field << " " << c.value;
    }
}

TEST(PolarErrorInput, SitesNoObserverCanStandAtAreNamed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        ObservingSite site;
        const char* named;  // empty: a site
    } cases[] = {
        {{51.5, -0.1, 45}, ""},
        {{-90, -180, -500}, ""},
        {{90, 180, 9000}, ""},
        {{95, 0, 0}, "site latitude 95 deg (-90 to 90)"},
        {{nan, 0, 0}, "site latitude nan deg (-90 to 90)"},
        {{40, 1e300, 0}, "site longitude 1e+300 deg (-180 to 180)"},
        {{40, -180.5, 0}, "site longitude -180.5 deg (-180 to 180)"},
        {{40, nan, 0}, "site longitude nan deg (-180 to 180)"},
        {{40, 10, 1e300}, "site height 1e+300 m (-500 to 9000)"},
        {{40, 10, -1e300}, "site height -1e+300 m (-500 to 9000)"},
        {{40, 10, 9001}, "site height 9001 m (-500 to 9000)"},
        {{40, 10, nan}, "site height nan m (-500 to 9000)"},
    };
    for (const auto& c : cases) EXPECT_EQ(SiteOutOfRange(c.site), c.named);
}
