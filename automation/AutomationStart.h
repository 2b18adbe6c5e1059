#pragma once
// How the process was started (by the user, or by the bus daemon for a client) and the start
// of the automation server on the user's session bus.

#include <QString>

namespace automation {

struct StartMode {
    bool forAutomation = false;  // started by the bus daemon for a client (start mode 1)
    QString starterAddress;      // the bus that started it
};

// Reads DBUS_STARTER_BUS_TYPE and DBUS_STARTER_ADDRESS and removes both from the environment,
// so that programs this one starts do not take them for their own: started for automation
// when the session bus started the process.
StartMode ReadStartMode();

// Connects to the session bus (in an automation start, the bus that started the program),
// serves the automation objects and takes the well-known name. Returns "" or the reason the
// server is not available; the program runs on without it.
QString StartAutomation(const StartMode& mode);

}  // namespace automation
