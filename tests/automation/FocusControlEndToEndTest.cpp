// FocusControl's operations as clients meet them: the real kestrava activated on a private
// bus, in the home of a user of the Simulator System with the simulated focuser and MaxIm,
// focusing on the simulated sky. The test process is one client, kestrava-automation in a
// child process another. The runs take real time (seconds each).

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <memory>

#include "platform/ascom/Focuser.h"
#include "platform/ascom/KestravaFocuser.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SimulatorUser.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr int kProgramStartMs = 60000;
constexpr int kFocusRunMs = 180000;
constexpr const char* kName = "org.kestrava.Kestrava";
constexpr const char* kFocusControl = "org.kestrava.Kestrava.FocusControl";

class FocusControlEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        bus = std::make_unique<kvtest::PrivateBus>(kvtest::BuildServiceFolder());
        ASSERT_TRUE(bus->IsRunning());
        ASSERT_TRUE(kvtest::SeedSimulatorUser(*bus, 0.5));
        client = bus->Connect("client");
    }
    void TearDown() override {
        for (QProcess* p : children) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        bus->EndPrograms();
        bus.reset();
    }

    QString Create() {
        const QDBusMessage reply = kvtest::CallLong(
            client, kvtest::ServerCall("/org/kestrava/Kestrava", "org.kestrava.Kestrava.Factory",
                                       "Create", {"FocusControl"}));
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }
    QDBusMessage Call(const QString& path, const char* member) {
        return kvtest::CallLong(client, kvtest::ServerCall(path, kFocusControl, member));
    }
    int Status(const QString& path) {
        const QDBusMessage reply = Call(path, "get_FocusAsyncStatus");
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toInt()
                                                          : -100;
    }
    // kestrava-automation as a client process of its own.
    QProcess* Tool(const QStringList& arguments) {
        auto* tool = new QProcess;
        children << tool;
        tool->setProcessEnvironment(bus->Environment());
        tool->start(kvtest::AutomationClientExecutable(), arguments);
        EXPECT_TRUE(tool->waitForStarted(kProgramStartMs));
        return tool;
    }
    static bool Finish(QProcess* tool) {
        return kvtest::WaitUntil([&] { return tool->state() == QProcess::NotRunning; },
                                 kFocusRunMs);
    }
    // The focus runs begun so far in this home (the cases of one process share it), and the
    // wait for the next one to begin.
    static int RunsBegun() {
        return static_cast<int>(kvtest::ProgramLogText().count("Focus exposures will be"));
    }
    static bool RunUnderWay(int runsBefore) {
        return kvtest::WaitUntil([&] { return RunsBegun() > runsBefore; }, kFocusRunMs);
    }
    // Serves events for the given real milliseconds.
    static void Pause(int ms) {
        QElapsedTimer t;
        t.start();
        kvtest::WaitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    }

    std::unique_ptr<kvtest::PrivateBus> bus;
    QDBusConnection client{QString()};
    QList<QProcess*> children;
};

TEST_F(FocusControlEndToEnd, AnAsynchronousFocusRunIsPolledToItsEndAndASecondStartIsBusy) {
    const QString path = Create();
    ASSERT_FALSE(path.isEmpty());
    const QDBusMessage started = Call(path, "FocusAsync");
    ASSERT_EQ(started.type(), QDBusMessage::ReplyMessage) << started.errorMessage().toStdString();
    EXPECT_TRUE(started.arguments().value(0).toBool());

    // Another client starts while the run goes on: refused.
    QProcess* other = Tool({"FocusControl", "FocusAsync"});
    QList<int> seen;
    QElapsedTimer elapsed;
    elapsed.start();
    int status = -1;
    while (status == -1 && elapsed.elapsed() < kFocusRunMs) {
        Pause(200);
        status = Status(path);
        if (seen.isEmpty() || seen.last() != status) seen << status;
    }
    EXPECT_EQ(seen, (QList<int>{-1, 1}));
    ASSERT_TRUE(Finish(other));
    EXPECT_EQ(other->exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(other->readAllStandardError()).trimmed(),
              "org.kestrava.Kestrava.Error.Busy: 0x80040403 Kestrava: Busy with another "
              "operation");
    EXPECT_TRUE(kvtest::ProgramLogText().contains("Focusing Completed"));
}

