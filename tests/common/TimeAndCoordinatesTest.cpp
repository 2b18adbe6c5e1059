// modUtility's time and coordinate procedures and the NOVAS site: the program's entries on
// the virtual clock, the site made from the settings, and what they give without a site.

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <ctime>

#include "common/modNovas.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "platform/ascom/Platform.h"
#include "platform/vb/Clock.h"
#include "tests/support/FakeServices.h"

namespace {

// The second log line of a failed site; the first is the error text itself.
const QString kSiteFailure = "Could not create NOVAS Site, check observer site entry for errors!";

// Combines whole units, minutes and seconds: Sexa(33, 52, 0) = 33.8667. Only a as given carries a
// sign, so a negative angle is written as -Sexa(...).
double Sexa(double a, double b, double c) {
    return a + b / 60 + c / 3600;
}

// Seconds are split into whole seconds and milliseconds: 26.816 becomes 26 s and 816 ms. Anything
// finer than a millisecond is lost.
void SetClockUtc(int y, int mo, int d, int h, int mi, double s) {
    const int whole = static_cast<int>(s);
    vb::Clock::Instance().UseVirtualTime(QDateTime(
        QDate(y, mo, d), QTime(h, mi, whole, static_cast<int>((s - whole) * 1000)), Qt::UTC));
}

// Each test starts with a fresh NOVAS state and the virtual clock at one fixed UTC instant, so the
// times and places can be repeated. TearDown marks the three NOVAS components installed again,
// because one test removes them.
class TimeAndCoordinates : public ::testing::Test {
  protected:
    void SetUp() override {
        ascom::RegisterPlatform();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        ResetNovasState();
        SetClockUtc(2026, 3, 14, 21, 0, 0);
    }
    void TearDown() override {
        for (const char* id :
             {ascom::kNovasSiteProgId, ascom::kNovasStarProgId, ascom::kNovasEarthProgId})
            vb::ComponentFactory::Instance().SetInstalled(id, true);
        ResetNovasState();
        objAscomUtil.reset();
    }
    // A site from settings; the values not given stay empty.
    bool MakeSite(const QString& latitude, const QString& longitude, const QString& height = "",
                  const QString& temperature = "", const QString& pressure = "") {
        // All five settings are written on every call, empty ones included, so values from an
        // earlier site never carry over into this one.
        services.settings["SiteLatitude"] = latitude;
        services.settings["SiteLongitude"] = longitude;
        services.settings["SiteHeight"] = height;
        services.settings["SiteTemperature"] = temperature;
        services.settings["SitePressure"] = pressure;
        return CreateNovasSite(objNovasSite);
    }
    kvtest::FakeServices services;
};

// Blanks between sign, degrees, minutes and seconds are accepted: "- 71 05 30" gives -(71 + 5/60 +
// 30/3600) = -71.091667. An empty height or temperature gives 0.
TEST_F(TimeAndCoordinates, SiteFromTheSettings) {
    ASSERT_TRUE(MakeSite("+ 45 30 00", "- 71 05 30"));
    EXPECT_TRUE(boolNovasAvailable);
    EXPECT_NEAR(objNovasSite->Latitude(), 45.5, 1e-12);
    EXPECT_NEAR(objNovasSite->Longitude(), -71.091667, 1e-6);
    EXPECT_EQ(objNovasSite->Height(), 0);
    EXPECT_EQ(objNovasSite->Temperature(), 0);
    EXPECT_EQ(objNovasSite->pressure(), 1000);  // the empty pressure
    EXPECT_TRUE(services.log.isEmpty());

    // Trailing blanks are accepted, and height, temperature and pressure are read as decimals with
    // '.'.
    ASSERT_TRUE(MakeSite("-33 52 00", "+151 12 30  ", "58.5", "-3.5", "1002.25"));
    EXPECT_NEAR(objNovasSite->Latitude(), -Sexa(33, 52, 0), 1e-12);
    EXPECT_EQ(objNovasSite->Height(), 58.5);
    EXPECT_EQ(objNovasSite->Temperature(), -3.5);
    EXPECT_EQ(objNovasSite->pressure(), 1002.25);
}

TEST_F(TimeAndCoordinates, SiteEntriesThatCannotBeASite) {
    struct Case {
        const char* name;
        QString latitude, longitude;
    };
    const Case cases[] = {
        {"empty latitude", "", "- 71 05 30"},
        {"empty longitude", "+ 45 30 00", "   "},
        {"latitude that is no angle", "abc", "- 71 05 30"},
        {"latitude past the pole", "+ 95 00 00", "- 71 05 30"},
        {"longitude past 180", "+ 45 30 00", "+ 190 00 00"},
    };
    // A good site is made first, so each failure must also clear boolNovasAvailable and not merely
    // leave it false.
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeSite("+ 10 00 00", "+ 10 00 00")) << c.name;
        services.log.clear();
        EXPECT_FALSE(MakeSite(c.latitude, c.longitude)) << c.name;
        EXPECT_FALSE(boolNovasAvailable) << c.name;
        ASSERT_EQ(services.log.size(), 2) << c.name;
        EXPECT_EQ(services.log[1], kSiteFailure) << c.name;
        EXPECT_EQ(services.log[0], strErrorMessage) << c.name;
    }
    // The error's own words lead the report.
    MakeSite("+ 95 00 00", "0");
    EXPECT_TRUE(strErrorMessage.startsWith("NOVAS.Site error: Latitude 95 is outside -90 to 90"))
        << strErrorMessage.toStdString();
    EXPECT_TRUE(strErrorMessage.endsWith(" (5)"));
}

