/*
 * Implements ProgramServices for Kestrava. Log, pop-up and profile calls go straight to the
 * program's global functions, and the stop request is kept as a flag in this object. Event pumping
 * goes through vb::DoEvents, and the message time is read from the main window's text box.
 */
#include "app/KestravaServices.h"

#include "app/frmMain.h"
#include "app/frmPopupMsg.h"
#include "common/Registry.h"
#include "common/modLog.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbMath.h"

void KestravaServices::AddToLog(const QString& text) {
    ::AddToLog(text);
}

void KestravaServices::ShowPopupMessage(const QString& text, double seconds) {
    QString message = text;
    ::ShowPopupMessage(message, seconds);
}

QString KestravaServices::GetProfileValue(const QString& name, const QString& defaultValue) {
    return ::GetProfileValue(name, defaultValue);
}

void KestravaServices::SaveProfileValue(const QString& name, const QString& value) {
    ::SaveProfileValue(name, value);
}
bool KestravaServices::StopRequested() {
    // The flag only changes through SetStopRequested; nothing in this object clears it on its own.
    return stop_;
}
void KestravaServices::SetStopRequested(bool requested) {
    stop_ = requested;
}
void KestravaServices::Pump() {
    vb::DoEvents();
}

double KestravaServices::MessageDisplayTime() {
    // The main window's box holds the System file's [User] "MsgDisplayTime".
    const QString text = vb::Form<frmMain>().txtMsgDisplayTime->Text();
    // A blank or whitespace-only box gives kDefaultMessageDisplaySeconds; any other text is
    // converted by vb::Val.
    if (text.trimmed().isEmpty()) return kDefaultMessageDisplaySeconds;
    return vb::Val(text.toStdString());
}
