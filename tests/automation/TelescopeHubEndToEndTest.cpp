// The telescope hub as clients meet it: the real kestrava activated on a private bus, in the
// home of a user of the Simulator System, over the simulated telescope it chooses by default.
// The test process is the client; one case drives the hub through the platform's driver
// factory as Brindlecourt does. Slews take real time (the simulated mount moves 3 degrees a
// second).

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ascom/KestravaTelescope.h"
#include "platform/ascom/Telescope.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SimulatorUser.h"

namespace {

constexpr int kSlewMs = 120000;
constexpr int kProgramEndMs = 60000;
constexpr const char* kName = "org.kestrava.Kestrava";
constexpr const char* kFactoryPath = "/org/kestrava/Kestrava";
constexpr const char* kFactory = "org.kestrava.Kestrava.Factory";
constexpr const char* kTelescope = "org.kestrava.Kestrava.Telescope";

// A place on the meridian at the altitude given, for a site's latitude and sidereal time.
struct Place {
    double raHours;
    double decDeg;
};
Place OnTheMeridian(double latitudeDeg, double siderealHours, double altitudeDeg) {
    const double towardsPole = 90 - altitudeDeg;
    const double dec =
        latitudeDeg - towardsPole >= -90 ? latitudeDeg - towardsPole : latitudeDeg + towardsPole;
    return {siderealHours, dec};
}

class TelescopeHubEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        bus = std::make_unique<kvtest::PrivateBus>(kvtest::BuildServiceFolder());
        ASSERT_TRUE(bus->IsRunning());
        ASSERT_TRUE(kvtest::SeedSimulatorUser(*bus, 0.5));
        client = bus->Connect("client");
    }
    void TearDown() override {
        bus->EndPrograms();
        bus.reset();
    }

    static QString Create(QDBusConnection& c, const char* classId) {
        const QDBusMessage reply =
            kvtest::CallLong(c, kvtest::ServerCall(kFactoryPath, kFactory, "Create", {classId}));
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }
    static QDBusMessage Call(QDBusConnection& c, const QString& path, const char* member,
                             const QVariantList& arguments = {}) {
        return kvtest::CallLong(c, kvtest::ServerCall(path, kTelescope, member, arguments));
    }
    // A member's value, failing the case when it fails.
    static QVariant Value(QDBusConnection& c, const QString& path, const char* member,
                          const QVariantList& arguments = {}) {
        const QDBusMessage reply = Call(c, path, member, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << member << ": " << reply.errorMessage().toStdString();
        return reply.arguments().value(0);
    }
    // A place 30 degrees high where the program's telescope is.
    static Place ThirtyDegreesHigh(QDBusConnection& c, const QString& scope) {
        return OnTheMeridian(Value(c, scope, "get_SiteLatitude").toDouble(),
                             Value(c, scope, "get_SiderealTime").toDouble(), 30);
    }
    // Serves events for the given real milliseconds.
    static void Pause(int ms) {
        QElapsedTimer t;
        t.start();
        kvtest::WaitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    }

    std::unique_ptr<kvtest::PrivateBus> bus;
    QDBusConnection client{QString()};
};

