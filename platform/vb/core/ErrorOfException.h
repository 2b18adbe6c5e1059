#pragma once
// Any exception as the error a handler reports: the run-time errors that stand for what is not
// one of ours.

#include <exception>
#include <new>
#include <string>

#include "platform/vb/core/VbError.h"

namespace vb {

inline constexpr int32_t kErrOutOfMemory = 7;  // "Out of memory"
inline constexpr int32_t kErrInternal = 51;    // "Internal error"

// Ours as it is, a failed allocation as Out of memory (7), anything else as Internal error
// (51) with the exception's own text.
inline VbError ErrorOfException(const std::exception& e) {
    if (const auto* ours = dynamic_cast<const VbError*>(&e)) return *ours;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return VbError(kErrOutOfMemory, AppTitle(), RuntimeErrorDescription(kErrOutOfMemory));
    const std::string what = e.what();
    return VbError(kErrInternal, AppTitle(),
                   what.empty() ? RuntimeErrorDescription(kErrInternal) : what);
}

}  // namespace vb
