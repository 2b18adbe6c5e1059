/*
 * FocusControl's client members start an operation by pressing its button, either on the main
 * window or the compact window inside the call, or by clicking the events window for an
 * asynchronous start, and then read the outcome from the shared result flags. Every start is first
 * tested against the busy state: the button colours, the asynchronous start tokens and the count
 * of starts being made, which StartBeingMade raises and lowers. Halt presses Stop and returns the
 * focuser to the best-focus position. When Halt is served inside a start, its answer is kept in
 * waitingHalts until the last start ends or a limit on the clock fires.
 * InstallFocusControlOperations binds each function to its member name.
 */
#include "automation/FocusControlOperations.h"

#include <QCoreApplication>
#include <QVariant>
#include <cmath>
#include <map>
#include <utility>

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "automation/AutomationErrors.h"
#include "automation/AutomationServer.h"
#include "automation/frmEvents.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "focus/FocusState.h"
#include "focus/modBusyTests.h"
#include "focus/modTargetStar.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

namespace automation {

namespace {

// Every start clears the stop request before it presses, so a stop left from an earlier run is not
// read afterwards as this run's.
void ClearStop() {
    Services().SetStopRequested(false);
}
bool Stopped() {
    return Services().StopRequested();
}

// The member's first error, in the order its caller tests the flags.
struct FlagError {
    bool set;
    AutomationErrorNumber error;
};
// Tests the flags in list order, so the list's order is the precedence: a run that was stopped and
// also could not measure reports kErrOperationStopped.
void RaiseFirst(std::initializer_list<FlagError> errors) {
    for (const FlagError& e : errors)
        if (e.set) RaiseAutomationError(e.error);
}

void RefuseWhenBusy() {
    if (StartIsRefused()) RaiseAutomationError(kErrBusy);
}

// The select-and-focus press takes the star from the client while the flag is set; it is
// cleared however the press ends.
void PressSelectForClient() {
    boolFocusAtStarCenterRunning = true;
    try {
        PressMainOrCompact("cmdSelectAndFocus");
    } catch (...) {
        // Cleared before the rethrow, so the press's error still reaches the client and the flag
        // does not stay set for later presses.
        boolFocusAtStarCenterRunning = false;
        throw;
    }
    boolFocusAtStarCenterRunning = false;
}

bool MainButtonBusy(const char* button) {
    return ButtonIsBusy("frmMain", button);
}

// The answer of a status after its flags: 1 ends the console echo.
int16_t Succeeded() {
    // Only a success ends the echo; the failure answers of the status members return 0 with the
    // echo still on.
    EndAcpEcho();
    return 1;
}

// The best-focus field as a 32-bit position; false when it holds none.
bool BestFocusPosition(int32_t& position) {
    const std::string text = vb::Form<frmMain>().txtBestFocus->Text().toStdString();
    if (!vb::IsNumericText(text)) return false;
    const double value = vb::CDblText(text);
    // Positions that CLng cannot hold are refused, and the negated test also refuses NaN:
    // "2147483647" passes, while "3e9" answers false and leaves position untouched.
    if (!(std::abs(value) < 2147483647.5)) return false;
    position = vb::CLng(value);
    return true;
}

}  // namespace

bool ButtonIsBusy(const char* window, const char* button) {
    if (!IsFormLoaded(window)) return false;
    auto* b = vb::FindControl<vb::VbCommandButton>(vb::Forms::Find(window), button);
    // A loaded window without that button counts as idle, just as an unloaded window does.
    return b && b->BackColor() == vb::kBusyColor;
}

namespace {
// Client starts between their busy test and their post or end.
int startsBeingMade = 0;

// The answers of Halt calls served inside a client's start, each with its limit on the clock,
// by a number of their own.
struct WaitingHalt {
    int limit;
    std::function<void()> answer;
};
// Keyed by lastWaitingHalt's count, which only grows, so the number that a limit's callback holds
// never names a different Halt.
std::map<int, WaitingHalt> waitingHalts;
int lastWaitingHalt = 0;

void AnswerWaitingHalt(int number) {
    auto it = waitingHalts.find(number);
    if (it == waitingHalts.end()) return;
    // The entry is erased before its answer runs, so the limit and the batch answer cannot both
    // send it: whichever comes second finds no entry and returns.
    const std::function<void()> answer = std::move(it->second.answer);
    waitingHalts.erase(it);
    answer();
}

// The last start has ended: the waiting Halts are answered from the event loop, after the
// ended start's own answer. Should the answers not be posted, their limits answer them.
void AnswerWaitingHalts() noexcept {
    try {
        // A copy goes to the queued call because the map is cleared right after posting; the
        // answers then run after the ended start's own reply.
        std::map<int, WaitingHalt> answers = waitingHalts;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answers = std::move(answers)] {
                for (const auto& waiting : answers) waiting.second.answer();
            },
            Qt::QueuedConnection);
        // The limits of the answers just posted are cancelled, so their timers do not fire for
        // entries that are gone.
        for (const auto& waiting : waitingHalts) vb::Clock::Instance().Cancel(waiting.second.limit);
        waitingHalts.clear();
    } catch (...) {
    }
}
}  // namespace

