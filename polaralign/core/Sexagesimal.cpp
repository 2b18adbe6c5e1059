#include "polaralign/core/Sexagesimal.h"

#include <cmath>
#include <regex>

#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace brindlecourt {

std::string FormatSexagesimal(double value, const std::string& sep1, const std::string& sep2,
                              const std::string& sep3, int16_t decimals) {
    const bool negative = value < 0;
    if (negative) value = -value;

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

double ParseNumbers(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    std::string t = first == std::string::npos ? std::string() : text.substr(first);
    double sign = 1;
    if (!t.empty() && t[0] == '-') {
        sign = -1;
        t.erase(0, 1);
    }
    static const std::regex runs("[0-9\\.]+");
    double result = 0;
    double unit = 1;
    int n = 0;
    for (auto it = std::sregex_iterator(t.begin(), t.end(), runs);
         it != std::sregex_iterator() && n < 3; ++it, ++n) {
        result += vb::Val(it->str()) / unit;
        unit *= 60;
    }
    return result * sign;
}

double ParseSexagesimal(const std::string& text) {
    return ParseNumbers(text);
}

}  // namespace brindlecourt
