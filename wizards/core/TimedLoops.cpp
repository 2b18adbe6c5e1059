/*
 * Turns the timed procedures' minutes into timer milliseconds, returning an empty optional
 * whenever the result would leave the range 0 to kMaxTimerMs. It also decides what a failed focus
 * run leads to and computes and formats the auto-stop time. It averages star sizes and chooses a
 * focus monitor cycle's step. Every function is stateless and independent; they share only the
 * range check and the unit constants.
 */
#include "wizards/core/TimedLoops.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "astro/core/JulianDate.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace wizardscore {
namespace {

constexpr double kMsPerMinute = 60000;
constexpr double kSecondsPerMinute = 60;
constexpr double kSecondsPerDay = 86400;
constexpr double kHoursPerDay = 24;
// The display adds the local offset to the stop: the largest zone offset is 14 hours.
constexpr double kDisplayMarginDays = 1;

// The shared range check. NaN, infinities, negatives and anything above kMaxTimerMs are refused.
// For example, 35791 minutes is 2 147 460 000 ms and fits, while 35792 minutes is 2 147 520 000 ms
// and does not. Inputs arrive already rounded, so the cast drops nothing.
std::optional<int64_t> TimerMs(double ms) {
    if (!std::isfinite(ms) || ms < 0 || ms > static_cast<double>(kMaxTimerMs)) return std::nullopt;
    return static_cast<int64_t>(ms);
}

// Any exception from the conversion counts as a date outside the calendar.
bool DateConvertible(double jd) {
    try {
        (void)astro::CalendarDateOfJulianDate(jd);
        return true;
    } catch (...) {
        return false;
    }
}

// Pads to at least two digits; wider numbers keep every digit. The 24-byte buffer holds any long
// long with its sign.
std::string TwoDigits(int64_t n) {
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(n));
    return text;
}

}  // namespace

// Rounds half to even. For example, 1.5 minutes gives 90 000 ms, and a product of 2.5 ms gives 2.
std::optional<int64_t> IntervalMs(double minutes) {
    if (!std::isfinite(minutes)) return std::nullopt;
    return TimerMs(vb::RoundHalfEven(minutes * kMsPerMinute));
}

// Rounds to whole seconds before scaling. For example, 0.025 minutes is 1.5 s, which gives 2 s and
// so 2000 ms.
std::optional<int64_t> IntervalWholeSecondsMs(double minutes) {
    if (!std::isfinite(minutes)) return std::nullopt;
    return TimerMs(vb::RoundHalfEven(minutes * kSecondsPerMinute) * 1000);
}

std::optional<int64_t> DelayMs(double minutes) {
    // Bounding the magnitude first keeps the float conversion finite; a negative value passes here
    // and TimerMs then refuses it.
    if (!std::isfinite(minutes) || std::fabs(minutes) > kMaxIntervalMinutes) return std::nullopt;
    // Single precision keeps about seven significant digits, so a long delay's milliseconds can
    // differ from the double product.
    const float seconds = static_cast<float>(minutes * kSecondsPerMinute);
    return TimerMs(vb::RoundHalfEven(static_cast<double>(seconds) * 1000));
}

bool LoopIntervalUsable(double minutes) {
    return std::isfinite(minutes) && minutes >= 1 && minutes <= kMaxIntervalMinutes;
}

bool TempLogIntervalUsable(double minutes) {
    return std::isfinite(minutes) && minutes > 0 && minutes <= kMaxIntervalMinutes;
}

FailureOutcome AfterFailure(int16_t attempt, int32_t attempts, bool stopOnFail) {
    // Counts up, but stays at INT16_MAX rather than wrapping.
    const int16_t next = attempt < INT16_MAX ? static_cast<int16_t>(attempt + 1) : attempt;
    // With attempts = 3, counters 0 and 1 retry, and counter 2 becomes 3, which is no longer below
    // 3, so it resets. An attempts value of 1 or less ends on the first failure.
    if (next < attempts) return {next, FailureStep::Retry};
    return {0, stopOnFail ? FailureStep::Stop : FailureStep::Abandon};
}

