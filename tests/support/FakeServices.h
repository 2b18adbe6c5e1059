#pragma once
// Program services for tests: records log lines and pop-ups, keeps settings in memory.

#include <QMap>
#include <QStringList>
#include <functional>

#include "common/ProgramServices.h"

namespace kvtest {

class FakeServices : public ProgramServices {
  public:
    FakeServices() { InstallServices(this); }
    ~FakeServices() override { InstallServices(nullptr); }

    void AddToLog(const QString& text) override { log.append(text); }
    void ShowPopupMessage(const QString& text, double seconds) override {
        popups.append(text);
        popupSeconds.append(seconds);
        if (onPopup) onPopup(text);
    }
    QString GetProfileValue(const QString& name, const QString& defaultValue) override {
        QString v = settings.value(name);
        if (v.isEmpty()) settings[name] = v = defaultValue;
        return v;
    }
    void SaveProfileValue(const QString& name, const QString& value) override {
        settings[name] = value;
    }
    bool StopRequested() override { return stop; }
    void SetStopRequested(bool requested) override { stop = requested; }
    void Pump() override;
    double MessageDisplayTime() override { return messageTime; }

    QStringList log;
    QStringList popups;
    QList<double> popupSeconds;
    // Runs as a pop-up shows: the program's pop-up lets events through, and other handlers
    // run in it.
    std::function<void(const QString& text)> onPopup;
    QMap<QString, QString> settings;
    bool stop = false;
    double messageTime = kDefaultMessageDisplaySeconds;
};

}  // namespace kvtest
