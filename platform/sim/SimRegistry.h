#pragma once
// What the simulated programs and drivers write when they are installed: the automation
// identifiers with their class ids and local-server paths below the classes root of the
// registry, the camera program's own values below the current user, and the drivers'
// registrations in the platform's profile store. Marked not installed, they are removed.

#include <string>

namespace sim {

// "<progId>\CLSID" and "CLSID\<classId>\LocalServer32" below the classes root.
void RegisterServer(const std::string& progId, const std::string& classId,
                    const std::string& exePath, bool installed);
// A string value below the current user's key.
void WriteUserValue(const std::string& key, const std::string& name, const std::string& value);
// The driver's entry in the profile store, under its device type ("Focuser", "Telescope").
void RegisterDriver(const std::string& deviceType, const std::string& progId,
                    const std::string& description, bool installed);

}  // namespace sim
