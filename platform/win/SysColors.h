#pragma once
// The desktop's system colours (user32 GetSysColor / SetSysColors) as this program's own
// colour scheme: the 29 colours 0 (scroll bar) to 28 (gradient of the inactive caption) are
// kept here and shown through the application palette, so a change recolours every window
// of the program at once and nothing outlives the process. Colours are 0x00BBGGRR.
//
// The palette in force at the first call is the starting point: a colour set back to its
// first value gives back exactly the palette roles it stood for.

#include <cstdint>

namespace win {

inline constexpr int kSysColorCount = 29;
// The system colour numbers the programs name.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNTEXT = 18;

// The current value of a system colour; 0 for a number outside 0 to 28.
int32_t GetSysColor(int index);
// Sets count system colours (indices[i] to colors[i]) and recolours the program; false, and
// nothing changed, when an index is outside 0 to 28.
bool SetSysColors(int count, const int32_t* indices, const int32_t* colors);
// Back to the palette of the first call, and the colours read afresh at the next (tests).
void ResetSysColors();

}  // namespace win
