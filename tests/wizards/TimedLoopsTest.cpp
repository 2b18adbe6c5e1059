// The timed procedures' arithmetic: the loop's intervals, delays and retry counter, the auto
// stop, and the focus monitor's cycle decisions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wizards/core/TimedLoops.h"

using namespace wizardscore;

namespace {
// NaN checks that each conversion refuses a value that is not a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2026-03-14 21:00 UTC.
constexpr double kJd = 2461114.375;
}  // namespace

// Each conversion turns minutes into timer milliseconds and returns nullopt when the value is
// negative, NaN or too long. For example, 1.00001 min is 60000.6 ms, which rounds to 60001, while
// the whole-seconds form drops to 60000. 0.5/60 min is 0.5 s, and the whole-seconds form rounds it
// to even, giving 0. 35791 min is 2147460000 ms, which fits in an int32; 35792 min is 2147520000
// ms, which does not.
TEST(TimedLoops, IntervalsAndDelaysInTimerMilliseconds) {
    struct Case {
        const char* name;
        double minutes;
        std::optional<int64_t> interval, wholeSeconds, delay;
    };
    const Case cases[] = {
        {"one minute", 1, 60000, 60000, 60000},
        {"five minutes", 5, 300000, 300000, 300000},
        {"two and a half", 2.5, 150000, 150000, 150000},
        // The first arming keeps the milliseconds, the re-arming whole seconds.
        {"a fraction of a second", 1.00001, 60001, 60000, 60001},
        {"half a second rounds to even", 0.5 / 60, 500, 0, 500},
        {"zero", 0, 0, 0, 0},
        {"the longest period", 35791, 2147460000, 2147460000, 2147460000},
        {"past the longest period", 35792, std::nullopt, std::nullopt, std::nullopt},
        {"negative", -1, std::nullopt, std::nullopt, std::nullopt},
        {"not a number", kNaN, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntervalMs(c.minutes), c.interval);
        EXPECT_EQ(IntervalWholeSecondsMs(c.minutes), c.wholeSeconds);
        EXPECT_EQ(DelayMs(c.minutes), c.delay);
    }
    // The delay's seconds are single precision: 0.1 minute is 6 s exactly after rounding.
    EXPECT_EQ(DelayMs(0.1), 6000);
    // The loop refuses half a minute, which the temperature log accepts. Both refuse values past
    // the 35791-minute ceiling, and the log also refuses zero and negative values.
    EXPECT_FALSE(LoopIntervalUsable(0.5));
    EXPECT_TRUE(LoopIntervalUsable(1));
    EXPECT_FALSE(LoopIntervalUsable(35791.5));
    EXPECT_FALSE(TempLogIntervalUsable(0));
    EXPECT_FALSE(TempLogIntervalUsable(-2));
    EXPECT_TRUE(TempLogIntervalUsable(0.5));
    EXPECT_FALSE(TempLogIntervalUsable(40000));
}

// Below the limit the counter goes up by one and the run is retried. Once attempt+1 reaches the
// limit the counter resets to 0 and the step is Stop or Abandon, depending on stopOnFail. For
// example, attempt 2 of 3 gives 3, which is the limit. A limit of 0 also stops, and INT16_MAX ends
// at 0 without passing the int16 range.
TEST(TimedLoops, RetryCounterOfFailedRunsInARow) {
    struct Case {
        int16_t attempt;
        int32_t attempts;
        bool stopOnFail;
        FailureOutcome want;
    };
    const Case cases[] = {
        {0, 3, false, {1, FailureStep::Retry}},
        {1, 3, false, {2, FailureStep::Retry}},
        {2, 3, false, {0, FailureStep::Abandon}},
        {2, 3, true, {0, FailureStep::Stop}},
        {0, 1, false, {0, FailureStep::Abandon}},
        {0, 0, true, {0, FailureStep::Stop}},
        {INT16_MAX, 32767, false, {0, FailureStep::Abandon}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.attempt) + " of " + std::to_string(c.attempts));
        const FailureOutcome got = AfterFailure(c.attempt, c.attempts, c.stopOnFail);
        EXPECT_EQ(got.attempt, c.want.attempt);
        EXPECT_EQ(got.step, c.want.step);
    }
}

