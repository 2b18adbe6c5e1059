#pragma once
// The folders window ("Set Paths"): the log and image folders, each chosen with the folder
// chooser, stored at once and put to use at once (a new log file in a new log folder).

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

// The smallest size of the window, twips; its "..." buttons keep their size.
inline constexpr double kSetPathsMinHeight = 1335, kSetPathsMinWidth = 5115;
inline constexpr double kSetPathsButtonSize = 315;

class frmSetPaths : public vb::VbForm {
    Q_OBJECT
  public:
    frmSetPaths();

    vb::VbTextBox* txtLogPath;
    vb::VbCommandButton* cmdLogPath;
    vb::VbTextBox* txtImagePath;
    vb::VbCommandButton* cmdImagePath;

    void cmdLogPath_Click();
    void cmdImagePath_Click();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;
};
