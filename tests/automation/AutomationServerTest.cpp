// The automation server in this process on a private bus, its clients on connections of their
// own: the classes' introspection against lists typed from the member tables, the errors a
// client sees, the types on the bus, the member names' letter case, signatures, the factory,
// and a client served while another client's member waits.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QXmlStreamReader>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "automation/AutomationErrors.h"
#include "automation/AutomationServer.h"
#include "platform/vb/core/VbError.h"
#include "tests/support/FakeServices.h"
#include "tests/support/PrivateBus.h"

using namespace automation;

namespace {

// Each class's interface is this prefix plus the class name, for example this prefix plus "Rate".
// Annotation names carry it too, and IntrospectedLines cuts it off by its length.
constexpr const char* kPrefix = "org.kestrava.Kestrava.";

// Each test gets a fresh server on its own connection and two client connections, "first" and
// "second". Object numbers therefore start afresh in every test, which is why the expected paths
// end in /1. The bus itself is shared by the whole suite.
class AutomationServerTest : public ::testing::Test {
  protected:
    // Starts the private bus once for the suite. It also keeps the real libdbus lookup, so a test
    // that replaces FindLibdbusFunction can be undone in TearDown.
    static void SetUpTestSuite() {
        bus = new kvtest::PrivateBus();
        // The libdbus test swaps FindLibdbusFunction for a lookup that hides one function.
        // TearDown copies this saved one back.
        findLibdbusFunction = FindLibdbusFunction;
    }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }

    void SetUp() override {
        // With no bus running, every test stops here instead of failing later on each call.
        ASSERT_TRUE(bus->IsRunning());
        server = std::make_unique<AutomationServer>(bus->Connect("server"));
        // Start and RequestName report success as empty text, so on failure ASSERT_EQ prints the
        // server's own description of what went wrong.
        ASSERT_EQ(server->Start(), "");
        ASSERT_EQ(server->RequestName(), "");
        first = bus->Connect("first");
        second = bus->Connect("second");
    }
    void TearDown() override {
        // Bodies, initializations and the lookup are set for the whole program rather than for
        // this server. They are reset here so that nothing one test installed reaches the next.
        FindLibdbusFunction = findLibdbusFunction;
        ResetMemberBodies();
        // The server goes before the connections are closed, so it is never left holding a
        // connection the bus has dropped.
        server.reset();
        // "large" is included because some tests open a fourth connection under that name.
        for (const char* name : {"server", "first", "second", "large"}) bus->Disconnect(name);
    }

    static QDBusMessage Call(QDBusConnection& client, const QString& path, const QString& interface,
                             const QString& member, const QVariantList& arguments = {}) {
        // The client's timeout is made as long as an int allows, so a member that waits is never
        // cut off on the client side. The server answers from this same process, so the reply is
        // awaited with kvtest::Await.
        return kvtest::Await(
            client.asyncCall(kvtest::ServerCall(path, interface, member, arguments),
                             std::numeric_limits<int>::max()));
    }
    static QDBusMessage Factory(QDBusConnection& client, const QString& member,
                                const QVariantList& arguments) {
        // The factory is a single object at kFactoryPath, under its own interface, and serves
        // Create and Release.
        return Call(client, kFactoryPath, kFactoryInterface, member, arguments);
    }
    static QString Create(QDBusConnection& client, const QString& classId) {
        const QDBusMessage reply = Factory(client, "Create", {classId});
        // A failed creation gives text that can never equal an expected path, so EXPECT_EQ against
        // a path shows the error name.
        if (reply.type() != QDBusMessage::ReplyMessage) return "error " + reply.errorName();
        // Create's one out argument is an object path; it is unwrapped to its text.
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }
    // A member of an object of the class, called by the first client.
    QDBusMessage Member(const char* cls, const QString& member, const QVariantList& args = {}) {
        // Each call makes a fresh object, so two Member calls in one test never share an object.
        // The class name serves both as the class id and as the end of the interface name.
        const QString path = Create(first, cls);
        return Call(first, path, QString(kPrefix) + cls, member, args);
    }

    // These are shared by every test in the suite; SetUpTestSuite sets them and TearDownTestSuite
    // clears them.
    static inline kvtest::PrivateBus* bus = nullptr;
    static inline std::function<void*(const char*)> findLibdbusFunction;
    // Its log receives what the server logs, and the libdbus test reads that log.
    kvtest::FakeServices services;
    std::unique_ptr<AutomationServer> server;
    // Made with an empty name, this is a connection to nothing until SetUp connects it. Assigning
    // such an empty one again later drops this test's reference, so that the bus can see the
    // client leave.
    QDBusConnection first{QString()};
    QDBusConnection second{QString()};
};

// ---- introspection ----

// One line per method as the expected lists write it:
// name (in args) -> (out arg) DispId "HelpString"; interface annotations first, as "@Name".
QStringList IntrospectedLines(const QString& xml, const QString& interface) {
    // Lines are collected in document order, so interface annotations and methods keep the order
    // in which the server wrote them.
    QStringList lines;
    QXmlStreamReader reader(xml);
    // This is true only between the start and the end of the interface with the requested name.
    // Tokens of the standard interfaces, such as Introspectable and Properties, are skipped.
    bool inside = false;
    // These accumulate one method's text and are emptied at each <method> start, so no argument or
    // annotation carries over to the next method.
    QString method, in, out, dispId, help;
    while (!reader.atEnd()) {
        reader.readNext();
        // A token that is not a start element has no attributes; the tests below only read them on
        // start elements.
        const auto a = reader.attributes();
        if (reader.isStartElement() && reader.name() == u"interface")
            inside = a.value("name") == interface;
        if (!inside) continue;
        if (reader.isStartElement() && reader.name() == u"method") {
            method = a.value("name").toString();
            in = out = dispId = help = QString();
        } else if (reader.isStartElement() && reader.name() == u"arg") {
            // Each argument becomes "type name"; for example, type "i" and name "vNewValue" give
            // "i vNewValue".
            const QString arg = a.value("type").toString() + " " + a.value("name").toString();
            // Only an explicit direction "out" counts as an out argument. Any other value, or no
            // direction at all, is taken as in.
            QString& list = a.value("direction") == u"out" ? out : in;
            // Several arguments are joined by ", "; for example, two doubles become "d a, d b".
            list += (list.isEmpty() ? "" : ", ") + arg;
        } else if (reader.isStartElement() && reader.name() == u"annotation") {
            // The prefix is removed by its length alone; the characters are not compared, so any
            // name with a different start is still cut at the same place.
            const QString name = a.value("name").toString().mid(QString(kPrefix).size());
            const QString value = a.value("value").toString();
            // An annotation met while no method is open is an interface annotation. That is the
            // case before the first method, or after a method's end has cleared the name. It is
            // written at its own place in the order.
            if (method.isEmpty())
                lines << "@" + name + " \"" + value + "\"";
            else if (name == "DispId")
                dispId = value;
            else if (name == "HelpString")
                help = " \"" + value + "\"";
            else
                lines << "unexpected annotation " + name;
        } else if (reader.isEndElement() && reader.name() == u"method") {
            // An empty list is written as a single space, giving "( )". The help text, when
            // present, begins with its own space, so a method without help ends straight after its
            // DispId. For example: "Halt ( ) -> ( ) 5" when the DispId annotation is "5".
            lines << QString("%1 (%2) -> (%3) %4%5")
                         .arg(method, in.isEmpty() ? " " : in, out.isEmpty() ? " " : out, dispId,
                              help);
            // Clearing the name makes annotations after this method count as interface
            // annotations.
            method.clear();
        } else if (reader.isEndElement() && reader.name() == u"interface") {
            // A later interface with the same name would start collecting again at its own start
            // element.
            inside = false;
        }
    }
    // A parse error is reported, but the lines read up to it are still returned and compared.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return lines;
}