bool AutoStopReached(double stopJulianDate, double nowJulianDate) {
    // Exact equality counts as reached.
    return stopJulianDate - nowJulianDate <= 0;
}

std::optional<double> AutoStopJulianDate(double nowJulianDate, double hours) {
    if (!std::isfinite(hours) || hours < 0) return std::nullopt;
    // Hours become days; for example, 6 hours adds 0.25.
    const double stop = nowJulianDate + hours / kHoursPerDay;
    // The day of margin leaves room for the display adding the local offset to the stop.
    if (!std::isfinite(stop) || !DateConvertible(stop + kDisplayMarginDays)) return std::nullopt;
    return stop;
}

std::string DayFractionText(double dayFraction, bool withSeconds, char separator) {
    // Rounds to the second before splitting. For example, 0.5 becomes 43 200 s and then
    // "12:00:00".
    double seconds = vb::RoundHalfEven(dayFraction * kSecondsPerDay);
    // Wraps a fraction that rounds to a whole day back to midnight: 0.999999 becomes 86 400 s and
    // then "00:00". A negative fraction, such as -0.25, becomes "18:00".
    seconds = std::fmod(seconds, kSecondsPerDay);
    if (seconds < 0) seconds += kSecondsPerDay;
    const auto s = static_cast<int64_t>(seconds);
    std::string text = TwoDigits(s / 3600) + separator + TwoDigits(s % 3600 / 60);
    if (withSeconds) text += separator + TwoDigits(s % 60);
    return text;
}

std::string ShortDateText(const std::string& monthDayYear, char separator) {
    std::istringstream in(monthDayYear);
    long long month = 0, day = 0, year = 0;
    // Needs three whitespace-separated integers; anything after the year is ignored.
    if (!(in >> month >> day >> year)) return "";
    return TwoDigits(day) + separator + TwoDigits(month) + separator +
           TwoDigits(((year % 100) + 100) % 100);
}

double AverageHfd(double sumOfDoubledRadii, int32_t exposures) {
    // No exposures gives 0 instead of a division by zero.
    if (exposures < 1) return 0;
    // Formatting to "#0.00" and reading it back with the local decimal separator rounds to two
    // decimals. For example, 10 over 3 gives 3.33.
    return vb::CDblText(vb::Format(sumOfDoubledRadii / exposures, "#0.00"),
                        vb::FormatDecimalSeparator());
}

bool RefocusDue(float trigger, float baseline, float average) {
    // Equality triggers a refocus. With trigger 0.5, baseline 4.0 and average 3.5, the change of
    // 0.5 is due.
    return trigger <= std::fabs(baseline - average);
}

CycleStep DecideCycle(bool averagingCompleted, float baseline, float average, float trigger) {
    // A failed averaging is checked first, so it never becomes a baseline.
    if (!averagingCompleted) return CycleStep::Skip;
    // A baseline of 0 means none has been taken yet.
    if (baseline == 0) return CycleStep::TakeBaseline;
    return RefocusDue(trigger, baseline, average) ? CycleStep::Refocus : CycleStep::KeepBaseline;
}

bool MonitorEntriesUsable(double exposures, double trigger, double intervalMinutes) {
    // The whole-number and INT16_MAX limits keep the exposures within int16_t, and isfinite
    // rejects NaN before the comparisons.
    return std::isfinite(exposures) && exposures >= 1 && exposures == std::floor(exposures) &&
           exposures <= INT16_MAX && std::isfinite(trigger) && trigger >= 0 &&
           std::isfinite(intervalMinutes) && intervalMinutes > 0 &&
           intervalMinutes <= kMaxIntervalMinutes;
}

}  // namespace wizardscore
