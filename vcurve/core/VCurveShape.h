#pragma once
// The shape of a V-curve that is still being measured: which steps rise and which fall, the
// straight lines through the two branches, the size of the next step, and whether the far end
// has gone flat. Then, from the better branch line, the two end points of the run to come.
//
// Everything here is arithmetic on the points measured so far; the window draws and logs.
// Run-time faults (an overflowing whole number, degenerate positions in a fit) are raised as
// vb::VbError, and the outputs passed by reference keep what had been set before the fault.

#include <cstdint>
#include <vector>

#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

// Nearest whole position, halves to the even neighbour, raising Overflow beyond 32 bits.
int32_t NearestPosition(double x);

// The steps between consecutive points: the local slope (HFR per focuser step) and the class,
// +1 when the HFR grows with the position by more than half the minimum change, -1 when it
// falls by more, 0 otherwise. A step with no change of position counts as growing.
struct StepClasses {
    std::vector<double> slopes;
    std::vector<int> classes;
    int rising = 0;
    int falling = 0;
};
StepClasses ClassifySteps(const VCurvePoints& points, double minimumDeltaHFD);

// The points that begin a step of the given class, in order, followed by the point after the
// last of them; empty when no step has that class.
VCurvePoints BranchPoints(const VCurvePoints& points, const std::vector<int>& classes,
                          int stepClass);

// A least-squares straight line through a branch; fitted only with three points or more.
// minPosition and maxPosition are the branch's extent as whole numbers, for drawing.
struct BranchFit {
    bool fitted = false;
    double slope = 0.0;
    double intercept = 0.0;
    double sigma = 0.0;
    int32_t minPosition = 2000000000;
    int32_t maxPosition = -2000000000;
};
BranchFit FitBranchLine(const VCurvePoints& branch);

// The far end has gone flat when each of the last three local slopes is less than half as
// steep as the branch line. Fewer than four slopes never count.
bool FlatRegionOnRightIsFound(const std::vector<double>& slopes, double rightSlope);
bool FlatRegionOnLeftIsFound(const std::vector<double>& slopes, double leftSlope);

// The step over which a line of the given slope changes the HFR by 0.75 x the minimum change.
int32_t StepFromSlope(double minimumDeltaHFD, double slope);
// The step chosen from the last step alone (before either branch has a line).
int32_t StepFromLastStep(double lastDH, double lastDP, double minimumDeltaHFD);

// Details of one analysis, for the window's drawing and for tests.
struct ShapeDetail {
    StepClasses steps;
    VCurvePoints leftBranch, rightBranch;
    BranchFit leftLine, rightLine;
    bool movingOut = false;
};

// The analysis of the points measured so far (at least two). minimumDeltaHFD is made
// positive in place. nextPositionIncrement is the proposed next step, signed; bestSlope and
// bestYIntercept the line of the branch with more points (0 when it has no line);
// reachedEndOfTravel says the far end has gone flat. detail, when given, is filled as the
// analysis goes.
void AnalyzeVCurveShape(const VCurvePoints& points, double& minimumDeltaHFD,
                        int32_t& nextPositionIncrement, double& bestSlope, double& bestYIntercept,
                        bool& reachedEndOfTravel, ShapeDetail* detail = nullptr);

// Gives a branch line the sign of the move direction (positive Out, negative In) by
// mirroring it about HFR 0, which keeps the position where it reaches 0; then guards the
// slope against an exact 0.
void CorrectSlopeAndYIntercept(double& slope, double& yIntercept, bool isMovingOut);

// The start HFD the search steps towards (half of it as HFR) and the one the estimates aim at,
// when the System file has none.
inline constexpr const char* kStartHFDDefaultForStepping = "10";
inline constexpr const char* kStartHFDDefaultForEstimates = "40";

// What the estimates start from at the end of the stepping.
struct EndPointInput {
    int32_t start = 0;      // position where the search began
    int32_t target = 0;     // position of the last step
    bool movingOut = true;  // direction of the steps
    double slope = 0.0;     // branch line of the last analysis; 0 for none
    double intercept = 0.0;
    bool reachedEndOfTravel = false;  // the curve had gone flat
    float lastHFR = 0.0f;             // HFR measured at the last step
    double startHFD = 40.0;           // the HFD the ends should show
    bool absoluteFocuser = true;
    int32_t minTravel = 0;
    int32_t maxTravel = 0;
};

struct EndPointEstimate {
    int32_t left = 0;
    int32_t right = 0;
    double slope = 0.0;  // the line's slope with the direction's sign (0 without a line)
    double intercept = 0.0;
    int32_t target = 0;  // the last position after the clamp to the travel
};

// The two end points where the curve should reach the start HFD, kept inside the travel
// (never at min travel itself).
EndPointEstimate EstimateEndPoints(const EndPointInput& in);

}  // namespace vcurve
