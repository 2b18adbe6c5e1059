#pragma once
// Brindlecourt's program-wide values: the stop request and the closing flag, the camera
// program in use, and the values of one run that several windows and procedures share.
// strMessage, strErrorMessage (modUtility) and boolOperationFailed (ProgramState of
// common) are the shared ones: the camera link sets them for both programs.

#include <QString>
#include <cstdint>

#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"

namespace brindlecourt {

// The user pressed Stop (cleared by the operations that start afresh).
extern bool boolStopRequested;
// The program is shutting down: waits and operations end at their next check.
extern bool boolAppClosing;

// The camera program: "MaxIm", "CCDSoft" or "NeedToSelect". It is the camera link's own
// value, so that the link's shared procedures act for the program chosen here.
inline constexpr const char* kImagingMaxIm = "MaxIm";
inline constexpr const char* kImagingCCDSoft = "CCDSoft";
inline constexpr const char* kImagingNeedToSelect = "NeedToSelect";
using ::strImagingSoftware;

// Whether the telescope in use is the simulator telescope (the driver, its identifier and
// name are the shared telescope link's objTelescopeDriver, strTelescopeProgID and
// strTelescopeName).
extern bool boolSimulatorTelescope;

// The name of the last image saved.
extern QString strImageName;

// The run's target (RA hours, Dec degrees) and the target's place in the image (pixels).
extern double dblTargetRA;
extern double dblTargetDec;
extern double dblTargetX;
extern double dblTargetY;

// The last plate solve: whether it solved, its errors, the search and the method used.
extern bool boolPlateSolved;
extern double dblErrorRA;
extern double dblDecError;
extern bool boolAllowSpiralSearch;
extern QString strPlateSolveMethod;

// The camera program's filter and the pause before each exposure, seconds.
extern int16_t intMaxImFilter;
extern float sngPreExposureDelay;

// Back to the values at program start (tests).
void ResetProgramState();

}  // namespace brindlecourt

#include <functional>

namespace brindlecourt {

// Ends the process at once, without unloading windows or saving anything (a store that
// cannot be created at all). Tests install a handler that records the call instead; the
// caller then goes on as if nothing happened.
void EndProgramAtOnce(int exitCode);
void SetEndProgramHandler(std::function<void(int exitCode)> handler);

}  // namespace brindlecourt
