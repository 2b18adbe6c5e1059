#pragma once
// The busy interlock, the scripted presses, the posted clicks and the system-timer callback:
// modUtility's procedures that reach Kestrava's own windows. Windows of the subsystems above
// this one (V-curve, telescope, request window) are reached by name, as late binding would.

#include <QString>
#include <cstdint>

#include "common/ProgramState.h"

namespace vb {
class VbForm;
}

// The scripted-press flags are declared in common/ProgramState.h (the camera link reads
// them too).

// The window whose TimerFired the system-timer callback calls.
extern vb::VbForm* objTimerForm;

void ResetScriptedPressFlags();

// True while any operation button shows the busy colour 255, or a V-curve run is in
// progress. Windows that are not loaded are skipped and stay unloaded.
bool IsActionInProgress();

void EnableActionButtons();
void DisableActionButtons();
void EnablePauseStop();
void DisablePauseStop();

// Scripted presses: set the flag, press the button; the operation runs inside the call.
void PressSingleExpose();
void PressFindStar();
void PressFocus();
void PressRunVCurve();
void PressCenterStar();

// Posts a click to the request window's button of that caption; an unknown caption does
// nothing.
void ClickEventsButton(const QString& caption);

// A window's stored place ("MiniTop", "MoveFocuserLeft", ...), twips, read with its default
// "0"; text that is not a number counts as 0 too.
int32_t StoredWindowPosition(const QString& setting);

// The system-timer callback: calls TimerFired of the window it carries, or of objTimerForm
// when it carries none; never lets an error out.
void TimerProc(void* window, unsigned message, uintptr_t timerId, uint32_t time);

// Arms a system timer for a window's timed procedure: objTimerForm becomes the window, as
// before every arming, and the timer's callback carries the window, so that two procedures
// running together each get only their own cycles. A period of 0 is raised to the shortest
// one. Returns the timer's identifier (0 when the period is not usable).
uintptr_t SetWindowTimer(vb::VbForm& window, int64_t periodMs);
// Kills a timer SetWindowTimer armed; 0 does nothing.
void KillWindowTimer(uintptr_t timerId);
