#pragma once
// Letting pending messages run, and the timed wait underneath every wait of the programs.

namespace vb {

// DoEvents: serves every pending event once.
void DoEvents();

// Waits the given milliseconds on the program's clock while serving events: a nested event
// loop in real time, a move of the clock in virtual time. Zero, negative or NaN waits
// serve pending events once and return.
void WaitMilliseconds(double ms);

// The system beep; counted so that tests can see it.
void Beep();
int BeepCount();
void ResetBeepCount();

}  // namespace vb
