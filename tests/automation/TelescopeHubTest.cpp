// The telescope hub in this process on a private bus, over the simulated telescope: every
// pass-through member against the driver, the driver's errors as the client sees them, the
// exceptions (Connected, Name, DriverInfo, SetupDialog, the window members), the missing
// driver, and Rate.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDateTime>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include "app/frmMain.h"
#include "automation/AutomationErrors.h"
#include "automation/AutomationServer.h"
#include "automation/TelescopeHub.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/CreateObject.h"
#include "telescope/frmTelescope.h"
#include "tests/support/FakeServices.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestClock.h"

using namespace automation;

namespace {

// The D-Bus interface that every hub member is called on; the Rate object in the last test uses
// its own interface instead.
constexpr const char* kInterface = "org.kestrava.Kestrava.Telescope";
// An error number the simulated driver is told to raise; the read test expects this same number
// back in the client's error text, so the hub must pass the driver's number through unchanged.
constexpr int32_t kDriverFault = static_cast<int32_t>(0x80040555);

// One private bus serves the whole suite, while each test gets a fresh simulated observatory,
// telescope window, automation server, client connection and telescope hub object.
class TelescopeHubTest : public ::testing::Test {
  protected:
    // The bus is created once for the suite and shared by every test; SetUp only asserts that it
    // is still running.
    static void SetUpTestSuite() { bus = new kvtest::PrivateBus(); }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    // The order matters: the clock, platform and simulator come first, then the settings and the
    // hub install, then the server and its name, and only then the client. Create("Telescope") at
    // the end needs the server's factory to be on the bus already.
    void SetUp() override {
        ASSERT_TRUE(bus->IsRunning());
        kvtest::StartTestClock();
        ascom::RegisterPlatform();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::ResetObservatory();
        vb::DialogScript::SetScripted(true);
        // The settings point the telescope at the simulator and set the polling rate to zero;
        // ConnectedNameAndDriverInfo reads MyTelescopeID back from here.
        services.settings["MyTelescopeID"] = sim::kScopeSimProgId;
        services.settings["TelescopePollingRate"] = "0";
        vb::Form<frmTelescope>();
        InstallTelescopeHub();
        server = std::make_unique<AutomationServer>(bus->Connect("server"));
        // Start and RequestName return an empty string on success, so any text they return is the
        // failure that the assertion prints.
        ASSERT_EQ(server->Start(), "");
        ASSERT_EQ(server->RequestName(), "");
        client = bus->Connect("client");
        // hub holds the object path the factory returned; every Hub() call is sent to it.
        hub = Create("Telescope");
    }
    // TearDown undoes SetUp so that the next test starts with no driver, no loaded window and no
    // pending timed calls. WithoutADriver… and TheWindowMembers… both assert this at their start.
    void TearDown() override {
        ResetMemberBodies();
        server.reset();
        for (const char* name : {"server", "client"}) bus->Disconnect(name);
        vb::Forms::UnloadAll();
        ResetTelescopeLink();
        sim::ResetObservatory();
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
        objAscomUtil.reset();
    }
    QString Create(const char* cls) {
        const QDBusMessage reply = Call(kFactoryPath, kFactoryInterface, "Create", {cls});
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }
    // The call is sent asynchronously and awaited with the largest timeout, so a synchronous slew
    // served on the server side is never cut off by a D-Bus reply timeout.
    QDBusMessage Call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {}) {
        return kvtest::Await(
            client.asyncCall(kvtest::ServerCall(path, interface, member, arguments),
                             std::numeric_limits<int>::max()));
    }
    QDBusMessage Hub(const QString& member, const QVariantList& arguments = {}) {
        return Call(hub, kInterface, member, arguments);
    }
    // The member's value; the error's message when it failed.
    QVariant Value(const QString& member, const QVariantList& arguments = {}) {
        const QDBusMessage reply = Hub(member, arguments);
        // The "error: " prefix lets a single toString comparison check both values and failures.
        // For example, with no driver the result is "error: 0x0000005B Kestrava: Object variable
        // or With block variable not set".
        if (reply.type() != QDBusMessage::ReplyMessage) return "error: " + reply.errorMessage();
        return reply.arguments().value(0);
    }
    // Links the driver through the program's own connect path, so objTelescopeDriver is the object
    // the hub forwards to; the assertion checks that the link took.
    static void ConnectScope() {
        strTelescopeProgID = sim::kScopeSimProgId;
        ConnectTelescope();
        ASSERT_TRUE(TelescopeIsConnected());
    }
    // Scope gives the simulator's own state (faults, call record, fields) without going through
    // the hub. The tests check hub replies against this state and against Driver().
    static sim::TelescopeDriverKind& Scope() { return sim::TelescopeDriver(sim::kScopeSimProgId); }
    // Dereferences objTelescopeDriver, so it may only be called after ConnectScope has linked a
    // driver.
    static ascom::ITelescope& Driver() { return *objTelescopeDriver; }

