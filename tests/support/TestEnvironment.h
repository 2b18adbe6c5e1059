#pragma once
// Gives the test process its own temporary HOME, XDG configuration, data and documents
// folders, so that no test reads or writes a real user's files.

#include <string>

namespace kvtest {

// Creates the folders and points the environment at them; returns the temporary root.
std::string IsolateUserFolders();

// Removes the temporary root with everything in it (after the tests passed: a failed run
// keeps its files to look at).
void RemoveUserFolders(const std::string& root);

}  // namespace kvtest
