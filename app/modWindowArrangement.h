#pragma once
// Window arrangements: the three stored sets of window places (the user's "My" set, the
// outside programs' windows as found at launch, and the first-light wizard's set), and the
// default and wizard layouts over the screen's work area. Outside windows (the camera
// program's and the RoboFocus control program's) are reached through the desktop model;
// the program's own windows by their names.

#include <cstdint>

// The user's set: every window as it is now; marks the set saved and enables "&Restore".
void SaveMyWindowArrangement();
// Moves the outside windows to the user's set; disables "&Restore" when no set is saved.
void RestoreMyExternalWindows();
// Moves the program's own windows to the user's set (each kept on the screen).
void RestoreMyFormArrangement();
// The outside windows as found now, and putting them back there.
void SaveLaunchingWindowArrangement();
void RestoreLaunchingWindowArrangement();
// The wizard's set: every window as it is now.
void SaveWizardWindowArrangement();

// The default layout over the work area; reports its own errors as a pop-up.
void ArrangeWindows();
// The first-light wizard's layout: each window from the wizard set where it has one, else
// from the default layout. The work area in twips.
void ArrangeWizardWindows(int32_t& height, int32_t& width, int32_t& top, int32_t& left);
// Raises the outside windows and shows the main and V-curve windows.
void BringExternalWindowsToFront();

// The height the default layout gives the camera program's main window, twips: half the
// work area's height (halves to even), at least 4500.
int32_t CameraWindowHeight(int32_t workAreaHeight);
// The log window's width in the default layout: cut back to end at the V-curve window's left
// when it reaches past it, else 5805 twips.
double DefaultLogWidth(double logWidth, double workAreaLeft, double vcurveLeft);
