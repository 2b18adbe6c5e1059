// The numeric library: statistics, sorts, the polynomial fit and the histogram helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "starmeasure/core/modFit.h"
#include "starmeasure/core/modGraphics.h"
#include "tests/starmeasure/CoreTestHelpers.h"

using namespace starmeasure;
using kvtest::ErrorNumberOf;

namespace {

// A series as the callers build it: element 0 unused, values from 1.
std::vector<double> Series(std::initializer_list<double> values) {
    // Element 0 is a placeholder, because the routines under test read elements 1 to n.
    std::vector<double> s{0.0};
    s.insert(s.end(), values);
    return s;
}

}  // namespace

TEST(Moment, StatisticsOfAKnownSeries) {
    // 2, 4, 4, 4, 5, 5, 7, 9: mean 5, sum of squared deviations 32, of cubes 42, of fourth
    // powers 356, absolute deviations 12 (hand-computed).
    kvtest::CoreLogCapture log;
    const auto v = Series({2, 4, 4, 4, 5, 5, 7, 9});
    double avg = 0, adev = 0, sdev = 0, var = 0, skew = 0, kurt = 0;
    // The expected values show that Moment uses the n - 1 variance for sdev. Skew divides the cube
    // sum by n times sdev cubed, and kurtosis divides the fourth-power sum by n times var squared,
    // minus 3.
    Moment(v, 8, avg, adev, sdev, var, skew, kurt);
    EXPECT_DOUBLE_EQ(avg, 5.0);
    EXPECT_DOUBLE_EQ(adev, 12.0 / 8);
    EXPECT_DOUBLE_EQ(var, 32.0 / 7);
    EXPECT_DOUBLE_EQ(sdev, std::sqrt(32.0 / 7));
    EXPECT_NEAR(skew, 42.0 / (8 * std::pow(32.0 / 7, 1.5)), 1e-12);
    EXPECT_NEAR(kurt, 356.0 / (8 * (32.0 / 7) * (32.0 / 7)) - 3, 1e-12);
    EXPECT_TRUE(log.lines.empty());
}

TEST(Moment, TooFewValuesAndZeroVarianceAreLogged) {
    kvtest::CoreLogCapture log;
    float avg = -1, adev = -1, sdev = -1, var = -1, skew = -1, kurt = -1;
    // n 1 is below the minimum of 2. All six outputs keep their -1.
    Moment(std::vector<float>{0, 3}, 1, avg, adev, sdev, var, skew, kurt);
    EXPECT_EQ(avg, -1);  // nothing written
    ASSERT_EQ(log.lines, std::vector<std::string>{"N must be at least 2"});

    // Two equal values: the mean is written, every spread measure is 0, and a line is logged
    // instead of dividing by the zero variance.
    Moment(std::vector<float>{0, 3.5f, 3.5f}, 2, avg, adev, sdev, var, skew, kurt);
    EXPECT_EQ(avg, 3.5f);
    EXPECT_EQ(adev, 0);
    EXPECT_EQ(var, 0);
    EXPECT_EQ(sdev, 0);
    EXPECT_EQ(skew, 0);
    EXPECT_EQ(kurt, 0);
    EXPECT_EQ(log.lines.back(), "no skew or kurtosis when zero variance");
}

// An even count takes the mean of the two middle sorted values. For example, {3, 5, 5, 3} gives (3
// + 5) / 2 = 4.
TEST(Median, MatchesTheSortedMiddleIncludingTies) {
    struct Case {
        std::vector<double> values;
        double median;
    } cases[] = {
        {{1, 3}, 2},
        {{5}, 5},
        {{1, 2, 100}, 2},
        {{3, 5, 5, 3}, 4},
        {{7, 7, 7, 7}, 7},  // an even count of equal values is that value
        {{4, 4}, 4},
        {{2, 2, 2, 3}, 2},
        {{1, 2, 2, 9}, 2},
        {{9, 1, 5, 5, 5}, 5},
        {{-3, 10, -3, 10, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> v{0.0};
        v.insert(v.end(), c.values.begin(), c.values.end());
        double m = -1;
        Median(v, static_cast<int32_t>(c.values.size()), m);
        EXPECT_DOUBLE_EQ(m, c.median)
            << "values of size " << c.values.size() << " starting " << c.values[0];
    }
}

// Odd trials draw from only six values, so ties are dense. Even trials draw from 0 to 999.
TEST(Median, AgreesWithSortingOnSeededSeries) {
    std::mt19937 rng(20260314);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 40);
        std::vector<double> v{0.0};
        // Few distinct values, so ties are common.
        for (int i = 0; i < n; ++i)
            v.push_back(static_cast<double>(rng() % (trial % 2 ? 6 : 1000)));
        std::vector<double> s(v.begin() + 1, v.end());
        std::sort(s.begin(), s.end());
        // An odd n takes the single middle element. An even n averages the two on either side of
        // the middle.
        const double want = n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
        double got = 0;
        Median(v, n, got);
        ASSERT_DOUBLE_EQ(got, want) << "trial " << trial << " n " << n;
    }
}

