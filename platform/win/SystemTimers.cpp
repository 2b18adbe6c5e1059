/*
 * Keeps windowless repeating timers in a map keyed by identifiers counted up from 1. Each timer is
 * re-armed on the program clock before its callback runs, so a callback that kills its own timer
 * also cancels its next tick. Both kill functions cancel any pending clock call before erasing the
 * timer.
 */
#include "platform/win/SystemTimers.h"

#include <map>

#include "platform/vb/Clock.h"
#include "platform/vb/EventGuard.h"

namespace win {
namespace {
struct Timer {
    unsigned intervalMs;
    TimerCallback callback;
    int pending = 0;
};
std::map<uintptr_t, Timer>& Timers() {
    static std::map<uintptr_t, Timer> timers;
    return timers;
}
uintptr_t g_nextId = 1;

void Arm(uintptr_t id) {
    auto it = Timers().find(id);
    if (it == Timers().end()) return;
    it->second.pending = vb::Clock::Instance().CallAfter(it->second.intervalMs, [id] {
        auto t = Timers().find(id);
        if (t == Timers().end()) return;
        t->second.pending = 0;
        Arm(id);  // keeps ticking unless the callback kills it
        // Copied out because a callback that kills its own timer erases the map entry that holds
        // the function while it runs.
        TimerCallback cb = t->second.callback;
        const auto ms = static_cast<uint32_t>(vb::Clock::Instance().NowMs());
        vb::RunEventHandler("TimerProc", [&] { cb(nullptr, WM_TIMER, id, ms); });
    });
}
}  // namespace

uintptr_t SetTimer(void* window, uintptr_t id, unsigned intervalMs, TimerCallback callback) {
    (void)id;
    (void)window;
    // A zero interval or an empty callback creates no timer and returns 0, which is never a valid
    // identifier.
    if (intervalMs == 0 || !callback) return 0;
    const uintptr_t newId = g_nextId++;
    Timers()[newId] = Timer{intervalMs, std::move(callback)};
    Arm(newId);
    return newId;
}

bool KillTimer(void* window, uintptr_t id) {
    (void)window;
    auto it = Timers().find(id);
    if (it == Timers().end()) return false;
    if (it->second.pending) vb::Clock::Instance().Cancel(it->second.pending);
    Timers().erase(it);
    return true;
}

void KillAllTimers() {
    for (auto& [id, t] : Timers())
        if (t.pending) vb::Clock::Instance().Cancel(t.pending);
    Timers().clear();
}

}  // namespace win
