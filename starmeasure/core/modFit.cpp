#include "starmeasure/core/modFit.h"

#include <algorithm>
#include <cmath>

#include "platform/vb/core/VbFormat.h"

namespace starmeasure {

namespace {

constexpr double kMedianBracket = 1e30;
constexpr int kMedianPasses = 200;  // the iteration settles within a few dozen passes

// Which value of the series stands at a given rank (1-based), once the iteration has
// bracketed it: nm values lie below the estimate a (the largest of them xm), ne equal it and
// the rest lie above (the smallest of them xp).
double ValueAtRank(int32_t rank, int32_t nm, int32_t ne, double xm, double a, double xp) {
    if (rank <= nm) return xm;
    if (rank <= nm + ne) return a;
    return xp;
}

// The median of values 1 ... n from a sorted copy.
double SortedMedian(const std::vector<double>& values, int32_t n) {
    std::vector<double> v(values.begin() + 1, values.begin() + 1 + n);
    std::sort(v.begin(), v.end());
    return n % 2 ? v[static_cast<size_t>(n / 2)]
                 : (v[static_cast<size_t>(n / 2 - 1)] + v[static_cast<size_t>(n / 2)]) / 2;
}

}  // namespace

double MedianOf(const std::vector<double>& values, int32_t n) {
    using detail::Element;
    // The iteration's brackets start at +-1e30 and its weights are summed in single
    // precision: values beyond the brackets, or so close together that a weight overflows,
    // would never settle. Such series, and any that does not settle within its bound, take
    // the median from a sorted copy.
    bool wide = false;
    for (int32_t j = 1; j <= n; ++j) {
        const double x = Element(values, j);
        if (std::isnan(x)) return x;  // no order, no median
        wide = wide || !(std::fabs(x) < kMedianBracket);
    }
    if (wide) return SortedMedian(values, n);
    double a = (Element(values, 1) + Element(values, n)) * 0.5;
    double eps = std::fabs(Element(values, n) - Element(values, 1));
    double ap = kMedianBracket, am = -kMedianBracket;
    for (int pass = 0;; ++pass) {
        if (pass >= kMedianPasses) return SortedMedian(values, n);
        // One pass: count the values on either side of the estimate a and weigh them.
        double xp = kMedianBracket, xm = -kMedianBracket;
        int32_t np = 0, nm = 0;
        float sum = 0, sumx = 0;
        for (int32_t j = 1; j <= n; ++j) {
            const double x = Element(values, j);
            if (x == a) continue;
            if (x > a) {
                ++np;
                if (x < xp) xp = x;
            } else if (x < a) {
                ++nm;
                if (x > xm) xm = x;
            }
            const double w = 1.0 / (eps + std::fabs(x - a));
            sum = static_cast<float>(sum + w);
            sumx = static_cast<float>(sumx + x * w);
        }
        if (!std::isfinite(sum) || !std::isfinite(sumx)) return SortedMedian(values, n);
        // Values equal to the estimate count at their ranks: once the middle ranks lie within
        // them or next to them, the median is known. (Counting only the values on either
        // side never settles when many values equal the estimate, and an even count of
        // equal values would give (1e30 - 1e30) / 2.)
        const int32_t ne = n - np - nm;
        const int32_t lowRank = n % 2 == 0 ? n / 2 : (n + 1) / 2;
        const int32_t highRank = n % 2 == 0 ? n / 2 + 1 : lowRank;
        if (nm <= lowRank && highRank <= nm + ne + 1)
            return (ValueAtRank(lowRank, nm, ne, xm, a, xp) +
                    ValueAtRank(highRank, nm, ne, xm, a, xp)) /
                   2;
        if (np - nm >= 2) {  // estimate too low
            am = a;
            double aa = xp + 1.5 * std::max(0.0, static_cast<double>(sumx) / sum - a);
            if (aa > ap) aa = (ap + a) / 2;
            eps = 1.5 * std::fabs(aa - a);
            a = aa;
        } else {  // estimate too high
            ap = a;
            double aa = xm + 1.5 * std::min(0.0, static_cast<double>(sumx) / sum - a);
            if (aa < am) aa = (am + a) / 2;
            eps = 1.5 * std::fabs(aa - a);
            a = aa;
        }
    }
}

double PearsonCorrelationOf(const vb::Array2D<double>& table, int32_t n) {
    std::vector<double> x(static_cast<size_t>(std::max(n, 0)) + 1);
    std::vector<float> y(x.size());
    for (int32_t i = 0; i < n; ++i) {
        x[static_cast<size_t>(i) + 1] = table(i, 1);
        y[static_cast<size_t>(i) + 1] = static_cast<float>(table(i, 2));
    }
    double sx = 0, sy = 0;
    for (int32_t i = 1; i <= n; ++i)
        sx += x[static_cast<size_t>(i)], sy += y[static_cast<size_t>(i)];
    const float ax = static_cast<float>(vb::Divide(sx, n));
    const float ay = static_cast<float>(vb::Divide(sy, n));
    double sxx = 0, syy = 0;
    float sxy = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const float dx = static_cast<float>(x[static_cast<size_t>(i)] - ax);
        const float dy = y[static_cast<size_t>(i)] - ay;
        sxx += static_cast<double>(dx) * dx;
        syy += static_cast<double>(dy) * dy;
        sxy = static_cast<float>(sxy + dx * dy);
    }
    return sxy / (std::sqrt(sxx * syy) + 1e-20);
}

