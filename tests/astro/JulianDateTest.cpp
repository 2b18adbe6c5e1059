// Julian dates against Meeus's worked examples (Astronomical Algorithms, chapter 7).

#include <gtest/gtest.h>

#include "astro/core/JulianDate.h"
#include "platform/vb/core/VbError.h"

namespace {

using astro::CalendarDateOfJulianDate;
using astro::CalendarInstant;
using astro::JulianDate;

struct DateCase {
    const char* name;
    CalendarInstant instant;
    double jd;
};

// Each entry is checked both ways, to a Julian date and back. Midnight entries end in .5 because a
// Julian day starts at noon. The two 1582 entries sit one day apart although their calendar days
// differ by eleven.
const DateCase kDates[] = {
    {"J2000.0", {2000, 1, 1, 12, 0, 0}, 2451545.0},
    {"Meeus 7.a, Sputnik", {1957, 10, 4, 19, 26, 24}, 2436116.31},
    {"Meeus 7.b, Julian calendar", {333, 1, 27, 12, 0, 0}, 1842713.0},
    {"last Julian-calendar day", {1582, 10, 4, 0, 0, 0}, 2299159.5},
    {"first Gregorian day", {1582, 10, 15, 0, 0, 0}, 2299160.5},
    {"a leap day", {2024, 2, 29, 0, 0, 0}, 2460369.5},
    {"Meeus, 1988 January 27", {1988, 1, 27, 0, 0, 0}, 2447187.5},
    {"a millisecond past midnight", {2026, 3, 14, 0, 0, 0.001}, 2461113.5 + 0.001 / 86400},
};

TEST(JulianDate, PublishedExamples) {
    // The 1e-8 day tolerance is about 0.86 ms, so the last entry's millisecond (0.001 / 86400 ≈
    // 1.16e-8 day) is just large enough to be detected.
    for (const DateCase& c : kDates) EXPECT_NEAR(JulianDate(c.instant), c.jd, 1e-8) << c.name;
}

TEST(JulianDate, BackToTheCalendar) {
    // The day comes back with its fraction, for example 19:26:24 is 0.81 of a day, giving day
    // 4.81.
    const auto sputnik = CalendarDateOfJulianDate(2436116.31);  // Meeus 7.c
    EXPECT_EQ(sputnik.year, 1957);
    EXPECT_EQ(sputnik.month, 10);
    EXPECT_NEAR(sputnik.day, 4.81, 1e-8);
    const auto meeus7d = CalendarDateOfJulianDate(1842713.0);
    EXPECT_EQ(meeus7d.year, 333);
    EXPECT_EQ(meeus7d.month, 1);
    EXPECT_NEAR(meeus7d.day, 27.5, 1e-8);

    // Every date of the table comes back as it went in.
    for (const DateCase& c : kDates) {
        const auto d = CalendarDateOfJulianDate(c.jd);
        const CalendarInstant& t = c.instant;
        // The time of day is turned into a fraction of a day so it can be compared with the
        // fractional day returned: 12:00:00 gives (12 + 0 + 0) / 24 = 0.5.
        const double dayFraction = (t.hour + t.minute / 60.0 + t.second / 3600.0) / 24;
        EXPECT_EQ(d.year, t.year) << c.name;
        EXPECT_EQ(d.month, t.month) << c.name;
        EXPECT_NEAR(d.day, t.day + dayFraction, 1e-8) << c.name;
    }
}

TEST(JulianDate, CountsBeyondSixteenBitsOverflow) {
    // The year count is kept in 16 bits: some 30 000 years ahead it no longer fits.
    try {
        // A date about 30 000 years past J2000 must throw a VbError carrying the overflow number;
        // returning normally is reported as a failure.
        CalendarDateOfJulianDate(2451545.0 + 30000 * 365.25);
        ADD_FAILURE() << "no overflow";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), vb::kErrOverflow);
    }
}

TEST(JulianDate, OnlyInstantsTheCalendarHas) {
    struct Case {
        const char* name;
        CalendarInstant t;
        bool valid;
    };
    // The cases cover the Gregorian century rule, Julian leap years before the switch, the days
    // dropped in October 1582, month, day and hour ranges, and seconds below 61.
    const Case cases[] = {
        {"leap day of a leap year", {2024, 2, 29, 0, 0, 0}, true},
        {"leap day of a common year", {2023, 2, 29, 0, 0, 0}, false},
        {"1900 is no Gregorian leap year", {1900, 2, 29, 0, 0, 0}, false},
        {"but a Julian one would be", {1500, 2, 29, 0, 0, 0}, true},
        {"a dropped day of 1582", {1582, 10, 10, 0, 0, 0}, false},
        {"month 13", {2026, 13, 1, 0, 0, 0}, false},
        {"day 31 of April", {2026, 4, 31, 0, 0, 0}, false},
        {"hour 24", {2026, 4, 1, 24, 0, 0}, false},
        {"a leap second", {2016, 12, 31, 23, 59, 60.5}, true},
        {"second 61", {2016, 12, 31, 23, 59, 61}, false},
    };
    for (const Case& c : cases) {
        const auto jd = astro::JulianDateOfValidInstant(c.t);
        EXPECT_EQ(jd.has_value(), c.valid) << c.name;
        // A valid instant must give exactly what JulianDate computes unchecked.
        if (jd) {
            EXPECT_DOUBLE_EQ(*jd, JulianDate(c.t)) << c.name;
        }
    }
}

}  // namespace
