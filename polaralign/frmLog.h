#pragma once
// Brindlecourt's message log: AddToLog time-stamps each message once and puts it in the log
// text kept in memory, in the log window (the text's last 30000 characters) and in the log
// file ("yyyyMMdd_HHmmss.log" in the log folder, opened by OpenLogFile). The log window
// keeps its place and size ("LogTop", "LogLeft", "LogHeight", "LogWidth") and its
// stay-on-top choice ("frmLogOnTop").

#include <QFile>
#include <QString>
#include <memory>

#include "common/LogWindowBase.h"

namespace brindlecourt {

// Every message since start, each preceded by CR LF.
extern QString strLogText;
// The folder of the open log file; "" until the first OpenLogFile.
extern QString strLogPath;
// The open log file, or null.
extern std::unique_ptr<QFile> objLogFile;

// How much of the log text the window shows, characters.
inline constexpr int kLogWindowChars = 30000;

// Never fails its caller: a message that cannot reach the file is still in memory and in
// the window.
void AddToLog(const QString& text);
// Opens a new log file in folder (made when missing) unless it is the folder of the open
// one. A file of the same name (a second start within the same second) is added to.
void OpenLogFile(const QString& folder);
// Closes the log file and forgets the log (tests).
void ResetLog();

class frmLog : public LogWindowBase {
    Q_OBJECT
  public:
    frmLog();
    // The log's lines in view from their start (the newest line stays in view).
    void ScrollToLineStarts();
    // A log window that the user never placed keeps clear of the main window, which may
    // have moved to its own stored place since the log opened.
    void KeepClearOfMainWindow();

  protected:
    void showEvent(QShowEvent* event) override;
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

  private:
    void mnuFilesClear_Click();
    void mnuSetOnTop_Click();
    bool resizing_ = false;
};

}  // namespace brindlecourt
