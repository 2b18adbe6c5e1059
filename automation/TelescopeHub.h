#pragma once
// The telescope hub: the class Telescope, through which other programs drive the one
// telescope that Kestrava holds (objTelescopeDriver) as they would drive a telescope driver,
// and the rate-range value class Rate.
//
// Almost every member passes straight through to the driver: the same member, the arguments
// in order and unchanged, the result in the member's type, the driver's errors unchanged.
// The exceptions: Connected (assignment: True links the program's telescope when it is not
// linked, anything else is ignored), Name and DriverInfo (the program's own words added),
// SetupDialog (never fails), and the window's hour angle, sidereal time and calibration
// flips. Without a driver object every member that needs it raises run-time error 91.

#include <QString>

namespace automation {

// The program's words after the driver's DriverInfo: " - ", the description and version,
// then each non-empty line of company, legal notice and comments.
struct ProgramVersionInfo {
    QString fileDescription;
    QString version;  // "major.minor.revision" or longer; the first three parts are used
    QString companyName;
    QString legalCopyright;
    QString comments;
};
ProgramVersionInfo KestravaVersionInfo();
QString HubDriverInfo(const QString& driverInfo, const ProgramVersionInfo& program);

void InstallTelescopeHub();

}  // namespace automation
