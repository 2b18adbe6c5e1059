#pragma once
// The log window: the program log's last 30000 characters, kept up to date by AddToLog
// while the window is loaded. Its place and size are program settings ("LogTop",
// "LogLeft", "LogHeight", "LogWidth", twips).

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmLog : public vb::VbForm {
    Q_OBJECT
  public:
    frmLog();

    vb::VbMultiLineTextBox* txtLog;
    vb::VbMenu* mnuFiles;
    vb::VbMenu* mnuFilesClear;
    vb::VbMenu* mnuFilesClose;
    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetOnTop;

    // Design: the client area and the text box in it, twips.
    static constexpr double kDesignScaleWidth = 5685;
    static constexpr double kDesignScaleHeight = 6375;
    static constexpr double kTextLeft = 90, kTextTop = 75, kTextWidth = 5490, kTextHeight = 6195;
    // The smallest size the user can give the window, twips.
    static constexpr double kMinHeight = 3500, kMinWidth = 1500;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Deactivate() override;
    void Form_Unload(int& cancel) override;

  private:
    void mnuFilesClear_Click();
    void mnuFilesClose_Click();
    void mnuSetOnTop_Click();
    void SaveWindowPlace();
};
