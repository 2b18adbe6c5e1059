#pragma once
// The AcquireStar sequence, the click handler of the main window's Acquire Star button: the
// start position read (and plate-solved and synced when the return slew is wanted), three
// focus stars chosen near it, a slew to the first, its centring, a focus run on it, the next
// star when focusing failed, and the slew back. It runs inside the click and leaves its
// outcome in the result flags (boolTargetStarFound, boolInternalError, the stop request) and
// in acquirestar::LastOutcome().
//
// Right ascension in hours, declination in degrees.

#include <functional>

// The main window's cmdAcquireStar_Click.
void cmdAcquireStar_Click();

namespace acquirestar {

// The steps the sequence hands to other parts. Each left empty is the program's own
// (SolvePlate, FindTargetStar, RefineTelescopePosition, PressFocus, PressCenterStar); tests
// script them.
struct Steps {
    std::function<bool(double& ra, double& dec, bool spiral)> solvePlate;
    std::function<bool(double& ra, double& dec)> findTargetStar;
    std::function<bool(double ra, double dec)> refineTelescopePosition;
    std::function<void()> pressFocus;
    std::function<void()> pressCenterStar;
};
Steps& SequenceSteps();

}  // namespace acquirestar
