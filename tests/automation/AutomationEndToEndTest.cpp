// The automation server as clients meet it: the real kestrava on a private session bus whose
// only service folder holds the build's activation file, in a home of a returning user; the
// test process is the client, with gdbus as a client process of its own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <limits>
#include <memory>

#include "automation/ClientCounting.h"
#include "common/Registry.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Profile.h"
#include "platform/sim/FocuserSim.h"
#include "tests/support/PrivateBus.h"

namespace {

constexpr int kProgramStartMs = 60000;
constexpr const char* kName = "org.kestrava.Kestrava";

class AutomationEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ReturningUser();
        bus = std::make_unique<kvtest::PrivateBus>(kvtest::BuildServiceFolder());
        ASSERT_TRUE(bus->IsRunning());
        client = bus->Connect("client");
    }
    void TearDown() override {
        for (QProcess* p : started) {
            bus->NoteProcess(static_cast<uint32_t>(p->processId()));
        }
        bus->EndPrograms();
        for (QProcess* p : started) {
            p->waitForFinished(5000);
            delete p;
        }
        bus.reset();
    }

    // A previous run's settings: no start asks anything.
    static void ReturningUser() {
        ascom::RegisterPlatform();
        ascom::Profile p;
        p.SetDeviceType("Focuser");
        p.Register(kProgramDriverId, "Kestrava Focuser Hub");
        p.WriteValue(kProgramDriverId, "MyFocuserID", sim::kFocusSimProgId);
        p.WriteValue(kProgramDriverId, "ImagingSoftware", "MaxIm");
    }

    QDBusMessage Factory(QDBusConnection& c, const char* member, const QVariant& argument) {
        return kvtest::CallLong(
            c, kvtest::ServerCall("/org/kestrava/Kestrava", "org.kestrava.Kestrava.Factory", member,
                                  {argument}));
    }
    QString Create(QDBusConnection& c, const QString& classId) {
        const QDBusMessage reply = Factory(c, "Create", classId);
        if (reply.type() != QDBusMessage::ReplyMessage) return reply.errorName();
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }
    QDBusMessage Release(QDBusConnection& c, const QString& path) {
        return Factory(c, "Release", QVariant::fromValue(QDBusObjectPath(path)));
    }
    QString Position(const QString& path) {
        return kvtest::CallLong(client, kvtest::ServerCall(path, "org.kestrava.Kestrava.Focuser",
                                                           "get_Position"))
            .errorName();
    }
    // A kestrava started by the test as a user starts it (or, with the activation file's
    // argument and the starter variables, as the bus starts it).
    QProcess* StartKestrava(const QProcessEnvironment& env, const QStringList& arguments = {}) {
        auto* p = new QProcess;
        started << p;
        p->setProcessEnvironment(env);
        p->start(kvtest::KestravaExecutable(), arguments);
        EXPECT_TRUE(p->waitForStarted(kProgramStartMs));
        return p;
    }

    // The environment of a program that this bus started, or that inherited the starter
    // variables from one the bus started.
    QProcessEnvironment StarterEnvironment() const {
        QProcessEnvironment env = bus->Environment();
        env.insert("DBUS_STARTER_BUS_TYPE", "session");
        env.insert("DBUS_STARTER_ADDRESS", bus->Address());
        return env;
    }
    // What the program wrote on its standard error, read until the predicate holds or the
    // program ends.
    static QString ErrorOutputUntil(QProcess* p, const std::function<bool(const QString&)>& holds) {
        QString said;
        kvtest::WaitUntil(
            [&] {
                said += QString::fromUtf8(p->readAllStandardError());
                return holds(said) || p->state() == QProcess::NotRunning;
            },
            kProgramStartMs);
        return said + QString::fromUtf8(p->readAllStandardError());
    }

    std::unique_ptr<kvtest::PrivateBus> bus;
    QDBusConnection client{QString()};
    QList<QProcess*> started;
};

