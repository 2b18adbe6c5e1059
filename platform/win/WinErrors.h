#pragma once
// Win32 error codes the desktop's stand-ins return.

namespace win {

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;      // no such key, value or program
inline constexpr long ERROR_ACCESS_DENIED = 5;       // write through a read-only handle
inline constexpr long ERROR_INVALID_HANDLE = 6;      // not an open key or a root
inline constexpr long ERROR_WRITE_FAULT = 29;        // the store file cannot be written
inline constexpr long ERROR_INVALID_PARAMETER = 87;  // empty or malformed key path
inline constexpr long ERROR_MORE_DATA = 234;         // the value does not fit the buffer
inline constexpr long ERROR_KEY_DELETED = 1018;      // the open key was deleted

}  // namespace win
