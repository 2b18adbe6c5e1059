#pragma once
// The arithmetic of the automatic V-curve run: its end-point passes, the crossing of focus
// that a relative focuser needs, the pre-positioning at the run's start end, the range it
// gives the window, and the focus start it derives from the measured curve.

#include <cstdint>
#include <string>

#include "vcurve/core/EndPointSearch.h"
#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

// What the run does after a pass of the end-point search that found no slope.
struct PassDecision {
    bool reduceDelta = false;  // the range repeated itself: halve the minimum HFR change
    int64_t range = 0;         // right - left of this pass
};
// range = right - left; equal to the previous pass's range: halve the minimum delta (the
// previous range stays), else the range becomes the previous one.
PassDecision DecidePass(int32_t left, int32_t right, int64_t& previousRange,
                        double& minimumDeltaHFD);

// The three targets of the walk across focus of a relative focuser, each from where the last
// one left the focuser and the HFR measured there (slope: HFR per step).
int32_t CrossingFirstTarget(int32_t end, float hfr, double slope);
int32_t CrossingSecondTarget(int32_t previous, float hfr, double slope);
int32_t CrossingThirdTarget(int32_t previous, double startHFD, double slope);

// How the pre-positioning at the run's start end ended.
enum class PrePositionEnd {
    Reached,     // at the target, or near enough that the pressed run makes the move
    Stopped,     // a stop was seen after a chunk
    LostStar,    // an exposure after a chunk found no star, nor did the search
    NotReached,  // the focuser did not come nearer (logged "Focuser did not reach ")
};
// Moves towards target in chunks of the max increment while more than that remains, with an
// exposure after each chunk; startPosition follows each chunk. Ends as MoveInChunks does when
// the focuser does not come nearer.
PrePositionEnd PrePosition(FocuserWalkHost& host, int32_t target, int32_t maxIncrement,
                           int32_t& startPosition);

// The range fields: centre (a half shows as .5) and half width of the two end points, and the
// increment floor(2 x half width / steps). Steps 0 raises division by zero (11).
std::string AutoRangeCentreText(int32_t left, int32_t right);
std::string AutoRangeHalfWidthText(int32_t left, int32_t right);
int32_t AutoRangeIncrement(double halfWidth, double steps);

// The HFR of a branch line at position (slope HFD per step, intercept the position where the
// line reaches 0): (P s - i s) / 2 in single precision.
float BranchLineHFR(double position, double slope, double intercept);

// The index of the smallest HFR of the rows from 1 up (the first of equals); 0 when none is
// below 1,000,000.
size_t MinimumRowFromRow1(const VCurvePoints& points);

// The run spans most of the focuser's travel: 0.95 x (max - min) is below |initial - final|.
// The travel is counted in 64 bits (a relative focuser's span does not fit 32).
bool RunSpansMostOfTravel(int32_t maxTravel, int32_t minTravel, double initial, double final);

// The branch point counts of the next record: half the step count, a half to the even.
int32_t AutoBranchPoints(double numSteps);

}  // namespace vcurve