TEST_F(FocusControlEndToEnd, ASynchronousFocusStoppedByAnotherClientsHaltFails) {
    const QString path = Create();
    ASSERT_FALSE(path.isEmpty());
    const int runsBefore = RunsBegun();
    QDBusMessage call = kvtest::ServerCall(path, kFocusControl, "Focus");
    QDBusPendingCall pending = client.asyncCall(call, kFocusRunMs);
    // Halt once the run is under way (the other client's object takes 5 s to be made).
    ASSERT_TRUE(RunUnderWay(runsBefore));
    QProcess* halter = Tool({"FocusControl", "Halt"});
    const QDBusMessage reply = kvtest::Await(pending, kFocusRunMs);
    EXPECT_EQ(reply.errorName(), "org.kestrava.Kestrava.Error.OperationStopped");
    EXPECT_EQ(reply.errorMessage(), "0x80040401 Kestrava: Operation stopped by operator");
    ASSERT_TRUE(Finish(halter));
    EXPECT_EQ(halter->exitCode(), 0);
    EXPECT_EQ(Status(path), 0);
    EXPECT_TRUE(kvtest::ProgramLogText().contains("Operation stopped by operator"));
}

TEST_F(FocusControlEndToEnd, TheOnlyClientKilledDuringItsFocusEndsTheRunAndTheProgram) {
    const int runsBefore = RunsBegun();
    QProcess* focuser = Tool({"FocusControl", "Focus"});
    ASSERT_TRUE(RunUnderWay(runsBefore));
    const uint32_t pid = bus->OwnerPid(kName);
    ASSERT_NE(pid, 0u);
    bus->NoteProcess(pid);
    ::kill(static_cast<pid_t>(focuser->processId()), SIGKILL);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, kFocusRunMs));
    const QString log = kvtest::ProgramLogText();
    EXPECT_EQ(log.count("Stopping operation because Kestrava is being terminated"), 1);
    // The next start loads the System file and the settings without a damaged-file report.
    ASSERT_FALSE(Create().isEmpty());
    const QString all = kvtest::ProgramLogText();
    EXPECT_GT(all.count("System is Simulator"), log.count("System is Simulator"));
    EXPECT_FALSE(all.contains("damaged", Qt::CaseInsensitive)) << all.toStdString();
}

TEST_F(FocusControlEndToEnd, TheCommandLineClientFocusesAndPrintsTrue) {
    QProcess* tool = Tool({"FocusControl", "Focus"});
    ASSERT_TRUE(Finish(tool));
    EXPECT_EQ(tool->exitCode(), 0) << tool->readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(tool->readAllStandardOutput()).trimmed(), "True");
    EXPECT_TRUE(kvtest::ProgramLogText().contains("Focusing Completed"));
}

TEST_F(FocusControlEndToEnd, AClientReadsTheStarItFoundMovesTheFocuserAndChoosesASystem) {
    QProcess* missing =
        Tool({"FocusControl", "put_SystemFileName=" + QDir::homePath() + "/No/Such.ini"});
    ASSERT_TRUE(Finish(missing));
    EXPECT_EQ(missing->exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(missing->readAllStandardError()).trimmed(),
              "org.kestrava.Kestrava.Error.SystemFileNotFound: 0x80040405 Kestrava: Specified "
              "file does not exist");
    // The program the tool started ends after it; the next client starts another.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return bus->OwnerPid(kName) == 0; }, kProgramStartMs));

    const QString path = Create();
    ASSERT_FALSE(path.isEmpty());
    auto value = [&](const char* member, const QVariantList& arguments = {}) {
        const QDBusMessage reply =
            kvtest::CallLong(client, kvtest::ServerCall(path, kFocusControl, member, arguments));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << member << ": " << reply.errorMessage().toStdString();
        return reply.arguments().value(0);
    };
    EXPECT_TRUE(value("FindStar").toBool());
    const double x = value("get_StarXCenter").toDouble(), y = value("get_StarYCenter").toDouble();
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);
    EXPECT_LT(x, 8192);
    EXPECT_LT(y, 8192);
    const double focused = value("get_HalfFluxDiameter").toDouble();
    EXPECT_GT(focused, 0);
    const int position = value("get_Position").toInt();
    // Out of focus far enough to see, near enough that the star is still found (the
    // Simulator System's V-curve rises 0.2 pixels of diameter per step).
    value("Move", {position + 150});
    EXPECT_EQ(value("get_Position").toInt(), position + 150);
    EXPECT_TRUE(value("FindStar").toBool());
    EXPECT_GT(value("get_HalfFluxDiameter").toDouble(), focused);
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]+\\.[0-9]+$")
                    .match(value("get_Version").toString())
                    .hasMatch());
}

