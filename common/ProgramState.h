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

// Scripted-press flags: true from a press by another window until the pressed operation
// ends (set by the presses of Kestrava's windows, read by the operations and the camera
// link).
extern bool boolScriptedSingleExpose;
extern bool boolScriptedFindStar;
extern bool boolScriptedFocus;
extern bool boolScriptedRunVCurve;
extern bool boolScriptedCenterStar;

// Stop requests so far: every Stop (the Stop buttons, StopOperation, StopFocuser, the
// shut-down) adds one, and nothing resets it. Operations clear the stop flag at their start,
// so a loop that presses operations notes the count at its start and ends when it changed:
// a Stop pressed during a pressed operation is then not lost.
extern uint32_t lngStopCount;
// A Stop: counts it and sets the stop request.
void RequestStop();
// The count changed since `noted`.
bool StopCountChanged(uint32_t noted);

// The last exposure or focuser move failed (and was reported); set by the device links.
extern bool boolOperationFailed;
// The temperature log's sampling schedule runs (the temperature log window and the main
// window's menu set it); the focus run then logs its start temperature.
extern bool boolTempLogScheduled;
// Something the program relies on failed in itself (a travel check that could not be made,
// a start watchdog that gave up); the automation server reports it to its clients.
extern bool boolInternalError;
// The main window's star search, select-and-focus or focus run is running (focus engine).
extern bool boolAutofocusRunning;

// The focuser driver in use (program setting "MyFocuserID"; the focuser link sets it).
extern QString strFocuserProgID;
// The focuser and camera are simulated (the main window switches it by the System's name).
extern bool boolSimulationMode;
// The System file's [Config] "CameraDelay" and "CameraDownloadTimeout", seconds (set when a
// System is loaded): the wait before each exposure and the camera's download time-out.
extern float sngExposureDelay;
extern float sngCameraDownloadTimeout;

// The centre of the last measured star in unbinned full-frame camera pixels (set by the
// focus engine's star measurements, read by the telescope link's re-centring and the
// automation server).
extern float sngStarXCenter;
extern float sngStarYCenter;

// The full plate-solving engine is usable (set by the main window's load); AcquireStar needs it.
extern bool boolPinPointUsable;
