#include "automation/AutomationServer.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusSignature>
#include <QDateTime>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "automation/AutomationErrors.h"
#include "common/ProgramServices.h"
#include "platform/vb/core/ErrorOfException.h"
#include "platform/vb/core/VbError.h"

QDBusArgument& operator<<(QDBusArgument& argument, const automation::AxisRate& rate) {
    argument.beginStructure();
    argument << rate.maximum << rate.minimum;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, automation::AxisRate& rate) {
    argument.beginStructure();
    argument >> rate.maximum >> rate.minimum;
    argument.endStructure();
    return argument;
}

namespace automation {

namespace {

constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kPeer = "org.freedesktop.DBus.Peer";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kAnnotationPrefix = "org.kestrava.Kestrava.";

// A call refused on the bus before or instead of a member: the D-Bus error to answer.
struct BusRefusal {
    QString name;
    QString message;
};

[[noreturn]] void Refuse(QDBusError::ErrorType type, const QString& message) {
    throw BusRefusal{QDBusError::errorString(type), message};
}

// The text a call's arguments carry: characters of its strings and object paths.
qsizetype ArgumentText(const QDBusMessage& message) {
    qsizetype size = 0;
    for (const QVariant& v : message.arguments()) {
        if (v.userType() == QMetaType::QString)
            size += v.toString().size();
        else if (v.userType() == qMetaTypeId<QDBusObjectPath>())
            size += v.value<QDBusObjectPath>().path().size();
    }
    return size;
}

// A call with more text than a member or the factory ever takes runs nothing.
void RefuseLargeCall(const QDBusMessage& message) {
    if (ArgumentText(message) > kMaxCallText)
        Refuse(QDBusError::LimitsExceeded,
               QString("A call carries at most %1 characters of text").arg(kMaxCallText));
}

// The text a call carries when every argument is of a kind some member takes (a number, a
// Boolean, a string or an object path; a signature too, which is short); -1 when one is not
// (an array, a structure, a dictionary, a variant or a file descriptor), whose size is not
// looked at.
qsizetype TextOfPlainCall(const QDBusMessage& message) {
    qsizetype size = 0;
    for (const QVariant& v : message.arguments()) {
        switch (v.userType()) {
            case QMetaType::Bool:
            case QMetaType::UChar:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
                break;
            case QMetaType::QString:
                size += v.toString().size();
                break;
            default:
                if (v.userType() == qMetaTypeId<QDBusObjectPath>())
                    size += v.value<QDBusObjectPath>().path().size();
                else if (v.userType() == qMetaTypeId<QDBusSignature>())
                    size += v.value<QDBusSignature>().signature().size();
                else
                    return -1;
        }
    }
    return size;
}

// A client's text quoted in an error, cut to a length that a reader can take in.
QString Quoted(const QString& text) {
    constexpr int kShown = 64;
    return "\"" + (text.size() > kShown ? text.left(kShown) + "..." : text) + "\"";
}

void* FindLoadedLibdbusFunction(const char* name) {
    void* symbol = dlsym(RTLD_DEFAULT, name);
    if (!symbol)
        if (void* library = dlopen("libdbus-1.so.3", RTLD_LAZY | RTLD_NOLOAD))
            symbol = dlsym(library, name);
    return symbol;
}

// libdbus stops reading a connection while the messages it has read and not yet freed exceed
// 63 MiB or 4096 file descriptors, and reads on once enough of them are freed. QtDBus reads on
// a thread of its own but frees a call's message on the program's thread, where it served the
// call, and the socket notifier that would read on refuses to be enabled from there
// ("Socket notifiers cannot be enabled or disabled from another thread"): one call over 63 MiB
// would leave the connection unread for good, deaf to every client and to clients leaving.
// So the program's connection never stops reading; what a call may carry is limited by the
// server itself (kMaxCallText), and the bus refuses messages over 128 MiB.
void ReadWithoutPause(const QDBusConnection& connection) {
    using SetLimit = void (*)(void*, long);
    QStringList missing;
    const auto resolve = [&missing](const char* name) {
        void* symbol = FindLibdbusFunction ? FindLibdbusFunction(name) : nullptr;
        if (!symbol) missing << name;
        SetLimit function = nullptr;
        static_assert(sizeof function == sizeof symbol);
        std::memcpy(&function, &symbol, sizeof function);
        return function;
    };
    const SetLimit setBytes = resolve("dbus_connection_set_max_received_size");
    const SetLimit setFiles = resolve("dbus_connection_set_max_received_unix_fds");
    if (!missing.isEmpty()) {
        Services().AddToLog("Automation server: libdbus's " + missing.join(" and ") +
                            " not found; a call over 63 MiB may leave the server deaf to "
                            "every client");
        return;
    }
    void* raw = connection.internalPointer();
    if (!raw) return;
    setBytes(raw, std::numeric_limits<long>::max());
    setFiles(raw, std::numeric_limits<long>::max());
}

struct Hooks {
    LifetimeHook initialization;
    LifetimeHook termination;
    std::map<std::string, MemberBody> bodies;  // by bus name as the tables spell it
};

std::map<std::string, Hooks>& HooksByClass() {
    static std::map<std::string, Hooks> hooks;
    return hooks;
}

const AutomationClass& ClassNamed(const char* className) {
    for (const AutomationClass& cls : Classes())
        if (std::string(cls.name) == className) return cls;
    throw std::logic_error(std::string("no automation class ") + className);
}

AutomationServer* g_server = nullptr;

[[noreturn]] void RaiseOverflow() {
    throw vb::VbError(vb::kErrOverflow, kErrorSource,
                      vb::RuntimeErrorDescription(vb::kErrOverflow));
}

[[noreturn]] void RaiseTypeMismatch() {
    throw vb::VbError(vb::kErrTypeMismatch, kErrorSource,
                      vb::RuntimeErrorDescription(vb::kErrTypeMismatch));
}

double ToSingle(double value) {
    if (std::fabs(value) > FLT_MAX) RaiseOverflow();
    return static_cast<double>(static_cast<float>(value));
}

QString MemberTitle(const AutomationClass& cls, const Member& member) {
    return QString(cls.name) + "." + QString::fromStdString(member.BusName());
}

QString ExpectedSignature(const Member& member) {
    QString signature;
    for (const Argument& a : member.InArguments()) signature += Signature(a.type);
    return signature;
}

// The date text of a call. One that is no ISO 8601 date-time, or one without Z or an offset
// (it would be read in the server's own zone), is a Type mismatch, and the member does not run.
QDateTime ReadDate(const QString& text) {
    const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!date.isValid() || date.timeSpec() == Qt::LocalTime) RaiseTypeMismatch();
    return date.toUTC();
}

QString WriteDate(const QDateTime& date) {
    return date.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");
}

// The arguments of a call, checked and read by the member's types.
QVariantList ReadArguments(const AutomationClass& cls, const Member& member,
                           const QDBusMessage& message) {
    const QString title = MemberTitle(cls, member);
    const QString expected = ExpectedSignature(member);
    if (message.signature() != expected)
        Refuse(QDBusError::InvalidArgs, title + " takes the signature \"" + expected +
                                            "\", not \"" + message.signature() + "\"");
    RefuseLargeCall(message);
    const std::vector<Argument> arguments = member.InArguments();
    const QVariantList values = message.arguments();
    // Doubles are checked before anything runs: a member never sees NaN or infinity.
    for (size_t i = 0; i < arguments.size(); ++i)
        if (Signature(arguments[i].type) == std::string("d") &&
            !std::isfinite(values[int(i)].toDouble()))
            Refuse(QDBusError::InvalidArgs, title + ": the argument " + arguments[i].name +
                                                " must be a finite number, not " +
                                                QString::number(values[int(i)].toDouble()));
    QVariantList read;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const QVariant& v = values[int(i)];
        switch (arguments[i].type) {
            case ValueType::Single:
                read << ToSingle(v.toDouble());
                break;
            case ValueType::Date:
                read << ReadDate(v.toString());
                break;
            case ValueType::Int16:
                read << QVariant::fromValue<short>(v.value<short>());
                break;
            default:
                read << v;
                break;
        }
    }
    return read;
}

