/*
 * Runs a private D-Bus session daemon for tests, along with helpers that talk over it. The
 * constructor writes a config into a fresh temporary folder, starts dbus-daemon with it and reads
 * the bus address the daemon prints. Connect, Environment and ActivatedPrograms use that address
 * until EndDaemon clears it. Programs found on the bus are ended on request or on destruction,
 * before the connections, the daemon and the config folder go. The free functions poll with a
 * running event loop, wait on pending calls within a bound, build calls to the Kestrava service
 * and split its error texts.
 */
#include "tests/support/PrivateBus.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <climits>

namespace kvtest {

namespace {
// Bounds both the daemon's start and the reading of its address line.
constexpr int kDaemonStartMs = 10000;
// Applies to each wait, after SIGTERM and again after SIGKILL, so EndProcess may take up to 10 s.
constexpr int kProgramEndMs = 5000;
// Where the telescope of a program the bus starts points, right ascension in hours: a field
// whose brightest star stands well inside the frame.
constexpr const char* kPointingRaHours = "9.8";

// The folder name joins the pid with a per-process counter, e.g. kvbus-4321-1 then kvbus-4321-2,
// so several buses in one process never share a folder. With an empty serviceFolder, a "services"
// subfolder is used. The return is empty when the file can't be opened.
QString WriteConfig(const QString& serviceFolder) {
    static int made = 0;
    const QString folder = QDir::temp().filePath(
        QString("kvbus-%1-%2").arg(QCoreApplication::applicationPid()).arg(++made));
    QDir().mkpath(folder);
    QString services = serviceFolder;
    if (services.isEmpty()) {
        services = folder + "/services";
        QDir().mkpath(services);
    }
    const QString file = folder + "/session.conf";
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(QString("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                      "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                      "busconfig.dtd\">\n"
                      "<busconfig>\n"
                      "  <type>session</type>\n"
                      "  <keep_umask/>\n"
                      "  <listen>unix:dir=%1</listen>\n"
                      "  <auth>EXTERNAL</auth>\n"
                      "  <servicedir>%2</servicedir>\n"
                      // The session bus's own limits: messages up to the protocol's 128 MiB
                      // pass, as they do on a user's session bus.
                      "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
                      "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
                      "  <limit name=\"max_message_size\">1000000000</limit>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                      "    <allow eavesdrop=\"true\"/>\n"
                      "    <allow own=\"*\"/>\n"
                      "  </policy>\n"
                      "</busconfig>\n")
                  .arg(folder, services)
                  .toUtf8());
    // The config's folder is the one the destructor removes.
    return file;
}

// Does nothing for pid 0 or a process already gone. It asks with SIGTERM first and forces with
// SIGKILL only after 5 s, then returns without reporting the outcome.
void EndProcess(uint32_t pid) {
    if (pid == 0 || !ProcessAlive(pid)) return;
    kill(static_cast<pid_t>(pid), SIGTERM);
    if (WaitUntil([pid] { return !ProcessAlive(pid); }, kProgramEndMs)) return;
    kill(static_cast<pid_t>(pid), SIGKILL);
    WaitUntil([pid] { return !ProcessAlive(pid); }, kProgramEndMs);
}
}  // namespace

QString BuildServiceFolder() {
    return KV_BUILD_SERVICE_FOLDER;
}
QString KestravaExecutable() {
    return KV_KESTRAVA_EXECUTABLE;
}
QString AutomationClientExecutable() {
    return KV_AUTOMATION_CLIENT_EXECUTABLE;
}

PrivateBus::PrivateBus(const QString& serviceFolder) {
    configFile_ = WriteConfig(serviceFolder);
    daemon_.setProgram("dbus-daemon");
    // --nofork keeps the daemon as the tracked child, and --print-address=1 writes the address to
    // stdout, which the loop below reads.
    daemon_.setArguments(
        {"--config-file=" + configFile_, "--nofork", "--nopidfile", "--print-address=1"});
    // The daemon's stderr goes to the test's own stderr, which leaves stdout holding only the
    // address.
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The programs the bus starts see one sky whatever the time of day: a star field that the
    // meridian brings past at some hour would otherwise decide how long their focus runs take.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OBSERVATORY_SIM_POINTING_RA", kPointingRaHours);
    daemon_.setProcessEnvironment(env);
    daemon_.start();
    // If the daemon fails to start, address_ stays empty.
    if (!daemon_.waitForStarted(kDaemonStartMs)) return;
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray line;
    // Reads in 200 ms polls until a full line arrives, 10 s pass or the daemon exits.
    while (!line.contains('\n') && elapsed.elapsed() < kDaemonStartMs &&
           daemon_.state() == QProcess::Running) {
        daemon_.waitForReadyRead(200);
        line += daemon_.readAll();
    }
    address_ = QString::fromUtf8(line).trimmed();
}

// Programs are ended first because EndPrograms asks the still-running bus who owns the Kestrava
// name. The daemon gets 5 s to terminate before it is killed.
PrivateBus::~PrivateBus() {
    EndPrograms();
    for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
    daemon_.terminate();
    if (!daemon_.waitForFinished(kProgramEndMs)) daemon_.kill();
    daemon_.waitForFinished(kProgramEndMs);
    QDir(QFileInfo(configFile_).absolutePath()).removeRecursively();
}

QDBusConnection PrivateBus::Connect(const QString& connectionName) {
    // Names are prefixed with "kvbus-" and remembered in a set, so the destructor drops each one
    // once. A name already connected yields its existing connection.
    connections_.insert("kvbus-" + connectionName);
    return QDBusConnection::connectToBus(address_, "kvbus-" + connectionName);
}

void PrivateBus::Disconnect(const QString& connectionName) {
    QDBusConnection::disconnectFromBus("kvbus-" + connectionName);
}

uint32_t PrivateBus::OwnerPid(const QString& name) {
    QDBusConnection bus = Connect("monitor");
    QDBusConnectionInterface* daemon = bus.interface();
    // Returns 0 when the bus has no interface, the name has no owner or the pid reply is invalid.
    if (!daemon || !daemon->isServiceRegistered(name).value()) return 0;
    const QDBusReply<uint> pid = daemon->servicePid(name);
    return pid.isValid() ? pid.value() : 0;
}

void PrivateBus::EndPrograms() {
    // The current owner of the Kestrava name joins the pids already recorded; the set keeps a pid
    // from being ended twice, and an owner pid of 0 is skipped by EndProcess.
    if (IsRunning()) programs_.insert(OwnerPid("org.kestrava.Kestrava"));
    for (uint32_t pid : programs_) EndProcess(pid);
    programs_.clear();
}

void PrivateBus::EndDaemon() {
    // Killed, not terminated: a daemon told to end still tells each client that the others
    // left, and a lost bus tells nothing.
    daemon_.kill();
    daemon_.waitForFinished(kProgramEndMs);
    // Later calls to Environment or ActivatedPrograms see an empty address.
    address_.clear();
}

QList<uint32_t> PrivateBus::ActivatedPrograms(const QString& executableName) const {
    // The daemon's watcher process leaves its programs to init; a program this bus started
    // holds the bus's address as its starter address in the environment it began with.
    const QByteArray starter = "DBUS_STARTER_ADDRESS=" + address_.toUtf8();
    QList<uint32_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool isPid = false;
        const uint32_t pid = entry.toUInt(&isPid);
        if (!isPid || !ProcessAlive(pid)) continue;
        QFile comm("/proc/" + entry + "/comm");
        QFile environ("/proc/" + entry + "/environ");
        if (!comm.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly)) continue;
        // The kernel keeps only 15 characters of a command name, so "AutomationClientApp" is
        // compared as "AutomationClien".
        if (QString::fromUtf8(comm.readAll()).trimmed() != executableName.left(15)) continue;
        // Environment entries are split on NUL and compared whole, so the address must match
        // exactly.
        if (environ.readAll().split('\0').contains(starter)) found << pid;
    }
    return found;
}

