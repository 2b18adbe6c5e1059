#pragma once
// The focus run's entry check of the main window's fields and its optional pre-focus
// countdown.

// True when every entry the run needs is there and the focus prerequisites hold; otherwise
// the first missing entry is shown for 5 s (and logged while the log is open),
// boolOperationFailed is set, and the result is False.
void CheckfrmMainEntries(bool& result);

// The countdown window ("Pre-focus delay"): True when the run may start (the countdown ran
// out, OK, or the close box), False on Cancel. An error inside it lets the run start.
bool PreFocusMove();
