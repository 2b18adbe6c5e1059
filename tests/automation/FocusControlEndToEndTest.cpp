// FocusControl's focus runs as clients meet them, started, polled, halted and ended by their
// clients, and a Focuser client of the same program (the fixture: FocusControlEndToEnd.h).

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <memory>

#include "tests/automation/FocusControlEndToEnd.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SimulatorUser.h"

using namespace focuscontrolendtoend;

namespace {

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

}  // namespace
