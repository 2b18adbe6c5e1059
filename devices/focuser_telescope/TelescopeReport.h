#pragma once
// What the telescope link's files share: the driver object with the error of an empty
// object, the telescope error report in its three forms, and the telescope window's controls
// (found by name, so that either program's window serves).

#include <QString>
#include <memory>

#include "platform/ascom/Telescope.h"
#include "platform/vb/core/VbError.h"

namespace telescopelink {

// The driver; an empty object raises 91, as a call on Nothing does.
ascom::ITelescope& Driver();
// The same, held by the caller: for a call that may let other handlers run (the window's
// tick, a button) and so lets one release the program's driver under it.
std::shared_ptr<ascom::ITelescope> HeldDriver();

// The telescope error report: 91 as a lost link (logged with the label after
// "modComponents ", shown over the hint), a driver's own error (shown and logged with the
// driver's text), anything else as source, number, description and label (logged, shown).
// Pop-ups last the message time.
void ReportTelescopeError(const vb::VbError& e, const QString& label, const QString& hint);
// Only the last form: logged, then shown.
void ReportPlain(const vb::VbError& e, const QString& label);

template <typename F>
void Reported(const QString& label, const QString& hint, F&& body) {
    try {
        body();
    } catch (const vb::VbError& e) {
        ReportTelescopeError(e, label, hint);
    }
}
template <typename R, typename F>
R Reported(const QString& label, const QString& hint, R onFailure, F&& body) {
    try {
        return body();
    } catch (const vb::VbError& e) {
        ReportTelescopeError(e, label, hint);
        return onFailure;
    }
}

// Ends the wait for a park under way to arrive (ParkTelescope), whose "Telescope Parked" then
// never comes.
void EndParkWatch();

// The telescope window's text boxes and motion buttons; absent ones are skipped.
void SetWindowText(const char* textBox, const QString& text);
// The text of a text box of the telescope window; raises 91 when the window or box is absent.
QString WindowText(const char* textBox);
void SetMotionButtonsEnabled(bool enabled);

}  // namespace telescopelink
