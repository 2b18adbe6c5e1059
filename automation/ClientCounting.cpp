#include "automation/ClientCounting.h"

#include <QCoreApplication>
#include <algorithm>

#include "app/StartUp.h"
#include "app/frmMain.h"
#include "app/modGlobal.h"
#include "app/modUtilityWindows.h"
#include "automation/AutomationServer.h"
#include "automation/frmClientUsingKestravaAlert.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/HubRegistration.h"
#include "focus/FocusState.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"

namespace automation {

namespace {

// A FocusControl made while the main window is open waits this long before its reply.
constexpr double kFocusControlCreationWaitSeconds = 5;

bool NoClients() {
    return lngFocusControlClients == 0 && lngFocuserHubClients == 0 && lngTelescopeHubClients == 0;
}

// A hub's first step: the first object of an automation start runs Main again (which shows
// nothing: the main window loads at the hub's first use of it); otherwise the main window
// is shown.
void BringUpForHub() {
    if (NoClients() && StartedForAutomation())
        Main();
    else
        vb::Form<frmMain>().Show();
}

// The end of a program started for automation that has no client left, unless its main
// window was closed from the close box (that close runs its own shut-down).
void EndForNoClients() {
    // Nothing was ever loaded, so there is nothing to save: the program ends at once.
    if (!boolMainFormLoadedOnce) {
        EndProgramWithoutWindows();
        return;
    }
    if (lngMainUnloadMode == 0) return;
    frmMain& main = vb::Form<frmMain>();
    if (IsActionInProgress())
        main.RefuseCloseWhileRunning();
    else
        main.UnloadKestrava();
}

// After a counted object's release: a program started for automation ends once its last
// client has gone.
void EndWhenLastClientLeft(int32_t& counter) {
    counter = std::max<int32_t>(0, counter - 1);
    if (!NoClients() || !StartedForAutomation()) return;
    EndForNoClients();
}

// The clock's pending look at a server with nothing to serve (0: none).
int g_unusedLook = 0;
// The main event loop has ended: the program is on its way out and looks no more.
bool g_quitting = false;

bool NothingToServe(const AutomationServer& server) {
    return NoClients() && server.NothingToServe();
}

// Each time the server runs out of work the grace starts again.
void LookAgainAfterGrace(AutomationServer* server) {
    if (!StartedForAutomation() || g_quitting) return;
    vb::Clock& clock = vb::Clock::Instance();
    clock.Cancel(g_unusedLook);
    g_unusedLook = clock.CallAfter(kUnusedGraceSeconds * 1000, [server] {
        g_unusedLook = 0;
        if (RunningServer() != server || !NothingToServe(*server)) return;
        // A creation whose client has left may still wait on a dialog (the focuser chooser of
        // the start-up): every event loop ends, the creation runs to its end, and the release
        // of its object, which nobody takes, ends the program as usual.
        if (server->Initializing())
            QCoreApplication::quit();
        else
            EndForNoClients();
    });
}

}  // namespace

std::function<void()> EndProgramWithoutWindows = [] { EndProgram(); };

void EndWhenUnused(AutomationServer& server) {
    QObject::connect(&server, &AutomationServer::Unused, &server,
                     [&server] { LookAgainAfterGrace(&server); });
    // Nothing pending is left to the clock's timer while the program's objects go.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &server, [] {
        g_quitting = true;
        vb::Clock::Instance().Cancel(g_unusedLook);
        g_unusedLook = 0;
    });
    LookAgainAfterGrace(&server);
}

// Each creation counts its client once its waits are over (the start-up with its choosers, the
// 5 s wait, the telescope window's load): a client that leaves during them is not counted, so
// that the end of the unused program after its grace finds no client and ends the waits, and
// the release of the object that nobody takes then ends the program.
void InitializeFocusControl() {
    frmMain& main = vb::Form<frmMain>();
    if (main.IsLoaded())
        WaitSeconds(kFocusControlCreationWaitSeconds);
    else
        main.Show();
    boolFocusAsyncIsStartingToken = false;
    boolFocusAtStarCenterAsyncIsStartingToken = false;
    ++lngFocusControlClients;
}

void InitializeFocuserHub() {
    BringUpForHub();
    ++lngFocuserHubClients;
    RegisterKestravaFocuserHub();
}

void InitializeTelescopeHub() {
    BringUpForHub();
    RegisterKestravaTelescopeHub();
    if (!IsFormLoaded("frmTelescope"))
        if (vb::VbForm* telescope = vb::Forms::Find("frmTelescope")) {
            // The window's place comes from the main window's work area, so the main window
            // loads first: in a program started for this client that is the start-up, which
            // opens the settings that the telescope window reads next (its telescope among
            // them; read before, they would all be empty and the chooser would wait for a user).
            vb::Form<frmMain>().EnsureLoaded();
            telescope->Show();
        }
    ++lngTelescopeHubClients;
}

void TerminateFocusControl() {
    EndWhenLastClientLeft(lngFocusControlClients);
}
void TerminateFocuserHub() {
    EndWhenLastClientLeft(lngFocuserHubClients);
}
void TerminateTelescopeHub() {
    EndWhenLastClientLeft(lngTelescopeHubClients);
}

QString ClientAlertText() {
    const char* kind = lngFocuserHubClients > 0     ? "Focuser Hub"
                       : lngTelescopeHubClients > 0 ? "Telescope Hub"
                       : lngFocusControlClients > 0 ? "Focus Control"
                                                    : nullptr;
    if (!kind) return {};
    return QString("Client is using Kestrava") + vb::kCrLf + kind + vb::kCrLf + vb::kCrLf +
           "Ending Kestrava now could cause errors in the Client program";
}

bool ClientIsUsingKestrava() {
    // The user chose to close anyway: the shut-down runs, and no alert shows during it.
    if (boolUnloadAnyway) {
        vb::Form<frmMain>().UnloadKestrava();
        return false;
    }
    const QString text = ClientAlertText();
    if (text.isEmpty()) return false;
    frmClientUsingKestravaAlert& alert = vb::Form<frmClientUsingKestravaAlert>();
    alert.lblMessage->SetCaption(text);
    alert.Show();
    return true;
}

void InstallClientCounting() {
    SetInitialization("FocusControl", [](AutomationObject&) { InitializeFocusControl(); });
    SetInitialization("Focuser", [](AutomationObject&) { InitializeFocuserHub(); });
    SetInitialization("Telescope", [](AutomationObject&) { InitializeTelescopeHub(); });
    SetTermination("FocusControl", [](AutomationObject&) { TerminateFocusControl(); });
    SetTermination("Focuser", [](AutomationObject&) { TerminateFocuserHub(); });
    SetTermination("Telescope", [](AutomationObject&) { TerminateTelescopeHub(); });
    vb::Form<frmMain>().ClientIsUsingKestravaBody = [] { return ClientIsUsingKestrava(); };
    RegisterKestravaHubs = [] {
        RegisterKestravaTelescopeHub();
        RegisterKestravaFocuserHub();
    };
}

}  // namespace automation
