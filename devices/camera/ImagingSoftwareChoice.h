#pragma once
// Which camera program Kestrava drives, and its launch: the choice at start-up (a camera
// program whose window is open, else the stored setting, else the registered programs,
// else the user), starting the chosen program when it does not run, connecting its
// camera, and the program-wide automation objects.
//
// The main window's option buttons "optMaxIm" and "optCCDSoft" (whose click stores the
// choice and launches the program) and the windows "frmMain" and "frmLog" are reached by
// name: the link sits below the program's windows.

#include <QString>
#include <cstdint>

#include "platform/win/Processes.h"

// The start-up's look at the open windows: a running camera program is stored as the setting
// "ImagingSoftware", unless both run.
void StoreImagingSoftwareFoundRunning();
// Loads the choice and acts on it: presses the main window's option of a stored program;
// with "NeedToSelect" takes the one registered program, asks the user when both are (the
// choice window, for at most kChoiceWaitSeconds; closing it leaves "NeedToSelect"), or says
// that none is installed.
void GetImagingSW();
inline constexpr double kChoiceWaitSeconds = 600;

// Start MaxIm DL or CCDSoft when it does not run (from its registered path, never through a
// command line), connect the camera and make the automation objects. Every wait is bounded
// and ends early on the stop request.
void LaunchMaxIm();
void LaunchCCDSoft();
// Keep a working object; replace one that no longer answers.
void CreateMaxImApplication();
void CreateMaxImDocument();
// Starts CCDSoft from its registered path and waits (at most kProgramStartSeconds) until
// its window is up and it is ready for input.
void StartCCDSoftProgram(const QString& path);
inline constexpr double kProgramStartSeconds = 120;
// A handle on the process for querying (0 for none); close it with win::CloseHandle.
win::HANDLE OpenProcessHandle(int32_t processId);

// Selects the main window's option button of that name, which runs its click handler.
void PressMainWindowOption(const char* name);
