#pragma once
// Julian dates of calendar instants and back (Meeus, Astronomical Algorithms, chapter 7).
// Dates up to 1582-10-04 are Julian-calendar dates, from 1582-10-15 on Gregorian ones.

#include <cstdint>
#include <optional>

namespace astro {

// A calendar instant; UTC wherever the programs use it.
struct CalendarInstant {
    int32_t year = 2000;
    int32_t month = 1;  // 1 to 12
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    double second = 0;  // with its fraction
};

// The Julian date of the instant (formula 7.1).
double JulianDate(const CalendarInstant& t);
// The same for an instant read from outside: empty for a date the calendar does not have
// (month, day of that month in its calendar, the ten days dropped in October 1582, hour,
// minute, or a second outside 0 to 60).
std::optional<double> JulianDateOfValidInstant(const CalendarInstant& t);

// Milliseconds since 1970-01-01 00:00 UTC as a Julian date.
double JulianDateOfUnixMs(double unixMs);

// A calendar date with the day's fraction in day (27.5 is noon of the 27th).
struct CalendarDate {
    int32_t year = 0;
    int32_t month = 0;
    double day = 0;
};

// The calendar date of a Julian date (the inverse of JulianDate). The whole day number is a
// 32-bit integer and the century, year and month counts are 16-bit ones, as the programs
// keep them: a date beyond their range raises Overflow (6).
CalendarDate CalendarDateOfJulianDate(double jd);

}  // namespace astro