TEST_F(FocusControlEndToEnd, AFocuserClientMovesTheProgramsFocuser) {
    ASSERT_FALSE(Create().isEmpty());  // the program with its main window and focuser
    const QDBusMessage created = kvtest::CallLong(
        client, kvtest::ServerCall("/org/kestrava/Kestrava", "org.kestrava.Kestrava.Factory",
                                   "Create", {"Focuser"}));
    const QString hub = created.arguments().value(0).value<QDBusObjectPath>().path();
    ASSERT_FALSE(hub.isEmpty()) << created.errorMessage().toStdString();
    auto call = [&](QDBusConnection& c, const char* member, const QVariantList& arguments = {}) {
        return kvtest::CallLong(
            c, kvtest::ServerCall(hub, "org.kestrava.Kestrava.Focuser", member, arguments));
    };
    EXPECT_EQ(call(client, "put_Link", {true}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(client, "Move", {500}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(call(client, "get_IsMoving").arguments().value(0).toBool());
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] { return !call(client, "get_IsMoving").arguments().value(0).toBool(); }, 60000));
    EXPECT_EQ(call(client, "get_Position").arguments().value(0).toInt(), 500);
    EXPECT_EQ(call(client, "get_StepSize").type(), QDBusMessage::ReplyMessage);
    const QDBusMessage tempComp = call(client, "put_TempComp", {true});
    EXPECT_EQ(tempComp.errorName(), "org.kestrava.Kestrava.Error.TempCompNotAvailable");
    EXPECT_EQ(tempComp.errorMessage(),
              "0x8004040C Kestrava: Focuser temperature compensation not available");
    // Another client is served while the first one's WaitForSec waits.
    QDBusPendingCall waiting = client.asyncCall(
        kvtest::ServerCall(hub, "org.kestrava.Kestrava.Focuser", "WaitForSec", {5.0}), -1);
    Pause(500);
    QDBusConnection other = bus->Connect("other");
    QElapsedTimer served;
    served.start();
    EXPECT_EQ(call(other, "get_Position").arguments().value(0).toInt(), 500);
    EXPECT_LT(served.elapsed(), 4000);
    EXPECT_EQ(kvtest::Await(waiting, 20000).type(), QDBusMessage::ReplyMessage);
}

// The first hub object of a program started for it leaves the main window unloaded; the
// hub's first call, whichever it is, loads it and so finds the focuser the settings name.
TEST_F(FocusControlEndToEnd, TheFirstCallOnTheFirstFocuserOfAProgramStartedForItFindsTheFocuser) {
    for (const char* first : {"get_Position", "Move"}) {
        SCOPED_TRACE(first);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return bus->OwnerPid(kName) == 0; }, kProgramStartMs));
        const int failuresBefore =
            static_cast<int>(kvtest::ProgramLogText().count("Focuser link failed"));
        const QDBusMessage created = kvtest::CallLong(
            client, kvtest::ServerCall("/org/kestrava/Kestrava", "org.kestrava.Kestrava.Factory",
                                       "Create", {"Focuser"}));
        const QString hub = created.arguments().value(0).value<QDBusObjectPath>().path();
        ASSERT_FALSE(hub.isEmpty()) << created.errorMessage().toStdString();
        auto call = [&](const char* member, const QVariantList& arguments = {}) {
            return kvtest::CallLong(client, kvtest::ServerCall(hub, "org.kestrava.Kestrava.Focuser",
                                                               member, arguments));
        };
        if (QString(first) == "Move") {
            const QDBusMessage moved = call("Move", {5200});
            EXPECT_EQ(moved.type(), QDBusMessage::ReplyMessage)
                << moved.errorMessage().toStdString();
            EXPECT_TRUE(kvtest::WaitUntil(
                [&] { return !call("get_IsMoving").arguments().value(0).toBool(); }, 60000));
            EXPECT_EQ(call("get_Position").arguments().value(0).toInt(), 5200);
        } else {
            const QDBusMessage read = call("get_Position");
            ASSERT_EQ(read.type(), QDBusMessage::ReplyMessage) << read.errorMessage().toStdString();
            EXPECT_GT(read.arguments().value(0).toInt(), 0);
            EXPECT_EQ(read.arguments().value(0).toInt(),
                      call("get_Position").arguments().value(0).toInt());
        }
        EXPECT_EQ(kvtest::ProgramLogText().count("Focuser link failed"), failuresBefore);
        kvtest::CallLong(
            client, kvtest::ServerCall("/org/kestrava/Kestrava", "org.kestrava.Kestrava.Factory",
                                       "Release", {QVariant::fromValue(QDBusObjectPath(hub))}));
    }
}

