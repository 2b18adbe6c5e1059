// kestrava-automation: a command-line client of the automation server. It creates one object,
// calls the members given in order on one connection, prints their results, and releases the
// object. A shell script cannot keep an object across separate gdbus calls: each is a
// connection of its own, and the server releases a client's objects when it leaves.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLocale>
#include <QStringList>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>

#include "automation/AutomationMembers.h"

namespace {

using automation::ValueType;

constexpr const char* kService = "org.kestrava.Kestrava";
constexpr const char* kFactoryPath = "/org/kestrava/Kestrava";
constexpr const char* kFactoryInterface = "org.kestrava.Kestrava.Factory";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kHelp =
    "usage: kestrava-automation [--timeout SECONDS] CLASS [MEMBER[=ARG[,ARG...]]]...\n"
    "\n"
    "Creates one object of CLASS (FocusControl, Focuser, Telescope, Rate, or the full\n"
    "identifier such as Kestrava.FocusControl) in kestrava, which the session bus starts\n"
    "when it is not running; calls the members in order on one connection, printing each\n"
    "result on a line of its own; releases the object and exits 0.\n"
    "\n"
    "MEMBER is the member's name on the bus, letter case ignored: get_Position,\n"
    "put_Exposure=2.5, Focus, MoveAsyc=1200. Arguments are read by the member's signature\n"
    "(n, i: integers; b: True or False; d: a number with '.'; s: text). A member whose only\n"
    "argument is a string takes all text after '='.\n"
    "\n"
    "Results: Booleans print True or False, numbers as the bus carries them, an array's\n"
    "items separated by blanks (an axis rate as Maximum,Minimum); a member without result\n"
    "prints nothing.\n"
    "\n"
    "Exit status: 0 when every call succeeded; 1 at the first error, whose D-Bus error name\n"
    "and message go to standard error (the object is released); 2 for a usage error (an\n"
    "unknown class or member, an argument that does not read as its type), before anything\n"
    "is created.\n"
    "\n"
    "--timeout SECONDS  the longest wait for each call; without it calls wait as long as\n"
    "                   they take (a focus run takes minutes).\n";

// One member to call, with its arguments already converted to the types its bus signature needs;
// main builds every Call before creating the object, so a usage error leaves nothing to release.
struct Call {
    const automation::Member* member;
    QVariantList arguments;
};

// Never returns: it exits with status 2. ReadCall relies on this when it dereferences member right
// after the null check.
[[noreturn]] void Usage(const QString& text) {
    std::fprintf(stderr, "kestrava-automation: %s\n(kestrava-automation --help says more)\n",
                 qPrintable(text));
    std::exit(kExitUsage);
}

// Builds the signature text used in usage messages. For inputs (n Steps, d Seconds) it gives "nd"
// (n Steps, d Seconds), and for a member without inputs it gives "" ().
QString SignatureText(const automation::Member& m) {
    QStringList args;
    for (const automation::Argument& a : m.InArguments())
        args << QString("%1 %2").arg(automation::Signature(a.type), a.name);
    QString signature;
    for (const automation::Argument& a : m.InArguments())
        signature += automation::Signature(a.type);
    return QString("\"%1\" (%2)").arg(signature, args.join(", "));
}

// Converts one argument's text by its type, or returns nullopt when the text does not read as that
// type. The C locale makes '.' the decimal point whatever the user's locale.
std::optional<QVariant> ReadValue(ValueType type, const QString& text) {
    const QLocale c = QLocale::c();
    bool ok = false;
    switch (type) {
        case ValueType::Int16: {
            const int v = c.toInt(text.trimmed(), &ok);
            // Int16 is checked against the short range, so "40000" is refused rather than wrapped.
            if (!ok || v < SHRT_MIN || v > SHRT_MAX) return std::nullopt;
            return QVariant::fromValue<short>(static_cast<short>(v));
        }
        case ValueType::Int32:
        case ValueType::Enum: {
            const int v = c.toInt(text.trimmed(), &ok);
            if (!ok) return std::nullopt;
            return QVariant::fromValue<int>(v);
        }
        case ValueType::Boolean: {
            const QString t = text.trimmed().toLower();
            // After trimming and lowering, " TRUE " reads as true; "-1" is accepted as true
            // alongside "1".
            if (t == "true" || t == "-1" || t == "1") return QVariant(true);
            if (t == "false" || t == "0") return QVariant(false);
            return std::nullopt;
        }
        case ValueType::Single:
        case ValueType::Double: {
            // "1e3" reads as 1000. Text that converts to infinity or NaN is refused by the
            // isfinite test.
            const double v = c.toDouble(text.trimmed(), &ok);
            if (!ok || !std::isfinite(v)) return std::nullopt;
            return QVariant(v);
        }
        case ValueType::String:
        // Date values are passed through as the text given, without checking.
        case ValueType::Date:
            return QVariant(text);
        default:
            return std::nullopt;
    }
}

// Splits a word such as "put_Exposure=2.5" at its first '=' into the member's name and its
// argument text. A word without '=' gives no texts, so only a member without inputs passes the
// count check.
Call ReadCall(const automation::AutomationClass& cls, const QString& word) {
    const int equals = word.indexOf('=');
    const QString name = equals < 0 ? word : word.left(equals);
    const automation::Member* member = automation::FindMember(cls, name.toStdString());
    if (!member)
        Usage(QString("no member \"%1\" in %2 (members are named as on the bus: get_Position, "
                      "put_Exposure, Focus)")
                  .arg(name, cls.progId));
    const std::vector<automation::Argument> expected = member->InArguments();
    QStringList texts;
    if (equals >= 0) {
        const QString rest = word.mid(equals + 1);
        // A lone string takes everything, commas included.
        if (expected.size() == 1 && automation::Signature(expected[0].type) == std::string("s"))
            texts << rest;
        else
            texts = rest.split(',');
    }
    // "MoveAsyc=1,2" for a one-integer member gives two texts against one expected and stops here.
    if (texts.size() != int(expected.size()))
        Usage(QString("%1 takes %2 argument(s), signature %3")
                  .arg(QString::fromStdString(member->BusName()))
                  .arg(expected.size())
                  .arg(SignatureText(*member)));
    Call call{member, {}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::optional<QVariant> v = ReadValue(expected[i].type, texts[int(i)]);
        if (!v)
            Usage(QString("%1: \"%2\" does not read as %3 (%4); the signature is %5")
                      .arg(QString::fromStdString(member->BusName()), texts[int(i)],
                           automation::Signature(expected[i].type), expected[i].name,
                           SignatureText(*member)));
        call.arguments << *v;
    }
    return call;
}

// The shortest form that reads back to the same double, so 2.5 prints "2.5" rather than "2.50000".
QString NumberText(double v) {
    return QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest);
}

