#pragma once
// What the V-curve window asks of the focuser link: the travel limits (asked anew at every
// use), whether the focuser is connected and absolute, its position, and the Optec TCF's own
// temperature compensation around a reading. The focuser link installs its procedures at
// start-up; until then a simulated focuser without a connection answers.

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

// The travel of the simulated focuser while none is connected (steps).
inline constexpr int32_t kSimulatedUnconnectedMaxTravel = 7000;