    static inline kvtest::PrivateBus* bus = nullptr;
    kvtest::FakeServices services;
    std::unique_ptr<AutomationServer> server;
    QDBusConnection client{QString()};
    QString hub;
};

// One readable property: its name, and a lambda that reads the same property straight from the
// driver, so the two results can be compared.
struct Read {
    const char* member;
    std::function<QVariant(ascom::ITelescope&)> direct;
};

// Each lambda turns the driver's value into a QVariant so it compares through toString. CanPark,
// CanUnpark, Connected and Slewing are dereferenced with *, and UTCDate is formatted as ISO text
// with milliseconds and a Z, the form the hub's reply is compared against.
std::vector<Read> Reads() {
    using T = ascom::ITelescope;
    return {
        {"AlignmentMode", [](T& t) { return QVariant(t.AlignmentMode()); }},
        {"Altitude", [](T& t) { return QVariant(t.Altitude()); }},
        {"ApertureArea", [](T& t) { return QVariant(t.ApertureArea()); }},
        {"ApertureDiameter", [](T& t) { return QVariant(t.ApertureDiameter()); }},
        {"AtHome", [](T& t) { return QVariant(t.AtHome()); }},
        {"AtPark", [](T& t) { return QVariant(t.AtPark()); }},
        {"Azimuth", [](T& t) { return QVariant(t.Azimuth()); }},
        {"CanFindHome", [](T& t) { return QVariant(t.CanFindHome()); }},
        {"CanPark", [](T& t) { return QVariant(*t.CanPark()); }},
        {"CanPulseGuide", [](T& t) { return QVariant(t.CanPulseGuide()); }},
        {"CanSetDeclinationRate", [](T& t) { return QVariant(t.CanSetDeclinationRate()); }},
        {"CanSetGuideRates", [](T& t) { return QVariant(t.CanSetGuideRates()); }},
        {"CanSetPark", [](T& t) { return QVariant(t.CanSetPark()); }},
        {"CanSetPierSide", [](T& t) { return QVariant(t.CanSetPierSide()); }},
        {"CanSetRightAscensionRate", [](T& t) { return QVariant(t.CanSetRightAscensionRate()); }},
        {"CanSetTracking", [](T& t) { return QVariant(t.CanSetTracking()); }},
        {"CanSlew", [](T& t) { return QVariant(t.CanSlew()); }},
        {"CanSlewAltAz", [](T& t) { return QVariant(t.CanSlewAltAz()); }},
        {"CanSlewAltAzAsync", [](T& t) { return QVariant(t.CanSlewAltAzAsync()); }},
        {"CanSlewAsync", [](T& t) { return QVariant(t.CanSlewAsync()); }},
        {"CanSync", [](T& t) { return QVariant(t.CanSync()); }},
        {"CanSyncAltAz", [](T& t) { return QVariant(t.CanSyncAltAz()); }},
        {"CanUnpark", [](T& t) { return QVariant(*t.CanUnpark()); }},
        {"Connected", [](T& t) { return QVariant(*t.Connected()); }},
        {"Declination", [](T& t) { return QVariant(t.Declination()); }},
        {"DeclinationRate", [](T& t) { return QVariant(t.DeclinationRate()); }},
        {"Description", [](T& t) { return QVariant(QString::fromStdString(t.Description())); }},
        {"DoesRefraction", [](T& t) { return QVariant(t.DoesRefraction()); }},
        {"DriverVersion", [](T& t) { return QVariant(QString::fromStdString(t.DriverVersion())); }},
        {"EquatorialSystem", [](T& t) { return QVariant(t.EquatorialSystem()); }},
        {"FocalLength", [](T& t) { return QVariant(t.FocalLength()); }},
        {"GuideRateDeclination", [](T& t) { return QVariant(t.GuideRateDeclination()); }},
        {"GuideRateRightAscension", [](T& t) { return QVariant(t.GuideRateRightAscension()); }},
        {"InterfaceVersion", [](T& t) { return QVariant(t.InterfaceVersion()); }},
        {"IsPulseGuiding", [](T& t) { return QVariant(t.IsPulseGuiding()); }},
        {"RightAscension", [](T& t) { return QVariant(t.RightAscension()); }},
        {"RightAscensionRate", [](T& t) { return QVariant(t.RightAscensionRate()); }},
        {"SideOfPier", [](T& t) { return QVariant(t.SideOfPier()); }},
        {"SiderealTime", [](T& t) { return QVariant(t.SiderealTime()); }},
        {"SiteElevation", [](T& t) { return QVariant(t.SiteElevation()); }},
        {"SiteLatitude", [](T& t) { return QVariant(t.SiteLatitude()); }},
        {"SiteLongitude", [](T& t) { return QVariant(t.SiteLongitude()); }},
        {"Slewing", [](T& t) { return QVariant(*t.Slewing()); }},
        {"SlewSettleTime", [](T& t) { return QVariant(t.SlewSettleTime()); }},
        {"TargetDeclination", [](T& t) { return QVariant(t.TargetDeclination()); }},
        {"TargetRightAscension", [](T& t) { return QVariant(t.TargetRightAscension()); }},
        {"Tracking", [](T& t) { return QVariant(t.Tracking()); }},
        {"TrackingRate", [](T& t) { return QVariant(t.TrackingRate()); }},
        {"UTCDate",
         [](T& t) { return QVariant(t.UTCDate().toString("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")); }},
    };
}