// With the components absent, site creation fails. GetTopocentricPlace returns false, leaves ra
// and dec as given and logs nothing.
TEST_F(TimeAndCoordinates, WithoutTheNovasObjects) {
    for (const char* id :
         {ascom::kNovasSiteProgId, ascom::kNovasStarProgId, ascom::kNovasEarthProgId})
        vb::ComponentFactory::Instance().SetInstalled(id, false);
    EXPECT_FALSE(NovasIsInstalled());
    EXPECT_FALSE(MakeSite("+ 45 30 00", "- 71 05 30"));
    EXPECT_FALSE(boolNovasAvailable);
    services.log.clear();
    double ra = 5, dec = 20;
    EXPECT_FALSE(GetTopocentricPlace(ra, dec));
    EXPECT_EQ(ra, 5);
    EXPECT_EQ(dec, 20);
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(TimeAndCoordinates, FoldsAndEdges) {
    struct Case {
        const char* name;
        double got;
        double want;
        double tolerance = 1e-9;
    };
    // CorrectDegree folds an angle into 0 up to but not including 360: -30 becomes 330, 725
    // becomes 5 and 360 becomes 0.
    double a = -30, b = 725, c = 360;
    CorrectDegree(a);
    CorrectDegree(b);
    CorrectDegree(c);
    double one = 1;
    // arcSin takes its argument by reference. At 1 it returns slightly less than pi/2 (checked
    // below), and the argument stays within 1e-9 of 1.
    const double asinOne = arcSin(one);
    // The hour angle is the sidereal time less the RA, and an empty sidereal time counts as 0.
    // GetHourAngle(-13) gives 13, folded into -12..12 as -11. GetHourAngle24(1) gives -1, folded
    // into 0..24 as 23.
    const Case cases[] = {
        {"CorrectDegree(-30)", a, 330},
        {"CorrectDegree(725)", b, 5},
        {"CorrectDegree(360)", c, 0},
        {"arcSin(1) just under pi/2", asinOne, 2 * std::atan(1.0), 1e-7},
        {"arcSin writes its 1 back", 1 - one, std::pow(9.0, -16)},
        // No site: the sidereal time is empty and counts as 0.
        {"hour angle of 13 h folds to -11 h", GetHourAngle(-13), -11},
        {"24-hour hour angle of -1 h folds to 23 h", GetHourAngle24(1), 23},
        {"Deg2Rad", Deg2Rad(180), 4 * std::atan(1.0)},
        {"Rad2Deg", Rad2Deg(std::atan(1.0)), 45},
    };
    for (const Case& k : cases) EXPECT_NEAR(k.got, k.want, k.tolerance) << k.name;
    EXPECT_LT(asinOne, 2 * std::atan(1.0));
    EXPECT_TRUE(LST().IsEmpty());
    EXPECT_TRUE(GetApparentSiderealTime().IsEmpty());
    EXPECT_TRUE(services.log.isEmpty());

    // Without a site the horizon conversions leave their outputs.
    double ra = 1, dec = 2, az = 3, alt = 4;
    Horizon2Equatorial(100, 30, ra, dec);
    Equatorial2Horizon(5, 20, az, alt);
    EXPECT_EQ(ra + dec + az + alt, 10);

    // Past +-1 the arcsine and arccosine log their error and give 0.
    double two = 2;
    EXPECT_EQ(arcSin(two), 0);
    EXPECT_EQ(arcCos(-2), 0);
    EXPECT_EQ(services.log,
              QStringList({"Error 5: Invalid procedure call or argument Function.arcSin",
                           "Error 5: Invalid procedure call or argument Functions.arcCos"}));
}

TEST_F(TimeAndCoordinates, JulianDateOfTheClockAndBack) {
    // 2000 January 1 at 12:00 UTC is JD 2451545.0. The last case is midnight, 2461113.5, plus 21 h
    // 0.25 s over 86400 s.
    SetClockUtc(2000, 1, 1, 12, 0, 0);
    EXPECT_DOUBLE_EQ(JulianDateNow(), 2451545.0);
    SetClockUtc(1957, 10, 4, 19, 26, 24);  // Meeus 7.a
    EXPECT_NEAR(JulianDateNow(), 2436116.31, 1e-8);
    SetClockUtc(2026, 3, 14, 21, 0, 0.25);
    EXPECT_NEAR(JulianDateNow(), 2461113.5 + (21 * 3600 + 0.25) / 86400, 1e-9);

    struct Case {
        double jd;
        QString text;
        double fraction;
    };
    // The text is " month day year" with a leading blank, and fraction counts the day from
    // midnight. A JD ending in .0 is noon, so 0.5; one ending in .75 is 06:00, so 0.25.
    const Case cases[] = {
        {2451545.0, " 1 1 2000", 0.5},
        {2436116.31, " 10 4 1957", 0.81},  // Meeus 7.c
        {1842713.0, " 1 27 333", 0.5},     // Meeus 7.d
        {2460369.75, " 2 29 2024", 0.25},
    };
    for (const Case& c : cases) {
        QString text;
        double fraction = -1;
        JulianDateToDate(c.jd, text, fraction);
        EXPECT_EQ(text, c.text) << c.jd;
        EXPECT_NEAR(fraction, c.fraction, 1e-8) << c.jd;
    }
}

TEST_F(TimeAndCoordinates, ApparentSiderealTimeAgreesWithErfa) {
    // ERFA takes the same instant from UTC to TAI to TT, and eraGst06a gives radians, turned into
    // hours by 12/pi. The difference is folded into ±12 h and must be within 0.05 s in every tenth
    // year from 1990 to 2050.
    ASSERT_TRUE(MakeSite("+ 45 30 00", "- 71 05 30"));
    for (int year = 1990; year <= 2050; year += 10) {
        SetClockUtc(year, 6, 21, 22, 45, 12.5);
        double d1 = 0, d2 = 0, tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
        eraDtf2d("UTC", year, 6, 21, 22, 45, 12.5, &d1, &d2);
        eraUtctai(d1, d2, &tai1, &tai2);
        eraTaitt(tai1, tai2, &tt1, &tt2);
        const double erfaHours = eraGst06a(d1, d2, tt1, tt2) * 12 / ERFA_DPI;
        const HoursOrEmpty gast = GetApparentSiderealTime();
        ASSERT_FALSE(gast.IsEmpty());
        EXPECT_NEAR(std::remainder(gast - erfaHours, 24) * 3600, 0, 0.05) << year;
        // The local time is the longitude's hours later, within 0 to 24.
        const double lst = LST();
        EXPECT_NEAR(std::remainder(lst - (erfaHours - 71.091667 / 15), 24) * 3600, 0, 0.05);
        EXPECT_GE(lst, 0);
        EXPECT_LE(lst, 24);
    }
}

TEST_F(TimeAndCoordinates, HorizonPlacesAtTheSite) {
    ASSERT_TRUE(MakeSite("+ 45 30 00", "- 71 05 30"));
    // The zenith is the latitude on the meridian.
    double ra = -1, dec = -1;
    // Altitude 90 is the zenith; its declination equals the site's latitude and its RA equals LST.
    Horizon2Equatorial(180, 90, ra, dec);
    EXPECT_NEAR(dec, 45.5, 1e-6);
    EXPECT_NEAR(std::remainder(ra - LST(), 24), 0, 1e-6);
    // A star there and back.
    const double starRa = std::fmod(LST() + 2.5, 24.0), starDec = 12;  // 2.5 h east
    double az = 0, alt = 0;
    Equatorial2Horizon(starRa, starDec, az, alt);
    EXPECT_LT(az, 180);
    EXPECT_GT(alt, 0);
    Horizon2Equatorial(az, alt, ra, dec);
    EXPECT_NEAR(std::remainder(ra - starRa, 24) * 3600, 0, 0.01);
    EXPECT_NEAR(dec, starDec, 1e-6);
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(TimeAndCoordinates, TopocentricPlaceOfThetaPersei) {
    // Meeus 23.a at 2028 November 13.19 TD, seen from a site without air (refraction asked for
    // by GetTopocentricPlace, but a pressure of 0 has none).
    ASSERT_TRUE(MakeSite("+ 00 00 00", "+ 00 00 00", "0", "10", "0"));
    SetClockUtc(2028, 11, 13, 4, 32, 26.816);  // 13.19 TD less 69.184 s
    const double years = (2462088.69 - 2451545.0) / 365.25;
    double ra = Sexa(2, 44, 11.986 + 0.03425 * years);
    double dec = Sexa(49, 13, 42.48 - 0.0895 * years);
    ASSERT_TRUE(GetTopocentricPlace(ra, dec));
    // The RA error is turned into arcseconds on the sky: hours × 15 × 3600 × cos(declination).
    // Both errors must be within 1 arcsecond.
    EXPECT_NEAR((ra - Sexa(2, 46, 14.390)) * 15 * 3600 * std::cos(49.35 * ERFA_DD2R), 0, 1.0);
    EXPECT_NEAR((dec - Sexa(49, 21, 7.45)) * 3600, 0, 1.0);

    // With air the star stands nearer the zenith.
    ASSERT_TRUE(MakeSite("+ 00 00 00", "+ 00 00 00", "0", "10", "1010"));
    double ra2 = Sexa(2, 44, 11.986), dec2 = Sexa(49, 13, 42.48), dry = dec2, dryRa = ra2;
    objNovasSite->Setpressure(0);
    ASSERT_TRUE(GetTopocentricPlace(dryRa, dry));
    objNovasSite->Setpressure(1010);
    ASSERT_TRUE(GetTopocentricPlace(ra2, dec2));
    double az = 0, alt = 0;
    Equatorial2Horizon(dryRa, dry, az, alt);
    ASSERT_GT(alt, 5);  // low in the north-west
    EXPECT_LT(AngularDistance(ra2, dec2, LST(), 0), AngularDistance(dryRa, dry, LST(), 0) - 60);
}

TEST_F(TimeAndCoordinates, UtcOffsetFromTheZoneRules) {
    struct Case {
        const char* zone;
        double want;
    };
    // 2026-06-21 01:00 UTC: Chatham Islands keep their standard +12:45 in the southern winter.
    const Case cases[] = {
        {"Etc/GMT+5", -5},         {"Asia/Kolkata", 5.5}, {"Pacific/Chatham", 12.75},
        {"Pacific/Tongatapu", 13}, {"Etc/GMT-14", 14},    {"America/St_Johns", -2.5},
    };
    // TZ is saved and put back at the end, and tzset makes the C library read it again after each
    // change. Etc/GMT+5 is UTC-5 by its POSIX-style sign. St Johns is on daylight time in June, so
    // it is -2.5.
    const QByteArray before = qgetenv("TZ");
    SetClockUtc(2026, 6, 21, 1, 0, 0);
    for (const Case& c : cases) {
        qputenv("TZ", c.zone);
        tzset();
        EXPECT_DOUBLE_EQ(GetUtcOffsetHours(), c.want) << c.zone;
    }
    if (before.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
}

}  // namespace
