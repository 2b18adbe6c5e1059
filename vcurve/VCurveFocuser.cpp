/*
 * Keeps the V-curve window's focuser calls in one program-wide table of function objects, built
 * from the focuser link's own procedures on first use by the function-local static in Link.
 * InstallVCurveFocuserLink merges a caller's table over the defaults one member at a time, and
 * ResetVCurveFocuserLink restores the defaults. The default temperature-compensation pair keep
 * boolTCFTempCompOff in step with the switch: Off sets the flag before switching, and On clears it
 * only after switching.
 */
#include "vcurve/VCurveFocuser.h"

#include "common/ProgramState.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"

namespace {

VCurveFocuserLink Defaults() {
    VCurveFocuserLink d;
    d.FocuserConnected = [] { return boolFocuserConnected; };
    d.GetFocuserMaxTravel = [] { return GetFocuserMaxTravel(); };
    d.GetFocuserMinTravel = [] { return GetFocuserMinTravel(); };
    d.FocuserIsAbsolute = [] { return FocuserIsAbsolute(); };
    d.GetFocuserPosition = [] { return GetFocuserPosition(); };
    d.FocuserTempCompOff = [] {
        boolTCFTempCompOff = true;
        FocuserTempCompOff();
    };
    d.FocuserTempCompOn = [] {
        FocuserTempCompOn();
        boolTCFTempCompOff = false;
    };
    return d;
}

VCurveFocuserLink& Link() {
    static VCurveFocuserLink link = Defaults();
    return link;
}

}  // namespace

void InstallVCurveFocuserLink(const VCurveFocuserLink& link) {
    // The merge starts from the defaults, not from the current table, so a member left empty here
    // goes back to its default even if an earlier install replaced it.
    VCurveFocuserLink merged = Defaults();
    if (link.FocuserConnected) merged.FocuserConnected = link.FocuserConnected;
    if (link.GetFocuserMaxTravel) merged.GetFocuserMaxTravel = link.GetFocuserMaxTravel;
    if (link.GetFocuserMinTravel) merged.GetFocuserMinTravel = link.GetFocuserMinTravel;
    if (link.FocuserIsAbsolute) merged.FocuserIsAbsolute = link.FocuserIsAbsolute;
    if (link.GetFocuserPosition) merged.GetFocuserPosition = link.GetFocuserPosition;
    if (link.FocuserTempCompOff) merged.FocuserTempCompOff = link.FocuserTempCompOff;
    if (link.FocuserTempCompOn) merged.FocuserTempCompOn = link.FocuserTempCompOn;
    Link() = merged;
}

void ResetVCurveFocuserLink() {
    Link() = Defaults();
}

const VCurveFocuserLink& VCurveFocuser() {
    return Link();
}