TEST_F(AutomationEndToEnd, ActivationStartsOneProgramThatServesEveryClassUntilReleased) {
    EXPECT_EQ(Create(client, "Kestrava.FocusControl"), "/org/kestrava/Kestrava/FocusControl/1");
    const uint32_t pid = bus->OwnerPid(kName);
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(bus->ActivatedPrograms("kestrava"), QList<uint32_t>{pid});

    QDBusConnection other = bus->Connect("other");
    EXPECT_EQ(Create(other, "Kestrava.FocusControl"), "/org/kestrava/Kestrava/FocusControl/2");
    EXPECT_EQ(Create(client, "Kestrava.Focuser"), "/org/kestrava/Kestrava/Focuser/1");
    EXPECT_EQ(Create(client, "Kestrava.Telescope"), "/org/kestrava/Kestrava/Telescope/1");
    EXPECT_EQ(Create(client, "Kestrava.Rate"), "/org/kestrava/Kestrava/Rate/1");
    EXPECT_EQ(Create(client, "Kestrava.Camera"), "org.freedesktop.DBus.Error.InvalidArgs");

    // Only its creator releases an object; afterwards its path answers nobody.
    EXPECT_EQ(Release(other, "/org/kestrava/Kestrava/Focuser/1").errorName(),
              "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(Position("/org/kestrava/Kestrava/Focuser/1"), "");  // answered
    EXPECT_EQ(Release(client, "/org/kestrava/Kestrava/Focuser/1").type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(Position("/org/kestrava/Kestrava/Focuser/1"),
              "org.freedesktop.DBus.Error.UnknownObject");

    // Still the one program, running with no window for its clients.
    EXPECT_EQ(bus->OwnerPid(kName), pid);
    EXPECT_EQ(bus->ActivatedPrograms("kestrava"), QList<uint32_t>{pid});
}

TEST_F(AutomationEndToEnd, AClientProcessThatEndsWithoutReleasingLeavesNoObject) {
    QProcess gdbus;
    gdbus.setProcessEnvironment(bus->Environment());
    gdbus.start("gdbus",
                {"call", "--session", "--dest", kName, "--object-path", "/org/kestrava/Kestrava",
                 "--method", "org.kestrava.Kestrava.Factory.Create", "Kestrava.Focuser"});
    ASSERT_TRUE(gdbus.waitForFinished(kProgramStartMs));
    const QString printed = QString::fromUtf8(gdbus.readAllStandardOutput());
    EXPECT_EQ(printed.trimmed(), "(objectpath '/org/kestrava/Kestrava/Focuser/1',)");
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            return Position("/org/kestrava/Kestrava/Focuser/1") ==
                   "org.freedesktop.DBus.Error.UnknownObject";
        },
        1000));
}

TEST_F(AutomationEndToEnd, AProgramTheUserStartedOwnsTheNameAndClientsReachIt) {
    QProcess* kestrava = StartKestrava(bus->Environment());
    const auto pid = static_cast<uint32_t>(kestrava->processId());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return bus->OwnerPid(kName) == pid; }, kProgramStartMs));
    EXPECT_EQ(Create(client, "FocusControl"), "/org/kestrava/Kestrava/FocusControl/1");
    EXPECT_EQ(bus->OwnerPid(kName), pid);
    EXPECT_TRUE(bus->ActivatedPrograms("kestrava").isEmpty());
}

TEST_F(AutomationEndToEnd, WithoutASessionBusTheProgramStartsAndSaysSo) {
    QProcessEnvironment env = bus->Environment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrava-test-bus");
    QProcess* kestrava = StartKestrava(env);
    QString said;
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            said += QString::fromUtf8(kestrava->readAllStandardError());
            return said.contains("Automation server not available: ");
        },
        kProgramStartMs))
        << said.toStdString();
    EXPECT_EQ(kestrava->state(), QProcess::Running);
}

// The bus starts a second program when a client's call reaches it just before the user's
// program owns the name: that copy finds the user's, says so and ends, and the user's serves.
TEST_F(AutomationEndToEnd, ACopyStartedForAClientWhileAnotherRunsEndsAndTheOtherServes) {
    QProcess* users = StartKestrava(bus->Environment());
    const auto pid = static_cast<uint32_t>(users->processId());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return bus->OwnerPid(kName) == pid; }, kProgramStartMs));
    QProcess* copy = StartKestrava(StarterEnvironment(), {"--automation"});
    const QString said = ErrorOutputUntil(copy, [](const QString&) { return false; });
    EXPECT_EQ(copy->state(), QProcess::NotRunning);
    EXPECT_TRUE(
        said.contains("Kestrava is already running: this copy, started for an "
                      "automation client, ends; the running one serves the clients"))
        << said.toStdString();
    EXPECT_EQ(bus->OwnerPid(kName), pid);
    EXPECT_EQ(Create(client, "Rate"), "/org/kestrava/Kestrava/Rate/1");
}