namespace {

// Working state of one fit: the current and previous orthonormal polynomials at the points
// and their power coefficients.
struct OrthoFit {
    int32_t n, m;
    const std::vector<double>& x;
    const std::vector<double>& y;
    std::vector<double> p, pPrev, f;
    std::vector<double> P, Q, C;
    double alpha = 0, norm = 0, c = 0;

    OrthoFit(int32_t count, int32_t terms, const std::vector<double>& xs,
             const std::vector<double>& ys)
        : n(count),
          m(terms),
          x(xs),
          y(ys),
          p(count + 1),
          pPrev(count + 1, 0.0),
          f(count + 1, 0.0),
          P(terms + 1, 0.0),
          Q(terms + 1, 0.0),
          C(terms + 1, 0.0) {}

    // alpha and the projection c of y on the current polynomial.
    void Project() {
        alpha = 0, c = 0;
        for (int32_t i = 1; i <= n; ++i) {
            alpha += x[i] * p[i] * p[i];
            c += y[i] * p[i];
        }
    }

    // The next polynomial by the three-term recurrence, normalised over the points. Its norm
    // vanishes (to round-off) when the abscissae have too few distinct values; that is the
    // division by zero of the normalisation, raised rather than giving meaningless numbers.
    void Advance(double a, double beta) {
        double sumSq = 0, rawSq = 0, prevSq = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const double lead = (x[i] - a) * p[i];
            const double q = lead - beta * pPrev[i];
            rawSq += lead * lead;
            prevSq += pPrev[i] * pPrev[i];
            pPrev[i] = p[i];
            p[i] = q;
            sumSq += q * q;
        }
        norm = std::sqrt(sumSq);
        const double scale = std::sqrt(rawSq) + beta * std::sqrt(prevSq);
        constexpr double kVanishingNorm = 1e-9;  // relative to the terms that cancelled
        if (norm == 0 || norm <= kVanishingNorm * scale)
            vb::RaiseRuntimeError(vb::kErrDivisionByZero);
        for (int32_t i = 1; i <= n; ++i) p[i] /= norm;
    }

    // Power coefficients of the new polynomial; k descends so that P(k - 1) still holds
    // the previous polynomial's coefficient.
    void UpdatePowers(int32_t j, double a, double beta) {
        for (int32_t k = j; k >= 1; --k) {
            const double t = k > 1 ? P[k - 1] : 0.0;
            const double next = (t - a * P[k] - beta * Q[k]) / norm;
            Q[k] = P[k];
            P[k] = next;
        }
    }

    double Sigma() const {
        double ss = 0;
        for (int32_t i = 1; i <= n; ++i) ss += (f[i] - y[i]) * (f[i] - y[i]);
        return std::sqrt(ss / (n - 1));
    }
};

}  // namespace

void PolynomialFitXY(int32_t count, const std::vector<double>& x, const std::vector<double>& y,
                     int32_t degree, std::vector<double>& coefficients, double& sigma,
                     bool& refused) {
    // A fit needs degree + 2 points; a degree below 1 has nothing to fit.
    if (degree > count - 2 || degree < 1) {
        refused = true;
        return;
    }
    if (static_cast<int64_t>(x.size()) <= count || static_cast<int64_t>(y.size()) <= count)
        vb::RaiseRuntimeError(vb::kErrSubscript);
    const int32_t m = degree + 1;
    coefficients.assign(static_cast<size_t>(m) + 1, 0.0);

    // Start with the constant polynomial 1 / sqrt(n).
    OrthoFit fit(count, m, x, y);
    const double p0 = 1.0 / std::sqrt(static_cast<double>(count));
    for (int32_t i = 1; i <= count; ++i) fit.p[i] = p0;
    fit.norm = std::sqrt(static_cast<double>(count));
    fit.P[1] = p0;
    fit.Project();
    fit.C[1] = fit.c * fit.P[1];
    for (int32_t i = 1; i <= count; ++i) fit.f[i] += fit.c * fit.p[i];

    // One orthonormal polynomial per further degree; project y on it and carry its power
    // coefficients into the result.
    for (int32_t j = 2; j <= m; ++j) {
        const double a = fit.alpha, beta = fit.norm;
        fit.Advance(a, beta);
        fit.Project();
        fit.UpdatePowers(j, a, beta);
        for (int32_t i = 1; i <= count; ++i) fit.f[i] += fit.c * fit.p[i];
        for (int32_t k = 1; k <= m; ++k) {
            fit.C[k] += fit.c * fit.P[k];
            coefficients[static_cast<size_t>(k)] = fit.C[k];
        }
        sigma = fit.Sigma();
    }
}

std::string FormatPolynomial(int32_t degree, const std::vector<double>& coefficients) {
    const int32_t m = degree + 1;
    std::string formula;
    for (int32_t k = m; k >= 1; --k) {
        const double rounded = vb::RoundHalfEven(detail::Element(coefficients, k) * 1e6) / 1e6;
        formula += "(" + vb::NumberText(rounded) + "X^" + std::to_string(k - 1) + ")+";
    }
    if (!formula.empty()) formula.pop_back();
    return formula;
}

}  // namespace starmeasure
