#pragma once
// The earlier branch lines of a V-curve: straight lines fitted to the points of each branch,
// picked by radius limits (FitLines) or by local slope against an expected slope (FitLines2).
// Nothing in the program calls them.

#include <cstdint>

#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

// One branch's line (radius per step) and the points it was fitted to. A branch with fewer
// than three points gets slope and intercept 0 and leaves its deviation unchanged.
struct EarlierBranch {
    double slope = 0, intercept = 0, stdDev = 0;
    int32_t points = 0;  // set only when a line was fitted
};
struct EarlierLines {
    EarlierBranch left, right;
};

// The table is sorted by position in place. A single point, or lowLimit above highLimit,
// raises 5 (the caller reports it); the outputs are then unchanged.
void FitLines(VCurvePoints& table, float lowLimit, float highLimit, EarlierLines& lines);
// Points of a branch whose local slope lies strictly between half and twice the expected
// slope (with the branch's sign); expectedSlope becomes its absolute value.
void FitLines2(VCurvePoints& table, double& expectedSlope, EarlierLines& lines);

}  // namespace vcurve
