#pragma once
// The focuser hub: the automation class Focuser, an ASCOM focuser served by the program
// itself, so that other programs share the one focuser the program holds, whatever kind it
// is. Every member forwards to the focuser link; the kind (the RoboFocus control program, an
// ASCOM driver, the Optec TCF) is decided afresh at each call. Moves are posted to the request
// window and start once the call has returned. The Optec TCF's own compensation is held off
// around each driver access and put back on every path, errors included. Each member that
// reaches the focuser first makes sure the main window is loaded, whose load links the focuser.

#include <QString>
#include <cstdint>
#include <functional>

namespace automation {

namespace focuserhub {

bool Absolute();
bool IsMoving();
bool Link();
// An unlink is refused with Busy while an operation or a move uses the focuser.
void SetLink(bool value);
int32_t MaxIncrement();
int32_t MaxStep();
// A position that cannot be read raises the read's error.
int32_t Position();
float StepSize();
bool TempComp();
void SetTempComp(bool value);
bool TempCompAvailable();
float Temperature();
// Refused with Busy while an operation runs or is about to begin, or another move drives the
// focuser (a hub move not yet started is replaced); a relative target beyond 32 bits raises
// Overflow. Nothing is posted then.
void Move(int32_t position);
void SetupDialog();
void Halt();
// Calls answer once the seconds have passed on the program's clock, and returns at once: the
// client's wait runs inside nobody's call.
void WaitForSec(double seconds, std::function<void()> answer);
QString GetFocuserID();

}  // namespace focuserhub

// Installs the members above as the Focuser class's bodies.
void InstallFocuserHub();

}  // namespace automation
