#pragma once
// Kestrava's answers to what shared code asks of the program: its program log, its pop-up
// window and its profile-store settings.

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
    double MessageDisplayTime() override;

  private:
    bool stop_ = false;
};
