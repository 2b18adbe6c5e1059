/*
 * Keeps one replaceable sink; each CoreLog line goes to it, or to standard error with a newline
 * when the sink is empty.
 */
#include "platform/vb/core/CoreLog.h"

#include <cstdio>

namespace vb {
namespace {
CoreLogSink& Sink() {
    static CoreLogSink sink;
    return sink;
}
}  // namespace

void SetCoreLogSink(CoreLogSink sink) {
    Sink() = std::move(sink);
}

void CoreLog(const std::string& text) {
    if (Sink())
        Sink()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace vb
