/*
 * Writes and removes the entries that make simulated components findable. These are server
 * identifiers with their class ids and local-server paths below the classes root, string values
 * below the current user, and driver entries in the profile store. Uninstalling deletes the whole
 * key trees, so every value under them goes too.
 */
#include "platform/sim/SimRegistry.h"

#include "platform/ascom/Profile.h"
#include "platform/win/RegistryStore.h"

namespace sim {

void RegisterServer(const std::string& progId, const std::string& classId,
                    const std::string& exePath, bool installed) {
    if (!installed) {
        win::RegDeleteTree(win::HKEY_CLASSES_ROOT, progId);
        win::RegDeleteTree(win::HKEY_CLASSES_ROOT, "CLSID\\" + classId);
        return;
    }
    win::RegSetString(win::HKEY_CLASSES_ROOT, progId + "\\CLSID", "", classId);
    win::RegSetString(win::HKEY_CLASSES_ROOT, "CLSID\\" + classId + "\\LocalServer32", "", exePath);
}

void WriteUserValue(const std::string& key, const std::string& name, const std::string& value) {
    win::RegSetString(win::HKEY_CURRENT_USER, key, name, value);
}

void RegisterDriver(const std::string& deviceType, const std::string& progId,
                    const std::string& description, bool installed) {
    ascom::Profile profile;
    profile.SetDeviceType(deviceType);
    // A store that cannot be written has reported itself; the driver is still creatable.
    try {
        // Unregister is attempted only for a registered id, so removing a driver that is absent
        // does nothing.
        if (installed)
            profile.Register(progId, description);
        else if (profile.IsRegistered(progId))
            profile.Unregister(progId);
    } catch (const vb::VbError&) {
    }
}

}  // namespace sim
