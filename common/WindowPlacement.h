#pragma once
// Windows opened without a place of their own keep clear of the main window.

#include <QString>

namespace vb {
class VbForm;
}

// A window that would cover the main window ("frmMain", when loaded) moves beside it: to its
// right, else its left, below or above, the first of these that the screen's work area holds,
// below (or beside) the program's other shown windows there; a window clear of the main
// window, and the main window itself, stay where they are.
void PlaceClearOfMainWindow(vb::VbForm& window);
// Makes PlaceClearOfMainWindow the place of every window as it loads, before its Form_Load
// (which may put it at a stored place or arrange it otherwise).
void PlaceLoadedWindowsClearOfMainWindow();
// Whether the program settings hold a place for a window (its top or left): a window without
// one keeps the place it loaded at, clear of the main window, and stores none until it is
// placed for good.
bool HasStoredPlace(const QString& topSetting, const QString& leftSetting);
