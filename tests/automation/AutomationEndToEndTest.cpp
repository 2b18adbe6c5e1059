// The automation server as clients meet it: the real kestrava on a private session bus whose
// only service folder holds the build's activation file, in a home of a returning user; the
// test process is the client, with gdbus as a client process of its own.

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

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
    // A kestrava started by the test as a user starts it.
    QProcess* StartKestrava(const QProcessEnvironment& env) {
        auto* p = new QProcess;
        started << p;
        p->setProcessEnvironment(env);
        p->start(kvtest::KestravaExecutable(), {});
        EXPECT_TRUE(p->waitForStarted(kProgramStartMs));
        return p;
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
