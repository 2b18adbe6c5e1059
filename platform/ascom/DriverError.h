#pragma once
// The number under which an error raised inside a driver or another outside component
// reaches a late-bound caller (DISP_E_EXCEPTION); the description is the component's text.

#include <cstdint>

namespace ascom {

inline constexpr int32_t kErrDriverException = static_cast<int32_t>(0x80020009);

}  // namespace ascom