StartBeingMade::StartBeingMade() {
    ++startsBeingMade;
}

StartBeingMade::~StartBeingMade() {
    // Only the last start to end releases the waiting Halts; while starts are nested, the answers
    // keep waiting, or their limits fire.
    if (--startsBeingMade == 0 && !waitingHalts.empty()) AnswerWaitingHalts();
}

bool StartIsPending() {
    return boolFocusAsyncIsStartingToken || boolFocusAtStarCenterAsyncIsStartingToken ||
           boolAcquireStarAsyncIsStartingToken || startsBeingMade > 0;
}

bool FocuserMoveUnderWay() {
    for (const char* button : {"cmdMoveTo", "cmdIn", "cmdOut"})
        if (ButtonIsBusy("frmMoveFocuser", button)) return true;
    return HubMoveUnderWay();
}

// This differs from StartIsRefused: it tests IsActionInProgress in place of the seven buttons and
// leaves out boolFocuserMovePending, which MoveIsRefused adds itself.
bool FocuserIsInUse() {
    return IsActionInProgress() || StartIsPending() || FocuserMoveUnderWay();
}

bool StartIsRefused() {
    return SevenButtonsBusy() || StartIsPending() || FocuserMoveUnderWay() ||
           boolFocuserMovePending;
}

bool SevenButtonsBusy() {
    for (const char* window : {"frmMain", "frmMini"})
        for (const char* button : {"cmdExpose2", "cmdFindStar", "cmdSingleExpose"})
            if (ButtonIsBusy(window, button)) return true;
    return ButtonIsBusy("frmVCurve", "cmdStartVSequence");
}

void PressMainOrCompact(const char* button) {
    // The compact window is used whenever the main window is not loaded; if neither the window nor
    // the button is found, the call raises object-not-set.
    vb::VbForm* window = vb::Forms::Find(IsFormLoaded("frmMain") ? "frmMain" : "frmMini");
    if (!window) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    auto* b = vb::FindControl<vb::VbCommandButton>(window, button);
    if (!b) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    // Pressing runs the button's click handler, so a synchronous member's operation has ended when
    // this returns.
    b->SetValue(true);
}

void EndAcpEcho() {
    if (!boolAcpConsole) return;
    // The flag is cleared before the object is reset, so a second call returns at the test.
    boolAcpConsole = false;
    objAcpUtil.reset();
}

