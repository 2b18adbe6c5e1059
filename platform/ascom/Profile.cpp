/*
 * Keeps the driver profile in one JSON document held by a StoreFile. Reads load the whole document
 * and look up the device type, driver and value name without regard to case, giving an empty
 * result when any level is missing. Every write goes through SaveDriver, which edits one driver
 * entry inside the store's Update callback and raises when the store reports the write failed. A
 * driver counts as registered exactly when its entry has a "description" key.
 */
#include "platform/ascom/Profile.h"

#include <QJsonObject>
#include <functional>

#include "platform/win/StoreFile.h"

namespace ascom {
namespace {

// The document: { "<device type>": { "<driver id>": { "description": "...",
// "values": { "<name>": "<text>" } } } }.
win::StoreFile& Store() {
    // A function-local static, so every Profile object in the process shares one store, opened on
    // first use.
    static win::StoreFile store("profile.json");
    return store;
}

// A linear scan returning the first key equal to name ignoring case, or an empty string when none
// matches, which callers treat as absent.
QString FindName(const QJsonObject& obj, const QString& name) {
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
    return {};
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The driver's entry under the device type, or an empty object; name gets its stored
// spelling when it is registered.
QJsonObject Driver(const QJsonObject& doc, const std::string& deviceType, QString& name) {
    const QJsonObject drivers = doc.value(FindName(doc, Q(deviceType))).toObject();
    const QString found = FindName(drivers, name);
    if (found.isEmpty()) return {};
    // Writes then reuse the stored spelling. For example, "sim.focuser" finds "Sim.Focuser", and
    // the change lands on that key instead of adding a second one.
    name = found;
    return drivers.value(found).toObject();
}

// Changes the driver's entry as it is in the store now, under the store's lock, and stores
// it, or removes it when the change leaves it empty.
void SaveDriver(const std::string& deviceType, const QString& driverId,
                const std::function<void(QJsonObject& entry)>& change) {
    const bool saved = Store().Update([&](QJsonObject& doc) {
        QString type = FindName(doc, Q(deviceType));
        // An existing type keeps its stored spelling; a new type is stored as the caller spelled
        // it.
        if (type.isEmpty()) type = Q(deviceType);
        QString name = driverId;
        QJsonObject entry = Driver(doc, deviceType, name);
        change(entry);
        QJsonObject drivers = doc.value(type).toObject();
        // An entry left empty is deleted rather than stored as {}. The device type's object
        // remains even when it has no drivers left.
        if (entry.isEmpty())
            drivers.remove(name);
        else
            drivers[name] = entry;
        doc[type] = drivers;
    });
    // Update reports false when the file could not be written.
    if (!saved)
        vb::Raise(kErrProfileNotWritten, kProfileProgId, "The profile store could not be written");
}

}  // namespace

bool Profile::IsRegistered(const std::string& driverId) {
    QString name = Q(driverId);
    return Driver(Store().Load(), deviceType_, name).contains("description");
}

void Profile::Register(const std::string& driverId, const std::string& description) {
    SaveDriver(deviceType_, Q(driverId),
               [&](QJsonObject& entry) { entry["description"] = Q(description); });
}

void Profile::Unregister(const std::string& driverId) {
    QString name = Q(driverId);
    // Returning early avoids a write that would otherwise still create the device type's key for
    // an unknown driver.
    if (Driver(Store().Load(), deviceType_, name).isEmpty()) return;
    // Clearing the whole entry drops both the description and the values, so SaveDriver removes
    // the driver's key.
    SaveDriver(deviceType_, name, [](QJsonObject& entry) { entry = QJsonObject(); });
}

std::vector<std::pair<std::string, std::string>> Profile::RegisteredDevices() {
    const QJsonObject doc = Store().Load();
    const QJsonObject drivers = doc.value(FindName(doc, Q(deviceType_))).toObject();
    std::vector<std::pair<std::string, std::string>> list;
    // Entries without a description are skipped. The order is that of the JSON object's keys.
    for (auto it = drivers.begin(); it != drivers.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        if (entry.contains("description"))
            list.emplace_back(it.key().toStdString(),
                              entry.value("description").toString().toStdString());
    }
    return list;
}

std::string Profile::GetValue(const std::string& driverId, const std::string& name) {
    QString id = Q(driverId);
    const QJsonObject entry = Driver(Store().Load(), deviceType_, id);
    // The unnamed value of a driver is the description it was registered with.
    if (name.empty()) return entry.value("description").toString().toStdString();
    const QJsonObject values = entry.value("values").toObject();
    // A missing value, or an unregistered driver, yields "" here.
    return values.value(FindName(values, Q(name))).toString().toStdString();
}

void Profile::WriteValue(const std::string& driverId, const std::string& name,
                         const std::string& value) {
    SaveDriver(deviceType_, Q(driverId), [&](QJsonObject& entry) {
        // This check runs under the store's lock before any edit, so an unregistered driver's
        // entry is never created.
        if (!entry.contains("description"))
            vb::Raise(kErrDriverNotRegistered, kProfileProgId,
                      "Driver " + driverId + " is not registered");
        QJsonObject values = entry.value("values").toObject();
        QString key = FindName(values, Q(name));
        // A new value name is stored as given, while an existing one keeps its stored spelling.
        if (key.isEmpty()) key = Q(name);
        values[key] = Q(value);
        entry["values"] = values;
    });
}

void RegisterProfile() {
    vb::ComponentFactory::Instance().Register(kProfileProgId,
                                              [] { return std::make_shared<Profile>(); });
}

}  // namespace ascom
