/*
 * Reads numbers through a C-locale object made once, and writes them with std::to_chars, which
 * uses no locale, so neither depends on LC_NUMERIC. UseClassicNumbers also sets the process's
 * numeric locale and the format separator.
 */
#include "platform/vb/core/ClassicNumbers.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cstdlib>

#include "platform/vb/core/VbFormat.h"

namespace vb {

double ClassicDouble(const char* text) {
    // The C locale as an object of its own, whatever LC_NUMERIC says at the moment.
    static const locale_t classic = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    return strtod_l(text, nullptr, classic);
}

namespace {
std::string CharsText(double value, std::chars_format format, int digits) {
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, format, digits);
    // r.ptr marks the end of the written characters; to_chars adds no terminator.
    return std::string(buf, r.ptr);
}
}  // namespace

std::string ClassicGeneralText(double value, int digits) {
    return CharsText(value, std::chars_format::general, digits);
}
std::string ClassicScientificText(double value, int digits) {
    return CharsText(value, std::chars_format::scientific, digits);
}

void UseClassicNumbers() {
    std::setlocale(LC_NUMERIC, "C");
    SetFormatDecimalSeparator('.');
}

}  // namespace vb
