#include "vcurve/core/EarlierLines.h"

#include <cmath>
#include <functional>
#include <vector>

#include "common/core/NonZeroValue.h"
#include "platform/vb/core/VbError.h"
#include "starmeasure/core/modFit.h"
#include "vcurve/core/FiniteCheck.h"
#include "vcurve/core/VCurveFit.h"

namespace vcurve {

namespace {

// The first point of the smallest radius among all points but the last.
size_t MinimumBeforeLast(const VCurvePoints& table) {
    size_t k = 0;
    for (size_t i = 1; i + 1 < table.size(); ++i)
        if (table[i].hfr < table[k].hfr) k = i;
    return k;
}

// Fits a line to the points of [from, to] that pass, when the range holds three points or
// more and three of them pass.
void FitBranch(const VCurvePoints& table, size_t from, size_t to,
               const std::function<bool(size_t)>& takes, EarlierBranch& branch) {
    if (to + 1 < from + 3) return;
    // Points from index 1, as the fit reads them.
    std::vector<double> x{0.0}, y{0.0};
    for (size_t i = from; i <= to; ++i) {
        if (!takes(i)) continue;
        x.push_back(table[i].position);
        y.push_back(table[i].hfr);
    }
    if (x.size() - 1 < 3) {
        branch.slope = 0;
        branch.intercept = 0;
        return;
    }
    std::vector<double> coefficients;
    double sigma = 0;
    bool refused = false;
    starmeasure::PolynomialFitXY(static_cast<int32_t>(x.size()) - 1, x, y, 1, coefficients, sigma,
                                 refused);
    if (refused) {
        branch.slope = 0;
        branch.intercept = 0;
        return;
    }
    branch.intercept = coefficients[1];
    branch.slope = coefficients[2];
    branch.stdDev = sigma;
    branch.points = static_cast<int32_t>(x.size()) - 1;
}

double LocalSlope(const VCurvePoints& table, size_t i) {
    if (i + 1 >= table.size()) return 0;
    return Finite((table[i + 1].hfr - table[i].hfr) /
                  NonZeroValue(static_cast<double>(table[i + 1].position) - table[i].position));
}

}  // namespace

void FitLines(VCurvePoints& table, float lowLimit, float highLimit, EarlierLines& lines) {
    if (table.size() <= 1 || lowLimit > highLimit) vb::RaiseRuntimeError(vb::kErrInvalidCall);
    SortPointsByPosition(table);
    const size_t k = MinimumBeforeLast(table);
    auto inLimits = [&](size_t i) { return table[i].hfr >= lowLimit && table[i].hfr <= highLimit; };
    FitBranch(table, 0, k, inLimits, lines.left);
    FitBranch(table, k, table.size() - 1, inLimits, lines.right);
}

void FitLines2(VCurvePoints& table, double& expectedSlope, EarlierLines& lines) {
    if (table.size() <= 1) vb::RaiseRuntimeError(vb::kErrInvalidCall);
    expectedSlope = std::fabs(expectedSlope);
    const double e = expectedSlope;
    SortPointsByPosition(table);
    const size_t k = MinimumBeforeLast(table);
    // The last point has no local slope of its own and is never taken.
    auto falling = [&](size_t i) {
        if (i + 1 >= table.size()) return false;
        const double s = LocalSlope(table, i);
        return s > -2 * e && s < -e / 2;
    };
    auto rising = [&](size_t i) {
        if (i + 1 >= table.size()) return false;
        const double s = LocalSlope(table, i);
        return s > e / 2 && s < 2 * e;
    };
    FitBranch(table, 0, k, falling, lines.left);
    FitBranch(table, k, table.size() - 1, rising, lines.right);
}

}  // namespace vcurve
