#pragma once
// Runs an event handler so that no error leaves it into Qt's event dispatch. An error that
// reaches this point had no handler in the program; it goes to the reporter the program
// installed (log and pop-up), or to the Qt warning channel.

#include <functional>
#include <string>

namespace vb {

using UnhandledErrorReporter =
    std::function<void(const std::string& where, const std::string& text)>;
void SetUnhandledErrorReporter(UnhandledErrorReporter reporter);

// Calls handler; catches every exception and reports it with `where` (the handler's name).
void RunEventHandler(const std::string& where, const std::function<void()>& handler);

}  // namespace vb
