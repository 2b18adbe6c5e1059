#pragma once
// The automation server on the session bus: the factory that creates and releases objects of
// the four classes for clients, and the dispatch of their members.
//
// Each member's body is installed by the part of the program that owns its behaviour
// (InstallMemberBody); a member without one answers NotSupported. Calls are served on the
// program's one thread, by the event loop or inside a wait of a member that runs, so a body
// may wait with message processing and other clients' calls are served meanwhile.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "automation/AutomationMembers.h"

class QDBusArgument;

namespace automation {

inline constexpr const char* kServiceName = "org.kestrava.Kestrava";
inline constexpr const char* kFactoryPath = "/org/kestrava/Kestrava";
inline constexpr const char* kFactoryInterface = "org.kestrava.Kestrava.Factory";
inline constexpr const char* kInterfacePrefix = "org.kestrava.Kestrava.";
// The most text (characters of string and object-path arguments together) that a call may
// carry to a member or the factory; a larger call is refused and runs nothing.
inline constexpr int kMaxCallText = 65536;
// What the server holds while the start-up runs: at most this many calls, carrying at most
// this much text (characters, as kMaxCallText counts them) together. A call beyond either,
// one over kMaxCallText, and one with an argument that no member takes (an array, a structure,
// a dictionary or a variant) is refused with LimitsExceeded at once.
inline constexpr int kMaxHeldCalls = 64;
inline constexpr qsizetype kMaxHeldText = 16 * qsizetype(kMaxCallText);

// One live object of a class, from its creation to its release.
struct AutomationObject {
    const AutomationClass* cls = nullptr;
    int number = 0;   // n of its path, per class from 1, never reused
    QString path;     // /org/kestrava/Kestrava/<Class>/<n>
    QString creator;  // the creating client's unique bus name
    // A Rate keeps its own two values; the other classes are views on program-wide state.
    double rateMaximum = 0;
    double rateMinimum = 0;
};

// One axis rate of the telescope's AxisRates: a(dd) on the bus.
struct AxisRate {
    double maximum = 0;
    double minimum = 0;
};
using AxisRateList = QList<AxisRate>;

// One call of a member. Arguments come in the member's order, read by its types: 16-bit
// integer as short, 32-bit integer and enumerations as int, Boolean as bool, single and
// double as double (a single already rounded to single precision), string as QString, date
// as QDateTime in UTC.
struct MemberCall {
    AutomationObject& object;
    const Member& member;
    QString caller;  // the calling client's unique bus name
    QVariantList arguments;
    // For a member without result that answers later: called once by the body, which then
    // returns at once; the server sends no answer now, and the returned function sends the
    // client its answer when called. A wait served this way nests inside no other call.
    std::function<std::function<void()>()> answerLater = {};
};

// A member's body: its result as a QVariant of the member's type (an integer, bool, double,
// QString, QDateTime, QList<int> for an IntList, AxisRateList for a RateList; anything for a
// member without result). An error is raised as vb::VbError and reaches the client.
using MemberBody = std::function<QVariant(MemberCall&)>;
// An object's initialization (before the creating client gets the object; raising fails the
// creation) or its termination (at its release, by Release or by its creator leaving).
using LifetimeHook = std::function<void(AutomationObject&)>;

// Installs the body of a member, named by its class ("FocusControl") and its bus name
// ("get_Position", "put_Exposure", "Focus") exactly as the tables spell them. An unknown
// name is a programming error and throws std::logic_error.
void InstallMemberBody(const char* className, const std::string& busName, MemberBody body);
void SetInitialization(const char* className, LifetimeHook hook);
void SetTermination(const char* className, LifetimeHook hook);
// Forgets every body and hook (tests).
void ResetMemberBodies();

class AutomationServer : public QDBusVirtualObject {
    Q_OBJECT
  public:
    explicit AutomationServer(QDBusConnection connection);
    ~AutomationServer() override;

