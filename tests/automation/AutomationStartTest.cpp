// The start mode: which starts are the bus's for a client, and which bus the server joins.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <vector>

#include "automation/AutomationStart.h"

using namespace automation;

namespace {

constexpr const char* kBus = "unix:path=/tmp/kestrava-test-bus,guid=0123";

// The starter variables as a case sets them; both are put back afterwards.
class StartModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedType_ = Saved("DBUS_STARTER_BUS_TYPE");
        savedAddress_ = Saved("DBUS_STARTER_ADDRESS");
    }
    void TearDown() override {
        Restore("DBUS_STARTER_BUS_TYPE", savedType_);
        Restore("DBUS_STARTER_ADDRESS", savedAddress_);
    }
    static void Starter(const char* type, const char* address) {
        Restore("DBUS_STARTER_BUS_TYPE", type ? std::optional<QByteArray>(type) : std::nullopt);
        Restore("DBUS_STARTER_ADDRESS",
                address ? std::optional<QByteArray>(address) : std::nullopt);
    }
    static StartMode Read(QStringList arguments) {
        arguments.prepend("/usr/bin/kestrava");
        std::vector<QByteArray> texts;
        for (const QString& a : arguments) texts.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& t : texts) argv.push_back(t.data());
        argv.push_back(nullptr);
        return ReadStartMode(static_cast<int>(texts.size()), argv.data());
    }

  private:
    static std::optional<QByteArray> Saved(const char* name) {
        if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
        return qgetenv(name);
    }
    static void Restore(const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    std::optional<QByteArray> savedType_, savedAddress_;
};

// Every program that a bus-started program starts (a launcher, a terminal) inherits the
// starter variables: only the activation file's argument makes a start one for a client.
TEST_F(StartModeTest, OnlyTheActivationArgumentMakesAStartOneForAClient) {
    struct Row {
        const char* what;
        QStringList arguments;
        const char* type;
        const char* address;
        bool forAutomation;
        QString bus;  // "": the session bus
    } rows[] = {
        {"the bus's start", {"--automation"}, "session", kBus, true, kBus},
        {"a user's start from a program the bus started", {}, "session", kBus, false, kBus},
        {"a user's start from a terminal", {}, nullptr, nullptr, false, ""},
        {"the argument without starter variables", {"--automation"}, nullptr, nullptr, true, ""},
        {"other arguments", {"-platform", "offscreen"}, "session", kBus, false, kBus},
        {"the argument among others",
         {"-platform", "offscreen", "--automation"},
         "session",
         kBus,
         true,
         kBus},
        {"an argument that only resembles it", {"--automation=1"}, "session", kBus, false, kBus},
        {"a start by the system bus", {"--automation"}, "system", kBus, true, ""},
        {"an empty starter address", {"--automation"}, "session", "", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Starter(row.type, row.address);
        const StartMode mode = Read(row.arguments);
        EXPECT_EQ(mode.forAutomation, row.forAutomation);
        EXPECT_EQ(mode.starterAddress, row.bus);
        // Programs this one starts do not inherit them.
        EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_STARTER_BUS_TYPE"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_STARTER_ADDRESS"));
    }
}

}  // namespace