QStringList ExpectedLines(const QString& cls) {
    // KV_EXPECTED_FOLDER comes from the build; there is one file per class, named after the class.
    QFile file(QString(KV_EXPECTED_FOLDER) + "/" + cls + ".txt");
    // If the file fails to open, this is reported and readAll gives nothing, so the expected list
    // is empty and the size check fails too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << cls.toStdString();
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Removing empty lines means a trailing newline or blank separating lines never counts as an
    // expected method.
    lines.removeAll(QString());
    return lines;
}

TEST_F(AutomationServerTest, EachClassIntrospectsAsTheMemberTablesList) {
    // Each class id is given with its "Kestrava." prefix; the factory also accepts it without.
    for (const char* cls : {"FocusControl", "Focuser", "Telescope", "Rate"}) {
        SCOPED_TRACE(cls);
        const QString path = Create(first, QString("Kestrava.") + cls);
        const QDBusMessage reply =
            Call(first, path, "org.freedesktop.DBus.Introspectable", "Introspect");
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QStringList got =
            IntrospectedLines(reply.arguments().value(0).toString(), QString(kPrefix) + cls);
        const QStringList expected = ExpectedLines(cls);
        // The sizes are compared with EXPECT, so both a count mismatch and the first differing
        // line are reported.
        EXPECT_EQ(got.size(), expected.size());
        // The bound is the smaller count, so indexing stays valid when the sizes differ. ASSERT
        // stops at the first differing line and reports it numbered from 1.
        for (int i = 0; i < std::min(got.size(), expected.size()); ++i)
            ASSERT_EQ(got[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    }
}

TEST_F(AutomationServerTest, FactoryIntrospectsCreateAndReleaseAndTheClassFolders) {
    const QDBusMessage reply =
        Call(first, kFactoryPath, "org.freedesktop.DBus.Introspectable", "Introspect");
    const QString xml = reply.arguments().value(0).toString();
    EXPECT_TRUE(xml.contains("<arg name=\"classId\" type=\"s\" direction=\"in\"/>"));
    EXPECT_TRUE(xml.contains("<arg name=\"object\" type=\"o\" direction=\"out\"/>"));
    // Each class appears as a child node of the factory's path, which is where its objects are
    // numbered.
    for (const char* cls : {"FocusControl", "Focuser", "Telescope", "Rate"})
        EXPECT_TRUE(xml.contains(QString("<node name=\"%1\"/>").arg(cls))) << cls;
}

// ---- errors ----

struct ErrorRow {
    // This is the error number as thrown, signed. Numbers with the high bit set are written with a
    // cast, and the message shows them as unsigned.
    int32_t number;
    // The source the member reports along with the number.
    const char* source;
    // The error text as thrown; it ends the message after "source: ".
    const char* text;
    const char* name;  // after org.kestrava.Kestrava.Error.
    // The whole error message. It is "0x", then the number as eight upper-case hex digits, a
    // space, the source, ": " and the text. For example, 13 gives "0x0000000D Kestrava: Type
    // mismatch".
    const char* message;
};

TEST_F(AutomationServerTest, ErrorsReachTheClientByNameWithNumberSourceAndText) {
    // A specific error name is given only when both the number is one of the program's and the
    // source is the program's own. The rows that share a number with another source, and number
    // 13, all answer "Failed".
    const ErrorRow rows[] = {
        {int32_t(0x80040400), "Kestrava", "Can not measure HFD for this image", "CannotMeasureHFD",
         "0x80040400 Kestrava: Can not measure HFD for this image"},
        {int32_t(0x80040401), "Kestrava", "Operation stopped by operator", "OperationStopped",
         "0x80040401 Kestrava: Operation stopped by operator"},
        {int32_t(0x80040402), "Kestrava", "Can not find target star", "TargetStarNotFound",
         "0x80040402 Kestrava: Can not find target star"},
        {int32_t(0x80040403), "Kestrava", "Busy with another operation", "Busy",
         "0x80040403 Kestrava: Busy with another operation"},
        {int32_t(0x80040404), "Kestrava",
         "Focus did not work due to internal error.  See log file for details.", "InternalError",
         "0x80040404 Kestrava: Focus did not work due to internal error.  See log file for "
         "details."},
        {int32_t(0x80040405), "Kestrava", "Specified file does not exist", "SystemFileNotFound",
         "0x80040405 Kestrava: Specified file does not exist"},
        {int32_t(0x80040406), "Kestrava", "System ini file exists but has invalid form",
         "InvalidSystemFile", "0x80040406 Kestrava: System ini file exists but has invalid form"},
        {int32_t(0x80040407), "Kestrava", "RoboFocus does not know step size", "StepSizeUnknown",
         "0x80040407 Kestrava: RoboFocus does not know step size"},
        {int32_t(0x80040408), "Kestrava", "ASCOM focuser does not support Halt method",
         "HaltNotSupported", "0x80040408 Kestrava: ASCOM focuser does not support Halt method"},
        {int32_t(0x80040409), "Kestrava", "Focuser temperature is not available",
         "TemperatureNotAvailable", "0x80040409 Kestrava: Focuser temperature is not available"},
        {int32_t(0x8004040A), "Kestrava", "Focuser link failed", "LinkFailed",
         "0x8004040A Kestrava: Focuser link failed"},
        {int32_t(0x8004040B), "Kestrava", "Focuser link did not terminate", "LinkDidNotTerminate",
         "0x8004040B Kestrava: Focuser link did not terminate"},
        {int32_t(0x8004040C), "Kestrava", "Focuser temperature compensation not available",
         "TempCompNotAvailable",
         "0x8004040C Kestrava: Focuser temperature compensation not available"},
        // The same number from the System Profile's computation is not the program's own.
        {int32_t(0x80040400), "frmProfile", "No record is marked for use", "Failed",
         "0x80040400 frmProfile: No record is marked for use"},
        {13, "Kestrava", "Type mismatch", "Failed", "0x0000000D Kestrava: Type mismatch"},
        {int32_t(0x80040401), "ASCOM.Simulator.Focuser", "Focuser is not connected", "Failed",
         "0x80040401 ASCOM.Simulator.Focuser: Focuser is not connected"},
        {-1, "Driver", "Lost", "Failed", "0xFFFFFFFF Driver: Lost"},
    };
    // A single installed body serves every row; it throws whatever row this pointer names when it
    // runs.
    const ErrorRow* current = nullptr;
    InstallMemberBody("Focuser", "Halt", [&current](MemberCall&) -> QVariant {
        // The body always throws, so the lambda never returns its QVariant.
        throw vb::VbError(current->number, current->source, current->text);
    });
    // One object serves all the rows; a member that fails leaves its object in place.
    const QString path = Create(first, "Kestrava.Focuser");
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.message);
        current = &row;
        const QDBusMessage reply = Call(first, path, "org.kestrava.Kestrava.Focuser", "Halt");
        EXPECT_EQ(reply.errorName(), QString("org.kestrava.Kestrava.Error.") + row.name);
        EXPECT_EQ(reply.errorMessage(), row.message);
        // The message is parsed back into its three parts, to show that a client can recover each
        // one.
        const auto parts = kvtest::ParseErrorMessage(reply.errorMessage());
        ASSERT_TRUE(parts);
        // The number is compared as unsigned, so -1 matches the message's 0xFFFFFFFF.
        EXPECT_EQ(parts->number, uint32_t(row.number));
        EXPECT_EQ(parts->source, row.source);
        EXPECT_EQ(parts->text, row.text);
    }
}

