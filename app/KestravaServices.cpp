#include "app/KestravaServices.h"

#include "app/frmPopupMsg.h"
#include "common/Registry.h"
#include "common/modLog.h"
#include "platform/vb/Wait.h"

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
    return stop_;
}
void KestravaServices::SetStopRequested(bool requested) {
    stop_ = requested;
}
void KestravaServices::Pump() {
    vb::DoEvents();
}
