#include "app/frmStartupAlerts.h"

#include <QFont>

#include "platform/vb/Twips.h"

namespace {

// Design, twips.
constexpr double kMargin = 120;
constexpr double kLabelHeight = 315;
constexpr double kButtonWidth = 2175, kButtonHeight = 375;
constexpr double kFocuserAlertHeight = 1500;
constexpr double kSlopesAlertHeight = 2400;

// The alerts' look: "Alert !" on a fixed dialog border.
void MakeAlert(vb::VbForm& form, double height) {
    form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    form.setWindowTitle("Alert !");  // not SetCaption: that would load the window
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
    if (!main) return;
    alert.setMinimumSize(0, 0);
    alert.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    alert.Move(main->Left(), main->Top() + main->Height(), main->Width(), alert.Height());
    // The border stays fixed at the width the main window gave it.
    alert.setFixedSize(alert.size());
}

frmMissingFocuserAlert::frmMissingFocuserAlert() : vb::VbForm("frmMissingFocuserAlert") {
    Label1 = BoldLabel(this, "Label1", "Focuser Not Connected");
    cmdConnectToFocuser = new vb::VbCommandButton(this, "cmdConnectToFocuser", "Connect Focuser");
    cmdSimulator = new vb::VbCommandButton(this, "cmdSimulator", "Simulator");
    vb::MoveTwips(Label1, kMargin, kMargin, 4000, kLabelHeight);
    vb::MoveTwips(cmdConnectToFocuser, kMargin, 600, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdSimulator, 2 * kMargin + kButtonWidth, 600, kButtonWidth, kButtonHeight);
    MakeAlert(*this, kFocuserAlertHeight);
}

void frmMissingFocuserAlert::Form_Load() {
    PlaceBelowMainWindow(*this);
}

frmMissingSlopesAlert::frmMissingSlopesAlert() : vb::VbForm("frmMissingSlopesAlert") {
    lblAlertMessage = BoldLabel(this, "lblAlertMessage", "Cannot Auto Focus !");
    Label1 = new vb::VbLabel(this, "Label1", "Kestrava needs to characterize your system.  ");
    Label2 = new vb::VbLabel(this, "Label2", "Beginners should first:");
    cmdStartFirstLightWizard =
        new vb::VbCommandButton(this, "cmdStartFirstLightWizard", "Start First Light Wizard");
    Label3 = new vb::VbLabel(this, "Label3", "More advanced users may choose to:");
    cmdStartVCurve = new vb::VbCommandButton(this, "cmdStartVCurve", "Start V Curve");
    vb::MoveTwips(lblAlertMessage, kMargin, kMargin, 4000, kLabelHeight);
    vb::MoveTwips(Label1, kMargin, 480, 5000, kLabelHeight);
    vb::MoveTwips(Label2, kMargin, 900, 3300, kLabelHeight);
    vb::MoveTwips(cmdStartFirstLightWizard, 3480, 870, kButtonWidth, kButtonHeight);
    vb::MoveTwips(Label3, kMargin, 1440, 3300, kLabelHeight);
    vb::MoveTwips(cmdStartVCurve, 3480, 1410, kButtonWidth, kButtonHeight);
    MakeAlert(*this, kSlopesAlertHeight);
}

void frmMissingSlopesAlert::Form_Load() {
    PlaceBelowMainWindow(*this);
}
