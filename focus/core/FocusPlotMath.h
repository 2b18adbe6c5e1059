#pragma once
// The arithmetic of the focus plot and the focus histogram: ranges, label steps, the
// histogram's growing count axis and the caption texts.

#include <cmath>
#include <cstdint>
#include <string>

#include "focus/core/FocusRunTable.h"

namespace focuscore {

// The focus plot's ranges: the upper box holds the estimates (row 2) +- 2, the lower box the
// running means (row 3) of samples 2 to n +- 2 (-2 to 2 with fewer than two samples); x runs
// from 0 to n + 1, at least 10.
struct FocusPlotRanges {
    double xMin = 0, xMax = 10;
    double y1Min = 0, y1Max = 0;
    double y2Min = -2, y2Max = 2;
};
FocusPlotRanges PlotRanges(const FocusRunTable& table);

// The step between labels: range x factor x label height / |scale height|, as a whole number
// (halves to even); 0 becomes 1.
int32_t LabelStep(double range, double factor, double labelHeight, double scaleHeight);

// The label values of an axis: from low to high in steps (all three whole numbers), strictly
// inside (low, high).
template <typename F>
void ForEachGridValue(double low, double high, int32_t step, F each) {
    const int64_t from = static_cast<int64_t>(std::llround(low));
    const int64_t to = static_cast<int64_t>(std::llround(high));
    if (step < 1) step = 1;
    for (int64_t y = from; y <= to; y += step)
        if (low < y && y < high) each(static_cast<double>(y));
}

// The plot window's caption: "12345 (2 Step, 5 Samples)".
std::string FocusPlotCaption(int32_t mean, int16_t tolerance, int16_t samples);

// The histogram's count axis: restarts with the run's first sample, never below 4, and only
// grows during a run.
int32_t NextMaxCount(int32_t previousMax, int32_t samples, int32_t largestCount);
// A count label: one leading blank below 10.
std::string CountLabel(int32_t count);

}  // namespace focuscore
