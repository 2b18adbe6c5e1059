#include "devices/focuser_telescope/FocuserMoves.h"

#include <cstdlib>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoveSteps.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/Desktop.h"

using namespace focuserlink;

namespace {

// How long the travel check's messages stay up, seconds.
constexpr double kTravelMessageSeconds = 5;
// The pause between the overshoot and the move back, seconds.
constexpr double kBacklashPauseSeconds = 1;
// How long the unsupported-stop message may stay up: until the focuser stops.
constexpr double kStopUnsupportedMessageSeconds = 6000;

const QString kCrLf = vb::kCrLf;

bool StopRequested() {
    return Services().StopRequested();
}
void Log(const QString& text) {
    Services().AddToLog(text);
}
void Pump() {
    Services().Pump();
}
// Program settings read as numbers; text that is no number reads as 0.
double SettingNumber(const char* name) {
    return vb::Val(Services().GetProfileValue(name, "0").toStdString());
}

// The RoboFocus control program's maximum travel: the text box in the frame of its
// configuration window. A missing window is told and the next search runs with no parent.
int32_t RoboFocusConfiguredTravel() {
    auto missing = [](const char* what) {
        Log(what);
        Services().ShowPopupMessage(what, kTravelMessageSeconds);
    };
    const win::HWND window = win::FindWindow("ThunderRT6FormDC", "RoboFocus Configuration");
    if (!window) missing("Could not find RoboFocus Configuration Window");
    const win::HWND frame =
        win::FindWindowEx(window, 0, "ThunderRT6Frame", " Get or Set Maximum Travel ");
    if (!frame) missing("Could not find RoboFocus Max Travel Frame");
    const win::HWND box = win::FindWindowEx(frame, 0, "ThunderRT6TextBox", nullptr);
    if (!box) missing("Could not find RoboFocus Max Travel Text Box");
    // A text that is not a whole number raises, and the caller reports it.
    return vb::CLngText(GetControlText(box).toStdString());
}

// The relative focuser's limit of one move, and its name in the log.
struct MoveLimit {
    int32_t steps;
    const char* name;
};
MoveLimit RelativeMoveLimit() {
    int32_t m = GetFocuserMaxIncrement();
    if (m <= 0) {
        // A driver that gives no limit would leave the chunks at 0 steps, never ending.
        NoteMaxIncrementUnknown();
        m = kRelativeFocuserMaxMovement;
    }
    if (m >= kRelativeFocuserMaxMovement)
        return {kRelativeFocuserMaxMovement, "Relative Focuser Max Movement"};
    return {m, "Max Increment"};
}

// The RoboFocus identifiers wait until the position read is the target; when the control
// program stops answering, it is told to stop and to go again. False when the move failed.
bool WaitForRoboFocus(int32_t target, bool ignoreStop) {
    MoveDeadline deadline;
    int32_t p = 0;
    do {
        Pump();
        WaitSeconds(kRoboFocusPollSeconds);
        if (!ignoreStop && StopRequested()) return true;
        p = GetFocuserPosition();
        ShowFocuserPosition(p);
        Pump();
        if (!FocuserIsResponding()) {
            // A program that does not answer may fail these too; whether it answers again
            // afterwards decides. A missing object still ends the move with its report.
            try {
                RoboFocusControl().actStop();
            } catch (const vb::VbError& e) {
                if (e.Number() == vb::kErrObjectNotSet) throw;
            }
            WaitSeconds(5);
            try {
                RoboFocusControl().actGoToPosition(target);
            } catch (const vb::VbError& e) {
                if (e.Number() == vb::kErrObjectNotSet) throw;
            }
            WaitSeconds(1);
            if (!FocuserIsResponding()) {
                boolOperationFailed = true;
                Log("** Error with RoboFocus cp move **");
                Log("mod MoveFocuserTo");
                if (auto* stop = WindowControl<vb::VbCommandButton>("frmMain", "cmdStop"))
                    stop->SetValue(true);
                return false;
            }
        }
        if (deadline.Expired()) return true;
    } while (p != target);
    return true;
}

// Waits, with no way to halt it, for a focuser that refused to stop, showing its position.
void WaitForUnstoppableFocuser() {
    Log("Your Focuser does not support user stop");
    boolFocuserStopUnsupported = true;
    Services().ShowPopupMessage("Your Focuser" + kCrLf + "does not support" + kCrLf + "user stop" +
                                    kCrLf + kCrLf + "Focuser is now moving",
                                kStopUnsupportedMessageSeconds);
    MoveDeadline deadline;
    try {
        do {
            Pump();
            ShowFocuserPosition(GetFocuserPosition());
            if (!FocuserIsMoving() || deadline.Expired()) break;
            WaitSeconds(kDriverPollSeconds);
        } while (true);
    } catch (const vb::VbError&) {
        boolFocuserStopUnsupported = false;
        throw;
    }
    boolFocuserStopUnsupported = false;
    if (vb::Forms::IsLoaded("frmPopupMsg")) vb::Forms::Find("frmPopupMsg")->Unload();
}

// Gives a button of a loaded window the button-face colour and/or disables it.
void RestoreButton(const char* window, const char* name, bool face, bool disable) {
    auto* b = WindowControl<vb::VbCommandButton>(window, name);
    if (!b) return;
    if (face) b->SetBackColor(vb::vbButtonFace);
    if (disable) b->SetEnabled(false);
}

}  // namespace

