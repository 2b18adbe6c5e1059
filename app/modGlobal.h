#pragma once
// The program's entry: refuses a second instance, creates the window objects, and in a
// start by the user shows the main window (whose load is the whole start-up), waits 5 s and
// selects its first tab. The automation server runs it again when a hub is the first
// object of an automation start.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win/LockFile.h"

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
// (a lock left by a process that has ended does not count). The first call that finds no
// other instance takes the lock for this process, or finds it cannot be had: from then on the
// answer stays No.
extern std::function<bool()> AnotherInstanceIsRunning;
// The process was started for an automation client. False until the automation server
// tells.
extern std::function<bool()> StartedForAutomation;
bool LockFileHeldByAnotherInstance();
// Why the instance lock could not be had other than by another instance holding it ("" when
// it was taken or another instance holds it): then the program cannot tell another instance,
// counts none, and runs on.
QString InstanceLockProblem();
// Gives the lock up and forgets the answer (tests).
void ResetInstanceLock();
// How long ago the instance lock was taken (its file last written), milliseconds; 0 when
// there is none.
qint64 InstanceLockAgeMs();

// The outcome of trying the instance lock at a path.
enum class InstanceLockOutcome {
    Taken,          // this process holds it now
    HeldByAnother,  // a process that still runs holds it (or is making it this moment)
    NotAvailable,   // it cannot be had: a folder that takes no file (full, read-only), or in the
                    // lock's place something that is no file
};
struct InstanceLockAttempt {
    InstanceLockOutcome outcome = InstanceLockOutcome::NotAvailable;
    QString reason;                           // for NotAvailable
    std::unique_ptr<win::HeldLockFile> lock;  // for Taken
};
InstanceLockAttempt TryInstanceLock(const QString& lockPath);

// The end of the process once its work is saved: it lets go of the instance lock, then runs
// ProgramEnding (the automation server gives up its bus name there), then ends the event
// loop. So the next client's call makes the bus start a fresh program, which finds neither
// this one's lock nor its name, instead of reaching this one on its way out.
void EndProgram();
extern std::function<void()> ProgramEnding;

// Never raises; an error ends it with strErrorMessage set.
void Main();
// How often Main has run in this process (the first run alone clears the path flags).
int MainRuns();
void ResetMainRuns();