namespace focuscontrol {

bool Focus() {
    // The refusal comes before StartBeingMade, so a refused call is never counted as a start being
    // made.
    RefuseWhenBusy();
    const StartBeingMade start;
    // The result flags are reset before the press, so the errors raised afterwards describe only
    // this run.
    boolCannotMeasureHFD = boolInternalError = false;
    boolStartedByClient = true;
    ClearStop();
    InitAcpLogging();
    PressMainOrCompact("cmdExpose2");
    EndAcpEcho();
    RaiseFirst({{Stopped(), kErrOperationStopped},
                {boolCannotMeasureHFD, kErrCannotMeasureHFD},
                {boolInternalError, kErrInternalError}});
    return true;
}

bool FocusAtStarCenter() {
    RefuseWhenBusy();
    const StartBeingMade start;
    // Cleared before the press, so a run that never sets the flag reports kErrTargetStarNotFound
    // after the other three errors.
    boolTargetStarFound = false;
    boolStartedByClient = true;
    boolCannotMeasureHFD = boolInternalError = false;
    ClearStop();
    PressSelectForClient();
    RaiseFirst({{Stopped(), kErrOperationStopped},
                {boolCannotMeasureHFD, kErrCannotMeasureHFD},
                {boolInternalError, kErrInternalError},
                {!boolTargetStarFound, kErrTargetStarNotFound}});
    return true;
}

bool FindStar() {
    RefuseWhenBusy();
    const StartBeingMade start;
    boolCannotMeasureHFD = false;
    ClearStop();
    // Unlike FocusAtStarCenter, the found flag starts True here, so only a press that clears it
    // reports kErrTargetStarNotFound.
    boolTargetStarFound = boolStartedByClient = true;
    PressMainOrCompact("cmdFindStar");
    RaiseFirst({{Stopped(), kErrOperationStopped}, {!boolTargetStarFound, kErrTargetStarNotFound}});
    return true;
}

bool SingleExpose() {
    RefuseWhenBusy();
    const StartBeingMade start;
    boolCannotMeasureHFD = false;
    ClearStop();
    boolStartedByClient = true;
    PressMainOrCompact("cmdSingleExpose");
    RaiseFirst({{Stopped(), kErrOperationStopped}, {boolCannotMeasureHFD, kErrCannotMeasureHFD}});
    return true;
}

bool FocusAsync() {
    RefuseWhenBusy();
    const StartBeingMade start;
    InitAcpLogging();
    boolCannotMeasureHFD = boolInternalError = false;
    ClearStop();
    boolStartedByClient = true;
    // The token is set before the click and outlasts the StartBeingMade guard, which ends on
    // return; the status answers -1 while the token is held.
    boolFocusAsyncIsStartingToken = true;
    ClickEventsButton("Focus");
    ManageFocusAsyncIsStartingToken();
    return true;
}

bool FocusAtStarCenterAsync() {
    RefuseWhenBusy();
    const StartBeingMade start;
    boolTargetStarFound = boolCannotMeasureHFD = boolInternalError = false;
    ClearStop();
    boolStartedByClient = true;
    boolFocusAtStarCenterAsyncIsStartingToken = true;
    ClickEventsButton("Focus At Star Center");
    ManageFocusAtStarCenterAsyncIsStartingToken();
    return true;
}

bool FindStarAsync() {
    RefuseWhenBusy();
    const StartBeingMade start;
    boolTargetStarFound = true;
    ClearStop();
    boolCannotMeasureHFD = false;
    // No start token is used here, so the status relies only on the button being busy;
    // boolStartedByClient is set after the click.
    ClickEventsButton("Find Star");
    boolStartedByClient = true;
    return true;
}

bool SingleExposeAsync() {
    RefuseWhenBusy();
    const StartBeingMade start;
    boolCannotMeasureHFD = false;
    ClearStop();
    ClickEventsButton("Single Expose");
    boolStartedByClient = true;
    return true;
}

int16_t FocusAsyncStatus() {
    // Lets the posted request and the running operation handle their messages before the token and
    // the button colour are read.
    vb::DoEvents();
    ManageFocusAsyncIsStartingToken();
    if (boolFocusAsyncIsStartingToken || MainButtonBusy("cmdExpose2")) return -1;
    if (Stopped() || boolCannotMeasureHFD || boolInternalError) return 0;
    return Succeeded();
}

int16_t FocusAtStarCenterAsyncStatus() {
    vb::DoEvents();
    ManageFocusAtStarCenterAsyncIsStartingToken();
    if (boolFocusAtStarCenterAsyncIsStartingToken || MainButtonBusy("cmdSelectAndFocus")) return -1;
    // A run that found no star failed, as the synchronous member reports it.
    if (Stopped() || boolCannotMeasureHFD || boolInternalError || !boolTargetStarFound) return 0;
    return Succeeded();
}

int16_t FindStarAsyncStatus() {
    vb::DoEvents();
    if (MainButtonBusy("cmdFindStar")) return -1;
    if (Stopped() || boolCannotMeasureHFD) return 0;
    // A finished search answers from the found flag itself and, unlike the other statuses, does
    // not end the console echo.
    return boolTargetStarFound ? 1 : 0;
}

int16_t SingleExposeAsyncStatus() {
    vb::DoEvents();
    if (MainButtonBusy("cmdSingleExpose")) return -1;
    if (Stopped() || boolCannotMeasureHFD) return 0;
    return 1;
}

void Halt(const AnswerLater& answerLater) {
    PressMainOrCompact("cmdStop");
    // Lets the stop press take effect before the client flag is dropped and the focuser is moved
    // back.
    vb::DoEvents();
    boolStartedByClient = false;
    // A field without a position (nothing focused yet) leaves the focuser where it is.
    int32_t position = 0;
    if (BestFocusPosition(position)) ReturnFocusPosition(position);
    // Served inside a client's start: that start ends once this call has returned, and its
    // client is answered then, so that its next start does not meet the stopped one.
    if (startsBeingMade == 0 || !answerLater) return;
    const int number = ++lastWaitingHalt;
    // The limit answers this Halt after kHaltAnswerLimitMs, for example 10000 ms, if the start it
    // was served inside is still being made then.
    const int limit = vb::Clock::Instance().CallAfter(kHaltAnswerLimitMs,
                                                      [number] { AnswerWaitingHalt(number); });
    // Calling answerLater hands the reply to this entry, so the call's own return answers nothing.
    waitingHalts[number] = WaitingHalt{limit, answerLater()};
}

void ShowLog() {
    vb::Form<frmMain>().cmdLog->SetValue(true);
}

}  // namespace focuscontrol

