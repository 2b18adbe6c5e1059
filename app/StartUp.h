#pragma once
// The start-up steps of the main window's load that settle the settings store, the data,
// image and log folders and the log, in the load's order. Main runs the first part before
// it shows the main window and the second part after.

#include <QString>

// True when this start found the program's profile entry not yet registered.
extern bool boolFirstRun;

// The notice of the fatal path, shown in the log window when the platform is missing.
QString AscomPlatformMissingText();

// Pop-up switch, profile store and utility object, data folder, image folder, log file
// and its first entry. False on the fatal path: the platform is missing, the log window
// shows why, and no setting is read or written.
bool LoadSettingsFoldersAndLog(const QString& version);
// The System: writes the template into the data folder, chooses the active System and loads
// it into the main window. Errors are reported and the next step runs.
void LoadStartupSystem();
// Later in the load: the log and image folders from their settings, and the purge of old
// logs when "AutoDeleteLogs" is 1.
void FinishSettingsFoldersAndLog();
