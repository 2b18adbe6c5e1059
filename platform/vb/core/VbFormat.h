#pragma once
// Format() with the numeric patterns the programs use ("0", "0.0", "0.00", "##0.0",
// "#0.000000", "00", ...): '0' is a digit always shown, '#' a digit shown only when
// needed, one '.' places the decimal separator. Rounding is to the pattern's decimals,
// halves away from zero, on the value's 15 significant decimal digits.

#include <string>

namespace vb {

// The decimal separator that Format and Str-like output use (the locale's; "." by default).
void SetFormatDecimalSeparator(char separator);
char FormatDecimalSeparator();

// The locale's date and time separators ("/" and ":" by default), written in place of "/" in
// dates and ":" in times where the programs write dates and times with regional settings.
void SetFormatDateSeparator(char separator);
char FormatDateSeparator();
void SetFormatTimeSeparator(char separator);
char FormatTimeSeparator();
// The first character of a date or time pattern ("yyyy-MM-dd", "HH.mm") that is not a
// pattern letter or a blank: its separator; fallback when it has none.
char LocaleSeparatorOf(const std::string& pattern, char fallback);

std::string Format(double value, const std::string& pattern);

// Str-like plain text of a number: no exponent for ordinary magnitudes, at most 15
// significant digits, no trailing zeros, "." or the format separator as decimal point.
std::string NumberText(double value);
// The same text of a single-precision number: at most 7 significant digits, so that a single
// shows the digits it holds (11.92178), not those its widening to double adds (11.9217758178711).
std::string SingleNumberText(float value);

}  // namespace vb
