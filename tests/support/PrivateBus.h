#pragma once
// A session bus of the test's own, so that parallel tests never fight over the automation
// server's name: a dbus-daemon with a configuration of its own (type session) whose only
// service folder is the one given (the build's activation file, or none) and whose message
// limits are the session bus's (messages up to 128 MiB pass). Start it after the test's HOME
// and XDG folders are set: programs it activates inherit them.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace kvtest {

// The folder that holds the build's activation file.
QString BuildServiceFolder();
// The built kestrava and kestrava-automation executables.
QString KestravaExecutable();
QString AutomationClientExecutable();

class PrivateBus {
  public:
    // serviceFolder "" gives a bus that activates nothing.
    explicit PrivateBus(const QString& serviceFolder = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool IsRunning() const { return !address_.isEmpty(); }
    const QString& Address() const { return address_; }
    // The programs the bus daemon started (activated) that still run, by executable name.
    QList<uint32_t> ActivatedPrograms(const QString& executableName) const;
    // A new client connection to this bus (a client of its own on the bus).
    QDBusConnection Connect(const QString& connectionName);
    void Disconnect(const QString& connectionName);

    // The process that owns a name on this bus; 0 when nobody does.
    uint32_t OwnerPid(const QString& name);
    // Ends the programs this bus activated and every process noted with NoteProcess.
    void EndPrograms();
    // Kills the bus daemon alone, as when the session is lost; its programs are left running.
    void EndDaemon();
    void NoteProcess(uint32_t pid) { programs_.insert(pid); }

    // The environment for a program started on this bus by the test.
    QProcessEnvironment Environment() const;

  private:
    QProcess daemon_;
    QString address_;
    QString configFile_;
    QString monitorName_;
    std::set<uint32_t> programs_;
    std::set<QString> connections_;
};

// Serves events until the predicate holds or the bound (real milliseconds) passes; whether
// it holds. Programs on the bus take real time to start and answer.
bool WaitUntil(const std::function<bool()>& predicate, int boundMs);

// A call that waits as long as the member takes (members may run for minutes), to a server
// in another process.
QDBusMessage CallLong(QDBusConnection& connection, const QDBusMessage& call);
// The reply of a call made without blocking, serving events meanwhile (a server in this
// process answers); an error reply "NoReply" when the bound (real milliseconds) passes.
QDBusMessage Await(const QDBusPendingCall& pending, int boundMs = 60000);
// A method call on the automation server's name.
QDBusMessage ServerCall(const QString& path, const QString& interface, const QString& member,
                        const QVariantList& arguments = {});

// An error message ("0x80040403 Kestrava: Busy with another operation") read back.
struct ErrorParts {
    uint32_t number = 0;
    QString source;
    QString text;
};
std::optional<ErrorParts> ParseErrorMessage(const QString& message);

// Whether a process is alive (and not a zombie).
bool ProcessAlive(uint32_t pid);

}  // namespace kvtest
