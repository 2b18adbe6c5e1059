/*
 * Walks the focuser away from its start, in the direction MovingOut gives, through a
 * FocuserWalkHost, exposing after each move. The walk stops once the shape analysis reports a
 * slope and the star has grown to the start HFD's radius; the last state then goes to
 * EstimateEndPoints for the range ends. MoveInChunks splits a move beyond the focuser's max
 * increment into increment-sized moves with an exposure between them. In FindVCurveEndPoints every
 * failure and every stop check returns through one lambda, which disables pause and stop, marks
 * the operation failed and ends the run.
 */
#include "vcurve/core/EndPointSearch.h"

#include <cmath>
#include <cstdlib>

#include "platform/vb/core/ClassicNumbers.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/core/VCurveShape.h"

namespace vcurve {

namespace {

// A single as the program would print it: seven significant digits at most.
std::string SingleText(float value) {
    return vb::NumberText(vb::ClassicDouble(vb::ClassicGeneralText(value, 7).c_str()));
}

std::string WholeText(int64_t value) {
    return std::to_string(value);
}

}  // namespace

void MoveInChunks(FocuserWalkHost& host, int32_t desired) {
    const int32_t m = host.FocuserMaxIncrement();
    int32_t current = host.FocuserPosition();
    const int64_t distance = static_cast<int64_t>(desired) - current;
    // A move within the max increment, in either direction, is made in one command.
    if (std::llabs(distance) <= m) {
        host.MoveFocuser(desired);
        return;
    }
    host.Log("Move of " + WholeText(distance) + " exceeds Focuser MaxIncrement value of " +
             WholeText(m));
    host.Log("Attempting multiple moves");
    const std::string notReached = "Focuser did not reach " + WholeText(desired);
    // Without a positive increment no chunk would bring the focuser nearer.
    if (m <= 0) {
        host.Log(notReached);
        return;
    }
    // Enough moves for the whole distance and two to spare: a focuser that falls short of
    // its commands (a travel end, a lost link) must not keep the walk going for ever.
    const int64_t moveLimit = (std::llabs(distance) + m - 1) / m + 2;
    int64_t moves = 0;
    for (;;) {
        // The direction is taken afresh from the position read back, so an overshoot turns the
        // walk round.
        const int64_t sign = desired > current ? 1 : -1;
        int32_t step = vb::CheckedInt32(current + sign * m);
        host.Log("Moving to " + WholeText(step));
        host.MoveFocuser(step);
        ++moves;
        // The exposure below clears the stop flag: a stop pressed during the move must reach
        // the caller.
        if (host.StopRequested()) return;
        host.SingleExpose();
        // Here a lost star is only logged and shown; the chunks go on.
        if (!(host.HFR() > 0)) {
            host.FindStarWithoutDimStarDetection();
            if (!(host.HFR() > 0)) host.LogAndShow(kLostStarText, kLostStarSeconds);
        }
        const int32_t previous = current;
        current = host.FocuserPosition();
        // Once less than one increment remains, the last move goes straight to desired, and step
        // is set to desired so the check below ends the walk.
        if (std::llabs(static_cast<int64_t>(desired) - current) < m) {
            step = desired;
            host.Log("Moving to " + WholeText(desired));
            host.MoveFocuser(desired);
            ++moves;
        }
        if (step == desired) return;
        // A chunk that left the position unchanged, or a spent move budget, ends the walk short of
        // desired.
        if (current == previous || moves >= moveLimit) {
            host.Log(notReached);
            return;
        }
    }
}

EndPointSearchResult FindVCurveEndPoints(FocuserWalkHost& host, double& minimumDeltaHFD,
                                         int32_t& left, int32_t& right, double& slope) {
    EndPointSearchResult result;
    // Every failure ends in the same order and returns the points gathered so far with ok set to
    // false.
    auto failure = [&]() {
        host.DisablePauseStop();
        host.SetOperationFailed(true);
        host.EndRunOnFailure();
        result.ok = false;
        return result;
    };

    const int32_t start = host.FocuserPosition();
    slope = 0.0;
    const bool out = host.MovingOut();
    const int direction = out ? 1 : -1;
    VCurvePoints& points = result.points;
    // Row 0 is a placeholder until the start position's own HFR has been measured; each later row
    // holds one stepped target.
    points.assign(1, VCurvePoint{});
    host.DisableSave();
    if (host.StopRequested()) return failure();

    host.FindStarAndExpose();
    if (host.StopRequested()) return failure();
    if (!(host.HFR() > 0)) {
        host.FindStar();
        if (!(host.HFR() > 0)) {
            host.LogAndShow(kLostStarText, kLostStarSeconds);
            return failure();
        }
    }
    const int32_t maxTravel = host.FocuserMaxTravel();
    const int32_t minTravel = host.FocuserMinTravel();
    const int32_t maxIncrement = host.FocuserMaxIncrement();
    points[0] = {start, host.HFR()};

    int32_t target = start;
    double step = 1.0;
    int32_t next = 0;
    bool capped = false, limitHit = false;
    double minPosition = 0, maxPosition = 0;
    double intercept = 0.0;
    bool reachedEnd = false;
    int n = 0;

    for (;;) {
        if (host.StopRequested()) return failure();
        // AnalyzeShape proposes the size of the next step. Its sign is dropped and the direction
        // comes from MovingOut; before the first proposal the step is 1.
        if (next != 0) step = std::abs(static_cast<double>(next));
        // Any step within the increment clears capped, so only two capped steps in a row end the
        // stepping.
        if (step > maxIncrement) {
            // A focuser that takes no step (max increment 0 or less) would be asked for the
            // same position for ever: the stepping ends as at a second capped step.
            if (capped || maxIncrement <= 0) {
                host.Log("Move would exceed Focuser Max Increment");
                host.Log("Check if Focuser has reached mechanical travel limit");
                break;
            }
            capped = true;
            step = maxIncrement;
        } else {
            capped = false;
        }
        target = NearestPosition(static_cast<double>(target) + direction * step);

        int32_t limit = target;
        // An out-of-travel target is clamped once to the limit the host returns, and the
        // operation-failed flag is cleared so the clamp does not count as a failure.
        if (host.TargetOutsideTravel(target, limit)) {
            host.SetOperationFailed(false);
            // A second step beyond the travel: measure no more.
            if (limitHit) break;
            target = limit;
            limitHit = true;
        }
        host.MoveFocuser(target);
        if (host.StopRequested() || host.OperationFailed()) return failure();

        if (host.SimulationMode()) {
            host.SingleExpose();
            host.SimulateHFR(target, start);
            host.Log("Single Exposure HFD: " +
                     host.PadString(vb::Format(2.0 * static_cast<double>(host.HFR()), "0.00"), 5) +
                     " @ " + WholeText(host.FocuserPosition()));
        } else {
            host.SingleExpose();
            host.EnablePauseStop();
            if (!(host.HFR() > 0)) {
                host.FindStarWithoutDimStarDetection();
                if (!(host.HFR() > 0)) {
                    host.LogAndShow(kLostStarText, kLostStarSeconds);
                    return failure();
                }
            }
            // Only the first exposure is checked against the user's Max HFD. Doubling both sides
            // makes this a comparison of the HFR with the Max HFD itself.
            if (n == 0) {
                const float twiceMax = 2.0f * host.MaxHFD();
                if (2.0f * host.HFR() > twiceMax) {
                    host.Log("** System is not at focus **");
                    host.Log("Star HFD > " + SingleText(twiceMax) + " (2* Max HFD user setting)");
                    return failure();
                }
            }
        }
        ++n;
        ++result.exposures;
        points.push_back({target, host.HFR()});
        if (host.StopRequested()) return failure();

        host.PlotPoints(points, minPosition, maxPosition);
        host.AnalyzeShape(points, minimumDeltaHFD, next, slope, intercept, reachedEnd);
        if (reachedEnd) {
            host.Log("Focuser is not responding to move commands");
            host.Log("Check if focuser is at end of travel");
            break;
        }
        const double s = vb::Val(host.StartHFDText(kStartHFDDefaultForStepping));
        // Stepping ends once a slope exists and the HFR has reached half the start HFD. Worked
        // example: with start HFD 10, an HFR of 5.2 ends it, while 4.9 steps on.
        if (slope != 0.0 && static_cast<float>(s / 2.0) <= host.HFR()) break;
    }

    if (host.StopRequested()) return failure();
    EndPointInput in;
    in.start = start;
    in.target = target;
    in.movingOut = out;
    in.slope = slope;
    in.intercept = intercept;
    in.reachedEndOfTravel = reachedEnd;
    in.lastHFR = host.HFR();
    // The estimate reads the start HFD with its own default constant, separate from the one used
    // while stepping.
    in.startHFD = vb::Val(host.StartHFDText(kStartHFDDefaultForEstimates));
    in.absoluteFocuser = host.FocuserIsAbsolute();
    in.minTravel = minTravel;
    in.maxTravel = maxTravel;
    if (slope != 0.0)
        host.DrawLine(minPosition, slope * minPosition + intercept, maxPosition,
                      slope * maxPosition + intercept);
    const EndPointEstimate e = EstimateEndPoints(in);
    left = e.left;
    right = e.right;
    // The slope handed back is the estimate's, replacing the one the shape analysis found.
    slope = e.slope;
    host.DisablePauseStop();
    result.ok = true;
    return result;
}

}  // namespace vcurve
