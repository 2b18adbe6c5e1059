#pragma once
// Night vision (module modNightVision): a dark red colour scheme that keeps the observer's
// eyes adapted to the dark, and the line colours of every plot. The scheme replaces the 29
// system colours with the night palette; switching back restores the colours read at
// start-up. The windows of each program that take part (plot backgrounds, windows rebuilt
// in the new colours) are that program's own: Kestrava's are in app/modNightVisionWindows.

#include <array>
#include <cstdint>

#include "platform/vb/Colors.h"
#include "platform/win/SysColors.h"

// True while night vision is on; off at every start.
extern bool boolNightVision;

using SystemColorTable = std::array<int32_t, win::kSysColorCount>;

// The system colour numbers 0 to 28 and the colours in force when SaveSystemColors ran.
void SaveSystemColors();
// The night palette: reds and black, the two caption colours light.
void InitNightColorTable();
const SystemColorTable& SystemColorIndices();
const SystemColorTable& SavedSystemColors();
const SystemColorTable& NightColorTable();

// Sets the 29 system colours to the night palette, or back to the saved colours.
void ApplyNightColors();
void RestoreSavedColors();

// Night vision off and the three tables empty, as before the start-up (tests).
void ResetNightVision();

// Plot colour kinds: axes and frames, markers and fit lines, data curves and the star.
enum PlotColorKind : int16_t { kPlotAxisColor = 1, kPlotMarkerColor = 2, kPlotCurveColor = 3 };
// The line colour of a kind (red for every kind at night); another kind leaves colour as it is.
void GetPlotColor(int16_t kind, int32_t& colour);

// Plot backgrounds: light grey by day, black at night.
inline constexpr int32_t kPlotBackColor = vb::RGB(224, 224, 224);
inline constexpr int32_t kNightPlotBackColor = vb::RGB(0, 0, 0);
