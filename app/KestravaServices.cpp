#include "app/KestravaServices.h"

#include <cstdio>

#include "platform/vb/Wait.h"

void KestravaServices::AddToLog(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void KestravaServices::ShowPopupMessage(const QString& text, double seconds) {
    (void)seconds;
    AddToLog(text);
}

QString KestravaServices::GetProfileValue(const QString& name, const QString& defaultValue) {
    QString v = settings_.value(name);
    if (v.isEmpty()) settings_[name] = v = defaultValue;
    return v;
}

void KestravaServices::SaveProfileValue(const QString& name, const QString& value) {
    settings_[name] = value;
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
