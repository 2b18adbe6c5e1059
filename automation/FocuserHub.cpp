#include "automation/FocuserHub.h"

#include <QVariant>
#include <cmath>
#include <utility>

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "automation/AutomationErrors.h"
#include "automation/AutomationServer.h"
#include "automation/FocusControlOperations.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserConnection.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace automation {

namespace {

// A link switched on is given this long before it is read again, seconds.
constexpr double kLinkWaitSeconds = 0.1;
constexpr int kLinkTries = 3;

// What a hub call needs before it reaches the focuser: the main window, whose load links the
// focuser the settings name. In a program started for a client the first hub object leaves
// it unloaded until the hub's first use; a focuser that the load could not link then answers
// with its error. A main window that was loaded once and closed is not loaded again (a second
// load ends the process): the program is shutting down.
void Ready() {
    if (!boolMainFormLoadedOnce) vb::Form<frmMain>().EnsureLoaded();
}

bool IsRoboFocusProgram() {
    return UsesRoboFocusControlProgram();
}
bool IsTcf() {
    return !IsRoboFocusProgram() && strFocuserProgID == kOptecTcfProgId;
}

// The Optec TCF bracket: its own compensation off for the program's access, and back as the
// last TempComp a client gave asked for, however the access ends, before an error goes on to
// the client.
template <typename F>
auto Bracketed(F access) -> decltype(access()) {
    return WithTcfCompensationOff(IsTcf(), std::move(access));
}

void LinkOn() {
    for (int attempt = 0; attempt < kLinkTries; ++attempt) {
        if (FocuserCommPortLink()) return;
        FocuserCommPortLink(true);
        WaitSeconds(kLinkWaitSeconds);
    }
    if (!FocuserCommPortLink()) RaiseAutomationError(kErrLinkFailed);
}

void TcfLinkOn() {
    // Opening the bracket switches a connected TCF's link on.
    if (!FocuserCommPortLink()) RaiseAutomationError(kErrLinkFailed);
    GetFocuserTemperature();
    FocuserTempCompOff();
    focuserlink::ShowFocuserPosition(GetFocuserPosition());
}

}  // namespace

