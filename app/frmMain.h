#pragma once
// Kestrava's main window.

#include <QTabWidget>
#include <functional>
#include <map>
#include <optional>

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

    // Buttons that open other windows, and the two beside the best-focus and start fields.
    vb::VbCommandButton* cmdMini;
    vb::VbCommandButton* cmdMoveFocuser;
    vb::VbCommandButton* cmdNotes;
    vb::VbCommandButton* cmdPaths;
    vb::VbCommandButton* cmdLog;
    vb::VbCommandButton* cmdProfile;
    vb::VbCommandButton* cmdVCurve;
    vb::VbCommandButton* cmdSetupAcquire;
    vb::VbCommandButton* cmdEdit;
    vb::VbCommandButton* cmdSetFocusPosition;
    vb::VbCommandButton* cmdUpdatePositionFromHFD;

    // The focuser-connection timer (runs from the window's creation) and a timer that
    // nothing enables.
    vb::VbTimer* tmrFocuserConnect;
    vb::VbTimer* tmrMainTimer;

    // The menu bar.
    vb::VbMenu *mnuExit, *mnuSystem, *mnuFileOpen, *mnuFileSystemBackup, *mnuSystemDelete,
        *mnuFileSystemEdit, *mnuFileSystemNew, *mnuFileSaveAs, *mnuFileSystemPrint,
        *mnuFileSaveImages, *mnuFileSaveImagesAll, *mnuFileSaveImagesAutofocus,
        *mnuFileSaveImagesVCurve, *mnuAppExit;
    vb::VbMenu *mnuApps, *mnuOpenGraphs, *mnuOpenAll, *mnuOpenGraphsConvergence,
        *mnuOpenGraphsFocusPlot, *mnuOpenGraphsHistogram, *mnufrmLog, *mnufrmNotes, *mnufrmProfile,
        *mnuTempLog, *mnufrmVcurve, *mnuTelescope, *mnuOpenOptions;
    vb::VbMenu *mnuWizard, *mnuFirstLight, *mnuAutoVcurve, *mnuWizardMonitorFocus, *mnuTempComp;
    vb::VbMenu *mnuSet, *mnuSetOnTop, *mnuSetPaths, *mnuSetNightVision, *mnuStartUpWindows,
        *mnuLoadTelescopeAtStart, *mnuShowFocus, *mnuShowFocusPlot, *mnuShowFocusHistogram,
        *mnuShowLogAtStart, *mnuSHowTempLogAtStart, *mnuSetWindow, *mnuDisableWindowArrangement,
        *mnuArrangeWindows, *mnuSaveWindowsPositions, *mnuRestoreWindowsPositions;
    vb::VbMenu *mnuHelp, *mnuFrmHelp, *mnuHelpRevisionHistory, *mnuHelpTechPaper, *mnuFrmAbout;

    // The measurement's message label and its plots: the star's profile, the flux enclosed
    // against radius, and the star on the chip.
    vb::VbLabel* lblMsg;
    vb::VbPictureBox* Picture1;
    vb::VbPictureBox* picHFRIntegralPlot;
    vb::VbPictureBox* picStarOnChip;

    // Focus tab: the focuser's position and temperature ("##0.0", or "N/A" and disabled when
    // the focuser gives none), and the label shown while it moves.
    vb::VbTextBox* txtFocuserPosition;
    vb::VbTextBox* txtTemperature;
    vb::VbLabel* lblMoveTo;

    // The tabs "Focus", "Setup", "Features" and "System".
    QTabWidget* SSTab1;

    // Setup tab: the System file's focusing parameters, and the camera binning of the focus
    // exposures (a program setting).
    vb::VbComboBox* cmbAutoFocusBin;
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
    vb::VbCheckBox* chkAcquireEnable;

    // System tab: the active System's name, the message time and the V-curve figures.
    vb::VbTextBox* txtSystemName;
    vb::VbTextBox* txtMsgDisplayTime;
    vb::VbTextBox* txtLeftSlope;
    vb::VbTextBox* txtRightSlope;
    vb::VbTextBox* txtPosInt;
    // System tab, program settings: the imaging software, backlash compensation and the
    // focuser's name.
    vb::VbOptionButton* optMaxIm;
    vb::VbOptionButton* optCCDSoft;
    vb::VbCheckBox* chkBacklashEnabled;
    vb::VbComboBox* cmbBacklashDirection;
    vb::VbTextBox* txtBacklashSteps;
    vb::VbTextBox* txtFocuserName;
    vb::VbTextBox* txtFocuserSelectionStatus;  // " Connected" or " Not Connected"
    vb::VbCommandButton* cmdConnectFocuser;
    vb::VbCommandButton* cmdDisconnectFocuser;
    vb::VbCommandButton* cmdFocuserSetup;
    vb::VbCommandButton* cmdPickFocuser;

    // The window is ready: until then the handlers that act "when loaded" do nothing.
    bool boolFormLoaded = false;
    // A System value shown here was changed and is not saved yet.
    bool boolSystemChanged = false;

    // The position text that the zero toggle of a relative focuser's position box hides.
    QString strSavedFocuserPosition;

    // Keeps the main window above the others or not, as the setting "AutoFocusOnTop" says,
    // and sets boolAutoFocusOnTop to match.
    void AutoFocusOnTop();

    // The focus start position from the start HFD and the V-curve figures, written into
    // txtInitFocusPosition. The focus engine sits above this window and installs the body
    // at start-up; until then the call does nothing.
    void UpdateInitialFocusPosition();
    std::function<void()> UpdateInitialFocusPositionBody;

    // The last value of each validated Features box that passed its check (or was loaded
    // from the System file), by box name: what a System save writes while the box holds an
    // entry that fails.
    std::map<QString, QString> lastPassedEntry;

    // Runs the leave check of the validated box that has the focus, when it is one of those
    // with a range rule. Nothing in the program calls it.
    void CheckFocusedEntry();

    // The check mark of "On Top" from the setting "AutoFocusOnTop".
    void SetMnuItemFormOnTop();

    // ---- System files ----
    // Makes that file the active System and loads it.
    void SetNewSystem(const QString& fullPath);
    // Open, New and the edit button: chooses a System file (a new name is made from the
    // template) and loads it.
    void OpenSystemFile();
    // Creates a new System under a chosen name that must not exist. Nothing calls it.
    void CreateNewSystem();
    // txtSystemName and the caption show strSystemName.
    void ShowSystemName();
    // Saves the System when a value waits to be saved.
    void SaveIfChanged();
    // True, after the pop-up "Command is still running", while an operation runs.
    bool RefusedWhileRunning();

    // ---- The end ----
    // The orderly shut-down; runs once. While an operation runs it is refused like a close
    // and the program ends once the operation has stopped.
    void UnloadKestrava();
    bool boolUnloading = false;
    // An automation client holds an object (the automation server installs the test and its
    // alert); false until then.
    bool ClientIsUsingKestrava();
    std::function<bool()> ClientIsUsingKestravaBody;
    // Steps of the shut-down that belong to the device links, installed with them.
    std::function<void()> SaveRoboFocusSettings;
    std::function<void()> ReleaseDeviceObjects;
    // A close refused while an operation runs: it is told to stop, and the program ends
    // after it ("Wait Till All Stopped" is posted). Asked again while that shut-down waits,
    // it does nothing.
    void RefuseCloseWhileRunning();

    // ---- The start-up ----
    // The program's start-up, when boolStartUpOnLoad is set; the second load ends the process.
    void Form_Load() override;
    // Connects the focuser of the setting "MyFocuserID" (the chooser first when it is empty).
    void LoadStartupFocuser();
    // Shows the windows chosen for the start and marks their menu entries.
    void LoadStartupWindows();
    // Empties every text box, then shows the focuser's name, position and temperature.
    // Nothing in the program calls it.
    void ClearFormFields();

    // ---- The focuser link on the System tab, and the operation buttons ----
    void tmrFocuserConnect_Timer();
    void tmrMainTimer_Timer();
    void cmdConnectFocuser_Click();
    void cmdDisconnectFocuser_Click();
    void cmdFocuserSetup_Click();
    void cmdPickFocuser_Click();
    void cmdStop_Click();
    // Holds the running operation (its handler returns when a second click ends the pause).
    void cmdPause_Click();
    void cmdSetFocusPosition_Click();
    void cmdEdit_Click();
    // The exposure time noted at the start of the running operation (0 for none), which
    // Stop puts back; the focus engine installs it.
    std::function<float()> NotedExposure;

    // Event handlers, called by the controls and by tests.
    void Form_Activate() override;
    void SSTab1_Click();
    void cmbAutoFocusBin_Click();
    void cmbTgtStarBin_Click();
    void txtSubFrameWidth_Change();
    void optIn_Click();
    void optOut_Click();
    void txtInitialFocusHFD_Change();
    void txtInitialFocusHFD_LostFocus();
    void txtBestFocus_Change();
    void txtInitFocusPosition_KeyPress(int& keyAscii);
    void txtFocuserPosition_GotFocus();
    // The zero toggle of a relative focuser's position.
    void txtFocuserPosition_DblClick();
    void optStart_Click(int index);
    void txtMaxSkew_LostFocus();
    void txtExposure_LostFocus();
    // Brings a number in txtExposure into the focus exposure's range, shown formatted "0.00";
    // answers the number it held when that was outside the range, else nothing. A box without
    // a number is left to the operations' entry checks.
    std::optional<double> BoundExposureBox();
    void chkAcquireEnable_Click();
    // Checks or clears chkAcquireEnable for an automation client: its click handler runs as
    // for the user's click, but a first enabling shows the AcquireStar settings window without
    // waiting for it to close, so that the client's call returns.
    void SetAcquireEnableWithoutWait(bool checked);
    void txtSystemName_Change();
    void txtLeftSlope_Change();
    void txtLeftSlope_KeyPress(int& keyAscii);
    void txtRightSlope_Change();
    void txtPosInt_Change();
    void optMaxIm_Click();
    void optCCDSoft_Click();
    void chkBacklashEnabled_Click();
    void cmbBacklashDirection_Click();
    void txtBacklashSteps_Change();
    void txtFocuserName_Change();
    void chkDimStarEnable_Click();
    void chkFocusConvergenceEnable_Click();
    void chkReturnFocusPos_Click();
    void chkUseCCDCentralRegion_Click();
    void chkMaximImageCal_Click();
    void chkCCDSoftAutoDark_Click();
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;
    void mnuFileOpen_Click();
    void mnuFileSystemNew_Click();
    void mnuFileSaveAs_Click();
    void mnuFileSystemBackup_Click();
    void mnuFileSystemEdit_Click();
    void mnuFileSystemPrint_Click();
    void mnuSystemDelete_Click();
    void mnuFileSaveImagesAutofocus_Click();
    void mnuFileSaveImagesVCurve_Click();
    void mnuAppExit_Click();
    void mnuOpenAll_Click();
    void mnufrmNotes_Click();
    void mnufrmProfile_Click();
    void mnufrmVcurve_Click();
    void mnuTempLog_Click();
    void mnuTempComp_Click();
    void mnuSetOnTop_Click();
    void mnuSetNightVision_Click();
    void mnuFrmHelp_Click();
    void mnuHelpTechPaper_Click();
    void cmdVCurve_Click();
    void cmdMini_Click();
    void cmdMoveFocuser_Click();
    void cmdNotes_Click();
    void cmdPaths_Click();
    void cmdLog_Click();
    void cmdProfile_Click();
    void cmdSetupAcquire_Click();
    void cmdUpdatePositionFromHFD_Click();
    // The validated Features boxes: the key check (Enter) and the leave check.
    void ValidatedEntry_KeyPress(vb::VbTextBox* box, int& keyAscii);
    void ValidatedEntry_LostFocus(vb::VbTextBox* box);

  protected:
    void InitializeComponent() override;

  private:
    void BuildFocusTab(QWidget* page);
    void BuildMenus();
    void InitializeMenus();
    void BuildWindowButtons();
    void ConnectWindowButtons();
    void BuildSetupTab(QWidget* page);
    void BuildFeaturesTab(QWidget* page);
    void BuildSystemTab(QWidget* page);
    void ConnectSystemHandlers();
    void ConnectSettingsHandlers();
    void ConnectValidatedEntries();
    void ConnectFocuserButtons();
    // A "with the System" value changed: marks the System for the next save.
    void MarkSystemChanged();
    void SetImagingSoftware(const QString& software, void (*launch)());

    // Set while SetAcquireEnableWithoutWait runs the check box's click handler.
    bool acquireSetupWithoutWait_ = false;
};

// The main window's load has run once: a second load ends the process.
extern bool boolMainFormLoadedOnce;
// The main window's load runs the program's start-up (Main sets it; without it the window
// loads bare, as the tests of single parts want it).
extern bool boolStartUpOnLoad;
// How a second load ends the process (tests replace it).
extern std::function<void()> EndProcessAtOnce;
// The live objects of the automation classes (the automation server counts them; 0 until
// it does).
extern int32_t lngFocuserHubClients;
extern int32_t lngFocusControlClients;
extern int32_t lngTelescopeHubClients;

// A close waits for the running operation to stop (the request window sets and clears it).
extern bool boolWaitingTillAllStopped;
// Stops the windows' timers and unloads every window in the program's order.
void UnloadAllForms();
// Releases the program-wide objects.
void ReleaseGlobalObjects();

// Gives the star measurement the main window's plots and message label (at start-up).
void InstallMeasurementDisplay();
