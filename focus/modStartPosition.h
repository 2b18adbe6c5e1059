#pragma once
// The focus start position from the start HFD, and the main window's procedures that no
// command calls.

#include <cstdint>
#include <vector>

#include "platform/vb/core/Array2D.h"

// Simulation mode: the best focus of the simulated optics (steps), passed to SimulateHFR.
extern int32_t lngSimBestFocus;

// Writes into txtInitFocusPosition the position where the V-curve branch of the chosen
// direction reaches the start HFD (best focus + HFD / slope +- PID / 2); without slopes it
// logs and shows why it cannot.
void UpdateInitialFocusPosition();

// Nothing calls these. FocusSimData computes the simulated HFR of a position and keeps
// nothing of it; MakeTestVCurveArray fills a two-column synthetic V-curve; FlattenBackground
// estimates the sky of an empty work array and writes nothing; GetMaxResidual finds the
// element farthest from the average; DebugFocusRunData walks the sample table.
void FocusSimData(int32_t position, float& SimHFR, bool& boolFlag);
void MakeTestVCurveArray(vb::Array2D<double>& Output1dArray);
void FlattenBackground(const vb::Array2D<int32_t>& Input2dArray,
                       vb::Array2D<int32_t>& Output2dArray);
void GetMaxResidual(const std::vector<double>& HFRArray, double aveHFR, int32_t& LPos);
void DebugFocusRunData();
