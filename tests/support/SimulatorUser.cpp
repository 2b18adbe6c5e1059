/*
 * Prepares a test user who has run the program before: it registers the platform and the focuser
 * driver in the profile and stores the user's choices, starts the program once through the bus
 * factory so it writes its System files, and waits for it to exit. It then sets the exposure in
 * Simulator.ini and names that System. ProgramLogText gathers every log file under HOME.
 */
#include "tests/support/SimulatorUser.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "common/Registry.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Profile.h"
#include "tests/support/PrivateBus.h"

namespace kvtest {

namespace {
constexpr int kProgramStartMs = 60000;

// Each value goes under the Focuser device type, in the entry of kProgramDriverId.
void Store(const char* name, const QString& value) {
    ascom::Profile p;
    p.SetDeviceType("Focuser");
    p.WriteValue(kProgramDriverId, name, value.toStdString());
}
}  // namespace

bool SeedSimulatorUser(PrivateBus& bus, double exposureSeconds) {
    ascom::RegisterPlatform();
    {
        ascom::Profile p;
        p.SetDeviceType("Focuser");
        p.Register(kProgramDriverId, "Kestrava Focuser Hub");
    }
    Store("MyFocuserID", "FocusSim.Focuser");
    Store("ImagingSoftware", "MaxIm");
    // The first start writes the System files, the Simulator's with its V-curve figures.
    QDBusConnection seed = bus.Connect("seed");
    const QString factory = "/org/kestrava/Kestrava";
    const QDBusMessage created = CallLong(
        seed, ServerCall(factory, "org.kestrava.Kestrava.Factory", "Create", {"FocusControl"}));
    if (created.type() != QDBusMessage::ReplyMessage) return false;
    // The owner is read while the created object is still held, so the process that must be
    // awaited is known. If it is 0, the wait below can never succeed and fails after
    // kProgramStartMs.
    const uint32_t pid = bus.OwnerPid("org.kestrava.Kestrava");
    CallLong(
        seed,
        ServerCall(factory, "org.kestrava.Kestrava.Factory", "Release",
                   {QVariant::fromValue(created.arguments().value(0).value<QDBusObjectPath>())}));
    bus.Disconnect("seed");
    // It writes its settings as it ends: the choices go in after that.
    if (!WaitUntil([&] { return pid != 0 && !ProcessAlive(pid); }, kProgramStartMs)) return false;
    const QString system = QDir::homePath() + "/Documents/Kestrava/Simulator.ini";
    QFile file(system);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Every line that starts with "Exposure", optional spaces and "=" gets its whole value
    // replaced; for example, 2.5 becomes "Exposure=2.50". If no such line exists, the text is
    // written back unchanged.
    text.replace(QRegularExpression("(?m)^Exposure *=[^\r\n]*"),
                 "Exposure=" + QString::number(exposureSeconds, 'f', 2));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(text.toUtf8());
    file.close();
    // This is stored only after the program has ended and the file has been rewritten, so nothing
    // overwrites the choice.
    Store("System Name", "Simulator.ini");
    return true;
}

QString ProgramLogText() {
    QString text;
    // The search descends into subfolders and joins the file contents in iteration order; files
    // that cannot be opened are skipped.
    QDirIterator it(QDir::homePath(), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
}

}  // namespace kvtest
