#pragma once
// Program-wide state of the focus engine that other parts read and write: the result flags
// of the focus commands, the asynchronous start tokens, the plot window's Accept, the
// select-and-focus markers and the sample table of the current focus run. A library of plain
// values, so that the automation server and the guided procedures can use it.

#include <cstdint>

#include "focus/core/FocusRunTable.h"

// Result flags (boolStopRequested lives with the program's services, boolInternalError and
// boolOperationFailed in common/ProgramState.h).
extern bool boolCannotMeasureHFD;
extern bool boolTargetStarFound;
// The Expose command found its star (also after a stop).
extern bool boolStarFound;
// A command of the focus engine runs.
extern bool boolOperationRunning;

// The asynchronous start tokens: set by the automation request when it posts its start,
// cleared when the operation starts, by the watchdog, and by a new FocusControl object.
extern bool boolFocusAsyncIsStartingToken;
extern bool boolFocusAtStarCenterAsyncIsStartingToken;
// The same for AcquireStarAsync; its watchdog is armed by the telescope window's polling tick.
extern bool boolAcquireStarAsyncIsStartingToken;
// An automation client started the current operation (no pre-focus countdown then).
extern bool boolStartedByClient;

// The plot window's Accept ends near-focus sampling.
extern bool boolFocusPositionAccepted;
// Select-and-focus has set the exposure and the star; the focus run it presses reads it.
extern bool boolSelectAndFocusRunning;
// An automation FocusAtStarCenter request around its press of Select.
extern bool boolFocusAtStarCenterRunning;

// The System file's central-region option of the star search, and the region's width as a
// fraction of the chip width.
extern bool boolCCDCentralRegionEnable;
extern float sngCCDCentralRegionFraction;

// The exposure that found or focused the star (seconds) and the last total flux.
extern double dblFinalExposure;
extern int32_t lngTotalFlux;

// The near-focus samples of the current (or last) focus run.
extern focuscore::FocusRunTable FocusRunData;

// Back to the start-up values (tests).
void ResetFocusState();
