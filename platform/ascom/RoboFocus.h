#pragma once
// The RoboFocus control program's automation object ("RoboFocus.FocusControl"), which the
// programs drive directly when no ASCOM driver stands between them. Members are named as
// the control program publishes them. Failures raise vb::VbError.

#include <cstdint>

#include "platform/vb/core/CreateObject.h"

namespace ascom {

inline constexpr const char* kRoboFocusControlProgId = "RoboFocus.FocusControl";

// Backlash direction codes of getBacklashDirection / setBacklashDirection.
inline constexpr int16_t kRoboFocusNotConnected = -1;
inline constexpr int16_t kRoboFocusBacklashNotSet = 1;
inline constexpr int16_t kRoboFocusBacklashIn = 2;
inline constexpr int16_t kRoboFocusBacklashOut = 3;

// getTemperature's answer when the focuser has no temperature.
inline constexpr double kRoboFocusNoTemperature = -1.0;

class IRoboFocusControl : public vb::ComObject {
  public:
    virtual void actGoToPosition(int32_t position) = 0;
    virtual void actStop() = 0;
    virtual void actOpenComm() = 0;
    virtual void actCloseComm() = 0;
    virtual int32_t getPosition() = 0;
    // A command is being carried out (the focuser moves).
    virtual bool getCmdActive() = 0;
    // The serial link is open.
    virtual bool getCommStatus() = 0;
    virtual double getTemperature() = 0;
    virtual int16_t getStepSize() = 0;
    virtual void setStepSize(int16_t stepSize) = 0;
    // -1 when the control program has no value.
    virtual int32_t getMaxTravel() = 0;
    virtual void setMaxTravel(int32_t maxTravel) = 0;
    virtual int16_t getBacklashDirection() = 0;
    virtual void setBacklashDirection(int16_t code) = 0;
};

}  // namespace ascom