// The program that holds the instance lock, played by the test process itself: a lock file of
// a running process, taken the given time ago.
class LockHolder {
  public:
    explicit LockHolder(qint64 takenMsAgo) : lock_(Path()) {
        lock_.setStaleLockTime(0);
        EXPECT_TRUE(lock_.tryLock(0));
        TakenMsAgo(takenMsAgo);
    }
    static QString Path() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/kestrava.lock"; }
    void TakenMsAgo(qint64 ms) {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addMSecs(-ms),
                                     QFileDevice::FileModificationTime));
    }

  private:
    QLockFile lock_;
};

constexpr const char* kNotOnThisBus =
    "Kestrava is already running, but not on this session bus (it was started without one, or "
    "on another): it cannot serve this client; close it, and the next call starts it here";

// The user's program runs without this session bus (or on another). The copy the bus starts
// for a client finds its lock and cannot serve: it answers the client at once with the reason,
// instead of ending without a word and leaving the call to wait for its whole timeout.
TEST_F(AutomationEndToEnd, ACopyStartedForAClientOfABusTheRunningProgramIsNotOnAnswersAtOnce) {
    LockHolder running(3600 * 1000);
    QDBusConnection other = bus->Connect("other");
    const auto create = [](QDBusConnection& c) {
        return c.asyncCall(
            kvtest::ServerCall("/org/kestrava/Kestrava", "org.kestrava.Kestrava.Factory", "Create",
                               {QString("Kestrava.FocusControl")}),
            kProgramStartMs);
    };
    // Two clients whose calls wait for the same start.
    const QDBusPendingCall first = create(client);
    const QDBusPendingCall second = create(other);
    for (const QDBusPendingCall& call : {first, second}) {
        const QDBusMessage reply = kvtest::Await(call, kProgramStartMs);
        EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.ServiceUnknown");
        EXPECT_EQ(reply.errorMessage().toStdString(), kNotOnThisBus);
    }
    // The copy has gone and left the name free; each new call is answered so again.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return bus->ActivatedPrograms("kestrava").isEmpty(); },
                                  kProgramStartMs));
    EXPECT_EQ(bus->OwnerPid(kName), 0u);
    EXPECT_EQ(Create(client, "Rate"), "org.freedesktop.DBus.Error.ServiceUnknown");
}

// A user's program takes the lock just before the name. A copy the bus started for a call that
// came between the two waits for that program to own the name: the call is that program's, and
// the copy neither answers it nor takes the name.
TEST_F(AutomationEndToEnd,
       ACopyStartedWhileTheRunningProgramIsAboutToTakeTheNameLeavesTheCallToIt) {
    LockHolder starting(0);
    const QDBusPendingCall call = client.asyncCall(
        kvtest::ServerCall("/org/kestrava/Kestrava", "org.kestrava.Kestrava.Factory", "Create",
                           {QString("Rate")}),
        kProgramStartMs);
    // The copy runs; the lock stays just taken meanwhile.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            starting.TakenMsAgo(0);
            return !bus->ActivatedPrograms("kestrava").isEmpty();
        },
        kProgramStartMs));
    // The user's program now owns the name and serves.
    struct Serving : QDBusVirtualObject {
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
            c.send(m.createReply(QVariant::fromValue(QDBusObjectPath("/served/by/the/user"))));
            return true;
        }
    } serving;
    QDBusConnection users = bus->Connect("users");
    ASSERT_TRUE(
        users.registerVirtualObject("/org/kestrava/Kestrava", &serving, QDBusConnection::SubPath));
    ASSERT_TRUE(users.registerService(kName));
    const QDBusMessage reply = kvtest::Await(call, kProgramStartMs);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).value<QDBusObjectPath>().path(), "/served/by/the/user");
    EXPECT_TRUE(kvtest::WaitUntil([&] { return bus->ActivatedPrograms("kestrava").isEmpty(); },
                                  kProgramStartMs));
    EXPECT_EQ(bus->OwnerPid(kName), static_cast<uint32_t>(QCoreApplication::applicationPid()));
    users.unregisterObject("/org/kestrava/Kestrava", QDBusConnection::UnregisterTree);
    bus->Disconnect("users");
}

// ---- the program's life with its clients ----