TEST_F(FocusControlEndToEnd, SettingsAClientWritesReachTheNextFocusRunAndAWordStoredFailsTheRead) {
    // The test's own object keeps the program up between the tool's calls and after them.
    const QString path = Create();
    ASSERT_FALSE(path.isEmpty());
    auto call = [&](const char* member, const QVariantList& arguments = {}) {
        return kvtest::CallLong(client, kvtest::ServerCall(path, kFocusControl, member, arguments));
    };
    EXPECT_EQ(call("put_Exposure", {2.0}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call("get_Exposure").arguments().value(0).toDouble(), 2.0);
    EXPECT_EQ(call("put_FocusConvergenceEnable", {true}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call("put_FocusConvergenceSteps", {3}).type(), QDBusMessage::ReplyMessage);
    // Enough for the simulated star at 0.5 s, so that the run keeps the client's exposure.
    EXPECT_EQ(call("put_DimStarDetectionMinimumFlux", {1000}).type(), QDBusMessage::ReplyMessage);

    const int runsBefore = RunsBegun();
    QProcess* tool = Tool({"FocusControl", "put_Exposure=0.5", "get_Exposure", "FocusAsync"});
    ASSERT_TRUE(Finish(tool));
    EXPECT_EQ(tool->exitCode(), 0) << tool->readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(tool->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"0.5", "True"}));
    ASSERT_TRUE(RunUnderWay(runsBefore));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Status(path) != -1; }, kFocusRunMs));
    const QString log = kvtest::ProgramLogText();
    EXPECT_TRUE(log.contains("Focus exposures will be 0.50 sec")) << log.toStdString();
    EXPECT_TRUE(
        QRegularExpression("(^|\n)[^\n]*Using convergence: Steps = 3 ").match(log).hasMatch())
        << log.toStdString();

    // A word where the System file holds a number.
    const QString system = QDir::homePath() + "/Documents/Kestrava/Simulator.ini";
    QFile file(system);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(file.readAll());
    file.close();
    text.remove(QRegularExpression("(?m)^FocusRoutineMaxHFD *=[^\r\n]*\r?\n"));
    text.replace("[Config]\r\n", "[Config]\r\nFocusRoutineMaxHFD=wide\r\n");
    ASSERT_TRUE(text.contains("FocusRoutineMaxHFD=wide"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toLatin1());
    file.close();
    const QDBusMessage read = call("get_FocusRoutineMaxHFD");
    EXPECT_EQ(read.errorName(), "org.kestrava.Kestrava.Error.Failed");
    EXPECT_EQ(read.errorMessage(), "0x0000000D Kestrava: Type mismatch");
}

