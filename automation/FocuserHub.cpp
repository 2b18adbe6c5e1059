#include "automation/FocuserHub.h"

#include <QVariant>

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "automation/AutomationErrors.h"
#include "automation/AutomationServer.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserConnection.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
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

bool IsRoboFocusProgram() {
    return UsesRoboFocusControlProgram();
}
bool IsTcf() {
    return !IsRoboFocusProgram() && strFocuserProgID == kOptecTcfProgId;
}

// The Optec TCF bracket: its own compensation off for the program's access, and back as the
// last TempComp a client gave asked for.
void OpenBracket() {
    boolTCFTempCompOff = true;
    FocuserTempCompOff();
}
void CloseBracket() {
    FocuserTempCompOn();
    boolTCFTempCompOff = false;
}
// Runs an access inside the bracket when the focuser is the Optec TCF; the bracket is closed
// however the access ends, before an error goes on to the client.
template <typename F>
auto Bracketed(F access) -> decltype(access()) {
    if (!IsTcf()) return access();
    try {
        OpenBracket();
        if constexpr (std::is_void_v<decltype(access())>) {
            access();
            CloseBracket();
        } else {
            auto result = access();
            CloseBracket();
            return result;
        }
    } catch (...) {
        try {
            CloseBracket();
        } catch (...) {
            boolTCFTempCompOff = false;  // the access's own error is the one to report
        }
        throw;
    }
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
    if (IsRoboFocusProgram()) return true;
    return Bracketed([] { return focuserlink::Driver().Absolute(); });
}

bool IsMoving() {
    return boolFocuserMovePending || FocuserIsMoving();
}

bool Link() {
    return Bracketed([] { return FocuserCommPortLink(); });
}

void SetLink(bool value) {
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
    if (IsRoboFocusProgram()) return focuserlink::RoboFocusControl().getMaxTravel();
    return focuserlink::Driver().MaxIncrement();
}

int32_t MaxStep() {
    if (IsRoboFocusProgram()) return focuserlink::RoboFocusControl().getMaxTravel();
    return focuserlink::Driver().MaxStep();
}

int32_t Position() {
    if (!IsTcf()) return GetFocuserPosition();
    return vb::CLngText(vb::Form<frmMain>().txtFocuserPosition->Text().toStdString());
}

float StepSize() {
    if (IsRoboFocusProgram()) RaiseAutomationError(kErrStepSizeUnknown);
    return vb::CSng(focuserlink::Driver().StepSize());
}

bool TempComp() {
    if (IsRoboFocusProgram()) return false;
    return Bracketed([] { return focuserlink::Driver().TempComp(); });
}

void SetTempComp(bool value) {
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
    if (IsRoboFocusProgram()) return false;
    return Bracketed([] { return focuserlink::Driver().TempCompAvailable(); });
}

float Temperature() {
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
    // A move under a running operation would take its focuser and erase a Stop just pressed.
    if (IsActionInProgress()) RaiseAutomationError(kErrBusy);
    int64_t target = position;
    if (!IsRoboFocusProgram() && !focuserlink::Driver().Absolute())
        target = int64_t{lngRelativeFocuserPosition} + position;
    lngFocuserMoveTarget = vb::CheckedInt32(target);
    boolFocuserMovePending = true;
    ClickEventsButton("Start Move");
}

void SetupDialog() {}

void Halt() {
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

void WaitForSec(double seconds) {
    WaitSeconds(seconds);
}

QString GetFocuserID() {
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
    call("WaitForSec", [](const QVariant& v) { hub::WaitForSec(v.toDouble()); });
    get("get_GetFocuserID", hub::GetFocuserID);
}

}  // namespace automation
