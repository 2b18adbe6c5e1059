#pragma once

#include <QString>
// Whether focusing may go on: a focuser connected (or simulation mode), and the V-curve
// model known (the main window's txtPosInt, txtLeftSlope and txtRightSlope all numbers, or
// the First Light wizard on the screen). The matching alert is shown when one is missing.
// For the RoboFocus control program its step size and travel are checked against the
// System file first. Any error answers False, silently. With `why`, a False answer also
// gives the reason as a line for the log.
bool CheckFocusPrerequisites(QString* why = nullptr);
// In simulation mode with no focuser connected, an empty position box shows the simulated
// focuser in the middle of its travel, where it starts.
void ShowSimulatorStartPosition();
