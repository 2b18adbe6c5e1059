#pragma once
// The main window's side of the busy interlock: whether a command runs on its own or was
// pressed by another running operation, and the 30 s watchdogs of the asynchronous Focus and
// FocusAtStarCenter starts.

class frmMain;

// True when no V-curve run is in progress and neither the V-curve Run button nor the main
// window's Find button is busy.
bool ExposeButtonWasClicked();
// True when no V-curve run is in progress and the V-curve Run button is not busy.
bool FindButtonWasClicked();
// True when no V-curve run is in progress and the main window's Select button is not busy.
bool FocusButtonWasClicked();

// Called by the automation requests after posting their start and at every status poll:
// arm the token's watchdog when the token is set and the watchdog is not running yet; disarm
// it when the token is clear.
void ManageFocusAsyncIsStartingToken();
void ManageFocusAtStarCenterAsyncIsStartingToken();
// The watchdogs' events: when the token is still set, clear it, set boolInternalError and
// log "FocusAsync failed to get Posted Start Message" (or the FocusAtStarCenter text);
// either way the watchdog stops.
void tmrFocusAsyncIsStartingToken_Timer();
void tmrFocusAtStarCenterAsyncIsStartingToken_Timer();
// Stops a watchdog: the requested operation has started.
void DisarmFocusAsyncWatchdog();
void DisarmFocusAtStarCenterAsyncWatchdog();

// Creates the two watchdog timers on the main window (30000 ms, off).
void InstallStartWatchdogs(frmMain& main);