TEST(Median, SettlesOnTinySpacingsAndHugeValues) {
    // Values spaced below about 1e-38 overflow the single-precision weights, and values
    // beyond 1e30 lie outside the iteration's brackets: each must still give the median.
    struct Case {
        const char* what;
        std::vector<double> values;
        double median;
    } cases[] = {
        {"spaced 1e-40", {1e-40, 2e-40, 3e-40, 4e-40, 5e-40}, 3e-40},
        {"spaced 2.2e-16 about 1", {1, 1 + 2.2e-16, 1 + 4.4e-16, 1 + 6.7e-16}, 1 + 3.3e-16},
        {"beyond 1e30", {1e31, 3e31, 2e31}, 2e31},
        {"beyond -1e30", {-5e35, -1e35, -3e35, -2e35}, -2.5e35},
        {"mixed magnitudes", {-1e300, 1, 2, 1e300, 3}, 2},
    };
    for (const Case& c : cases) {
        std::vector<double> v{0.0};
        v.insert(v.end(), c.values.begin(), c.values.end());
        double m = 0;
        Median(v, static_cast<int32_t>(c.values.size()), m);
        // The tolerance is relative, so it scales from the 1e-40 cases up to the 1e35 ones.
        EXPECT_NEAR(m, c.median, std::fabs(c.median) * 1e-12) << c.what;
    }
}

// The variance divides by n - 1. A single value gives a variance of 0 rather than a division by
// zero.
TEST(MeanVariance, SampleVarianceAndSingleValue) {
    double mean = 0, var = 0;
    MeanVariance(Series({2, 4, 4, 4, 5, 5, 7, 9}), 8, mean, var);
    EXPECT_DOUBLE_EQ(mean, 5);
    EXPECT_DOUBLE_EQ(var, 32.0 / 7);
    float fm = 0, fv = 1;
    MeanVariance(std::vector<float>{0, 2.5f}, 1, fm, fv);
    EXPECT_EQ(fm, 2.5f);
    EXPECT_EQ(fv, 0.0f);
}

// Only elements 1 to n are read. The 99 at index 0 never counts, and with n 1 the single value 4
// is both smallest and largest.
TEST(MaxMin, SmallestAndLargestKeepTheirType) {
    int32_t lo = 0, hi = 0;
    MaxMin(5, std::vector<int32_t>{99, 3, -7, 12, 12, 0}, lo, hi);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(hi, 12);
    MaxMin(1, std::vector<int32_t>{99, 4}, lo, hi);
    EXPECT_EQ(lo, 4);
    EXPECT_EQ(hi, 4);
}

// HeapSort orders elements 1 to n and leaves element 0 alone. SelectionSort's result matches
// sorting the whole vector, element 0 included. The values are halves from -6 to 6, exact in
// single precision, so the comparisons are exact.
TEST(Sorts, AgreeWithStdSortOnSeededInputWithTies) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 100; ++trial) {
        const int n = 2 + static_cast<int>(rng() % 60);
        std::vector<double> v(static_cast<size_t>(n) + 1);
        // Values exact in single precision (heap sort holds them as single), with ties.
        for (auto& x : v) x = static_cast<double>(static_cast<int>(rng() % 25) - 12) * 0.5;

        std::vector<double> heap = v, want = v;
        HeapSort(n, heap);
        std::sort(want.begin() + 1, want.end());
        EXPECT_EQ(heap, want) << "HeapSort trial " << trial;  // element 0 untouched

        std::vector<double> sel = v, wantAll = v;
        SelectionSort(static_cast<int16_t>(n), sel);
        std::sort(wantAll.begin(), wantAll.end());
        EXPECT_EQ(sel, wantAll) << "SelectionSort trial " << trial;  // element 0 sorted too
    }
}