// These cases show the stop counts as reached once the second date is at or after the first; a
// second date one second earlier is not reached. 1e-9 of a day is well under a millisecond.
TEST(TimedLoops, AutoStopOnTheUtcJulianDate) {
    EXPECT_TRUE(AutoStopReached(kJd, kJd));
    EXPECT_TRUE(AutoStopReached(kJd, kJd + 1e-9));
    EXPECT_FALSE(AutoStopReached(kJd + 1.0 / 86400, kJd));
    ASSERT_TRUE(AutoStopJulianDate(kJd, 6).has_value());
    // Six hours added to the date is 0.25 of a day.
    EXPECT_DOUBLE_EQ(*AutoStopJulianDate(kJd, 6), kJd + 0.25);
    EXPECT_FALSE(AutoStopJulianDate(kJd, -1).has_value());
    EXPECT_FALSE(AutoStopJulianDate(kJd, kNaN).has_value());
    // Past year 32767 the date conversion cannot follow.
    EXPECT_TRUE(AutoStopJulianDate(kJd, 24.0 * 365 * 1000).has_value());
    // 24 × 365.25 × 40000 hours is 40000 years from now, past year 32767. A thousand years still
    // converts.
    EXPECT_FALSE(AutoStopJulianDate(kJd, 24.0 * 365.25 * 40000).has_value());
}

// The date text " M D YYYY" comes back as day, month and a two-digit year joined by the separator;
// text that cannot be parsed gives an empty string. 0.125 day is 3 h. With seconds shown,
// 13:05:59.6 rounds up to 13:06:00; without seconds, 13:05:59 shows as 13:05. 0.9999999 day is
// under 10 ms before midnight and shows as 00:00:00.
TEST(TimedLoops, AutoStopDisplayTexts) {
    EXPECT_EQ(ShortDateText(" 3 15 2026", '/'), "15/03/26");
    EXPECT_EQ(ShortDateText(" 12 1 2100", '.'), "01.12.00");
    EXPECT_EQ(ShortDateText("no date", '/'), "");
    EXPECT_EQ(DayFractionText(0.125, false, ':'), "03:00");
    EXPECT_EQ(DayFractionText(0.125, true, ':'), "03:00:00");
    EXPECT_EQ(DayFractionText((13 * 3600 + 5 * 60 + 59.6) / 86400.0, true, ':'), "13:06:00");
    EXPECT_EQ(DayFractionText((13 * 3600 + 5 * 60 + 59) / 86400.0, false, ':'), "13:05");
    EXPECT_EQ(DayFractionText(0.9999999, true, ':'), "00:00:00");
}

TEST(TimedLoops, MonitorCycleDecisions) {
    // The averages of doubled radii are kept to two decimals.
    EXPECT_DOUBLE_EQ(AverageHfd(10.5, 5), 2.1);
    EXPECT_DOUBLE_EQ(AverageHfd(2 * 1.234, 1), 2.47);
    EXPECT_DOUBLE_EQ(AverageHfd(0, 5), 0);
    struct Case {
        const char* name;
        bool completed;
        float baseline, average, trigger;
        CycleStep want;
    };
    // Any cycle that did not complete is skipped, whatever its numbers. Otherwise a zero baseline
    // takes the average as the new baseline. A change below the trigger, in either direction,
    // keeps the baseline, and anything else refocuses; with a trigger of 0, a change of 0 is not
    // below it.
    const Case cases[] = {
        {"first average", true, 0, 2.10f, 0.3f, CycleStep::TakeBaseline},
        {"below the trigger", true, 2.10f, 2.35f, 0.3f, CycleStep::KeepBaseline},
        // 2.40 - 2.10 in single precision is not below 0.3 in single precision.
        {"equal to the trigger", true, 2.10f, 2.40f, 0.3f, CycleStep::Refocus},
        {"above the trigger", true, 2.10f, 2.45f, 0.3f, CycleStep::Refocus},
        {"shrunk by the trigger", true, 2.10f, 1.75f, 0.3f, CycleStep::Refocus},
        {"trigger 0 refocuses always", true, 2.10f, 2.10f, 0, CycleStep::Refocus},
        {"failed averaging", false, 2.10f, 0, 0.3f, CycleStep::Skip},
        {"suspended in the series", false, 0, 4.2f, 0.3f, CycleStep::Skip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecideCycle(c.completed, c.baseline, c.average, c.trigger), c.want);
    }
    // The first argument must be a whole number of at least 1, the second must be a number no less
    // than 0, and the third must be above 0 and under 35792.
    EXPECT_TRUE(MonitorEntriesUsable(5, 0.3, 2));
    EXPECT_TRUE(MonitorEntriesUsable(1, 0, 0.1));
    EXPECT_FALSE(MonitorEntriesUsable(0, 0.3, 2));
    EXPECT_FALSE(MonitorEntriesUsable(2.5, 0.3, 2));
    EXPECT_FALSE(MonitorEntriesUsable(5, -0.1, 2));
    EXPECT_FALSE(MonitorEntriesUsable(5, 0.3, 0));
    EXPECT_FALSE(MonitorEntriesUsable(5, 0.3, 35792));
    EXPECT_FALSE(MonitorEntriesUsable(5, kNaN, 2));
}
