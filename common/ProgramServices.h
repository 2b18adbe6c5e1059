#pragma once
// What shared code needs of the program it runs in: the log, the pop-up, the settings
// store, the stop request and the message pump. Each program installs its own at start;
// code used by both programs calls these and never reaches either program's windows.

#include <QString>

class ProgramServices {
  public:
    virtual ~ProgramServices() = default;
    virtual void AddToLog(const QString& text) = 0;
    virtual void ShowPopupMessage(const QString& text, double seconds) = 0;
    virtual QString GetProfileValue(const QString& name, const QString& defaultValue) = 0;
    virtual void SaveProfileValue(const QString& name, const QString& value) = 0;
    virtual bool StopRequested() = 0;
    virtual void SetStopRequested(bool requested) = 0;
    // Lets pending messages run.
    virtual void Pump() = 0;
    // How long messages about a running operation stay up, seconds (Kestrava: its main
    // window's message-time box, the System file's [User] "MsgDisplayTime").
    virtual double MessageDisplayTime() { return kDefaultMessageDisplaySeconds; }

    static constexpr double kDefaultMessageDisplaySeconds = 5;
};

// Installs the program's services (not owned); nullptr puts the fallback back.
void InstallServices(ProgramServices* services);
// The installed services, or a fallback that keeps settings in memory and writes log
// lines and pop-ups to standard error.
ProgramServices& Services();
