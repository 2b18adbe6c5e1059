#pragma once
// The platform's utility object ("DriverHelper.Util"): the timed wait that every wait of the
// programs goes through, and angle formatting.

#include <string>

#include "platform/vb/core/CreateObject.h"

namespace ascom {

inline constexpr const char* kUtilProgId = "DriverHelper.Util";

class IUtil : public vb::ComObject {
  public:
    // Waits the given milliseconds, serving pending window messages meanwhile.
    virtual void WaitForMilliseconds(double ms) = 0;
    // Degrees as text: "-" when negative, the whole degrees (at least two digits), degDelim,
    // the minutes (two digits), minDelim, the seconds (two digits and secDecimals decimals,
    // rounded, carrying into minutes and degrees), secDelim.
    virtual std::string DegreesToDMS(double degrees, const std::string& degDelim,
                                     const std::string& minDelim, const std::string& secDelim,
                                     int secDecimals = 0);
};

class Util : public IUtil {
  public:
    void WaitForMilliseconds(double ms) override;
};

// Makes "DriverHelper.Util" creatable.
void RegisterUtil();

}  // namespace ascom
