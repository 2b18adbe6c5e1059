#pragma once
// The log window: the program log's last 30000 characters, kept up to date by AddToLog
// while the window is loaded (design, closing and losing the focus: LogWindowBase). Its place and
// size are program settings ("LogTop", "LogLeft", "LogHeight", "LogWidth", twips).

#include "common/LogWindowBase.h"

class frmLog : public LogWindowBase {
    Q_OBJECT
  public:
    frmLog();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

  private:
    void mnuFilesClear_Click();
    void mnuSetOnTop_Click();
};
