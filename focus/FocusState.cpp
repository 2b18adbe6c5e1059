/*
 * Defines the focus engine's shared globals together with their start-up values. ResetFocusState
 * sets every one of them back to those same values and empties the run table, so any default
 * changed here must also be changed in the reset.
 */
#include "focus/FocusState.h"

bool boolCannotMeasureHFD = false;
bool boolTargetStarFound = false;
bool boolStarFound = false;
bool boolOperationRunning = false;
bool boolFocusAsyncIsStartingToken = false;
bool boolFocusAtStarCenterAsyncIsStartingToken = false;
bool boolAcquireStarAsyncIsStartingToken = false;
bool boolStartedByClient = false;
bool boolFocusPositionAccepted = false;
bool boolSelectAndFocusRunning = false;
bool boolFocusAtStarCenterRunning = false;
bool boolCCDCentralRegionEnable = false;
// The central region's default width is 0.75 of the chip width; ResetFocusState repeats this
// value.
float sngCCDCentralRegionFraction = 0.75f;
double dblFinalExposure = 0;
int32_t lngTotalFlux = 0;
focuscore::FocusRunTable FocusRunData;

void ResetFocusState() {
    boolCannotMeasureHFD = boolTargetStarFound = boolStarFound = boolOperationRunning = false;
    boolFocusAsyncIsStartingToken = boolFocusAtStarCenterAsyncIsStartingToken = false;
    boolAcquireStarAsyncIsStartingToken = false;
    boolStartedByClient = boolFocusPositionAccepted = false;
    boolSelectAndFocusRunning = boolFocusAtStarCenterRunning = false;
    boolCCDCentralRegionEnable = false;
    sngCCDCentralRegionFraction = 0.75f;
    dblFinalExposure = 0;
    lngTotalFlux = 0;
    FocusRunData.Clear();
}
