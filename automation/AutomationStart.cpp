#include "automation/AutomationStart.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <algorithm>
#include <cstdlib>

#include "app/StartUp.h"
#include "app/modGlobal.h"
#include "automation/AutomationServer.h"
#include "automation/ClientCounting.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Wait.h"

namespace automation {

namespace {
constexpr const char* kConnectionName = "kestrava-automation-server";
constexpr const char* kCopyConnectionName = "kestrava-automation-copy";
// How often a copy looks whether the lock's holder has taken the name, milliseconds.
constexpr double kCopyLooksEveryMs = 100;
constexpr const char* kBusInterface = "org.freedesktop.DBus";

QDBusConnection ConnectionFor(const StartMode& mode, const char* name) {
    return mode.starterAddress.isEmpty()
               ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
               : QDBusConnection::connectToBus(mode.starterAddress, name);
}

// Answers every call that reaches the copy with the reason it cannot serve.
class CopyRefusal : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        connection.send(message.createErrorReply(
            QDBusError::errorString(QDBusError::ServiceUnknown), kNotOnThisBus));
        return true;
    }
};
}  // namespace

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
    QDBusConnection connection = mode.starterAddress.isEmpty()
                                     ? QDBusConnection::sessionBus()
                                     : ConnectionFor(mode, kConnectionName);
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

namespace {
CopyAwait AwaitOn(QDBusConnection connection) {
    if (!connection.isConnected()) {
        const QString reason = connection.lastError().message();
        return {CopyOutcome::Refused,
                "Kestrava is already running; this copy, started for an automation client, "
                "cannot reach the client's bus: " +
                    (reason.isEmpty() ? QString("no session bus") : reason)};
    }
    const auto nameHasOwner = [&connection] {
        return CallBusDaemon(connection, kBusInterface, "NameHasOwner", {QString(kServiceName)})
            .arguments()
            .value(0)
            .toBool();
    };
    // The holder takes the name just after the lock; a call that came between the two started
    // this copy, and is the holder's once it owns the name.
    const double startMs = vb::Clock::Instance().NowMs();
    for (;;) {
        if (nameHasOwner()) return {CopyOutcome::Served, {}};
        if (!AnotherInstanceIsRunning()) return {CopyOutcome::InstanceEnded, {}};
        const double waitedMs = vb::Clock::Instance().NowMs() - startMs;
        if (std::max<double>(static_cast<double>(InstanceLockAgeMs()), waitedMs) >= kLockToNameMs)
            break;
        vb::WaitMilliseconds(kCopyLooksEveryMs);
    }
    // The holder serves no client on this bus. The waiting calls come to whoever takes the
    // name, before the bus's answer to that: each is answered with the reason.
    CopyRefusal refusal;
    connection.registerVirtualObject("/", &refusal, QDBusConnection::SubPath);
    constexpr uint kDoNotQueue = 4;
    constexpr uint kPrimaryOwner = 1;
    const QDBusMessage taken = CallBusDaemon(connection, kBusInterface, "RequestName",
                                             {QString(kServiceName), kDoNotQueue});
    const bool owned = taken.arguments().value(0).toUInt() == kPrimaryOwner;
    if (owned) {
        QCoreApplication::sendPostedEvents(&refusal, QEvent::MetaCall);
        // Calls sent to the name meanwhile reach this copy before the bus answers the release.
        CallBusDaemon(connection, kBusInterface, "ReleaseName", {QString(kServiceName)});
        QCoreApplication::sendPostedEvents(&refusal, QEvent::MetaCall);
    }
    connection.unregisterObject("/", QDBusConnection::UnregisterTree);
    // Someone took the name just now: the calls are theirs.
    if (!owned) return {CopyOutcome::Served, {}};
    return {CopyOutcome::Refused, kNotOnThisBus};
}
}  // namespace

CopyAwait AwaitInstanceOnBus(const StartMode& mode) {
    const CopyAwait await = AwaitOn(ConnectionFor(mode, kCopyConnectionName));
    QDBusConnection::disconnectFromBus(kCopyConnectionName);
    return await;
}

}  // namespace automation