TEST_F(TelescopeHubEndToEnd, AClientSlewsAndPollsWhileAnotherClientsFocusControlIsServed) {
    const QString scope = Create(client, "Telescope");
    ASSERT_FALSE(scope.isEmpty());
    EXPECT_EQ(Call(client, scope, "put_Connected", {true}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(Value(client, scope, "get_Connected").toBool());
    const QString date = Value(client, scope, "get_UTCDate").toString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(date)
                    .hasMatch())
        << date.toStdString();
    EXPECT_LT(
        std::abs(
            QDateTime::fromString(date, Qt::ISODateWithMs).secsTo(QDateTime::currentDateTimeUtc())),
        60);

    const Place target = ThirtyDegreesHigh(client, scope);
    ASSERT_EQ(Call(client, scope, "SlewToCoordinatesAsync", {target.raHours, target.decDeg}).type(),
              QDBusMessage::ReplyMessage);
    // Another client makes a FocusControl and reads through it while the first one polls.
    QDBusConnection other = bus->Connect("other");
    QDBusPendingCall created = other.asyncCall(
        kvtest::ServerCall(kFactoryPath, kFactory, "Create", {"FocusControl"}), INT_MAX);
    std::optional<QDBusPendingCall> version;
    const auto otherDone = [&] { return version && version->isFinished(); };
    int pollsWhileTheOtherWaited = 0;
    bool slewing = true;
    QElapsedTimer elapsed;
    elapsed.start();
    while ((slewing || !otherDone()) && elapsed.elapsed() < kSlewMs) {
        slewing = Value(client, scope, "get_Slewing").toBool();
        if (!otherDone()) ++pollsWhileTheOtherWaited;
        if (created.isFinished() && !version) {
            const QString control =
                created.reply().arguments().value(0).value<QDBusObjectPath>().path();
            ASSERT_FALSE(control.isEmpty()) << created.reply().errorMessage().toStdString();
            version = other.asyncCall(
                kvtest::ServerCall(control, "org.kestrava.Kestrava.FocusControl", "get_Version"));
        }
        Pause(100);
    }
    EXPECT_FALSE(slewing);
    ASSERT_TRUE(otherDone());
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]+\\.[0-9]+$")
                    .match(version->reply().arguments().value(0).toString())
                    .hasMatch())
        << version->reply().errorMessage().toStdString();
    EXPECT_GT(pollsWhileTheOtherWaited, 0);
    EXPECT_NEAR(Value(client, scope, "get_RightAscension").toDouble(), target.raHours, 1e-4);
    EXPECT_NEAR(Value(client, scope, "get_Declination").toDouble(), target.decDeg, 1e-3);
    EXPECT_NEAR(Value(client, scope, "get_Altitude").toDouble(), 30, 0.5);
}

// A client that leaves while its synchronous slew runs loses only the reply: the slew goes on
// as the driver runs it, and its object is released, so that the program ends with its other
// client's release.
TEST_F(TelescopeHubEndToEnd, AClientLeavingDuringASynchronousSlewLosesOnlyItsReply) {
    QDBusConnection leaver = bus->Connect("leaver");
    const QString leavers = Create(leaver, "Telescope");
    ASSERT_FALSE(leavers.isEmpty());
    const uint32_t pid = bus->OwnerPid(kName);
    ASSERT_NE(pid, 0u);
    bus->NoteProcess(pid);
    const QString scope = Create(client, "Telescope");
    ASSERT_FALSE(scope.isEmpty());
    EXPECT_EQ(Call(client, scope, "put_Connected", {true}).type(), QDBusMessage::ReplyMessage);
    // Far enough to take seconds.
    const Place start = ThirtyDegreesHigh(client, scope);
    Call(client, scope, "SyncToCoordinates", {start.raHours, start.decDeg});
    const Place target{std::fmod(start.raHours + 2, 24), start.decDeg + 20};
    leaver.asyncCall(kvtest::ServerCall(leavers, kTelescope, "SlewToCoordinates",
                                        {target.raHours, target.decDeg}),
                     INT_MAX);
    ASSERT_TRUE(
        kvtest::WaitUntil([&] { return Value(client, scope, "get_Slewing").toBool(); }, kSlewMs));
    leaver = QDBusConnection(QString());
    bus->Disconnect("leaver");
    // The object is gone at once; the slew goes on to its end.
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            return Call(client, leavers, "get_Connected").errorName() ==
                   "org.freedesktop.DBus.Error.UnknownObject";
        },
        10000));
    EXPECT_TRUE(Value(client, scope, "get_Slewing").toBool());
    EXPECT_TRUE(
        kvtest::WaitUntil([&] { return !Value(client, scope, "get_Slewing").toBool(); }, kSlewMs));
    EXPECT_NEAR(Value(client, scope, "get_RightAscension").toDouble(), target.raHours, 1e-4);
    EXPECT_NEAR(Value(client, scope, "get_Declination").toDouble(), target.decDeg, 1e-3);
    // The last client's release ends the program that the first one's call started.
    EXPECT_EQ(
        kvtest::CallLong(client, kvtest::ServerCall(kFactoryPath, kFactory, "Release",
                                                    {QVariant::fromValue(QDBusObjectPath(scope))}))
            .type(),
        QDBusMessage::ReplyMessage);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, kProgramEndMs));
}

