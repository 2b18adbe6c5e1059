/*
 * Keeps a registry from normalised executable paths to callbacks that produce version strings;
 * each read, of the size or of one string, calls the path's callback anew, so the answers follow
 * the program's current version.
 */
#include "platform/win/FileVersion.h"

#include <algorithm>

namespace win {
namespace {
std::map<std::string, std::function<VersionStrings()>>& Registered() {
    static std::map<std::string, std::function<VersionStrings()>> files;
    return files;
}

// Paths are compared with either separator.
std::string Normal(std::string path) {
    // Only the separators are made alike, not the letter case: C:\App\a.exe and C:/App/a.exe share
    // one entry.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

VersionStrings StringsOf(const std::string& path) {
    const auto it = Registered().find(Normal(path));
    // An unregistered path and an empty callback both read as a file with no resource.
    if (it == Registered().end() || !it->second) return {};
    return it->second();
}
}  // namespace

void RegisterFileVersion(const std::string& exePath, std::function<VersionStrings()> source) {
    Registered()[Normal(exePath)] = std::move(source);
}

void UnregisterFileVersion(const std::string& exePath) {
    Registered().erase(Normal(exePath));
}

void ResetFileVersions() {
    Registered().clear();
}

uint32_t GetFileVersionInfoSize(const std::string& path) {
    const VersionStrings strings = StringsOf(path);
    if (strings.empty()) return 0;
    // A fixed header and each string with its name, as a resource holds them.
    uint32_t size = 92;
    // For example, CompanyName=X gives 2*(11+1+2)+6 = 34, so a single string makes 92+34 = 126.
    for (const auto& [name, value] : strings)
        size += static_cast<uint32_t>(2 * (name.size() + value.size() + 2) + 6);
    return size;
}

bool VerQueryString(const std::string& path, const std::string& name, std::string& value) {
    const VersionStrings strings = StringsOf(path);
    const auto it = strings.find(name);
    if (it == strings.end()) return false;
    value = it->second;
    return true;
}

}  // namespace win
