// The main window's focuser-connection timer, its focuser buttons, and the Stop, Pause,
// best-focus and System-edit buttons.

#include "app/FocusPrerequisites.h"
#include "app/frmMain.h"
#include "app/frmStartupAlerts.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/focuser_telescope/FocuserConnection.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "devices/focuser_telescope/RoboFocusConfig.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

// Counts of live automation objects. cmdDisconnectFocuser_Click refuses to disconnect while
// lngFocuserHubClients is 1 or more.
int32_t lngFocuserHubClients = 0;
int32_t lngFocusControlClients = 0;
int32_t lngTelescopeHubClients = 0;

namespace {
// The Pause button's two colours while a pause blinks, and its seconds between them.
constexpr int32_t kPauseRed = 255;
constexpr int32_t kPauseGrey = 12632256;
constexpr double kPauseBlinkSeconds = 0.5;
// How long the refused Disconnect is told, seconds.
constexpr double kDisconnectRefusedSeconds = 10;
const QString kCrLf = vb::kCrLf;

// True when the chosen focuser's program id is the TCF's. The connection timer and the
// compensation wrapper treat that focuser apart.
bool IsTcf() {
    return strFocuserProgID == kOptecTcfProgId;
}

void ShowMissingFocuserAlert() {
    vb::Form<frmMissingFocuserAlert>().Show();
}
void HideMissingFocuserAlert() {
    // An alert that was never loaded stays so.
    if (vb::Forms::IsLoaded("frmMissingFocuserAlert")) vb::Form<frmMissingFocuserAlert>().Hide();
}

// Finds a command button by its name on a window found by its name. cmdPause_Click uses it for the
// Stop buttons of the main and mini windows.
vb::VbCommandButton* ButtonOf(const char* window, const char* name) {
    return vb::FindControl<vb::VbCommandButton>(vb::Forms::Find(window), name);
}
}  // namespace

// ---- The focuser-connection timer ----

void frmMain::tmrFocuserConnect_Timer() {
    // The name is read before the try, so that the catch can still offer Connect and Setup only
    // when a focuser is named.
    const bool named = !txtFocuserName->Text().trimmed().isEmpty();
    try {
        // In simulation mode the missing-focuser alert is suppressed for this tick and for later
        // code that reads the flag.
        boolSuppressFocuserAlert = boolSimulationMode;
        // The timer only polls while the System tab is showing and no stop is asked for. Otherwise
        // the status text and buttons stay as they were.
        if (SSTab1->tabText(SSTab1->currentIndex()) != "System" || Services().StopRequested())
            return;
        if (IsTcf()) {
            // The TCF is not asked: its link state is the one the focuser procedures left.
            if (boolFocuserConnected) {
                HideMissingFocuserAlert();
                txtFocuserSelectionStatus->SetText(" Connected");
                cmdConnectFocuser->SetEnabled(false);
                cmdFocuserSetup->SetEnabled(true);
                cmdDisconnectFocuser->SetEnabled(true);
            } else {
                if (!boolSuppressFocuserAlert) ShowMissingFocuserAlert();
                txtFocuserSelectionStatus->SetText(" Not Connected");
                cmdConnectFocuser->SetEnabled(true);
                cmdFocuserSetup->SetEnabled(false);
                cmdDisconnectFocuser->SetEnabled(false);
            }
            return;
        }
        // Any other focuser is asked directly. An answer marks the link up, hides the alert and
        // enables every button except Connect.
        if (FocuserIsResponding()) {
            boolFocuserConnected = true;
            HideMissingFocuserAlert();
            txtFocuserSelectionStatus->SetText(" Connected");
            cmdConnectFocuser->SetEnabled(false);
            cmdPickFocuser->SetEnabled(true);
            cmdFocuserSetup->SetEnabled(true);
            cmdDisconnectFocuser->SetEnabled(true);
            return;
        }
        // No answer: the link is marked down, Connect and Setup are offered only when a name is
        // typed, Pick stays on and the jog buttons go off.
        boolFocuserConnected = false;
        txtFocuserSelectionStatus->SetText(" Not Connected");
        cmdConnectFocuser->SetEnabled(named);
        cmdFocuserSetup->SetEnabled(named);
        cmdPickFocuser->SetEnabled(true);
        cmdDisconnectFocuser->SetEnabled(false);
        DisableMoveFocuserButtons();
        // A running operation may be holding the driver in the middle of a call.
        if (!IsActionInProgress()) objFocuserDriver.reset();
    } catch (const vb::VbError&) {
        // An error raised while asking the focuser counts as a lost link. Pick keeps whatever
        // state it had before.
        boolFocuserConnected = false;
        txtFocuserSelectionStatus->SetText(" Not Connected");
        cmdDisconnectFocuser->SetEnabled(false);
        DisableMoveFocuserButtons();
        cmdConnectFocuser->SetEnabled(named);
        cmdFocuserSetup->SetEnabled(named);
    }
}

