#pragma once
// The system-information control's work area: the screen less the task bar and panels.

namespace win {

struct WorkArea {
    double left = 0, top = 0, width = 0, height = 0;  // twips
};

// The primary screen's available area in twips, each value rounded to a whole number.
WorkArea WorkAreaTwips();

}  // namespace win
