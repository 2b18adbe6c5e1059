/*
 * Creates a temporary root with mkdtemp, holding a home folder with Documents, .config and
 * .local/share and an owner-only runtime folder. It points HOME, USERPROFILE and the XDG variables
 * at these folders. The other two functions take the root that IsolateUserFolders returned: one
 * empties and restores home between cases, the other deletes everything.
 */
#include "tests/support/TestEnvironment.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kvtest {

namespace {
namespace fs = std::filesystem;

void MakeUserFolders(const fs::path& home) {
    fs::create_directories(home / "Documents");
    fs::create_directories(home / ".config");
    fs::create_directories(home / ".local/share");
}

void PointEnvironmentAt(const fs::path& root) {
    const fs::path home = root / "home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("USERPROFILE", home.c_str(), 1);
    // The cache folder is the run's, shared by its cases: the simulated plate solver's star
    // indexes depend only on the sky, so each is built once for the whole run.
    setenv("XDG_CACHE_HOME", KV_TEST_SHARED_CACHE, 1);
}
}  // namespace

std::string IsolateUserFolders() {
    std::string tmpl = (fs::temp_directory_path() / "kvtest-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in the string's own buffer and creates the folder; on failure it
    // returns null and the process aborts.
    char* made = mkdtemp(tmpl.data());
    if (!made) std::abort();
    const fs::path root(made);
    const fs::path home = root / "home";
    MakeUserFolders(home);
    fs::create_directories(root / "runtime");
    // The runtime folder is made accessible to its owner alone, as XDG_RUNTIME_DIR is expected to
    // be.
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    PointEnvironmentAt(root);
    return root.string();
}

void FreshUserFolders(const std::string& root) {
    const fs::path home = fs::path(root) / "home";
    std::error_code ignored;
    // Errors are ignored, so a missing home folder gives an empty loop. The home folder itself
    // stays, which keeps its path unchanged.
    for (const fs::directory_entry& entry : fs::directory_iterator(home, ignored))
        fs::remove_all(entry.path(), ignored);
    MakeUserFolders(home);
    // The environment is set again because a case may have changed HOME or the XDG variables.
    PointEnvironmentAt(root);
}

void RemoveUserFolders(const std::string& root) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

}  // namespace kvtest
