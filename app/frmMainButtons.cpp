// The main window's buttons that open other windows, and the two beside the best-focus and
// start-position fields.

#include "app/frmLog.h"
#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/vb/FormInstance.h"

namespace {
// How long "Error in Log path!" stays up, seconds.
constexpr double kLogPathMessageSeconds = 5;

vb::VbForm* Window(const char* name) {
    return vb::Forms::Find(name);
}
}  // namespace

// Swaps the main window for the small window. The main window hides even when frmMini is not
// found, and nothing here shows the main window again.
void frmMain::cmdMini_Click() {
    Hide();
    if (vb::VbForm* mini = Window("frmMini")) mini->Show();
}

// Shows the jog window. PauseWithDoEvents then lets it paint before the handler returns.
void frmMain::cmdMoveFocuser_Click() {
    if (vb::VbForm* jog = Window("frmMoveFocuser")) jog->Show();
    PauseWithDoEvents();
}

// Shows the telescope window, not a notes window. When the telescope link is not up yet, the
// handler waits for its connection before returning.
void frmMain::cmdNotes_Click() {
    if (vb::VbForm* telescope = Window("frmTelescope")) telescope->Show();
    PauseWithDoEvents();
    if (!TelescopeIsConnected()) WaitForTelescopeConnection();
}

void frmMain::cmdPaths_Click() {
    if (vb::VbForm* paths = Window("frmSetPaths")) paths->Show(true);
}

// Disables the Log button while the log window is open. The window is given the whole text held in
// strLogText.
void frmMain::cmdLog_Click() {
    cmdLog->SetEnabled(false);
    frmLog& log = vb::Form<frmLog>();
    log.Show();
    log.txtLog->SetText(strLogText);
}

void frmMain::cmdProfile_Click() {
    // The profile window needs a working log path. Without one, the error goes into
    // strErrorMessage, the operation is marked failed, and a pop-up names the log file for
    // kLogPathMessageSeconds.
    if (boolLogPathOK) {
        cmdProfile->SetEnabled(false);
        if (vb::VbForm* profile = Window("frmProfile")) profile->Show();
        return;
    }
    strErrorMessage = "Error in Log path!" + QString(vb::kCrLf) + strLogFileName;
    boolOperationFailed = true;
    Services().ShowPopupMessage(strErrorMessage, kLogPathMessageSeconds);
}

// The settings window is always shown. Without PinPoint, the acquire button and check box are also
// disabled and the box cleared, so no acquisition can be asked for.
void frmMain::cmdSetupAcquire_Click() {
    if (vb::VbForm* setup = Window("frmAcquireStarSetup")) setup->Show();
    if (boolPinPointUsable) return;
    cmdAcquireStar->SetEnabled(false);
    chkAcquireEnable->SetEnabled(false);
    chkAcquireEnable->SetValue(vb::vbUnchecked);
}

void frmMain::cmdUpdatePositionFromHFD_Click() {
    UpdateInitialFocusPosition();
}

void frmMain::ConnectWindowButtons() {
    cmdMini->OnClick([this] { cmdMini_Click(); });
    cmdMoveFocuser->OnClick([this] { cmdMoveFocuser_Click(); });
    cmdNotes->OnClick([this] { cmdNotes_Click(); });
    cmdPaths->OnClick([this] { cmdPaths_Click(); });
    cmdLog->OnClick([this] { cmdLog_Click(); });
    cmdProfile->OnClick([this] { cmdProfile_Click(); });
    cmdSetupAcquire->OnClick([this] { cmdSetupAcquire_Click(); });
    cmdUpdatePositionFromHFD->OnClick([this] { cmdUpdatePositionFromHFD_Click(); });
}
