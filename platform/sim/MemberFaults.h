#pragma once
// Failure switches of the simulated components: a member can be made to raise an error,
// for a number of calls or until cleared, so that the programs' failure paths run for real.

#include <cstdint>
#include <map>
#include <string>

#include "platform/ascom/DriverError.h"

namespace sim {

// The error a component raises inside its own code, as a late-bound caller receives it.
inline constexpr int32_t kErrDriver = ascom::kErrDriverException;

class MemberFaults {
  public:
    // member (any letter case) raises number/description for the next `times` calls
    // (negative: until cleared).
    void Throw(const std::string& member, int32_t number, const std::string& description,
               int times = -1);
    void Clear(const std::string& member);
    void ClearAll() { armed_.clear(); }
    // Raises the member's armed error with the component's identifier as source.
    void Check(const std::string& member, const std::string& source);

  private:
    struct Fault {
        int32_t number;
        std::string description;
        int remaining;
    };
    std::map<std::string, Fault> armed_;
};

}  // namespace sim
