#pragma once
// Test V-curves (two fixed, three synthetic with noise) and the state codes of a branch table
// of the earlier residuals analysis. Nothing in the program calls the generators; they fill
// a point table in the layout the fit and the plots read.

#include <cstdint>
#include <functional>
#include <vector>

#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

// The fixed 61-point curve, 10256 to 10856 by 10, smallest HFR 1.6126 at 10566.
VCurvePoints MakeTestVCurveArray2();
// The fixed 31-point curve, 5073 down to 2073 by 100, smallest HFR 1.883 at 3573.
VCurvePoints MakeTestVCurveArray3();

// The synthetic curve's branch lines (HFR at a position) and its seven fixed centre values.
double TestCurveLeftBranch(double position);
double TestCurveRightBranch(double position);
inline constexpr int32_t kTestCurveCentrePosition = 10566;
inline constexpr float kTestCurveCentreValues[7] = {1.9015f, 1.7015f, 1.6532f, 1.6126f,
                                                    1.6532f, 1.7015f, 2.09015f};

// The random numbers of the synthetic generators: a uniform number in [0, 1) from the
// generator as it stands, the noise scale (RandomPercent: 0 to 1 by 0.01) and a scaled noise
// (RandomScaled(high, low, scale): (low + floor((high - low + 1) u)) x scale / 100). The two
// last re-seed from the clock in the program.
struct TestCurveRandom {
    std::function<double()> uniform;
    std::function<double()> percent;
    std::function<double(int32_t high, int32_t low, double scale)> scaled;
};

// Rows 0 to n of a synthetic curve: centre row c = floor(n / 2) + 1 at 10566, rows 10 steps
// apart; n = floor(u x 51) + 30 (MakeTestVCurveArray) or floor(u x 71) + 30 (In and Out).
// `rowFilled` (In and Out) is told of each branch row as it is written, in filling order.
VCurvePoints MakeTestVCurveArray(const TestCurveRandom& random);
VCurvePoints MakeTestVCurveArrayIn(const TestCurveRandom& random,
                                   const std::function<void(const VCurvePoints&)>& rowFilled);
VCurvePoints MakeTestVCurveArrayOut(const TestCurveRandom& random,
                                    const std::function<void(const VCurvePoints&)>& rowFilled);

// ---- Branch tables of the earlier residuals analysis ----

enum BranchPointState : int16_t {
    kStateUnclassified = 0,
    kStateInTolerance = 1,
    kStateOutOfTolerance = 2,
    kStateBelowLowLimit = 3,
};

struct BranchRow {
    double position = 0;
    double hfr = 0;
    double residual = 0;  // measured minus line HFR
    int16_t state = kStateUnclassified;
};
using BranchTable = std::vector<BranchRow>;

// Points below the limit (strictly) get state 3.
void LowHFRLimit(BranchTable& table, float limit);
// States 0/1/2 follow the residual against the tolerance (equal counts as inside); 3 and
// other codes stay.
void GetUpDownInTolerancePoints(BranchTable& table, double tolerance);
// The rows in state 1 or 2, in order. None raises 9 (the result cannot be sized).
BranchTable GetTempDatapoints(const BranchTable& table);

}  // namespace vcurve
