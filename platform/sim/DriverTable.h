#pragma once
// The simulated drivers of one device type: a kind per identifier (found in any letter
// case) holding what the driver is and its failure switches, each made creatable through
// the factory and registered in the profile store while it is installed.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimRegistry.h"
#include "platform/vb/core/CreateObject.h"

namespace sim {

// Kind has the members progId and description.
template <typename Kind>
class DriverTable {
  public:
    DriverTable(std::string deviceType, std::function<std::vector<Kind>()> makeKinds)
        : deviceType_(std::move(deviceType)), makeKinds_(std::move(makeKinds)) {
        Reset();
    }

    // The kind of an identifier; an unknown one raises 429, as creating it would.
    Kind& Get(const std::string& progId) {
        auto it = kinds_.find(Lower(progId));
        if (it == kinds_.end()) vb::RaiseRuntimeError(vb::kErrCannotCreateObject);
        return it->second;
    }
    const std::vector<std::string>& Ids() const { return ids_; }

    // Makes every identifier creatable as an Object made from the identifier.
    template <typename Object>
    void Register() {
        for (const std::string& id : ids_)
            vb::ComponentFactory::Instance().Register(
                id, [id] { return std::make_shared<Object>(id); });
        UpdateRegistration();
    }
    // Profile entries for the installed identifiers, none for the others.
    void UpdateRegistration() {
        for (const std::string& id : ids_)
            RegisterDriver(deviceType_, id, Get(id).description,
                           vb::ComponentFactory::Instance().IsInstalled(id));
    }
    // Every kind as it was made: switches off, state cleared.
    void Reset() {
        kinds_.clear();
        ids_.clear();
        for (Kind& k : makeKinds_()) {
            ids_.push_back(k.progId);
            kinds_.emplace(Lower(k.progId), std::move(k));
        }
    }

  private:
    static std::string Lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    }

    std::string deviceType_;
    std::function<std::vector<Kind>()> makeKinds_;
    std::map<std::string, Kind> kinds_;
    std::vector<std::string> ids_;
};

}  // namespace sim
