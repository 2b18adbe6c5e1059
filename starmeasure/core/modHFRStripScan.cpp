// The strip scan: rate each strip of columns (rows) by the bump of its profile, sort the
// ratings, and split the few star strips from the many sky strips at the knees of the
// sorted ratings.

#include <cmath>
#include <utility>
#include <vector>

#include "platform/vb/core/CoreLog.h"
#include "starmeasure/core/modFit.h"
#include "starmeasure/core/modHFR.h"

namespace starmeasure {

namespace {

constexpr int16_t kSmoothLength = 5;          // elements of the running mean of a profile
constexpr int16_t kShortProfile = 20;         // shorter profiles smooth over a quarter
constexpr double kNoSkyScatterFigure = 1000;  // too few sky strips to judge: call it a star

struct StripRating {
    float rating;
    float strip;  // its number, stored as the table stores it
};

// The profile of strip k across the range, summed over the strip's columns (rows).
Array1D<double> StripProfile(const vb::Array2D<double>& image, int32_t k, int16_t width,
                             int16_t start, int16_t rangeFrom, int16_t rangeTo, bool columns) {
    Array1D<double> p(rangeFrom, rangeTo);
    const int32_t first = start + k * width;
    for (int32_t i = rangeFrom; i <= rangeTo; ++i) {
        double s = 0;
        for (int32_t j = first; j < first + width; ++j) s += columns ? image(j, i) : image(i, j);
        p.At(i) = s;
    }
    return p;
}

// Shell sort by rating, ascending; equal ratings keep the order it produces.
void SortByRating(std::vector<StripRating>& t) {
    const int32_t n = static_cast<int32_t>(t.size());
    // Positions counted from 1 as the sort is written.
    const auto at = [&t](int32_t pos) -> StripRating& { return t[static_cast<size_t>(pos - 1)]; };
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i <= n - 1; ++i)
            for (int32_t j = i - gap + 1; j >= 1 && at(j).rating > at(j + gap).rating; j -= gap)
                std::swap(at(j), at(j + gap));
}

// The first knee, the last position whose residual from the chord through the
// lowest and highest rating rises above the running record; n - 1 when none does.
int32_t FirstKnee(const std::vector<StripRating>& t, std::vector<float>& r1) {
    const int32_t n = static_cast<int32_t>(t.size());
    const double s1 = (t[n - 1].rating - static_cast<double>(t[0].rating)) / (n - 1);
    const float b1 = t[0].rating;
    int32_t record = 0, knee = n - 1;
    r1.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        r1[i] = static_cast<float>(t[i].rating - i * s1 - b1);
        if (r1[i] > static_cast<float>(t[n - 1].rating * 0.01 + record)) {
            record = vb::CLng(r1[i]);
            knee = i;
        }
    }
    return knee;
}

// The sky/star split, the lowest point below the chord of the residuals up to the
// first knee.
int32_t SkySplit(const std::vector<float>& r1, int32_t knee) {
    const double s2 = (r1[knee] - static_cast<double>(r1[0])) / knee;
    const double b2 = r1[knee] - knee * s2;
    double lowest = r1[0];
    int32_t split = 0;
    for (int32_t i = 0; i <= knee; ++i) {
        const double r2 = r1[i] - i * s2 - b2;
        if (r2 < lowest) lowest = r2, split = i;
    }
    return split;
}

// The brightest strip's distance above the straight line through the sky ratings,
// in the scatter of the sky ratings about that line.
double DetectionFigure(const std::vector<StripRating>& t, int32_t split) {
    const int32_t n = static_cast<int32_t>(t.size()), m = split + 1;
    if (m <= 2) return kNoSkyScatterFigure;
    std::vector<double> x(static_cast<size_t>(m) + 1), y(static_cast<size_t>(m) + 1);
    for (int32_t pos = 0; pos <= split; ++pos) x[pos + 1] = pos + 1, y[pos + 1] = t[pos].rating;
    std::vector<double> c;
    double sigma = 0;
    bool refused = false;
    PolynomialFitXY(m, x, y, 1, c, sigma, refused);
    if (sigma == 0) return kNoSkyScatterFigure;
    return (t[n - 1].rating - c[1] - c[2] * n) / sigma;
}

