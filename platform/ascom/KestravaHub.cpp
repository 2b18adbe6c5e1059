#include "platform/ascom/KestravaHub.h"

#include <QDBusObjectPath>
#include <QRegularExpression>

#include "platform/ascom/DriverError.h"
#include "platform/vb/core/VbError.h"

namespace ascom {

namespace {

constexpr const char* kService = "org.kestrava.Kestrava";
constexpr const char* kFactoryPath = "/org/kestrava/Kestrava";
constexpr const char* kFactory = "org.kestrava.Kestrava.Factory";
// Members wait as long as they take (a synchronous slew, WaitForSec, a link's tries).
constexpr int kNoTimeout = 0x7fffffff;

// The error an error reply stands for: "0x80040409 Kestrava: text" read back; a reply of the
// bus itself (no program, no such object) as a driver exception with the bus's text.
[[noreturn]] void RaiseReply(const QDBusMessage& reply, const QString& source) {
    static const QRegularExpression form("^0x([0-9A-F]{8}) ([^:]*): (.*)$",
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(reply.errorMessage());
    if (m.hasMatch())
        vb::Raise(static_cast<int32_t>(m.captured(1).toUInt(nullptr, 16)),
                  m.captured(2).toStdString(), m.captured(3).toStdString());
    vb::Raise(kErrDriverException, source.toStdString(),
              (reply.errorName() + ": " + reply.errorMessage()).toStdString());
}

}  // namespace

KestravaHubLink::KestravaHubLink(const char* progId)
    : bus_(QDBusConnection::sessionBus()),
      source_(progId),
      interface_(QString("org.kestrava.") + progId) {
    const QDBusMessage reply = CallAt(kFactoryPath, kFactory, "Create", {source_});
    path_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // From now on the program that made the object: should it end, a call fails instead of
    // starting another program that has no such object and would wait for clients forever.
    program_ = reply.service();
}

KestravaHubLink::~KestravaHubLink() {
    if (path_.isEmpty() || !bus_.isConnected()) return;
    bus_.call(QDBusMessage::createMethodCall(Destination(), kFactoryPath, kFactory, "Release")
                  << QVariant::fromValue(QDBusObjectPath(path_)),
              QDBus::Block, kNoTimeout);
}

QDBusMessage KestravaHubLink::Call(const char* member, const QVariantList& arguments) {
    return CallAt(path_, interface_, member, arguments);
}

QString KestravaHubLink::Destination() const {
    return program_.isEmpty() ? QString(kService) : program_;
}

QVariant KestravaHubLink::Get(const char* member, const QVariantList& arguments) {
    return Call(member, arguments).arguments().value(0);
}

QDBusMessage KestravaHubLink::CallAt(const QString& path, const QString& interface,
                                     const char* member, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(Destination(), path, interface, member);
    call.setArguments(arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kNoTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage) RaiseReply(reply, source_);
    return reply;
}

}  // namespace ascom
