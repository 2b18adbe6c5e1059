#pragma once
// Moving the focuser, and what the program asks of it around a move: where it is, whether
// it still moves, where its travel ends, how far one relative move may go, and how to stop
// it. Every move of the program goes through MoveFocuser; afterwards the caller reads
// boolOperationFailed and the stop request.
//
// Positions, travel ends and increments are whole steps (32-bit). The moves wait inside the
// caller's handler, letting messages run, so Stop, timers and automation calls are served
// meanwhile and act on the move only through the flags.
//
// Program settings read at every MoveFocuser (default "0"): "FocuserBacklashEnabled" (1:
// take up backlash), "FocuserBacklashSteps" (the overshoot) and "FocuserBacklashDirection"
// (0: the last motion of a move is inward, towards smaller positions; 1: outward).
// "FocuserMoveTimeout" (seconds, default 600) bounds every wait for a move to end.

#include <cstdint>

// The largest single relative move the program commands when the driver allows more (or
// gives no limit).
inline constexpr int32_t kRelativeFocuserMaxMovement = 64767;
// The travel of the simulated focuser when no focuser is connected.
inline constexpr int32_t kSimulatedFocuserMaxTravel = 7000;
// The travel a relative driver is taken to have, either way.
inline constexpr int32_t kRelativeFocuserTravel = 2000000000;
// The default bound of one wait for a move to end, seconds.
inline constexpr double kDefaultFocuserMoveTimeoutSeconds = 600;

// The entry of every move: travel check, backlash take-up (an overshoot and a second move),
// then MoveFocuserTo, or MoveSimFocuserTo in simulation mode. ignoreStop: the move happens
// even after a stop (only returns to the previous focus pass True); noWait: return once the
// move is commanded (only the focuser hub's posted move).
void MoveFocuser(int32_t target, bool ignoreStop, bool noWait);
// One move of a real focuser, without backlash handling: command, wait with the position on
// show, settle time, and the pop-up closed. Failures are reported and set
// boolOperationFailed.
void MoveFocuserTo(int32_t target, bool ignoreStop, bool noWait);
// Commands a relative move on the driver, in chunks when it is larger than one move may be
// (the chunks but the last are waited for). Answers how many of the steps were commanded:
// all of them, or, when a stop cut the chunks short, those of the chunks that were finished.
// Errors reach the caller.
int32_t MoveRelativeFocuserBy(int32_t steps);

// The travel check: failed is True when the target lies beyond a travel end, or when the
// maximum travel of an absolute focuser cannot be read; limit then holds the end passed
// (unchanged for an unreadable maximum). quiet: no log lines or pop-ups. A relative focuser
// passes every target. When the check itself fails it is reported, boolInternalError is set,
// and failed is True: no move runs unchecked.
void CheckMovePosition(int32_t target, bool& failed, bool quiet, int32_t& limit);
void CheckMovePosition(int32_t target, bool& failed, bool quiet);

// The focuser's position; a read that fails is reported and answered as 0.
int32_t GetFocuserPosition();
// The same, but a read that fails is reported and its error raised: for callers that must not
// take 0 for a position.
int32_t ReadFocuserPosition();
bool FocuserIsMoving();
bool FocuserIsAbsolute();
int32_t GetFocuserMaxTravel();
int32_t GetFocuserMinTravel();
int32_t GetFocuserCenterPosition();
int32_t GetFocuserMaxIncrement();

// Halts the focuser and sets the stop request. A driver that cannot halt is waited for
// (a pop-up says so) until it stops by itself.
void StopFocuser();
// The Stop buttons' procedure: the stop request, the operation buttons of the open windows,
// the focuser and the camera's exposure. Errors reach the caller.
void StopOperation();

// The bound of one wait for a move, seconds ("FocuserMoveTimeout"; a value that is not a
// positive number gives the default).
double FocuserMoveTimeoutSeconds();