// kestrava-automation as a client process on the private bus.
class ProgramLife : public AutomationEndToEnd {
  protected:
    int RunTool(const QStringList& arguments, uint32_t& programPid) {
        QProcess tool;
        tool.setProcessEnvironment(bus->Environment());
        tool.start(kvtest::AutomationClientExecutable(), arguments);
        EXPECT_TRUE(tool.waitForStarted(kProgramStartMs));
        // The program the tool's call started, seen while the tool runs.
        kvtest::WaitUntil(
            [&] {
                if (programPid == 0) programPid = bus->OwnerPid(kName);
                return tool.state() == QProcess::NotRunning;
            },
            kProgramStartMs);
        if (programPid) bus->NoteProcess(programPid);
        return tool.exitCode();
    }
    static QString LogText() {
        QString text;
        QDirIterator it(QDir::homePath(), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
};

TEST_F(ProgramLife, AProgramStartedForTheToolEndsAfterItsLastClient) {
    for (const char* cls : {"FocusControl", "Focuser"}) {
        SCOPED_TRACE(cls);
        uint32_t pid = 0;
        // The tool succeeds only with the answer of a program started for it.
        EXPECT_EQ(RunTool({cls}, pid), 0);
        // On a busy machine the whole life of that program can fall between two looks at the
        // bus, so its process is checked only when it was seen: the name must be released.
        EXPECT_TRUE(kvtest::WaitUntil(
            [&] { return bus->OwnerPid(kName) == 0 && (pid == 0 || !kvtest::ProcessAlive(pid)); },
            20000));
    }
    // The FocusControl loaded the main window, which is the program's start-up.
    EXPECT_TRUE(LogText().contains("PinPoint")) << LogText().toStdString();
}

TEST_F(ProgramLife, AClientThatLeavesWhileHoldingAFocusControlEndsTheProgram) {
    QDBusConnection holder = bus->Connect("holder");
    EXPECT_EQ(Create(holder, "FocusControl"), "/org/kestrava/Kestrava/FocusControl/1");
    const uint32_t pid = bus->OwnerPid(kName);
    ASSERT_NE(pid, 0u);
    // The client's connection ends as when its process is killed.
    holder = QDBusConnection(QString());
    bus->Disconnect("holder");
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, 20000));
}

TEST_F(ProgramLife, AProgramStartedForAClientEndsWhenTheSessionBusEnds) {
    QDBusConnection holder = bus->Connect("holder");
    EXPECT_EQ(Create(holder, "FocusControl"), "/org/kestrava/Kestrava/FocusControl/1");
    const uint32_t pid = bus->OwnerPid(kName);
    ASSERT_NE(pid, 0u);
    bus->NoteProcess(pid);
    // No client leaves the bus: the bus itself ends, and with it every client.
    bus->EndDaemon();
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, 20000));
}

