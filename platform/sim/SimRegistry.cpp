#include "platform/sim/SimRegistry.h"

namespace sim {
namespace {
RegistryWriter& Writer() {
    static RegistryWriter writer;
    return writer;
}
RegistryMap& Memory() {
    static RegistryMap map;
    return map;
}
}  // namespace

void SetRegistryWriter(RegistryWriter writer) {
    Writer() = std::move(writer);
}

void WriteRegistryValue(RegistryRoot root, const std::string& key, const std::string& name,
                        const std::string& value) {
    if (Writer().setValue) {
        Writer().setValue(root, key, name, value);
        return;
    }
    Memory()[{root, key, name}] = value;
}

void DeleteRegistryKey(RegistryRoot root, const std::string& key) {
    if (Writer().deleteKey) {
        Writer().deleteKey(root, key);
        return;
    }
    RegistryMap& m = Memory();
    for (auto it = m.begin(); it != m.end();) {
        const auto& [r, k, n] = it->first;
        const bool below =
            k == key ||
            (k.size() > key.size() && k.compare(0, key.size(), key) == 0 && k[key.size()] == '\\');
        it = (r == root && below) ? m.erase(it) : std::next(it);
    }
}

const RegistryMap& InMemoryRegistry() {
    return Memory();
}

void RegisterServer(const std::string& progId, const std::string& classId,
                    const std::string& exePath, bool installed) {
    if (!installed) {
        DeleteRegistryKey(RegistryRoot::ClassesRoot, progId);
        DeleteRegistryKey(RegistryRoot::ClassesRoot, "CLSID\\" + classId);
        return;
    }
    WriteRegistryValue(RegistryRoot::ClassesRoot, progId + "\\CLSID", "", classId);
    WriteRegistryValue(RegistryRoot::ClassesRoot, "CLSID\\" + classId + "\\LocalServer32", "",
                       exePath);
}

}  // namespace sim
