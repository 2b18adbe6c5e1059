#pragma once
// The numeric library: statistics of a series, three sorts and the polynomial
// least-squares fit. No state is kept between calls.
//
// A series is a std::vector indexed 0 ... n; unless a routine says otherwise it reads the
// elements 1 ... n and leaves element 0 alone. Outputs take the caller's types (the focus
// run passes floats, the V-curve fit doubles), and where a step is rounded to single
// precision the code says so, because the results depend on it.
// Routines without an error handler of their own raise vb::VbError (division by zero,
// subscript out of range, overflow) to the caller.

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/vb/core/Array2D.h"
#include "platform/vb/core/CoreLog.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

namespace starmeasure {

namespace detail {
// The runtime's arithmetic type of a difference: single when both operands are single,
// double otherwise.
template <typename A, typename B>
using VbArith =
    std::conditional_t<std::is_same_v<A, float> && std::is_same_v<B, float>, float, double>;

template <typename T>
const T& Element(const std::vector<T>& values, int64_t i) {
    if (i < 0 || i >= static_cast<int64_t>(values.size())) vb::RaiseRuntimeError(vb::kErrSubscript);
    return values[static_cast<size_t>(i)];
}
template <typename T>
T& Element(std::vector<T>& values, int64_t i) {
    if (i < 0 || i >= static_cast<int64_t>(values.size())) vb::RaiseRuntimeError(vb::kErrSubscript);
    return values[static_cast<size_t>(i)];
}
}  // namespace detail

// Average, mean absolute deviation, standard deviation, variance (over n - 1), skew and
// kurtosis of values 1 ... n. n <= 1 logs "N must be at least 2" and writes nothing; a zero
// variance logs "no skew or kurtosis when zero variance" and leaves skew and kurtosis 0.
template <typename T, typename R>
void Moment(const std::vector<T>& values, int32_t n, R& average, R& absDeviation, R& stdDeviation,
            R& variance, R& skew, R& kurtosis) {
    if (n <= 1) {
        vb::CoreLog("N must be at least 2");
        return;
    }
    // The sum starts as a single 0 and takes the type of what it adds.
    detail::VbArith<float, T> s = 0.0f;
    for (int32_t j = 1; j <= n; ++j) s += detail::Element(values, j);
    average = static_cast<R>(static_cast<double>(s) / n);

    absDeviation = static_cast<R>(0.0f), variance = static_cast<R>(0.0f);
    skew = static_cast<R>(0.0f), kurtosis = static_cast<R>(0.0f);
    for (int32_t j = 1; j <= n; ++j) {
        const auto d = static_cast<detail::VbArith<T, R>>(detail::Element(values, j)) - average;
        absDeviation = static_cast<R>(absDeviation + std::fabs(d));
        float p = static_cast<float>(d * d);  // single-precision power
        variance = static_cast<R>(variance + p);
        p = static_cast<float>(p * d);
        skew = static_cast<R>(skew + p);
        p = static_cast<float>(p * d);
        kurtosis = static_cast<R>(kurtosis + p);
    }
    absDeviation = static_cast<R>(absDeviation / static_cast<double>(n));
    variance = static_cast<R>(variance / static_cast<double>(n - 1));
    stdDeviation = static_cast<R>(std::sqrt(static_cast<double>(variance)));
    if (variance != 0) {
        const double sd = stdDeviation;
        skew = static_cast<R>(skew / (n * sd * sd * sd));
        kurtosis = static_cast<R>(kurtosis / (n * static_cast<double>(variance) * variance) - 3.0);
    } else {
        vb::CoreLog("no skew or kurtosis when zero variance");
    }
}

// The median of values 1 ... n by iteration, without sorting or copying.
double MedianOf(const std::vector<double>& values, int32_t n);

template <typename T, typename R>
void Median(const std::vector<T>& values, int32_t n, R& median) {
    std::vector<double> v(values.size());
    for (size_t i = 0; i < values.size(); ++i) v[i] = static_cast<double>(values[i]);
    median = static_cast<R>(MedianOf(v, n));
}

// Mean and sample variance of values 1 ... n; n = 1 gives variance 0.
template <typename T, typename R>
void MeanVariance(const std::vector<T>& values, int32_t n, R& mean, R& variance) {
    mean = static_cast<R>(0.0f);
    variance = static_cast<R>(0.0f);
    for (int32_t i = 1; i <= n; ++i)
        mean =
            static_cast<R>(static_cast<detail::VbArith<R, T>>(mean) + detail::Element(values, i));
    mean = static_cast<R>(vb::Divide(mean, n));
    for (int32_t i = 1; i <= n; ++i) {
        const float d = static_cast<float>(detail::Element(values, i) - mean);
        variance = static_cast<R>(variance + static_cast<float>(d * d));
    }
    variance = n == 1 ? static_cast<R>(0) : static_cast<R>(variance / static_cast<double>(n - 1));
}

// The smallest and the largest of values 1 ... n, in the elements' own type.
template <typename T, typename R>
void MaxMin(int16_t n, const std::vector<T>& values, R& smallest, R& largest) {
    smallest = largest = detail::Element(values, 1);
    for (int16_t i = 1; i <= n; ++i) {
        const T& v = detail::Element(values, i);
        if (v > largest) largest = v;
        if (v - smallest < 0) smallest = v;
    }
}

// Correlation coefficient of rows 0 ... n - 1 of a two-column table (column 1 x, column 2
// y). Raises its errors; the program's PearsonCorrelation reports them.
double PearsonCorrelationOf(const vb::Array2D<double>& table, int32_t n);

// Sorts values 1 ... n ascending in place (n >= 2). The value held aside while sifting is
// single precision, so every value that passes through it comes back rounded to single.
template <typename T>
void HeapSort(int32_t n, std::vector<T>& values) {
    using detail::Element;
    int32_t l = n / 2 + 1, ir = n;
    for (;;) {
        float held;
        if (l > 1) {
            --l;
            held = static_cast<float>(Element(values, l));
        } else {
            held = static_cast<float>(Element(values, ir));
            Element(values, ir) = Element(values, 1);
            if (--ir == 1) {
                Element(values, 1) = static_cast<T>(held);
                return;
            }
        }
        int32_t i = l, j = l + l;
        while (j <= ir) {
            if (j < ir && Element(values, j) < Element(values, j + 1)) ++j;
            if (held < Element(values, j)) {
                Element(values, i) = Element(values, j);
                i = j;
                j += j;
            } else {
                break;
            }
        }
        Element(values, i) = static_cast<T>(held);
    }
}

// Sorts values 0 ... n ascending in place; a tie keeps the first candidate.
template <typename T>
void SelectionSort(int16_t n, std::vector<T>& values) {
    using detail::Element;
    for (int16_t i = 0; i <= n; ++i) {
        int16_t best = i;
        for (int16_t j = static_cast<int16_t>(i + 1); j <= n; ++j)
            if (Element(values, j) < Element(values, best)) best = j;
        const double candidate = static_cast<double>(Element(values, best));
        Element(values, best) = static_cast<T>(static_cast<double>(Element(values, i)));
        Element(values, i) = static_cast<T>(candidate);
    }
}

// Sorts rows 0 ... upper bound of a two-column table by column 1 or 2; order "1" is
// ascending, any other text descending; any other column leaves the table unchanged.
template <typename T>
void Sort2ColumnArray(vb::Array2D<T>& table, int16_t column, const std::string& order) {
    if (column != 1 && column != 2) return;
    const int16_t other = column == 1 ? 2 : 1;
    const bool ascending = order == "1";
    const int32_t u = table.UBound(1);
    for (int32_t i = 0; i <= u; ++i) {
        double key = static_cast<double>(table(i, column));
        double otherValue = static_cast<double>(table(i, other));
        int32_t candidate = i;
        for (int32_t j = i + 1; j <= u; ++j) {
            const double v = static_cast<double>(table(j, column));
            if (ascending ? v < key : v > key) {
                key = v;
                otherValue = static_cast<double>(table(j, other));
                candidate = j;
            }
        }
        table(candidate, column) = static_cast<T>(static_cast<double>(table(i, column)));
        table(candidate, other) = static_cast<T>(static_cast<double>(table(i, other)));
        table(i, column) = static_cast<T>(key);
        table(i, other) = static_cast<T>(otherValue);
    }
}

// Least-squares polynomial of the given degree through points (x(i), y(i)), i = 1 ... n,
// built from polynomials orthonormal over the abscissae. coefficients gets indices 0 ... degree
// + 1, element k the coefficient of x^(k - 1); sigma = sqrt(SS / (n - 1)). Fewer than
// degree + 2 points set refused and touch nothing else (refused is never cleared).
// Degenerate abscissae (fewer distinct values than degree + 1) raise Division by zero.
void PolynomialFitXY(int32_t count, const std::vector<double>& x, const std::vector<double>& y,
                     int32_t degree, std::vector<double>& coefficients, double& sigma,
                     bool& refused);

// The same on a points table: point i is row (lower bound + i - 1), x in column 1 and y in
// column 2, whatever the second dimension's lower bound.
template <typename T>
void PolynomialFit(double count, const vb::Array2D<T>& points, int32_t degree,
                   std::vector<double>& coefficients, double& sigma, bool& refused) {
    const int16_t n = vb::CInt(count);  // counts are 16-bit
    if (degree > n - 2) {
        refused = true;
        return;
    }
    std::vector<double> x(static_cast<size_t>(n) + 1), y(static_cast<size_t>(n) + 1);
    const int32_t first = points.LBound(1);
    for (int32_t i = 1; i <= n; ++i) {
        x[static_cast<size_t>(i)] = static_cast<double>(points(first + i - 1, 1));
        y[static_cast<size_t>(i)] = static_cast<double>(points(first + i - 1, 2));
    }
    PolynomialFitXY(n, x, y, degree, coefficients, sigma, refused);
}

// "(c_m X^(m-1))+...+(c_1 X^0)" with each coefficient rounded to 6 places.
std::string FormatPolynomial(int32_t degree, const std::vector<double>& coefficients);

}  // namespace starmeasure