void InstallFocusControlOperations() {
    using Bool = bool (*)();
    using Status = int16_t (*)();
    // Each pointer is wrapped in a body that ignores the call's arguments and wraps its bool
    // result in a QVariant; the status members below wrap an int16_t the same way.
    const std::pair<const char*, Bool> methods[] = {
        {"Focus", focuscontrol::Focus},
        {"FocusAtStarCenter", focuscontrol::FocusAtStarCenter},
        {"FindStar", focuscontrol::FindStar},
        {"SingleExpose", focuscontrol::SingleExpose},
        {"FocusAsync", focuscontrol::FocusAsync},
        {"FocusAtStarCenterAsync", focuscontrol::FocusAtStarCenterAsync},
        {"FindStarAsync", focuscontrol::FindStarAsync},
        {"SingleExposeAsync", focuscontrol::SingleExposeAsync},
    };
    for (const auto& method : methods)
        InstallMemberBody("FocusControl", method.first,
                          [fn = method.second](MemberCall&) { return QVariant(fn()); });
    const std::pair<const char*, Status> statuses[] = {
        {"get_FocusAsyncStatus", focuscontrol::FocusAsyncStatus},
        {"get_FocusAtStarCenterAsyncStatus", focuscontrol::FocusAtStarCenterAsyncStatus},
        {"get_FindStarAsyncStatus", focuscontrol::FindStarAsyncStatus},
        {"get_SingleExposeAsyncStatus", focuscontrol::SingleExposeAsyncStatus},
    };
    for (const auto& status : statuses)
        InstallMemberBody("FocusControl", status.first,
                          [fn = status.second](MemberCall&) { return QVariant(fn()); });
    // Halt alone takes the call's answerLater; Halt and ShowLog both answer with an empty
    // QVariant.
    InstallMemberBody("FocusControl", "Halt", [](MemberCall& call) {
        focuscontrol::Halt(call.answerLater);
        return QVariant();
    });
    InstallMemberBody("FocusControl", "ShowLog", [](MemberCall&) {
        focuscontrol::ShowLog();
        return QVariant();
    });
}

}  // namespace automation