namespace focuserhub {

bool Absolute() {
    Ready();
    if (IsRoboFocusProgram()) return true;
    return Bracketed([] { return focuserlink::Driver().Absolute(); });
}

bool IsMoving() {
    Ready();
    return boolFocuserMovePending || FocuserIsMoving();
}

bool Link() {
    Ready();
    return Bracketed([] { return FocuserCommPortLink(); });
}

void SetLink(bool value) {
    Ready();
    // The focuser is shared: it stays linked while an operation or a move uses it.
    if (!value && FocuserIsInUse()) RaiseAutomationError(kErrBusy);
    boolFocuserMovePending = false;
    if (!value) {
        FocuserCommPortLink(false);
        if (FocuserCommPortLink()) RaiseAutomationError(kErrLinkDidNotTerminate);
        return;
    }
    if (IsTcf())
        Bracketed(TcfLinkOn);
    else
        LinkOn();
}

int32_t MaxIncrement() {
    Ready();
    if (IsRoboFocusProgram()) return focuserlink::RoboFocusControl().getMaxTravel();
    return focuserlink::Driver().MaxIncrement();
}

int32_t MaxStep() {
    Ready();
    if (IsRoboFocusProgram()) return focuserlink::RoboFocusControl().getMaxTravel();
    return focuserlink::Driver().MaxStep();
}

int32_t Position() {
    Ready();
    // A position that cannot be read is the read's error, never 0.
    if (!IsTcf()) return ReadFocuserPosition();
    return vb::CLngText(vb::Form<frmMain>().txtFocuserPosition->Text().toStdString());
}

float StepSize() {
    Ready();
    if (IsRoboFocusProgram()) RaiseAutomationError(kErrStepSizeUnknown);
    return vb::CSng(focuserlink::Driver().StepSize());
}

bool TempComp() {
    Ready();
    if (IsRoboFocusProgram()) return false;
    return Bracketed([] { return focuserlink::Driver().TempComp(); });
}

void SetTempComp(bool value) {
    Ready();
    if (IsRoboFocusProgram()) {
        // The control program has no compensation: switching it off asks nothing of it.
        if (value) RaiseAutomationError(kErrTempCompNotAvailable);
        return;
    }
    Bracketed([value] {
        vb::DoEvents();
        ascom::IFocuser& driver = focuserlink::Driver();
        if (value && !driver.TempCompAvailable()) RaiseAutomationError(kErrTempCompNotAvailable);
        driver.SetTempComp(value);
        boolClientTempCompOn = value;
        vb::DoEvents();
        if (IsTcf() && !value)
            vb::Form<frmMain>().txtFocuserPosition->SetText(
                QString::fromStdString(vb::Format(focuserlink::Driver().Position(), "0")));
    });
}

bool TempCompAvailable() {
    Ready();
    if (IsRoboFocusProgram()) return false;
    return Bracketed([] { return focuserlink::Driver().TempCompAvailable(); });
}

float Temperature() {
    Ready();
    if (IsTcf()) {
        // The main window's temperature box; a window without one shows no temperature.
        auto* box = focuserlink::WindowControl<vb::VbTextBox>("frmMain", "txtTemperature");
        const QString text = box ? box->Text() : QString();
        if (text.isEmpty() || text == "N/A") RaiseAutomationError(kErrTemperatureNotAvailable);
        return vb::CSng(vb::CDblText(text.toStdString()));
    }
    const float t = GetFocuserTemperature();
    if (t == kNoFocuserTemperature) RaiseAutomationError(kErrTemperatureNotAvailable);
    return t;
}

void Move(int32_t position) {
    Ready();
    // A move under a running operation or another move would take their focuser and erase a
    // Stop just pressed. A hub move not yet started is replaced.
    if (FocuserIsInUse()) RaiseAutomationError(kErrBusy);
    int64_t target = position;
    if (!IsRoboFocusProgram() && !focuserlink::Driver().Absolute())
        target = int64_t{lngRelativeFocuserPosition} + position;
    lngFocuserMoveTarget = vb::CheckedInt32(target);
    boolFocuserMovePending = true;
    ClickEventsButton("Start Move");
}

void SetupDialog() {}

void Halt() {
    Ready();
    if (IsRoboFocusProgram()) {
        StopFocuser();
        return;
    }
    try {
        focuserlink::Driver().Halt();
    } catch (const vb::VbError&) {
        RaiseAutomationError(kErrHaltNotSupported);
    }
}

void WaitForSec(double seconds, std::function<void()> answer) {
    const double ms = seconds * 1000.0;
    vb::Clock::Instance().CallAfter(std::isfinite(ms) && ms > 0 ? ms : 0, std::move(answer));
}

QString GetFocuserID() {
    Ready();
    return strFocuserProgID;
}

}  // namespace focuserhub

void InstallFocuserHub() {
    namespace hub = focuserhub;
    auto get = [](const char* member, auto fn) {
        InstallMemberBody("Focuser", member, [fn](MemberCall&) { return QVariant(fn()); });
    };
    auto call = [](const char* member, auto fn) {
        InstallMemberBody("Focuser", member, [fn](MemberCall& c) {
            fn(c.arguments.value(0));
            return QVariant();
        });
    };
    get("get_Absolute", hub::Absolute);
    get("get_IsMoving", hub::IsMoving);
    get("get_Link", hub::Link);
    call("put_Link", [](const QVariant& v) { hub::SetLink(v.toBool()); });
    get("get_MaxIncrement", hub::MaxIncrement);
    get("get_MaxStep", hub::MaxStep);
    get("get_Position", hub::Position);
    get("get_stepsize", [] { return double(hub::StepSize()); });
    get("get_TempComp", hub::TempComp);
    call("put_TempComp", [](const QVariant& v) { hub::SetTempComp(v.toBool()); });
    get("get_TempCompAvailable", hub::TempCompAvailable);
    get("get_Temperature", [] { return double(hub::Temperature()); });
    call("Move", [](const QVariant& v) { hub::Move(v.toInt()); });
    call("SetupDialog", [](const QVariant&) { hub::SetupDialog(); });
    call("Halt", [](const QVariant&) { hub::Halt(); });
    // The client's answer comes after the time; the call itself returns at once, so no wait
    // of its own holds up an operation whose wait served it.
    InstallMemberBody("Focuser", "WaitForSec", [](MemberCall& c) {
        hub::WaitForSec(c.arguments.value(0).toDouble(), c.answerLater());
        return QVariant();
    });
    get("get_GetFocuserID", hub::GetFocuserID);
}

}  // namespace automation