    // Serves the object tree on the connection and follows clients leaving the bus. Returns
    // "" or the reason it cannot.
    QString Start();
    // Takes the well-known name. Returns "" or the reason it cannot (the name is taken).
    QString RequestName();
    // The program ends: gives the well-known name up (once), so that the bus starts a fresh
    // program for the next call to it. A Create that still reaches this one (sent before) is
    // refused with ServiceUnknown; the objects it has go on being served.
    void GiveUpName();
    // The process is about to end (its event loop has ended): gives the name up when that has
    // not been done, waits until every answer sent so far has left for the bus and answers the
    // calls that reached it and were not served: a Create as one to an ending program, any
    // other UnknownObject, running nothing.
    void EndServing();

    const QDBusConnection& Connection() const { return connection_; }
    std::shared_ptr<AutomationObject> FindObject(const QString& path) const;
    int ObjectCount() const { return static_cast<int>(objects_.size()); }
    // No object is live, no creation for a client still on the bus is under way and no call
    // is held.
    bool NothingToServe() const { return objects_.empty() && creating_.empty() && held_.isEmpty(); }
    // An object's initialization runs (it may wait on a dialog), also one whose client left.
    bool Initializing() const { return initializing_ > 0; }
    // While holding() is true, calls to the factory and to objects wait unanswered (the
    // program's start-up runs, and a call served inside one of its waits would meet it half
    // done), within kMaxHeldCalls and kMaxHeldText. ServeHeldCalls serves the held calls, each
    // from the event loop in its order, so that one that waits lets the next ones be served.
    void HoldCallsWhile(std::function<bool()> holding);
    void ServeHeldCalls();
    // Releases every object a client holds, as when it leaves the bus.
    void ReleaseObjectsOf(const QString& client);
    // Releases every object and forgets the creations under way (the program lost its bus).
    void ReleaseAll();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  signals:
    // The connection to the bus ended (the session is over).
    void Disconnected();
    // The last object went, or the last creation under way ended or lost its client.
    void Unused();

  private slots:
    void NameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void BusDisconnected();

  private:
    void HandleFactory(const QDBusMessage& message);
    void HandleObject(const QDBusMessage& message);
    void Create(const QDBusMessage& message);
    void Release(const QDBusMessage& message);
    void ReleaseObject(const QString& path);
    void Reply(const QDBusMessage& reply);
    void TellWhenUnused();
    void Hold(const QDBusMessage& message);

    QDBusConnection connection_;
    std::map<QString, std::shared_ptr<AutomationObject>> objects_;  // by path
    // The creations whose initialization runs, by a number of their own: each one's client,
    // forgotten when that client leaves the bus.
    std::map<quint64, QString> creating_;
    quint64 lastCreation_ = 0;
    int initializing_ = 0;
    std::function<bool()> holding_;
    QList<QDBusMessage> held_;
    qsizetype heldText_ = 0;  // the text the held calls carry together
    std::map<const AutomationClass*, int> lastNumber_;
    bool started_ = false;
    bool ownsName_ = false;
    bool nameGivenUp_ = false;
    bool servingEnded_ = false;
};

// A call to the bus daemon that waits for its answer (at most 5 s) without serving events. The
// connection sends in order, so everything sent before it has left once it returns.
QDBusMessage CallBusDaemon(const QDBusConnection& connection, const char* interface,
                           const char* member, const QVariantList& arguments = {});

// Finds a function of the libdbus the program runs with, by name (nullptr when there is
// none); tests replace it.
extern std::function<void*(const char*)> FindLibdbusFunction;

// The server the program runs (nullptr when it has none); the executable makes it.
AutomationServer* RunningServer();
void SetRunningServer(AutomationServer* server);

// The object tree's XML for a path (the factory, a class folder or an object).
QString IntrospectionXml(const QString& path,
                         const std::map<QString, std::shared_ptr<AutomationObject>>& objects);
// The interface element of one class, members in member order with their annotations.
QString InterfaceXml(const AutomationClass& cls);

}  // namespace automation

Q_DECLARE_METATYPE(automation::AxisRate)
Q_DECLARE_METATYPE(automation::AxisRateList)
QDBusArgument& operator<<(QDBusArgument& argument, const automation::AxisRate& rate);
const QDBusArgument& operator>>(const QDBusArgument& argument, automation::AxisRate& rate);
