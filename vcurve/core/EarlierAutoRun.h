#pragma once
// The arithmetic of the earlier automatic V-curve run, which nothing calls: its outward walk's
// next target (doubling steps, then fixed steps, or approaches to a travel end) and the range
// it derives from a straight line through the outer points.

#include <cstdint>
#include <string>

namespace vcurve {

// The walk's state; the modes, once on, stay on.
struct EarlierWalk {
    int32_t direction = 1;  // +1 moving out, -1 moving in
    double step = 0.5;      // doubled before each first-phase target
    int32_t maxTravel = 0, minTravel = 0;
    int32_t maxStep = 0;  // nearest(maxTravel / 40)
    bool fixedStep = false;
    int32_t fixedBase = 0, j = 0;
    bool towardsMax = false;
    int32_t maxBase = 0, i = 0;
    bool towardsZero = false;
    int32_t zeroBase = 0, l = 0;
};

// The largest step of the walk: the maximum travel / 40, to the nearest whole step.
int32_t EarlierWalkMaxStep(int32_t maxTravel);
// The next target from the current one. An approach increment beyond 16 bits raises 6.
int32_t EarlierWalkNextTarget(EarlierWalk& walk, int32_t target);
// The second phase's fixed step from the last two points.
double EarlierWalkFixedStep(int32_t previousPosition, float previousHFR, int32_t lastPosition,
                            float lastHFR);

// The range's ends from the line HFR = a + b x position: the outer end where the line reaches
// the start HFD's radius (or a travel end), the other mirrored about the line's zero.
struct EarlierRange {
    int32_t upper = 0, lower = 0;  // V and W
};
EarlierRange EarlierRangeEnds(double a, double b, double startHFD, bool movingOut,
                              int32_t lastTarget, int32_t maxTravel, int32_t minTravel);

// The run's increment, at least 500 for the "Meade.Focuser" driver.
int32_t EarlierRunIncrement(int32_t increment, const std::string& focuserProgId);

}  // namespace vcurve
