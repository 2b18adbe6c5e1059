#pragma once
// Angles and times as text in degrees (or hours), minutes and seconds, and back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace brindlecourt {

// Value as D, sep1, M, sep2, S, sep3 with D and M in two digits or more and the seconds with
// the given decimals (the format decimal separator); a negative value gets "-" in front.
// Seconds that round to 60 carry into the minutes and on into D, which is never wrapped.
std::string FormatSexagesimal(double value, const std::string& sep1, const std::string& sep2,
                              const std::string& sep3, int16_t decimals);
std::string FormatSexagesimalValue(double value, const std::string& sep1, const std::string& sep2,
                                   const std::string& sep3, int16_t decimals);

// The first three runs of digits and points in the text as degrees (or hours), minutes and
// seconds; a leading "-" (after blanks) makes it negative; no digits give 0. Empty for a text
// longer than kMaxSexagesimalLength, a part too large to be a number, or minutes or seconds
// of 60 or more.
inline constexpr size_t kMaxSexagesimalLength = 100;
std::optional<double> ParseNumbers(const std::string& text);
std::optional<double> ParseSexagesimal(const std::string& text);

}  // namespace brindlecourt
