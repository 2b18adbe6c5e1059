// A System file's text: split where its records start, the means of those in use, each
// record's date and time, and the sort by date. Failures come back as statuses (or the
// runtime's own error), never anything else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/core/VbError.h"
#include "vcurve/core/ProfileRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vcurve::SystemFileParts parts = vcurve::SplitSystemFileLines(vcurve::SplitTextLines(text));
    try {
        vcurve::ComputeProfileMeans(parts.records);
        for (const std::string& r : parts.records) {
            vcurve::ProfileRecordTime(r);
            vcurve::ProfileComment(vcurve::SplitProfileFields(r));
        }
        vcurve::SortProfileRecords(parts.records, true);
    } catch (const vb::VbError&) {
    }
    return 0;
}
