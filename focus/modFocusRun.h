#pragma once
// The focus run (the main window's Focus button): entry checks and set-up, the target star
// and the approach to near focus, the near-focus samples and their convergence, the final
// move, the post-focus images and every end. The run works inside the button's click and
// lets messages run in its waits, so Stop, Pause, Accept and automation calls are served.
//
// Its outcome is left in the result flags (stop request, boolCannotMeasureHFD,
// boolInternalError, boolTargetStarFound), sngHFR, sngStarXCenter/sngStarYCenter,
// dblFinalExposure, txtBestFocus and the log.

#include <cstdint>

// The approach makes at most this many moves before it gives up (cannot-measure end).
inline constexpr int32_t kMaxApproachMoves = 60;
// A star whose flux passes the minimum but cannot be measured is exposed again at the same
// exposure at most this many times.
inline constexpr int32_t kMaxUnmeasurableRepeats = 5;

// cmdExpose2_Click: InitAcpLogging, then the run.
void cmdExpose2_Click();
void CmdExpose();

// The relative move of the run: the focuser by PositionIncrement steps; NewPosition is
// where it leads. A failed simulated move sets boolReturnFocusPos.
void UpdatePosition(int32_t& NewPosition, int32_t PositionIncrement, bool& boolReturnFocusPos);
// Logs the sample line (and the header before the first).
void OutputPosition_HFR(double MeanBestFocus, float HFR, int32_t TotFlux,
                        float xCenterStarInChipUnits, float yCenterStarInChipUnits,
                        bool& LogDataTitleHeaderAdded);
// The best-focus estimate from the current position (see focuscore::BestFocusEstimate).
void GetBestFocus(double FocusSlope, float HFR, double& BestFocus);
