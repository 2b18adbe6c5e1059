#pragma once
// Gives the test process its own temporary HOME, XDG configuration, data and documents
// folders, so that no test reads or writes a real user's files.

#include <string>

namespace kvtest {

// Creates the folders and points the environment at them; returns the temporary root.
std::string IsolateUserFolders();

}  // namespace kvtest
