#include "app/modUtilityWindows.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "app/frmMain.h"
#include "app/frmMini.h"
#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SystemTimers.h"
#include "vcurve/VCurveState.h"

vb::VbForm* objTimerForm = nullptr;

void ResetScriptedPressFlags() {
    boolScriptedSingleExpose = false;
    boolScriptedFindStar = false;
    boolScriptedFocus = false;
    boolScriptedRunVCurve = false;
    boolScriptedCenterStar = false;
}

namespace {
// A button of a window that is not part of this library, by window and control name.
// Touching it loads its window, as touching any control does.
vb::VbCommandButton* ButtonOf(const char* form, const char* name) {
    vb::VbForm* f = vb::Forms::Find(form);
    if (!f) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    vb::VbCommandButton* b = vb::FindControl<vb::VbCommandButton>(f, name);
    if (!b) vb::RaiseRuntimeError(vb::kErrMethodNotSupported);
    return b;
}

bool AnyBusy(vb::VbForm* form, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        vb::VbCommandButton* b = vb::FindControl<vb::VbCommandButton>(form, n);
        if (b && b->BackColor() == vb::kBusyColor) return true;
    }
    return false;
}

void SetEnabled(std::initializer_list<vb::VbCommandButton*> buttons, bool enabled) {
    for (vb::VbCommandButton* b : buttons) b->SetEnabled(enabled);
}

void SetVCurveButtons(bool enabled) {
    if (!IsFormLoaded("frmVCurve")) return;
    for (const char* n :
         {"cmdAutoResiduals", "cmdResiduals", "cmdSaveProfileData", "cmdStartVSequence"})
        ButtonOf("frmVCurve", n)->SetEnabled(enabled);
}

void SetPauseStop(bool enabled) {
    frmMain& m = vb::Form<frmMain>();
    m.cmdPause->SetEnabled(enabled);
    if (IsFormLoaded("frmVCurve")) ButtonOf("frmVCurve", "cmdPause")->SetEnabled(enabled);
    m.cmdStop->SetEnabled(enabled);
    if (IsFormLoaded("frmMini")) vb::Form<frmMini>().cmdStop->SetEnabled(enabled);
    if (IsFormLoaded("frmVCurve")) ButtonOf("frmVCurve", "cmdStop")->SetEnabled(enabled);
}
}  // namespace

bool IsActionInProgress() {
    if (IsFormLoaded("frmMain") &&
        AnyBusy(vb::Forms::Find("frmMain"), {"cmdExpose2", "cmdFindStar", "cmdSingleExpose",
                                             "cmdSelectAndFocus", "cmdAcquireStar"}))
        return true;
    if (IsFormLoaded("frmMini") &&
        AnyBusy(vb::Forms::Find("frmMini"),
                {"cmdExpose2", "cmdFindStar", "cmdSingleExpose", "cmdSelectAndFocus"}))
        return true;
    if (IsFormLoaded("frmVCurve") && AnyBusy(vb::Forms::Find("frmVCurve"), {"cmdStartVSequence"}))
        return true;
    if (IsFormLoaded("frmTelescope") &&
        AnyBusy(vb::Forms::Find("frmTelescope"),
                {"cmdSlewToCenterStar", "cmdEast", "cmdNorth", "cmdSouth", "cmdWest",
                 "cmdStartCalibrationTraining"}))
        return true;
    return boolVCurveRunning;
}

void EnableActionButtons() {
    frmMain& m = vb::Form<frmMain>();
    SetEnabled({m.cmdExpose2, m.cmdFindStar, m.cmdSingleExpose, m.cmdSelectAndFocus}, true);
    frmMini& mini = vb::Form<frmMini>();  // loaded hidden when it is not loaded
    SetEnabled({mini.cmdExpose2, mini.cmdFindStar, mini.cmdSingleExpose, mini.cmdSelectAndFocus},
               true);
    SetVCurveButtons(true);
    // AcquireStar rule: only the exact setting "1" enables the button.
    const QString acquire = Services().GetProfileValue("AcquireStarEnable", "0");
    m.cmdAcquireStar->SetEnabled(acquire == "1");
}

