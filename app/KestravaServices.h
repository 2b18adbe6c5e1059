#pragma once
// Kestrava's answers to what shared code asks of the program.

#include <QMap>

#include "common/ProgramServices.h"

class KestravaServices : public ProgramServices {
  public:
    void AddToLog(const QString& text) override;
    void ShowPopupMessage(const QString& text, double seconds) override;
    QString GetProfileValue(const QString& name, const QString& defaultValue) override;
    void SaveProfileValue(const QString& name, const QString& value) override;
    bool StopRequested() override;
    void SetStopRequested(bool requested) override;
    void Pump() override;

  private:
    QMap<QString, QString> settings_;
    bool stop_ = false;
};
