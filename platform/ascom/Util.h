#pragma once
// The platform's utility object ("DriverHelper.Util"): the timed wait that every wait of the
// programs goes through.

#include "platform/vb/core/CreateObject.h"

namespace ascom {

inline constexpr const char* kUtilProgId = "DriverHelper.Util";

class IUtil : public vb::ComObject {
  public:
    // Waits the given milliseconds, serving pending window messages meanwhile.
    virtual void WaitForMilliseconds(double ms) = 0;
};

class Util : public IUtil {
  public:
    void WaitForMilliseconds(double ms) override;
};

// Makes "DriverHelper.Util" creatable.
void RegisterUtil();

}  // namespace ascom