// 0.1 is not exact in single precision. After HeapSort each element holds the float nearest 0.1,
// widened back to double.
TEST(Sorts, HeapSortRoundsThroughSinglePrecision) {
    std::vector<double> v{0, 2, 1};
    HeapSort(2, v);
    EXPECT_EQ(v, (std::vector<double>{0, 1, 2}));
    std::vector<double> same{0, 0.1, 0.1, 0.1};
    HeapSort(3, same);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(same[i], static_cast<double>(0.1f));
}

// Rows move as pairs. Order "1" sorts ascending and any other text descending, and a column other
// than 1 or 2 leaves the table as it was.
TEST(Sort2ColumnArray, ColumnAndOrderRules) {
    const auto table = [] {
        vb::Array2D<double> t(0, 3, 1, 2);
        const double rows[4][2] = {{3, 30}, {1, 10}, {4, 20}, {2, 40}};
        for (int i = 0; i < 4; ++i) t(i, 1) = rows[i][0], t(i, 2) = rows[i][1];
        return t;
    };
    const auto columnOf = [](const vb::Array2D<double>& t, int c) {
        std::vector<double> out;
        for (int i = 0; i <= t.UBound(1); ++i) out.push_back(t(i, c));
        return out;
    };
    struct Case {
        int16_t column;
        const char* order;
        std::vector<double> col1, col2;
    } cases[] = {
        {1, "1", {1, 2, 3, 4}, {10, 40, 30, 20}},  // ascending by x, rows kept together
        {2, "1", {1, 4, 3, 2}, {10, 20, 30, 40}},
        {1, "0", {4, 3, 2, 1}, {20, 30, 40, 10}},  // any other text: descending
        {1, "", {4, 3, 2, 1}, {20, 30, 40, 10}},
        {3, "1", {3, 1, 4, 2}, {30, 10, 20, 40}},  // no such column: unchanged
    };
    for (const Case& c : cases) {
        auto t = table();
        Sort2ColumnArray(t, c.column, c.order);
        EXPECT_EQ(columnOf(t, 1), c.col1) << "column " << c.column << " order '" << c.order << "'";
        EXPECT_EQ(columnOf(t, 2), c.col2) << "column " << c.column << " order '" << c.order << "'";
    }
}

namespace {
// Points of a polynomial with the given coefficients (constant first), rows from rowStart.
vb::Array2D<double> PolyPoints(const std::vector<double>& c, int rowStart, int n,
                               double noise = 0) {
    // n points at x = -3 + 1.25 i. The noise alternates: even rows get -noise and odd rows +noise.
    // Two rows beyond the points stay in the array to show the fit reads only n rows.
    vb::Array2D<double> pts(rowStart, rowStart + n + 2, 1, 2);  // spare rows are ignored
    for (int i = 0; i < n; ++i) {
        const double x = -3.0 + 1.25 * i;
        double y = 0, p = 1;
        // p runs through 1, x, x squared and so on, so c[k] multiplies x to the k.
        for (double ck : c) y += ck * p, p *= x;
        pts(rowStart + i, 1) = x;
        pts(rowStart + i, 2) = y + (i % 2 ? noise : -noise);
    }
    pts(rowStart + n, 1) = 1e6;  // a spare row that must not be read as a point
    pts(rowStart + n, 2) = -1e6;
    return pts;
}
}  // namespace

// The fit works for points starting at rows 0, 1 and 7. The coefficients come back indexed from 1,
// constant first, with element 0 set to 0. The refused flag is only ever set, never cleared.
TEST(PolynomialFit, RecoversExactPolynomialsOfDegreeOneToThree) {
    const std::vector<std::vector<double>> polys = {
        {2.5, -1.5}, {1, 0.5, -0.25}, {-4, 3, 0.5, -0.125}};
    for (const auto& c : polys) {
        const int degree = static_cast<int>(c.size()) - 1;
        for (int rowStart : {0, 1, 7}) {
            const auto pts = PolyPoints(c, rowStart, 9);
            std::vector<double> coef;
            double sigma = -1;
            bool refused = true;  // a True flag stays True after a good fit
            PolynomialFit(9, pts, degree, coef, sigma, refused);
            EXPECT_TRUE(refused);
            ASSERT_EQ(coef.size(), c.size() + 1);
            EXPECT_EQ(coef[0], 0.0);
            for (size_t k = 0; k < c.size(); ++k)
                EXPECT_NEAR(coef[k + 1], c[k], 1e-10) << "degree " << degree;
            EXPECT_NEAR(sigma, 0, 1e-10);
        }
    }
}

