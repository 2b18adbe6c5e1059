#pragma once
// Outside components by identifier: the one factory through which every automation
// object is made. Identifiers compare without regard to letter case. A component can be
// registered (we have a stand-in for it) and yet marked not installed by the platform
// setting, so that "cannot create" is a real path.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/vb/core/VbError.h"

namespace vb {

// Base of every automation object.
class ComObject {
  public:
    virtual ~ComObject() = default;
};
using ComPtr = std::shared_ptr<ComObject>;

class ComponentFactory {
  public:
    using Creator = std::function<ComPtr()>;

    static ComponentFactory& Instance();

    // Makes a component creatable by its identifier (replaces an earlier registration).
    void Register(const std::string& progId, Creator create);
    // Marks a component installed or not installed on this machine.
    void SetInstalled(const std::string& progId, bool installed);
    // Registered and not marked absent.
    bool IsInstalled(const std::string& progId) const;
    // Creates the component, or raises 429 "ActiveX component can't create object".
    ComPtr Create(const std::string& progId) const;

    // Reads the platform setting: lines "identifier=0" mark a component not installed,
    // "identifier=1" installed; blank lines and lines starting with ';' or '[' are skipped.
    // A missing file changes nothing.
    void LoadInstalledSetting(const std::string& path);
    // Default location of that setting: $XDG_CONFIG_HOME (or ~/.config)/observatory-platform/
    // components.ini.
    static std::string DefaultInstalledSettingPath();

    // Forgets every "not installed" mark (registrations stay).
    void ClearInstalledMarks();

  private:
    static std::string Key(const std::string& progId);
    std::map<std::string, Creator> creators_;
    std::set<std::string> absent_;
};

// CreateObject(progId) as the interface T; a component that is not a T raises 13.
template <typename T>
std::shared_ptr<T> CreateObject(const std::string& progId) {
    ComPtr obj = ComponentFactory::Instance().Create(progId);
    auto typed = std::dynamic_pointer_cast<T>(obj);
    if (!typed) RaiseRuntimeError(kErrTypeMismatch);
    return typed;
}

}  // namespace vb