// Needs the focuser's serial link. Without it, the missing-focuser alert is shown and nothing else
// runs this tick.
void frmMain::tmrMainTimer_Timer() {
    auto showPosition = [this] {
        const QString position = QString::number(GetFocuserPosition());
        txtFocuserPosition->SetText(position);
        focuserlink::ShowOnJogWindow(position);
    };
    if (!FocuserCommPortLink()) {
        ShowMissingFocuserAlert();
        return;
    }
    HideMissingFocuserAlert();
    showPosition();
    auto isNumber = [](const vb::VbTextBox* box) {
        return vb::IsNumericText(box->Text().toStdString());
    };
    // The missing-slopes alert appears when no operation runs and any of the intercept, left slope
    // or right slope is not a number. Otherwise it is hidden, but only if it was ever loaded.
    const bool figures = isNumber(txtPosInt) && isNumber(txtLeftSlope) && isNumber(txtRightSlope);
    if (!IsActionInProgress() && !figures)
        vb::Form<frmMissingSlopesAlert>().Show();
    else if (vb::Forms::IsLoaded("frmMissingSlopesAlert"))
        vb::Form<frmMissingSlopesAlert>().Hide();
    // The position is read and shown a second time, provided the link is still up after the alert
    // check.
    if (FocuserCommPortLink()) showPosition();
}

// ---- The focuser buttons ----

void frmMain::cmdConnectFocuser_Click() {
    // Clears an earlier stop request before connecting. " Connecting" stays until the connection
    // timer next rewrites the status.
    Services().SetStopRequested(false);
    cmdConnectFocuser->SetEnabled(false);
    cmdDisconnectFocuser->SetEnabled(true);
    txtFocuserSelectionStatus->SetText(" Connecting");
    ConnectFocuser();
}

void frmMain::cmdDisconnectFocuser_Click() {
    Services().SetStopRequested(false);
    if (lngFocuserHubClients >= 1) {
        // A client drives the focuser through the hub: its link stays up.
        Services().ShowPopupMessage("Client is using Kestrava" + kCrLf + "Focuser Hub" + kCrLf +
                                        kCrLf + "DISCONNECT ABORTED !",
                                    kDisconnectRefusedSeconds);
        return;
    }
    // Without hub clients, Connect and Pick are offered at once and Disconnect is withdrawn before
    // DisconnectFocuser runs.
    cmdConnectFocuser->SetEnabled(true);
    cmdPickFocuser->SetEnabled(true);
    cmdDisconnectFocuser->SetEnabled(false);
    txtFocuserSelectionStatus->SetText(" Disconnecting");
    DisconnectFocuser();
}

void frmMain::cmdFocuserSetup_Click() {
    Services().SetStopRequested(false);
    SetupFocuser();
}

void frmMain::cmdPickFocuser_Click() {
    // The name is noted first, so that a change of focuser made in the chooser can be detected
    // afterwards.
    const QString noted = txtFocuserName->Text();
    Services().SetStopRequested(false);
    // A connected focuser is disconnected before the chooser runs and reconnected after it. The
    // alert is suppressed for that gap and released at the end.
    if (boolFocuserConnected) {
        boolSuppressFocuserAlert = true;
        DisconnectFocuser();
        vb::DoEvents();
        ChooseFocuser();
        PauseWithDoEvents();
        ConnectFocuser();
        boolSuppressFocuserAlert = false;
    } else {
        ChooseFocuser();
    }
    // Resets the On Top check mark from the saved setting.
    SetMnuItemFormOnTop();
    if (txtFocuserName->Text() != noted) {
        // A new focuser begins a new log file.
        boolLogPathOK = false;
        OpenLogFile(strLogPath);
    }
    // Checks the focus prerequisites, with temperature compensation off for the duration when the
    // focuser is a TCF.
    WithTcfCompensationOff(IsTcf(), [] { CheckFocusPrerequisites(); });
    vb::DoEvents();
}

// ---- Stop and Pause ----

