#pragma once
// Brindlecourt's main window: the tabs "Polar Align" (the run, its indicators and error
// plot, centring exposures), "Plate Solve" (the solver's settings) and "Setup" (site,
// centring, camera program, delays, folders), and the menus "File", "Set" and "Help".
// The run, the solver, the exposures and the site read and write its controls directly.

#include <QTabWidget>
#include <functional>

#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"

namespace brindlecourt {

class frmMain : public vb::VbForm {
    Q_OBJECT
  public:
    frmMain();

    QTabWidget* SSTab1;
    static constexpr int kPolarAlignTab = 0, kPlateSolveTab = 1, kSetupTab = 2;

    // ---- "Polar Align" ----
    vb::VbCommandButton* cmdRun;
    vb::VbCommandButton* cmdStop;
    vb::VbCommandButton* cmdNext;
    vb::VbCommandButton* cmdSkip;
    vb::VbMultiLineTextBox* txtInstructions;
    vb::VbLabel* lblSlew;
    vb::VbLabel* lblExpose;
    vb::VbLabel* lblSolve;
    vb::VbLabel* lblFrame1;
    vb::VbLabel* lblFrame2;
    vb::VbLabel* lblFrame3;
    vb::VbLabel* lblMeasure;
    vb::VbLabel* lblAlt;
    vb::VbLabel* lblAz;
    vb::VbPictureBox* picErrorPlot;
    vb::VbTextBox* txtRARange;
    vb::VbTextBox* txtDecError;
    vb::VbCommandButton* cmdPolarPlot;
    vb::VbCommandButton* cmdLog;
    vb::VbCommandButton* cmdTelescope;
    vb::VbFrame* Frame9;
    vb::VbCheckBox* chkExposeContinuousEnable;
    vb::VbCommandButton* cmdExpose;
    vb::VbFrame* Frame10;
    vb::VbTextBox* txtDeltaRA;
    vb::VbTextBox* txtExposeInterval;
    vb::VbOptionButton* optSlewEast;
    vb::VbOptionButton* optSlewWest;
    vb::VbTimer* Timer1;

    // ---- "Plate Solve" ----
    vb::VbFrame* Frame8;
    vb::ControlArray<vb::VbOptionButton> optPlateSolveMethod;
    vb::VbCommandButton* cmdExposeSolve;
    vb::VbFrame* framePP;
    vb::VbFrame* frameObjectDetection;
    vb::VbTextBox* txtSolveMinBrt;
    vb::VbTextBox* txtSolveMinSiz;
    vb::VbTextBox* txtSolveMinSig;
    vb::VbTextBox* txtSolveFilter;
    vb::VbFrame* framePlateParameters;
    vb::VbTextBox* txtSolveScaleH;
    vb::VbTextBox* txtSolveScaleV;
    vb::VbFrame* frameSolveParameters;
    vb::VbTextBox* txtSolveMaxRes;
    vb::VbTextBox* txtSolveMinStars;
    vb::VbTextBox* txtMaxSolveStars;
    vb::VbCheckBox* chkSpiralSearch;
    vb::VbFrame* frameReferenceCatalog;
    vb::VbComboBox* cmbppCat;
    vb::VbTextBox* txtCatPath;
    vb::VbCommandButton* cmdSetDir;
    vb::VbCommandButton* cmdTestCatPath;
    vb::VbLabel* lblCatTest;
    vb::VbTextBox* txtCatExp;
    vb::VbTextBox* txtCatMaxMag;
    vb::ControlArray<vb::VbCommandButton> cmdGetImageScale;
    vb::VbFrame* frameTheSky;
    vb::VbOptionButton* optImageLinkCCDSoft;
    vb::VbOptionButton* optImageLinkTheSky;
    vb::VbTextBox* txtTheSkyScreenFOV;
    vb::VbTextBox* txtTheSkyImageScale;

    // ---- "Setup" ----
    vb::VbFrame* Frame3;
    vb::VbCheckBox* chkUseTelescopeLocation;
    vb::VbTextBox* txtSiteLat;
    vb::VbTextBox* txtSiteLong;
    vb::VbFrame* Frame4;
    vb::VbCheckBox* chkCrossHairEnable;
    vb::VbComboBox* cmbCrossHairWidth;
    vb::VbTextBox* txtContinuousExposeDelay;
    vb::VbTextBox* txtContinuousExposeInterval;
    vb::VbFrame* Frame5;
    vb::ControlArray<vb::VbOptionButton> optImagingSoftware;
    vb::VbCheckBox* chkSaveImages;
    vb::VbCheckBox* chkUseCCDSoftSubFrame;
    vb::VbTextBox* txtPostExpDelay;
    vb::VbTextBox* txtDelayAfterSlew;
    vb::VbTextBox* txtMsgDisplayTime;
    vb::VbTextBox* txtLogPath;
    vb::VbCommandButton* cmdSetLogPath;
    vb::VbTextBox* txtImagePath;
    vb::VbCommandButton* Command1;

    // ---- Menus ----
    vb::VbMenu* mnuFile;
    vb::VbMenu* mnuFileExit;
    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetOnTop;
    vb::VbMenu* mnuSetOptions;
    vb::VbMenu* mnuHelp;
    vb::VbMenu* mnuFormHelp;
    vb::VbMenu* mnuAbout;

    // The run steps east (positive RA): set by the slew-direction options.
    bool boolSlewEast = true;

    // Stores the catalog folder shown in txtCatPath for the selected catalog; connected by
    // the solver settings.
    std::function<void()> setCatpath;

    // The help page beside the program.
    static constexpr const char* kHelpFileName = "Brindlecourt Help.html";
    // The main window's timer, milliseconds.
    static constexpr int kTimerMs = 500;

  protected:
    void InitializeComponent() override;

  private:
    void BuildPolarAlignTab(QWidget* page);
    void BuildPlateSolveTab(QWidget* page);
    void BuildSetupTab(QWidget* page);

    void cmdLog_Click();
    void mnuFileExit_Click();
    void mnuSetOnTop_Click();
    void mnuSetOptions_Click();
    void mnuFormHelp_Click();
    void mnuAbout_Click();
    void cmdSetLogPath_Click();
    void Command1_Click();
    void cmdSetDir_Click();
    void cmdGetImageScale_Click(int index);
    void Timer1_Timer();
    void txtDeltaRA_Change();
    void txtDelayAfterSlew_LostFocus();
    void txtPostExpDelay_LostFocus();
    void optSlewEast_Click();
    void optSlewWest_Click();
};

// The two folder fields show their folder and let the caret move: only End, Home, Left and
// Right reach them, and no typed character.
void FolderFieldKeyDown(int& keyCode);

}  // namespace brindlecourt
