#pragma once
// The program log as Qt-free code reaches it. The maths libraries write their few log
// lines here; the program's services route them to its log (common installs the route).
// Without a route, lines go to standard error.

#include <functional>
#include <string>

namespace vb {

using CoreLogSink = std::function<void(const std::string& text)>;

// Routes CoreLog lines; an empty sink puts the standard-error fallback back.
void SetCoreLogSink(CoreLogSink sink);
// Appends one line to the program log.
void CoreLog(const std::string& text);

}  // namespace vb
