#pragma once
// The focuser hub: the automation class Focuser, an ASCOM focuser served by the program
// itself, so that other programs share the one focuser the program holds, whatever kind it
// is. Every member forwards to the focuser link; the kind (the RoboFocus control program, an
// ASCOM driver, the Optec TCF) is decided afresh at each call. Moves are posted to the request
// window and start once the call has returned. The Optec TCF's own compensation is held off
// around each driver access and put back on every path, errors included.

#include <QString>
#include <cstdint>

namespace automation {

namespace focuserhub {

bool Absolute();
bool IsMoving();
bool Link();
void SetLink(bool value);
int32_t MaxIncrement();
int32_t MaxStep();
int32_t Position();
float StepSize();
bool TempComp();
void SetTempComp(bool value);
bool TempCompAvailable();
float Temperature();
// Refused with Busy while an operation runs; a relative target beyond 32 bits raises
// Overflow. Nothing is posted then.
void Move(int32_t position);
void SetupDialog();
void Halt();
void WaitForSec(double seconds);
QString GetFocuserID();

}  // namespace focuserhub

// Installs the members above as the Focuser class's bodies.
void InstallFocuserHub();

}  // namespace automation
