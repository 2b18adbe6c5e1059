#pragma once
// The program's entry: refuses a second instance, creates the window objects, and in a
// start by the user shows the main window (whose load is the whole start-up), waits 5 s and
// selects its first tab. The automation server runs it again when a hub is the first
// object of an automation start.

#include <QString>
#include <functional>
#include <vector>

namespace vb {
class VbForm;
}

// The window objects Main made, in its order; nothing reads it.
extern std::vector<vb::VbForm*> colForms;

// The window objects by name, in the order Main creates them. A window that is not part of
// the program yet has no maker and is passed over. The executable fills the makers of the
// windows above this library.
struct WindowObjectMaker {
    const char* name;
    std::function<vb::VbForm*()> make;
};
std::vector<WindowObjectMaker>& WindowObjectMakers();
void SetWindowObjectMaker(const char* name, std::function<vb::VbForm*()> make);

// The two facts about the process (tests set their own).
// Another instance of the program runs: it holds the lock file in the user's runtime folder
// (a lock left by a process that has ended does not count). The first call takes the lock for
// this process.
extern std::function<bool()> AnotherInstanceIsRunning;
// The process was started for an automation client. False until the automation server
// tells.
extern std::function<bool()> StartedForAutomation;
bool LockFileHeldByAnotherInstance();

// Never raises; an error ends it with strErrorMessage set.
void Main();
// How often Main has run in this process (the first run alone clears the path flags).
int MainRuns();
void ResetMainRuns();
