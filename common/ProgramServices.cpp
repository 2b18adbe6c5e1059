/*
 * Holds the one installed ProgramServices pointer and a fallback used while none is installed.
 * InstallServices also points the Qt-free libraries' log sink at Services(). That lookup happens
 * at each line, so a later install or a reset to nullptr takes effect without setting the sink
 * again.
 */
#include "common/ProgramServices.h"

#include <QMap>
#include <cstdio>

#include "platform/vb/Wait.h"
#include "platform/vb/core/CoreLog.h"

namespace {
class FallbackServices : public ProgramServices {
  public:
    void AddToLog(const QString& text) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    // The display time is ignored; the text goes to standard error like a log line.
    void ShowPopupMessage(const QString& text, double) override { AddToLog(text); }
    QString GetProfileValue(const QString& name, const QString& defaultValue) override {
        QString v = values_.value(name);
        // An empty stored value counts as missing. For example, a stored "" with default "5"
        // stores and returns "5".
        if (v.isEmpty()) {
            values_[name] = defaultValue;
            v = defaultValue;
        }
        return v;
    }
    void SaveProfileValue(const QString& name, const QString& value) override {
        values_[name] = value;
    }
    bool StopRequested() override { return stop_; }
    void SetStopRequested(bool requested) override { stop_ = requested; }
    void Pump() override { vb::DoEvents(); }

  private:
    QMap<QString, QString> values_;
    bool stop_ = false;
};

ProgramServices* g_installed = nullptr;
}  // namespace

void InstallServices(ProgramServices* services) {
    g_installed = services;
    // Log lines of the Qt-free libraries go to whichever services are in place.
    vb::SetCoreLogSink(
        [](const std::string& text) { Services().AddToLog(QString::fromStdString(text)); });
}

ProgramServices& Services() {
    // Created at the first call and kept for the rest of the run.
    static FallbackServices fallback;
    return g_installed ? *g_installed : fallback;
}