TEST_F(TelescopeHubTest, EveryReadPassesTheDriversValueAndItsError) {
    ConnectScope();
    // Gives the target and settle-time reads known values to compare against, instead of whatever
    // the simulator starts with.
    Driver().SetTargetRightAscension(7.25);
    Driver().SetTargetDeclination(-12.5);
    Driver().SetSlewSettleTime(4);
    const auto reads = Reads();
    // Guards the table: adding or removing a row in Reads must change this count too.
    ASSERT_EQ(reads.size(), 49u);
    for (const Read& r : reads) {
        // Property reads travel over D-Bus as members named get_ plus the property name.
        const QString member = QString("get_") + r.member;
        EXPECT_EQ(Value(member).toString(), r.direct(Driver()).toString()) << r.member;
        // The fault is armed for this one member and cleared before any assertion, so a failing
        // ASSERT cannot leave it armed for later members.
        Scope().faults.Throw(r.member, kDriverFault, std::string("Broken ") + r.member);
        const QDBusMessage reply = Hub(member);
        Scope().faults.Clear(r.member);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << r.member;
        EXPECT_EQ(reply.errorName(), kFailedErrorName) << r.member;
        // The error text is split into number, source and text. All three must be the driver's:
        // its number, the simulator's prog id, and for Altitude the text "Broken Altitude".
        const auto parts = kvtest::ParseErrorMessage(reply.errorMessage());
        ASSERT_TRUE(parts) << r.member;
        EXPECT_EQ(parts->number, uint32_t(kDriverFault)) << r.member;
        EXPECT_EQ(parts->source, sim::kScopeSimProgId) << r.member;
        EXPECT_EQ(parts->text, QString("Broken ") + r.member) << r.member;
    }
}

