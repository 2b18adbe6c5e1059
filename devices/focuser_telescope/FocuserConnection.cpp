/*
 * Connects, disconnects and sets up the focuser through either an ASCOM focuser driver or the
 * RoboFocus control program, whichever UsesRoboFocusControlProgram selects. ChooseFocuser picks a
 * driver id and saves it to the profile. ConnectFocuser then either loads RoboFocus or shows a
 * loading pop-up and calls LoadFocuser, which creates the driver, opens its link through
 * FocuserCommPortLink and updates the main window, the temperature state and the move buttons. The
 * routines share global state: objFocuserDriver, objRoboFocus, strFocuserProgID, strFocuserName,
 * boolFocuserConnected and the connection timer. Each public routine catches vb::VbError itself
 * and logs or reports it instead of passing it up.
 */
#include "devices/focuser_telescope/FocuserConnection.h"

#include <QTabWidget>

#include "common/ProgramServices.h"
#include "common/Registry.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoveSteps.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "platform/ascom/Profile.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/core/VbMath.h"

using namespace focuserlink;

// The ASCOM chooser; ChooseFocuser replaces it with a new object on each call, and it stays held
// after the call returns.
std::shared_ptr<ascom::IChooser> objChooser;

namespace {

const QString kCrLf = vb::kCrLf;
// How long the loading messages may stay up: until the load closes them.
constexpr double kLoadingMessageSeconds = 1000;
// A RoboFocus link that does not open: the message time and the wait after it, seconds.
constexpr double kRoboFocusNotConnectedSeconds = 5;
// Attempts at setting a driver's link, and the wait after a failed access, seconds.
constexpr int kLinkAttempts = 3;
constexpr double kLinkRetrySeconds = 0.2;
// The unset link delay.
constexpr double kLinkDelayUnset = -999;
// The main window's "Setup" tab.
constexpr int kSetupTab = 1;

// ConnectFocuser compares the pop-up's text with this exact string, so it closes the pop-up only
// while it still shows this message and not one that replaced it, such as LoadFocuser's "is not
// connected" notice.
const QString kLoadingAscomText = "Loading ASCOM Focuser" + kCrLf + "Please Wait";

void Log(const QString& text) {
    Services().AddToLog(text);
}
void Pump() {
    Services().Pump();
}
// The generic report, logged only.
void LogReport(const vb::VbError& e, const char* label) {
    // strErrorMessage is set as well as logged, so code that reads it afterwards sees this report.
    strErrorMessage = QString::fromStdString(vb::DeviceErrorReportText(e, label));
    Log(strErrorMessage);
}
// An exact, case-sensitive comparison of the selected driver id.
bool IsTcf() {
    return strFocuserProgID == kOptecTcfProgId;
}

// When the main window has no such timer, nothing changes.
void SetConnectionTimer(bool on) {
    if (auto* timer = WindowControl<vb::VbTimer>("frmMain", "tmrFocuserConnect"))
        timer->SetEnabled(on);
}

// The temperature box and menus when no temperature can be had.
void ShowNoTemperature() {
    // Clearing this flag, the text box and both temperature menus together keeps the window from
    // offering a temperature the focuser cannot supply.
    boolTemperatureAvailable = false;
    if (auto* box = WindowControl<vb::VbTextBox>("frmMain", "txtTemperature")) {
        box->SetText("N/A");
        box->SetEnabled(false);
    }
    for (const char* menu : {"mnuTempLog", "mnuTempComp"})
        if (auto* item = WindowControl<vb::VbMenu>("frmMain", menu)) item->SetEnabled(false);
}

void UnloadPopupWindow() {
    if (vb::Forms::IsLoaded("frmPopupMsg")) vb::Forms::Find("frmPopupMsg")->Unload();
}

// The pop-up window's text while it is loaded ("" otherwise).
QString PopupText() {
    if (!vb::Forms::IsLoaded("frmPopupMsg")) return {};
    auto* box = WindowControl<vb::VbMultiLineTextBox>("frmPopupMsg", "txtMsg");
    return box ? box->Text() : QString();
}

void SetMoveFocuserButtons(bool enabled) {
    // Only an open move window is changed; when it is closed, nothing is done.
    if (!vb::Forms::IsLoaded("frmMoveFocuser")) return;
    for (const char* name : {"cmdIn", "cmdMoveTo", "cmdOut"})
        if (auto* b = WindowControl<vb::VbCommandButton>("frmMoveFocuser", name))
            b->SetEnabled(enabled);
}

void WaitLinkDelay() {
    // The profile's delay goes through vb::CLng before the wait, so the wait is a whole number of
    // seconds.
    WaitSeconds(vb::CLng(GetFocuserLinkDelay()));
}

}  // namespace

