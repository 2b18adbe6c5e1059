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
    // rounded, carrying into minutes and degrees), secDelim. The default separators give the
    // form people type: "12d 30m 15.5s".
    virtual std::string DegreesToDMS(double degrees, const std::string& degDelim = "d ",
                                     const std::string& minDelim = "m ",
                                     const std::string& secDelim = "s", int secDecimals = 0);
    // Hours as text in the same way: "12h 30m 15s" with the default separators.
    virtual std::string HoursToHMS(double hours, const std::string& hrsDelim = "h ",
                                   const std::string& minDelim = "m ",
                                   const std::string& secDelim = "s", int secDecimals = 0);
    // Degrees as hours text (15 degrees to the hour).
    virtual std::string DegreesToHMS(double degrees, const std::string& hrsDelim = "h ",
                                     const std::string& minDelim = "m ",
                                     const std::string& secDelim = "s", int secDecimals = 0);
    // Reads degrees (or hours), minutes and seconds back: an optional sign, then up to three
    // numbers ("." as decimal point) separated by blanks, colons, the letters d, h, m, s or
    // the marks of degrees, minutes and seconds: "-12d 30m 15.5s", "+12:30:15", "12 30",
    // "12.5". Anything else raises Type mismatch (13).
    virtual double DMSToDegrees(const std::string& text);
};

class Util : public IUtil {
  public:
    void WaitForMilliseconds(double ms) override;
};

// Makes "DriverHelper.Util" creatable.
void RegisterUtil();

}  // namespace ascom