QProcessEnvironment PrivateBus::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    // With no starter address, a program started with this environment is not counted by
    // ActivatedPrograms.
    env.remove("DBUS_STARTER_ADDRESS");
    env.remove("DBUS_STARTER_BUS_TYPE");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

bool WaitUntil(const std::function<bool()>& predicate, int boundMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The predicate is checked before any wait, so a true one returns at once. Each miss runs
    // events for about 20 ms, and false comes only once more than boundMs has passed after a miss.
    while (!predicate()) {
        if (elapsed.elapsed() > boundMs) return false;
        // Let replies and signals in; a short wait for the other process between looks.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QDBusMessage CallLong(QDBusConnection& connection, const QDBusMessage& call) {
    // Blocks with no event processing and an INT_MAX ms timeout, for calls that run long.
    return connection.call(call, QDBus::Block, INT_MAX);
}

QDBusMessage Await(const QDBusPendingCall& pending, int boundMs) {
    QDBusPendingCallWatcher watcher(pending);
    // A call that has already finished skips the loop. Otherwise the loop ends on the reply or
    // after boundMs.
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!watcher.isFinished())
        return QDBusMessage::createError(QDBusError::NoReply, "no reply within the bound");
    return watcher.reply();
}

QDBusMessage ServerCall(const QString& path, const QString& interface, const QString& member,
                        const QVariantList& arguments) {
    // Only built, not sent; the caller chooses how to send it.
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.kestrava.Kestrava", path, interface, member);
    call.setArguments(arguments);
    return call;
}

std::optional<ErrorParts> ParseErrorMessage(const QString& message) {
    // The hex must be eight uppercase digits, and the text after ": " may span lines. E.g.
    // "0x0000002A Focuser: moved" gives 42, "Focuser", "moved".
    static const QRegularExpression form("^0x([0-9A-F]{8}) ([^:]*): (.*)$",
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(message);
    if (!m.hasMatch()) return std::nullopt;
    return ErrorParts{m.captured(1).toUInt(nullptr, 16), m.captured(2), m.captured(3)};
}

bool ProcessAlive(uint32_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    // An unreadable stat means no such process.
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    // The state follows the command's closing parenthesis; a zombie has ended.
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace kvtest