// ---- Choosing --------------------------------------------------------------------------------

void ChooseFocuser() {
    try {
        objChooser = vb::CreateObject<ascom::IChooser>(ascom::kChooserProgId);
        objChooser->SetDeviceType("Focuser");
        while (true) {
            strFocuserProgID =
                QString::fromStdString(objChooser->Choose(strFocuserProgID.toStdString()));
            // The program's own focuser hub would have the program drive itself.
            if (strFocuserProgID.compare(kProgramDriverId, Qt::CaseInsensitive) != 0) break;
            vb::MsgBox("     Selecting Kestrava Focuser Hub is not permitted.    " + kCrLf + kCrLf +
                           "     Click OK and choose a new Focuser",
                       vb::vbOKOnly);
        }
        // The friendly name comes from the ASCOM profile and is empty when that lookup fails.
        strFocuserName = GetFocuserFriendlyName(strFocuserProgID);
        if (auto* box = WindowControl<vb::VbTextBox>("frmMain", "txtFocuserName"))
            box->SetText(" " + strFocuserName);
        // The id is saved only after a permitted choice; an error anywhere above skips the save.
        Services().SaveProfileValue("MyFocuserID", strFocuserProgID);
    } catch (const vb::VbError& e) {
        ReportFocuserError(
            e, {"Focuser link failed: Sub ChooseFocuser", "modComponents Sub ChooseFocuser"});
    }
}

// ---- Connecting ------------------------------------------------------------------------------

void ConnectFocuser() {
    try {
        // Only one of the two focuser objects is kept: this path releases the driver before
        // loading RoboFocus, and the ASCOM path below releases RoboFocus.
        if (UsesRoboFocusControlProgram()) {
            objFocuserDriver.reset();
            LoadRoboFocus();
            return;
        }
        objRoboFocus.reset();
        Services().ShowPopupMessage(kLoadingAscomText, kLoadingMessageSeconds);
        LoadFocuser();
        // With a TCF, temperature compensation is switched off while the link is read and back on
        // afterwards; boolTCFTempCompOff is true for that span.
        if (IsTcf()) {
            boolTCFTempCompOff = true;
            FocuserTempCompOff();
        }
        if (Driver().Link())
            EnableMoveFocuserButtons();
        else
            DisableMoveFocuserButtons();
        if (IsTcf()) {
            FocuserTempCompOn();
            boolTCFTempCompOff = false;
        }
        if (PopupText() == kLoadingAscomText) UnloadPopupWindow();
    } catch (const vb::VbError& e) {
        LogReport(e, "modComponents Sub ConnectFocuser");
        // An error raised between switching compensation off and back on would leave it off, so it
        // is switched on here too; a second failure is only logged.
        if (IsTcf()) {
            try {
                FocuserTempCompOn();
            } catch (const vb::VbError& again) {
                LogReport(again, "modComponents Sub ConnectFocuser");
            }
            boolTCFTempCompOff = false;
        }
    }
}

void LoadFocuser() {
    try {
        // The connection timer stays off while the driver object is replaced; each of the two
        // branches below switches it back on.
        SetConnectionTimer(false);
        objFocuserDriver = vb::CreateObject<ascom::IFocuser>(strFocuserProgID.toStdString());
        strFocuserName = GetFocuserFriendlyName(strFocuserProgID);
        WaitLinkDelay();
        // Set first and then read back: the connection is judged by what the driver reports after
        // the setter's attempts, not by the setter itself.
        FocuserCommPortLink(true);
        if (FocuserCommPortLink()) {
            boolFocuserConnected = true;
            ForgetMaxIncrementNote();
            // A relative focuser has no position of its own, so the program's counter starts again
            // at 0 on each load.
            if (!FocuserIsAbsolute()) lngRelativeFocuserPosition = 0;
            const QString position = QString::number(GetFocuserPosition());
            if (auto* box = WindowControl<vb::VbTextBox>("frmMain", "txtFocuserPosition"))
                box->SetText(position);
            PauseWithDoEvents();
            ShowOnJogWindow(position);
            boolTemperatureAvailable = true;
            GetFocuserTemperature();
            Log(strFocuserName + " is connected");
            Log(strFocuserName +
                (FocuserIsAbsolute() ? " is an Absolute Focuser" : " is a Relative Focuser"));
            SetConnectionTimer(true);
        } else {
            boolFocuserConnected = false;
            Log("Focuser " + strFocuserName + " is not connected");
            Services().ShowPopupMessage(
                "Focuser" + kCrLf + strFocuserName + kCrLf + "is not connected",
                Services().MessageDisplayTime());
            ShowNoTemperature();
            SetConnectionTimer(true);
            PauseWithDoEvents();
        }
        if (boolFocuserConnected)
            EnableMoveFocuserButtons();
        else
            DisableMoveFocuserButtons();
        // LoadFocuser leaves TCF compensation on; ConnectFocuser switches it off again only around
        // its own link check.
        if (IsTcf()) {
            FocuserTempCompOn();
            boolTCFTempCompOff = false;
        }
    } catch (const vb::VbError& e) {
        ReportFocuserError(e, {"Focuser link failed", "modComponents Sub LoadFocuser"});
        DisableMoveFocuserButtons();
    }
}

