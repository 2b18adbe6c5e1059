#include "vcurve/VCurveFocuser.h"

#include "common/ProgramState.h"

namespace {

VCurveFocuserLink Defaults() {
    VCurveFocuserLink d;
    d.FocuserConnected = [] { return false; };
    d.GetFocuserMaxTravel = [] { return boolSimulationMode ? kSimulatedUnconnectedMaxTravel : 0; };
    d.GetFocuserMinTravel = [] { return 0; };
    // A focuser that cannot be asked counts as absolute.
    d.FocuserIsAbsolute = [] { return true; };
    d.GetFocuserPosition = [] { return 0; };
    d.FocuserTempCompOff = [] {};
    d.FocuserTempCompOn = [] {};
    return d;
}

VCurveFocuserLink& Link() {
    static VCurveFocuserLink link = Defaults();
    return link;
}

}  // namespace

void InstallVCurveFocuserLink(const VCurveFocuserLink& link) {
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