TEST(PolynomialFit, SigmaUsesNMinusOneAndAQuadraticOfALineIsFlat) {
    // A noisy line against the closed-form least-squares line; sigma divides by n - 1.
    const auto pts = PolyPoints({1, 2}, 1, 4, 0.5);
    std::vector<double> coef;
    double sigma = 0;
    bool refused = false;
    PolynomialFit(4, pts, 1, coef, sigma, refused);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 1; i <= 4; ++i) {
        const double x = pts(i, 1), y = pts(i, 2);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    // The closed-form least-squares line. Sigma then divides the residual sum by n - 1 = 3.
    const double slope = (4 * sxy - sx * sy) / (4 * sxx - sx * sx), icpt = (sy - slope * sx) / 4;
    double ss = 0;
    for (int i = 1; i <= 4; ++i) ss += std::pow(pts(i, 2) - icpt - slope * pts(i, 1), 2);
    EXPECT_NEAR(coef[1], icpt, 1e-12);
    EXPECT_NEAR(coef[2], slope, 1e-12);
    EXPECT_NEAR(sigma, std::sqrt(ss / 3), 1e-12);

    // coef[3] is the x-squared term. Points on a line must leave it at 0.
    PolynomialFit(9, PolyPoints({1, 2}, 0, 9), 2, coef, sigma, refused);
    EXPECT_NEAR(coef[3], 0, 1e-12);
}

TEST(PolynomialFit, RefusesTooFewPointsAndRaisesOnDegenerateAbscissae) {
    std::vector<double> coef{9, 9};
    double sigma = 7;
    bool refused = false;
    // Two points for a line is refused. The coefficients and sigma keep their earlier values.
    PolynomialFit(2, PolyPoints({1, 2}, 0, 2), 1, coef, sigma, refused);
    EXPECT_TRUE(refused);
    EXPECT_EQ(coef, (std::vector<double>{9, 9}));  // untouched
    EXPECT_EQ(sigma, 7);

    // All x equal, or fewer distinct x than degree + 1: the division error of the fit.
    struct Case {
        std::vector<double> xs;
        int degree;
    } cases[] = {{{3, 3, 3, 3}, 1},
                 {{0.1, 0.1, 0.1, 0.1, 0.1}, 1},
                 {{1, 2, 1, 2, 1, 2}, 2},
                 {{5, 5, 7, 7, 5}, 3}};
    for (const Case& c : cases) {
        vb::Array2D<double> pts(1, static_cast<int>(c.xs.size()), 1, 2);
        for (size_t i = 0; i < c.xs.size(); ++i)
            pts(static_cast<int>(i) + 1, 1) = c.xs[i],
                                         pts(static_cast<int>(i) + 1, 2) = static_cast<double>(i);
        bool r = false;
        EXPECT_EQ(ErrorNumberOf([&] {
                      PolynomialFit(static_cast<double>(c.xs.size()), pts, c.degree, coef, sigma,
                                    r);
                  }),
                  vb::kErrDivisionByZero)
            << "degree " << c.degree << " with " << c.xs.size() << " points";
    }
}

TEST(FormatPolynomial, SlopeFirstSixPlaces) {
    // The separator is set to '.' first, so the expected strings hold. Terms run from the highest
    // power down, with six decimal places and trailing zeros dropped.
    vb::SetFormatDecimalSeparator('.');
    EXPECT_EQ(FormatPolynomial(1, {0, 2.5, -0.12345678}), "(-0.123457X^1)+(2.5X^0)");
    EXPECT_EQ(FormatPolynomial(2, {0, 1, 0, 3}), "(3X^2)+(0X^1)+(1X^0)");
}

TEST(GetMinMax, RangeOfARowAndTheNoEstimateRule) {
    struct Case {
        std::vector<double> row;
        double smallest, largest;
    } cases[] = {
        {{3, 7, 5}, 3, 7},
        {{3, -999, 5}, 0, 5},    // -999 pulls the smallest to 0
        {{3, -999, -2}, -2, 3},  // unless a later value lies below 0
        {{}, 1e8, -1e8},
    };
    for (const Case& c : cases) {
        // The values go in row 2 from column 1. The -5000 in column 0 would be the smallest if it
        // were read.
        vb::Array2D<double> data(0, 4, 0, static_cast<int>(c.row.size()));
        data(2, 0) = -5000;  // column 0 is never read
        for (size_t k = 0; k < c.row.size(); ++k) data(2, static_cast<int>(k) + 1) = c.row[k];
        double lo = 0, hi = 0;
        GetMinMax(data, 2, lo, hi);
        // An empty row gives the start values, 1e8 for the smallest and -1e8 for the largest.
        EXPECT_EQ(lo, c.smallest) << "row of " << c.row.size();
        EXPECT_EQ(hi, c.largest) << "row of " << c.row.size();
    }
}

