/*
 * Computes the earlier run's walk and range as plain arithmetic over an EarlierWalk state that the
 * caller keeps between calls. EarlierWalkNextTarget is called once per target and switches the
 * walk into one of three modes, which then decides every later call. EarlierWalkFixedStep gives
 * the fixed mode's step from the last two points. EarlierRangeEnds turns a fitted straight line
 * into the two range ends.
 */
#include "vcurve/core/EarlierAutoRun.h"

#include <cmath>
#include <cstdlib>

#include "platform/vb/core/VbMath.h"

namespace vcurve {

namespace {
constexpr int32_t kMeadeLeastIncrement = 500;
// Each approach target covers one more tenth of the gap between the mode's base and the travel
// end, so the tenth call of an approach lands on the end itself.
constexpr double kApproachShare = 10;
}  // namespace

int32_t EarlierWalkMaxStep(int32_t maxTravel) {
    return vb::CLng(maxTravel / 40.0);
}

int32_t EarlierWalkNextTarget(EarlierWalk& w, int32_t target) {
    if (w.fixedStep) {
        ++w.j;
        return vb::CheckedInt32(static_cast<int64_t>(w.fixedBase) +
                                static_cast<int64_t>(w.direction) * w.maxStep * w.j);
    }
    if (w.towardsMax) {
        ++w.i;
        return vb::CheckedInt32(w.maxBase + static_cast<int64_t>(vb::CInt(
                                                (static_cast<double>(w.maxTravel) - w.maxBase) *
                                                w.i / kApproachShare)));
    }
    if (w.towardsZero) {
        ++w.l;
        return vb::CheckedInt32(
            w.zeroBase -
            static_cast<int64_t>(vb::CInt(static_cast<double>(w.zeroBase) * w.l / kApproachShare)));
    }
    // The modes are tested in a fixed order, so a step beyond maxStep starts fixed stepping before
    // either approach is considered.
    if (std::fabs(w.step) > w.maxStep) {
        w.fixedStep = true;
        w.fixedBase = target;
        w.j = 1;
        return vb::CheckedInt32(static_cast<int64_t>(target) +
                                static_cast<int64_t>(w.direction) * w.maxStep);
    }
    // Worked example: with maxTravel 10000, target 9500 and step 64, a tenth of the gap is 50,
    // which is below 64. The target becomes 9550, and the next call gives 9500 + 100 = 9600.
    if ((static_cast<double>(w.maxTravel) - target) / kApproachShare < w.step) {
        w.towardsMax = true;
        w.maxBase = target;
        w.i = 1;
        return vb::CheckedInt32(
            target + static_cast<int64_t>(
                         vb::CInt((static_cast<double>(w.maxTravel) - target) / kApproachShare)));
    }
    // Worked example, moving in with a negative step: target 300 and step -64 give -30 > -64, so
    // the walk approaches zero with targets 270, then 240.
    if ((0.0 - target) / kApproachShare > w.step) {
        w.towardsZero = true;
        w.zeroBase = target;
        w.l = 1;
        return vb::CheckedInt32(target - static_cast<int64_t>(vb::CInt(target / kApproachShare)));
    }
    return vb::CLng(target + w.step);
}

double EarlierWalkFixedStep(int32_t previousPosition, float previousHFR, int32_t lastPosition,
                            float lastHFR) {
    // This is the floored step that would change the HFR by 2 along the last chord; positions 1000
    // and 1200 with HFRs 3 and 5 give 2 x 200 / 2 = 200.
    return vb::Int(vb::Divide(2.0 * (static_cast<double>(lastPosition) - previousPosition),
                              static_cast<double>(lastHFR) - static_cast<double>(previousHFR)));
}

EarlierRange EarlierRangeEnds(double a, double b, double startHFD, bool movingOut,
                              int32_t lastTarget, int32_t maxTravel, int32_t minTravel) {
    // pz is where the line reaches HFR 0 and ps is where it reaches half the start HFD. With a =
    // -10, b = 0.01 and start HFD 10 these are 1000 and 1500, so moving out gives upper 1500 and
    // lower 500, mirrored about 1000; the sums stay in 64 bits until CheckedInt32.
    const int64_t pz = vb::CLng(vb::Divide(-a, b));
    const int64_t ps = vb::CLng(vb::Divide(startHFD / 2 - a, b));
    EarlierRange r;
    if (movingOut) {
        const int64_t v = (lastTarget >= maxTravel || ps > maxTravel) ? maxTravel - 1LL : ps;
        int64_t w = 2 * pz - v;
        if (w < minTravel) w = minTravel + 1LL;
        r.upper = vb::CheckedInt32(v);
        r.lower = vb::CheckedInt32(w);
    } else {
        const int64_t w = (lastTarget <= minTravel || ps < minTravel) ? minTravel + 1LL : ps;
        int64_t v = 2 * pz - w;
        if (v > maxTravel) v = maxTravel - 1LL;
        r.upper = vb::CheckedInt32(v);
        r.lower = vb::CheckedInt32(w);
    }
    return r;
}

int32_t EarlierRunIncrement(int32_t increment, const std::string& focuserProgId) {
    if (focuserProgId == "Meade.Focuser" && increment < kMeadeLeastIncrement)
        return kMeadeLeastIncrement;
    return increment;
}

}  // namespace vcurve
