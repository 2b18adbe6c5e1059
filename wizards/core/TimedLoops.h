#pragma once
// The arithmetic of the timed procedures, apart from their windows: the temperature log's
// and the temperature-data wizard's intervals and delays in timer milliseconds, the wizard's
// count of failed focus runs in a row, the auto-stop test, the auto-stop display, and the
// focus monitor's average star size and refocus test.

#include <cstdint>
#include <optional>
#include <string>

namespace wizardscore {

// The longest period a system timer takes: 2 147 483 647 ms, whole minutes below it.
inline constexpr int64_t kMaxTimerMs = 2147483647;
inline constexpr double kMaxIntervalMinutes = 35791;

// ---- Intervals and delays (minutes as typed; empty when the timer cannot take them) ----

// minutes x 60 000, rounded to whole milliseconds (the first arming of the loop).
std::optional<int64_t> IntervalMs(double minutes);
// minutes x 60 rounded to whole seconds, x 1000 (the re-arming after a cycle).
std::optional<int64_t> IntervalWholeSecondsMs(double minutes);
// The retry delay: minutes x 60 seconds in single precision, x 1000, rounded.
std::optional<int64_t> DelayMs(double minutes);
// A loop interval the wizard accepts: at least 1 minute and at most kMaxIntervalMinutes.
bool LoopIntervalUsable(double minutes);
// A temperature-log interval the prompt accepts: above 0 and at most kMaxIntervalMinutes.
bool TempLogIntervalUsable(double minutes);

// ---- The retry counter ----

enum class FailureStep {
    Retry,    // log the attempt, wait the delay
    Abandon,  // give this cycle up, next one a long interval later
    Stop,     // "Stop on fail": the wizard ends
};
struct FailureOutcome {
    int16_t attempt = 0;  // the counter after this failure
    FailureStep step = FailureStep::Retry;
};
// One more failed focus run in a row, with `attempts` allowed (a whole number).
FailureOutcome AfterFailure(int16_t attempt, int32_t attempts, bool stopOnFail);

// ---- The auto stop ----

// The stop is reached when no time is left (Julian dates, UTC).
bool AutoStopReached(double stopJulianDate, double nowJulianDate);
// The Julian date hours after now; empty when the hours are not finite, below 0, or bring the
// date past the calendar the conversion covers (year 32767).
std::optional<double> AutoStopJulianDate(double nowJulianDate, double hours);
// A day fraction as the clock time "hh:nn" or "hh:nn:ss" with the given separator, rounded
// to the second.
std::string DayFractionText(double dayFraction, bool withSeconds, char separator);
// The date text of the Julian-date conversion (" month day year") as "dd/mm/yy" with the
// given separator; empty when it is not such a text.
std::string ShortDateText(const std::string& monthDayYear, char separator);

// ---- The focus monitor's cycle ----

// The average of the doubled radii: sum / n formatted "#0.00" and read back.
double AverageHfd(double sumOfDoubledRadii, int32_t exposures);
// A refocus is due when the trigger is at most the absolute change from the baseline, both
// in single precision.
bool RefocusDue(float trigger, float baseline, float average);
// What a cycle does with its averaging.
enum class CycleStep {
    TakeBaseline,  // the first average after Monitor (or a refocus) becomes the baseline
    KeepBaseline,  // the change is below the trigger
    Refocus,       // press Focus, measure again, take that as the baseline
    Skip,          // the averaging failed or was suspended: no line, no comparison
};
CycleStep DecideCycle(bool averagingCompleted, float baseline, float average, float trigger);

// The monitor's entries: whole exposures of at least 1, a trigger of at least 0, and an
// interval above 0 and at most kMaxIntervalMinutes.
bool MonitorEntriesUsable(double exposures, double trigger, double intervalMinutes);

}  // namespace wizardscore
