/*
 * Sizes a manual V-curve run's point table, fills it with its planned positions, lists the
 * positions the run steps through, reads the repeat count and averages a step's radii.
 * StepPositions takes the table's point count, so it can refuse a run that would step past a table
 * built from VCurveTableSize's n, which holds n + 1 points.
 */
#include "vcurve/core/ManualRun.h"

#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

namespace vcurve {

int16_t VCurveTableSize(const std::string& incrementText, const std::string& numStepsText) {
    if (vb::Val(incrementText) == 0) return 1;
    return vb::CInt(vb::Val(numStepsText));
}

VCurvePoints InitialVCurveTable(int32_t initial, int32_t increment, int16_t n) {
    VCurvePoints table;
    // The loop runs to n inclusive, so n + 1 points: initial 1000, increment 50, n 4 gives 1000,
    // 1050, 1100, 1150 and 1200. The product and sum are taken in 64 bits before narrowing.
    for (int32_t i = 0; i <= n; ++i)
        table.push_back(
            {vb::CheckedInt32(static_cast<int64_t>(initial) + static_cast<int64_t>(increment) * i),
             0.0f});
    return table;
}

std::optional<std::vector<int32_t>> StepPositions(int32_t initial, int32_t final, int32_t increment,
                                                  size_t tablePoints) {
    std::vector<int32_t> positions;
    if (increment == 0) {
        // The counting loop with a zero step runs for ever unless it never starts.
        if (initial <= final) return std::nullopt;
        return positions;
    }
    // p is 64-bit, so adding the increment after a position near the 32-bit limit cannot wrap and
    // restart the loop.
    for (int64_t p = initial; increment > 0 ? p <= final : p >= final; p += increment) {
        // The check comes before the push: initial 0, final 100, increment 50 fill three points,
        // so tablePoints 2 gives nullopt at 100.
        if (positions.size() == tablePoints) return std::nullopt;
        positions.push_back(static_cast<int32_t>(p));
    }
    return positions;
}

int16_t RepeatCount(const std::string& text, char decimalSeparator) {
    try {
        return vb::CIntText(text, decimalSeparator);
    } catch (const vb::VbError&) {
        return 1;
    }
}

float StepMeanHFR(float sum, int16_t images) {
    return static_cast<float>(vb::Divide(sum, images));
}

}  // namespace vcurve
