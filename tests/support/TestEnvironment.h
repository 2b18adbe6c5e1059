#pragma once
// Gives the test process its own temporary HOME, XDG configuration, data and documents
// folders, so that no test reads or writes a real user's files.

#include <string>

namespace kvtest {

// Creates the folders and points the environment at them; returns the temporary root.
std::string IsolateUserFolders();

// Empties the user folders under that root, makes the empty folders again and points the
// environment at them again: what a case stored there (settings, stores, System, log and
// cache files) or where it pointed HOME and the XDG folders is gone for the next one, as it
// is for a case run in a process of its own. The paths stay as they were made.
void FreshUserFolders(const std::string& root);

// Removes the temporary root with everything in it (after the tests passed: a failed run
// keeps its files to look at).
void RemoveUserFolders(const std::string& root);

}  // namespace kvtest