// An integer result within its type's range, else Overflow.
qlonglong IntegerResult(const QVariant& result, qlonglong low, qlonglong high) {
    bool ok = false;
    const double asDouble = result.toDouble(&ok);
    if (!ok) RaiseTypeMismatch();
    if (asDouble < double(low) || asDouble > double(high)) RaiseOverflow();
    return result.toLongLong();
}

// A body's result in the member's type on the bus.
QVariant WriteResult(ValueType type, const QVariant& result) {
    switch (type) {
        case ValueType::None:
            return {};
        case ValueType::Int16:
            return QVariant::fromValue<short>(static_cast<short>(IntegerResult(
                result, std::numeric_limits<short>::min(), std::numeric_limits<short>::max())));
        case ValueType::Int32:
        case ValueType::Enum:
            return QVariant::fromValue<int>(static_cast<int>(IntegerResult(
                result, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        case ValueType::Boolean:
            return QVariant::fromValue<bool>(result.toBool());
        case ValueType::Single:
            return ToSingle(result.toDouble());
        case ValueType::Double:
            return result.toDouble();
        case ValueType::String:
            return result.toString();
        case ValueType::Date:
            return WriteDate(result.toDateTime());
        case ValueType::IntList:
            return QVariant::fromValue(result.value<QList<int>>());
        case ValueType::RateList:
            return QVariant::fromValue(result.value<AxisRateList>());
    }
    return {};
}

QString Annotation(const QString& name, const QString& value, const char* indent) {
    return QString(indent) + "<annotation name=\"" + kAnnotationPrefix + name + "\" value=\"" +
           value.toHtmlEscaped() + "\"/>\n";
}

QString MethodXml(const Member& member) {
    QString xml = "    <method name=\"" + QString::fromStdString(member.BusName()) + "\">\n";
    for (const Argument& a : member.InArguments())
        xml += QString("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                   .arg(a.name, Signature(a.type));
    if (member.ResultType() != ValueType::None)
        xml += QString("      <arg name=\"%1\" type=\"%2\" direction=\"out\"/>\n")
                   .arg(member.kind == MemberKind::Get ? "value" : "result",
                        Signature(member.ResultType()));
    xml += Annotation("DispId", QString::fromStdString(DispIdText(member.dispId)), "      ");
    if (member.help) xml += Annotation("HelpString", member.help, "      ");
    return xml + "    </method>\n";
}

QString EnumerationText(const Enumeration& e) {
    QStringList constants;
    for (const EnumConstant& c : e.constants)
        constants << QString("%1=%2").arg(c.name).arg(c.value);
    return constants.join(' ');
}

constexpr const char* kStandardInterfaces =
    "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "    <method name=\"Introspect\">\n"
    "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "    <method name=\"Ping\"/>\n"
    "  </interface>\n";

constexpr const char* kFactoryXml =
    "  <interface name=\"org.kestrava.Kestrava.Factory\">\n"
    "    <method name=\"Create\">\n"
    "      <arg name=\"classId\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Release\">\n"
    "      <arg name=\"object\" type=\"o\" direction=\"in\"/>\n"
    "    </method>\n"
    "  </interface>\n";

}  // namespace

std::function<void*(const char*)> FindLibdbusFunction = FindLoadedLibdbusFunction;

void InstallMemberBody(const char* className, const std::string& busName, MemberBody body) {
    const AutomationClass& cls = ClassNamed(className);
    bool found = false;
    for (const Member& m : cls.members) found = found || m.BusName() == busName;
    if (!found) throw std::logic_error("no member " + busName + " in " + className);
    HooksByClass()[className].bodies[busName] = std::move(body);
}

void SetInitialization(const char* className, LifetimeHook hook) {
    ClassNamed(className);
    HooksByClass()[className].initialization = std::move(hook);
}

void SetTermination(const char* className, LifetimeHook hook) {
    ClassNamed(className);
    HooksByClass()[className].termination = std::move(hook);
}

void ResetMemberBodies() {
    HooksByClass().clear();
}

AutomationServer* RunningServer() {
    return g_server;
}

void SetRunningServer(AutomationServer* server) {
    g_server = server;
}

QString InterfaceXml(const AutomationClass& cls) {
    QString xml = QString("  <interface name=\"%1%2\">\n").arg(kInterfacePrefix, cls.name);
    if (cls.description) xml += Annotation("Description", cls.description, "    ");
    // The interface that uses the enumerations carries them, constants in order.
    bool usesEnumerations = false;
    for (const Member& m : cls.members) {
        usesEnumerations = usesEnumerations || m.type == ValueType::Enum;
        for (const Argument& a : m.arguments)
            usesEnumerations = usesEnumerations || a.type == ValueType::Enum;
    }
    if (usesEnumerations)
        for (const Enumeration& e : Enumerations())
            xml += Annotation(QString("Enum.") + e.name, EnumerationText(e), "    ");
    for (const Member& m : cls.members) xml += MethodXml(m);
    return xml + "  </interface>\n";
}

QString IntrospectionXml(const QString& path,
                         const std::map<QString, std::shared_ptr<AutomationObject>>& objects) {
    QString xml =
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";
    const QString root = kFactoryPath;
    if (path == root) {
        xml += kFactoryXml;
        xml += kStandardInterfaces;
        for (const AutomationClass& cls : Classes())
            xml += QString("  <node name=\"%1\"/>\n").arg(cls.name);
    } else if (auto it = objects.find(path); it != objects.end()) {
        xml += InterfaceXml(*it->second->cls);
        xml += kStandardInterfaces;
    } else {
        // A class's folder lists its live objects.
        xml += kStandardInterfaces;
        for (const auto& [objectPath, object] : objects)
            if (objectPath.startsWith(path + "/"))
                xml += QString("  <node name=\"%1\"/>\n").arg(object->number);
    }
    return xml + "</node>\n";
}

AutomationServer::AutomationServer(QDBusConnection connection)
    : connection_(std::move(connection)) {
    qDBusRegisterMetaType<AxisRate>();
    qDBusRegisterMetaType<AxisRateList>();
}

AutomationServer::~AutomationServer() {
    if (g_server == this) g_server = nullptr;
    if (started_) connection_.unregisterObject(kFactoryPath, QDBusConnection::UnregisterTree);
}

QString AutomationServer::Start() {
    if (!connection_.isConnected()) {
        const QString reason = connection_.lastError().message();
        return reason.isEmpty() ? QString("no session bus") : reason;
    }
    // One watch for every client, made once: a watch per client would be set up while
    // members run.
    connection_.connect("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "NameOwnerChanged", this,
                        SLOT(NameOwnerChanged(QString, QString, QString)));
    connection_.connect(QString(), "/org/freedesktop/DBus/Local", "org.freedesktop.DBus.Local",
                        "Disconnected", this, SLOT(BusDisconnected()));
    if (!connection_.registerVirtualObject(kFactoryPath, this, QDBusConnection::SubPath))
        return "the object " + QString(kFactoryPath) + " is served already";
    ReadWithoutPause(connection_);
    started_ = true;
    return {};
}

QString AutomationServer::RequestName() {
    QDBusConnectionInterface* bus = connection_.interface();
    if (!bus) return "no bus daemon";
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) return reply.error().message();
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return QString("the name %1 is taken by another program").arg(kServiceName);
    ownsName_ = true;
    return {};
}

namespace {
bool IsCreate(const QDBusMessage& message) {
    return message.path() == kFactoryPath &&
           message.member().compare("Create", Qt::CaseInsensitive) == 0;
}
}  // namespace

QDBusMessage CallBusDaemon(const QDBusConnection& connection, const char* interface,
                           const char* member, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus",
                                                       "/org/freedesktop/DBus", interface, member);
    call.setArguments(arguments);
    constexpr int kBusDaemonMs = 5000;
    return connection.call(call, QDBus::Block, kBusDaemonMs);
}

void AutomationServer::GiveUpName() {
    if (!ownsName_) return;
    ownsName_ = false;
    nameGivenUp_ = true;
    // A plain call rather than the connection interface's, which registers with Qt's
    // connection (this may run inside a member).
    CallBusDaemon(connection_, "org.freedesktop.DBus", "ReleaseName", {QString(kServiceName)});
}

void AutomationServer::EndServing() {
    servingEnded_ = true;
    if (!connection_.isConnected()) return;
    if (ownsName_)
        GiveUpName();
    else
        CallBusDaemon(connection_, "org.freedesktop.DBus.Peer", "Ping");
    // The calls that reached the program before the bus answered that call and that its ended
    // event loop left unserved: answered now, as Qt would answer them UnknownObject when the
    // process goes.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

std::shared_ptr<AutomationObject> AutomationServer::FindObject(const QString& path) const {
    auto it = objects_.find(path);
    return it == objects_.end() ? nullptr : it->second;
}

void AutomationServer::NameOwnerChanged(const QString& name, const QString& oldOwner,
                                        const QString& newOwner) {
    // A unique name that loses its owner is a client that left the bus.
    if (!name.startsWith(':') || name != oldOwner || !newOwner.isEmpty()) return;
    // A creation under way for it goes on, but nobody waits for its object any more.
    for (auto it = creating_.begin(); it != creating_.end();)
        it = it->second == name ? creating_.erase(it) : std::next(it);
    ReleaseObjectsOf(name);
    TellWhenUnused();
}

void AutomationServer::BusDisconnected() {
    emit Disconnected();
}

void AutomationServer::ReleaseObjectsOf(const QString& client) {
    QStringList paths;
    for (const auto& [path, object] : objects_)
        if (object->creator == client) paths << path;
    for (const QString& path : paths) ReleaseObject(path);
}

void AutomationServer::ReleaseAll() {
    creating_.clear();
    held_.clear();
    heldText_ = 0;
    QStringList paths;
    for (const auto& [path, object] : objects_) paths << path;
    for (const QString& path : paths) ReleaseObject(path);
    TellWhenUnused();
}

void AutomationServer::HoldCallsWhile(std::function<bool()> holding) {
    holding_ = std::move(holding);
}

void AutomationServer::Hold(const QDBusMessage& message) {
    const qsizetype text = TextOfPlainCall(message);
    if (text < 0)
        Refuse(QDBusError::LimitsExceeded,
               "While the program starts, a call with an argument that no member takes (an "
               "array, a structure, a variant) is not held");
    if (text > kMaxCallText)
        Refuse(QDBusError::LimitsExceeded,
               QString("A call carries at most %1 characters of text").arg(kMaxCallText));
    if (held_.size() >= kMaxHeldCalls || heldText_ + text > kMaxHeldText)
        Refuse(QDBusError::LimitsExceeded,
               QString("While the program starts, at most %1 calls with %2 characters of text "
                       "together wait for it; call again once it has started")
                   .arg(kMaxHeldCalls)
                   .arg(kMaxHeldText));
    message.setDelayedReply(true);
    held_ << message;
    heldText_ += text;
}

void AutomationServer::ServeHeldCalls() {
    heldText_ = 0;
    for (const QDBusMessage& message : std::exchange(held_, {}))
        QMetaObject::invokeMethod(
            this, [this, message] { handleMessage(message, connection_); }, Qt::QueuedConnection);
}

void AutomationServer::TellWhenUnused() {
    if (NothingToServe()) emit Unused();
}

void AutomationServer::ReleaseObject(const QString& path) {
    auto it = objects_.find(path);
    if (it == objects_.end()) return;
    const std::shared_ptr<AutomationObject> object = it->second;
    objects_.erase(it);
    const LifetimeHook& termination = HooksByClass()[object->cls->name].termination;
    // Nobody waits for the termination: an error in it is logged.
    if (termination) {
        try {
            termination(*object);
        } catch (const vb::VbError& e) {
            Services().AddToLog("Release of " + object->path + ": " +
                                QString::fromStdString(e.Description()));
        }
    }
    TellWhenUnused();
}

QString AutomationServer::introspect(const QString& path) const {
    // The server answers Introspect itself; this is the interface part for Qt's own use.
    const std::shared_ptr<AutomationObject> object = FindObject(path);
    if (object) return InterfaceXml(*object->cls);
    return path == kFactoryPath ? QString(kFactoryXml) : QString();
}

void AutomationServer::Reply(const QDBusMessage& reply) {
    connection_.send(reply);
}

bool AutomationServer::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    try {
        if (message.interface() == kIntrospectable && message.member() == "Introspect") {
            if (message.path() != kFactoryPath && message.path().count('/') > 4 &&
                !FindObject(message.path()))
                Refuse(QDBusError::UnknownObject, "No object at " + message.path());
            Reply(message.createReply(IntrospectionXml(message.path(), objects_)));
        } else if (message.interface() == kPeer && message.member() == "Ping") {
            Reply(message.createReply());
        } else if (servingEnded_) {
            // Nothing runs once the event loop has ended; a Create is refused as ending.
            if (!IsCreate(message))
                Refuse(QDBusError::UnknownObject,
                       "Kestrava has ended: no object at " + message.path());
            HandleFactory(message);
        } else if (holding_ && holding_()) {
            Hold(message);
        } else if (message.path() == kFactoryPath) {
            HandleFactory(message);
        } else {
            HandleObject(message);
        }
    } catch (const BusRefusal& refusal) {
        Reply(message.createErrorReply(refusal.name, refusal.message));
    } catch (const std::exception& error) {
        // Any failure of a member, an allocation too, answers the client with an error.
        const BusError e = ToBusError(vb::ErrorOfException(error));
        Reply(message.createErrorReply(e.name, e.message));
    }
    return true;
}

void AutomationServer::HandleFactory(const QDBusMessage& message) {
    if (!message.interface().isEmpty() && message.interface() != kFactoryInterface)
        Refuse(QDBusError::UnknownInterface,
               "No interface " + message.interface() + " at " + kFactoryPath);
    if (message.member().compare("Create", Qt::CaseInsensitive) == 0) {
        if (message.signature() != "s")
            Refuse(QDBusError::InvalidArgs,
                   "Create takes the signature \"s\", not \"" + message.signature() + "\"");
        RefuseLargeCall(message);
        // Sent before the name was given up, it reached a program on its way out: an object
        // made here would go with it.
        if (nameGivenUp_ || servingEnded_)
            Refuse(QDBusError::ServiceUnknown,
                   "Kestrava is ending: call again, and the bus starts it afresh");
        Create(message);
    } else if (message.member().compare("Release", Qt::CaseInsensitive) == 0) {
        if (message.signature() != "o")
            Refuse(QDBusError::InvalidArgs,
                   "Release takes the signature \"o\", not \"" + message.signature() + "\"");
        RefuseLargeCall(message);
        Release(message);
    } else {
        Refuse(QDBusError::UnknownMethod,
               "No member \"" + message.member() + "\" in " + kFactoryInterface);
    }
}

void AutomationServer::Create(const QDBusMessage& message) {
    const QString classId = message.arguments().value(0).toString();
    const AutomationClass* cls = FindClass(classId.toStdString());
    if (!cls)
        Refuse(QDBusError::InvalidArgs,
               "Create: no class " + Quoted(classId) +
                   "; the classes are Kestrava.FocusControl, Kestrava.Focuser, "
                   "Kestrava.Telescope and Kestrava.Rate");
    auto object = std::make_shared<AutomationObject>();
    object->cls = cls;
    object->number = ++lastNumber_[cls];
    object->path = QString("%1/%2/%3").arg(kFactoryPath, cls->name).arg(object->number);
    object->creator = message.service();
    // The initialization may let messages run; the object is served once it has finished.
    const quint64 creation = ++lastCreation_;
    creating_[creation] = object->creator;
    ++initializing_;
    try {
        if (const LifetimeHook& init = HooksByClass()[cls->name].initialization) init(*object);
    } catch (...) {
        --initializing_;
        creating_.erase(creation);
        TellWhenUnused();
        throw;
    }
    --initializing_;
    creating_.erase(creation);
    objects_[object->path] = object;
    Reply(message.createReply(QVariant::fromValue(QDBusObjectPath(object->path))));
    // A creator that left the bus while its object was made gets nothing to keep.
    QDBusConnectionInterface* bus = connection_.interface();
    if (bus && !object->creator.isEmpty() && !bus->isServiceRegistered(object->creator).value())
        ReleaseObject(object->path);
}

void AutomationServer::Release(const QDBusMessage& message) {
    const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
    const std::shared_ptr<AutomationObject> object = FindObject(path);
    if (!object) Refuse(QDBusError::UnknownObject, "No object at " + path);
    if (object->creator != message.service())
        Refuse(QDBusError::AccessDenied, "Release: " + path + " belongs to another client");
    // The termination may end the program, which then gives up its name first: the client has
    // its answer after that, so that its next call reaches a program that goes on.
    ReleaseObject(path);
    Reply(message.createReply());
}

void AutomationServer::HandleObject(const QDBusMessage& message) {
    const std::shared_ptr<AutomationObject> object = FindObject(message.path());
    if (!object) Refuse(QDBusError::UnknownObject, "No object at " + message.path());
    const AutomationClass& cls = *object->cls;
    const QString interface = QString(kInterfacePrefix) + cls.name;
    if (message.interface() == kProperties) {
        // Members are methods that act and wait: a generic read of all properties runs none.
        if (message.member() == "GetAll") {
            Reply(message.createReply(QVariant::fromValue(QVariantMap())));
            return;
        }
        Refuse(QDBusError::InvalidArgs, "No D-Bus properties: call get_Name and put_Name");
    }
    if (!message.interface().isEmpty() && message.interface() != interface)
        Refuse(QDBusError::UnknownInterface,
               "No interface " + message.interface() + " at " + message.path());
    const Member* member = FindMember(cls, message.member().toStdString());
    if (!member)
        Refuse(QDBusError::UnknownMethod, "No member \"" + message.member() + "\" in " + interface);
    QVariantList arguments = ReadArguments(cls, *member, message);
    const auto& bodies = HooksByClass()[cls.name].bodies;
    auto body = bodies.find(member->BusName());
    if (body == bodies.end())
        Refuse(QDBusError::NotSupported, MemberTitle(cls, *member) + " is not available yet");
    // The body runs on a copy: another body installed while it waits does not replace it.
    const MemberBody run = body->second;
    MemberCall call{*object, *member, message.service(), std::move(arguments)};
    bool answeredLater = false;
    call.answerLater = [&answeredLater, &message, connection = connection_]() mutable {
        answeredLater = true;
        if (!message.isReplyRequired()) return std::function<void()>([] {});
        message.setDelayedReply(true);
        return std::function<void()>(
            [connection, reply = message.createReply()]() mutable { connection.send(reply); });
    };
    const QVariant result = WriteResult(member->ResultType(), run(call));
    if (answeredLater || !message.isReplyRequired()) return;
    Reply(member->ResultType() == ValueType::None ? message.createReply()
                                                  : message.createReply(result));
}

}  // namespace automation
