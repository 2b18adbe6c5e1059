// FocusControl as other clients meet it: the command-line client, the star found and the
// System chosen, settings written and refused, a start whose settings store another program
// holds locked, and another program's driver (the fixture: FocusControlEndToEnd.h).

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <memory>

#include "common/Registry.h"
#include "platform/ascom/Focuser.h"
#include "platform/ascom/KestravaFocuser.h"
#include "platform/ascom/Profile.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"
#include "platform/win/StoreFile.h"
#include "tests/automation/FocusControlEndToEnd.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SimulatorUser.h"
#include "tests/support/TestFiles.h"

using namespace focuscontrolendtoend;

namespace {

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

TEST_F(FocusControlEndToEnd,
       AStartUnderAOneKilobyteFileSizeLimitServesAClientAndLeavesNoTemporary) {
    // A quota's or a container's limit on every file the program writes, set before it
    // starts, with the limit's signal as a program finds it (it ends the process): the stores
    // and the System file are larger, so every save of them is refused.
    auto* kestrava = new QProcess;
    children << kestrava;
    kestrava->setProcessEnvironment(bus->Environment());
    kestrava->setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        kvtest::LimitFileSize(0, 1024);
    });
    kestrava->start(kvtest::KestravaExecutable(), {});
    ASSERT_TRUE(kestrava->waitForStarted(kProgramStartMs));
    const auto pid = static_cast<uint32_t>(kestrava->processId());
    kvtest::WaitUntil(
        [&] { return bus->OwnerPid(kName) == pid || kestrava->state() == QProcess::NotRunning; },
        kProgramStartMs);
    ASSERT_EQ(kestrava->state(), QProcess::Running)
        << "ended by signal " << kestrava->exitCode() << " (crashed "
        << (kestrava->exitStatus() == QProcess::CrashExit) << ")";
    ASSERT_EQ(bus->OwnerPid(kName), pid);

    const QString path = Create();
    ASSERT_FALSE(path.isEmpty());
    const QDBusMessage position = Call(path, "get_Position");
    EXPECT_EQ(position.type(), QDBusMessage::ReplyMessage) << position.errorMessage().toStdString();
    EXPECT_EQ(kestrava->state(), QProcess::Running);
    // Every refused save has removed its temporary file (one under way goes in a moment).
    auto temporaries = [] {
        QStringList found;
        QDirIterator it(QDir::homePath(), {"*.saving-*"}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    };
    EXPECT_TRUE(kvtest::WaitUntil([&] { return temporaries().isEmpty(); }, 5000))
        << temporaries().join("\n").toStdString();
}

// What a program that ended while it wrote the stores leaves (a crash or a power cut between
// making a lock file and writing it): their lock files, empty. The next start takes them over at
// once, serves its client, and every setting written is kept.
TEST_F(FocusControlEndToEnd, EmptyStoreLocksADeadProgramLeftHoldUpNoStartAndNoSetting) {
    const QString config = win::PlatformConfigFolder();
    QStringList locks;
    for (const char* store : {"registry.json", "profile.json"}) {
        locks << config + "/" + store + ".lock";
        kvtest::WriteBytes(locks.back(), "");
        QFile lock(locks.back());
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    const QString path = Create();
    ASSERT_FALSE(path.isEmpty());
    const QString logs = QDir::homePath() + "/night/logs";
    const QDBusMessage put = kvtest::CallLong(
        client, kvtest::ServerCall(path, kFocusControl, "put_SavedLogPath", {logs}));
    EXPECT_EQ(put.type(), QDBusMessage::ReplyMessage) << put.errorMessage().toStdString();
    EXPECT_TRUE(kvtest::ReadBytes(config + "/profile.json").contains("\"" + logs.toUtf8() + "\""));
    EXPECT_FALSE(kvtest::ProgramLogText().contains("Could not write"))
        << kvtest::ProgramLogText().toStdString();
    for (const QString& lock : locks) EXPECT_FALSE(QFile::exists(lock)) << lock.toStdString();
}

// A returning user who loads the telescope at start, with one stored, while another program
// that is alive holds the settings store's lock (one that hangs in a write). Every write of the
// start waits for it, the pop-ups' too, and the telescope window's tick comes while the stored
// telescope is being linked: the start links it, answers the client and runs on.
TEST_F(FocusControlEndToEnd, AStoreLockHeldByALiveProgramLetsTheStartLinkTheStoredTelescope) {
    {
        ascom::Profile settings;
        settings.SetDeviceType("Focuser");
        settings.WriteValue(kProgramDriverId, "LoadTelescopeAtStart", "True");
        settings.WriteValue(kProgramDriverId, "MyTelescopeID", "ScopeSim.Telescope");
    }
    QLockFile hung(win::PlatformConfigFolder() + "/profile.json.lock");
    ASSERT_TRUE(hung.tryLock(0));
    const QString path = Create();
    ASSERT_FALSE(path.isEmpty()) << kvtest::ProgramLogText().toStdString();
    const uint32_t pid = bus->OwnerPid(kName);
    ASSERT_NE(pid, 0u);
    const QDBusMessage position = Call(path, "get_Position");
    EXPECT_EQ(position.type(), QDBusMessage::ReplyMessage) << position.errorMessage().toStdString();
    EXPECT_TRUE(kvtest::ProcessAlive(pid));
    const QString log = kvtest::ProgramLogText();
    EXPECT_TRUE(log.contains("Telescope Telescope Simulator is connected")) << log.toStdString();
    EXPECT_FALSE(log.contains("Telescope link failed")) << log.toStdString();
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
