#pragma once
// modUtility's System procedures that reach Kestrava's main window: choosing the active
// System at start-up, loading a System file into the main window's controls and saving them
// back, in the fixed orders of the System file's keys.

#include <QString>

// The active System's folder and file name after the fallbacks: the file the settings name
// (".ini" added when missing), else "MySystem.ini" in that folder, else in the data folder.
// Shows the name in the main window and makes sure "MySystem.ini" and "Simulator.ini" exist
// beside it.
void LoadSystem(QString& path, QString& name);

// Loads path + name (made from the template when missing) into the main window and makes it
// the active System file (strSystemIniFile). A damaged file is loaded with the defaults of
// what cannot be read, logged, and left unchanged until the System is saved. Reports nothing
// else: a step that fails is skipped.
void GetSystemData(const QString& path, const QString& name);
// True while GetSystemData fills the main window's controls. The change handlers that run
// meanwhile see a System half loaded: the move direction and the start HFD are set before the
// V-curve figures, which until then are the previous System's.
bool SystemIsLoading();
// Writes the main window's values into path + name (made from the template when missing) and
// makes it the active System file. A step that fails is skipped; nothing is reported.
void SaveSystemData(const QString& path, const QString& name);

// The two image-calibration check boxes from the active System file, and which of them the
// chosen imaging software uses. Raises when a stored value is not a whole number.
void LoadImageCalibrationSettings();

// Writes one value into the active System file, unless the loading of a damaged System file
// holds back the writes its values would cause.
void PutActiveSystemValue(const QString& section, const QString& key, const QString& value);
