#pragma once
// The built-in focuser simulator: in simulation mode the focuser position lives in the main
// window's position box (while no focuser is connected), and the star size the focus engine
// measures is computed from the distance to a simulated best focus.

#include <cstdint>

// As MoveFocuserTo, for simulation mode (MoveFocuser calls it): with no focuser connected
// the main window's position box becomes the target; a connected focuser is driven and
// waited for in 0.1 s polls, without the RoboFocus recovery.
void MoveSimFocuserTo(int32_t target, bool ignoreStop, bool noWait);

// Sets sngHFR (pixels) to the simulated half-flux radius at position for a best focus at
// bestFocus: a hyperbola with its minimum 5.5 / pi at best focus and slopes of 0.1 px per
// step, plus noise of up to 0.5 px in 0.01 steps while a focus operation runs
// (boolAutofocusRunning), else up to 0.05 px in 0.001 steps. The noise generator is seeded
// from the clock at every call. A difference of positions beyond 32 bits raises Overflow.
void SimulateHFR(int32_t position, int32_t bestFocus);

// The curve without noise, pixels (d = position - best focus, steps).
double SimulatedHFRCurve(double d);
