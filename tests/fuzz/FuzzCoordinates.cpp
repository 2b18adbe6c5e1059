// Coordinate texts as users, site settings and FITS headers give them: each reader answers a
// value or a refusal, never an exception, and a value it answers is a finite number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ascom/Util.h"
#include "platform/sim/core/FitsFile.h"
#include "platform/vb/core/VbError.h"
#include "polaralign/core/Sexagesimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto v = brindlecourt::ParseSexagesimal(text); v && !std::isfinite(*v)) std::abort();
    try {
        if (!std::isfinite(ascom::Util().DMSToDegrees(text))) std::abort();
    } catch (const vb::VbError&) {
        // Type mismatch: the site settings' reader refuses the text.
    }
    double header = 0;
    if (sim::ParseSexagesimal(text, header) && !std::isfinite(header)) std::abort();
    return 0;
}
