#pragma once
// Brindlecourt's answers to what shared code asks of the program: its message log, its
// pop-up, its settings (section "Main" of its own store), its stop request and the pump.

#include "common/ProgramServices.h"

namespace brindlecourt {

class BrindlecourtServices : public ProgramServices {
  public:
    void AddToLog(const QString& text) override;
    void ShowPopupMessage(const QString& text, double seconds) override;
    QString GetProfileValue(const QString& name, const QString& defaultValue) override;
    void SaveProfileValue(const QString& name, const QString& value) override;
    bool StopRequested() override;
    void SetStopRequested(bool requested) override;
    void Pump() override;
    double MessageDisplayTime() override;
};

// Installs Brindlecourt's services: the shared code's log, pop-up, settings and stop
// request, the registry reads' root key, and where the platform's stores report trouble
// (the log and a pop-up). InstallBrindlecourtServices(false) takes them away again (tests).
void InstallBrindlecourtServices(bool install = true);

}  // namespace brindlecourt