TEST_F(FocusControlEndToEnd, ASettingTheFullDiskRefusesFailsTheCallAndLeavesTheSystemFile) {
    // The System file made the largest file the program writes, and the program given a
    // file-size limit of its size once its start-up is over: a disk with no room for the file
    // to grow.
    const QString system = QDir::homePath() + "/Documents/Kestrava/Simulator.ini";
    const QByteArray seeded = kvtest::ReadBytes(system);
    ASSERT_FALSE(seeded.isEmpty());
    struct Restore {
        QString path;
        QByteArray bytes;
        ~Restore() { kvtest::WriteBytes(path, bytes); }
    } restore{system, seeded};
    QByteArray notes = "[Notes]\r\n";
    for (int i = 0; i < 4000; ++i)
        notes += "Note" + QByteArray::number(i) + "=kept byte for byte by a failed save\r\n";
    kvtest::WriteBytes(system, notes + seeded);

    auto* kestrava = new QProcess;
    children << kestrava;
    kestrava->setProcessEnvironment(bus->Environment());
    kestrava->setChildProcessModifier([] { kvtest::IgnoreFileSizeSignal(); });
    kestrava->start(kvtest::KestravaExecutable(), {});
    ASSERT_TRUE(kestrava->waitForStarted(kProgramStartMs));
    const auto pid = static_cast<uint32_t>(kestrava->processId());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return bus->OwnerPid(kName) == pid; }, kProgramStartMs));
    // The object is made once the start-up is over, which may have written the file.
    const QString path = Create();
    ASSERT_FALSE(path.isEmpty());
    auto call = [&](const char* member, const QVariantList& arguments = {}) {
        return kvtest::CallLong(client, kvtest::ServerCall(path, kFocusControl, member, arguments));
    };
    const QByteArray before = kvtest::ReadBytes(system);
    ASSERT_TRUE(before.startsWith(notes));
    ASSERT_TRUE(
        kvtest::LimitFileSize(static_cast<pid_t>(pid), static_cast<uint64_t>(before.size())));
    const QString refused = "Could not write to file " + system;
    const qsizetype refusedBefore = kvtest::ProgramLogText().count(refused);

    // "FocusRoutineMaxHFD = 6.0" becomes "FocusRoutineMaxHFD=7.0625": one byte more.
    const QDBusMessage put = call("put_FocusRoutineMaxHFD", {7.0625});
    EXPECT_EQ(put.errorName(), "org.kestrava.Kestrava.Error.Failed");
    EXPECT_EQ(put.errorMessage(), "0x0000004B Kestrava: Path/File access error");
    EXPECT_EQ(kvtest::ReadBytes(system), before);
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] { return kvtest::ProgramLogText().count(refused) > refusedBefore; }, 5000))
        << kvtest::ProgramLogText().toStdString();
    // The program goes on with the file as it was.
    const QDBusMessage read = call("get_FocusRoutineMaxHFD");
    ASSERT_EQ(read.type(), QDBusMessage::ReplyMessage) << read.errorMessage().toStdString();
    EXPECT_EQ(read.arguments().value(0).toDouble(), 6.0);
    EXPECT_TRUE(QDir(QFileInfo(system).path())
                    .entryList({"Simulator.ini?*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(FocusControlEndToEnd, AnExposureStoppedByHaltLeavesNothingTheNextOnesTakeAsTheirOwn) {
    const QString path = Create();
    ASSERT_FALSE(path.isEmpty());
    auto call = [&](const char* member, const QVariantList& arguments = {}) {
        return kvtest::CallLong(client, kvtest::ServerCall(path, kFocusControl, member, arguments));
    };
    auto value = [&](const char* member, const QVariantList& arguments = {}) {
        const QDBusMessage reply = call(member, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << member << ": " << reply.errorMessage().toStdString();
        return reply.arguments().value(0);
    };
    // Exposures and settling longer than a camera or a mount is asked for are refused.
    value("put_Exposure", {1.0});
    value("put_Exposure", {1e308});
    EXPECT_EQ(value("get_Exposure").toDouble(), 1.0);
    const double solve = value("get_AcquireStarSolveExposure").toDouble();
    value("put_AcquireStarSolveExposure", {1e300});
    EXPECT_EQ(value("get_AcquireStarSolveExposure").toDouble(), solve);
    const int settle = value("get_AcquireStarSettleTime").toInt();
    value("put_AcquireStarSettleTime", {QVariant::fromValue<qint16>(32767)});
    EXPECT_EQ(value("get_AcquireStarSettleTime").toInt(), settle);

    // The star's flux in a 1 s exposure.
    ASSERT_TRUE(value("FindStar").toBool());
    ASSERT_TRUE(value("SingleExpose").toBool());
    const int flux = value("get_TotalFlux").toInt();
    ASSERT_GT(flux, 0);

    // A short exposure, then the longest one a client may ask for, stopped by Halt while the
    // camera exposes (the client does not wait for the stopped command's answer).
    value("put_Exposure", {0.11});
    ASSERT_TRUE(value("SingleExpose").toBool());
    value("put_Exposure", {3600.0});
    const QDBusPendingCall stopped =
        client.asyncCall(kvtest::ServerCall(path, kFocusControl, "SingleExpose"), kFocusRunMs);
    Pause(2000);
    const int measuredBefore = static_cast<int>(kvtest::ProgramLogText().count("Single Exp. HFD"));
    EXPECT_EQ(call("Halt").type(), QDBusMessage::ReplyMessage);

    // The next exposures find the star and measure it where the search found it, about as
    // bright as before; each measurement is one of theirs (the search measures once more, after
    // it).
    value("put_Exposure", {1.0});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(value("FindStar").toBool());
        const double x = value("get_StarXCenter").toDouble();
        const double y = value("get_StarYCenter").toDouble();
        ASSERT_TRUE(value("SingleExpose").toBool());
        EXPECT_NEAR(value("get_StarXCenter").toDouble(), x, 3);
        EXPECT_NEAR(value("get_StarYCenter").toDouble(), y, 3);
        // The sky's seeing and the star's drift change a flux from run to run; an exposure
        // that measured another's frame is off by far more than that.
        const int total = value("get_TotalFlux").toInt();
        EXPECT_GT(total, flux / 3);
        EXPECT_LT(total, flux * 3);
    }
    EXPECT_EQ(kvtest::Await(stopped, kFocusRunMs).errorName(),
              "org.kestrava.Kestrava.Error.OperationStopped");
    const QString log = kvtest::ProgramLogText();
    EXPECT_EQ(log.count("Single Exp. HFD") - measuredBefore, 4) << log.toStdString();
}

// Another program's driver, made through the platform's factory as Brindlecourt makes it: it
// starts the program, drives its focuser and gets the hub's errors; dropped, the program it
// started ends. One case only: the process's session bus is the first one it connects to.
TEST_F(FocusControlEndToEnd, AnotherProgramsDriverStartsDrivesAndEndsTheProgram) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().toUtf8());
    ascom::RegisterKestravaFocuserDriver();
    auto make = [] { return vb::CreateObject<ascom::IFocuser>(ascom::kKestravaFocuserProgId); };
    ASSERT_EQ(bus->OwnerPid(kName), 0u);
    uint32_t pid = 0;
    try {
        auto focuser = make();
        pid = bus->OwnerPid(kName);
        ASSERT_NE(pid, 0u);
        bus->NoteProcess(pid);
        focuser->SetLink(true);
        focuser->Move(600);
        EXPECT_TRUE(kvtest::WaitUntil([&] { return !focuser->IsMoving(); }, 60000));
        EXPECT_EQ(focuser->Position(), 600);
        try {
            focuser->SetTempComp(true);
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(static_cast<uint32_t>(e.Number()), 0x8004040Cu);
            EXPECT_EQ(e.Source(), "Kestrava");
            EXPECT_EQ(e.Description(), "Focuser temperature compensation not available");
        }
    } catch (const vb::VbError& e) {
        FAIL() << e.Number() << " " << e.Source() << ": " << e.Description();
    }
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, kProgramStartMs));
    EXPECT_EQ(bus->OwnerPid(kName), 0u);

    // A program that ended under its driver: the driver's calls fail, and dropping it starts
    // no other program (one would have no such object, and wait for clients for ever).
    auto focuser = make();
    const uint32_t second = bus->OwnerPid(kName);
    ASSERT_NE(second, 0u);
    bus->NoteProcess(second);
    ::kill(static_cast<pid_t>(second), SIGKILL);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(second); }, 10000));
    try {
        focuser->Position();
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Source(), ascom::kKestravaFocuserProgId);
    }
    focuser.reset();
    EXPECT_EQ(bus->OwnerPid(kName), 0u);
    EXPECT_TRUE(bus->ActivatedPrograms("kestrava").isEmpty());
}

}  // namespace
