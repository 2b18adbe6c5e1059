#include "tests/support/TestClock.h"

#include <QDateTime>

#include "platform/vb/Clock.h"

namespace kvtest {

void StartTestClock() {
    vb::Clock::Instance().UseVirtualTime(QDateTime(QDate(2026, 3, 14), QTime(21, 0, 0)));
}

}  // namespace kvtest