// Bool and Double replies are handled first. Arrays that arrive still marshalled as a
// QDBusArgument are walked item by item. Anything else falls to the QList<int> test or to
// toString.
QString ResultText(const QVariant& value) {
    if (value.userType() == QMetaType::Bool) return value.toBool() ? "True" : "False";
    if (value.userType() == QMetaType::Double) return NumberText(value.toDouble());
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        QStringList items;
        arg.beginArray();
        while (!arg.atEnd()) {
            if (arg.currentType() == QDBusArgument::StructureType) {
                double maximum = 0, minimum = 0;
                arg.beginStructure();
                // The structure's two doubles are read in bus order, maximum then minimum; (2.5,
                // 0) prints "2.5,0".
                arg >> maximum >> minimum;
                arg.endStructure();
                items << NumberText(maximum) + "," + NumberText(minimum);
            } else {
                int item = 0;
                // Array items that are not structures are read as integers.
                arg >> item;
                items << QString::number(item);
            }
        }
        arg.endArray();
        return items.join(' ');
    }
    // Strings are kept out of this branch so text replies reach toString unchanged.
    if (value.canConvert<QList<int>>() && value.userType() != QMetaType::QString) {
        QStringList items;
        for (int item : value.value<QList<int>>()) items << QString::number(item);
        return items.join(' ');
    }
    return value.toString();
}

