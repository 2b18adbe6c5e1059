#pragma once
// Program-wide values that the shared procedures read but other parts of the program own
// and set. They are declared here because those parts sit above this library.

#include <QString>
#include <cstdint>

// The program's own folder; set by Main. Documents are looked up below it, and it is the
// last fallback of the documents folder.
extern QString strAppPath;

// The main window's close state: -1000 while the program runs normally, otherwise the
// reason of the last attempt to close the main window. The log takes entries only at -1000.
// Starts at 0, so nothing is logged before the main window's load sets it.
inline constexpr int32_t kMainRunsNormally = -1000;
extern int32_t lngMainUnloadMode;

// The user's switch for keeping the windows on top (main window).
extern bool boolAutoFocusOnTop;

// Pop-up messages are wanted (program setting "PopupMsgEnable"; main and options windows).
extern bool boolPopupMsgEnable;

// The focuser link's flags: the connected focuser reports a temperature; the focuser could
// not be halted and the program waits for its move to end (pop-ups stay up meanwhile).
extern bool boolTemperatureAvailable;
extern bool boolFocuserCannotHalt;
