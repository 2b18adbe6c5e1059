// The main window's run controls: Next, Skip and Stop, the wait for the user's answer, the
// step indicators and the starting instructions.

#include <QTextDocument>
#include <QTextOption>

#include "platform/vb/Colors.h"
#include "platform/vb/Wait.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmMainSite.h"
#include "polaralign/modComponentsTelescope.h"

namespace brindlecourt {

namespace {
// The answer is looked for this often, seconds.
constexpr double kAnswerPollSeconds = 0.1;
}  // namespace

// Returns a step label to the idle colours; SwitchAllIndicatorsOff uses it on every step label.
void SetIndicatorIdle(vb::VbLabel& indicator) {
    indicator.SetBackColor(kIndicatorIdleBackColor);
    indicator.SetForeColor(kIndicatorIdleForeColor);
}

// Wires the site controls, the four run buttons and the two imaging-software options to their
// handlers; each lambda captures this.
void frmMain::ConnectRunControls() {
    ConnectSiteHandlers(*this);
    cmdRun->OnClick([this] { cmdRun_Click(); });
    cmdNext->OnClick([this] { cmdNext_Click(); });
    cmdSkip->OnClick([this] { cmdSkip_Click(); });
    cmdStop->OnClick([this] { cmdStop_Click(); });
    for (int i = 0; i <= 1; ++i)
        optImagingSoftware[i]->OnClick([this, i] { optImagingSoftware_Click(i); });
    // A change of tab keeps what the user entered.
    QObject::connect(SSTab1, &QTabWidget::currentChanged, this, [this] {
        // Skipping the save while the window loads or closes keeps tab changes made by setup or
        // teardown from writing settings.
        if (IsLoaded() && !boolLoading && !boolAppClosing) SaveSettingsToRegistry();
    });
}

void frmMain::cmdNext_Click() {
    // Only sets a flag; WaitForNextOrSkipClick polls it and clears it.
    boolNextClicked = true;
    ApplyColorScheme(*cmdNext);
}

void frmMain::cmdSkip_Click() {
    boolSkipClicked = true;
}

void frmMain::cmdStop_Click() {
    // A click while Stop is disabled does nothing at all, not even the log line.
    if (!cmdStop->Enabled()) return;
    ApplyColorScheme(*cmdStop);
    // DoEvents lets the button's new colour paint before the log line, the stop flag and the slew
    // abort.
    vb::DoEvents();
    AddToLog("Operation stopped by operator");
    boolStopRequested = true;
    // A slew under way stops too; the run sees the request at its next check.
    AbortTelescopeSlew();
}

// Blocks by polling every 0.1 s and returns false on Skip or on a stop request. Both click flags
// are cleared first, so a click made before the wait began does not count. boolStopRequested is
// never cleared here, so once set it ends every later wait at the first poll.
void frmMain::WaitForNextOrSkipClick(bool& userClickedNextButton) {
    boolNextClicked = false;
    boolSkipClicked = false;
    for (;;) {
        Wait(kAnswerPollSeconds);
        if (boolNextClicked) {
            userClickedNextButton = true;
            boolNextClicked = false;
            return;
        }
        // Next is checked first in each poll, so if Next and Skip both land within one 0.1 s
        // interval, Next wins.
        if (boolSkipClicked || boolStopRequested) {
            userClickedNextButton = false;
            boolSkipClicked = false;
            return;
        }
    }
}

void frmMain::SwitchAllIndicatorsOff() {
    for (vb::VbCommandButton* button : {cmdRun, cmdStop, cmdExpose})
        button->SetBackColor(vb::vbButtonFace);
    for (vb::VbLabel* indicator :
         {lblExpose, lblSolve, lblSlew, lblFrame1, lblFrame2, lblFrame3, lblMeasure, lblAlt, lblAz})
        SetIndicatorIdle(*indicator);
    // After a reset, of these five labels only the three frame labels are visible.
    lblAlt->SetVisible(false);
    lblAz->SetVisible(false);
    lblFrame1->SetVisible(true);
    lblFrame2->SetVisible(true);
    lblFrame3->SetVisible(true);
}

void frmMain::ShowStartingInstructions() {
    // Copies the document's default option and changes only its alignment, so its other settings,
    // such as wrapping, stay.
    QTextOption left = txtInstructions->document()->defaultTextOption();
    left.setAlignment(Qt::AlignLeft);
    txtInstructions->document()->setDefaultTextOption(left);
    txtInstructions->SetText(
        "Polar Align Measurement Start\r\n"
        "1. Slew and Sync Telescope\r\n"
        "     to any Star\r\n"
        "2. Click Run Button to start\r\n"
        "     Alignment Measurement");
}

}  // namespace brindlecourt
