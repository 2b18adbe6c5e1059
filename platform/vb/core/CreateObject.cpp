/*
 * Holds a process-wide factory keyed by lower-cased identifier, with the creators from Register
 * and a separate set of identifiers marked not installed. Create succeeds only when a creator
 * exists, no absent mark is set and the creator returns a non-null object; otherwise it raises
 * 429. LoadInstalledSetting fills the set of absent marks from an identifier=value file.
 */
#include "platform/vb/core/CreateObject.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace vb {

ComponentFactory& ComponentFactory::Instance() {
    static ComponentFactory factory;
    return factory;
}

std::string ComponentFactory::Key(const std::string& progId) {
    std::string k = progId;
    // Lower-cases byte by byte, so "Foo.Bar" and "FOO.BAR" share one key.
    std::transform(k.begin(), k.end(), k.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return k;
}

void ComponentFactory::Register(const std::string& progId, Creator create) {
    creators_[Key(progId)] = std::move(create);
}

void ComponentFactory::SetInstalled(const std::string& progId, bool installed) {
    // A mark can be set for an identifier not yet registered; it applies once that identifier is
    // registered.
    if (installed)
        absent_.erase(Key(progId));
    else
        absent_.insert(Key(progId));
}

bool ComponentFactory::IsInstalled(const std::string& progId) const {
    const std::string k = Key(progId);
    return creators_.count(k) != 0 && absent_.count(k) == 0;
}

ComPtr ComponentFactory::Create(const std::string& progId) const {
    const std::string k = Key(progId);
    auto it = creators_.find(k);
    if (it == creators_.end() || absent_.count(k) != 0) RaiseRuntimeError(kErrCannotCreateObject);
    ComPtr obj = it->second();
    if (!obj) RaiseRuntimeError(kErrCannotCreateObject);
    return obj;
}

void ComponentFactory::LoadInstalledSetting(const std::string& path) {
    // A file that cannot be opened reads no lines and changes nothing.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == ';' || line[b] == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // For example, "  Foo.Bar = 0 " gives the identifier "Foo.Bar" and the value "0", which
        // marks it not installed.
        std::string id = line.substr(b, eq - b);
        while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.pop_back();
        std::string v = line.substr(eq + 1);
        v.erase(0, v.find_first_not_of(" \t"));
        // Only these four values mark a component absent; any other value, the empty one included,
        // clears its mark.
        SetInstalled(id, !(v == "0" || v == "false" || v == "False" || v == "no"));
    }
}

std::string ComponentFactory::DefaultInstalledSettingPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset, the base is relative to the current directory.
        base = std::string(home ? home : ".") + "/.config";
    }
    return base + "/observatory-platform/components.ini";
}

void ComponentFactory::ClearInstalledMarks() {
    absent_.clear();
}

}  // namespace vb
