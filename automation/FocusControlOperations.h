#pragma once
// FocusControl's operations: the focus run, focusing at a star position the client gives,
// the star search and the single exposure, each synchronous, as an asynchronous start and as
// its status; Halt and ShowLog.
//
// An operation is started the one way the program has: by pressing its button (the main
// window's when it is loaded, else the compact window's), at once inside the call or later
// through a request posted to the hidden request window. Its outcome comes back through the
// result flags. The busy test and the start tokens are the only guard against two operations
// at once.

#include <cstdint>
#include <functional>

namespace automation {

// Presses the operation button of that name on the main window when it is loaded, else on
// the compact window (whose handler presses the main window's). The operation runs inside
// the call.
void PressMainOrCompact(const char* button);

// True when any of the seven operation buttons (Focus, Find and Expose of the main and the
// compact window, the V-curve window's Run) shows the busy colour 255. Windows that are not
// loaded count as idle and stay unloaded.
bool SevenButtonsBusy();
// True when that window is loaded and its button shows 255.
bool ButtonIsBusy(const char* window, const char* button);
// True while an asynchronous start (Focus, FocusAtStarCenter or AcquireStar) has posted its
// request and the operation has not begun yet, or a client's start is being made: no button
// is red then, and every other start is refused, or it would run inside the waiting operation.
bool StartIsPending();
// True while a move drives the focuser: the jog window's Move To, In or Out, or a hub move
// from its start until its watcher has seen the focuser stop.
bool FocuserMoveUnderWay();
// True while every FocusControl start is refused with Busy: one of the seven buttons is busy,
// a start waits to begin or is being made, or a move drives the focuser or a hub move waits to
// start (an operation begun then would work on a moving focuser).
bool StartIsRefused();
// True while an operation runs or is about to begin, or a move drives the focuser: another
// move, and an unlink of the focuser, are refused then.
bool FocuserIsInUse();

// Held by a client's start from its busy test until its request is posted (an asynchronous
// start, whose token holds from then on) or its operation has ended (a synchronous one): the
// start's own steps let messages run before any button is red (the observatory control
// program's window is looked for), and another start served there would run inside it.
// StartIsPending is True while one is held.
class StartBeingMade {
  public:
    StartBeingMade();
    ~StartBeingMade();
    StartBeingMade(const StartBeingMade&) = delete;
    StartBeingMade& operator=(const StartBeingMade&) = delete;
};

// Ends the observatory control program's console echo, when it is on.
void EndAcpEcho();

namespace focuscontrol {

// The synchronous members: True, or the first error of their row.
bool Focus();
bool FocusAtStarCenter();
bool FindStar();
bool SingleExpose();

// The asynchronous starts: True once the request is posted.
bool FocusAsync();
bool FocusAtStarCenterAsync();
bool FindStarAsync();
bool SingleExposeAsync();

// The status of the last asynchronous start: -1 while it waits or runs, 0 failed, 1 done.
int16_t FocusAsyncStatus();
int16_t FocusAtStarCenterAsyncStatus();
int16_t FindStarAsyncStatus();
int16_t SingleExposeAsyncStatus();

// The longest that Halt's answer waits for the client's start it was served inside.
inline constexpr double kHaltAnswerLimitMs = 10000;
// The server's way to answer a call later (MemberCall::answerLater): it gives the function
// that sends the answer, and the call's return then answers nothing.
using AnswerLater = std::function<std::function<void()>()>;

// Stops what runs and returns the focuser to the best-focus field's position. Served inside a
// client's start (its operation's waits serve calls), which ends only after this call has
// returned, it leaves its client's answer to answerLater: sent once no client's start is being
// made any more, or after kHaltAnswerLimitMs on the clock when the start goes on. A client that
// has Halt's answer finds the stopped start ended. Without answerLater, or with no start being
// made, the return is the answer.
void Halt(const AnswerLater& answerLater = {});
// Shows the log window.
void ShowLog();

}  // namespace focuscontrol

// Installs the members above as FocusControl's bodies.
void InstallFocusControlOperations();

}  // namespace automation