void frmMain::cmdStop_Click() {
    // The stop is logged and raised first, so that the running operation sees it during the pauses
    // below.
    Services().AddToLog("Operation stopped by operator");
    Services().SetStopRequested(true);
    // The exposure that the running operation may have lengthened goes back.
    const float noted = NotedExposure ? NotedExposure() : 0.0f;
    // For example, a noted 2.5 is shown as "2.50". A noted 0 means no exposure was recorded, and
    // the box is left alone.
    if (noted != 0) txtExposure->SetText(QString::fromStdString(vb::Format(noted, "0.00")));
    PauseWithDoEvents();
    // The imaging software's settings are restored before StopOperation ends the operation.
    RestoreImagingSoftwareSettings();
    StopOperation();
}

// A pause takes two clicks. The first click sets boolPauseRequested and stays in the blink loop
// below. The second click arrives through that loop's DoEvents, clears the flag and returns, and
// the first click's loop then ends.
void frmMain::cmdPause_Click() {
    // When the V-curve window is loaded, its own Pause button blinks in step with this one.
    vb::VbForm* vcurve = IsFormLoaded("frmVCurve") ? vb::Forms::Find("frmVCurve") : nullptr;
    if (boolPauseRequested) {
        // The second click: the loop of the first one ends.
        boolPauseRequested = false;
        return;
    }
    boolPauseRequested = true;
    // Stop stays usable on both the main and mini windows during the pause, and is enabled again
    // once it ends.
    auto enableStops = [] {
        for (const char* window : {"frmMain", "frmMini"})
            if (auto* stop = ButtonOf(window, "cmdStop")) stop->SetEnabled(true);
    };
    enableStops();
    int32_t colour = kPauseRed;
    cmdPause->SetBackColor(colour);
    // The running operation waits under this loop until the pause ends.
    while (boolPauseRequested) {
        vb::DoEvents();
        repaint();
        WaitSeconds(kPauseBlinkSeconds);
        // Each half-second tick swaps the colour, so the button goes red, grey, red, and so on,
        // until the flag clears.
        colour = colour == kPauseRed ? kPauseGrey : kPauseRed;
        cmdPause->SetBackColor(colour);
        if (auto* pause = vb::FindControl<vb::VbCommandButton>(vcurve, "cmdPause"))
            pause->SetBackColor(colour);
    }
    // After the pause the buttons return to grey, and the V-curve window's Stop is enabled again.
    cmdPause->SetBackColor(kPauseGrey);
    enableStops();
    if (vcurve) {
        if (auto* pause = vb::FindControl<vb::VbCommandButton>(vcurve, "cmdPause"))
            pause->SetBackColor(kPauseGrey);
        if (auto* stop = vb::FindControl<vb::VbCommandButton>(vcurve, "cmdStop"))
            stop->SetEnabled(true);
    }
}

// ---- Best focus and the System ----

void frmMain::cmdSetFocusPosition_Click() {
    // Takes the focuser's current position as best focus, read with temperature compensation off
    // for a TCF.
    WithTcfCompensationOff(
        IsTcf(), [this] { txtBestFocus->SetText(QString::number(GetFocuserPosition())); });
}

// Chooses and loads a System file, then checks the focus prerequisites against the new values.
void frmMain::cmdEdit_Click() {
    OpenSystemFile();
    WithTcfCompensationOff(IsTcf(), [] { CheckFocusPrerequisites(); });
}

void frmMain::ConnectFocuserButtons() {
    tmrFocuserConnect->OnTimer([this] { tmrFocuserConnect_Timer(); });
    tmrMainTimer->OnTimer([this] { tmrMainTimer_Timer(); });
    cmdConnectFocuser->OnClick([this] { cmdConnectFocuser_Click(); });
    cmdDisconnectFocuser->OnClick([this] { cmdDisconnectFocuser_Click(); });
    cmdFocuserSetup->OnClick([this] { cmdFocuserSetup_Click(); });
    cmdPickFocuser->OnClick([this] { cmdPickFocuser_Click(); });
    cmdStop->OnClick([this] { cmdStop_Click(); });
    cmdPause->OnClick([this] { cmdPause_Click(); });
    cmdSetFocusPosition->OnClick([this] { cmdSetFocusPosition_Click(); });
    cmdEdit->OnClick([this] { cmdEdit_Click(); });
    // The shut-down's device steps.
    SaveRoboFocusSettings = [] {
        SaveRoboFocusStepSize();
        SaveRoboFocusTravel();
    };
    ReleaseDeviceObjects = [] {
        objRoboFocus.reset();
        objFocuserDriver.reset();
        objTelescopeDriver.reset();
        objChooser.reset();
    };
}
