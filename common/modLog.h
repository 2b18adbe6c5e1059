#pragma once
// The program log and the temperature log file.
//
// Program log: AddToLog time-stamps an entry once ("HH:mm:ss", three blanks, the text) and
// sends it to the current log file ("yyyyMMdd_HHmmss.log" in the log folder, CR LF line
// ends), to strLogText (every entry since start-up), to the log window "frmLog" while it
// is loaded (its last 30000 characters), and to the observatory control program's console
// while that echo is on. Entries are taken only while lngMainUnloadMode is -1000.
//
// Temperature log: AddToTempLog adds "HH:mm:ss", two blanks and the text to
// "TempyyyyMMdd_HHmmss.log" in the log folder (made once the focuser reports a
// temperature), and the same with three blanks to strTempLogText (its last 3000
// characters) and to the temperature log window "frmTempLog" while it is visible.

#include <QString>
#include <memory>

#include "platform/ascom/AcpUtil.h"

extern QString strLogText;      // every entry since start-up, each preceded by CR LF
extern QString strLogFileName;  // the current log file's full name; "" when none was made
extern QString strLogPath;      // the log folder
extern bool boolLogPathOK;      // the log folder is usable and the log file open
extern bool boolLogFileOpen;    // set and cleared together with boolLogPathOK
extern bool boolAcpConsole;     // echo entries to the control program's console
extern std::shared_ptr<ascom::IAcpUtil> objAcpUtil;

extern QString strTempLogText;      // the temperature lines kept in memory
extern QString strTempLogFileName;  // the temperature log file's full name
extern bool boolTempLogFileOpen;    // the temperature log has been set up

// How much of a log text its window shows, and how much of the temperature text is kept.
inline constexpr int kLogWindowChars = 30000;
inline constexpr int kTempLogKeepChars = 3000;

// Records one entry. Never raises: a file that cannot be written loses only the file line,
// and a console that fails switches the echo off (with one log line saying so).
void AddToLog(const QString& text);
// Starts a new log file in folder. When the log is marked usable, folder is the log folder
// and a log file is already open there, only the flags are set. An empty or unusable folder shows
// "Error in Log path!" and the folder for 5 s and clears the flags.
void OpenLogFile(const QString& folder);
// Switches the console echo on for an operation that starts: when a window whose title
// holds "ACP" (any letter case) is open, the setting "UseACPlog" is 1 and a control-program
// script runs.
void InitAcpLogging();

// Adds one temperature line and empties text; an empty text clears the window and records
// "Log Cleared".
void AddToTempLog(QString& text);
// Sets up the temperature log file in folder (the file itself only while the focuser
// reports a temperature).
void OpenTempLogFile(const QString& folder);

// Closes both log files (shut-down) and forgets the state (tests).
void ReleaseLogFiles();
void ResetLogModule();
