#pragma once
// The start-up steps of the main window's load that settle the settings store, the data,
// image and log folders and the log, in the load's order (frmMain::Form_Load runs them).

#include <QString>
#include <functional>

// Where the platform is downloaded (the fatal notice and the NOVAS warning name it).
inline constexpr const char* kAscomDownloadAddress =
    "https://ascom-standards.org/Downloads/Index.htm";

// The program's version, "major.minor.revision".
QString KestravaVersion();

// Registers the automation server's two hubs in the profile store at every start; the
// automation server installs it (nothing is registered until then).
extern std::function<void()> RegisterKestravaHubs;

// The main window's first load (the program's start-up) runs: it serves events in its waits,
// and what comes from outside meanwhile would meet the program half started. Each time a
// start-up load ends, StartUpLoadEnded is called (the automation server serves the calls it
// held meanwhile).
bool StartUpLoadRuns();
extern std::function<void()> StartUpLoadEnded;
// Marks the start-up load for as long as it lives.
class StartUpLoad {
  public:
    StartUpLoad();
    ~StartUpLoad();
    StartUpLoad(const StartUpLoad&) = delete;
    StartUpLoad& operator=(const StartUpLoad&) = delete;
};

// True when this start found the program's profile entry not yet registered.
extern bool boolFirstRun;

// The notice of the fatal path, shown in the log window when the platform is missing.
QString AscomPlatformMissingText();

// Pop-up switch, profile store and utility object, data folder, image folder, log file
// and its first entry. False on the fatal path: the platform is missing, the log window
// shows why, and no setting is read or written.
bool LoadSettingsFoldersAndLog(const QString& version);
// The System: writes the template into the data folder, chooses the active System and loads
// it into the main window. Errors are reported and the next step runs.
void LoadStartupSystem();
// Later in the load: the log and image folders from their settings, and the purge of old
// logs when "AutoDeleteLogs" is 1.
void FinishSettingsFoldersAndLog();
// The purge alone (the load's last steps).
void PurgeOldLogsWhenAsked();
