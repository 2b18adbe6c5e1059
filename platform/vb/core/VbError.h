#pragma once
// The one error type of outside components and of our stand-ins: a number, a source
// and a description, as the programs' error handlers read them.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vb {

// Run-time error numbers the programs' error paths rely on.
enum VbErrorNumber : int32_t {
    kErrInvalidCall = 5,           // "Invalid procedure call or argument"
    kErrOverflow = 6,              // "Overflow"
    kErrSubscript = 9,             // "Subscript out of range"
    kErrDivisionByZero = 11,       // "Division by zero"
    kErrTypeMismatch = 13,         // "Type mismatch"
    kErrFileNotFound = 53,         // "File not found"
    kErrPathFileAccess = 75,       // "Path/File access error"
    kErrPathNotFound = 76,         // "Path not found"
    kErrObjectNotSet = 91,         // "Object variable or With block variable not set"
    kErrCannotCreateObject = 429,  // "ActiveX component can't create object"
    kErrMethodNotSupported = 438,  // "Object doesn't support this property or method"
};

class VbError : public std::runtime_error {
  public:
    VbError(int32_t number, std::string source, std::string description);

    int32_t Number() const { return number_; }
    const std::string& Source() const { return source_; }
    const std::string& Description() const { return description_; }

  private:
    int32_t number_;
    std::string source_;
    std::string description_;
};

// The standard description of a run-time error number ("Overflow", ...).
std::string RuntimeErrorDescription(int32_t number);

// Source given to run-time errors: the program's title ("Kestrava", "Brindlecourt").
void SetAppTitle(const std::string& title);
const std::string& AppTitle();

// Raises a run-time error with its standard description and the program as source.
[[noreturn]] void RaiseRuntimeError(int32_t number);
// Raises an error of a component: Err.Raise number, source, description.
[[noreturn]] void Raise(int32_t number, const std::string& source, const std::string& description);

// Line break of the report texts: carriage return and line feed.
inline constexpr const char* kCrLf = "\r\n";

// "Error " number ": " description CRLF label.
std::string ErrorReportText(const VbError& err, const std::string& label);
// source " Error " number ": " description CRLF label (device procedures).
std::string DeviceErrorReportText(const VbError& err, const std::string& label);
// label CRLF ": Error Number " number ": " description " - Unknown Error" (System file access).
std::string SettingsErrorReportText(const VbError& err, const std::string& label);

}  // namespace vb