namespace {
struct Histogram {
    std::vector<double> centres, counts;
    int16_t maxCount = 0;
    float binWidth = 0;
};
// The bins array has rows 0 to 2: row 1 holds the centres and row 2 the counts, from column 1.
Histogram HistogramOf(const std::vector<double>& values) {
    vb::Array2D<double> data(0, 4, 0, static_cast<int>(values.size()));
    for (size_t k = 0; k < values.size(); ++k) data(2, static_cast<int>(k) + 1) = values[k];
    vb::Array2D<double> bins;
    Histogram h;
    MakeHistogram(data, bins, h.maxCount, h.binWidth);
    EXPECT_EQ(bins.LBound(1), 0);
    EXPECT_EQ(bins.UBound(1), 2);
    for (int k = 1; k <= bins.UBound(2); ++k) {
        h.centres.push_back(bins(1, k));
        h.counts.push_back(bins(2, k));
    }
    return h;
}
}  // namespace

TEST(MakeHistogram, BinsFromTheRangeAndCoverTheLargestValue) {
    const Histogram one = HistogramOf({1000});
    EXPECT_EQ(one.centres, (std::vector<double>{999, 1000, 1001}));
    EXPECT_EQ(one.counts, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(one.maxCount, 1);
    EXPECT_EQ(one.binWidth, 1);

    // 100 ... 117: width 3; bins at 100 ... 115 leave 117 out unless one more bin follows.
    std::vector<double> run;
    for (int v = 100; v <= 117; ++v) run.push_back(v);
    // Bins are centred on their value, ±1.5 at width 3. For example, 100 takes 100 and 101, 103
    // takes 102 to 104, and 118 takes only 117.
    const Histogram h = HistogramOf(run);
    EXPECT_EQ(h.binWidth, 3);
    EXPECT_EQ(h.centres, (std::vector<double>{100, 103, 106, 109, 112, 115, 118}));
    EXPECT_EQ(h.counts, (std::vector<double>{2, 3, 3, 3, 3, 3, 1}));
    double total = 0;
    for (double c : h.counts) total += c;
    EXPECT_EQ(total, 18);  // every value in a bin
    EXPECT_EQ(h.maxCount, 3);

    // A largest value ending in .5 rounds down (to even) as the range's end, yet lies on the
    // next bin's lower edge: that bin must follow.
    for (const auto& [values, centres, counts] :
         {std::tuple{std::vector<double>{1, 2.5}, std::vector<double>{1, 2, 3},
                     std::vector<double>{1, 0, 1}},
          std::tuple{std::vector<double>{10, 12, 14.5}, std::vector<double>{10, 11, 12, 13, 14, 15},
                     std::vector<double>{1, 0, 1, 0, 0, 1}}}) {
        // In {1, 2.5}, 2.5 is the lower edge of the bin centred at 3 (2.5 to 3.5), so that third
        // bin must exist.
        const Histogram half = HistogramOf(values);
        EXPECT_EQ(half.centres, centres) << values.back();
        EXPECT_EQ(half.counts, counts) << values.back();
    }

    // With no spread, all four values fall in one bin at 42.
    const Histogram equal = HistogramOf({42, 42, 42, 42});
    EXPECT_EQ(equal.centres, (std::vector<double>{42}));
    EXPECT_EQ(equal.counts, (std::vector<double>{4}));
}

TEST(MakeHistogram, BinCountFollowsTheNumberOfValues) {
    // The bin count rises and falls with n as tabled: for example, 30 values give 7 bins but 31
    // give 6.
    const std::pair<int, int> cases[] = {{1, 5}, {29, 5}, {30, 7}, {31, 6}, {50, 6}, {51, 7}};
    for (auto [n, k] : cases) EXPECT_EQ(HistogramBinCount(n), k) << n << " values";

    vb::Array2D<double> empty(0, 4, 0, 0), bins;
    int16_t maxCount = 0;
    float width = 0;
    // A row with no values raises the subscript error instead of returning empty bins.
    EXPECT_EQ(ErrorNumberOf([&] { MakeHistogram(empty, bins, maxCount, width); }),
              vb::kErrSubscript);
}
