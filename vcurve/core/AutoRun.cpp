/*
 * Computes the V-curve core's positions, range texts and pass decisions from plain numbers, using
 * 64-bit intermediates so that sums and differences of int32 positions cannot overflow. Only
 * PrePosition drives hardware, through a FocuserWalkHost. It moves in chunks no larger than the
 * max increment, exposes after each chunk, and ends on one of four outcomes: the target reached, a
 * stop, a lost star, or no progress within a bounded number of moves.
 */
#include "vcurve/core/AutoRun.h"

#include <cmath>
#include <cstdlib>

#include "common/core/NonZeroValue.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace vcurve {

namespace {

std::string WholeText(int64_t value) {
    return std::to_string(value);
}

// Half a sum or difference of two positions: whole, or with ".5".
std::string HalfText(int64_t twice) {
    // The halving is done in double, so an odd value gives a .5 ending: twice 7 gives 3.5.
    return vb::NumberText(static_cast<double>(twice) / 2);
}

}  // namespace

// The range is right minus left in 64 bits. If it repeats the previous pass's range, the HFD delta
// is halved: previous 400, left 100, right 500 gives range 400, so a delta of 0.2 becomes 0.1.
// Otherwise the new range is stored for the next call.
PassDecision DecidePass(int32_t left, int32_t right, int64_t& previousRange,
                        double& minimumDeltaHFD) {
    PassDecision d;
    d.range = static_cast<int64_t>(right) - left;
    if (d.range == previousRange) {
        minimumDeltaHFD /= 2;
        d.reduceDelta = true;
    } else {
        previousRange = d.range;
    }
    return d;
}

// The target steps back from end by hfr over twice the slope, with the divisor passed through
// NonZeroValue. For example, end 5000, hfr 4 and slope 0.1 give 5000 - 20 = 4980.
int32_t CrossingFirstTarget(int32_t end, float hfr, double slope) {
    return vb::CLng(end - static_cast<double>(hfr) / NonZeroValue(2 * slope));
}

// This target divides by the full slope: previous 4980, hfr 2 and slope 0.1 give 4960.
int32_t CrossingSecondTarget(int32_t previous, float hfr, double slope) {
    return vb::CLng(previous - static_cast<double>(hfr) / NonZeroValue(slope));
}

int32_t CrossingThirdTarget(int32_t previous, double startHFD, double slope) {
    return vb::CLng(previous - startHFD / NonZeroValue(2 * slope));
}

PrePositionEnd PrePosition(FocuserWalkHost& host, int32_t target, int32_t maxIncrement,
                           int32_t& startPosition) {
    const int64_t m = maxIncrement;
    int32_t current = host.FocuserPosition();
    const int64_t distance = static_cast<int64_t>(target) - current;
    // A move within the max increment is left to the pressed run.
    if (std::llabs(distance) <= m) return PrePositionEnd::Reached;
    host.Log("Move of " + WholeText(distance) + " exceeds Focuser MaxIncrement value of " +
             WholeText(m));
    host.Log("Attempting multiple moves");
    const std::string notReached = "Focuser did not reach " + WholeText(target);
    // A zero or negative increment cannot make progress in chunks, so the move fails at once.
    if (m <= 0) {
        host.Log(notReached);
        return PrePositionEnd::NotReached;
    }
    // Bounded as the chunked move is: a focuser that stops short must not keep the loop
    // going for ever.
    const int64_t moveLimit = (std::llabs(distance) + m - 1) / m + 2;
    int64_t moves = 0;
    for (;;) {
        const int64_t sign = target > current ? 1 : -1;
        // Each chunk goes m toward the target from the last position read: current 1000, target
        // 1250 and m 100 give 1100.
        int32_t step = vb::CheckedInt32(current + sign * m);
        host.Log("Moving to " + WholeText(step));
        host.MoveFocuser(step);
        ++moves;
        // Stop is checked after each move, before the exposure is taken.
        if (host.StopRequested()) return PrePositionEnd::Stopped;
        host.SingleExpose();
        // This test is written as not-greater-than-zero, so a NaN HFR also counts as no star.
        if (!(host.HFR() > 0)) {
            host.FindStarWithoutDimStarDetection();
            if (!(host.HFR() > 0)) {
                host.LogAndShow(kLostStarText, kLostStarSeconds);
                return PrePositionEnd::LostStar;
            }
        }
        startPosition = step;
        const int32_t previous = current;
        // The position is read again after the move, so a focuser that stops short is measured
        // from where it actually is.
        current = host.FocuserPosition();
        if (std::llabs(static_cast<int64_t>(target) - current) < m) {
            step = target;
            host.Log("Moving to " + WholeText(target));
            host.MoveFocuser(target);
            ++moves;
        }
        // step equals the target either after the closing move or when a chunk lands exactly on
        // it.
        if (step == target) return PrePositionEnd::Reached;
        // The loop ends as not reached if the position did not change since the last read, or if
        // the move limit is used up.
        if (current == previous || moves >= moveLimit) {
            host.Log(notReached);
            return PrePositionEnd::NotReached;
        }
    }
}

std::string AutoRangeCentreText(int32_t left, int32_t right) {
    return HalfText(static_cast<int64_t>(left) + right);
}

std::string AutoRangeHalfWidthText(int32_t left, int32_t right) {
    return HalfText(std::llabs(static_cast<int64_t>(right) - left));
}

// The increment is the full width over the step count, passed through vb::Int and then vb::CLng:
// halfWidth 300 and steps 10 give 60.
int32_t AutoRangeIncrement(double halfWidth, double steps) {
    return vb::CLng(vb::Int(vb::Divide(2 * halfWidth, steps)));
}

// This equals slope times (position minus intercept), halved: position 5100, intercept 5000 and
// slope 0.1 give 5.
float BranchLineHFR(double position, double slope, double intercept) {
    return vb::CSng((position * slope - intercept * slope) / 2);
}

// Row 0 is never considered. With fewer than two rows, or no HFR below 1000000, the result is 0.
// Ties keep the earlier row.
size_t MinimumRowFromRow1(const VCurvePoints& points) {
    float lowest = 1000000.0f;
    size_t index = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i].hfr < lowest) {
            lowest = points[i].hfr;
            index = i;
        }
    }
    return index;
}

// The result is true when the run moved more than 95% of the travel span: max 10000 and min 0 give
// 9500, so a move of 9600 returns true.
bool RunSpansMostOfTravel(int32_t maxTravel, int32_t minTravel, double initial, double final) {
    const int64_t span = static_cast<int64_t>(maxTravel) - minTravel;
    return !(0.95 * static_cast<double>(span) >= std::fabs(initial - final));
}

// Half the step count, converted through vb::CLng.
int32_t AutoBranchPoints(double numSteps) {
    return vb::CLng(numSteps / 2);
}

}  // namespace vcurve
