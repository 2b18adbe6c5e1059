#include "automation/AutomationStart.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <cstdlib>

#include "app/StartUp.h"
#include "app/modGlobal.h"
#include "automation/AutomationServer.h"
#include "automation/ClientCounting.h"

namespace automation {

namespace {
constexpr const char* kConnectionName = "kestrava-automation-server";
}

StartMode StartModeOf(const QStringList& arguments, const QString& starterBusType,
                      const QString& starterAddress) {
    StartMode mode;
    mode.forAutomation = arguments.contains(kAutomationStartArgument);
    if (starterBusType == "session") mode.starterAddress = starterAddress;
    return mode;
}

StartMode ReadStartMode(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const StartMode mode = StartModeOf(arguments, qEnvironmentVariable("DBUS_STARTER_BUS_TYPE"),
                                       qEnvironmentVariable("DBUS_STARTER_ADDRESS"));
    unsetenv("DBUS_STARTER_BUS_TYPE");
    unsetenv("DBUS_STARTER_ADDRESS");
    return mode;
}

QString StartAutomation(const StartMode& mode) {
    QDBusConnection connection =
        mode.starterAddress.isEmpty()
            ? QDBusConnection::sessionBus()
            : QDBusConnection::connectToBus(mode.starterAddress, kConnectionName);
    if (!connection.isConnected()) {
        const QString reason = connection.lastError().message();
        return reason.isEmpty() ? QString("no session bus") : reason;
    }
    // The server lives as long as the process.
    auto* server = new AutomationServer(connection);
    QString reason = server->Start();
    if (reason.isEmpty()) reason = server->RequestName();
    if (!reason.isEmpty()) {
        delete server;
        return reason;
    }
    // The session ended: every client is gone, as if each had left.
    QObject::connect(server, &AutomationServer::Disconnected, server,
                     [server] { server->ReleaseAll(); });
    SetRunningServer(server);
    // The program's end gives the name up before the process goes, and the answers given last
    // (the release that ended it) leave before it.
    ProgramEnding = [server] { server->GiveUpName(); };
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server,
                     [server] { server->EndServing(); });
    // A call that comes while the start-up runs waits for its end.
    server->HoldCallsWhile(StartUpLoadRuns);
    StartUpLoadEnded = [server] { server->ServeHeldCalls(); };
    // A program started for a client serves nothing else: it ends when nothing is left.
    EndWhenUnused(*server);
    return {};
}

}  // namespace automation
