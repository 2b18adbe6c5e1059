/*
 * Implements the runtime's numeric rules. RoundHalfEven underlies CInt, CLng, IntDiv and Mod,
 * which then check the range and raise Overflow through RaiseRuntimeError. Text becomes a number
 * by two parsers: Val reads a leading number leniently and falls back to 0, while ParseNumberText
 * accepts only a whole number. That second parser backs CDblText, CIntText, CLngText, CBoolText
 * and IsNumericText, which raise Type mismatch or answer false for anything else.
 */
#include "platform/vb/core/VbMath.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/vb/core/ClassicNumbers.h"
#include "platform/vb/core/VbError.h"

namespace vb {

double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double fl = std::floor(value);
    const double diff = value - fl;
    if (diff < 0.5) return fl;
    if (diff > 0.5) return fl + 1.0;
    // An exact half goes to the even neighbour: for -2.5, fl is -3 and fmod(-3, 2) is -1, so the
    // result is -2.
    return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
}

double Int(double value) {
    return std::floor(value);
}
double Fix(double value) {
    return std::trunc(value);
}

int16_t CInt(double value) {
    // NaN needs its own test because it fails every comparison and would slip past the range
    // check; infinities round to themselves and fail it. The check follows the rounding, so
    // 32767.5 becomes 32768 and overflows.
    if (std::isnan(value)) RaiseRuntimeError(kErrOverflow);
    const double r = RoundHalfEven(value);
    if (r < -32768.0 || r > 32767.0) RaiseRuntimeError(kErrOverflow);
    return static_cast<int16_t>(r);
}

int32_t CLng(double value) {
    if (std::isnan(value)) RaiseRuntimeError(kErrOverflow);
    const double r = RoundHalfEven(value);
    if (r < -2147483648.0 || r > 2147483647.0) RaiseRuntimeError(kErrOverflow);
    return static_cast<int32_t>(r);
}

float CSng(double value) {
    // Infinities pass through as single infinities; only finite values beyond the single range
    // overflow.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX))
        RaiseRuntimeError(kErrOverflow);
    return static_cast<float>(value);
}

int16_t CheckedInt16(int64_t value) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        RaiseRuntimeError(kErrOverflow);
    return static_cast<int16_t>(value);
}

int32_t CheckedInt32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        RaiseRuntimeError(kErrOverflow);
    return static_cast<int32_t>(value);
}

namespace {
bool IsValBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
}  // namespace

double Val(const std::string& text) {
    // Keep the characters that matter, dropping the blanks Val() ignores.
    std::string s;
    s.reserve(text.size());
    // Blanks are removed anywhere, not just at the ends, so "1 2.5" reads as 12.5.
    for (char c : text)
        if (!IsValBlank(c)) s.push_back(c);

    size_t i = 0;
    if (s.size() >= 2 && s[0] == '&' &&
        (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        int64_t v = 0;
        for (i = 2; i < s.size(); ++i) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0 || d >= base) break;
            v = v * base + d;
            // Reading stops at the first character that is not a digit of the base, or once the
            // value passes 32 bits; "&H" with no digits gives 0.
            if (v > 0xFFFFFFFFLL) break;
        }
        // Hex literals of up to 16 bits are signed 16-bit, longer ones signed 32-bit.
        if (v <= 0xFFFF && i - 2 <= 4) return static_cast<double>(static_cast<int16_t>(v));
        return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }

    std::string num;
    // Outside the hex branch i is still 0, so only a leading sign is taken; a second point or any
    // other character ends the number, and text without a digit ("", ".", "-") gives 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            num.push_back(c);
            digits = true;
        } else if (c == '.' && !point) {
            num.push_back(c);
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0.0;
    // Optional exponent: E or D, optional sign, digits.
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        size_t k = i + 1;
        std::string ex = "e";
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ex.push_back(s[k++]);
        size_t startDigits = k;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ex.push_back(s[k++]);
        // An exponent marker without digits is left out, so "1E" reads as 1; D works like E, so
        // "1.5D3" gives 1500.
        if (k > startDigits) num += ex;
    }
    return ClassicDouble(num.c_str());
}

namespace {
// Parses a whole text as a number; false when it is not one.
bool ParseNumberText(const std::string& text, char sep, double& out) {
    // Unlike Val, only the outer blanks are trimmed; a blank inside the text is rejected.
    size_t b = 0, e = text.size();
    while (b < e && IsValBlank(text[b])) ++b;
    while (e > b && IsValBlank(text[e - 1])) --e;
    if (b == e) return false;
    std::string s;
    bool digits = false, point = false, exp = false, expDigits = false;
    size_t i = b;
    if (text[i] == '+' || text[i] == '-') s.push_back(text[i++]);
    for (; i < e; ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            s.push_back(c);
            (exp ? expDigits : digits) = true;
        } else if ((c == '.' || c == sep) && !point && !exp) {
            s.push_back('.');
            point = true;
        } else if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && digits && !exp) {
            s.push_back('e');
            exp = true;
            if (i + 1 < e && (text[i + 1] == '+' || text[i + 1] == '-')) s.push_back(text[++i]);
        } else {
            return false;
        }
    }
    if (!digits || (exp && !expDigits)) return false;
    out = ClassicDouble(s.c_str());
    // A result that is not finite is refused, so CDblText raises Type mismatch for it.
    return std::isfinite(out);
}
}  // namespace

double CDblText(const std::string& text, char decimalSeparator) {
    double v = 0;
    if (!ParseNumberText(text, decimalSeparator, v)) RaiseRuntimeError(kErrTypeMismatch);
    return v;
}

int16_t CIntText(const std::string& text, char decimalSeparator) {
    return CInt(CDblText(text, decimalSeparator));
}

int32_t CLngText(const std::string& text, char decimalSeparator) {
    return CLng(CDblText(text, decimalSeparator));
}

bool CBoolText(const std::string& text, char decimalSeparator) {
    size_t b = 0, e = text.size();
    while (b < e && IsValBlank(text[b])) ++b;
    while (e > b && IsValBlank(text[e - 1])) --e;
    std::string t;
    for (size_t i = b; i < e; ++i)
        t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
    // The words are tested on the trimmed, lowered copy; anything else goes to CDblText with the
    // original text, which trims again.
    if (t == "true") return true;
    if (t == "false") return false;
    return CDblText(text, decimalSeparator) != 0.0;
}

bool IsNumericText(const std::string& text, char decimalSeparator) {
    double v = 0;
    return ParseNumberText(text, decimalSeparator, v);
}

int32_t IntDiv(double a, double b) {
    const int32_t ia = CLng(a), ib = CLng(b);
    if (ib == 0) RaiseRuntimeError(kErrDivisionByZero);
    if (ia == std::numeric_limits<int32_t>::min() && ib == -1) RaiseRuntimeError(kErrOverflow);
    return ia / ib;
}

int32_t Mod(double a, double b) {
    const int32_t ia = CLng(a), ib = CLng(b);
    if (ib == 0) RaiseRuntimeError(kErrDivisionByZero);
    // Any number modulo -1 is 0, and answering early keeps the minimum 32-bit value away from %.
    // The result takes the dividend's sign: -7 Mod 3 is -1.
    if (ib == -1) return 0;
    return ia % ib;
}

double Divide(double a, double b) {
    // 0 / 0 is an overflow to the runtime, any other number over 0 a division by zero.
    if (b == 0.0) RaiseRuntimeError(a == 0.0 ? kErrOverflow : kErrDivisionByZero);
    return a / b;
}

}  // namespace vb
