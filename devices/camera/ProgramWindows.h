#pragma once
// Other programs' windows: the searches of the top-level windows by title that tell
// whether the camera programs and the RoboFocus control program run.

#include <cstdint>

#include "platform/win/Desktop.h"

// What the searches found; 0 for nothing. Each search clears its thread first.
extern int32_t lngMaxImThreadID;
extern int32_t lngCCDSoftThreadID;
extern int32_t lngCCDSoftProcessID;
extern int32_t lngCCDSoftWindow;
extern int32_t lngRoboFocusThreadID;

// Enumerate every top-level window (hidden ones too) with their callbacks; the result is
// the thread that owns the window found, 0 for none.
int32_t FindMaxImProcess();
int32_t FindCCDSoftWindow();
int32_t FindRoboFocusWindow();

// The enumeration callbacks: 1 to go on, 0 to stop.
// A title beginning with "MaxIm DL" (letter case respected): the last one enumerated wins.
int32_t FindMaxImWindowProc(win::HWND hwnd, win::LPARAM lParam);
// CCDSoft's main window: a title with "CCDSoft" but neither "App" nor "Server"; one with
// "Imager" ends the search; a single 8-letter word, "Program Files" and "Help" are passed
// over (letter case ignored).
int32_t FindCCDSoftWindowProc(win::HWND hwnd, win::LPARAM lParam);
// A title beginning with "RoboFocus" (letter case respected).
int32_t FindRoboFocusWindowProc(win::HWND hwnd, win::LPARAM lParam);

void ResetProgramWindows();
