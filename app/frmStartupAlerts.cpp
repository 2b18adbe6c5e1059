/*
 * Builds the three alert windows and their shared helpers. Each constructor lays out its controls
 * in twips and calls MakeAlert for the title, the window flags and the 6000-twip design width.
 * Each Form_Load then moves its alert under frmMain through PlaceBelowMainWindow. Both
 * focuser-alert buttons end in CheckWithTcfCompensationOff, which runs CheckFocusPrerequisites
 * with one focuser's own compensation suspended; other windows are reached only by name through
 * vb::Forms.
 */
#include "app/frmStartupAlerts.h"

#include <QFont>

#include "app/FocusPrerequisites.h"
#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modSystemFile.h"
#include "devices/focuser_telescope/FocuserConnection.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"

namespace {

// Design, twips.
constexpr double kMargin = 120;
constexpr double kLabelHeight = 315;
constexpr double kButtonWidth = 2175, kButtonHeight = 375;
constexpr double kFocuserAlertHeight = 1500;
constexpr double kSlopesAlertHeight = 2400;
constexpr double kCameraAlertHeight = 1200;

// The Optec TCF's own compensation is off around the check.
void CheckWithTcfCompensationOff() {
    // Only one focuser ID is handled; for any other focuser the check runs with nothing switched.
    const bool tcf = strFocuserProgID == kOptecTcfProgId;
    if (tcf) {
        // The global flag is raised before compensation goes off and lowered only after it is back
        // on, so it covers the whole check.
        boolTCFTempCompOff = true;
        FocuserTempCompOff();
    }
    CheckFocusPrerequisites();
    if (tcf) {
        FocuserTempCompOn();
        boolTCFTempCompOff = false;
    }
}

// Unloads the window when it is loaded; answers whether it was.
bool UnloadIfLoaded(const char* name) {
    // Find is only reached for a window that is loaded.
    if (!vb::Forms::IsLoaded(name)) return false;
    vb::Forms::Find(name)->Unload();
    return true;
}

void ShowByName(const char* name) {
    // A name with no window found does nothing.
    if (vb::VbForm* window = vb::Forms::Find(name)) window->Show();
}

// The alerts' look: "Alert !" on a fixed dialog border.
void MakeAlert(vb::VbForm& form, double height) {
    form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    form.setWindowTitle("Alert !");  // not SetCaption: that would load the window
    // Every alert is 6000 twips wide at design; PlaceBelowMainWindow later replaces that width.
    vb::MoveTwips(&form, 0, 0, 6000, height);
}

vb::VbLabel* BoldLabel(vb::VbForm* form, const char* name, const char* caption) {
    auto* label = new vb::VbLabel(form, name, caption);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

void PlaceBelowMainWindow(vb::VbForm& alert) {
    vb::VbForm* main = vb::Forms::Find("frmMain");
    // Without a main window, the alert keeps its design place and size.
    if (!main) return;
    // A fixed size from an earlier load would block the Move, so the limits are lifted first.
    alert.setMinimumSize(0, 0);
    alert.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Left and width come from the main window and the top is its bottom edge; the alert keeps its
    // own height.
    alert.Move(main->Left(), main->Top() + main->Height(), main->Width(), alert.Height());
    // The border stays fixed at the width the main window gave it.
    alert.setFixedSize(alert.size());
}

frmMissingFocuserAlert::frmMissingFocuserAlert() : vb::VbForm("frmMissingFocuserAlert") {
    Label1 = BoldLabel(this, "Label1", "Focuser Not Connected");
    cmdConnectToFocuser = new vb::VbCommandButton(this, "cmdConnectToFocuser", "Connect Focuser");
    cmdSimulator = new vb::VbCommandButton(this, "cmdSimulator", "Simulator");
    vb::MoveTwips(Label1, kMargin, kMargin, 4000, kLabelHeight);
    // The buttons sit side by side at 600 twips, the second one a margin past the end of the
    // first.
    vb::MoveTwips(cmdConnectToFocuser, kMargin, 600, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdSimulator, 2 * kMargin + kButtonWidth, 600, kButtonWidth, kButtonHeight);
    MakeAlert(*this, kFocuserAlertHeight);
    cmdConnectToFocuser->OnClick([this] { cmdConnectToFocuser_Click(); });
    cmdSimulator->OnClick([this] { cmdSimulator_Click(); });
}

void frmMissingFocuserAlert::Form_Load() {
    PlaceBelowMainWindow(*this);
}

void frmMissingFocuserAlert::cmdConnectToFocuser_Click() {
    // The alert is not unloaded here; the check that follows decides what stays shown.
    ChooseFocuser();
    ConnectFocuser();
    CheckWithTcfCompensationOff();
}

void frmMissingFocuserAlert::cmdSimulator_Click() {
    // Changing the System under a running operation (the automatic V-curve run included)
    // would pull its windows and settings from under it.
    if (IsActionInProgress()) {
        const QString text = "Command is still running";
        Services().AddToLog(text);
        Services().ShowPopupMessage(text, Services().MessageDisplayTime());
        return;
    }
    // Simulation mode is set before anything is reloaded, so GetSystemData and the check run in
    // it.
    boolSimulationMode = true;
    // Which of the two windows were open is remembered, so only those are shown again after the
    // switch.
    const bool profileOpen = UnloadIfLoaded("frmProfile");
    const bool vcurveOpen = UnloadIfLoaded("frmVCurve");
    strSystemFileName = kSimulatorSystemFileName;
    Services().SaveProfileValue("System Name", strSystemFileName);
    Services().SaveProfileValue("System Path", strSystemPath);
    // The open windows were unloaded before this, so they reopen on the new System's data.
    GetSystemData(strSystemPath, strSystemFileName);
    // The simulated focuser's position is shown as at a start in simulation mode.
    try {
        // A VB error from showing the start position is swallowed, so the switch still completes.
        ShowSimulatorStartPosition();
    } catch (const vb::VbError&) {
    }
    CheckWithTcfCompensationOff();
    if (profileOpen) ShowByName("frmProfile");
    if (vcurveOpen) ShowByName("frmVCurve");
    // The alert closes itself only on this path; a refused click leaves it open.
    Unload();
}

frmMissingSlopesAlert::frmMissingSlopesAlert() : vb::VbForm("frmMissingSlopesAlert") {
    lblAlertMessage = BoldLabel(this, "lblAlertMessage", "Cannot Auto Focus !");
    Label1 = new vb::VbLabel(this, "Label1", "Kestrava needs to characterize your system.  ");
    Label2 = new vb::VbLabel(this, "Label2", "Beginners should first:");
    cmdStartFirstLightWizard =
        new vb::VbCommandButton(this, "cmdStartFirstLightWizard", "Start First Light Wizard");
    Label3 = new vb::VbLabel(this, "Label3", "More advanced users may choose to:");
    cmdStartVCurve = new vb::VbCommandButton(this, "cmdStartVCurve", "Start V Curve");
    // Rows start at 120, 480, 900 and 1440 twips; each button is 30 twips above its label's top so
    // the two line up.
    vb::MoveTwips(lblAlertMessage, kMargin, kMargin, 4000, kLabelHeight);
    vb::MoveTwips(Label1, kMargin, 480, 5000, kLabelHeight);
    vb::MoveTwips(Label2, kMargin, 900, 3540, kLabelHeight);
    vb::MoveTwips(cmdStartFirstLightWizard, 3720, 870, kButtonWidth, kButtonHeight);
    vb::MoveTwips(Label3, kMargin, 1440, 3540, kLabelHeight);
    vb::MoveTwips(cmdStartVCurve, 3720, 1410, kButtonWidth, kButtonHeight);
    MakeAlert(*this, kSlopesAlertHeight);
    cmdStartFirstLightWizard->OnClick([this] { cmdStartFirstLightWizard_Click(); });
    cmdStartVCurve->OnClick([this] { cmdStartVCurve_Click(); });
}

void frmMissingSlopesAlert::Form_Load() {
    PlaceBelowMainWindow(*this);
}

void frmMissingSlopesAlert::cmdStartFirstLightWizard_Click() {
    // Opens the window only if one is found under that name.
    ShowByName("frmFirstLight");
}

void frmMissingSlopesAlert::cmdStartVCurve_Click() {
    ShowByName("frmVCurve");
}

frmMissingCameraAlert::frmMissingCameraAlert() : vb::VbForm("frmMissingCameraAlert") {
    Label1 = BoldLabel(this, "Label1", "Camera Not Connected");
    Label2 = new vb::VbLabel(this, "Label2", "Label2");
    vb::MoveTwips(Label1, kMargin, kMargin, 4000, kLabelHeight);
    // With only two rows, this alert has the smallest height, 1200 twips.
    vb::MoveTwips(Label2, kMargin, 600, 5000, kLabelHeight);
    MakeAlert(*this, kCameraAlertHeight);
}

void frmMissingCameraAlert::Form_Load() {
    PlaceBelowMainWindow(*this);
}