// ---- The moves ------------------------------------------------------------------------------

void MoveFocuser(int32_t target, bool ignoreStop, bool noWait) {
    // The target against the travel ends; the check has told the user why it failed.
    CheckMovePosition(target, boolOperationFailed, false);
    if (boolOperationFailed) return;

    // Backlash: overshoot so that the last motion is in the chosen direction.
    int32_t goal = target;
    bool overshoot = false;
    if (SettingNumber("FocuserBacklashEnabled") == 1) {
        const int64_t steps = vb::CLng(SettingNumber("FocuserBacklashSteps"));
        const int32_t direction = vb::CLng(SettingNumber("FocuserBacklashDirection"));
        const int32_t current = GetFocuserPosition();
        if (direction == 0 && target > current) {
            goal = vb::CheckedInt32(target + steps);
            overshoot = true;
        } else if (direction == 1 && target < current) {
            goal = vb::CheckedInt32(target - steps);
            overshoot = true;
        }
    }
    // An overshoot beyond a travel end stops at that end.
    int32_t limit = goal;
    CheckMovePosition(goal, boolOperationFailed, true, limit);
    if (boolOperationFailed) goal = limit;

    auto moveTo = [&](int32_t position) {
        if (boolSimulationMode)
            MoveSimFocuserTo(position, ignoreStop, noWait);
        else
            MoveFocuserTo(position, ignoreStop, noWait);
    };
    moveTo(goal);
    if ((!ignoreStop && StopRequested()) || boolOperationFailed || !overshoot) return;

    // The take-up: a pause, then the move back to the target.
    ShowMoveLabel("Pausing");
    WaitSeconds(kBacklashPauseSeconds);
    HideMoveLabel();
    moveTo(target);
}

void MoveFocuserTo(int32_t target, bool ignoreStop, bool noWait) {
    try {
        if (!StartSingleMove(target, ignoreStop)) return;

        // Command the move in the way of the focuser kind.
        bool commanded = true;
        if (UsesRoboFocusControlProgram())
            RoboFocusControl().actGoToPosition(target);
        else if (strFocuserProgID == kOptecTcfProgId || FocuserIsAbsolute())
            Driver().Move(target);
        else
            commanded = CommandRelativeMove(target);

        // Wait for the end of the move; the wait is chosen by the identifier alone.
        if (!noWait && commanded && !boolOperationFailed) {
            if (IsRoboFocusProgId()) {
                if (!WaitForRoboFocus(target, ignoreStop)) return;
            } else {
                WaitWhileMoving(kDriverPollSeconds, ignoreStop);
            }
        }
        FinishSingleMove(noWait);
    } catch (const vb::VbError& e) {
        ReportFocuserError(
            e, {"Focuser link failed: Sub MoveFocuserTo", "modComponents Sub MoveFocuserTo"});
        boolOperationFailed = true;
    }
}

