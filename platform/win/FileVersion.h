#pragma once
// The version resources of program files, as the system keeps them: a program registers
// the strings of its executable's version resource (company, description, file version,
// internal name, copyright, original file name, product name, product version) and callers
// read them by the file's path. A file without a registered resource has none, as a file
// that is not a program has none.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace win {

// A resource's strings by their standard names ("CompanyName", "ProductVersion", ...).
using VersionStrings = std::map<std::string, std::string>;

// The strings are asked for when read, so a program may change its version while it is
// registered. An empty answer means no resource.
void RegisterFileVersion(const std::string& exePath, std::function<VersionStrings()> source);
void UnregisterFileVersion(const std::string& exePath);
// Forgets every registration (tests).
void ResetFileVersions();

// The size of the file's version resource; 0 when it has none.
uint32_t GetFileVersionInfoSize(const std::string& path);
// One string of the file's version resource; false when the file or the string is missing.
bool VerQueryString(const std::string& path, const std::string& name, std::string& value);

}  // namespace win
