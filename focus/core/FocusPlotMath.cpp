/*
 * Computes the focus plot's axis ranges from the sample table, the spacing of axis labels, the
 * histogram's count-axis top and the caption and label texts; the plot windows call these while
 * drawing and keep the results themselves.
 */
#include "focus/core/FocusPlotMath.h"

#include <algorithm>
#include <cmath>

#include "platform/vb/core/VbMath.h"

namespace focuscore {

namespace {
constexpr double kMargin = 2;
constexpr double kMinXMax = 10;
constexpr int32_t kMinCountAxis = 4;
}  // namespace

FocusPlotRanges PlotRanges(const FocusRunTable& table) {
    FocusPlotRanges r;
    const int32_t n = table.Columns();
    // x runs one past the last column: 12 samples give 13, 3 samples give the minimum 10.
    r.xMax = std::max<double>(n + 1, kMinXMax);
    if (n < 1) return r;
    double lo = table.At(1).estimate, hi = lo;
    for (int32_t k = 1; k <= n; ++k) {
        lo = std::min<double>(lo, table.At(k).estimate);
        hi = std::max<double>(hi, table.At(k).estimate);
    }
    r.y1Min = lo - kMargin;
    r.y1Max = hi + kMargin;
    if (n > 1) {
        // Column 1's mean is left out; with one sample the lower box keeps its default -2 to 2.
        double mlo = table.At(2).mean, mhi = mlo;
        for (int32_t k = 2; k <= n; ++k) {
            mlo = std::min<double>(mlo, table.At(k).mean);
            mhi = std::max<double>(mhi, table.At(k).mean);
        }
        r.y2Min = mlo - kMargin;
        r.y2Max = mhi + kMargin;
    }
    return r;
}

int32_t LabelStep(double range, double factor, double labelHeight, double scaleHeight) {
    // A zero scale height would divide by zero; one label per unit is used instead.
    if (scaleHeight == 0) return 1;
    const int32_t s = vb::CLng(range * factor * labelHeight / std::fabs(scaleHeight));
    return s == 0 ? 1 : s;
}

std::string FocusPlotCaption(int32_t mean, int16_t tolerance, int16_t samples) {
    return std::to_string(mean) + " (" + std::to_string(tolerance) + " Step, " +
           std::to_string(samples) + " Samples)";
}

int32_t NextMaxCount(int32_t previousMax, int32_t samples, int32_t largestCount) {
    // The run's first sample, or none, drops the earlier top: previous 9 with a second sample and
    // largest count 3 stays 9, with a first sample it becomes 4.
    if (samples <= 1) previousMax = 0;
    const int32_t c = std::max(largestCount, kMinCountAxis);
    return std::max(previousMax, c);
}

std::string CountLabel(int32_t count) {
    return (count < 10 ? " " : "") + std::to_string(count);
}

}  // namespace focuscore
