#pragma once
// Kestrava's main window.

#include <QTabWidget>

#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"

class frmMain : public vb::VbForm {
    Q_OBJECT
  public:
    frmMain();

    // Operation buttons; their colour is the busy interlock.
    vb::VbCommandButton* cmdExpose2;
    vb::VbCommandButton* cmdFindStar;
    vb::VbCommandButton* cmdSingleExpose;
    vb::VbCommandButton* cmdSelectAndFocus;
    vb::VbCommandButton* cmdAcquireStar;
    vb::VbCommandButton* cmdPause;
    vb::VbCommandButton* cmdStop;

    // The measurement's message label and its plots: the star's profile, the flux enclosed
    // against radius, and the star on the chip.
    vb::VbLabel* lblMsg;
    vb::VbPictureBox* Picture1;
    vb::VbPictureBox* picHFRIntegralPlot;
    vb::VbPictureBox* picStarOnChip;

    // The tabs "Focus", "Setup", "Features" and "System".
    QTabWidget* SSTab1;

    // Setup tab: the System file's focusing parameters.
    vb::VbComboBox* cmbTgtStarBin;
    vb::VbTextBox* txtExposure;
    vb::VbTextBox* txtSubFrameWidth;
    vb::VbTextBox* txtSettleTime;
    vb::VbOptionButton* optIn;
    vb::VbOptionButton* optOut;
    vb::VbTextBox* txtBestFocusSamplesLimit;
    vb::VbTextBox* txtNearFocusHFD;
    vb::VbTextBox* txtInitialFocusHFD;
    vb::VbTextBox* txtBestFocus;
    vb::VbTextBox* txtInitFocusPosition;
    vb::ControlArray<vb::VbOptionButton> optStart;  // 0 "Current Pos.", 1 "Position", 2 "HFD"

    // Features tab.
    vb::VbCheckBox* chkDimStarEnable;
    vb::VbTextBox* txtMaxDimStarExposure;
    vb::VbTextBox* txtMinFlux;
    vb::VbTextBox* txtExposureMultiplier;
    vb::VbCheckBox* chkFocusConvergenceEnable;
    vb::VbTextBox* txtConvergenceSteps;
    vb::VbTextBox* txtConvergenceSamples;
    vb::VbTextBox* txtMaxSkew;
    vb::VbCheckBox* chkReturnFocusPos;
    vb::VbTextBox* txtFailAttempts;
    vb::VbTextBox* txtFailTimer;
    vb::VbTextBox* txtMaxHFD;
    vb::VbCheckBox* chkUseCCDCentralRegion;
    vb::VbTextBox* txtCentralRegionWidthPercent;
    vb::VbCheckBox* chkMaximImageCal;
    vb::VbCheckBox* chkCCDSoftAutoDark;

    // System tab: the active System's name, the message time and the V-curve figures.
    vb::VbTextBox* txtSystemName;
    vb::VbTextBox* txtMsgDisplayTime;
    vb::VbTextBox* txtLeftSlope;
    vb::VbTextBox* txtRightSlope;
    vb::VbTextBox* txtPosInt;

    // The window is ready: until then the handlers that act "when loaded" do nothing.
    bool boolFormLoaded = false;
    // A System value shown here was changed and is not saved yet.
    bool boolSystemChanged = false;

    // Keeps the main window above the others or not, as the setting "AutoFocusOnTop" says,
    // and sets boolAutoFocusOnTop to match.
    void AutoFocusOnTop();

  protected:
    void InitializeComponent() override;

  private:
    void BuildSetupTab(QWidget* page);
    void BuildFeaturesTab(QWidget* page);
    void BuildSystemTab(QWidget* page);
    void ConnectSystemHandlers();

    void cmbTgtStarBin_Click();
    void txtSystemName_Change();
    void txtLeftSlope_Change();
    void txtRightSlope_Change();
    void txtPosInt_Change();
    void chkDimStarEnable_Click();
    void chkFocusConvergenceEnable_Click();
    void chkReturnFocusPos_Click();
    void chkUseCCDCentralRegion_Click();
    void chkMaximImageCal_Click();
    void chkCCDSoftAutoDark_Click();
};

// Gives the star measurement the main window's plots and message label (at start-up).
void InstallMeasurementDisplay();