void LoadRoboFocus() {
    try {
        // Temperature is taken as available until the link fails, when ShowNoTemperature clears
        // it.
        boolTemperatureAvailable = true;
        boolFocuserConnected = false;
        Services().ShowPopupMessage("Loading RoboFocus" + kCrLf + "Please Wait",
                                    kLoadingMessageSeconds);
        PauseWithDoEvents();
        objRoboFocus = vb::CreateObject<ascom::IRoboFocusControl>(ascom::kRoboFocusControlProgId);
        WaitLinkDelay();
        PauseWithDoEvents();
        FocuserCommPortLink(true);
        if (FocuserCommPortLink()) {
            PauseWithDoEvents();
            boolFocuserConnected = true;
            ForgetMaxIncrementNote();
            ShowFocuserPosition(GetFocuserPosition());
            GetFocuserTemperature();
            Log("RoboFocus is connected");
        } else {
            boolFocuserConnected = false;
            Log("RoboFocus is not connected");
            Services().ShowPopupMessage("RoboFocus is not connected",
                                        kRoboFocusNotConnectedSeconds);
            // The wait matches the message's display time, so the notice stays up before the load
            // continues.
            WaitSeconds(kRoboFocusNotConnectedSeconds);
            ShowNoTemperature();
        }
        PauseWithDoEvents();
        SetMoveFocuserButtons(boolFocuserConnected);
        // The pop-up is closed whatever it shows, unlike in ConnectFocuser.
        UnloadPopupWindow();
    } catch (const vb::VbError& e) {
        // Show the user where the focuser is set up, and the log that says what went wrong.
        if (auto* tabs = vb::FindControl<QTabWidget>(vb::Forms::Find("frmMain"), "SSTab1"))
            tabs->setCurrentIndex(kSetupTab);
        // Any error here, not only a missing program, is logged with the "Could not find
        // RoboFocus.exe" line.
        LogReport(e, " modComponents Sub LoadRoboFocus");
        Log("Could not find RoboFocus.exe");
        if (auto* log = WindowControl<vb::VbCommandButton>("frmMain", "cmdLog"))
            log->SetValue(true);
    }
}

void DisconnectFocuser() {
    try {
        // Pending events are handled before the object is released and again after it.
        Pump();
        if (UsesRoboFocusControlProgram()) {
            objRoboFocus.reset();
        } else {
            // The ASCOM link is closed before the driver object is released.
            Driver().SetLink(false);
            objFocuserDriver.reset();
        }
        Pump();
        boolFocuserConnected = false;
        Log(strFocuserName + " is disconnected");
        if (auto* box = WindowControl<vb::VbTextBox>("frmMain", "txtFocuserSelectionStatus"))
            box->SetText(" Not Connected");
        DisableMoveFocuserButtons();
    } catch (const vb::VbError& e) {
        // Even on an error the focuser counts as disconnected, the buttons are disabled and the
        // driver is released.
        boolFocuserConnected = false;
        LogReport(e, "modComponents Sub DisconnectFocuser");
        DisableMoveFocuserButtons();
        objFocuserDriver.reset();
    }
}

void SetupFocuser() {
    try {
        // The dialog always runs on a newly created driver object for the current id.
        auto runDialog = [] {
            objFocuserDriver = vb::CreateObject<ascom::IFocuser>(strFocuserProgID.toStdString());
            objFocuserDriver->SetupDialog();
        };
        // When connected, the link is closed for the dialog and reopened afterwards, so the
        // driver's new settings take effect; when not connected, DisconnectFocuser afterwards
        // closes the link and releases the object the dialog created.
        if (boolFocuserConnected) {
            // The connection timer must not call for a focuser while the dialog holds it.
            boolSuppressFocuserAlert = true;
            DisconnectFocuser();
            runDialog();
            objFocuserDriver.reset();
            Pump();
            ConnectFocuser();
            boolSuppressFocuserAlert = false;
        } else {
            runDialog();
            DisconnectFocuser();
        }
    } catch (const vb::VbError& e) {
        LogReport(e, "modComponents Sub SetupFocuser");
    }
}

// ---- The link ----------------------------------------------------------------------------------

