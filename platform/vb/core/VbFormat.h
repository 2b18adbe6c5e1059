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

std::string Format(double value, const std::string& pattern);

// Str-like plain text of a number: no exponent for ordinary magnitudes, at most 15
// significant digits, no trailing zeros, "." or the format separator as decimal point.
std::string NumberText(double value);

}  // namespace vb
