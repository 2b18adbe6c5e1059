#pragma once
// The clients of the program: the creation and release steps of FocusControl, Focuser and
// Telescope objects, which count them, bring the program up for a client's first object and
// end a program started for automation once its last client has gone; and the check that
// refuses a close while clients hold objects.

#include <QString>
#include <functional>

namespace automation {

// The creation and release steps (their counters change only there).
void InitializeFocusControl();
void InitializeFocuserHub();
void InitializeTelescopeHub();
void TerminateFocusControl();
void TerminateFocuserHub();
void TerminateTelescopeHub();

// True when clients hold objects and a close must not go on: the alert says so. With
// "Unload Kestrava Anyway" pressed, runs the orderly shut-down and answers False.
bool ClientIsUsingKestrava();
// The alert's text for the counters, by precedence Focuser Hub, Telescope Hub, Focus
// Control; "" when no client holds an object.
QString ClientAlertText();

// Ends a program started for automation whose main window was never loaded (tests replace
// it).
extern std::function<void()> EndProgramWithoutWindows;

// How long a program started for automation that has nothing to serve waits for a client's
// object before it ends.
inline constexpr double kUnusedGraceSeconds = 5;

class AutomationServer;
// A program started for automation ends once the server has nothing to serve (no object of
// any class, Rate included, and no creation under way for a client on the bus) and a grace
// of kUnusedGraceSeconds has passed without an object: also when no client ever made one
// (a call that only introspects, or one on a stale path, started it) or when its bus was
// lost. A program the user started never ends so. Watches the server from now on.
void EndWhenUnused(AutomationServer& server);

// Installs the steps as the factory's hooks, the check as the main window's, and both hub
// registrations as the start-up's.
void InstallClientCounting();

}  // namespace automation
