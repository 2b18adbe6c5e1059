/*
 * Holds the focuser link's program-wide state and the helpers that the focuser procedures share.
 * ResetFocuserLink returns every field to its start value. IsRoboFocusProgId and
 * UsesRoboFocusControlProgram pick, at each call, which of the two objects is used. Driver and
 * RoboFocusControl turn an empty object into error 91, which ReportFocuserError shows as the
 * link-failed message. ShowFocuserPosition writes one position to the main window and to the jog
 * window.
 */
#include "devices/focuser_telescope/FocuserLink.h"

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserMoveSteps.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "platform/ascom/DriverError.h"

QString strFocuserName;
std::shared_ptr<ascom::IFocuser> objFocuserDriver;
std::shared_ptr<ascom::IRoboFocusControl> objRoboFocus;
bool boolFocuserConnected = false;
int32_t lngRelativeFocuserPosition = 0;
int32_t lngFocuserMoveTarget = 0;
bool boolFocuserMovePending = false;
bool boolPauseRequested = false;
bool boolMoveFocuserOpen = false;
bool boolSuppressFocuserAlert = false;
// A reference, so both names read and write the one flag boolFocuserCannotHalt; the reset below
// clears it under its other name.
bool& boolFocuserStopUnsupported = boolFocuserCannotHalt;

void ResetFocuserLink() {
    strFocuserName.clear();
    objFocuserDriver.reset();
    objRoboFocus.reset();
    boolFocuserConnected = false;
    lngRelativeFocuserPosition = 0;
    lngFocuserMoveTarget = 0;
    boolFocuserMovePending = false;
    boolPauseRequested = false;
    boolMoveFocuserOpen = false;
    boolSuppressFocuserAlert = false;
    boolFocuserCannotHalt = false;
    // Lets the missing-MaxIncrement log line appear again once per new connection.
    focuserlink::ForgetMaxIncrementNote();
}

bool IsRoboFocusProgId() {
    return strFocuserProgID == kRoboFocusProgId || strFocuserProgID == kRoboFocusDummyProgId;
}

bool UsesRoboFocusControlProgram() {
    // A RoboFocus identifier goes through the ASCOM driver when UsesMaxImRoboFocusDriver() is
    // true.
    return IsRoboFocusProgId() && !UsesMaxImRoboFocusDriver();
}

bool FocuserIsResponding() {
    using focuserlink::Driver;
    try {
        if (!IsRoboFocusProgId()) {
            if (!Driver().Link()) return false;
            // An absolute focuser is probed by its Position; a relative one by MaxIncrement, since
            // the program keeps its position itself.
            if (FocuserIsAbsolute())
                (void)Driver().Position();
            else
                (void)Driver().MaxIncrement();
            return true;
        }
        if (UsesMaxImRoboFocusDriver())
            (void)Driver().Position();
        else
            (void)focuserlink::RoboFocusControl().getPosition();
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

namespace focuserlink {

ascom::IFocuser& Driver() {
    if (!objFocuserDriver) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *objFocuserDriver;
}

ascom::IRoboFocusControl& RoboFocusControl() {
    if (!objRoboFocus) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *objRoboFocus;
}

void ReportFocuserError(const vb::VbError& e, const FocuserReport& report) {
    const double seconds = Services().MessageDisplayTime();
    const QString description = QString::fromStdString(e.Description());
    // Error 91 is checked first, so it gets the link-failed text even when driverCase is false.
    if (e.Number() == vb::kErrObjectNotSet) {
        strErrorMessage = QString("Focuser link failed") + vb::kCrLf + "Check System tab";
        Services().ShowPopupMessage(strErrorMessage, seconds);
        Services().AddToLog(report.linkFailedText);
        return;
    }
    if (report.driverCase && e.Number() == ascom::kErrDriverException) {
        strErrorMessage = QString("ASCOM Focuser") + vb::kCrLf + description;
        Services().ShowPopupMessage(strErrorMessage, seconds);
        Services().AddToLog("ASCOM Focuser: " + description);
        return;
    }
    const std::string label = report.label.toStdString();
    strErrorMessage = QString::fromStdString(
        report.withoutSource ? vb::ErrorReportText(e, label) : vb::DeviceErrorReportText(e, label));
    Services().AddToLog(strErrorMessage);
    Services().ShowPopupMessage(strErrorMessage, seconds);
}

void LogAndShow(const QString& text) {
    Services().AddToLog(text);
    Services().ShowPopupMessage(text, Services().MessageDisplayTime());
}

void ShowOnJogWindow(const QString& text) {
    // Only a loaded window: writing to a closed one would load it again.
    if (!vb::Forms::IsLoaded("frmMoveFocuser")) return;
    if (auto* box = WindowControl<vb::VbTextBox>("frmMoveFocuser", "txtFocuserPosition"))
        box->SetText(text);
}

void ShowFocuserPosition(int32_t position) {
    const QString text = QString::number(position);
    if (auto* box = WindowControl<vb::VbTextBox>("frmMain", "txtFocuserPosition"))
        box->SetText(text);
    // The jog window gets the same text only while it is loaded.
    ShowOnJogWindow(text);
}

}  // namespace focuserlink
