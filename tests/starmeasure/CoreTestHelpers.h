#pragma once
// Small helpers of the Qt-free star measurement tests.

#include <functional>
#include <string>
#include <vector>

#include "platform/vb/core/CoreLog.h"
#include "platform/vb/core/VbError.h"

namespace kvtest {

// The number of the run-time error f raises, or 0.
inline int ErrorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

// Collects the log lines of the Qt-free libraries while it lives.
class CoreLogCapture {
  public:
    CoreLogCapture() {
        vb::SetCoreLogSink([this](const std::string& t) { lines.push_back(t); });
    }
    ~CoreLogCapture() { vb::SetCoreLogSink(nullptr); }
    CoreLogCapture(const CoreLogCapture&) = delete;
    CoreLogCapture& operator=(const CoreLogCapture&) = delete;
    std::vector<std::string> lines;
};

}  // namespace kvtest
