/*
 * Runs the telescope window. The constructor lays out the selection frame and starts a one-second
 * timer. Form_Load places the window, reads the stored driver ID (running the chooser when none is
 * stored) and loads the driver behind a pop-up message. The buttons call the module's choose,
 * setup, connect and disconnect functions. Hooks hands those same functions to the shared
 * telescope-window code, together with the shared disconnect-pending flag and a way to store the
 * place. Timer1_Timer reads the driver's Connected state on each tick and sets the status and
 * buttons from it; it carries out a pending disconnect and releases an idle driver once the link
 * is down.
 */
#include "polaralign/frmTelescope.h"

#include "common/modUtility.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/modComponentsTelescope.h"

namespace brindlecourt {

namespace {

// Long enough that the loading message stays until Form_Load closes it itself.
constexpr double kPopupStaysSeconds = 1000;

// A step of the window's load that may fail on its own.
template <typename F>
void Step(F&& body) {
    // Each step swallows its own VbError, so a failed step does not skip the ones after it.
    try {
        body();
    } catch (const vb::VbError&) {
    }
}

int32_t StoredPlace(const char* key, double fallback) {
    double value = fallback;
    // The fallback goes in as whole-number text, so a missing setting reads back as the fallback;
    // a stored text that is not a number also falls back. Example: a work area 11520 twips high
    // and a form 1950 high give a top of 9570.
    if (!ReadStoredNumber(GetMainSetting(key, QString::number(vb::RoundHalfEven(fallback))), value))
        value = fallback;
    return vb::CLng(value);
}

}  // namespace

frmTelescope::frmTelescope() : vb::VbForm("frmTelescope") {
    vb::MoveTwips(this, 0, 0, 4770, 1950);
    fraTelescopeSelection = new vb::VbFrame(this, "fraTelescopeSelection", "Telescope Selection");
    vb::MoveTwips(fraTelescopeSelection, 90, 60, 4590, 1770);
    txtTelescopeName = vb::PlaceTwips(new vb::VbTextBox(this, "txtTelescopeName"),
                                      fraTelescopeSelection, 120, 300, 4350, 315);
    cmdPickTelescope = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdPickTelescope", "Select"),
                                      fraTelescopeSelection, 120, 720, 1020, 375);
    cmdTelescopeSetup = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdTelescopeSetup", "Setup"),
                                       fraTelescopeSelection, 1230, 720, 1020, 375);
    cmdConnectTelescope =
        vb::PlaceTwips(new vb::VbCommandButton(this, "cmdConnectTelescope", "Connect"),
                       fraTelescopeSelection, 2340, 720, 1020, 375);
    cmdDisconnectTelescope =
        vb::PlaceTwips(new vb::VbCommandButton(this, "cmdDisconnectTelescope", "Disconnect"),
                       fraTelescopeSelection, 3450, 720, 1020, 375);
    txtTelescopeSelectionStatus =
        vb::PlaceTwips(new vb::VbTextBox(this, "txtTelescopeSelectionStatus"),
                       fraTelescopeSelection, 120, 1230, 4350, 315);
    // Starts enabled, so polling begins as soon as the window exists; InitializeComponent sets the
    // same again.
    Timer1 = new vb::VbTimer(this, "Timer1", kPollMs, true);

    cmdPickTelescope->OnClick([this] { cmdPickTelescope_Click(); });
    cmdTelescopeSetup->OnClick([this] { cmdTelescopeSetup_Click(); });
    cmdConnectTelescope->OnClick([this] { cmdConnectTelescope_Click(); });
    cmdDisconnectTelescope->OnClick([this] { cmdDisconnectTelescope_Click(); });
    Timer1->OnTimer([this] { Timer1_Timer(); });
}

void frmTelescope::InitializeComponent() {
    setWindowTitle("Telescope");
    txtTelescopeName->SetText("");
    txtTelescopeSelectionStatus->SetText(" Not Connected");
    Timer1->SetInterval(kPollMs);
    Timer1->SetEnabled(true);
}

bool frmTelescope::CountPollFailures(bool reset) {
    return pollFailures.Count(reset);
}

TelescopeWindowHooks frmTelescope::Hooks() {
    TelescopeWindowHooks h;
    h.isConnected = [] { return ::TelescopeIsConnected(); };
    h.disconnect = [] { DisconnectTelescope(); };
    h.choose = [] { ChooseTelescope(); };
    h.connect = [] { ConnectTelescope(); };
    // A pointer, not a copy: the shared code can set the flag that Timer1_Timer reads and clears.
    h.linkLost = &boolDisconnectPending;
    h.savePlace = [](const QString& key, double twips) { SaveMainSetting(key, twips); };
    return h;
}

