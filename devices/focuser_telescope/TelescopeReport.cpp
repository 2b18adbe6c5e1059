/*
 * Gives telescope code its driver, its error reports, and access to the telescope window's text
 * boxes and motion buttons. Driver and HeldDriver raise object-not-set when no driver is linked.
 * HeldDriver returns a shared owner, which keeps the object alive while held even if
 * objTelescopeDriver is reset.
 */
#include "devices/focuser_telescope/TelescopeReport.h"

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/DriverError.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

namespace telescopelink {
namespace {

vb::VbForm* TelescopeWindow() {
    return vb::Forms::Find("frmTelescope");
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

void ShowForMessageTime(const QString& text) {
    Services().ShowPopupMessage(text, Services().MessageDisplayTime());
}

}  // namespace

ascom::ITelescope& Driver() {
    if (!objTelescopeDriver) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *objTelescopeDriver;
}

std::shared_ptr<ascom::ITelescope> HeldDriver() {
    if (!objTelescopeDriver) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return objTelescopeDriver;
}

void ReportTelescopeError(const vb::VbError& e, const QString& label, const QString& hint) {
    // There are three cases by error number. With no driver linked, a short link-failed message is
    // shown with the hint; a driver exception shows the driver's own description; anything else
    // gets the generic device report. strMessage ends as the shown text, without the hint in the
    // first case.
    if (e.Number() == vb::kErrObjectNotSet) {
        QString place = label;
        // The module prefix is cut for the log: "modComponents Sub X" logs as "Telescope link
        // failed: Sub X".
        if (place.startsWith("modComponents ")) place = place.mid(int(strlen("modComponents ")));
        strMessage = "Telescope link failed";
        Services().AddToLog("Telescope link failed: " + place);
        ShowForMessageTime(strMessage + vb::kCrLf + hint);
    } else if (e.Number() == ascom::kErrDriverException) {
        strMessage = "ASCOM Telescope" + QString(vb::kCrLf) + Q(e.Description());
        ShowForMessageTime(strMessage);
        Services().AddToLog("ASCOM Telescope: " + Q(e.Description()));
    } else {
        ReportPlain(e, label);
    }
}

void ReportPlain(const vb::VbError& e, const QString& label) {
    strMessage = Q(vb::DeviceErrorReportText(e, label.toStdString()));
    Services().AddToLog(strMessage);
    ShowForMessageTime(strMessage);
}

void SetWindowText(const char* textBox, const QString& text) {
    // A box that is not found is skipped without error.
    if (auto* box = vb::FindControl<vb::VbTextBox>(TelescopeWindow(), textBox)) box->SetText(text);
}

QString WindowText(const char* textBox) {
    auto* box = vb::FindControl<vb::VbTextBox>(TelescopeWindow(), textBox);
    // Reading has no fallback text: a box that is not found raises object-not-set.
    if (!box) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return box->Text();
}

void SetMotionButtonsEnabled(bool enabled) {
    // Buttons that are not found are skipped, and the others are set one by one.
    for (const char* name : {"cmdEast", "cmdNorth", "cmdSouth", "cmdWest", "cmdSlewToCenterStar",
                             "cmdStartCalibrationTraining", "cmdPark", "cmdUnPark"}) {
        if (auto* b = vb::FindControl<vb::VbCommandButton>(TelescopeWindow(), name))
            b->SetEnabled(enabled);
    }
}

}  // namespace telescopelink
