// The sky under a star: per column a polynomial in Y through the pixels clear of the star,
// then per coefficient a polynomial in X through its values over the columns; the smoothed
// coefficients give the sky under every pixel.

#include <algorithm>
#include <cmath>
#include <vector>

#include "starmeasure/core/modFit.h"
#include "starmeasure/core/modHFR.h"

namespace starmeasure {

namespace {

constexpr int32_t kMinFitPoints = 4;

vb::Array2D<double> Transposed(const vb::Array2D<double>& a) {
    vb::Array2D<double> t(a.LBound(2), a.UBound(2), a.LBound(1), a.UBound(1));
    for (int32_t j = a.LBound(2); j <= a.UBound(2); ++j)
        for (int32_t i = a.LBound(1); i <= a.UBound(1); ++i) t.At(j, i) = a.At(i, j);
    return t;
}

// Coefficients 1 ... order + 1 of a polynomial fit of degree order (constant first).
std::vector<double> FitCoefficients(const std::vector<double>& x, const std::vector<double>& y,
                                    int16_t order) {
    std::vector<double> coef;
    double sigma = 0;
    bool refused = false;
    PolynomialFitXY(static_cast<int32_t>(x.size()) - 1, x, y, order, coef, sigma, refused);
    if (refused) vb::RaiseRuntimeError(vb::kErrSubscript);  // never fewer than 4 points here
    return coef;
}

// The column polynomials a(c, column) in Y through each column's sky pixels (values
// rounded to whole numbers); false when a column has too few of them.
bool FitColumns(const vb::Array2D<double>& img, float xc, float yc, float r, int16_t order,
                vb::Array2D<double>& a) {
    const double exclusion = kSkyExclusionScale * r;
    const float exclusionSingle = static_cast<float>(exclusion);
    for (int32_t i = img.LBound(1); i <= img.UBound(1); ++i) {
        std::vector<double> ys{0.0}, values{0.0};  // fit points from 1
        const bool crossesStar = std::fabs(i - static_cast<double>(xc)) <= exclusion;
        for (int32_t j = img.LBound(2); j <= img.UBound(2); ++j) {
            if (crossesStar) {
                const double dy = j - static_cast<double>(yc), dx = i - static_cast<double>(xc);
                if (!(static_cast<float>(std::sqrt(dy * dy + dx * dx)) > exclusionSingle)) continue;
            }
            ys.push_back(j);
            values.push_back(vb::CLng(img.At(i, j)));
        }
        if (static_cast<int32_t>(ys.size()) - 1 < kMinFitPoints) return false;
        const std::vector<double> coef = FitCoefficients(ys, values, order);
        for (int c = 1; c <= order + 1; ++c) a(c, i) = coef[c];
    }
    return true;
}

// Each coefficient smoothed by a polynomial in X over the columns.
void SmoothCoefficients(int32_t lb1, int32_t ub1, int16_t order, vb::Array2D<double>& a) {
    for (int c = 1; c <= order + 1; ++c) {
        std::vector<double> xs{0.0}, values{0.0};
        for (int32_t i = lb1; i <= ub1; ++i) xs.push_back(i), values.push_back(a(c, i));
        const std::vector<double> p = FitCoefficients(xs, values, order);
        for (int32_t i = lb1; i <= ub1; ++i) {
            double v = p[1] + p[2] * i;
            if (order == 2) v += p[3] * i * i;
            a(c, i) = v;
        }
    }
}

}  // namespace

double SkyBoxHalfWidth(double r) {
    // Half the points on each side, and a pixel more for the box's rounded edges.
    return kSkyExclusionScale * r + kMinFitPoints / 2 + 1;
}

SkyFitResult SubtractSkyBackground(const vb::Array2D<double>& image, float xc, float yc, float r,
                                   int16_t& order, vb::Array2D<double>& result) {
    order = std::clamp<int16_t>(order, 1, 2);
    const auto fail = [&result](SkyFitResult why) {
        result.ReDim(0, 1, 0, 1);
        return why;
    };

    // The column fits run along the axis in which the star lies farther from the border.
    const float left = (xc - r) - static_cast<float>(image.LBound(1));
    const float right = static_cast<float>(image.UBound(1)) - xc - r;
    const float low = (yc - r) - static_cast<float>(image.LBound(2));
    const float high = static_cast<float>(image.UBound(2)) - yc - r;
    const bool transpose = std::min(left, right) > std::min(low, high);
    const vb::Array2D<double> img = transpose ? Transposed(image) : vb::Array2D<double>();
    const vb::Array2D<double>& work = transpose ? img : image;
    if (transpose) std::swap(xc, yc);

    // Sky polynomials per column, then smoothed across the columns.
    const int32_t lb1 = work.LBound(1), ub1 = work.UBound(1);
    vb::Array2D<double> a(1, 3, lb1, ub1);
    if (!FitColumns(work, xc, yc, r, order, a)) return fail(SkyFitResult::TooFewSkyPixels);
    if (ub1 - lb1 + 1 < kMinFitPoints) return fail(SkyFitResult::TooFewColumns);
    SmoothCoefficients(lb1, ub1, order, a);

    // The box less the sky, from the unrounded pixel values.
    vb::Array2D<double> out(lb1, ub1, work.LBound(2), work.UBound(2));
    for (int32_t j = work.LBound(2); j <= work.UBound(2); ++j)
        for (int32_t i = lb1; i <= ub1; ++i) {
            double v = work.At(i, j) - a.At(1, i) - j * a.At(2, i);
            if (order == 2) v -= j * (j * a.At(3, i));
            out.At(i, j) = v;
        }
    result = transpose ? Transposed(out) : std::move(out);
    return SkyFitResult::Subtracted;
}

}  // namespace starmeasure
