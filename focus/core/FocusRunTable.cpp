/*
 * Keeps the per-sample rows of a focus run and reads them back for two tests: ConvergenceTest
 * writes row 4 of the newest column and compares the newest means, and LookAtSkew hands row 1 to
 * starmeasure's Moment. Columns are 1-based over a vector holding one FocusSample each.
 */
#include "focus/core/FocusRunTable.h"

#include <cmath>

#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modFit.h"

namespace focuscore {

void FocusRunTable::Append(float hfr, double estimate, double mean) {
    FocusSample s;
    s.hfr = hfr;
    // CLng halves to even: an estimate of 1234.5 is stored as 1234.
    s.estimate = vb::CLng(estimate);
    s.mean = vb::CLng(mean);
    samples_.push_back(s);
}

void FocusRunTable::Replace(int32_t column, float hfr, double estimate, double mean) {
    FocusSample& s = At(column);
    s.hfr = hfr;
    s.estimate = vb::CLng(estimate);
    s.mean = vb::CLng(mean);
}

std::optional<bool> ConvergenceTest(FocusRunTable& table, int16_t samples, int16_t steps) {
    const int32_t n = table.Columns();
    if (n == 0) return std::nullopt;
    if (n < 3) {
        // Columns 1 and 2 get kNoChange.
        table.At(n).change = kNoChange;
        return std::nullopt;
    }
    table.At(n).change = static_cast<float>(std::abs(table.At(n).mean - table.At(n - 1).mean));
    // Example: with samples 3 an answer comes first at column 4; a samples value below 1 never
    // gives one.
    if (n <= samples || samples < 1) return std::nullopt;
    // The means of the last `samples` columns, 1-based.
    std::vector<int32_t> means(static_cast<size_t>(samples) + 1, 0);
    for (int32_t i = 1; i <= samples; ++i)
        means[static_cast<size_t>(i)] = table.At(n - samples + i).mean;
    int32_t smallest = 0, largest = 0;
    starmeasure::MaxMin(samples, means, smallest, largest);
    // Example: means 1000, 1002, 1001 with steps 2 span 2, so the test answers true.
    return static_cast<float>(largest - smallest) <= steps;
}

SkewLook LookAtSkew(const FocusRunTable& table) {
    SkewLook look;
    const int32_t n = table.Columns();
    if (n < 2) return look;
    std::vector<float> hfrs(static_cast<size_t>(n) + 1, 0.0f);
    for (int32_t k = 1; k <= n; ++k) hfrs[static_cast<size_t>(k)] = table.At(k).hfr;
    float average = 0, absDev = 0, sd = 0, variance = 0, skew = 0, kurtosis = 0;
    starmeasure::Moment(hfrs, n, average, absDev, sd, variance, skew, kurtosis);
    look.meanHFR = average;
    look.skew = skew;
    // Starting below any distance makes column 1 the first candidate; the strict test keeps the
    // earliest of equal distances.
    float farthest = -1;
    for (int32_t k = 1; k <= n; ++k) {
        const float d = std::fabs(table.At(k).hfr - average);
        if (d > farthest) {
            farthest = d;
            look.outlierColumn = k;
        }
    }
    return look;
}

}  // namespace focuscore
