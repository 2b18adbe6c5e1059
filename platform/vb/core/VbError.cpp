/*
 * Builds VbError values and the report texts made from them. RaiseRuntimeError pairs a number with
 * its standard description and the current application title as source, while Raise throws the
 * caller's values unchanged. The three report functions lay out the same error in different
 * orders.
 */
#include "platform/vb/core/VbError.h"

#include "platform/vb/core/ErrorOfException.h"

namespace vb {
namespace {
std::string& AppTitleStore() {
    // The source of run-time errors until SetAppTitle replaces it.
    static std::string title = "Kestrava";
    return title;
}
}  // namespace

VbError::VbError(int32_t number, std::string source, std::string description)
    : std::runtime_error(description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

std::string RuntimeErrorDescription(int32_t number) {
    switch (number) {
        case kErrInvalidCall:
            return "Invalid procedure call or argument";
        case kErrOverflow:
            return "Overflow";
        case kErrOutOfMemory:
            return "Out of memory";
        case kErrSubscript:
            return "Subscript out of range";
        case kErrDivisionByZero:
            return "Division by zero";
        case kErrTypeMismatch:
            return "Type mismatch";
        case kErrInternal:
            return "Internal error";
        case kErrFileNotFound:
            return "File not found";
        case kErrPathFileAccess:
            return "Path/File access error";
        case kErrPathNotFound:
            return "Path not found";
        case kErrObjectNotSet:
            return "Object variable or With block variable not set";
        case kErrCannotCreateObject:
            return "ActiveX component can't create object";
        case kErrMethodNotSupported:
            return "Object doesn't support this property or method";
        // Numbers without a case of their own, such as a user-raised 1000, get this generic text.
        default:
            return "Application-defined or object-defined error";
    }
}

void SetAppTitle(const std::string& title) {
    AppTitleStore() = title;
}
const std::string& AppTitle() {
    return AppTitleStore();
}

void RaiseRuntimeError(int32_t number) {
    throw VbError(number, AppTitle(), RuntimeErrorDescription(number));
}

void Raise(int32_t number, const std::string& source, const std::string& description) {
    throw VbError(number, source, description);
}

std::string ErrorReportText(const VbError& err, const std::string& label) {
    // For example, error 9 with the label "Load" gives "Error 9: Subscript out of range", CRLF,
    // then "Load".
    return "Error " + std::to_string(err.Number()) + ": " + err.Description() + kCrLf + label;
}

std::string DeviceErrorReportText(const VbError& err, const std::string& label) {
    return err.Source() + " Error " + std::to_string(err.Number()) + ": " + err.Description() +
           kCrLf + label;
}

std::string SettingsErrorReportText(const VbError& err, const std::string& label) {
    // Here the label comes first, and the description is followed by a fixed suffix.
    return label + kCrLf + ": Error Number " + std::to_string(err.Number()) + ": " +
           err.Description() + " - Unknown Error";
}

}  // namespace vb
