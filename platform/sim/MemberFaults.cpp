/*
 * Arms errors per member, keyed by the member's lower-cased name, and raises them through Check. A
 * fault with a limited count counts down on each raise and is removed once its count is used up.
 */
#include "platform/sim/MemberFaults.h"

#include <algorithm>
#include <cctype>

#include "platform/vb/core/VbError.h"

namespace sim {
namespace {
std::string Key(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

void MemberFaults::Throw(const std::string& member, int32_t number, const std::string& description,
                         int times) {
    // Zero calls arms nothing and leaves any fault already armed for the member as it was.
    if (times == 0) return;
    armed_[Key(member)] = Fault{number, description, times};
}

void MemberFaults::Clear(const std::string& member) {
    armed_.erase(Key(member));
}

void MemberFaults::Check(const std::string& member, const std::string& source) {
    auto it = armed_.find(Key(member));
    if (it == armed_.end()) return;
    // The fault is copied before the erase so the raise still has it; a negative count never
    // reaches zero, so that fault stays until cleared.
    const Fault f = it->second;
    if (f.remaining > 0 && --it->second.remaining == 0) armed_.erase(it);
    vb::Raise(f.number, source, f.description);
}

}  // namespace sim
