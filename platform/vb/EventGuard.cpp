/*
 * Calls a handler inside a try block and turns any exception into report text naming the handler,
 * with VbError using the program's report format. The text goes to the reporter in one
 * process-wide static, or to qWarning when none is set.
 */
#include "platform/vb/EventGuard.h"

#include <QtGlobal>
#include <exception>

#include "platform/vb/core/VbError.h"

namespace vb {
namespace {
UnhandledErrorReporter& Reporter() {
    static UnhandledErrorReporter r;
    return r;
}
}  // namespace

void SetUnhandledErrorReporter(UnhandledErrorReporter reporter) {
    Reporter() = std::move(reporter);
}

void RunEventHandler(const std::string& where, const std::function<void()>& handler) {
    // An empty handler runs nothing and reports nothing.
    if (!handler) return;
    std::string text;
    try {
        handler();
        return;
    } catch (const VbError& e) {
        text = ErrorReportText(e, where);
    } catch (const std::exception& e) {
        text = std::string("Error: ") + e.what() + kCrLf + where;
    } catch (...) {
        text = std::string("Unknown error") + kCrLf + where;
    }
    if (Reporter())
        Reporter()(where, text);
    else
        qWarning("%s", text.c_str());
}

}  // namespace vb
