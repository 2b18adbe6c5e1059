#pragma once
// The Find command (the main window's Find button): a full frame, the brightest star found
// and measured, the exposure lengthened while the star is too faint; on success the star's
// centre and flux are stored and the Expose command measures it in a sub-frame.

#include <cstdint>

// The find exposures repeat an unchanged exposure (a star bright enough but not measurable)
// at most this many times.
inline constexpr int32_t kMaxFindRepeats = 5;

void cmdFindStar_Click();