// The only client leaving during its slew: the program started for it shuts down, and its
// process ends once the driver's call, which the shut-down's release of the telescope does not
// cut short, has returned.
TEST_F(TelescopeHubEndToEnd, TheOnlyClientLeavingDuringASynchronousSlewEndsTheProgram) {
    QDBusConnection leaver = bus->Connect("leaver");
    const QString scope = Create(leaver, "Telescope");
    ASSERT_FALSE(scope.isEmpty());
    const uint32_t pid = bus->OwnerPid(kName);
    ASSERT_NE(pid, 0u);
    bus->NoteProcess(pid);
    EXPECT_EQ(Call(leaver, scope, "put_Connected", {true}).type(), QDBusMessage::ReplyMessage);
    const Place start = ThirtyDegreesHigh(leaver, scope);
    Call(leaver, scope, "SyncToCoordinates", {start.raHours, start.decDeg});
    leaver.asyncCall(kvtest::ServerCall(scope, kTelescope, "SlewToCoordinates",
                                        {std::fmod(start.raHours + 2, 24), start.decDeg + 20}),
                     INT_MAX);
    Pause(2000);
    leaver = QDBusConnection(QString());
    bus->Disconnect("leaver");
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, kProgramEndMs));
}

// Another program's driver, made by the platform's factory as Brindlecourt makes it. The only
// case that uses this process's session bus (Qt keeps the first one it connects to).
TEST_F(TelescopeHubEndToEnd, AnotherProgramsDriverDrivesTheProgramsTelescope) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().toUtf8());
    ascom::RegisterKestravaTelescopeDriver();
    uint32_t pid = 0;
    {
        auto scope = vb::CreateObject<ascom::ITelescope>(ascom::kKestravaTelescopeProgId);
        pid = bus->OwnerPid(kName);
        ASSERT_NE(pid, 0u);
        bus->NoteProcess(pid);
        scope->SetConnected(true);
        EXPECT_EQ(scope->Connected(), std::optional<bool>(true));
        EXPECT_EQ(scope->Name(), "Telescope Simulator-Kestrava");
        // The position the program's own hub gives another client.
        const QString direct = Create(client, "Telescope");
        EXPECT_NEAR(scope->RightAscension(), Value(client, direct, "get_RightAscension").toDouble(),
                    1e-4);
        EXPECT_NEAR(scope->Declination(), Value(client, direct, "get_Declination").toDouble(),
                    1e-3);
        kvtest::CallLong(client,
                         kvtest::ServerCall(kFactoryPath, kFactory, "Release",
                                            {QVariant::fromValue(QDBusObjectPath(direct))}));
        const Place target = OnTheMeridian(scope->SiteLatitude(), scope->SiderealTime(), 30);
        scope->SlewToCoordinates(target.raHours, target.decDeg);
        EXPECT_FALSE(*scope->Slewing());
        EXPECT_NEAR(scope->RightAscension(), target.raHours, 1e-4);
        EXPECT_NEAR(scope->Declination(), target.decDeg, 1e-3);
        EXPECT_EQ(scope->TrackingRates(), std::vector<int32_t>{0});
        EXPECT_TRUE(scope->AxisRates(0).empty());  // the simulated mount moves no axis alone
        try {
            scope->SlewToCoordinates(25, 0);
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(static_cast<uint32_t>(e.Number()), 0x80020009u);
            EXPECT_EQ(e.Source(), "ScopeSim.Telescope");
            EXPECT_EQ(e.Description(), "Coordinates out of range");
        }
    }
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, kProgramEndMs));
}

}  // namespace