int32_t MoveRelativeFocuserBy(int32_t steps) {
    const MoveLimit limit = RelativeMoveLimit();
    if (std::abs(static_cast<int64_t>(steps)) <= limit.steps) {
        Driver().Move(steps);
        return steps;
    }
    Log("Move of " + QString::number(steps) + " exceeds " + limit.name + " value of " +
        QString::number(limit.steps));
    Log("Attempting multiple moves");
    const int32_t chunk = steps < 0 ? -limit.steps : limit.steps;
    int32_t done = 0;
    do {
        Log("Moving by " + QString::number(chunk));
        Driver().Move(chunk);
        // The stop here holds whatever the caller asked: a split move never runs on after it.
        MoveDeadline deadline;
        do {
            Pump();
            WaitSeconds(kChunkPollSeconds);
            if (StopRequested()) {
                StopFocuser();
                return done;
            }
            if (deadline.Expired()) return done;
        } while (FocuserIsMoving());
        done += chunk;
    } while (std::abs(static_cast<int64_t>(steps) - done) > limit.steps);
    Log("Moving by " + QString::number(steps - done));
    Driver().Move(steps - done);
    return steps;
}

// ---- The travel check -----------------------------------------------------------------------

void CheckMovePosition(int32_t target, bool& failed, bool quiet, int32_t& limit) {
    failed = false;
    try {
        if (!FocuserIsAbsolute()) return;
        const int32_t min = GetFocuserMinTravel();
        if (target < min) {
            const QString first = "New position is < " + QString::number(min) + " !";
            if (!quiet) {
                Log(first);
                Log("Operation aborted");
                Services().ShowPopupMessage(first + kCrLf + "Operation aborted",
                                            kTravelMessageSeconds);
            }
            failed = true;
            limit = min;
            return;
        }
        const int32_t max = GetFocuserMaxTravel();
        if (max == 0) {
            // No maximum known: refuse rather than risk running past the end.
            failed = true;
            if (!quiet) {
                Log("Caution - could not get");
                Log("Focuser Max. Travel setting.");
                Log("Move may exceed max travel!");
                Services().ShowPopupMessage("Caution - could not get" + kCrLf +
                                                "Focuser Max. Travel setting" +
                                                "Move may exceed max travel!",
                                            kTravelMessageSeconds);
            }
            return;
        }
        if (target > max) {
            if (!quiet) {
                Log("Caution - Move will exceed Focuser");
                Log("Max. Travel setting of " + QString::number(max) + " !");
                Log("Operation aborted");
                Services().ShowPopupMessage("Caution - Move will exceed" + kCrLf +
                                                "Focuser Max. Travel setting!" + kCrLf +
                                                "Operation aborted",
                                            kTravelMessageSeconds);
            }
            limit = max;
            failed = true;
        }
    } catch (const vb::VbError& e) {
        // A check that could not be made must not let the focuser run unchecked.
        failed = true;
        boolInternalError = true;
        strErrorMessage = QString::fromStdString(
            vb::DeviceErrorReportText(e, "modComponents sub CheckMovePosition"));
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Log(strErrorMessage);
        Log("Focuser move refused: the travel check failed");
    }
}

void CheckMovePosition(int32_t target, bool& failed, bool quiet) {
    int32_t limit = 0;
    CheckMovePosition(target, failed, quiet, limit);
}

// ---- Queries --------------------------------------------------------------------------------

namespace {
// The position; a failed read is reported (quietly in simulation mode for a missing object or
// a driver's exception) and then answered as 0, or raised when raise is set.
int32_t FocuserPosition(bool raise) {
    try {
        if (boolSimulationMode && !boolFocuserConnected) {
            const auto& box = MainControl<vb::VbTextBox>("txtFocuserPosition");
            return vb::CLng(vb::Val(box.Text().toStdString()));
        }
        if (UsesRoboFocusControlProgram()) return RoboFocusControl().getPosition();
        if (FocuserIsAbsolute()) return Driver().Position();
        return lngRelativeFocuserPosition;
    } catch (const vb::VbError& e) {
        const bool quietInSimulation =
            e.Number() == vb::kErrObjectNotSet || e.Number() == ascom::kErrDriverException;
        if (!(boolSimulationMode && quietInSimulation))
            ReportFocuserError(e, {"Focuser link failed: Sub GetFocuserPosition",
                                   "modComponents Sub GetFocuserPosition"});
        if (raise) throw;
        return 0;
    }
}
}  // namespace

int32_t GetFocuserPosition() {
    return FocuserPosition(false);
}

int32_t ReadFocuserPosition() {
    return FocuserPosition(true);
}

