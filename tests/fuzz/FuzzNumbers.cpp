// Number texts and Format patterns: the first line of the input is read as a number in every
// way the runtime layer reads one, and the rest is a Format pattern for it. A bad text may
// raise the runtime's own error; nothing else may leave.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const std::string number = input.substr(0, cut);
    const std::string pattern = cut == std::string::npos ? "0.00" : input.substr(cut + 1);
    const double value = vb::Val(number);
    for (const char separator : {'.', ','}) {
        if (vb::IsNumericText(number, separator)) {
            try {
                vb::CDblText(number, separator);
                vb::CLngText(number, separator);
            } catch (const vb::VbError&) {
            }
        }
    }
    try {
        vb::Format(value, pattern);
        vb::CLng(value);
    } catch (const vb::VbError&) {
    }
    vb::NumberText(value);
    return 0;
}