bool FocuserCommPortLink() {
    try {
        // A RoboFocus link is its comm status, and an ASCOM link is the driver's Link; a failed
        // read is reported and counts as not linked.
        if (UsesRoboFocusControlProgram()) return RoboFocusControl().getCommStatus();
        return Driver().Link();
    } catch (const vb::VbError& e) {
        ReportFocuserError(e, {"Focuser link failed in Get FocuserCommPortLink",
                               "modComponents Property Get FocuserCommPortLink"});
        return false;
    }
}

void FocuserCommPortLink(bool value) {
    if (UsesRoboFocusControlProgram()) {
        try {
            if (value)
                RoboFocusControl().actOpenComm();
            else
                RoboFocusControl().actCloseComm();
        } catch (const vb::VbError& e) {
            ReportFocuserError(e, {"Focuser link failed: Sub Let FocuserCommPortLink",
                                   "modComponents Property Let FocuserCommPortLink"});
        }
        return;
    }
    // A missing object or a driver that refuses is given time and another attempt; any
    // other error ends the procedure with a report.
    auto attempt = [](auto&& step) {
        try {
            return step();
        } catch (const vb::VbError& e) {
            if (e.Number() != vb::kErrObjectNotSet && e.Number() != ascom::kErrDriverException)
                throw;
            Pump();
            WaitSeconds(kLinkRetrySeconds);
            return false;
        }
    };
    try {
        // Each round reads the link and sets it only when it differs. With value true and a driver
        // at false, round one reads false and sets true, and round two reads true and stops. If
        // every read and set fails with a retried error, three rounds wait 0.2 s twice each, 1.2 s
        // in all, and the loop ends silently; callers then read the link back to learn the result.
        for (int i = 0; i < kLinkAttempts; ++i) {
            // An unreadable link counts as not yet as wanted.
            const bool same = attempt([&] { return Driver().Link() == value; });
            if (same) break;
            attempt([&] {
                Driver().SetLink(value);
                Pump();
                return true;
            });
        }
    } catch (const vb::VbError& e) {
        ReportFocuserError(e, {"Focuser link failed: Sub Let FocuserCommPortLink",
                               "modComponents Property Let FocuserCommPortLink", false});
    }
}

// ---- Identity --------------------------------------------------------------------------------

QString GetFocuserFriendlyName(const QString& progId) {
    try {
        // The friendly name is the profile value stored under the driver id with an empty value
        // name; on an error, the report is shown and an empty name is returned.
        auto profile = vb::CreateObject<ascom::IProfile>(ascom::kProfileProgId);
        profile->SetDeviceType("Focuser");
        return QString::fromStdString(profile->GetValue(progId.toStdString(), ""));
    } catch (const vb::VbError& e) {
        strErrorMessage = QString::fromStdString(
            vb::DeviceErrorReportText(e, "modComponents Sub GetFocuserFriendlyName"));
        LogAndShow(strErrorMessage);
        return {};
    }
}

void CheckRoboFocusIsInASCOM() {
    try {
        auto profile = vb::CreateObject<ascom::IProfile>(ascom::kProfileProgId);
        profile->SetDeviceType("Focuser");
        // Keeps the dummy RoboFocus entry in step: with the real RoboFocus driver registered, the
        // dummy is removed; without it, the dummy is registered only when the control program's
        // local server path is found; otherwise nothing changes.
        if (profile->IsRegistered(kRoboFocusProgId)) {
            if (profile->IsRegistered(kRoboFocusDummyProgId))
                profile->Unregister(kRoboFocusDummyProgId);
        } else if (!GetLocalServerPath(ascom::kRoboFocusControlProgId).isEmpty()) {
            profile->Register(kRoboFocusDummyProgId, "RoboFocus");
        }
    } catch (const vb::VbError& e) {
        strErrorMessage = QString::fromStdString(
            vb::DeviceErrorReportText(e, "modComponents Sub CheckRoboFocusIsInASCOM"));
        LogAndShow(strErrorMessage);
    }
}

double GetFocuserLinkDelay() {
    // "-999" marks a missing key. The first read then stores "0" and returns 0, so later reads
    // find a value; a stored "2.5" returns 2.5, and text that vb::Val cannot read as a number
    // gives 0.
    const QString text = Services().GetProfileValue("FocuserLinkDelay", "-999");
    const double delay = vb::Val(text.toStdString());
    if (delay == kLinkDelayUnset) {
        Services().SaveProfileValue("FocuserLinkDelay", "0");
        return 0;
    }
    return delay;
}

// Both wrappers act only on an open move window, through SetMoveFocuserButtons.
void EnableMoveFocuserButtons() {
    SetMoveFocuserButtons(true);
}

void DisableMoveFocuserButtons() {
    SetMoveFocuserButtons(false);
}