// One call over 63 MiB once left the program's connection unread for good: no call was served
// any more, and the program started for its client never saw that client leave.
TEST_F(ProgramLife, AHundredMegabyteCallLeavesTheProgramServingAndItEndsAfterItsClient) {
    QDBusConnection first = bus->Connect("first");
    ASSERT_EQ(Create(first, "Focuser"), "/org/kestrava/Kestrava/Focuser/1");
    const uint32_t pid = bus->OwnerPid(kName);
    ASSERT_NE(pid, 0u);
    bus->NoteProcess(pid);
    const QString status = Create(client, "FocusControl");
    ASSERT_EQ(status, "/org/kestrava/Kestrava/FocusControl/1");
    {
        // Refused for its size, or for its signature.
        const QString text(100'000'000, QChar('k'));
        auto call = [&](const QDBusMessage& message) {
            return kvtest::Await(first.asyncCall(message, std::numeric_limits<int>::max()), 120000);
        };
        const QDBusMessage refused[] = {
            call(kvtest::ServerCall("/org/kestrava/Kestrava", "org.kestrava.Kestrava.Factory",
                                    "Create", {text})),
            call(kvtest::ServerCall("/org/kestrava/Kestrava/Focuser/1",
                                    "org.kestrava.Kestrava.Focuser", "Move", {text})),
        };
        EXPECT_EQ(refused[0].errorName().toStdString(),
                  "org.freedesktop.DBus.Error.LimitsExceeded");
        EXPECT_EQ(refused[1].errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs");
    }
    const QDBusMessage calls[] = {
        kvtest::ServerCall("/org/kestrava/Kestrava", "org.freedesktop.DBus.Peer", "Ping"),
        kvtest::ServerCall(status, "org.kestrava.Kestrava.FocusControl", "get_FocusAsyncStatus"),
    };
    for (const QDBusMessage& call : calls) {
        SCOPED_TRACE(call.member().toStdString());
        const QDBusMessage reply = kvtest::Await(client.asyncCall(call), 1000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(Release(client, status).type(), QDBusMessage::ReplyMessage);
    // Its first client leaves: the program started for it ends.
    first = QDBusConnection(QString());
    bus->Disconnect("first");
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, 20000));
}

// A program started for a client ends when it has no object of any class left to serve, after
// a short grace for a client about to make one: one that served only a Rate, one that a single
// call started (an introspection, a call on a stale object), one whose bus was lost.
TEST_F(ProgramLife, AProgramStartedForAClientWithNoObjectToServeEnds) {
    const QString factory = "/org/kestrava/Kestrava";
    enum class Then { Stay, LoseBus };
    struct Row {
        const char* what;
        std::function<void(QDBusConnection&)> calls;  // the first one starts the program
        Then then;
    } rows[] = {
        {"a Rate released",
         [&](QDBusConnection& c) {
             const QString rate = Create(c, "Kestrava.Rate");
             EXPECT_EQ(rate, "/org/kestrava/Kestrava/Rate/1");
             EXPECT_EQ(Release(c, rate).type(), QDBusMessage::ReplyMessage);
         },
         Then::Stay},
        {"an introspection",
         [&](QDBusConnection& c) {
             EXPECT_EQ(kvtest::CallLong(
                           c, kvtest::ServerCall(factory, "org.freedesktop.DBus.Introspectable",
                                                 "Introspect"))
                           .type(),
                       QDBusMessage::ReplyMessage);
         },
         Then::Stay},
        {"a call on a stale object",
         [&](QDBusConnection& c) {
             EXPECT_EQ(kvtest::CallLong(
                           c, kvtest::ServerCall("/org/kestrava/Kestrava/Focuser/7",
                                                 "org.kestrava.Kestrava.Focuser", "get_Position"))
                           .errorName(),
                       "org.freedesktop.DBus.Error.UnknownObject");
         },
         Then::Stay},
        {"a Rate held when the bus is lost",
         [&](QDBusConnection& c) {
             EXPECT_EQ(Create(c, "Kestrava.Rate"), "/org/kestrava/Kestrava/Rate/1");
         },
         Then::LoseBus},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        client = QDBusConnection(QString());
        bus = std::make_unique<kvtest::PrivateBus>(kvtest::BuildServiceFolder());
        ASSERT_TRUE(bus->IsRunning());
        QDBusConnection c = bus->Connect("row");
        row.calls(c);
        const uint32_t pid = bus->OwnerPid(kName);
        ASSERT_NE(pid, 0u);
        bus->NoteProcess(pid);
        if (row.then == Then::LoseBus) bus->EndDaemon();
        EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, 20000));
        c = QDBusConnection(QString());
        bus->Disconnect("row");
    }
}

// No focuser chosen: the start-up that the creation runs asks for one (a FocusControl's main
// window; a Telescope's telescope window, which loads the main window first). Its client
// leaves while the chooser waits: the end of the unused program after its grace closes the
// chooser, and the release of the object then made, which nobody takes, ends the program.
TEST_F(ProgramLife, AClientGoneWhileItsCreateWaitsOnTheFocuserChooserEndsTheProgram) {
    // The grace, then the rest of the start-up and the shut-down.
    const int boundMs = int(automation::kUnusedGraceSeconds * 1000) + 5000;
    for (const char* cls : {"FocusControl", "Telescope"}) {
        SCOPED_TRACE(cls);
        client = QDBusConnection(QString());
        bus = std::make_unique<kvtest::PrivateBus>(kvtest::BuildServiceFolder());
        ASSERT_TRUE(bus->IsRunning());
        ascom::Profile p;
        p.SetDeviceType("Focuser");
        p.WriteValue(kProgramDriverId, "MyFocuserID", "");
        // The earlier rows' programs wrote to the same log.
        const qsizetype startUps = LogText().count("System is ");
        QDBusConnection c = bus->Connect("leaver");
        c.asyncCall(kvtest::ServerCall("/org/kestrava/Kestrava", "org.kestrava.Kestrava.Factory",
                                       "Create", {QString(cls)}),
                    std::numeric_limits<int>::max());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return LogText().count("System is ") > startUps; },
                                      kProgramStartMs));
        const uint32_t pid = bus->OwnerPid(kName);
        ASSERT_NE(pid, 0u);
        bus->NoteProcess(pid);
        c = QDBusConnection(QString());
        bus->Disconnect("leaver");
        EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, boundMs));
    }
}

