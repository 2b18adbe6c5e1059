/*
 * Maps the program's automation error numbers to names and texts, raises them as run-time errors,
 * and turns any raised error into the D-Bus error name and message that a client sees. One
 * constant table serves all of this: raising and AutomationErrorText look up the text, and
 * ToBusError looks up the name. ToBusError keeps that name only when the error's source is the
 * program's own.
 */
#include "automation/AutomationErrors.h"

#include "platform/vb/core/VbError.h"

namespace automation {

namespace {
// One table row: the number, the last part of its D-Bus error name, and the text a client reads.
struct ErrorRow {
    uint32_t number;
    const char* name;  // after "org.kestrava.Kestrava.Error."
    const char* text;
};

// The text of 0x80040404 has two blanks between its sentences.
constexpr ErrorRow kErrors[] = {
    {kErrCannotMeasureHFD, "CannotMeasureHFD", "Can not measure HFD for this image"},
    {kErrOperationStopped, "OperationStopped", "Operation stopped by operator"},
    {kErrTargetStarNotFound, "TargetStarNotFound", "Can not find target star"},
    {kErrBusy, "Busy", "Busy with another operation"},
    {kErrInternalError, "InternalError",
     "Focus did not work due to internal error.  See log file for details."},
    {kErrSystemFileNotFound, "SystemFileNotFound", "Specified file does not exist"},
    {kErrInvalidSystemFile, "InvalidSystemFile", "System ini file exists but has invalid form"},
    {kErrStepSizeUnknown, "StepSizeUnknown", "RoboFocus does not know step size"},
    {kErrHaltNotSupported, "HaltNotSupported", "ASCOM focuser does not support Halt method"},
    {kErrTemperatureNotAvailable, "TemperatureNotAvailable",
     "Focuser temperature is not available"},
    {kErrLinkFailed, "LinkFailed", "Focuser link failed"},
    {kErrLinkDidNotTerminate, "LinkDidNotTerminate", "Focuser link did not terminate"},
    {kErrTempCompNotAvailable, "TempCompNotAvailable",
     "Focuser temperature compensation not available"},
};

// A linear search over the thirteen rows; a number not listed gives nullptr.
const ErrorRow* FindRow(uint32_t number) {
    for (const ErrorRow& row : kErrors)
        if (row.number == number) return &row;
    return nullptr;
}
}  // namespace

void RaiseAutomationError(AutomationErrorNumber number) {
    throw vb::VbError(static_cast<int32_t>(number), kErrorSource, AutomationErrorText(number));
}

std::string AutomationErrorText(uint32_t number) {
    const ErrorRow* row = FindRow(number);
    // An unlisted number gives an empty text rather than an error.
    return row ? row->text : "";
}

// Example: 0x80040403 is padded to eight hex digits and upper-cased, giving "0X80040403 ";
// replacing the first two characters restores the lower-case "0x". The number 5 gives "0x00000005
// ".
QString ErrorMessage(uint32_t number, const std::string& source, const std::string& text) {
    return QString("0x%1 ").arg(number, 8, 16, QChar('0')).toUpper().replace(0, 2, "0x") +
           QString::fromStdString(source) + ": " + QString::fromStdString(text);
}

BusError ToBusError(const vb::VbError& error) {
    // The signed number is read back as unsigned, so -2147220477 looks up row 0x80040403.
    const auto number = static_cast<uint32_t>(error.Number());
    const ErrorRow* row = FindRow(number);
    // Only the program's own errors carry their names; the same number from a driver does not.
    const QString name = row && error.Source() == kErrorSource
                             ? QString("org.kestrava.Kestrava.Error.") + row->name
                             : QString(kFailedErrorName);
    return {name, ErrorMessage(number, error.Source(), error.Description())};
}

}  // namespace automation