// After each call replies without error, the effect is looked for on the driver or in the
// simulator's state.
TEST_F(TelescopeHubTest, AssignmentsAndMethodsReachTheDriver) {
    ConnectScope();
    struct Row {
        const char* member;
        QVariantList arguments;
        std::function<bool()> reached;
    };
    // Builds a check for an exact line in the simulator's call record, used for members whose
    // effect shows only there.
    const auto recorded = [](const std::string& line) {
        return [line] {
            const auto& r = Scope().record;
            return std::find(r.begin(), r.end(), line) != r.end();
        };
    };
    // The rows run in order and depend on one another. SyncToTarget expects the targets 3.75 and
    // 22.5 set by earlier rows, Unpark follows Park, and AbortSlew follows SlewToCoordinatesAsync
    // so that a slew is running. The UTCDate text with milliseconds reaches the driver recorded
    // without them.
    const Row rows[] = {
        {"put_DoesRefraction", {true}, [] { return Scope().doesRefraction; }},
        {"put_SiteElevation", {1234.5}, [] { return Driver().SiteElevation() == 1234.5; }},
        {"put_SiteLatitude", {-33.5}, [] { return Driver().SiteLatitude() == -33.5; }},
        {"put_SiteLongitude", {151.25}, [] { return Driver().SiteLongitude() == 151.25; }},
        {"put_SlewSettleTime",
         {QVariant::fromValue<short>(7)},
         [] { return Scope().slewSettleTime == 7; }},
        {"put_TargetDeclination", {22.5}, [] { return Scope().targetDec == 22.5; }},
        {"put_TargetRightAscension", {3.75}, [] { return Scope().targetRa == 3.75; }},
        {"put_Tracking", {false}, [] { return !Driver().Tracking(); }},
        {"put_UTCDate", {"2026-03-15T01:02:03.000Z"}, recorded("UTCDate=2026-03-15T01:02:03Z")},
        {"CommandBlind", {"X1"}, recorded("CommandBlind(X1)")},
        {"CommandBool", {"X2"}, recorded("CommandBool(X2)")},
        {"CommandString", {"X3"}, recorded("CommandString(X3)")},
        {"SyncToCoordinates",
         {4.5, 30.0},
         [] {
             return std::abs(Driver().RightAscension() - 4.5) < 1e-9 &&
                    std::abs(Driver().Declination() - 30) < 1e-9;
         }},
        {"SyncToTarget",
         {},
         [] {
             return std::abs(Driver().RightAscension() - 3.75) < 1e-9 &&
                    std::abs(Driver().Declination() - 22.5) < 1e-9;
         }},
        {"Park", {}, [] { return sim::World::Instance().Mount().Slewing() || Driver().AtPark(); }},
        {"Unpark", {}, [] { return !Driver().AtPark(); }},
        {"SlewToCoordinatesAsync", {4.0, 25.0}, [] { return *Driver().Slewing(); }},
        {"AbortSlew", {}, [] { return !*Driver().Slewing(); }},
    };
    for (const Row& row : rows) {
        const QDBusMessage reply = Hub(row.member, row.arguments);
        // The error text is printed with the member so that a failed call shows its cause.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << row.member << " " << reply.errorMessage().toStdString();
        EXPECT_TRUE(row.reached()) << row.member;
    }
    // Results come back in the member's type.
    EXPECT_EQ(Value("CommandString", {"abc"}).toString(), "ok:abc");
    // Axis 0 cannot be moved on this simulated mount, which matches MoveAxis failing further down.
    EXPECT_EQ(Value("CanMoveAxis", {0}).toBool(), false);
    // The hub's answer is compared with the driver's answer for the same coordinates, as an
    // integer.
    EXPECT_EQ(Value("DestinationSideOfPier", {4.0, 10.0}).toInt(),
              Driver().DestinationSideOfPier(4, 10));
    // What the mount lacks raises in its own member, and the client gets the driver's text.
    for (const auto& [member, arguments] :
         std::vector<std::pair<QString, QVariantList>>{{"put_DeclinationRate", {0.1}},
                                                       {"put_GuideRateDeclination", {0.1}},
                                                       {"put_GuideRateRightAscension", {0.1}},
                                                       {"put_RightAscensionRate", {0.1}},
                                                       {"put_SideOfPier", {0}},
                                                       {"put_TrackingRate", {2}},
                                                       {"FindHome", {}},
                                                       {"MoveAxis", {0, 1.0}},
                                                       {"PulseGuide", {0, 100}},
                                                       {"SetPark", {}},
                                                       {"SlewToAltAz", {90.0, 45.0}},
                                                       {"SlewToAltAzAsync", {90.0, 45.0}},
                                                       {"SyncToAltAz", {90.0, 45.0}}}) {
        // Only the start of the text is fixed: the error number and the simulator's source. The
        // driver's own text after it is not checked.
        const QString got = Value(member, arguments).toString();
        EXPECT_TRUE(got.startsWith("error: 0x80020009 ScopeSim.Telescope: ")) << got.toStdString();
    }
}

