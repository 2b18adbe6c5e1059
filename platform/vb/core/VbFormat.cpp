/*
 * Formats doubles as text in two ways. Format() applies a digit pattern after RoundedDigits rounds
 * the value's 15-significant-digit decimal form half away from zero. NumberText and
 * SingleNumberText give plain general text instead. The decimal, date and time separators live in
 * function-local statics that the setters change for the whole process, and Format and NumberText
 * read the decimal one at each call.
 */
#include "platform/vb/core/VbFormat.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/vb/core/ClassicNumbers.h"
#include "platform/vb/core/VbError.h"

namespace vb {
namespace {
char& SeparatorStore() {
    static char sep = '.';
    return sep;
}

// Rounds the decimal digits of |value| to `decimals` places, halves away from zero,
// working on its 15-significant-digit decimal form as the runtime does.
std::string RoundedDigits(double absValue, int decimals) {
    // mant collects the digits without the point and exp10 the power of ten; e.g. 0.0123 gives
    // mant 123000000000000 and exp10 -2.
    const std::string buf = ClassicScientificText(absValue, 14);  // d.dddddddddddddde±XX
    std::string mant;
    for (const char* p = buf.c_str(); *p && *p != 'e'; ++p)
        if (*p != '.') mant.push_back(*p);
    const int exp10 = std::atoi(std::strchr(buf.c_str(), 'e') + 1);
    // Digits as integer string with implied point after position (exp10 + 1).
    int pointPos = exp10 + 1;
    // A value below 1 gets leading zeros so one integer digit precedes the point: for 0.0123,
    // pointPos -1 inserts two zeros, giving 00123… with the point after the first 0.
    if (pointPos <= 0) {
        mant.insert(0, static_cast<size_t>(-pointPos) + 1, '0');
        pointPos = 1;
    }
    // Pads with zeros so that mant[keep], the first dropped digit that decides the rounding,
    // exists even when decimals reach past the 15 digits.
    if (static_cast<int>(mant.size()) < pointPos + decimals + 1)
        mant.append(static_cast<size_t>(pointPos + decimals + 1 - static_cast<int>(mant.size())),
                    '0');
    const int keep = pointPos + decimals;
    std::string kept = mant.substr(0, static_cast<size_t>(keep));
    // Rounds up by carrying through trailing 9s; if every kept digit was 9 a leading 1 is added
    // and the integer part grows, e.g. 9.995 to 2 places: 999 becomes 000, then 1000 with pointPos
    // 2, giving 10.00.
    if (mant[static_cast<size_t>(keep)] >= '5') {
        int k = keep - 1;
        while (k >= 0) {
            if (kept[static_cast<size_t>(k)] == '9') {
                kept[static_cast<size_t>(k)] = '0';
                --k;
            } else {
                ++kept[static_cast<size_t>(k)];
                break;
            }
        }
        if (k < 0) {
            kept.insert(0, "1");
            ++pointPos;
        }
    }
    // Back to "int.frac" with the point in place.
    std::string intPart = kept.substr(0, static_cast<size_t>(pointPos));
    std::string frac = kept.substr(static_cast<size_t>(pointPos));
    // Leading zeros are stripped, so a value below 1 returns an empty integer part (0.5 at one
    // place gives ".5"); Format pads it back to the pattern's minimum.
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "" : intPart.substr(nz);
    return intPart + "." + frac;
}
}  // namespace

void SetFormatDecimalSeparator(char separator) {
    SeparatorStore() = separator;
}
char FormatDecimalSeparator() {
    return SeparatorStore();
}

namespace {
char& DateSeparatorStore() {
    static char separator = '/';
    return separator;
}
char& TimeSeparatorStore() {
    static char separator = ':';
    return separator;
}
}  // namespace

void SetFormatDateSeparator(char separator) {
    DateSeparatorStore() = separator;
}
char FormatDateSeparator() {
    return DateSeparatorStore();
}
void SetFormatTimeSeparator(char separator) {
    TimeSeparatorStore() = separator;
}
char FormatTimeSeparator() {
    return TimeSeparatorStore();
}

// Only letters, blanks and single quotes are passed over, so a digit or any punctuation counts as
// the separator; "dd MMM 'of' yyyy" has none and returns fallback.
char LocaleSeparatorOf(const std::string& pattern, char fallback) {
    for (char c : pattern)
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ' && c != '\'') return c;
    return fallback;
}

std::string Format(double value, const std::string& pattern) {
    // The runtime's numbers are finite: infinity or NaN comes only from an overflow there.
    if (!std::isfinite(value)) RaiseRuntimeError(kErrOverflow);
    // Only the first '.' splits the pattern; '0's before it set the minimum integer digits ('#'
    // there adds nothing), after it '0' is a required and '#' an optional decimal: "##0.0#" gives
    // minInt 1, minFrac 1, maxFrac 2.
    const size_t dot = pattern.find('.');
    const std::string intPat = pattern.substr(0, dot);
    const std::string fracPat = dot == std::string::npos ? "" : pattern.substr(dot + 1);
    int minInt = 0;
    for (char c : intPat)
        if (c == '0') ++minInt;
    int minFrac = 0, maxFrac = 0;
    for (char c : fracPat) {
        if (c == '0') ++minFrac, ++maxFrac;
        if (c == '#') ++maxFrac;
    }

    // Rounds to the most decimals allowed, then trailing zeros are dropped down to the required
    // count: 2.5 with "#.##" rounds to 2.50 and keeps fraction 5, giving 2.5.
    const std::string r = RoundedDigits(std::fabs(value), maxFrac);
    const size_t p = r.find('.');
    std::string ip = r.substr(0, p), fp = r.substr(p + 1);
    while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0') fp.pop_back();
    while (static_cast<int>(ip.size()) < minInt) ip.insert(0, "0");

    // The sign is dropped when the rounded text is all zeros, so -0.004 with "0.00" gives 0.00.
    const bool zero = ip.find_first_not_of('0') == std::string::npos &&
                      fp.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += ip;
    // The separator is written only for a pattern with a point and a fraction to show, a required
    // decimal or no integer digit: 3 with "0.#" gives 3.
    if (dot != std::string::npos && (!fp.empty() || minFrac > 0 || ip.empty())) {
        out.push_back(SeparatorStore());
        out += fp;
    }
    return out;
}

std::string NumberText(double value) {
    if (value == 0.0) return "0";
    std::string s = ClassicGeneralText(value, 15);
    // Fifteen digits round the largest numbers (DBL_MAX) beyond the range, where the text
    // could never be read back; those keep all the digits they need.
    if (std::isfinite(value) && !std::isfinite(ClassicDouble(s.c_str())))
        s = ClassicGeneralText(value, 17);
    if (SeparatorStore() != '.')
        for (char& c : s)
            if (c == '.') c = SeparatorStore();
    return s;
}

std::string SingleNumberText(float value) {
    // Finite singles are printed at 7 digits and read back as a double, so NumberText's 15-digit
    // text holds no digits beyond those 7.
    if (!std::isfinite(value)) return NumberText(value);
    return NumberText(ClassicDouble(ClassicGeneralText(value, 7).c_str()));
}

}  // namespace vb
