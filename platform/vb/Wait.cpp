/*
 * Event pumping and waiting on top of Clock: in virtual time a wait only moves the clock, and in
 * real time it runs a nested event loop that a clock callback quits. Beeps are counted in a
 * process-wide counter.
 */
#include "platform/vb/Wait.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>

#include "platform/vb/Clock.h"

namespace vb {
namespace {
int g_beeps = 0;
}

void DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitMilliseconds(double ms) {
    Clock& clock = Clock::Instance();
    // isfinite also sends infinite waits here, so they serve events once and return.
    if (!std::isfinite(ms) || ms <= 0) {
        DoEvents();
        return;
    }
    if (clock.IsVirtual()) {
        clock.Advance(ms);
        return;
    }
    QEventLoop loop;
    const int id = clock.CallAfter(ms, [&loop] { loop.quit(); });
    loop.exec(QEventLoop::AllEvents);
    clock.Cancel(id);
}

void Beep() {
    ++g_beeps;
    // The counter rises even when the application object is not a QApplication, when no sound is
    // made.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}
int BeepCount() {
    return g_beeps;
}
void ResetBeepCount() {
    g_beeps = 0;
}

}  // namespace vb