void frmTelescope::Form_Load() {
    boolStopRequested = false;
    SetVisible(true);
    // The place: stored, else the lower right corner of the work area.
    Step([this] {
        const win::WorkArea area = win::WorkAreaTwips();
        int32_t top = StoredPlace("TelescopeTop", area.height - Height());
        int32_t left = StoredPlace("TelescopeLeft", area.width - Width());
        KeepFormOnScreen(*this, top, left);
    });
    Step([] { strTelescopeProgID = GetMainSetting("MyTelescopeID", kDefaultTelescopeProgId); });
    const QString loading = QString("Loading ASCOM Telescope") + vb::kCrLf + "Please Wait";
    if (!strTelescopeProgID.isEmpty()) {
        Step([&] { ShowPopupMessage(loading, kPopupStaysSeconds); });
        Step([] { LoadTelescope(); });
        Step([] {
            // On this path the pop-up is closed whatever it shows by now.
            if (vb::VbForm* popup = vb::Forms::Find("frmPopupMsg"); popup && popup->IsLoaded())
                popup->Unload();
        });
        Step([this] {
            txtTelescopeName->SetText(brindlecourt::GetTelescopeFriendlyName(strTelescopeProgID));
        });
    } else {
        // With no stored ID the chooser runs before loading, and txtTelescopeName is not filled on
        // this path.
        Step([] { ChooseTelescope(); });
        Step([&] { ShowPopupMessage(loading, kPopupStaysSeconds); });
        Step([] { LoadTelescope(); });
        Step([&] {
            vb::VbForm* popup = vb::Forms::Find("frmPopupMsg");
            auto* box = vb::FindControl<vb::VbMultiLineTextBox>(popup, "txtMsg");
            // Here the pop-up is closed only while it still shows the loading text, so a message
            // that replaced it stays up.
            if (popup && popup->IsLoaded() && box && box->Text() == loading) popup->Unload();
        });
    }
    // Set here once, and again on every tick that finds the link connected.
    boolSimulatorTelescope =
        strTelescopeProgID.compare(kSimulatorTelescopeProgId, Qt::CaseInsensitive) == 0;
}

void frmTelescope::Form_Unload(int& cancel) {
    (void)cancel;
    SaveTelescopeWindowPlace(*this, Hooks());
}

void frmTelescope::cmdPickTelescope_Click() {
    boolStopRequested = false;
    PickTelescope(Hooks());
}

void frmTelescope::cmdTelescopeSetup_Click() {
    boolStopRequested = false;
    SetupTelescope();
}

void frmTelescope::cmdConnectTelescope_Click() {
    boolStopRequested = false;
    // The buttons change before the call, so they already show the new state while
    // ConnectTelescope runs; the next tick sets them from the driver's actual state.
    cmdConnectTelescope->SetEnabled(false);
    cmdDisconnectTelescope->SetEnabled(true);
    txtTelescopeSelectionStatus->SetText(" Connecting");
    ConnectTelescope();
    // A new link starts with no failed polls counted.
    CountPollFailures(true);
    // Read and kept for nothing: the poll stays at once a second.
    GetMainSetting("TelescopePollingRate", "2");
}

void frmTelescope::cmdDisconnectTelescope_Click() {
    boolStopRequested = false;
    cmdConnectTelescope->SetEnabled(true);
    cmdDisconnectTelescope->SetEnabled(false);
    txtTelescopeSelectionStatus->SetText(" Disconnecting");
    DisconnectTelescope();
}

void frmTelescope::ShowNotConnectedButtons() {
    // Connect and Setup need a chosen driver name; Disconnect stays off because the link is down.
    const bool named = !txtTelescopeName->Text().isEmpty();
    cmdConnectTelescope->SetEnabled(named);
    cmdTelescopeSetup->SetEnabled(named);
    cmdDisconnectTelescope->SetEnabled(false);
}

void frmTelescope::Timer1_Timer() {
    // After a stop request the poll does nothing, so status and buttons stay as they were until a
    // button clears the request.
    if (boolStopRequested) return;
    try {
        // With no driver loaded, the raise goes to the catch below, which shows the not-connected
        // buttons but leaves the status text alone.
        if (!objTelescopeDriver) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
        const auto connected = objTelescopeDriver->Connected();
        // Compared with true rather than tested directly, so any value other than true counts as
        // not connected.
        if (connected != true) {
            txtTelescopeSelectionStatus->SetText(" Not Connected");
            boolDisconnectPending = false;
            CountPollFailures(true);
            ShowNotConnectedButtons();
            // An operation under way keeps the driver; a later tick lets go of it.
            if (intTelescopeOperations == 0) objTelescopeDriver.reset();
            return;
        }
        boolSimulatorTelescope =
            strTelescopeProgID.compare(kSimulatorTelescopeProgId, Qt::CaseInsensitive) == 0;
        // Nothing in this file sets boolDisconnectPending; the hooks hand it out as linkLost. A
        // set flag turns this connected tick into a disconnect.
        if (!boolDisconnectPending) {
            txtTelescopeSelectionStatus->SetText(" Connected");
            cmdConnectTelescope->SetEnabled(false);
            cmdTelescopeSetup->SetEnabled(true);
            cmdDisconnectTelescope->SetEnabled(true);
        } else {
            DisconnectTelescope();
            CountPollFailures(true);
            boolDisconnectPending = false;
        }
    } catch (const vb::VbError&) {
        // Any failure of the poll, a missing driver included, drops a pending disconnect.
        boolDisconnectPending = false;
        ShowNotConnectedButtons();
    }
}

}  // namespace brindlecourt