TEST_F(AutomationServerTest, RaisedAutomationErrorsCarryTheProgramsSourceAndText) {
    // Raising by the error constant fills in the number, the program's source and the error's own
    // text, with no arguments of the caller's.
    InstallMemberBody("FocusControl", "Focus",
                      [](MemberCall&) -> QVariant { RaiseAutomationError(kErrBusy); });
    const QDBusMessage reply = Member("FocusControl", "Focus");
    EXPECT_EQ(reply.errorName(), "org.kestrava.Kestrava.Error.Busy");
    EXPECT_EQ(reply.errorMessage(), "0x80040403 Kestrava: Busy with another operation");
}

// A member that fails in any other way, an allocation that could not be had among them,
// answers its client with an error, and the server goes on serving.
TEST_F(AutomationServerTest, AnyOtherFailureOfAMemberAnswersWithAnError) {
    // Each row names a failure, a function that throws it, and the whole error message expected.
    struct Row {
        const char* what;
        std::function<void()> fail;
        QString message;
    };
    const Row rows[] = {
        {"an allocation", [] { throw std::bad_alloc(); }, "0x00000007 Kestrava: Out of memory"},
        {"a library's error", [] { throw std::out_of_range("Position past the end"); },
         "0x00000033 Kestrava: Position past the end"},
    };
    const Row* current = nullptr;
    // A single body stands for both rows; the row it fails with is chosen through the pointer.
    InstallMemberBody("FocusControl", "Focus", [&current](MemberCall&) -> QVariant {
        current->fail();
        // Both rows' fail functions throw, so this return is only there for the return type.
        return {};
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        current = &row;
        // Member makes a fresh object for each row, so a failure on one object cannot hide a
        // problem with the next.
        const QDBusMessage reply = Member("FocusControl", "Focus");
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), "org.kestrava.Kestrava.Error.Failed");
        EXPECT_EQ(reply.errorMessage(), row.message);
    }
    // The body is replaced with one that raises Busy. A Busy answer shows that, after both
    // failures, the server still reaches and runs member bodies.
    InstallMemberBody("FocusControl", "Focus",
                      [](MemberCall&) -> QVariant { RaiseAutomationError(kErrBusy); });
    EXPECT_EQ(Member("FocusControl", "Focus").errorName(), "org.kestrava.Kestrava.Error.Busy");
}

// ---- types ----

