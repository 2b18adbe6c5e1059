/*
 * Formats angles as degrees or hours, minutes and seconds, and reads such text back. It also
 * routes the utility object's timed wait to the platform wait. DegreesToDMS does all the
 * formatting; HoursToHMS reuses it unchanged, and DegreesToHMS divides by 15 before handing over.
 * DMSToDegrees raises Type mismatch on any text it cannot read. RegisterUtil makes the object
 * creatable by its name.
 */
#include "platform/ascom/Util.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"

namespace ascom {

void Util::WaitForMilliseconds(double ms) {
    vb::WaitMilliseconds(ms);
}

std::string IUtil::DegreesToDMS(double degrees, const std::string& degDelim,
                                const std::string& minDelim, const std::string& secDelim,
                                int secDecimals) {
    // Clamping keeps the scale between 10^0 and 10^9, so the rounding unit never goes below a
    // nanosecond of arc.
    secDecimals = std::clamp(secDecimals, 0, 9);
    const double scale = std::pow(10.0, secDecimals);
    // Whole units of the last shown digit, so that rounding carries upwards correctly.
    const double units = std::round(std::fabs(degrees) * 3600.0 * scale);
    const double perMinute = 60 * scale, perDegree = 3600 * scale;
    // Example with 0 decimals: 0.99999 degrees gives 3599.964, which rounds to 3600 units, so d =
    // 1, m = 0 and sec = 0, giving "01d 00m 00s" rather than "00d 59m 60s".
    const double d = std::floor(units / perDegree);
    const double m = std::floor((units - d * perDegree) / perMinute);
    const double sec = (units - d * perDegree - m * perMinute) / scale;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%02.0f", d);
    // The sign is shown only when something non-zero is left after rounding, so -0.0001 with 0
    // decimals prints "00d 00m 00s" with no sign.
    std::string text = (degrees < 0 && units > 0 ? "-" : "") + std::string(buf) + degDelim;
    std::snprintf(buf, sizeof buf, "%02.0f", m);
    text += std::string(buf) + minDelim;
    // The width counts two whole digits, the point and the decimals: 5.5 seconds with 2 decimals
    // gives width 5 and "05.50".
    std::snprintf(buf, sizeof buf, "%0*.*f", secDecimals > 0 ? secDecimals + 3 : 2, secDecimals,
                  sec);
    return text + buf + secDelim;
}

std::string IUtil::HoursToHMS(double hours, const std::string& hrsDelim,
                              const std::string& minDelim, const std::string& secDelim,
                              int secDecimals) {
    // Hours split into sixtieths exactly as degrees are.
    return DegreesToDMS(hours, hrsDelim, minDelim, secDelim, secDecimals);
}

std::string IUtil::DegreesToHMS(double degrees, const std::string& hrsDelim,
                                const std::string& minDelim, const std::string& secDelim,
                                int secDecimals) {
    // 15 degrees make an hour: 187.5 degrees is 12.5 hours, giving "12h 30m 00s".
    return HoursToHMS(degrees / 15.0, hrsDelim, minDelim, secDelim, secDecimals);
}

double IUtil::DMSToDegrees(const std::string& text) {
    const auto refuse = [&text]() -> double {
        vb::Raise(vb::kErrTypeMismatch, "DriverHelper.Util",
                  "Cannot read \"" + text + "\" as degrees, minutes and seconds");
    };
    // Separators: blanks, colons, unit letters and the UTF-8 marks of degrees (C2 B0),
    // minutes and seconds.
    const auto isSeparator = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == ':' || c == 'd' || c == 'D' || c == 'h' || c == 'H' ||
               c == 'm' || c == 'M' || c == 's' || c == 'S' || c == '\'' || c == '"' || c == 0xC2 ||
               c == 0xB0;
    };
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    double sign = 1;
    // Only one sign is read, and it applies to the total at the end, so "-12 30" gives -12.5 and
    // not -11.5.
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') sign = -1;
        ++i;
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    }
    double value = 0, unit = 1;
    int numbers = 0;
    while (i < n) {
        const size_t start = i;
        bool point = false;
        // A second point ends the number, and the separator check below then refuses it: "12.5.3"
        // is read as "12.5", and the following '.' is no separator.
        while (i < n &&
               (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '.' && !point))) {
            if (text[i] == '.') point = true;
            ++i;
        }
        const std::string number = text.substr(start, i - start);
        // This refuses text that starts with a separator letter, a lone ".", and a fourth number.
        if (number.empty() || number == "." || numbers == 3) return refuse();
        double part = 0;
        // A number too long for a double is refused, not read as 0.
        if (std::from_chars(number.data(), number.data() + number.size(), part).ec != std::errc{})
            return refuse();
        // Each number weighs a sixtieth of the one before: "12 30 15.5" gives 12 + 30/60 +
        // 15.5/3600 = 12.50430...
        value += part / unit;
        unit *= 60;
        ++numbers;
        const size_t sepStart = i;
        while (i < n && isSeparator(static_cast<unsigned char>(text[i]))) ++i;
        if (i < n && i == sepStart) return refuse();  // two numbers need a separator
    }
    // Empty or blank text, or a bare sign, gives no number and is refused.
    if (numbers == 0) return refuse();
    return sign * value;
}

void RegisterUtil() {
    // Each creation makes a new Util.
    vb::ComponentFactory::Instance().Register(kUtilProgId, [] { return std::make_shared<Util>(); });
}

}  // namespace ascom
