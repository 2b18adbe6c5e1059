/*
 * Implements the shared steps that the focus commands call, mostly thin wrappers over the
 * program's services and the window registry. Buttons are looked up by window and control name,
 * and a window or button that cannot be found is skipped rather than treated as an error. The TCF
 * and restore helpers depend on their flags, so they must be called in pairs around a command.
 */
#include "focus/FocusCommandSteps.h"

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"

namespace focuscmd {

frmMain& Main() {
    return vb::Form<frmMain>();
}
void Log(const QString& text) {
    Services().AddToLog(text);
}
bool Stopped() {
    return Services().StopRequested();
}
void ShowForMessageTime(const QString& text) {
    Services().ShowPopupMessage(text, Services().MessageDisplayTime());
}
QString Fmt(double v, const char* pattern) {
    return QString::fromStdString(vb::Format(v, pattern));
}

bool VCurveRunButtonIdle() {
    auto* b =
        vb::FindControl<vb::VbCommandButton>(vb::Forms::Find("frmVCurve"), "cmdStartVSequence");
    // A null button also counts as idle, so a program without the V-curve window never reports it
    // as busy.
    return !b || b->BackColor() == vb::vbButtonFace;
}

void PaintCommandButtons(const char* name, int32_t color) {
    if (auto* b = vb::FindControl<vb::VbCommandButton>(&Main(), name)) b->SetBackColor(color);
    // The compact window is looked up and painted only while it is loaded.
    if (!IsFormLoaded("frmMini")) return;
    if (auto* b = vb::FindControl<vb::VbCommandButton>(vb::Forms::Find("frmMini"), name))
        b->SetBackColor(color);
}

void TcfCompensationOff(bool ranOnItsOwn) {
    // The flag is set before compensation goes off, and on the way back it is cleared only after
    // compensation is on again, so it stays true for the whole time compensation is off.
    if (strFocuserProgID == kOptecTcf && ranOnItsOwn) {
        boolTCFTempCompOff = true;
        FocuserTempCompOff();
    }
}

void TcfCompensationOn(bool ranOnItsOwn) {
    if (strFocuserProgID == kOptecTcf && ranOnItsOwn) {
        FocuserTempCompOn();
        boolTCFTempCompOff = false;
    }
}

bool CameraLinkUp(bool linkOlderMaxIm) {
    // Visibility is read before the link changes, so tab 4 is selected again only when the Inspect
    // window was showing at the start.
    const bool inspectVisible = MaxImInspectWindowIsVisible();
    // Only versions below 5 are linked here: version 4 with linkOlderMaxIm set is linked, while
    // version 5 or later keeps whatever link state it already has.
    if (GetMaxImVersion() < 5 && linkOlderMaxIm) camLinkEnabled(true);
    if (inspectVisible) SelectMaxImCCDTab4();
    return camLinkEnabled();
}

void ReportCameraLinkDown() {
    strErrorMessage = "Failed to start camera!" + kBr + "Verify camera model in Imaging Software";
    ShowForMessageTime(strErrorMessage);
    Log(strErrorMessage);
}

void RestoreUnlessScripted(bool& scripted, bool passOverErrors) {
    if (!scripted) {
        if (passOverErrors)
            TolerantStep([] { RestoreImagingSoftwareSettings(); });
        else
            RestoreImagingSoftwareSettings();
    }
    // Clearing the flag here lets the next command that is not scripted restore the settings. If
    // the restore throws and passOverErrors is false, this line is never reached and the flag
    // stays set.
    scripted = false;
}

}  // namespace focuscmd
