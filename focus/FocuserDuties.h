#pragma once
// What the focus commands ask of the focuser connection around their moves: whether focusing
// may start, the focuser's temperature at the start, the Optec TCF's own temperature
// compensation. Kept here in their least form; the focuser connection's full procedures
// (with the RoboFocus configuration checks and the hub client's compensation) take their
// place when they exist.

// True when a focuser is connected (or the program simulates one) and the V-curve figures
// txtPosInt, txtLeftSlope and txtRightSlope are numbers.
bool FocusPrerequisitesHold();
// The focuser's temperature (degrees C) when it reports one; sets boolTemperatureAvailable.
float FocusStartTemperature();
// The Optec TCF's own temperature compensation off (true) or back on (false).
void SwitchTcfTempComp(bool off);
