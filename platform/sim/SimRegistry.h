#pragma once
// The registry entries the simulated programs write when they are installed: the
// automation identifiers with their class ids and local-server paths below the classes
// root, and the camera program's own values below the current user. They go through a
// writer that start-up connects to the registry store.

#include <functional>
#include <map>
#include <string>
#include <tuple>

namespace sim {

enum class RegistryRoot { ClassesRoot, CurrentUser };

struct RegistryWriter {
    std::function<void(RegistryRoot, const std::string& key, const std::string& name,
                       const std::string& value)>
        setValue;
    // Removes the key and everything below it.
    std::function<void(RegistryRoot, const std::string& key)> deleteKey;
};

// Connects the simulators to a registry; without one they keep their entries in memory.
void SetRegistryWriter(RegistryWriter writer);
void WriteRegistryValue(RegistryRoot root, const std::string& key, const std::string& name,
                        const std::string& value);
void DeleteRegistryKey(RegistryRoot root, const std::string& key);

// The in-memory entries used while no writer is connected: (root, key, name) -> value.
using RegistryMap = std::map<std::tuple<RegistryRoot, std::string, std::string>, std::string>;
const RegistryMap& InMemoryRegistry();

// Registers (or removes) an automation identifier served by the executable at exePath:
// "<progId>\CLSID" and "CLSID\<classId>\LocalServer32" below the classes root.
void RegisterServer(const std::string& progId, const std::string& classId,
                    const std::string& exePath, bool installed);

}  // namespace sim
