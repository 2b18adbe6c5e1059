#pragma once
// Helpers of the focus plot and histogram: the range of one row of a data table, the
// histogram of its row 2, and the user scale of a plot. The table's first index is the row, the
// second the column; columns are read from 1 (column 0 is never read).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/vb/core/Array2D.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modFit.h"

namespace starmeasure {

// A value the data table uses for "no estimate": it pulls the smallest value to 0.
inline constexpr double kNoEstimateValue = -999;

// Smallest and largest of data(row, 1 ... upper bound); with no columns they stay 1e8 and
// -1e8.
template <typename T>
void GetMinMax(const vb::Array2D<T>& data, int32_t row, double& smallest, double& largest) {
    largest = -1e8;
    smallest = 1e8;
    for (int32_t c = 1; c <= data.UBound(2); ++c) {
        const double v = static_cast<double>(data(row, c));
        if (v >= largest) largest = v;
        if (v <= smallest) smallest = v;
        if (v == kNoEstimateValue) smallest = 0;
    }
}

// The number of histogram bins for n values.
int32_t HistogramBinCount(int32_t n);

// Sorts the values of data row 2 into bins: bins gets rows 0 ... 2 and columns 0 ... K, row 1
// the bin's centre and row 2 its count; maxCount the largest count, binWidth the width used.
// Bins are added until the largest value is covered. An empty row raises Subscript out of
// range.
template <typename T, typename C, typename W>
void MakeHistogram(const vb::Array2D<T>& data, vb::Array2D<double>& bins, C& maxCount,
                   W& binWidth) {
    const int32_t n = data.UBound(2);
    std::vector<T> values(static_cast<size_t>(n < 0 ? 0 : n) + 1);
    for (int32_t i = 1; i <= n; ++i) values[static_cast<size_t>(i)] = data(2, i);
    bins.ReDim(0, 2, 0, 0);
    if (n > 1) HeapSort(n, values);

    // The range, as whole numbers.
    int32_t lo, hi;
    if (n <= 1) {
        const double only = static_cast<double>(detail::Element(values, 1));
        lo = vb::CLng(only - 1);
        hi = vb::CLng(only + 1);
    } else {
        T smallest{}, largest{};
        MaxMin(vb::CInt(n), values, smallest, largest);
        lo = vb::CLng(static_cast<double>(smallest));
        hi = vb::CLng(static_cast<double>(largest));
    }

    const int32_t k = HistogramBinCount(n);
    binWidth = static_cast<W>(vb::Int(static_cast<double>(hi - lo) / k));
    if (binWidth == 0) binWidth = static_cast<W>(1);

    // Bins from lo in steps of the width while a bin's lower edge is at or below the largest
    // value: hi is rounded, and a largest value ending in .5 that rounds down lies on the
    // lower edge of the bin after hi's.
    const int32_t w = vb::CLng(static_cast<double>(binWidth));
    const double half = static_cast<double>(binWidth) / 2;
    const double top = std::max(static_cast<double>(hi),
                                static_cast<double>(values[static_cast<size_t>(n < 1 ? 1 : n)]));
    int32_t columns = 0;
    for (int64_t v = lo; static_cast<double>(v) - half <= top; v += w) {
        int32_t count = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const double x = static_cast<double>(values[static_cast<size_t>(i)]);
            if (static_cast<double>(v) - half <= x && x < static_cast<double>(v) + half) ++count;
        }
        bins.ReDimPreserve(++columns);
        bins(1, columns) = static_cast<double>(v);
        bins(2, columns) = count;
    }

    maxCount = static_cast<C>(0);
    for (int32_t c = 1; c <= columns; ++c)
        if (bins(2, c) > maxCount) maxCount = static_cast<C>(bins(2, c));
}

// Gives a picture box or a window (anything with Scale) the user coordinates of a plot:
// (x1, y1) the top-left and (x2, y2) the bottom-right corner; y1 > y2 makes the y axis
// point up.
template <typename Box>
void SetPlotScale(Box& box, float x1, float y1, float x2, float y2) {
    box.Scale(x1, y1, x2, y2);
}

}  // namespace starmeasure
