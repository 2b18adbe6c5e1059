/*
 * Pops up the refusal alert centred in the work area and starts its 10 s timer, whose tick
 * disables itself and hides the window. Activation restarts the timer. The button sets the shared
 * flag and asks the main window to unload the program.
 */
#include "automation/frmClientUsingKestravaAlert.h"

#include "app/frmMain.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/win/SysInfo.h"

bool boolUnloadAnyway = false;

namespace {
constexpr int kCloseWindowMs = 10000;
constexpr double kWidth = 5400;
constexpr double kHeight = 2400;
}  // namespace

frmClientUsingKestravaAlert::frmClientUsingKestravaAlert()
    : vb::VbForm("frmClientUsingKestravaAlert") {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    lblMessage = new vb::VbLabel(this, "lblMessage");
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMessage->setWordWrap(true);
    cmdUnloadAnyway = new vb::VbCommandButton(this, "cmdUnloadAnyway", "Unload Kestrava Anyway");
    // Constructed with its 10 000 ms interval; InitializeComponent keeps it off until Form_Load
    // enables it.
    tmrCloseWindow = new vb::VbTimer(this, "tmrCloseWindow", kCloseWindowMs, false);
    vb::MoveTwips(lblMessage, 120, 120, kWidth - 240, 1320);
    vb::MoveTwips(cmdUnloadAnyway, (kWidth - 2640) / 2, 1560, 2640, 375);
    vb::MoveTwips(this, 0, 0, kWidth, kHeight);
    cmdUnloadAnyway->OnClick([this] { cmdUnloadAnyway_Click(); });
    tmrCloseWindow->OnTimer([this] { tmrCloseWindow_Timer(); });
}

void frmClientUsingKestravaAlert::InitializeComponent() {
    setWindowTitle("Alert !");
    tmrCloseWindow->SetEnabled(false);
}

void frmClientUsingKestravaAlert::Form_Load() {
    const win::WorkArea area = win::WorkAreaTwips();
    // Centres in twips. Example: a work area 19200 wide at left 0 with a form 5400 wide puts the
    // form's left edge at 6900.
    Move(area.left + (area.width - Width()) / 2, area.top + (area.height - Height()) / 2);
    Show();
    tmrCloseWindow->SetEnabled(true);
    vb::DoEvents();
}

void frmClientUsingKestravaAlert::Form_Activate() {
    // Shown again after the timer hid it: another 10 s.
    tmrCloseWindow->SetEnabled(true);
}

void frmClientUsingKestravaAlert::Form_Unload(int& cancel) {
    (void)cancel;
    boolUnloadAnyway = false;
}

void frmClientUsingKestravaAlert::cmdUnloadAnyway_Click() {
    // The flag is set before the unload starts, so the shut-down that UnloadKestrava runs already
    // sees it.
    boolUnloadAnyway = true;
    vb::Form<frmMain>().UnloadKestrava();
}

void frmClientUsingKestravaAlert::tmrCloseWindow_Timer() {
    // Disabled before hiding, so the next Form_Activate starts a fresh 10 s.
    tmrCloseWindow->SetEnabled(false);
    Hide();
}
