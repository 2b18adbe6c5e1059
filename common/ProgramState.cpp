/*
 * Defines the program-wide variables with their start values, plus the stop counter and its two
 * helpers.
 */
#include "common/ProgramState.h"

#include "common/ProgramServices.h"

QString strAppPath;
int32_t lngMainUnloadMode = 0;
bool boolAutoFocusOnTop = false;
bool boolPopupMsgEnable = false;
bool boolTemperatureAvailable = false;
bool boolFocuserCannotHalt = false;
bool boolScriptedSingleExpose = false;
bool boolScriptedFindStar = false;
bool boolScriptedFocus = false;
bool boolScriptedRunVCurve = false;
bool boolScriptedCenterStar = false;
bool boolOperationFailed = false;
bool boolInternalError = false;
bool boolAutofocusRunning = false;
bool boolTempLogScheduled = false;
bool boolPinPointUsable = false;
QString strFocuserProgID;
bool boolSimulationMode = false;
float sngExposureDelay = 0;
float sngCameraDownloadTimeout = 0;
float sngStarXCenter = 0;
float sngStarYCenter = 0;

// Unsigned, so counting past its largest value wraps to zero with defined behaviour.
uint32_t lngStopCount = 0;

void RequestStop() {
    ++lngStopCount;
    // The count changes before the flag is set; a loop that noted the count sees the change even
    // if an operation clears the flag.
    Services().SetStopRequested(true);
}

bool StopCountChanged(uint32_t noted) {
    return lngStopCount != noted;
}