TEST_F(AutomationServerTest, ValuesTravelInTheirTypesAndBadOnesAreRefused) {
    // received holds the first argument the last body saw; toReturn is what each body returns.
    QVariant received;
    QVariant toReturn;
    // One lambda is installed for every member here. Getters receive no arguments, so for them
    // value(0) leaves received invalid.
    const auto keep = [&](MemberCall& call) {
        received = call.arguments.value(0);
        return toReturn;
    };
    InstallMemberBody("FocusControl", "put_StarXCenter", keep);
    InstallMemberBody("FocusControl", "get_StarXCenter", keep);
    InstallMemberBody("FocusControl", "get_SingleExposeFrameWidth", keep);
    InstallMemberBody("FocusControl", "put_SingleExposeFrameWidth", keep);
    InstallMemberBody("FocusControl", "put_Exposure", keep);
    InstallMemberBody("Telescope", "put_UTCDate", keep);
    InstallMemberBody("Telescope", "get_UTCDate", keep);
    InstallMemberBody("Telescope", "get_TrackingRates", keep);
    InstallMemberBody("Telescope", "AxisRates", keep);
    InstallMemberBody("Telescope", "get_SideOfPier", keep);
    const QString focus = Create(first, "FocusControl");
    const QString scope = Create(first, "Telescope");
    const auto call = [&](const QString& path, const char* member, QVariantList args = {}) {
        // Splitting on '/', section 0 is the empty text before the leading slash. For
        // "/org/kestrava/Kestrava/FocusControl/1", section 4 is therefore "FocusControl".
        const QString cls = path.section('/', 4, 4);
        return Call(first, path, QString(kPrefix) + cls, member, args);
    };

    // A single is kept to single precision; beyond its range it is an Overflow.
    EXPECT_EQ(call(focus, "put_StarXCenter", {0.1}).type(), QDBusMessage::ReplyMessage);
    // 0.1 travels as a double, but the body receives it already rounded to float and widened back,
    // so the values compare exactly.
    EXPECT_EQ(received.toDouble(), double(0.1f));
    // 1e39 is beyond float's largest value, about 3.4e38, so it is refused as an Overflow, error
    // number 6.
    QDBusMessage reply = call(focus, "put_StarXCenter", {1e39});
    EXPECT_EQ(reply.errorName(), kFailedErrorName);
    EXPECT_EQ(reply.errorMessage(), "0x00000006 Kestrava: Overflow");
    // A returned single is rounded too: one third comes back as the float nearest to it, still
    // sent with signature "d".
    toReturn = 1.0 / 3;
    reply = call(focus, "get_StarXCenter");
    EXPECT_EQ(reply.signature(), "d");
    EXPECT_EQ(reply.arguments().value(0).toDouble(), double(1.0f / 3));

    // NaN and infinity are refused before the member runs.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        received = QVariant();
        reply = call(focus, "put_Exposure", {bad});
        // These are refused with the bus's own InvalidArgs, not with the program's Failed error.
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
        // received was cleared before each call, so an invalid value proves that the body never
        // ran.
        EXPECT_FALSE(received.isValid());
    }

    // A 16-bit integer travels as n; a result beyond it is an Overflow.
    EXPECT_EQ(call(focus, "put_SingleExposeFrameWidth", {QVariant::fromValue<short>(-7)}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(received.toInt(), -7);
    // 40000 is above 32767, the largest 16-bit value, so returning it answers with an Overflow
    // instead of a value.
    toReturn = 40000;
    EXPECT_EQ(call(focus, "get_SingleExposeFrameWidth").errorMessage(),
              "0x00000006 Kestrava: Overflow");
    toReturn = 123;
    reply = call(focus, "get_SingleExposeFrameWidth");
    EXPECT_EQ(reply.signature(), "n");
    EXPECT_EQ(reply.arguments().value(0).toInt(), 123);

    // Dates are read with Z or an offset and written in UTC.
    EXPECT_EQ(call(scope, "put_UTCDate", {"2026-03-14T23:30:15.250+02:00"}).type(),
              QDBusMessage::ReplyMessage);
    // "+02:00" means the local time is two hours ahead of UTC, so 23:30:15.250 arrives as
    // 21:30:15.250 UTC.
    EXPECT_EQ(received.toDateTime(),
              QDateTime(QDate(2026, 3, 14), QTime(21, 30, 15, 250), Qt::UTC));
    EXPECT_EQ(call(scope, "put_UTCDate", {"2026-03-14T21:00:00Z"}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(received.toDateTime(), QDateTime(QDate(2026, 3, 14), QTime(21, 0), Qt::UTC));
    // A text that is no date-time with a zone is a Type mismatch, and the member never runs.
    for (const char* bad : {"2026-03-14T21:00:00", "yesterday", "", "2026-02-30T21:00:00Z"}) {
        received = QVariant();
        reply = call(scope, "put_UTCDate", {QString(bad)});
        EXPECT_EQ(reply.errorName(), kFailedErrorName) << bad;
        EXPECT_EQ(reply.errorMessage(), "0x0000000D Kestrava: Type mismatch") << bad;
        EXPECT_FALSE(received.isValid()) << bad;
    }
    // 22:00 at an offset of 3600 seconds is 21:00 UTC. It is written with milliseconds and a Z.
    toReturn = QDateTime(QDate(2026, 3, 14), QTime(22, 0), Qt::OffsetFromUTC, 3600);
    reply = call(scope, "get_UTCDate");
    EXPECT_EQ(reply.arguments().value(0).toString(), "2026-03-14T21:00:00.000Z");

    // The telescope's rate lists.
    toReturn = QVariant::fromValue(QList<int>{0, 2});
    reply = call(scope, "get_TrackingRates");
    EXPECT_EQ(reply.signature(), "ai");
    // Each AxisRateList entry is a pair of doubles, so the list goes out as "a(dd)".
    toReturn = QVariant::fromValue(AxisRateList{{4.0, 0.5}, {2.0, 1.0}});
    reply = call(scope, "AxisRates", {1});
    EXPECT_EQ(reply.signature(), "a(dd)");
    // A negative int keeps its sign and travels as "i".
    toReturn = -1;
    reply = call(scope, "get_SideOfPier");
    EXPECT_EQ(reply.signature(), "i");
    EXPECT_EQ(reply.arguments().value(0).toInt(), -1);
}

// ---- names and signatures ----

TEST_F(AutomationServerTest, MemberNamesAreMatchedWithoutLetterCase) {
    // The body is installed under an all-lower-case name. The class id below is also in mixed
    // case, and the object is still a Focuser.
    InstallMemberBody("Focuser", "get_stepsize", [](MemberCall&) { return QVariant(2.5); });
    const QString path = Create(first, "kestrava.FOCUSER");
    for (const char* name : {"get_stepsize", "get_StepSize", "GET_STEPSIZE"}) {
        // The interface name is given in its exact case; only the member name's case is varied
        // here.
        const QDBusMessage reply = Call(first, path, "org.kestrava.Kestrava.Focuser", name);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name;
        EXPECT_EQ(reply.arguments().value(0).toDouble(), 2.5);
    }
}

TEST_F(AutomationServerTest, CallsThatReachNoMemberAreRefusedByTheirBusErrors) {
    // The body is installed under "MoveAsyc", the name the cases below expect as the member that
    // exists. "MoveAsync" has no member.
    InstallMemberBody("FocusControl", "MoveAsyc", [](MemberCall&) { return QVariant(true); });
    const QString path = Create(first, "FocusControl");
    const QString iface = "org.kestrava.Kestrava.FocusControl";
    struct Case {
        QString interface;
        const char* member;
        QVariantList args;
        const char* error;
        const char* inMessage;
    } cases[] = {
        {iface,
         "MoveAsyc",
         {QString("5")},
         "InvalidArgs",
         "FocusControl.MoveAsyc takes the signature \"i\", not \"s\""},
        {iface, "MoveAsyc", {}, "InvalidArgs", "\"i\""},
        {iface, "MoveAsync", {5}, "UnknownMethod", "MoveAsync"},
        {iface, "get_Position", {}, "NotSupported", "FocusControl.get_Position"},
        {"org.kestrava.Kestrava.Focuser", "MoveAsyc", {5}, "UnknownInterface", "Focuser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const QDBusMessage reply = Call(first, path, c.interface, c.member, c.args);
        EXPECT_EQ(reply.errorName(), QString("org.freedesktop.DBus.Error.") + c.error);
        EXPECT_TRUE(reply.errorMessage().contains(c.inMessage))
            << reply.errorMessage().toStdString();
    }
    // With no interface named, the member is still found.
    EXPECT_EQ(Call(first, path, QString(), "MoveAsyc", {5}).type(), QDBusMessage::ReplyMessage);
}

TEST_F(AutomationServerTest, AGenericReadOfAllPropertiesRunsNoMember) {
    int runs = 0;
    // The counter shows whether a generic property read ran a getter's body.
    InstallMemberBody("Focuser", "get_Position", [&runs](MemberCall&) {
        ++runs;
        return QVariant(1);
    });
    const QString path = Create(first, "Focuser");
    // GetAll on the standard Properties interface is answered, yet no getter runs; runs stays 0.
    const QDBusMessage reply = Call(first, path, "org.freedesktop.DBus.Properties", "GetAll",
                                    {QString("org.kestrava.Kestrava.Focuser")});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(runs, 0);
}

// ---- the factory ----

TEST_F(AutomationServerTest, ObjectsArePathsPerClassNeverReused) {
    // Numbers count per class and are shared by all clients, so the second client's FocusControl
    // is number 2. The class id is matched in any case, with or without its prefix.
    EXPECT_EQ(Create(first, "Kestrava.FocusControl"), "/org/kestrava/Kestrava/FocusControl/1");
    EXPECT_EQ(Create(second, "kestrava.focuscontrol"), "/org/kestrava/Kestrava/FocusControl/2");
    EXPECT_EQ(Create(first, "Rate"), "/org/kestrava/Kestrava/Rate/1");
    const QString telescope = Create(first, "Kestrava.Telescope");
    EXPECT_EQ(telescope, "/org/kestrava/Kestrava/Telescope/1");
    EXPECT_EQ(Factory(first, "Release", {QVariant::fromValue(QDBusObjectPath(telescope))}).type(),
              QDBusMessage::ReplyMessage);
    // The released Telescope/1 is not handed out again; the next Telescope is number 2.
    EXPECT_EQ(Create(first, "Kestrava.Telescope"), "/org/kestrava/Kestrava/Telescope/2");
    EXPECT_EQ(Create(first, "Kestrava.Focuser"), "/org/kestrava/Kestrava/Focuser/1");
}

TEST_F(AutomationServerTest, FactoryRefusesUnknownClassesReleasedObjectsAndOtherClientsObjects) {
    // Both an unknown class and a class id that is not a string are refused with InvalidArgs.
    EXPECT_EQ(Factory(first, "Create", {QString("Kestrava.Camera")}).errorName(),
              "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(Factory(first, "Create", {5}).errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    // A long name is not sent back whole.
    const QDBusMessage unknown = Factory(first, "Create", {QString(60000, QChar('k'))});
    EXPECT_EQ(unknown.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_TRUE(unknown.errorMessage().startsWith("Create: no class \"kkkk"));
    EXPECT_LT(unknown.errorMessage().size(), 300);
    const QString path = Create(first, "Focuser");
    const QVariant object = QVariant::fromValue(QDBusObjectPath(path));
    // Only the client that created an object may release it; any other client gets AccessDenied.
    EXPECT_EQ(Factory(second, "Release", {object}).errorName(),
              "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(Factory(first, "Release", {object}).type(), QDBusMessage::ReplyMessage);
    // A second release of the same path answers UnknownObject, as does any later call on that
    // path.
    EXPECT_EQ(Factory(first, "Release", {object}).errorName(),
              "org.freedesktop.DBus.Error.UnknownObject");
    EXPECT_EQ(Call(first, path, "org.kestrava.Kestrava.Focuser", "get_Position").errorName(),
              "org.freedesktop.DBus.Error.UnknownObject");
}

// A program on its way out gives up its name, so that the bus starts a fresh one for the next
// call to it. A Create sent to this one before that is refused, not made into an object that
// would end with the program; the objects it has are still served.
TEST_F(AutomationServerTest, AServerThatGaveUpItsNameMakesNoObjectButServesThoseItHas) {
    InstallMemberBody("Rate", "get_Maximum",
                      [](MemberCall& c) { return QVariant(c.object.rateMaximum); });
    const QString rate = Create(first, "Rate");
    // After this, nobody owns the service name on the bus; OwnerPid is expected to show 0 for it.
    server->GiveUpName();
    EXPECT_EQ(bus->OwnerPid(kServiceName), 0u);
    // Calls addressed to this program itself, as those sent before the name went reached it.
    auto direct = [&](const QString& path, const QString& interface, const char* member,
                      const QVariantList& arguments) {
        // The call is addressed to the server connection's unique name, so it reaches this server
        // even though the well-known name is gone.
        QDBusMessage call = QDBusMessage::createMethodCall(server->Connection().baseService(), path,
                                                           interface, member);
        call.setArguments(arguments);
        return kvtest::Await(first.asyncCall(call, std::numeric_limits<int>::max()));
    };
    const QDBusMessage refused =
        direct(kFactoryPath, kFactoryInterface, "Create", {QString("Rate")});
    // The refusal uses ServiceUnknown, and its message tells the client to call again.
    EXPECT_EQ(refused.errorName(), "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_EQ(refused.errorMessage(),
              "Kestrava is ending: call again, and the bus starts it afresh");
    // Objects made before the name went are still served, and can still be released, through the
    // same unique name.
    EXPECT_EQ(direct(rate, "org.kestrava.Kestrava.Rate", "get_Maximum", {}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(direct(kFactoryPath, kFactoryInterface, "Release",
                     {QVariant::fromValue(QDBusObjectPath(rate))})
                  .type(),
              QDBusMessage::ReplyMessage);
}

// A Create that reached the program before it gave up its name but that its event loop, ended
// with the program, never served was left to Qt, which answered it UnknownObject as the process
// went. Each is answered as one to an ending program, and a call on an object runs nothing.
TEST_F(AutomationServerTest, CallsLeftUnservedWhenTheEventLoopEndsGetTheEndingAnswer) {
    int runs = 0;
    // The counter shows whether the queued member call ran at any point.
    InstallMemberBody("Rate", "get_Maximum", [&](MemberCall&) {
        ++runs;
        return QVariant(0.0);
    });
    const QString rate = Create(first, "Rate");
    const auto send = [](QDBusConnection& c, const QString& path, const QString& interface,
                         const char* member, const QVariantList& arguments) {
        return c.asyncCall(kvtest::ServerCall(path, interface, member, arguments),
                           std::numeric_limits<int>::max());
    };
    // These two are sent without waiting: a Create from the first client, and a call on the
    // existing Rate object from the second client.
    const QDBusPendingCall create =
        send(first, kFactoryPath, kFactoryInterface, "Create", {QString("Rate")});
    const QDBusPendingCall member =
        send(second, rate, "org.kestrava.Kestrava.Rate", "get_Maximum", {});
    // The bus has passed both calls on once it answers each client's next call; they reach
    // the server before its answer to the name's release.
    for (QDBusConnection* c : {&first, &second}) {
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer", "Ping");
        ASSERT_EQ(c->call(ping, QDBus::Block).type(), QDBusMessage::ReplyMessage);
    }
    server->GiveUpName();
    // EndServing follows GiveUpName, as at the program's end. The calls already queued are then
    // left for what comes next.
    server->EndServing();
    // What the process's end does to the calls still queued for the server.
    QCoreApplication::removePostedEvents(server.get());
    const QDBusMessage created = kvtest::Await(create);
    // The queued Create gets the answer that the program is ending.
    EXPECT_EQ(created.errorName().toStdString(), "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_EQ(created.errorMessage().toStdString(),
              "Kestrava is ending: call again, and the bus starts it afresh");
    // The queued member call gets UnknownObject, and its body does not run.
    EXPECT_EQ(kvtest::Await(member).errorName().toStdString(),
              "org.freedesktop.DBus.Error.UnknownObject");
    EXPECT_EQ(runs, 0);
}

// A call of more than 63 MiB once left the server's connection unread for good, whatever its
// member: it was answered, and then no client was heard again, nor a client leaving (the
// program on the bus: tests/automation/AutomationEndToEndTest.cpp). Each call here is refused,
// the other clients are served at once, and the member's body runs for none of them.
TEST_F(AutomationServerTest, LargeCallsAreAnsweredAndTheServerGoesOnServingOtherClients) {
    // The counter shows whether put_SavedLogPath's body ran for any of the large calls.
    int runs = 0;
    InstallMemberBody("FocusControl", "put_SavedLogPath", [&](MemberCall&) {
        ++runs;
        return QVariant();
    });
    InstallMemberBody("FocusControl", "get_FocusAsyncStatus",
                      [](MemberCall&) { return QVariant(0); });
    QDBusConnection large = bus->Connect("large");
    // The "large" client makes an object of its own. Its removal later shows that the server saw
    // this client leave.
    const QString held = Create(large, "Rate");
    const QString status = Create(second, "FocusControl");
    const QString focusControl = QString(kPrefix) + "FocusControl";
    // This is 70 million characters, over the 63 MiB the comment above names, even before the
    // UTF-16 doubling of the text.
    const QString text(70'000'000, QChar('k'));
    struct Row {
        const char* what;
        QDBusMessage call;
        const char* error;
    } rows[] = {
        {"the factory", kvtest::ServerCall(kFactoryPath, kFactoryInterface, "Create", {text}),
         "LimitsExceeded"},
        {"a call just over the limit",
         kvtest::ServerCall(status, focusControl, "put_SavedLogPath",
                            {QString(kMaxCallText + 1, QChar('k'))}),
         "LimitsExceeded"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A loaded machine takes more than the bus's default 25 s to carry the call.
        const QDBusMessage reply = kvtest::Await(large.asyncCall(row.call, 120000), 120000);
        EXPECT_EQ(reply.errorName().toStdString(),
                  std::string("org.freedesktop.DBus.Error.") + row.error);
        // A refusal of a huge call answers with a short message, without echoing the text.
        EXPECT_LT(reply.errorMessage().size(), 300);
        // The second client's Ping and member call must be answered within 1000 ms each. That
        // shows the server's connection is still being read after the large call.
        const QDBusMessage ping =
            kvtest::Await(second.asyncCall(kvtest::ServerCall(
                              kFactoryPath, "org.freedesktop.DBus.Peer", "Ping", {})),
                          1000);
        ASSERT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
        const QDBusMessage polled = kvtest::Await(
            second.asyncCall(kvtest::ServerCall(status, focusControl, "get_FocusAsyncStatus")),
            1000);
        ASSERT_EQ(polled.type(), QDBusMessage::ReplyMessage) << polled.errorMessage().toStdString();
    }
    EXPECT_EQ(runs, 0);
    // A path just within the limit is the member's.
    const QDBusMessage within =
        Call(second, status, focusControl, "put_SavedLogPath", {QString(kMaxCallText, QChar('k'))});
    EXPECT_EQ(within.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(runs, 1);
    // The client that sent them is seen leaving.
    large = QDBusConnection(QString());
    bus->Disconnect("large");
    // After the client leaves, its objects are removed, so FindObject no longer finds the held
    // Rate.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !server->FindObject(held); }, 5000));
}

TEST_F(AutomationServerTest, AnyClientCallsAnyObjectAndACreatorLeavingReleasesItsObjects) {
    QStringList terminated;
    // The termination hook records each Focuser path as the object ends.
    SetTermination("Focuser", [&](AutomationObject& o) { terminated << o.path; });
    InstallMemberBody("Focuser", "get_Position", [](MemberCall&) { return QVariant(42); });
    const QString path = Create(first, "Focuser");
    // The second client calls an object the first client created; being its creator is not needed
    // to call it.
    EXPECT_EQ(Call(second, path, "org.kestrava.Kestrava.Focuser", "get_Position")
                  .arguments()
                  .value(0)
                  .toInt(),
              42);
    // The client's connection closes once nothing refers to it.
    first = QDBusConnection(QString());
    bus->Disconnect("first");
    // Disconnecting the creator removes every object it made: the count reaches 0, and termination
    // ran once, for that path.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return server->ObjectCount() == 0; }, 5000));
    EXPECT_EQ(terminated, QStringList{path});
    // Once its creator has left, a call on the path answers UnknownObject.
    EXPECT_EQ(Call(second, path, "org.kestrava.Kestrava.Focuser", "get_Position").errorName(),
              "org.freedesktop.DBus.Error.UnknownObject");
}

TEST_F(AutomationServerTest, InitializationRunsBeforeTheReplyAndItsErrorFailsTheCreation) {
    int initialized = 0;
    bool refuse = false;
    SetInitialization("FocusControl", [&](AutomationObject& o) {
        // Throwing from initialization fails the Create. 91 is written as 0x0000005B in the
        // message.
        if (refuse)
            throw vb::VbError(91, "Kestrava", "Object variable or With block variable not set");
        ++initialized;
        // The object already has its path when initialization runs, before the reply carrying that
        // path is sent.
        EXPECT_EQ(o.path, "/org/kestrava/Kestrava/FocusControl/1");
    });
    EXPECT_EQ(Create(first, "FocusControl"), "/org/kestrava/Kestrava/FocusControl/1");
    EXPECT_EQ(initialized, 1);
    refuse = true;
    const QDBusMessage reply = Factory(first, "Create", {QString("FocusControl")});
    EXPECT_EQ(reply.errorMessage(),
              "0x0000005B Kestrava: Object variable or With block variable not set");
    // The refused creation leaves no object behind; only the first object remains.
    EXPECT_EQ(server->ObjectCount(), 1);
}

TEST_F(AutomationServerTest, CallsThatComeWhileTheStartUpRunsWaitForItsEndInTheirOrder) {
    QStringList served;
    for (const char* cls : {"FocusControl", "Focuser"})
        SetInitialization(cls, [&](AutomationObject& o) { served << o.cls->name; });
    bool startUpRuns = true;
    // While the predicate returns true, incoming calls are held instead of served.
    server->HoldCallsWhile([&] { return startUpRuns; });
    auto create = [&](const char* cls) {
        return first.asyncCall(kvtest::ServerCall(kFactoryPath, kFactoryInterface, "Create", {cls}),
                               std::numeric_limits<int>::max());
    };
    QDBusPendingCall control = create("FocusControl");
    QDBusPendingCall focuser = create("Focuser");
    // The client's next call is answered: the two before it have come, and wait.
    EXPECT_EQ(Call(first, kFactoryPath, "org.freedesktop.DBus.Peer", "Ping").type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(served.isEmpty());
    EXPECT_FALSE(control.isFinished());
    EXPECT_FALSE(focuser.isFinished());
    // The server reports held work, so NothingToServe is false.
    EXPECT_FALSE(server->NothingToServe());

    startUpRuns = false;
    // Held calls are served once the predicate turns false and ServeHeldCalls runs. They are
    // served in arrival order, so FocusControl is made before Focuser, and each is number 1 of its
    // class.
    server->ServeHeldCalls();
    EXPECT_EQ(kvtest::Await(control).arguments().value(0).value<QDBusObjectPath>().path(),
              "/org/kestrava/Kestrava/FocusControl/1");
    EXPECT_EQ(kvtest::Await(focuser).arguments().value(0).value<QDBusObjectPath>().path(),
              "/org/kestrava/Kestrava/Focuser/1");
    EXPECT_EQ(served, (QStringList{"FocusControl", "Focuser"}));
    EXPECT_EQ(server->ObjectCount(), 2);
}

// Held calls once had no bound: eight of 60 MB took the process to 1.5 GB. The bounds are
// filled by text first and then by count; what goes past them, a call too large for any
// member and one with an argument no member takes are refused at once, and the held ones are
// all served when the start-up has ended, after which the bounds start afresh.
TEST_F(AutomationServerTest, WhileTheStartUpRunsABoundedAmountIsHeldAndTheRestIsRefused) {
    bool startUpRuns = true;
    server->HoldCallsWhile([&] { return startUpRuns; });
    const QString rate = QString(kPrefix) + "Rate";
    auto create = [&](const QString& classId) {
        return first.asyncCall(
            kvtest::ServerCall(kFactoryPath, kFactoryInterface, "Create", {classId}),
            std::numeric_limits<int>::max());
    };
    auto textless = [&] {
        // This call carries no text. Only the held count, not the held text, is filled by such
        // calls.
        return first.asyncCall(
            kvtest::ServerCall(QString(kFactoryPath) + "/Rate/1", rate, "get_Maximum"),
            std::numeric_limits<int>::max());
    };
    // Every call sent before it has come once the server answers a ping.
    auto arrived = [&] {
        return Call(first, kFactoryPath, "org.freedesktop.DBus.Peer", "Ping").type() ==
               QDBusMessage::ReplyMessage;
    };
    // A call held by the server would not finish within the 5 s wait, so LimitsExceeded here shows
    // an answer given at once.
    auto refusedAtOnce = [&](QDBusPendingCall call) {
        const QDBusMessage reply = kvtest::Await(call, 5000);
        return reply.errorName() == "org.freedesktop.DBus.Error.LimitsExceeded";
    };
    const QString largest(kMaxCallText, QChar('k'));
    struct Row {
        const char* what;
        QDBusPendingCall call;
    } refused[] = {
        {"over the text of a call", create(largest + "k")},
        {"an argument no member takes",
         first.asyncCall(kvtest::ServerCall(kFactoryPath, kFactoryInterface, "Create",
                                            {QByteArray(1'000'000, 'k')}))},
    };
    for (const Row& row : refused) EXPECT_TRUE(refusedAtOnce(row.call)) << row.what;
    QList<QDBusPendingCall> held;
    // Calls are held while the text already held plus one more kMaxCallText still fits
    // kMaxHeldText. That gives kMaxHeldText divided by kMaxCallText calls, rounded down: for
    // example, three when the bound is three and a half times the call limit.
    for (qsizetype text = 0; text + kMaxCallText <= kMaxHeldText; text += kMaxCallText)
        held << create(largest);
    ASSERT_TRUE(arrived());
    // Once the text bound is full, even a Create with a short class id is refused.
    EXPECT_TRUE(refusedAtOnce(create("Rate"))) << "past the held text";
    while (held.size() < kMaxHeldCalls) held << textless();
    ASSERT_TRUE(arrived());
    EXPECT_TRUE(refusedAtOnce(textless())) << "past the held count";
    // None of the held calls has been answered yet.
    for (const QDBusPendingCall& call : held) EXPECT_FALSE(call.isFinished());

    startUpRuns = false;
    server->ServeHeldCalls();
    for (const QDBusPendingCall& call : held) {
        const QDBusMessage reply = kvtest::Await(call, 5000);
        // Each held call is answered by its member or the factory, whatever that answer is. None
        // is refused for the bounds, and none is left without a reply.
        EXPECT_NE(reply.errorName(), "org.freedesktop.DBus.Error.LimitsExceeded");
        EXPECT_NE(reply.errorName(), "org.freedesktop.DBus.Error.NoReply");
    }
    // Serving the held calls empties what the server holds.
    EXPECT_TRUE(server->NothingToServe());
    // The next start-up holds as much again.
    startUpRuns = true;
    const QDBusPendingCall again = create(largest);
    ASSERT_TRUE(arrived());
    // The bounds started afresh: a call with the largest text is held again.
    EXPECT_FALSE(again.isFinished());
    startUpRuns = false;
    server->ServeHeldCalls();
    // When served, that call is refused because no class has the 'k'-filled name.
    EXPECT_EQ(kvtest::Await(again, 5000).errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
}

// Without libdbus's two functions the connection pauses its reading after 63 MiB of calls,
// and a call over that leaves it deaf for good; a server that cannot prevent it says so.
TEST_F(AutomationServerTest, AServerThatCannotKeepItsConnectionReadingLogsWhichFunctionIsMissing) {
    // This refers to the saved real lookup. A replacement that delegates to it cannot call itself.
    const auto& found = findLibdbusFunction;
    for (const char* missing :
         {"dbus_connection_set_max_received_size", "dbus_connection_set_max_received_unix_fds"}) {
        SCOPED_TRACE(missing);
        services.log.clear();
        // The replacement returns null only for the one function named by missing, and the real
        // result for every other name.
        FindLibdbusFunction = [&](const char* name) {
            return std::string(name) == missing ? nullptr : found(name);
        };
        AutomationServer other(bus->Connect("large"));
        // Start still succeeds with a function missing; the server only logs it.
        ASSERT_EQ(other.Start(), "");
        // Exactly one log line is expected, naming the missing function.
        ASSERT_EQ(services.log.size(), 1);
        EXPECT_TRUE(services.log[0].contains(QString(missing) + " not found"))
            << services.log[0].toStdString();
    }
    // With both found, nothing is said.
    FindLibdbusFunction = found;
    services.log.clear();
    AutomationServer other(bus->Connect("large"));
    ASSERT_EQ(other.Start(), "");
    // With both functions found, the server logs nothing at all.
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(AutomationServerTest, ARateKeepsItsOwnTwoValues) {
    InstallMemberBody("Rate", "put_Maximum", [](MemberCall& c) {
        // The value is stored on the object the call reached, not in the body, so each Rate keeps
        // its own.
        c.object.rateMaximum = c.arguments.value(0).toDouble();
        return QVariant();
    });
    InstallMemberBody("Rate", "get_Maximum",
                      [](MemberCall& c) { return QVariant(c.object.rateMaximum); });
    const QString one = Create(first, "Rate");
    const QString two = Create(first, "Rate");
    Call(first, one, "org.kestrava.Kestrava.Rate", "put_Maximum", {3.5});
    EXPECT_EQ(Call(first, one, "org.kestrava.Kestrava.Rate", "get_Maximum")
                  .arguments()
                  .value(0)
                  .toDouble(),
              3.5);
    // A Rate that was never set reads 0.0, unaffected by the other one's 3.5.
    EXPECT_EQ(Call(first, two, "org.kestrava.Kestrava.Rate", "get_Maximum")
                  .arguments()
                  .value(0)
                  .toDouble(),
              0.0);
}

// ---- one thread, calls served inside waits ----

TEST_F(AutomationServerTest, ASecondClientIsServedWhileTheFirstClientsMemberWaits) {
    // The second client calls once the first client's member waits; the member waits,
    // serving messages, until the second client's member has run.
    bool waiting = false;
    // This is set only if get_Position runs while Focus's body is waiting.
    bool secondServedDuringWait = false;
    // QDBusPendingCall has no public default constructor. It starts as one made from an empty
    // error and is replaced inside the body.
    QDBusPendingCall position{QDBusPendingCall::fromError(QDBusError())};
    const QString path = Create(first, "FocusControl");
    InstallMemberBody("FocusControl", "Focus", [&](MemberCall&) {
        waiting = true;
        position = second.asyncCall(
            kvtest::ServerCall(path, "org.kestrava.Kestrava.FocusControl", "get_Position"));
        // If the second call is never served, the wait ends after 30 s and the EXPECT below fails,
        // without the test hanging.
        kvtest::WaitUntil([&] { return secondServedDuringWait; }, 30000);
        waiting = false;
        return QVariant(true);
    });
    InstallMemberBody("FocusControl", "get_Position", [&](MemberCall&) {
        secondServedDuringWait = waiting;
        return QVariant(7);
    });
    const QDBusMessage focused = Call(first, path, "org.kestrava.Kestrava.FocusControl", "Focus");
    EXPECT_TRUE(secondServedDuringWait);
    EXPECT_EQ(focused.arguments().value(0).toBool(), true);
    // The second client had its answer before the first.
    EXPECT_TRUE(position.isFinished());
    EXPECT_EQ(kvtest::Await(position).arguments().value(0).toInt(), 7);
}

TEST_F(AutomationServerTest, AMemberThatAnswersLaterHoldsUpNoOtherCall) {
    // The first client's member returns at once and keeps its answer; the second client is
    // served meanwhile, and the first is answered when the answer is sent.
    std::function<void()> answer;
    // The counter shows that the body ran, so the server had taken the call.
    int bodies = 0;
    InstallMemberBody("Focuser", "WaitForSec", [&](MemberCall& call) {
        ++bodies;
        // answerLater gives a function that sends the reply later. The body returns at once, and
        // the reply waits until that function is called.
        answer = call.answerLater();
        return QVariant();
    });
    InstallMemberBody("Focuser", "get_Position", [](MemberCall&) { return QVariant(7); });
    const QString path = Create(first, "Focuser");
    QDBusPendingCall waiting = first.asyncCall(
        kvtest::ServerCall(path, "org.kestrava.Kestrava.Focuser", "WaitForSec", {30.0}));
    // Polling until the body has run makes sure the second call below comes while the first is
    // outstanding.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return bodies == 1; }, 10000));
    EXPECT_EQ(Call(second, path, "org.kestrava.Kestrava.Focuser", "get_Position")
                  .arguments()
                  .value(0)
                  .toInt(),
              7);
    EXPECT_FALSE(waiting.isFinished());
    // The test stops if the body never stored the function.
    ASSERT_TRUE(answer);
    answer();
    const QDBusMessage reply = kvtest::Await(waiting, 10000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // WaitForSec's reply carries no arguments.
    EXPECT_TRUE(reply.arguments().isEmpty());
}

}  // namespace

// ---- the command-line client against this server ----

struct ToolRun {
    // -1 until a run finishes.
    int exitCode = -1;
    QString out;
    QString err;
};

// The client tool runs against the same fixture, so the server, bus and both client connections
// exist during each run.
class AutomationClientTool : public AutomationServerTest {
  protected:
    // Runs kestrava-automation on the private bus, serving its calls meanwhile.
    static ToolRun Run(const QStringList& arguments) {
        QProcess tool;
        // The tool is given the private bus's environment, so it reaches this server and not any
        // other bus.
        tool.setProcessEnvironment(bus->Environment());
        tool.start(kvtest::AutomationClientExecutable(), arguments);
        EXPECT_TRUE(tool.waitForStarted(10000));
        // The wait keeps this process serving the tool's calls. After 60 s it gives up, and the
        // exit code is then whatever QProcess reports.
        kvtest::WaitUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000);
        return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
                QString::fromUtf8(tool.readAllStandardError())};
    }
};

TEST_F(AutomationClientTool, PrintsEachResultOnOneObjectAndReleasesIt) {
    QStringList seen;
    QString created;
    // The hooks record the created path and each release, so the test can check that the tool
    // released the same object.
    SetInitialization("Telescope", [&](AutomationObject& o) { created = o.path; });
    SetTermination("Telescope", [&](AutomationObject& o) { seen << "released " + o.path; });
    InstallMemberBody("Telescope", "get_Tracking", [](MemberCall&) { return QVariant(true); });
    InstallMemberBody("Telescope", "get_CanPark", [](MemberCall&) { return QVariant(false); });
    InstallMemberBody("Telescope", "get_SlewSettleTime", [](MemberCall&) { return QVariant(-3); });
    InstallMemberBody("Telescope", "get_SiteLatitude", [](MemberCall&) { return QVariant(52.25); });
    InstallMemberBody("Telescope", "get_TrackingRates", [](MemberCall&) {
        return QVariant::fromValue(QList<int>{0, 1, 3});
    });
    InstallMemberBody("Telescope", "AxisRates", [](MemberCall&) {
        return QVariant::fromValue(AxisRateList{{4.0, 0.5}, {2.0, 1.0}});
    });
    InstallMemberBody("Telescope", "SlewToCoordinates", [&](MemberCall& c) {
        seen << QString("slew %1 %2").arg(c.arguments[0].toDouble()).arg(c.arguments[1].toDouble());
        return QVariant();
    });
    InstallMemberBody("Telescope", "CommandString", [](MemberCall& c) {
        return QVariant("<" + c.arguments[0].toString() + ">");
    });
    // Member names are matched in any case, and text after '=' holds the arguments. "5.5,-20"
    // splits into SlewToCoordinates' two doubles, while CommandString's one string keeps its comma
    // and '=' whole.
    const ToolRun run = Run({"telescope", "get_Tracking", "GET_CANPARK", "get_SlewSettleTime",
                             "get_SiteLatitude", "get_TrackingRates", "AxisRates=1",
                             "SlewToCoordinates=5.5,-20", "CommandString=:GR#,x=1"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Booleans print as True and False. An int list prints space-separated, and each rate pair
    // prints as "a,b", with pairs separated by a space. A member with no result prints no line.
    EXPECT_EQ(run.out, "True\nFalse\n-3\n52.25\n0 1 3\n4,0.5 2,1\n<:GR#,x=1>\n");
    // SlewToCoordinates received 5.5 and -20 as doubles. The object was released after the last
    // member.
    EXPECT_EQ(seen, (QStringList{"slew 5.5 -20", "released " + created}));
}

TEST_F(AutomationClientTool, TheFirstErrorIsPrintedTheObjectReleasedAndTheRestNotCalled) {
    int released = 0;
    int laterCalls = 0;
    SetTermination("Focuser", [&](AutomationObject&) { ++released; });
    // Halt raises an error from the table, so the tool's stderr carries the error's name and
    // message.
    InstallMemberBody("Focuser", "Halt",
                      [](MemberCall&) -> QVariant { RaiseAutomationError(kErrHaltNotSupported); });
    InstallMemberBody("Focuser", "get_Position", [&](MemberCall&) {
        ++laterCalls;
        return QVariant(1);
    });
    // The class is given with its prefix, unlike the lower-case "telescope" above.
    const ToolRun run = Run({"Kestrava.Focuser", "Halt", "get_Position"});
    // An error from a member exits with 1, and nothing reaches stdout.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "org.kestrava.Kestrava.Error.HaltNotSupported: 0x80040408 Kestrava: ASCOM focuser "
              "does not support Halt method\n");
    // Even after the error, the object is released once, and get_Position never runs.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(laterCalls, 0);
}

TEST_F(AutomationClientTool, UsageErrorsExitBeforeAnythingIsCreated) {
    int created = 0;
    // Every class counts creations, so a usage error that created anything would show up.
    for (const char* cls : {"FocusControl", "Focuser", "Telescope", "Rate"})
        SetInitialization(cls, [&](AutomationObject&) { ++created; });
    struct Case {
        QStringList arguments;
        const char* inMessage;
    } cases[] = {
        {{}, "no class"},
        {{"Camera"}, "no class \"Camera\""},
        {{"FocusControl", "MoveAsync=5"}, "no member \"MoveAsync\""},
        {{"FocusControl", "MoveAsyc=five"}, "the signature is \"i\" (i vNewValue)"},
        {{"FocusControl", "MoveAsyc"}, "signature \"i\""},
        {{"FocusControl", "put_SingleExposeFrameWidth=40000"}, "\"n\""},
        {{"FocusControl", "put_CCDCentralRegionEnable=maybe"}, "\"b\""},
        {{"Telescope", "SlewToCoordinates=1"}, "signature \"dd\""},
        {{"Telescope", "put_SiteLatitude=nan"}, "\"d\""},
        {{"--timeout", "0", "Rate"}, "--timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = Run(c.arguments);
        // Every usage error exits with 2, unlike a member's error, which exits with 1.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.inMessage)) << run.err.toStdString();
    }
    // No class was initialized, and the server holds no object.
    EXPECT_EQ(created, 0);
    EXPECT_EQ(server->ObjectCount(), 0);
    // --help exits with 0 and lists the timeout option.
    const ToolRun help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--timeout SECONDS"));
}
