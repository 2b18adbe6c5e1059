#pragma once
// How the process was started (by the user, or by the bus daemon for a client) and the start
// of the automation server on the user's session bus.

#include <QString>
#include <QStringList>

namespace automation {

// The argument that the activation file's Exec line gives the program: only the bus's start
// has it. The starter variables alone do not tell, as every program that a bus-started
// program starts (a launcher, a file manager, a terminal) inherits them.
inline constexpr const char* kAutomationStartArgument = "--automation";

struct StartMode {
    bool forAutomation = false;  // started by the bus daemon for a client (start mode 1)
    QString starterAddress;      // the session bus the starter variables name; "": the session
                                 // bus of DBUS_SESSION_BUS_ADDRESS
};

// The start mode from the program's arguments (those after its name) and the starter
// variables DBUS_STARTER_BUS_TYPE and DBUS_STARTER_ADDRESS: started for automation with the
// argument alone. The server connects to the bus the variables name when it is a session bus,
// in either mode, so that a program started by an activation file of an earlier build (no
// argument) still serves the client that started it (as a user's start).
StartMode StartModeOf(const QStringList& arguments, const QString& starterBusType,
                      const QString& starterAddress);

// Reads the arguments and the starter variables and removes both variables from the
// environment, so that programs this one starts do not take them for their own.
StartMode ReadStartMode(int argc, char** argv);

// Connects to the session bus (the bus the starter variables name, when they do), serves the
// automation objects and takes the well-known name. Returns "" or the reason the server is
// not available; the program runs on without it.
QString StartAutomation(const StartMode& mode);

// The longest time the program that holds the instance lock takes from the lock to the bus
// name, milliseconds: the lock is taken just before the name.
inline constexpr int kLockToNameMs = 5000;
// The answer a copy started for a client gives when the running program is not on its bus.
inline constexpr const char* kNotOnThisBus =
    "Kestrava is already running, but not on this session bus (it was started without one, or "
    "on another): it cannot serve this client; close it, and the next call starts it here";

// What became of a copy started for a client that found another instance holding the lock.
enum class CopyOutcome {
    Served,         // the name has an owner on the copy's bus, which serves the calls
    InstanceEnded,  // the other instance has ended: this copy holds the lock now and serves
    Refused,        // the other instance is not on this bus, or the bus cannot be reached
};
struct CopyAwait {
    CopyOutcome outcome = CopyOutcome::Served;
    QString said;  // for Refused: why
};
// A copy started for a client while another instance holds the lock. The bus keeps the calls
// that started it waiting until someone owns the name, and a copy that ends without an error
// leaves them waiting until the clients give up. So the copy waits while the lock's holder may
// still be about to take the name (until the lock is kLockToNameMs old); when it has not taken
// it by then, the copy takes the name, answers the waiting calls ServiceUnknown with
// kNotOnThisBus, gives the name up and is Refused.
CopyAwait AwaitInstanceOnBus(const StartMode& mode);

}  // namespace automation
