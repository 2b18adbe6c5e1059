#include "platform/ascom/KestravaFocuser.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QRegularExpression>
#include <memory>

#include "platform/ascom/Focuser.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"

namespace ascom {

namespace {

constexpr const char* kService = "org.kestrava.Kestrava";
constexpr const char* kFactoryPath = "/org/kestrava/Kestrava";
constexpr const char* kFactory = "org.kestrava.Kestrava.Factory";
constexpr const char* kHub = "org.kestrava.Kestrava.Focuser";
// Members wait as long as they take (WaitForSec, a link's tries).
constexpr int kNoTimeout = 0x7fffffff;

// The error an error reply stands for: "0x80040409 Kestrava: text" read back; a reply of the
// bus itself (no program, no such object) as a driver exception with the bus's text.
[[noreturn]] void RaiseReply(const QDBusMessage& reply) {
    static const QRegularExpression form("^0x([0-9A-F]{8}) ([^:]*): (.*)$",
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(reply.errorMessage());
    if (m.hasMatch())
        vb::Raise(static_cast<int32_t>(m.captured(1).toUInt(nullptr, 16)),
                  m.captured(2).toStdString(), m.captured(3).toStdString());
    vb::Raise(kErrDriverException, kKestravaFocuserProgId,
              (reply.errorName() + ": " + reply.errorMessage()).toStdString());
}

class KestravaFocuser : public IFocuser {
  public:
    KestravaFocuser() : bus_(QDBusConnection::sessionBus()) {
        const QDBusMessage reply = Call(kFactoryPath, kFactory, "Create", {"Kestrava.Focuser"});
        path_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
    }
    ~KestravaFocuser() override {
        if (path_.isEmpty() || !bus_.isConnected()) return;
        bus_.call(QDBusMessage::createMethodCall(kService, kFactoryPath, kFactory, "Release")
                      << QVariant::fromValue(QDBusObjectPath(path_)),
                  QDBus::Block, kNoTimeout);
    }

    bool Link() override { return Get("get_Link").toBool(); }
    void SetLink(bool v) override { Member("put_Link", {v}); }
    bool Absolute() override { return Get("get_Absolute").toBool(); }
    bool IsMoving() override { return Get("get_IsMoving").toBool(); }
    int32_t MaxIncrement() override { return Get("get_MaxIncrement").toInt(); }
    int32_t MaxStep() override { return Get("get_MaxStep").toInt(); }
    int32_t Position() override { return Get("get_Position").toInt(); }
    double StepSize() override { return Get("get_stepsize").toDouble(); }
    bool TempComp() override { return Get("get_TempComp").toBool(); }
    void SetTempComp(bool v) override { Member("put_TempComp", {v}); }
    bool TempCompAvailable() override { return Get("get_TempCompAvailable").toBool(); }
    double Temperature() override { return Get("get_Temperature").toDouble(); }
    void Halt() override { Member("Halt", {}); }
    void Move(int32_t value) override { Member("Move", {value}); }
    void SetupDialog() override { Member("SetupDialog", {}); }

  private:
    QDBusMessage Call(const QString& path, const char* interface, const char* member,
                      const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, member);
        call.setArguments(arguments);
        const QDBusMessage reply = bus_.call(call, QDBus::Block, kNoTimeout);
        if (reply.type() != QDBusMessage::ReplyMessage) RaiseReply(reply);
        return reply;
    }
    QDBusMessage Member(const char* member, const QVariantList& arguments) {
        return Call(path_, kHub, member, arguments);
    }
    QVariant Get(const char* member) { return Member(member, {}).arguments().value(0); }

    QDBusConnection bus_;
    QString path_;
};

}  // namespace

void RegisterKestravaFocuserDriver() {
    vb::ComponentFactory::Instance().Register(kKestravaFocuserProgId,
                                              [] { return std::make_shared<KestravaFocuser>(); });
}

}  // namespace ascom
