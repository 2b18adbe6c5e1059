#pragma once
// Star measurement on image arrays: software binning, cutting boxes, profiles, the strip
// scan star finder, the exact pixel and circle overlap, the half-flux radius, the sky
// background subtraction and the sky level estimate.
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
#include "starmeasure/core/MeasureDisplay.h"

namespace starmeasure {

// The pixels of one exposure, in binned camera pixels, as the camera link hands them on.
using StarImage = vb::Array2D<int32_t>;

// The result of measuring one star.
struct StarMeasurement {
    float HFR = 0;             // half-flux radius, unbinned camera pixels
    float FluxNookRadius = 0;  // star size: radius at the knee of the cumulative flux
    float xCenter = 0;         // centre, in the index coordinates of the measured image
    float yCenter = 0;
    int32_t TotFlux = 0;  // flux of the measurement box above the sky, image units
    bool boolCannotMeasure = false;
    bool boolOffFrame = false;
};

// ---- Image array operations -------------------------------------------------------------

// Calls add(i) for i = 0 ... n - 1, in blocks of a fixed length: a loop over such a block is
// one the compiler turns into vector instructions even where it leaves a loop of unknown
// length alone.
template <typename Add>
void ForEachColumn(size_t n, Add add) {
    constexpr size_t kBlock = 8;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t k = 0; k < kBlock; ++k) add(i + k);
    for (; i < n; ++i) add(i);
}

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
    // Each band of bin rows is added up column by column, four rows at a time, in the order
    // the frame is stored (a large frame is read once, at about the speed of its memory); each
    // output pixel then sums its bin columns.
    const size_t used = static_cast<size_t>(outX) * static_cast<size_t>(bin);
    std::vector<Acc> columnSums(used);
    Acc* sums = columnSums.data();
    double* dst = out.Data();
    for (int32_t jb = 0; jb < outY; ++jb) {
        std::fill(columnSums.begin(), columnSums.end(), Acc(0));
        const T* row = image.Data() +
                       static_cast<size_t>(jb) * static_cast<size_t>(bin) * static_cast<size_t>(nX);
        int32_t dj = 0;
        for (; dj + 4 <= bin; dj += 4, row += 4 * static_cast<size_t>(nX)) {
            const T *r0 = row, *r1 = r0 + nX, *r2 = r1 + nX, *r3 = r2 + nX;
            ForEachColumn(used, [&](size_t i) {
                sums[i] += (Acc(r0[i]) + Acc(r1[i])) + (Acc(r2[i]) + Acc(r3[i]));
            });
        }
        for (; dj < bin; ++dj, row += nX)
            ForEachColumn(used, [&](size_t i) { sums[i] += Acc(row[i]); });
        double* outRow = dst + static_cast<size_t>(jb) * static_cast<size_t>(outX);
        for (int32_t ib = 0; ib < outX; ++ib) {
            const Acc* block = sums + static_cast<size_t>(ib) * static_cast<size_t>(bin);
            Acc s = 0;
            for (int32_t k = 0; k < bin; ++k) s += block[k];
            outRow[ib] = static_cast<double>(s);
        }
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

// ---- Strip scan star finder ------------------------------------------------------------

// Strips of whole columns: each profile then runs along Y. Any other direction: row strips.
inline constexpr int16_t kColumnStrips = -1;

// The first and last star strip (numbers from 0) and how far the brightest strip stands
// above the sky strips in their own scatter (above 10 counts as a star).
struct StripScan {
    int16_t first = 0;
    int16_t last = 0;
    double figure = 0;
};

// Rates strips of `width` columns (rows) from `start`, each summed over rangeFrom ...
// rangeTo, and separates the few star strips from the sky strips. A scan that cannot be
// made (an empty range, a single strip, any error inside) gives 0, 0, 0.
StripScan FindStarsStripes(const vb::Array2D<double>& image, int16_t strips, int16_t width,
                           int16_t start, int16_t rangeFrom, int16_t rangeTo, int16_t direction);

// Height of the smoothed profile's bump above the straight line through its ends. A profile
// of one element logs "Error in Peak Subroutine" and leaves rating unchanged.
void Peak(const Array1D<double>& profile, float& rating);

// Running mean over n elements (n <= 0 becomes 1, in the caller's variable).
Array1D<double> SmoothArray(const Array1D<double>& input, int16_t& n);

// ---- Pixel and circle overlap -----------------------------------------------------------

// The area of pixel (i, j) (the unit square about the index point) inside the circle of
// radius r about (xc, yc): exact in every configuration, from 0 to 1.
double PixelFractionInCircle(int16_t i, int16_t j, double xc, double yc, double r);

// The area between the chord AB and the shorter arc AB of the circle; A and B lie on it.
double CircleSegmentArea(double xA, double yA, double xB, double yB, double xc, double yc,
                         double r);

// The exact area of the rectangle x1 ... x2, y1 ... y2 inside the circle.
double RectangleAreaInCircle(double x1, double x2, double y1, double y2, double xc, double yc,
                             double r);

// The flux inside the circle: the sum of value x covered fraction over the pixels whose
// centre lies closer than r + 2 to the centre (no other pixel can be touched).
template <typename T>
double FluxInsideCircle(const vb::Array2D<T>& image, double xc, double yc, double r) {
    double sum = 0;
    const double reach = (r + 2) * (r + 2);
    const int16_t lb1 = vb::CheckedInt16(image.LBound(1)), ub1 = vb::CheckedInt16(image.UBound(1));
    const int16_t lb2 = vb::CheckedInt16(image.LBound(2)), ub2 = vb::CheckedInt16(image.UBound(2));
    for (int32_t i = lb1; i <= ub1; ++i)
        for (int32_t j = lb2; j <= ub2; ++j) {
            const double dx = i - xc, dy = j - yc;
            if (reach > dx * dx + dy * dy)
                sum += static_cast<double>(image.At(i, j)) *
                       PixelFractionInCircle(static_cast<int16_t>(i), static_cast<int16_t>(j), xc,
                                             yc, r);
        }
    return sum;
}

// ---- Half-flux radius -------------------------------------------------------------------

// How a half-flux measurement ended; every outcome but Measured is a failure.
enum class HalfFluxResult {
    Measured,
    NoFlux,             // the box sums to 0 or less
    NoKnee,             // the outermost pixel lies at the half-flux distance
    CircleOutsideBox,   // the half-flux circle crosses the box's border
    NoRefinementSlope,  // the 25 % and 75 % points give no usable slope
    ZeroRadius,
};

// The lowest half-flux radius reported: sqrt(1 / (2 pi)), a star wholly in one pixel.
inline constexpr float kMinHalfFluxRadius = 0.3989423f;

// Centroid, total flux, half-flux radius and knee radius (star size) of a sky-subtracted box,
// in its own pixels and index coordinates; writes HFR, FluxNookRadius, xCenter, yCenter and
// TotFlux of m. A failure gives HFR, centre and size 0 (TotFlux keeps its sum), sets sngHFR
// to 0 and clears the cumulative flux plot. A cumulative sum beyond 32 bits raises Overflow.
HalfFluxResult ComputeHalfFluxRadius(const vb::Array2D<double>& box, StarMeasurement& m,
                                     MeasureDisplay& display = NoDisplay());

// The same about a centre found otherwise (TotFlux is the box's sum and extraFlux, the
// star's light beyond the box): a star's centroid over a box much larger than the star
// carries the noise of every sky pixel in it.
HalfFluxResult HalfFluxRadiusAbout(const vb::Array2D<double>& box, float xc, float yc,
                                   StarMeasurement& m, MeasureDisplay& display = NoDisplay(),
                                   double extraFlux = 0);

// Steps after the centre, with m's centre and TotFlux already set.
HalfFluxResult HalfFluxRadiusAbout(const vb::Array2D<double>& box, StarMeasurement& m,
                                   MeasureDisplay& display);

// ---- Sky background subtraction ---------------------------------------------------------

enum class SkyFitResult {
    Subtracted,
    TooFewSkyPixels,  // a column has fewer than 4 pixels clear of the star
    TooFewColumns,    // the box has fewer than 4 columns
};

// The pixels within kSkyExclusionScale x r of the star's centre are the star's, not sky.
inline constexpr double kSkyExclusionScale = 1.1;
// The half width of a box about a star in which every column through the star holds at
// least four pixels beyond kSkyExclusionScale x r, as the sky fit needs, wherever the
// centre falls within its pixel.
double SkyBoxHalfWidth(double r);

// Fits a smooth surface (order 1 bilinear, 2 biquadratic; the order is clamped into 1 ... 2
// in the caller's variable) to the pixels outside 1.1 r of the centre and gives the box less
// that surface, with the box's bounds. The column fits run along the axis in which the star
// lies farther from the border. On failure result is a 2 x 2 array of zeros.
SkyFitResult SubtractSkyBackground(const vb::Array2D<double>& image, float xc, float yc, float r,
                                   int16_t& order, vb::Array2D<double>& result);

// ---- Full-resolution star centre, sky and extent ----------------------------------------

// A sky plane c0 + cx (x - xc) + cy (y - yc) and the spread of the pixels about it.
struct SkyPlane {
    double c0 = 0, cx = 0, cy = 0, xc = 0, yc = 0, sigma = 0;
    bool ok = false;
};

// The least-squares plane through the box's pixels farther than rIn from (xc, yc), fitted
// again without the pixels beyond 3 sigma (sigma from the median absolute residual), so that
// field stars and the star's wings do not lift it. Not ok with fewer than 12 such pixels.
// With smooth (about the stars' half-flux radius, pixels) of 1 or more, the plane is fitted
// once more without the faint wide field stars that the clip keeps: where the excess over
// the first plane, averaged over squares of that half width, stands above the noise.
SkyPlane FitSkyPlane(const vb::Array2D<double>& box, double xc, double yc, double rIn,
                     int32_t smooth = 0);
vb::Array2D<double> LessSkyPlane(const vb::Array2D<double>& box, const SkyPlane& plane);

// The pixel within reach of (x, y) where the box's mean over a square of the given half width
// is highest; written to x and y. False when no pixel of the box is within reach.
bool SmoothedPeak(const vb::Array2D<double>& box, int32_t halfWidth, double reach, double& x,
                  double& y);

// The centre of a sky-subtracted star by the Gaussian-windowed centroid of width sigma,
// iterated from (x, y). False (x, y unchanged) when the window holds no flux or wanders off.
bool WindowedCentre(const vb::Array2D<double>& box, double sigma, double& x, double& y);

// The centre of a star of a pixel or two, where a windowed centroid leans towards the
// pixels' centres: a Gaussian and an evenly lit ring (a defocused star) integrated over the
// pixels, fitted to the 7 x 7 pixels about (x, y); the centre of the better fit. False (x, y
// unchanged) when they do not fit in the box or both fits run away.
bool FitPointCentre(const vb::Array2D<double>& box, double& x, double& y);

// The radius from rMin outwards at which a ring out to 1.5 times as far holds no flux above
// its noise (pixel spread sigma), at most the distance to the box's nearest side.
double StarExtent(const vb::Array2D<double>& box, double xc, double yc, double rMin, double sigma);

// The flux of a star beyond the aperture about (xc, yc) of a sky-subtracted box: a seeing
// profile a (1 + r^2 / s)^-beta fitted to the means of the rings within it, integrated from
// the aperture outwards. 0 when the rings do not show such a profile.
double WingFlux(const vb::Array2D<double>& box, double xc, double yc, double aperture, double hfr);

// The box with the light of other stars from rFrom outwards replaced by the star's own
// profile at that radius (the median of its ring): where the excess over that profile,
// averaged over squares of half width smooth, stands five spreads above it.
vb::Array2D<double> WithoutOtherStars(const vb::Array2D<double>& box, double xc, double yc,
                                      double rFrom, int32_t smooth);

// ---- Star measurement --------------------------------------------------------------------

// Finds the brightest star of an exposure and measures its centre, flux, half-flux radius
// and size. camBin is the camera binning the image was exposed with: radius and size come
// back in unbinned camera pixels, the centre in the image's own index coordinates. Success
// is both flags clear and HFR > 0. A stop request at entry returns zeros with clear flags;
// no star sets boolCannotMeasure; a star at the frame's edge (or a sky that cannot be
// fitted) sets both flags; any error inside sets boolCannotMeasure and returns at once.
void BrightestStar3(const StarImage& image, int16_t camBin, StarMeasurement& m,
                    MeasureDisplay& display);

// Whether the brightest star lies so close to the image's edge that its box would be cut
// off. Logs why when it does; an image under 20 x 20 pixels (after binning) logs an error
// and answers false. Errors reach the caller.
bool StarIntersectsFrameEdge(const StarImage& image);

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

// The half-flux radius of the last measurement, in pixels; star measurement sets it to 0 on
// every failure, its callers store the measured radius.
extern float sngHFR;
// The diameter and total flux of the last measurement that got to its results, as the
// automation server reports them.
extern float sngMeasuredHFD;
extern int32_t lngMeasuredTotalFlux;
// The central-region option of the current star search or focus run, and the side of the
// central square in chip widths; the star-on-chip plot draws the region while it is on.
extern bool boolUseCentralRegion;
extern float sngCentralRegionFraction;

// Back to the start-up values (tests).
void ResetStarMeasureState();
