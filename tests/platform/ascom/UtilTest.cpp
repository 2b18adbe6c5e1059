// The utility object's sexagesimal text and its reading back, and the sidereal time of the
// astronomy library on the clock service.

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <string>

#include "platform/ascom/Astro32.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/core/VbError.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct TextCase {
    std::string name;
    std::string got, want;
};

TEST(UtilText, DefaultSeparatorsGiveTheTypedForm) {
    ascom::Util u;
    const TextCase cases[] = {
        {"degrees with a decimal", u.DegreesToDMS(12 + 30 / 60.0 + 15.5 / 3600, "d ", "m ", "s", 1),
         "12d 30m 15.5s"},
        {"degrees, defaults", u.DegreesToDMS(-33.5), "-33d 30m 00s"},
        {"hours, defaults", u.HoursToHMS(12.5), "12h 30m 00s"},
        {"hours with one decimal", u.HoursToHMS(0, "h ", "m ", "s", 1), "00h 00m 00.0s"},
        {"degrees as hours", u.DegreesToHMS(187.5), "12h 30m 00s"},
        {"degrees as hours, own separators", u.DegreesToHMS(15.0 + 15.0 / 3600, " ", " ", ""),
         "01 00 01"},
        {"seconds carry into the hours", u.HoursToHMS(23.9999999, ":", ":", "", 2), "24:00:00.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

struct ReadCase {
    std::string name;
    std::string text;
    double want;
};

TEST(UtilText, DmsToDegreesReadsTheTypedFormsAndWhatTheUtilityWrites) {
    const double v = 12 + 30 / 60.0 + 15.5 / 3600;
    const ReadCase cases[] = {
        {"typed form", "12d 30m 15.5s", v},
        {"typed form, south", "-12d 30m 15.5s", -v},
        {"typed form, north sign", "+12d 30m 15.5s", v},
        {"sign apart", "- 33 30", -33.5},
        {"colons", "12:30:15.5", v},
        {"marks", "12\xC2\xB0 30' 15.5\"", v},
        {"degrees only", "  45  ", 45},
        {"decimal degrees", "12.5", 12.5},
        {"hours text", "05h 07m 30s", 5.125},
        {"upper case units", "12D 30M", 12.5},
    };
    ascom::Util u;
    for (const auto& c : cases) EXPECT_NEAR(u.DMSToDegrees(c.text), c.want, 1e-9) << c.name;

    // Everything the utility writes reads back to the precision it shows.
    for (double x : {0.0, 0.25, -0.25, 47.123456, -105.26, 179.99, -89.999, 359.5}) {
        for (int decimals : {0, 1, 3}) {
            const double tolerance = 0.5 * std::pow(10.0, -decimals) / 3600 + 1e-12;
            EXPECT_NEAR(u.DMSToDegrees(u.DegreesToDMS(x, "d ", "m ", "s", decimals)), x, tolerance)
                << x;
            EXPECT_NEAR(u.DMSToDegrees(u.DegreesToDMS(x, ":", ":", "", decimals)), x, tolerance)
                << x;
            EXPECT_NEAR(u.DMSToDegrees(u.DegreesToHMS(x)) * 15, x, 15 * 0.5 / 3600 + 1e-9) << x;
        }
    }
}

TEST(UtilText, DmsToDegreesRefusesWhatIsNotAnAngle) {
    ascom::Util u;
    const std::string texts[] = {
        "",    "   ",   "abc",  "12x", "1 2 3 4", "12..5",
        "--5", "12-30", "d 12", "-",   "N 45",    std::string(400, '9')};  // too long for a double
    for (const std::string& text : texts) {
        try {
            u.DMSToDegrees(text);
            ADD_FAILURE() << "\"" << text << "\" was read";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), vb::kErrTypeMismatch) << text;
        }
    }
}

double Hours(int h, int m, double s) {
    return h + m / 60.0 + s / 3600;
}

TEST(SiderealTime, AgreesWithThePublishedValueAndFollowsTheClock) {
    // At 2000 January 1 12h UT the mean sidereal time at Greenwich is 18h 41m 50.548s; the
    // apparent time is less by the equation of the equinoxes, then -0.86 s (nutation in
    // longitude -17.20" sin(125.04 deg) times cos(23.44 deg)).
    const double published = Hours(18, 41, 50.548 - 0.86);
    auto& clock = vb::Clock::Instance();
    clock.UseVirtualTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0, 0), Qt::UTC));
    EXPECT_NEAR(ascom::now_lst(0) * 3600, published * 3600, 1.0);
    EXPECT_DOUBLE_EQ(ascom::UtcJulianDateNow(), 2451545.0);
    // Fifteen degrees east is an hour later.
    EXPECT_NEAR(ascom::now_lst(15 * kPi / 180) - ascom::now_lst(0), 1.0, 1e-9);
    // An hour of clock time is 1.0027379 hours of sidereal time.
    clock.Advance(3600 * 1000.0);
    EXPECT_NEAR((ascom::now_lst(0) - published) * 3600, 1.0027379 * 3600, 0.5);
    EXPECT_NEAR(ascom::now_lst(-90 * kPi / 180), std::fmod(published + 1.0027379 + 18, 24.0),
                1.0 / 3600);
}

}  // namespace
