#pragma once
// The number of the error a call raises, 0 when it raises none.

#include <cstdint>

#include "platform/vb/core/VbError.h"

namespace simtest {

template <typename F>
int32_t ErrorNumberOf(F call) {
    try {
        call();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace simtest
