#pragma once
// The registry: a tree of keys under the predefined roots, each key holding named, typed
// values. It lives in one file of the user's configuration folder ("registry.json", see
// StoreFile.h); every change is written at once, atomically. HKEY_LOCAL_MACHINE and
// HKEY_CLASSES_ROOT are per user here too: there is no machine-wide store.
//
// The calls follow the Win32 ones the programs were written against:
// - key paths are "\"-separated below a root or an open key; key and value names compare
//   without regard to letter case and keep the case they were created with;
// - the empty value name is the key's default value;
// - value data are bytes: a string value written by a program normally ends with its
//   terminating NUL (RegSetString does that), and a reader gets the bytes as stored;
// - results are Win32 error codes (ERROR_SUCCESS = 0).
//
// How a camera program or a driver is registered (what the simulator writes):
//   RegSetString(HKEY_CLASSES_ROOT, "MaxIm.CCDCamera\\CLSID", "", "{clsid}");
//   RegSetString(HKEY_CLASSES_ROOT, "CLSID\\{clsid}\\LocalServer32", "", "/path/to/program");

#include <cstdint>
#include <string>

#include "platform/win/WinErrors.h"

namespace win {

using HKEY = uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Value types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// Access rights: only KEY_SET_VALUE is enforced (a key opened without it refuses writes).
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Win32 error codes the calls return: see WinErrors.h.

// Opens a key below root (an open key or a predefined root); subKey "" opens root itself
// again. result receives a new handle to close with RegCloseKey.
long RegOpenKeyEx(HKEY root, const std::string& subKey, uint32_t access, HKEY* result);
// Opens a key, creating it and any missing keys above it; the store file is written.
long RegCreateKeyEx(HKEY root, const std::string& subKey, uint32_t access, HKEY* result);
long RegCloseKey(HKEY key);

// Reads a value. *dataSize is the buffer size in bytes on entry; on success data holds the
// bytes and *dataSize their count. A value longer than the buffer gives ERROR_MORE_DATA
// with *dataSize set to its length and data left empty. type may be null.
long RegQueryValueEx(HKEY key, const std::string& valueName, uint32_t* type, std::string* data,
                     uint32_t* dataSize);
// Writes a value (bytes as given); the store file is written at once.
long RegSetValueEx(HKEY key, const std::string& valueName, uint32_t type, const std::string& data);

// Deletes a key with everything below it (a root cannot be deleted).
long RegDeleteTree(HKEY root, const std::string& subKey);

// Creates the key when needed and writes a string value with its terminating NUL.
long RegSetString(HKEY root, const std::string& subKey, const std::string& valueName,
                  const std::string& value, uint32_t type = REG_SZ);

// ExpandEnvironmentStrings: every %NAME% of a set environment variable is replaced by its
// value; unknown names and a lone "%" stay as they are.
std::string ExpandEnvironmentStrings(const std::string& text);

// Closes every open handle (test reset).
void RegCloseAllKeys();

}  // namespace win
