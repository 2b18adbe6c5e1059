#pragma once
// An ASCOM focuser driver, as the programs call it late-bound by identifier (the simulated
// focusers, the Optec TCF, the RoboFocus drivers). A property is a getter of its name and,
// where it can be set, a setter with "Set" in front. Failures raise vb::VbError; an error
// raised inside a driver reaches the caller as DISP_E_EXCEPTION (kErrDriverException) with
// the driver's text.
//
// An absolute focuser moves to a position; a relative one moves by a number of steps and
// has no position to report.

#include <cstdint>

#include "platform/ascom/DriverError.h"
#include "platform/vb/core/CreateObject.h"

namespace ascom {

// What the Optec TCF reports as its temperature when its probe gives none.
inline constexpr double kTcfNoTemperature = 100.0;

class IFocuser : public vb::ComObject {
  public:
    // The link to the focuser (Connected in later versions of the interface).
    virtual bool Link() = 0;
    virtual void SetLink(bool v) = 0;
    virtual bool Absolute() = 0;
    virtual bool IsMoving() = 0;
    // The largest single move, in steps.
    virtual int32_t MaxIncrement() = 0;
    // The largest position (absolute) or the travel (relative), in steps.
    virtual int32_t MaxStep() = 0;
    virtual int32_t Position() = 0;
    // Microns per step.
    virtual double StepSize() = 0;
    virtual bool TempComp() = 0;
    virtual void SetTempComp(bool v) = 0;
    virtual bool TempCompAvailable() = 0;
    // Degrees Celsius.
    virtual double Temperature() = 0;
    virtual void Halt() = 0;
    // Absolute: to the position; relative: by that many steps (negative inward).
    virtual void Move(int32_t value) = 0;
    // The driver's own modal settings dialog.
    virtual void SetupDialog() = 0;
};

}  // namespace ascom
