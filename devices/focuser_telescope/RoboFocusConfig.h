#pragma once
// Keeping the RoboFocus control program's step size, maximum travel and backlash direction
// in agreement with the active System file, when the user asks for it
// (boolVerifyRoboFocusConfig, the System file's [Config] "VerifyRoboFocusConfig"). The
// System file records them as [Config] "RoboFocusStepSize" and "RoboZarozUviTravel" (-1:
// not recorded yet).

// The checks are on; every procedure here does nothing while it is False.
extern bool boolVerifyRoboFocusConfig;

// Before focusing (for the control program, not through MaxIm's driver): a value not yet
// recorded is recorded; a recorded one that differs is set in the control program. Errors
// are logged only.
void CheckRoboFocusStepSize();
void CheckRoboFocusTravel();
// At shut-down, for the control program: the control program's values into the System file.
// Errors reach the caller.
void SaveRoboFocusStepSize();
void SaveRoboFocusTravel();
// Before a run moves the focuser, for the control program: its backlash direction is set to
// the run's approach direction (the main window's optIn / optOut).
void CompareInOut();
