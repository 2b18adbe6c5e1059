#pragma once
// Opening and printing documents, as the desktop shell's "open" and "print" verbs did. No
// command string is ever built: a document is opened through the desktop's URL opener, and
// printing runs the print command with an argument list.
//
// In recording mode (tests) nothing is opened or started: each request is recorded and
// answered as a success.

#include <string>
#include <vector>

namespace win {

// Opens a document with the program the desktop associates with it; true when the opener
// accepted it.
bool ShellOpenDocument(const std::string& path);
// Prints a document ("lp" with the document's absolute path as its one argument, started in
// workingFolder); true when the print command could be started.
bool ShellPrintDocument(const std::string& path, const std::string& workingFolder);

struct ShellRequest {
    std::string verb;  // "open" or "print"
    std::string path;
    std::string workingFolder;
};
void SetShellRecording(bool recording);
const std::vector<ShellRequest>& ShellRequests();
void ClearShellRequests();

}  // namespace win
