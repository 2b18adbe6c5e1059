/*
 * Converts calendar instants to Julian dates and back. JulianDate adds whole-day terms for the
 * year and the month to the day with its fraction, plus a Gregorian correction from 1582-10-15 on.
 * JulianDateOfValidInstant screens the fields before converting. CalendarDateOfJulianDate runs the
 * steps in reverse, with overflow-checked integer counts.
 */
#include "astro/core/JulianDate.h"

#include <cmath>

#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

namespace astro {
namespace {

// The Julian date of 1970-01-01 00:00 UTC.
constexpr double kJdUnixEpoch = 2440587.5;
constexpr double kMsPerDay = 86400000.0;
// The first whole Julian day number of the Gregorian calendar (1582-10-15).
constexpr double kFirstGregorianDay = 2299161;

// Also true for the dropped days 5 to 14 of October 1582; only JulianDateOfValidInstant turns
// those away.
bool IsGregorian(const CalendarInstant& t) {
    return t.year > 1582 || (t.year == 1582 && (t.month > 10 || (t.month == 10 && t.day > 4)));
}

// Int() of a value kept in a 16- or 32-bit integer: Overflow (6) when it does not fit.
int16_t WholeInt16(double v) {
    const double whole = vb::Int(v);
    if (!(whole >= -32768 && whole <= 32767)) vb::RaiseRuntimeError(vb::kErrOverflow);
    return static_cast<int16_t>(whole);
}
int32_t WholeInt32(double v) {
    const double whole = vb::Int(v);
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) vb::RaiseRuntimeError(vb::kErrOverflow);
    return static_cast<int32_t>(whole);
}

}  // namespace

double JulianDate(const CalendarInstant& t) {
    const double dayWithFraction = t.day + (t.hour + t.minute / 60.0 + t.second / 3600.0) / 24.0;
    // January and February count as months 13 and 14 of the year before.
    const int32_t y = t.month > 2 ? t.year : t.year - 1;
    const int32_t mo = t.month > 2 ? t.month : t.month + 12;
    const int32_t century = y / 100;  // truncating, as the formula has it
    // Example for 2000-01-01 12:00: y 1999, mo 13, century 19, gregorian -13. Then 2452653 + 428 +
    // 1.5 - 13 - 1524.5 gives 2451545.0.
    const int32_t gregorian = IsGregorian(t) ? 2 - century + century / 4 : 0;
    return vb::Int(365.25 * (y + 4716)) + vb::Int(30.6001 * (mo + 1)) + dayWithFraction +
           gregorian - 1524.5;
}

std::optional<double> JulianDateOfValidInstant(const CalendarInstant& t) {
    if (t.month < 1 || t.month > 12 || t.day < 1) return std::nullopt;
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian years follow the century rule and Julian years do not: 1900 is not a leap year,
    // but 1500 is.
    const bool leap = IsGregorian(t) ? (t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0))
                                     : t.year % 4 == 0;
    const int32_t daysInMonth = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day > daysInMonth) return std::nullopt;
    if (t.year == 1582 && t.month == 10 && t.day > 4 && t.day < 15) return std::nullopt;
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59) return std::nullopt;
    if (!(t.second >= 0 && t.second < 61)) return std::nullopt;  // 60.x: a leap second
    return JulianDate(t);
}

double JulianDateOfUnixMs(double unixMs) {
    // Example: 0 ms gives 2440587.5.
    return kJdUnixEpoch + unixMs / kMsPerDay;
}

CalendarDate CalendarDateOfJulianDate(double jd) {
    const int32_t z = WholeInt32(jd + 0.5);
    const double fraction = jd + 0.5 - z;
    int32_t a = z;
    if (z >= kFirstGregorianDay) {
        const int16_t alpha = WholeInt16((z - 1867216.25) / 36524.25);
        // Example for jd 2451545.0: z 2451545, alpha 15, a 2451558, b 2453082, c 6715, d 2452653,
        // e 14. That yields day 1.5, month 1, year 2000.
        a = z + 1 + alpha - static_cast<int32_t>(vb::Int(alpha / 4.0));
    }
    const int32_t b = a + 1524;
    const int16_t c = WholeInt16((b - 122.1) / 365.25);
    const int32_t d = WholeInt32(365.25 * c);
    const int16_t e = WholeInt16((b - d) / 30.6001);

    CalendarDate date;
    date.day = b - d - vb::Int(30.6001 * e) + fraction;
    date.month = e >= 14 ? e - 13 : e - 1;
    date.year = date.month > 2 ? c - 4716 : c - 4715;
    return date;
}

}  // namespace astro
