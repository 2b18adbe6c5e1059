#pragma once
// Other programs' windows: the searches of the top-level windows by title that tell
// whether the camera programs and the RoboFocus control program run; the camera programs'
// main and camera-control windows and the RoboFocus window; window rectangles in twips,
// moves and raising. A missing window is reported ("Could not find ..." into strMessage,
// logged, shown for 5 s) and gives 0.

#include <QString>
#include <cstdint>
#include <functional>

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

// The z-order walk of the window-title searches: from the foreground window down (from the
// top when none of the desktop's windows is in front, as the program's own window then
// is), letting messages run at each window. Windows above the foreground one are not looked
// at.
// True when at least one title matches: partialMatch, the title contains text (letter case
// ignored, whatever caseSensitive says); otherwise it equals text (exactly with
// caseSensitive). matchCount receives how many match.
bool FindOpenWindowTitle(const QString& text, int16_t& matchCount, bool partialMatch,
                         bool caseSensitive);
// The first window whose title contains text, letter case ignored either way; 0 for none.
win::HWND FindWindowByTitlePart(const QString& text, bool caseSensitive);

// The top-level dialog of the title whose process runs the program registered for progId
// (MaxIm's and CCDSoft's camera windows are both "Camera Control"); with no program
// registered, the first dialog of the title. 0 for none.
win::HWND FindProgramDialog(const char* title, const char* progId);
// MaxIm's camera-control dialog: "MaxIm CCD", or "Camera Control" from version 5 on.
win::HWND GetMaxImCCDWindow();
// The dialog's parent, MaxIm's main window.
win::HWND GetMaxImMainWindow();
win::HWND GetCCDSoftWindow();
win::HWND GetCCDSoftCameraControlWindow();
// The first top-level "ThunderRT6FormDC" window whose title begins with "RoboFocus" (any
// letter case), its configuration window passed over.
win::HWND GetRoboFocusWindow();
// The RoboFocus window's height in twips; 0 when it cannot be measured.
int32_t GetRoboFocusWindowRect();

// A window's screen rectangle in twips (left and top at least 0); left untouched when the
// rectangle cannot be read.
void GetWindowRectTwips(win::HWND hwnd, int32_t& left, int32_t& top, int32_t& width,
                        int32_t& height);
// Restores the window and moves it to the rectangle given in twips.
void MoveWindowTwips(win::HWND hwnd, int32_t left, int32_t top, int32_t width, int32_t height);
void MoveImagingProgramWindow(int32_t left, int32_t top, int32_t width, int32_t height);
// Raise the camera program's or the RoboFocus program's main window: restored when
// minimised, left alone when maximised. The RoboFocus windows are touched only while the
// RoboFocus control program drives the focuser itself.
void BringImagingProgramToFront();
void BringRoboFocusToFront();
// The RoboFocus window to the screen's top-left corner and the top of the window order.
void RefreshRoboFocusWindowFrame();
QString GetWindowCaption(win::HWND hwnd);
// True when the system made the window the foreground window.
bool BringWindowToForeground(win::HWND hwnd);

void ResetProgramWindows();

// The finders whose editions differ between the two programs. The link's shared procedures
// (raising the camera program, its CCDSoft window, disconnecting MaxIm's camera) call them
// through here; each program installs its own at start, and a member left empty is the
// link's own (above). The CCDSoft finder keeps what it found in the values above.
struct CameraWindowFinders {
    std::function<int32_t()> findCCDSoftWindow;
    std::function<bool()> maxImCameraIsConnected;
    std::function<win::HWND()> getMaxImMainWindow;
};
void InstallCameraWindowFinders(CameraWindowFinders finders);
const CameraWindowFinders& InstalledCameraWindowFinders();