bool FocuserIsMoving() {
    if (!boolFocuserConnected) return false;
    try {
        Pump();
        if (UsesRoboFocusControlProgram()) return RoboFocusControl().getCmdActive();
        return Driver().IsMoving();
    } catch (const vb::VbError& e) {
        ReportFocuserError(e, {"Focuser link failed: Sub FocuserIsMoving",
                               "modComponents Function FocuserIsMoving"});
        return false;
    }
}

bool FocuserIsAbsolute() {
    try {
        return Driver().Absolute();
    } catch (const vb::VbError&) {
        return true;
    }
}

int32_t GetFocuserMaxTravel() {
    try {
        if (boolSimulationMode && !boolFocuserConnected) return kSimulatedFocuserMaxTravel;
        if (UsesRoboFocusControlProgram()) return RoboFocusConfiguredTravel();
        return FocuserIsAbsolute() ? Driver().MaxStep() : kRelativeFocuserTravel;
    } catch (const vb::VbError& e) {
        ReportFocuserError(e, {"Focuser link failed: Sub GetFocuserMaxTravel",
                               "modUtility Function GetFocuserMaxTravel", false, true});
        return 0;
    }
}

int32_t GetFocuserMinTravel() {
    try {
        if (UsesRoboFocusControlProgram()) return 1;
        return FocuserIsAbsolute() ? 0 : -kRelativeFocuserTravel;
    } catch (const vb::VbError& e) {
        ReportFocuserError(e, {"Focuser link failed: Sub GetFocuserMinTravel",
                               "modUtility Function GetFocuserMinTravel", false, true});
        return 1;
    }
}

int32_t GetFocuserCenterPosition() {
    if (!FocuserIsAbsolute()) return GetFocuserPosition();
    const double middle = (static_cast<double>(GetFocuserMaxTravel()) + GetFocuserMinTravel()) / 2;
    return static_cast<int32_t>(vb::RoundHalfEven(middle));
}

int32_t GetFocuserMaxIncrement() {
    try {
        if (UsesRoboFocusControlProgram()) return GetFocuserMaxTravel();
        return Driver().MaxIncrement();
    } catch (const vb::VbError& e) {
        ReportFocuserError(e, {"Focuser link failed: Sub GetFocuserMaxIncrement",
                               "modUtility Function GetFocuserMaxIncrement", false});
        return 0;
    }
}

// ---- Stopping -------------------------------------------------------------------------------

void StopFocuser() {
    RequestStop();
    bool cannotHalt = false;
    try {
        if (UsesRoboFocusControlProgram())
            RoboFocusControl().actStop();
        else
            Driver().Halt();
    } catch (const vb::VbError& e) {
        if (e.Number() == ascom::kErrDriverException)
            cannotHalt = true;
        else
            ReportFocuserError(
                e, {"Focuser link failed: Sub StopFocuser", "modComponents Sub StopFocuser"});
    }
    if (cannotHalt) {
        try {
            WaitForUnstoppableFocuser();
        } catch (const vb::VbError& e) {
            ReportFocuserError(
                e, {"Focuser link failed: Sub StopFocuser", "modComponents Sub StopFocuser"});
        }
    }
    Services().SetStopRequested(true);
}

void StopOperation() {
    WaitSeconds(0.1);
    Services().ShowPopupMessage("Stopping operation", Services().MessageDisplayTime());
    boolPauseRequested = false;
    RequestStop();

    // The operation buttons of the open windows.
    if (vb::Forms::IsLoaded("frmMain")) {
        RestoreButton("frmMain", "cmdStop", false, true);
        RestoreButton("frmMain", "cmdPause", true, true);
        RestoreButton("frmMain", "cmdSingleExpose", true, false);
    }
    if (vb::Forms::IsLoaded("frmMini")) {
        RestoreButton("frmMini", "cmdStop", false, true);
        RestoreButton("frmMini", "cmdSingleExpose", true, false);
    }
    if (vb::Forms::IsLoaded("frmVCurve")) {
        RestoreButton("frmVCurve", "cmdStop", false, true);
        RestoreButton("frmVCurve", "cmdPause", true, true);
    }

    // The focuser and the camera.
    if (FocuserIsMoving()) StopFocuser();
    if (camShutterOpen()) camAbortExposure();
    Pump();
}

