#pragma once
// One copy of the program per user: the first copy listens on a channel private to the
// user; a second start tells the user, asks the first copy (over that channel) to bring
// its main window to the front, and ends without loading anything.

#include <QString>

namespace brindlecourt {

// The channel's name: a socket in the user's own runtime folder.
QString InstanceChannelName();
// True when another copy runs: "Brindlecourt is already running" has been shown and that
// copy asked to come to the front. Otherwise this copy now listens for later starts.
bool ActivatePreviousInstance();
// Stops listening (tests).
void StopInstanceListener();

}  // namespace brindlecourt
