#pragma once
// Registers the program's two hubs with the ASCOM profile, so that ASCOM clients can choose
// them: each on a profile object of its own, on every call (nothing asks whether they are
// registered already). Errors are reported, never raised.

void RegisterKestravaTelescopeHub();
void RegisterKestravaFocuserHub();
