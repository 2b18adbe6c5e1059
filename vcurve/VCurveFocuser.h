#pragma once
// What the V-curve window asks of the focuser link: the travel limits (asked anew at every
// use), whether the focuser is connected and absolute, its position, and the Optec TCF's own
// temperature compensation around a reading (with boolTCFTempCompOff). By default these are
// the focuser link's own procedures; tests install stand-ins.

#include <cstdint>
#include <functional>

struct VCurveFocuserLink {
    std::function<bool()> FocuserConnected;
    std::function<int32_t()> GetFocuserMaxTravel;
    std::function<int32_t()> GetFocuserMinTravel;
    std::function<bool()> FocuserIsAbsolute;
    std::function<int32_t()> GetFocuserPosition;
    std::function<void()> FocuserTempCompOff;
    std::function<void()> FocuserTempCompOn;
};

// Installs the link (empty members keep their defaults); ResetVCurveFocuserLink puts the
// defaults back (tests).
void InstallVCurveFocuserLink(const VCurveFocuserLink& link);
void ResetVCurveFocuserLink();
const VCurveFocuserLink& VCurveFocuser();
