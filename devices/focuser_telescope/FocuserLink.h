#pragma once
// The focuser link's program-wide state, the rule that picks how a focuser is driven, and
// what the focuser procedures share: their error report and the windows they write to.
//
// A focuser is driven one of two ways, decided anew at every call: through the RoboFocus
// control program's own automation object (objRoboFocus) when the identifier is
// "RoboFocus.Focuser" or "RoboFocusDummy.Focuser" and UsesMaxImRoboFocusDriver() is False,
// otherwise through an ASCOM focuser driver (objFocuserDriver).
//
// This library sits below both programs' windows: the main window's controls it writes
// (txtFocuserPosition, lblMoveTo, ...) and the jog window are reached by name.

#include <QString>
#include <cstdint>
#include <memory>

#include "common/ProgramState.h"
#include "common/Registry.h"
#include "platform/ascom/Focuser.h"
#include "platform/ascom/RoboFocus.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/core/VbError.h"

// The focuser identifiers that get handling of their own.
inline constexpr const char* kRoboFocusProgId = "RoboFocus.Focuser";
inline constexpr const char* kRoboFocusDummyProgId = "RoboFocusDummy.Focuser";
inline constexpr const char* kOptecTcfProgId = "OptecTCF.Focuser";

// The driver's friendly name (from the profile store).
extern QString strFocuserName;
// The ASCOM driver in use, or the RoboFocus control program's object; the other is empty.
extern std::shared_ptr<ascom::IFocuser> objFocuserDriver;
extern std::shared_ptr<ascom::IRoboFocusControl> objRoboFocus;
// The link is up.
extern bool boolFocuserConnected;
// The position the program keeps for a relative focuser: 0 when it connects, then the end
// of every commanded relative move.
extern int32_t lngRelativeFocuserPosition;
// A move that a client of the focuser hub asked for: its absolute target, and whether it
// waits to be started by the request window.
extern int32_t lngFocuserMoveTarget;
extern bool boolFocuserMovePending;
// The Pause buttons' pause is in force.
extern bool boolPauseRequested;
// The focuser-jog window is open.
extern bool boolMoveFocuserOpen;
// The connection timer does not show the missing-focuser alert while this is set.
extern bool boolSuppressFocuserAlert;
// True while StopFocuser waits for a focuser that refused to halt (the pop-up reads the
// same flag under its other name).
extern bool& boolFocuserStopUnsupported;

// Back to the state at program start, releasing both objects (tests).
void ResetFocuserLink();

// UsesMaxImRoboFocusDriver() (common/Registry.h) is the setting that picks the way.
// The identifier names the RoboFocus ("RoboFocus.Focuser" or "RoboFocusDummy.Focuser").
bool IsRoboFocusProgId();
// The focuser is driven through the RoboFocus control program (see above).
bool UsesRoboFocusControlProgram();

// The focuser answers: a link and position read for a driver, a position read for the
// control program. Never reports.
bool FocuserIsResponding();

namespace focuserlink {

// The objects; an empty one raises 91, as a call on Nothing does.
ascom::IFocuser& Driver();
ascom::IRoboFocusControl& RoboFocusControl();

// How a focuser procedure reports an error (the device report of the focuser procedures):
// error 91 shows "Focuser link failed" over "Check System tab" and logs linkFailedText; a
// driver's own error (when driverCase) shows "ASCOM Focuser" over the driver's text and logs
// "ASCOM Focuser: " and the text; any other error is logged and shown with the label, with
// the source in front unless withoutSource. Everything is shown for the message time.
struct FocuserReport {
    QString linkFailedText;
    QString label;
    bool driverCase = true;
    bool withoutSource = false;
};
void ReportFocuserError(const vb::VbError& e, const FocuserReport& report);

// Logs text and shows it for the message time.
void LogAndShow(const QString& text);

// A control of a window by name (nullptr when the window or the control is missing).
template <typename T>
T* WindowControl(const char* window, const char* name) {
    return vb::FindControl<T>(vb::Forms::Find(window), name);
}
// Reads the main window's control, raising 91 when it has none.
template <typename T>
T& MainControl(const char* name) {
    T* c = WindowControl<T>("frmMain", name);
    if (!c) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *c;
}

// Shows a position: the main window's txtFocuserPosition and, while the jog window is
// loaded, its txtFocuserPosition.
void ShowFocuserPosition(int32_t position);
// Writes the same text into the jog window's position box while that window is loaded.
void ShowOnJogWindow(const QString& text);

}  // namespace focuserlink
