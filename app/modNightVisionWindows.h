#pragma once
// Night vision on Kestrava's windows: the night palette, the plot backgrounds of the main
// and V-curve windows, and the open windows that are rebuilt in the new colours (System
// Profile, pop-up, focus plot and histogram). Windows above this library are reached by name.

void NightVisionOn();
void NightVisionOff();