// A launcher or terminal that the bus started passes its starter variables on to the
// programs it starts: the user's start from it is still the user's, with its main window (its
// load is the start-up the log shows), and does not end for want of clients.
TEST_F(ProgramLife, AUserStartThatInheritedTheStarterVariablesIsTheUsers) {
    QProcess* kestrava = StartKestrava(StarterEnvironment());
    const auto pid = static_cast<uint32_t>(kestrava->processId());
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] { return LogText().contains("PinPoint") || !kvtest::ProcessAlive(pid); },
        kProgramStartMs));
    EXPECT_TRUE(LogText().contains("PinPoint")) << LogText().toStdString();
    EXPECT_EQ(bus->OwnerPid(kName), pid);
}

// A runtime folder that cannot take the instance lock tells nothing of another instance: the
// program started for a client says so, serves it and ends after it, as any other does.
TEST_F(ProgramLife, AProgramThatCannotHaveTheInstanceLockServesAndEndsAfterItsClient) {
    const QString lock = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/kestrava.lock";
    // The runtime folder is the run's: the next case finds it as it was.
    struct RemovedAfterwards {
        QString folder;
        ~RemovedAfterwards() { QDir(folder).removeRecursively(); }
    } removed{lock};
    QFile::remove(lock);  // left by an earlier case's program, which was ended by a signal
    ASSERT_TRUE(QDir().mkpath(lock));  // no lock file can be made in its place
    QProcess* kestrava = StartKestrava(StarterEnvironment(), {"--automation"});
    const auto pid = static_cast<uint32_t>(kestrava->processId());
    const QString said = ErrorOutputUntil(
        kestrava, [](const QString& s) { return s.contains("Instance lock not available: "); });
    EXPECT_TRUE(said.contains("Instance lock not available: " + lock)) << said.toStdString();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return bus->OwnerPid(kName) == pid; }, kProgramStartMs));
    EXPECT_EQ(Create(client, "FocusControl"), "/org/kestrava/Kestrava/FocusControl/1");
    EXPECT_EQ(Release(client, "/org/kestrava/Kestrava/FocusControl/1").type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, 20000));
}

// The release that ends a program started for its client is answered once the program has
// given up its name: the client's next call, sent at once, makes the bus start a fresh program
// (its objects are numbered from 1 again), which serves it.
TEST_F(ProgramLife, ACreateSentRightAfterTheReleaseThatEndsTheProgramIsServedByAFreshOne) {
    for (const char* cls : {"Focuser", "FocusControl"}) {
        SCOPED_TRACE(cls);
        const QString first = QString("/org/kestrava/Kestrava/%1/1").arg(cls);
        ASSERT_EQ(Create(client, cls).toStdString(), first.toStdString());
        const uint32_t ending = bus->OwnerPid(kName);
        ASSERT_NE(ending, 0u);
        bus->NoteProcess(ending);
        ASSERT_EQ(Release(client, first).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(Create(client, cls).toStdString(), first.toStdString());
        const uint32_t fresh = bus->OwnerPid(kName);
        EXPECT_NE(fresh, ending);
        bus->NoteProcess(fresh);
        EXPECT_EQ(Release(client, first).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(kvtest::WaitUntil(
            [&] { return !kvtest::ProcessAlive(ending) && !kvtest::ProcessAlive(fresh); }, 20000));
    }
}

TEST_F(ProgramLife, AProgramTheUserStartedKeepsRunningAndMakesASecondFocusControlWait) {
    QProcess* kestrava = StartKestrava(bus->Environment());
    const auto pid = static_cast<uint32_t>(kestrava->processId());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return bus->OwnerPid(kName) == pid; }, kProgramStartMs));
    uint32_t seen = 0;
    EXPECT_EQ(RunTool({"FocusControl"}, seen), 0);
    // Its main window is open: a new FocusControl answers after 5 s.
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(Create(client, "FocusControl"), "/org/kestrava/Kestrava/FocusControl/2");
    EXPECT_GE(elapsed.elapsed(), 5000);
    EXPECT_EQ(Release(client, "/org/kestrava/Kestrava/FocusControl/2").type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(Create(client, "Rate"), "/org/kestrava/Kestrava/Rate/1");
    EXPECT_TRUE(kvtest::ProcessAlive(pid));
}

}  // namespace
