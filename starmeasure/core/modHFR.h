#pragma once
// Star measurement on image arrays: software binning, cutting boxes, profiles, the sky
// level estimate.
//
// Images are vb::Array2D with first index X (column) and second index Y (row), any lower
// bounds. An index value x stands for the centre of its pixel, which covers x - 0.5 to
// x + 0.5; boxes cut from an image keep its index values and binned arrays keep its lower
// bounds, so positions carry over without offsets.
// Procedures without an error handler raise vb::VbError to their caller.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/vb/core/Array2D.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/Array1D.h"

namespace starmeasure {

// The pixels of one exposure, in binned camera pixels, as the camera link hands them on.
using StarImage = vb::Array2D<int32_t>;

// ---- Image array operations -------------------------------------------------------------

// Software binning: each output pixel is the sum (not the mean) of bin x bin source pixels;
// the last nX mod bin columns and nY mod bin rows are dropped; the lower bounds are kept.
// bin = 1 copies. A bin of 0 raises Division by zero; a bin larger than the image, or
// negative, raises Subscript out of range.
template <typename T>
vb::Array2D<double> BinImage(const vb::Array2D<T>& image, int16_t bin) {
    if (bin == 0) vb::RaiseRuntimeError(vb::kErrDivisionByZero);
    const int32_t lb1 = image.LBound(1), lb2 = image.LBound(2);
    const int32_t nX = image.UBound(1) - lb1 + 1, nY = image.UBound(2) - lb2 + 1;
    const int32_t outX = static_cast<int32_t>(vb::Int(static_cast<double>(nX) / bin));
    const int32_t outY = static_cast<int32_t>(vb::Int(static_cast<double>(nY) / bin));
    if (outX < 1 || outY < 1) vb::RaiseRuntimeError(vb::kErrSubscript);

    vb::Array2D<double> out(lb1, lb1 + outX - 1, lb2, lb2 + outY - 1);
    // Whole-number pixels are summed exactly in 64 bits, real ones in double.
    using Acc = std::conditional_t<std::is_integral_v<T>, int64_t, double>;
    std::vector<Acc> rowSums(static_cast<size_t>(outX));
    const T* src = image.Data();
    double* dst = out.Data();
    for (int32_t jb = 0; jb < outY; ++jb) {
        std::fill(rowSums.begin(), rowSums.end(), Acc(0));
        for (int32_t dj = 0; dj < bin; ++dj) {
            const T* row = src + static_cast<size_t>(jb * bin + dj) * static_cast<size_t>(nX);
            for (int32_t ib = 0; ib < outX; ++ib) {
                const T* p = row + static_cast<size_t>(ib) * bin;
                Acc s = 0;
                for (int32_t k = 0; k < bin; ++k) s += p[k];
                rowSums[static_cast<size_t>(ib)] += s;
            }
        }
        double* outRow = dst + static_cast<size_t>(jb) * static_cast<size_t>(outX);
        for (int32_t ib = 0; ib < outX; ++ib)
            outRow[ib] = static_cast<double>(rowSums[static_cast<size_t>(ib)]);
    }
    return out;
}

// The rectangle xLeft - margin ... xRight + margin, yTop - margin ... yBottom + margin (edges
// rounded half to even to 16-bit), clipped to the image. A rectangle wholly outside gives the
// one-element array (0, 0) with a zero value; crossed edges raise Subscript out of range.
template <typename T>
vb::Array2D<T> GetSubFrameRectangle(const vb::Array2D<T>& image, float xLeft, float xRight,
                                    float yTop, float yBottom, int16_t margin) {
    int32_t x1 = vb::CInt(xLeft - static_cast<float>(margin));
    int32_t x2 = vb::CInt(xRight + static_cast<float>(margin));
    int32_t y1 = vb::CInt(yTop - static_cast<float>(margin));
    int32_t y2 = vb::CInt(yBottom + static_cast<float>(margin));
    const vb::Array2D<T> empty(0, 0, 0, 0);
    if (x1 < image.LBound(1)) x1 = image.LBound(1);
    if (x1 > image.UBound(1)) return empty;
    if (x2 > image.UBound(1)) x2 = image.UBound(1);
    if (x2 < image.LBound(1)) return empty;
    if (y1 < image.LBound(2)) y1 = image.LBound(2);
    if (y1 > image.UBound(2)) return empty;
    if (y2 > image.UBound(2)) y2 = image.UBound(2);
    if (y2 < image.LBound(2)) return empty;
    if (x2 < x1 || y2 < y1) vb::RaiseRuntimeError(vb::kErrSubscript);

    vb::Array2D<T> out(x1, x2, y1, y2);
    for (int32_t j = y1; j <= y2; ++j) {
        const T* from = &image.At(x1, j);
        std::copy(from, from + (x2 - x1 + 1), &out.At(x1, j));
    }
    return out;
}

// The square of half width halfWidth (plus margin) about (x, y), as GetSubFrameRectangle.
template <typename T>
vb::Array2D<T> GetSubFrame(const vb::Array2D<T>& image, float halfWidth, float x, float y,
                           int16_t margin) {
    return GetSubFrameRectangle(image, x - halfWidth, x + halfWidth, y - halfWidth, y + halfWidth,
                                margin);
}

// The image summed along Y for each X (indices LB1 ... UB1).
template <typename T>
Array1D<double> ProfileAlongX(const vb::Array2D<T>& image) {
    const int32_t lb1 = image.LBound(1), ub1 = image.UBound(1);
    Array1D<double> out(lb1, ub1);
    for (int32_t j = image.LBound(2); j <= image.UBound(2); ++j)
        for (int32_t i = lb1; i <= ub1; ++i) out.At(i) += static_cast<double>(image.At(i, j));
    return out;
}

// The image summed along X for each Y (indices LB2 ... UB2).
template <typename T>
Array1D<double> ProfileAlongY(const vb::Array2D<T>& image) {
    Array1D<double> out(image.LBound(2), image.UBound(2));
    for (int32_t j = image.LBound(2); j <= image.UBound(2); ++j) {
        double s = 0;
        for (int32_t i = image.LBound(1); i <= image.UBound(1); ++i)
            s += static_cast<double>(image.At(i, j));
        out.At(j) = s;
    }
    return out;
}

// ---- Sky level estimate -----------------------------------------------------------------

// Sky level, spread and skew of whole-number sky values by mean, median and mode with
// iterative rejection of outliers. On failure sigma is -1 and skew 0, and skyMode keeps the
// value it last received; too few values log why. Sums beyond 32 bits raise Overflow.
struct SkyEstimate {
    double skyMode = 0;
    double sigma = 0;
    double skew = 0;
};
void EstimateSkyBackgroundOf(std::vector<int32_t> values, SkyEstimate& result);

template <typename T>
void EstimateSkyBackground(const vb::Array2D<T>& image, double& skyMode, double& sigma,
                           double& skew) {
    std::vector<int32_t> values;
    values.reserve(image.Count1() * image.Count2());
    for (int32_t j = image.LBound(2); j <= image.UBound(2); ++j)
        for (int32_t i = image.LBound(1); i <= image.UBound(1); ++i)
            values.push_back(vb::CLng(static_cast<double>(image.At(i, j))));
    SkyEstimate e{skyMode, sigma, skew};
    EstimateSkyBackgroundOf(std::move(values), e);
    skyMode = e.skyMode, sigma = e.sigma, skew = e.skew;
}

// The sum of a whole-number series over its whole range; beyond 32 bits raises Overflow.
int32_t SumArray(const std::vector<int32_t>& values);

}  // namespace starmeasure