double FocuserMoveTimeoutSeconds() {
    const QString text = Services().GetProfileValue(
        "FocuserMoveTimeout", QString::number(kDefaultFocuserMoveTimeoutSeconds));
    const double seconds =
        vb::IsNumericText(text.toStdString()) ? vb::CDblText(text.toStdString()) : 0;
    return seconds > 0 ? seconds : kDefaultFocuserMoveTimeoutSeconds;
}

// ---- The shared steps of a single move -------------------------------------------------------

namespace focuserlink {
namespace {
bool maxIncrementNoted = false;
}

MoveDeadline::MoveDeadline()
    : endMs_(vb::Clock::Instance().NowMs() + FocuserMoveTimeoutSeconds() * 1000) {}

bool MoveDeadline::Expired() {
    if (vb::Clock::Instance().NowMs() < endMs_) return false;
    if (!told_) {
        told_ = true;
        Log("Focuser move timed out");
        boolOperationFailed = true;
    }
    return true;
}

bool StartSingleMove(int32_t target, bool ignoreStop) {
    boolOperationFailed = false;
    CheckMovePosition(target, boolOperationFailed, false);
    if (boolOperationFailed || (!ignoreStop && StopRequested())) {
        boolOperationFailed = true;
        return false;
    }
    ShowMoveLabel("Moving:" + kCrLf + QString::number(target));
    Pump();
    PauseWithDoEvents();
    return true;
}

bool CommandRelativeMove(int32_t target) {
    // Give a focuser that still moves some time to come to rest.
    bool atRest = !FocuserIsMoving();
    for (int i = 0; i < kRelativeBusyChecks && !atRest; ++i) {
        atRest = !FocuserIsMoving();
        if (!atRest) WaitSeconds(kRelativeBusyWaitSeconds);
    }
    if (!atRest) {
        Log("Focuser busy - move not made");
        boolOperationFailed = true;
        return false;
    }
    const int32_t steps =
        vb::CheckedInt32(static_cast<int64_t>(target) - lngRelativeFocuserPosition);
    const int32_t commanded = MoveRelativeFocuserBy(steps);
    lngRelativeFocuserPosition =
        vb::CheckedInt32(static_cast<int64_t>(lngRelativeFocuserPosition) + commanded);
    return true;
}

void WaitWhileMoving(double pollSeconds, bool ignoreStop) {
    MoveDeadline deadline;
    do {
        Pump();
        WaitSeconds(pollSeconds);
        if (!ignoreStop && StopRequested()) return;
        ShowFocuserPosition(GetFocuserPosition());
        if (deadline.Expired()) return;
    } while (FocuserIsMoving());
}

void FinishSingleMove(bool noWait) {
    Pump();
    if (boolFocuserConnected) {
        PauseWithDoEvents();
        Pump();
        ShowFocuserPosition(GetFocuserPosition());
    }
    if (!noWait) HideMoveLabel();
    // Settle: the time the optics need to come to rest after the move.
    if (auto* settle = WindowControl<vb::VbTextBox>("frmMain", "txtSettleTime")) {
        const double seconds = vb::Val(settle->Text().toStdString());
        if (seconds != 0) WaitSeconds(seconds);
    }
    // A message still on the screen ends with the move.
    ClosePopupWindow();
}

void ShowMoveLabel(const QString& caption) {
    if (auto* label = WindowControl<vb::VbLabel>("frmMain", "lblMoveTo")) {
        label->SetCaption(caption);
        label->SetVisible(true);
    }
}

void HideMoveLabel() {
    if (auto* label = WindowControl<vb::VbLabel>("frmMain", "lblMoveTo")) label->SetVisible(false);
}

void ClosePopupWindow() {
    if (!vb::Forms::IsLoaded("frmPopupMsg")) return;
    vb::VbForm* popup = vb::Forms::Find("frmPopupMsg");
    if (auto* timer = vb::FindControl<vb::VbTimer>(popup, "Timer1")) timer->SetEnabled(false);
    popup->Unload();
}

void NoteMaxIncrementUnknown() {
    if (maxIncrementNoted) return;
    maxIncrementNoted = true;
    Log("Focuser gives no Max Increment - moves limited to " +
        QString::number(kRelativeFocuserMaxMovement) + " steps");
}

void ForgetMaxIncrementNote() {
    maxIncrementNoted = false;
}

}  // namespace focuserlink