StripScan Scan(const vb::Array2D<double>& image, int16_t strips, int16_t width, int16_t start,
               int16_t rangeFrom, int16_t rangeTo, int16_t direction) {
    const bool columns = direction == kColumnStrips;
    if (rangeFrom > rangeTo) return {};
    const int32_t available =
        columns ? image.UBound(1) - image.LBound(1) + 1 : image.UBound(2) - image.LBound(2) + 1;
    if (strips > available) strips = static_cast<int16_t>(available);

    // Rate every strip.
    std::vector<StripRating> t;
    for (int32_t k = 0; k < strips; ++k) {
        float rating = 0;
        Peak(StripProfile(image, k, width, start, rangeFrom, rangeTo, columns), rating);
        t.push_back({rating, static_cast<float>(k)});
    }
    SortByRating(t);
    const int32_t n = static_cast<int32_t>(t.size());
    if (n <= 1) return {};

    // Split sky from star strips at the knees of the sorted ratings.
    std::vector<float> r1;
    const int32_t knee = FirstKnee(t, r1);
    if (knee == 0) return {};
    const int32_t split = SkySplit(r1, knee);

    // The extent of the star strips; scattered ones give the brightest strip alone.
    StripScan out;
    int32_t first = n - 1, last = 0;
    for (int32_t pos = split + 1; pos < n; ++pos) {
        const int32_t number = static_cast<int32_t>(t[pos].strip);
        first = std::min(first, number);
        last = std::max(last, number);
    }
    const int32_t count = n - 1 - split;
    if ((last - first + 1) - count > 0.5 * count)
        first = last = static_cast<int32_t>(t[n - 1].strip);
    out.first = vb::CheckedInt16(first);
    out.last = vb::CheckedInt16(last);
    out.figure = DetectionFigure(t, split);
    return out;
}

}  // namespace

StripScan FindStarsStripes(const vb::Array2D<double>& image, int16_t strips, int16_t width,
                           int16_t start, int16_t rangeFrom, int16_t rangeTo, int16_t direction) {
    try {
        return Scan(image, strips, width, start, rangeFrom, rangeTo, direction);
    } catch (const vb::VbError&) {
        return {};  // a scan that fails reads as one without a star
    }
}

void Peak(const Array1D<double>& profile, float& rating) {
    if (profile.Count() == 1) {
        vb::CoreLog("Error in Peak Subroutine");
        return;
    }
    int16_t n = kSmoothLength;
    if (profile.UBound() - profile.LBound() < kShortProfile)
        n = vb::CInt((profile.UBound() - profile.LBound()) / 4.0);
    const Array1D<double> s = SmoothArray(profile, n);

    // The bump above the straight line through the smoothed ends.
    const int32_t L = s.LBound(), U = s.UBound();
    const double a = vb::Divide(s(U) - s(L), U - L);
    const double b = s(L) - L * a;
    double top = 0;
    for (int32_t i = L; i <= U; ++i) top = std::max(top, s.At(i) - i * a - b);
    double bottom = top;
    for (int32_t i = L; i <= U; ++i) bottom = std::min(bottom, s.At(i) - i * a - b);
    rating = static_cast<float>(top - bottom);
}

Array1D<double> SmoothArray(const Array1D<double>& input, int16_t& n) {
    if (n <= 0) n = 1;
    const int32_t L = input.LBound(), U = input.UBound();
    if (L == U) return Array1D<double>(0, 0);
    if (U - L < n) return input;
    const int32_t h = n / 2;
    Array1D<double> out(L + h, U - h);
    double sum = 0;
    for (int32_t i = L; i <= L + n - 1; ++i) sum += input(i);
    out(L + h) = sum / n;
    for (int32_t i = L; i <= U - 1 - 2 * h; ++i) {
        sum += input(i + n) - input(i);
        out(i + 1 + h) = sum / n;
    }
    return out;
}

}  // namespace starmeasure
