#pragma once
// Numeric conversions with the rules the programs were written against: rounding to the
// nearest whole number with halves to the even neighbour, Int() as floor, range-checked
// narrowing, and the two ways text becomes a number.

#include <cstdint>
#include <string>

namespace vb {

// Nearest whole number, halves to the even neighbour (75.5 -> 76, 8.5 -> 8, -2.5 -> -2).
double RoundHalfEven(double value);

// Int(): the largest whole number not above value (Int(-2.5) = -3).
double Int(double value);
// Fix(): the whole part towards zero (Fix(-2.5) = -2).
double Fix(double value);

// Narrowing conversions: round half to even, then raise Overflow (6) out of range.
int16_t CInt(double value);
int32_t CLng(double value);
// Single precision; raises Overflow beyond the single range.
float CSng(double value);
// Boolean from a number: 0 is False, anything else True.
inline bool CBool(double value) {
    return value != 0.0;
}

// Narrowing of whole numbers that are already integral (checked).
int16_t CheckedInt16(int64_t value);
int32_t CheckedInt32(int64_t value);

// Val(): the leading number of a text, leniently. Blanks, tabs and line feeds are skipped
// anywhere; "&H" and "&O" prefixes read hex and octal; the decimal point is always ".";
// anything else ends the number. No number gives 0.
double Val(const std::string& text);

// Text that must be a number as a whole (CDbl of a string): leading and trailing blanks are
// allowed, the decimal separator is "." or the given locale separator; anything else raises
// Type mismatch (13).
double CDblText(const std::string& text, char decimalSeparator = '.');
// CInt / CLng of a text: CDblText, then the rounding and range rules above.
int16_t CIntText(const std::string& text, char decimalSeparator = '.');
int32_t CLngText(const std::string& text, char decimalSeparator = '.');
// CBool of a text: "True"/"False" in any letter case, or a number (0 is False);
// anything else raises Type mismatch.
bool CBoolText(const std::string& text, char decimalSeparator = '.');
// IsNumeric of a text: whether CDblText would succeed.
bool IsNumericText(const std::string& text, char decimalSeparator = '.');

// Integer division and modulus of whole numbers as the runtime does them: operands
// rounded half to even first; a zero divisor raises Division by zero (11).
int32_t IntDiv(double a, double b);
int32_t Mod(double a, double b);
// Floating division that raises Division by zero (11) for a zero divisor.
double Divide(double a, double b);

}  // namespace vb
