#pragma once
// The fixture of FocusControl's operations as clients meet them: the real kestrava activated
// on a private bus, in the home of a user of the Simulator System with the simulated focuser
// and MaxIm, focusing on the simulated sky. The test process is one client,
// kestrava-automation in a child process another. The runs take real time (seconds each), so
// the cases are shared by two programs that run side by side.

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <memory>

#include "tests/support/PrivateBus.h"
#include "tests/support/SimulatorUser.h"

namespace focuscontrolendtoend {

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

}  // namespace focuscontrolendtoend
