#pragma once
// The steps that the real and the simulated single move share (internal to the focuser
// link).

#include <QString>
#include <cstdint>

namespace focuserlink {

// Poll intervals of the waits for a move to end, seconds.
inline constexpr double kRoboFocusPollSeconds = 0.1;
inline constexpr double kDriverPollSeconds = 0.2;
inline constexpr double kSimulatedPollSeconds = 0.1;
inline constexpr double kChunkPollSeconds = 0.1;
// The busy checks before a relative move: this many re-checks, 1 s apart.
inline constexpr int kRelativeBusyChecks = 11;
inline constexpr double kRelativeBusyWaitSeconds = 1;

// The end of one wait for a move: FocuserMoveTimeoutSeconds() from its start.
class MoveDeadline {
  public:
    MoveDeadline();
    // True once the bound has passed; the first time it logs "Focuser move timed out" and
    // sets boolOperationFailed.
    bool Expired();

  private:
    double endMs_;
    bool told_ = false;
};

// Steps 1 and 2 of a single move: boolOperationFailed cleared, the travel check, the refusal
// after a stop, the "Moving:" label. False when the move is refused (boolOperationFailed
// set).
bool StartSingleMove(int32_t target, bool ignoreStop);
// A relative move after the busy checks; the kept position follows what was commanded.
// False when the focuser was still busy (logged, boolOperationFailed set, nothing moved).
bool CommandRelativeMove(int32_t target);
// Waits while the focuser reports that it moves, polling every pollSeconds and showing
// the position; leaves on a stop unless ignoreStop, and at the bound.
void WaitWhileMoving(double pollSeconds, bool ignoreStop);
// The end steps: the position shown, the label hidden (unless noWait), the settle time,
// the pop-up closed.
void FinishSingleMove(bool noWait);

// The move label of the main window.
void ShowMoveLabel(const QString& caption);
void HideMoveLabel();
// Switches the pop-up window's timer off and unloads it, when it is loaded.
void ClosePopupWindow();
// Logs the relative focuser's missing limit once per connection.
void NoteMaxIncrementUnknown();
void ForgetMaxIncrementNote();

}  // namespace focuserlink