TEST_F(TelescopeHubTest, TheSynchronousSlewsWaitForTheDriverAlone) {
    ConnectScope();
    // The reply arrives only after the slew has finished, so the mount is no longer slewing and
    // sits at the target within 1e-6.
    EXPECT_EQ(Hub("SlewToCoordinates", {6.5, 35.0}).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(*Driver().Slewing());
    EXPECT_NEAR(Driver().RightAscension(), 6.5, 1e-6);
    EXPECT_NEAR(Driver().Declination(), 35, 1e-6);
    Driver().SetTargetRightAscension(7);
    Driver().SetTargetDeclination(30);
    EXPECT_EQ(Hub("SlewToTarget").type(), QDBusMessage::ReplyMessage);
    EXPECT_NEAR(Driver().RightAscension(), 7, 1e-6);
    // The async variant returns while the mount moves. The log and stop checks show that the hub
    // neither aborted the slew nor requested a stop.
    EXPECT_EQ(Hub("SlewToTargetAsync").type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(services.log.contains("Telescope Slew Aborted"));
    EXPECT_FALSE(Services().StopRequested());
}

TEST_F(TelescopeHubTest, ADateTextThatIsNoDateTimeIsATypeMismatchAndReachesNoDriver) {
    ConnectScope();
    // Rejected texts: words, an empty string, a day-first date, hour 25, a time with no Z, and a
    // date alone. The form accepted in the previous test is a full ISO date and time ending in Z.
    for (const char* bad : {"now", "", "15/03/2026 01:02:03", "2026-03-15T25:00:00Z",
                            "2026-03-15T01:02:03", "2026-03-15"}) {
        const QDBusMessage reply = Hub("put_UTCDate", {QString(bad)});
        EXPECT_EQ(reply.errorName(), kFailedErrorName) << bad;
        // The error comes from the program, not the driver: the source is Kestrava and the number
        // is the type-mismatch one.
        EXPECT_EQ(reply.errorMessage(), "0x0000000D Kestrava: Type mismatch") << bad;
    }
    const auto& record = Scope().record;
    // rfind(..., 0) == 0 is a prefix test, so any recorded UTCDate call at all would fail the
    // check.
    EXPECT_TRUE(std::none_of(record.begin(), record.end(), [](const std::string& line) {
        return line.rfind("UTCDate", 0) == 0;
    }));
}

// A client that leaves while its synchronous slew runs loses only the reply: the slew goes on
// to its end and the client's object is released. The driver outlives its running member even
// when the program lets go of it meanwhile, as the shut-down after the last client does.
TEST_F(TelescopeHubTest, AClientLeavingDuringASynchronousSlewLosesOnlyItsReply) {
    ConnectScope();
    // A weak_ptr watches the driver without keeping it alive, so expired() shows the moment its
    // last owner let go.
    const std::weak_ptr<ascom::ITelescope> driver = objTelescopeDriver;
    bool slewingWhenLeft = false, released = false, driverAliveDuringSlew = false;
    // This timed callback runs while the slew is under way. It records that the mount is slewing,
    // drops the client, waits for the server to release the client's objects, drops the program's
    // own reference and checks that the driver is still alive.
    vb::Clock::Instance().CallAfter(1000, [&] {
        slewingWhenLeft = sim::World::Instance().Mount().Slewing();
        client = QDBusConnection(QString());
        bus->Disconnect("client");
        released = kvtest::WaitUntil([&] { return server->ObjectCount() == 0; }, 10000);
        objTelescopeDriver.reset();
        driverAliveDuringSlew = !driver.expired();
    });
    // The reply is never read; only the slew's side effects matter here.
    client.asyncCall(kvtest::ServerCall(hub, kInterface, "SlewToCoordinates", {6.5, 35.0}),
                     std::numeric_limits<int>::max());
    // The server in this process runs the slew inside the events served here; the reply has
    // nobody to go to.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return released && !sim::World::Instance().Mount().Slewing(); }, 60000));
    EXPECT_TRUE(slewingWhenLeft);
    EXPECT_TRUE(released);
    EXPECT_TRUE(driverAliveDuringSlew);
    // Once the slew is over, the driver is gone, so the running member held the last reference to
    // it.
    EXPECT_TRUE(driver.expired());
    EXPECT_FALSE(sim::World::Instance().Mount().Slewing());
    // Reconnecting shows that the abandoned slew still reached its target.
    ConnectScope();
    EXPECT_NEAR(Driver().RightAscension(), 6.5, 1e-6);
    EXPECT_NEAR(Driver().Declination(), 35, 1e-6);
}

TEST_F(TelescopeHubTest, TheCollectionsAsValues) {
    ConnectScope();
    const QDBusMessage rates = Hub("get_TrackingRates");
    ASSERT_EQ(rates.type(), QDBusMessage::ReplyMessage);
    // The rates arrive as a D-Bus array, decoded here into a QList<int>; the simulator offers only
    // rate 0.
    const QDBusArgument list = rates.arguments().value(0).value<QDBusArgument>();
    QList<int> got;
    list >> got;
    EXPECT_EQ(got, QList<int>({0}));
    const QDBusMessage axis = Hub("AxisRates", {0});
    ASSERT_EQ(axis.type(), QDBusMessage::ReplyMessage) << axis.errorMessage().toStdString();
    // AxisRates comes back as an array of structs of two doubles.
    EXPECT_EQ(axis.signature(), "a(dd)");
}

TEST_F(TelescopeHubTest, ConnectedNameAndDriverInfo) {
    // True with nothing linked links the telescope of the settings (the window's load has
    // read it, as a hub's creation loads the window).
    strTelescopeProgID = services.settings.value("MyTelescopeID");
    // With nothing linked, true connects the telescope named in the settings.
    EXPECT_EQ(Hub("put_Connected", {true}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(TelescopeIsConnected());
    EXPECT_EQ(objTelescopeDriver->Name(), Scope().name);
    // False is ignored: the shared telescope stays linked.
    EXPECT_EQ(Hub("put_Connected", {false}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(TelescopeIsConnected());
    EXPECT_EQ(Value("get_Name").toString(), "Telescope Simulator-Kestrava");
    // The hub's DriverInfo starts with the driver's own info followed by " - ", with the program's
    // lines after it.
    EXPECT_TRUE(Value("get_DriverInfo")
                    .toString()
                    .startsWith(QString::fromStdString(objTelescopeDriver->DriverInfo()) + " - "));
    // The program's lines.
    ProgramVersionInfo program{"Kestrava", "3.2.1.7", "Tolan Veska", "", "Focus for all"};
    EXPECT_EQ(HubDriverInfo("Scope", program),
              "Scope - Kestrava 3.2.1\r\nTolan Veska\r\nFocus for all");
    // A one-part version is padded ("4" becomes "4.0.0"), and empty fields leave a single line.
    EXPECT_EQ(HubDriverInfo("Scope", {"Kestrava", "4", "", "", ""}), "Scope - Kestrava 4.0.0");
}

TEST_F(TelescopeHubTest, WithoutADriverEveryMemberFailsWith91ButSetupDialog) {
    // SetUp links no driver, so this test starts without one.
    ASSERT_FALSE(objTelescopeDriver);
    for (const Read& r : Reads()) {
        const QVariant got = Value(QString("get_") + r.member);
        EXPECT_EQ(got.toString(),
                  "error: 0x0000005B Kestrava: Object variable or With block variable not set")
            << r.member;
    }
    // The members outside the Reads table fail with the same error number.
    for (const char* member : {"get_Name", "get_DriverInfo", "get_TrackingRates", "Park"})
        EXPECT_TRUE(Value(member).toString().startsWith("error: 0x0000005B")) << member;
    EXPECT_TRUE(Value("AxisRates", {0}).toString().startsWith("error: 0x0000005B"));
    // SetupDialog replies without error both with no driver and when the driver raises, so the
    // driver's error is not passed back to the client.
    EXPECT_EQ(Hub("SetupDialog").type(), QDBusMessage::ReplyMessage);
    ConnectScope();
    Scope().faults.Throw("SetupDialog", kDriverFault, "No dialog");
    EXPECT_EQ(Hub("SetupDialog").type(), QDBusMessage::ReplyMessage);
    Scope().faults.Clear("SetupDialog");
}

TEST_F(TelescopeHubTest, TheWindowMembersOpenTheWindowAndFlipOnce) {
    // The window is not loaded until one of the window members is called.
    ASSERT_FALSE(IsFormLoaded("frmTelescope"));
    const QVariant hourAngle = Value("get_HourAngle");
    EXPECT_TRUE(IsFormLoaded("frmTelescope"));
    frmTelescope& w = vb::Form<frmTelescope>();
    EXPECT_EQ(hourAngle.toString(), w.txtLMHA->Text());
    w.txtLST->SetText("12:34:56");
    EXPECT_EQ(Value("get_LST").toString(), "12:34:56");
    // Set twice: the calibration flips once and the flip is stored once.
    const double yRa = w.Calibration().yPixelsPerArcSecRA;
    const double yDec = w.Calibration().yPixelsPerArcSecDec;
    EXPECT_EQ(Hub("put_CalibrationFlipTopToBottom", {true}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(services.settings.value("FlipTopToBot"), "1");
    // A marker value replaces the stored setting, so a second store by the repeated put would
    // overwrite it and show.
    services.settings["FlipTopToBot"] = "stored once";
    EXPECT_EQ(Hub("put_CalibrationFlipTopToBottom", {true}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(services.settings.value("FlipTopToBot"), "stored once");
    EXPECT_EQ(w.Calibration().yPixelsPerArcSecRA, -yRa);
    EXPECT_EQ(w.Calibration().yPixelsPerArcSecDec, -yDec);
    // After the top-to-bottom flip, the orientation text box reads 180.000.
    EXPECT_EQ(w.txtOrientation->Text(), "180.000");
    EXPECT_TRUE(Value("get_CalibrationFlipTopToBottom").toBool());
    EXPECT_FALSE(Value("get_CalibrationFlipLeftToRight").toBool());
    EXPECT_EQ(Hub("put_CalibrationFlipLeftToRight", {true}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(w.chkFlipLeftToRight->Value(), vb::vbChecked);
}

TEST_F(TelescopeHubTest, ARateKeepsItsTwoValuesUnchecked) {
    const QString rate = Create("Rate");
    const auto get = [&](const char* m) {
        return Call(rate, "org.kestrava.Kestrava.Rate", m).arguments().value(0).toDouble();
    };
    // A new Rate starts with both values at zero.
    EXPECT_EQ(get("get_Maximum"), 0);
    EXPECT_EQ(get("get_Minimum"), 0);
    Call(rate, "org.kestrava.Kestrava.Rate", "put_Maximum", {2.5});
    // A minimum above the maximum is kept as given, with no check.
    Call(rate, "org.kestrava.Kestrava.Rate", "put_Minimum", {3.5});
    EXPECT_EQ(get("get_Maximum"), 2.5);
    EXPECT_EQ(get("get_Minimum"), 3.5);
    // The client counter still reads zero after the fixture's hub and this Rate were created.
    EXPECT_EQ(lngTelescopeHubClients, 0);
}

}  // namespace
