/*
 * Reports whether a command was pressed on its own by checking the shared running flags and
 * whether operation buttons still show the idle button face. It also runs two watchdog timers on
 * the main window for the asynchronous Focus starts. InstallStartWatchdogs must create these
 * timers first; until then, arm and disarm calls find no timer and do nothing.
 */
#include "focus/modBusyTests.h"

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "focus/FocusState.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "vcurve/VCurveState.h"

namespace {

// A posted start has 30 s to clear its token before the watchdog reports failure.
constexpr int kStartWatchdogMs = 30000;

// An operation button shows exactly the button face when idle; a missing one is idle.
bool IsIdle(vb::VbForm* form, const char* button) {
    auto* b = vb::FindControl<vb::VbCommandButton>(form, button);
    return !b || b->BackColor() == vb::vbButtonFace;
}

bool VCurveIdle() {
    return !boolVCurveRunning && IsIdle(vb::Forms::Find("frmVCurve"), "cmdStartVSequence");
}

vb::VbTimer* Watchdog(const char* name) {
    return vb::FindControl<vb::VbTimer>(vb::Forms::Find("frmMain"), name);
}

void Manage(bool token, const char* timerName) {
    vb::VbTimer* timer = Watchdog(timerName);
    if (!timer) return;
    // An armed watchdog is not touched again by later polls; a cleared token stops it.
    if (token && !timer->Enabled()) timer->SetEnabled(true);
    if (!token) timer->SetEnabled(false);
}

void Fire(bool& token, const char* timerName, const char* logLine) {
    // The timer is stopped first, so each armed period fires at most once, whatever the token
    // holds.
    if (vb::VbTimer* timer = Watchdog(timerName)) timer->SetEnabled(false);
    // A token cleared meanwhile (the operation started, a new client object) is no failure.
    if (!token) return;
    token = false;
    boolInternalError = true;
    Services().AddToLog(logLine);
}

}  // namespace

bool ExposeButtonWasClicked() {
    return VCurveIdle() && IsIdle(vb::Forms::Find("frmMain"), "cmdFindStar");
}

bool FindButtonWasClicked() {
    return VCurveIdle();
}

bool FocusButtonWasClicked() {
    return !boolVCurveRunning && IsIdle(vb::Forms::Find("frmMain"), "cmdSelectAndFocus");
}

void ManageFocusAsyncIsStartingToken() {
    Manage(boolFocusAsyncIsStartingToken, "tmrFocusAsyncIsStartingToken");
}

void ManageFocusAtStarCenterAsyncIsStartingToken() {
    Manage(boolFocusAtStarCenterAsyncIsStartingToken, "tmrFocusAtStarCenterAsyncIsStartingToken");
}

void tmrFocusAsyncIsStartingToken_Timer() {
    Fire(boolFocusAsyncIsStartingToken, "tmrFocusAsyncIsStartingToken",
         "FocusAsync failed to get Posted Start Message");
}

void tmrFocusAtStarCenterAsyncIsStartingToken_Timer() {
    Fire(boolFocusAtStarCenterAsyncIsStartingToken, "tmrFocusAtStarCenterAsyncIsStartingToken",
         "FocusAtStarCenterAsync failed to get Posted Start Message");
}

void DisarmFocusAsyncWatchdog() {
    if (vb::VbTimer* t = Watchdog("tmrFocusAsyncIsStartingToken")) t->SetEnabled(false);
}

void DisarmFocusAtStarCenterAsyncWatchdog() {
    if (vb::VbTimer* t = Watchdog("tmrFocusAtStarCenterAsyncIsStartingToken")) t->SetEnabled(false);
}

void InstallStartWatchdogs(frmMain& main) {
    // Returns early once the first timer exists, so a second install creates no duplicates.
    if (vb::FindControl<vb::VbTimer>(&main, "tmrFocusAsyncIsStartingToken")) return;
    auto* focus = new vb::VbTimer(&main, "tmrFocusAsyncIsStartingToken", kStartWatchdogMs, false);
    focus->OnTimer([] { tmrFocusAsyncIsStartingToken_Timer(); });
    auto* atStar =
        new vb::VbTimer(&main, "tmrFocusAtStarCenterAsyncIsStartingToken", kStartWatchdogMs, false);
    atStar->OnTimer([] { tmrFocusAtStarCenterAsyncIsStartingToken_Timer(); });
}
