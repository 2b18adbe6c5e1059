#pragma once
// System timers without a window (SetTimer / KillTimer with no owner): each tick calls the
// callback with the window handle, the timer message, the timer identifier and the system
// time in milliseconds. They run on the program clock until killed.

#include <cstdint>
#include <functional>

namespace win {

inline constexpr unsigned WM_TIMER = 0x0113;

using TimerCallback =
    std::function<void(void* window, unsigned message, uintptr_t timerId, uint32_t time)>;

// Starts a repeating timer; with no window the identifier argument is ignored and a new
// non-zero identifier is returned. Returns 0 when the interval is not usable.
uintptr_t SetTimer(void* window, uintptr_t id, unsigned intervalMs, TimerCallback callback);
// Stops a timer; false when no such timer runs.
bool KillTimer(void* window, uintptr_t id);
// Stops every system timer (program end, test reset).
void KillAllTimers();

}  // namespace win
