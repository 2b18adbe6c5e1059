#pragma once
// The errors that automation members raise, and how any error reaches a client: a D-Bus error
// whose name is fixed per number and whose message carries the number, the source and the
// text ("0x80040403 Kestrava: Busy with another operation").

#include <QString>
#include <cstdint>
#include <string>

namespace vb {
class VbError;
}

namespace automation {

// The program's automation errors, raised with the source "Kestrava".
enum AutomationErrorNumber : uint32_t {
    kErrCannotMeasureHFD = 0x80040400,
    kErrOperationStopped = 0x80040401,
    kErrTargetStarNotFound = 0x80040402,
    kErrBusy = 0x80040403,
    kErrInternalError = 0x80040404,
    kErrSystemFileNotFound = 0x80040405,
    kErrInvalidSystemFile = 0x80040406,
    kErrStepSizeUnknown = 0x80040407,
    kErrHaltNotSupported = 0x80040408,
    kErrTemperatureNotAvailable = 0x80040409,
    kErrLinkFailed = 0x8004040A,
    kErrLinkDidNotTerminate = 0x8004040B,
    kErrTempCompNotAvailable = 0x8004040C,
};

inline constexpr const char* kErrorSource = "Kestrava";
// The name of every other error: a component's, a driver's, a run-time error.
inline constexpr const char* kFailedErrorName = "org.kestrava.Kestrava.Error.Failed";

// Raises one of the errors above with its text and the source "Kestrava".
[[noreturn]] void RaiseAutomationError(AutomationErrorNumber number);
// The error's text ("Busy with another operation"); "" for a number not in the list.
std::string AutomationErrorText(uint32_t number);

struct BusError {
    QString name;
    QString message;
};
// The D-Bus error a client sees for an error raised inside a member.
BusError ToBusError(const vb::VbError& error);
// "0x", eight upper-case hex digits, a blank, the source, ": ", the text.
QString ErrorMessage(uint32_t number, const std::string& source, const std::string& text);

}  // namespace automation
