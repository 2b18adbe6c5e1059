/*
 * Defines the program-wide run values with their start values. ResetProgramState also resets the
 * shared imaging, message and failure values for tests. EndProgramAtOnce ends the process unless a
 * test handler has been installed.
 */
#include "polaralign/ProgramState.h"

namespace brindlecourt {

bool boolStopRequested = false;
bool boolAppClosing = false;
bool boolSimulatorTelescope = false;
QString strImageName;
double dblTargetRA = 0;
double dblTargetDec = 0;
double dblTargetX = 0;
double dblTargetY = 0;
bool boolPlateSolved = false;
double dblErrorRA = 0;
double dblDecError = 0;
bool boolAllowSpiralSearch = false;
QString strPlateSolveMethod;
int16_t intMaxImFilter = 0;
float sngPreExposureDelay = 0;

void ResetProgramState() {
    boolStopRequested = false;
    boolAppClosing = false;
    // The camera program goes back to NeedToSelect, not to an empty text.
    strImagingSoftware = kImagingNeedToSelect;
    boolSimulatorTelescope = false;
    strImageName.clear();
    dblTargetRA = dblTargetDec = dblTargetX = dblTargetY = 0;
    boolPlateSolved = false;
    dblErrorRA = dblDecError = 0;
    boolAllowSpiralSearch = false;
    strPlateSolveMethod.clear();
    intMaxImFilter = 0;
    sngPreExposureDelay = 0;
    strMessage.clear();
    strErrorMessage.clear();
    boolOperationFailed = false;
}

}  // namespace brindlecourt

#include <cstdio>
#include <cstdlib>

namespace brindlecourt {
namespace {
std::function<void(int)>& EndHandler() {
    // Empty until SetEndProgramHandler installs one.
    static std::function<void(int)> handler;
    return handler;
}
}  // namespace

void EndProgramAtOnce(int exitCode) {
    if (EndHandler()) {
        EndHandler()(exitCode);
        return;
    }
    // _Exit skips destructors and exit handlers, so open streams are flushed first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void SetEndProgramHandler(std::function<void(int)> handler) {
    // An empty function brings back the real exit.
    EndHandler() = std::move(handler);
}

}  // namespace brindlecourt
