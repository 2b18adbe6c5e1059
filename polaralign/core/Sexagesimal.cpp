/*
 * Converts between a number of degrees or hours and its degrees-minutes-seconds text. Formatting
 * drops the sign, truncates to whole units and whole minutes, and formats each part with
 * vb::Format. It then repairs a seconds field that rounded up to 60. Parsing reads up to three
 * numeric runs and adds them with weights of 1, 1/60 and 1/3600.
 */
#include "polaralign/core/Sexagesimal.h"

#include <cmath>

#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace brindlecourt {

std::string FormatSexagesimal(double value, const std::string& sep1, const std::string& sep2,
                              const std::string& sep3, int16_t decimals) {
    const bool negative = value < 0;
    if (negative) value = -value;

    // Worked on the magnitude only. For example, 12.5125 gives whole 12, minutes 30.75,
    // wholeMinutes 30 and seconds 45.
    const double whole = std::trunc(value);
    const double minutes = (value - whole) * 60.0;
    const double wholeMinutes = std::trunc(minutes);
    const double seconds = (minutes - wholeMinutes) * 60.0;

    const std::string secondsPattern =
        decimals <= 0 ? std::string("00") : "00." + std::string(static_cast<size_t>(decimals), '0');
    std::string D = vb::Format(whole, "00");
    std::string M = vb::Format(wholeMinutes, "00");
    std::string S = vb::Format(seconds, secondsPattern);

    // Seconds that round up to 60 carry into the minutes, and those into D.
    if (S.rfind("60", 0) == 0) {
        S = vb::Format(0.0, secondsPattern);
        M = vb::Format(wholeMinutes + 1, "00");
        if (M == "60") {
            M = "00";
            D = vb::Format(whole + 1, "00");
        }
    }
    return std::string(negative ? "-" : "") + D + sep1 + M + sep2 + S + sep3;
}

std::string FormatSexagesimalValue(double value, const std::string& sep1, const std::string& sep2,
                                   const std::string& sep3, int16_t decimals) {
    return FormatSexagesimal(value, sep1, sep2, sep3, decimals);
}

std::optional<double> ParseNumbers(const std::string& text) {
    if (text.size() > kMaxSexagesimalLength) return std::nullopt;
    size_t i = text.find_first_not_of(" \t\r\n");
    // An empty text, or one of blanks only, parses as 0 rather than failing.
    if (i == std::string::npos) return 0.0;
    double sign = 1;
    // Only a '-' at the first non-blank makes the value negative; a later one is skipped like any
    // other separator.
    if (text[i] == '-') {
        sign = -1;
        ++i;
    }
    // The runs of digits and points, read one by one (no pattern matching: its recursion
    // grows with the text).
    const auto inRun = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    double result = 0;
    double unit = 1;
    // A fourth run and anything after it are ignored. Fewer runs leave the missing parts at zero.
    for (int n = 0; n < 3; ++n) {
        while (i < text.size() && !inRun(text[i])) ++i;
        if (i == text.size()) break;
        const size_t start = i;
        while (i < text.size() && inRun(text[i])) ++i;
        const double part = vb::Val(text.substr(start, i - start));
        // Only minutes and seconds are capped below 60; the first part may be any size. Example:
        // "-12 30 45" adds 12 + 30/60 + 45/3600 = 12.5125, and the sign then gives -12.5125.
        if (!std::isfinite(part) || (n > 0 && part >= 60)) return std::nullopt;
        result += part / unit;
        unit *= 60;
    }
    return result * sign;
}

std::optional<double> ParseSexagesimal(const std::string& text) {
    return ParseNumbers(text);
}

}  // namespace brindlecourt
