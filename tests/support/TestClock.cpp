/*
 * Sets the virtual clock to one fixed local date and time, and measures waits on it rounded to
 * whole milliseconds.
 */
#include "tests/support/TestClock.h"

#include <QDateTime>
#include <cmath>

#include "platform/vb/Clock.h"

namespace kvtest {

void StartTestClock() {
    vb::Clock::Instance().UseVirtualTime(QDateTime(QDate(2026, 3, 14), QTime(21, 0, 0)));
}

long long MsBetween(double fromMs, double toMs) {
    // For example, 4999.9999 becomes 5000.
    return std::llround(toMs - fromMs);
}

long long MsSince(double fromMs) {
    return MsBetween(fromMs, vb::Clock::Instance().NowMs());
}

}  // namespace kvtest