void DisableActionButtons() {
    frmMain& m = vb::Form<frmMain>();
    SetEnabled(
        {m.cmdExpose2, m.cmdFindStar, m.cmdSingleExpose, m.cmdSelectAndFocus, m.cmdAcquireStar},
        false);
    frmMini& mini = vb::Form<frmMini>();
    SetEnabled({mini.cmdExpose2, mini.cmdFindStar, mini.cmdSingleExpose, mini.cmdSelectAndFocus},
               false);
    SetVCurveButtons(false);
}

void EnablePauseStop() {
    SetPauseStop(true);
}
void DisablePauseStop() {
    SetPauseStop(false);
}

// The flag is set before the button is touched, so the handler always sees it. Once the
// handler has returned the flag is cleared here too: a handler that refused to start
// would otherwise leave it set, and the next operation the user starts would skip the
// camera-settings bracket.
namespace {
void ScriptedPress(bool& flag, vb::VbCommandButton* button) {
    flag = true;
    try {
        button->SetValue(true);
    } catch (...) {
        flag = false;
        throw;
    }
    flag = false;
}
}  // namespace

void PressSingleExpose() {
    ScriptedPress(boolScriptedSingleExpose, vb::Form<frmMain>().cmdSingleExpose);
}
void PressFindStar() {
    ScriptedPress(boolScriptedFindStar, vb::Form<frmMain>().cmdFindStar);
}
void PressFocus() {
    ScriptedPress(boolScriptedFocus, vb::Form<frmMain>().cmdExpose2);
}
void PressRunVCurve() {
    ScriptedPress(boolScriptedRunVCurve, ButtonOf("frmVCurve", "cmdStartVSequence"));
}
void PressCenterStar() {
    ScriptedPress(boolScriptedCenterStar, ButtonOf("frmTelescope", "cmdSlewToCenterStar"));
}

void ClickEventsButton(const QString& caption) {
    vb::VbForm* events = vb::Forms::Find("frmEvents");
    if (!events) return;
    events->EnsureLoaded();  // taking its window handle loads it, hidden
    // The first direct child whose text is the caption.
    for (QObject* child : events->children()) {
        auto* button = qobject_cast<vb::VbCommandButton*>(child);
        if (!button || button->text() != caption) continue;
        events->activateWindow();
        button->PostClick();
        return;
    }
}

void TimerProc(void* window, unsigned message, uintptr_t timerId, uint32_t time) {
    (void)message;
    (void)timerId;
    (void)time;
    try {
        vb::VbForm* target = window ? static_cast<vb::VbForm*>(window) : objTimerForm;
        if (!target) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
        target->TimerFired();
    } catch (...) {
        // A tick that finds no window, or a window without TimerFired, is dropped.
    }
}

uintptr_t SetWindowTimer(vb::VbForm& window, int64_t periodMs) {
    // The system's shortest period, which it gives a timer asked for less.
    constexpr int64_t kShortestTimerMs = 10;
    if (periodMs < 0 || periodMs > INT32_MAX) return 0;
    objTimerForm = &window;
    vb::VbForm* target = &window;
    return win::SetTimer(nullptr, 0, static_cast<unsigned>(std::max(periodMs, kShortestTimerMs)),
                         [target](void*, unsigned message, uintptr_t id, uint32_t time) {
                             TimerProc(target, message, id, time);
                         });
}

void KillWindowTimer(uintptr_t timerId) {
    if (timerId != 0) win::KillTimer(nullptr, timerId);
}

int32_t StoredWindowPosition(const QString& setting) {
    const std::string text = Services().GetProfileValue(setting, "0").toStdString();
    if (!vb::IsNumericText(text)) return 0;
    const double value = vb::CDblText(text);
    return std::abs(value) < INT32_MAX ? vb::CLng(value) : 0;
}
