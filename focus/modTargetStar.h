#pragma once
// The target-star procedures the focus commands share: the first search for the star (full
// frame, central region, or around the star select-and-focus chose), the sub-frame
// measurement the focus run repeats (with widening and delayed retries), one step of the
// dim-star exposure lengthening, the chip check of a sub-frame, and the move back to the
// previous best focus. None has an error handler: errors reach the calling command.
//
// Coordinates: star centres in unbinned full-frame pixels ("chip units"); sub-frame centres
// and widths in binned pixels of the current camera binning.

#include <QString>
#include <cstdint>

#include "focus/modFocusSettings.h"
#include "starmeasure/core/modHFR.h"

class frmMain;

// Members of the main window that hold the focusing settings while a command runs (read
// from the System file at the start of Find, the focus run and select-and-focus).
extern bool boolStarMeasureError;
extern float sngExposure;
extern int16_t intFocusRoutineFailAttempts;
extern int32_t lngFocusRoutineFailTimer;
extern bool boolReturnToStartPosition;
extern float sngFocusRoutineMaxHFD;
extern bool boolDimStarDetectionEnable;
extern float sngDimStarExposureMultiplier;
extern int32_t lngDimStarMinimumFlux;
extern double dblDimStarMaximumExposure;
extern float sngExtendedExposureMultiplier;
extern double dblExtendedExposure;

// Back to the start-up values (tests).
void ResetTargetStarMembers();
// Reads the seven settings the star commands share from the active System file: the fail
// attempts, return-to-start, the largest HFD and the four dim-star settings.
void ReadTargetStarSettings();

// The first search for the target star; see the header comment. attempt: 0 for the first
// search, the dim-star attempt number after. Out: the measurement, the binning used, the
// sub-frame width suggested for the measurements that follow, the centre in chip units;
// boolStarMeasureError.
void getTargetStar(double& Interval, int32_t attempt, bool UseImageLibrary, float& HFR,
                   float& FluxNookRadius, int32_t& TotFlux, int16_t& camBin, int16_t& SubFrameWidth,
                   float& xCenterStarInChipUnits, float& yCenterStarInChipUnits);

// Steps 3 to 5 of the search on an image taken: measure; a star cut by the edge is measured
// again with a tenth of the image cropped from every side; no star at all is looked for
// around the brightest pixel. False when even that finds no star (boolStarMeasureError is
// then set); otherwise mx, my is the centre in the image's index coordinates.
bool MeasureSearchImage(const starmeasure::StarImage& image, int16_t camBin, float& HFR,
                        float& FluxNookRadius, int32_t& TotFlux, float& mx, float& my);

// The sub-frame measurement of the focus run: at the minimum binning, widened after a move
// away from focus (boolIncreaseFrame) and when the star touches the frame's edge, retried
// intFocusRoutineFailAttempts times lngFocusRoutineFailTimer seconds apart.
void getTargetStarSubFrameImage(double& Interval, float& FluxNookRadius, int16_t& camBin,
                                bool boolIncreaseFrame, float& HFR, int32_t& TotFlux,
                                float& xCenterStarInChipUnits, float& yCenterStarInChipUnits);

// One lengthening step: CurrentExposure x ExposureMultiplier to the hundredth, capped at
// MaxDimStarExposure (logged); Interval takes the result.
void GetExtendedTime(double& CurrentExposure, double ExposureMultiplier, double MaxDimStarExposure,
                     double& Interval);

// Keeps a square sub-frame on the camera's chip (see focuscore::CheckSubFrameWidthBeyond-
// ChipEdge); width and centre are written.
void CheckSubFrameWidthBeyondChipEdge(int16_t& SubFrameWidth, int16_t camBin,
                                      float& xCenterSubFrame, float& yCenterSubFrame);
// The older chip check that clips instead of shifting; nothing calls it.
void CheckSubFrameWidthBeyondChipEdgeOld(int16_t& SubFrameWidth, int16_t camBin,
                                         float& xCenterSubFrame, float& yCenterSubFrame);

// Logs and shows the return, stops a moving focuser and moves to FocusPos even after a stop.
void ReturnFocusPosition(int32_t FocusPos);

// Nothing calls it, and it does nothing.
void DetectTargetStar(int32_t& DetectDimStarStatus);

// Closes the pop-up message at once (its timer off, its window unloaded).
void ClosePopupMessageNow();