void PrintError(const QDBusMessage& reply) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(reply.errorName()),
                 qPrintable(reply.errorMessage()));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList words = app.arguments().mid(1);
    if (words.contains("--help") || words.contains("-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // With INT_MAX milliseconds, calls wait practically as long as they take.
    int timeoutMs = INT_MAX;  // no timeout unless given
    if (!words.isEmpty() && words.first() == "--timeout") {
        bool ok = false;
        // words.value(1) is empty when no value follows, so ok is false and Usage is called.
        const double seconds = words.value(1).toDouble(&ok);
        // The upper bound keeps seconds * 1000 within an int, and !(seconds > 0) also refuses NaN.
        // "0.5" becomes 500 ms.
        if (!ok || !(seconds > 0) || seconds > INT_MAX / 1000.0)
            Usage("--timeout needs a number of seconds above 0");
        timeoutMs = static_cast<int>(seconds * 1000);
        words = words.mid(2);
    }
    if (words.isEmpty()) Usage("no class given");
    const automation::AutomationClass* cls = automation::FindClass(words.first().toStdString());
    if (!cls)
        Usage("no class \"" + words.first() +
              "\"; the classes are FocusControl, Focuser, "
              "Telescope and Rate");
    // Every member and argument is read before anything is created.
    std::vector<Call> calls;
    // Any bad member or argument exits here with status 2, before the bus is touched.
    for (const QString& word : words.mid(1)) calls.push_back(ReadCall(*cls, word));

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(bus.lastError().name()),
                     qPrintable(bus.lastError().message()));
        return kExitFailed;
    }
    QDBusMessage create =
        QDBusMessage::createMethodCall(kService, kFactoryPath, kFactoryInterface, "Create");
    create << QString(cls->progId);
    // The object is created by its full identifier. On an error reply nothing exists yet, so the
    // program exits 1 without a Release.
    const QDBusMessage created = bus.call(create, QDBus::Block, timeoutMs);
    if (created.type() != QDBusMessage::ReplyMessage) {
        PrintError(created);
        return kExitFailed;
    }
    // The reply's first argument is the new object's path, which addresses every member call and
    // the final Release.
    const QString path = created.arguments().value(0).value<QDBusObjectPath>().path();
    // The interface is named after the class's short name, e.g.
    // org.kestrava.Kestrava.FocusControl.
    const QString interface = QString("org.kestrava.Kestrava.") + cls->name;
    int status = 0;
    for (const Call& call : calls) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kService, path, interface, QString::fromStdString(call.member->BusName()));
        message.setArguments(call.arguments);
        const QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
        // The first failing call ends the loop with status 1, but control still falls through to
        // the Release below.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            PrintError(reply);
            status = kExitFailed;
            break;
        }
        // A member without result replies with no arguments and prints nothing.
        if (!reply.arguments().isEmpty())
            std::printf("%s\n", qPrintable(ResultText(reply.arguments().first())));
        // Flushing makes each result visible as soon as its call returns, before a long following
        // call such as a focus run.
        std::fflush(stdout);
    }
    // Release is sent on success and after a failed call alike. Its reply is ignored, so the exit
    // status reflects the member calls only.
    QDBusMessage release =
        QDBusMessage::createMethodCall(kService, kFactoryPath, kFactoryInterface, "Release");
    release << QVariant::fromValue(QDBusObjectPath(path));
    bus.call(release, QDBus::Block, timeoutMs);
    return status;
}
