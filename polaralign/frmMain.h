#pragma once
// Brindlecourt's main window: the tabs "Polar Align" (the run, its indicators and error
// plot, centring exposures), "Plate Solve" (the solver's settings) and "Setup" (site,
// centring, camera program, delays, folders), and the menus "File", "Set" and "Help".
// The run, the solver, the exposures and the site read and write its controls directly.

#include <QTabWidget>
#include <array>
#include <functional>
#include <span>

#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"
#include "polaralign/core/PolarError.h"

namespace brindlecourt {

struct SettingKey;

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

    // The last polar-error computation failed (CalcPolarError clears it on entry).
    bool boolBadSolution = false;
    // The polar error of a run's three plates at the site (their solves brought to date under
    // the standard atmosphere of the site's height) and the mount's Dec reading: sets
    // boolBadSolution and logs the computation's two lines, or the reason it failed. The
    // toolkit it rests on (EquatorialToAltAz, TransformCoordinatesFromSkyToScope, ...) is the
    // core's free functions, which the window's code calls as they are.
    PolarError CalcPolarError(const std::array<PlateMeasurement, 3>& plates, double scopeDecDeg,
                              const ObservingSite& site);

    // ---- Polar-error plots (frmMainPlots.cpp) ----
    // Shows the plot window and draws where the polar axis lies around the visible pole
    // (magnitude in degrees, angle in degrees from Up towards E, as the error computation
    // gives them); fills the window's boxes and logs the elevation and azimuth errors.
    void PlotPolar(double ErrorMagnitude, double ErrorAngle);
    // Earlier versions of the polar plot, in degrees; nothing calls them.
    void PlotPolar_org1(double& ErrorMagnitude, double& ErrorAngle);
    void PlotPolar_OrgLW(double& ErrorMagnitude, double& ErrorAngle);
    // The plates' Dec errors (degrees) against their RAs (hours), one value of each per
    // plate; fills txtRARange and txtDecError.
    void PlotError(std::span<const double> ErrorRA, std::span<const double> DecError);
    void cmdPolarPlot_Click();

    // ---- Exposures outside a run (frmMainExposures.cpp) ----
    // "Expose": one exposure, or a series while "Continuous" is checked; a click while a
    // series runs ends it after its pass.
    void cmdExpose_Click();
    // One exposure at the mount's reported position, plate-solved.
    void cmdExposeSolve_Click();
    // Set by a click on "Expose" while a series runs.
    bool boolStopExposing = false;
    // The Enabled states of Run, Stop, Next and Skip when the series started.
    std::array<bool, 4> exposeRunButtonsEnabled{};

    // Stores the catalog folder shown in txtCatPath for the selected catalog; connected by
    // the solver settings.
    std::function<void()> setCatpath;

    // The help page beside the program.
    static constexpr const char* kHelpFileName = "Brindlecourt Help.html";
    // The main window's timer, milliseconds.
    static constexpr int kTimerMs = 500;

    // ---- Start-up and shut-down (frmMainStartUp.cpp) ----
    // The declination steps of the spiral search, by attempt: 0, 1, -1, 2, -2, ... 12, -12.
    std::array<int16_t, 25> varSpiralDecSteps = SpiralDecSteps();
    int32_t lngMainTop = 0;
    int32_t lngMainLeft = 0;
    // The plate solver's catalog (setting "ppCatalog").
    int16_t intCatalog = 0;
    // Fill the catalog list and show intCatalog in it; connected by the solver settings.
    std::function<void()> LoadComboCat;
    std::function<void()> getCatName;
    void UnloadThisApplication();
    void SaveSettingsToRegistry();
    void UnloadAll();
    void AppQuit();
    bool ASCOMPlatformIsInstalled();
    bool MaxImIsInstalled();
    void FillEmptyDelayFields();

    // ---- Run controls (frmMainRunControls.cpp) ----
    // Set by Next and Skip; the wait for the user's answer clears them.
    bool boolNextClicked = false;
    bool boolSkipClicked = false;
    // Waits in 0.1 s steps: true for Next, false for Skip or the stop request (left set).
    // Next wins when both came within one step; clicks before the wait are forgotten.
    void WaitForNextOrSkipClick(bool& userClickedNextButton);
    void SwitchAllIndicatorsOff();
    void ShowStartingInstructions();

    // ---- Camera program (frmMainCameraChoice.cpp) ----
    void GetImagingSW();

    // ---- The measuring run (frmMainRun.cpp) ----
    void cmdRun_Click();

  protected:
    void InitializeComponent() override;
    static constexpr std::array<int16_t, 25> SpiralDecSteps() {
        std::array<int16_t, 25> steps{};
        for (int i = 0; i < 25; ++i)
            steps[static_cast<size_t>(i)] =
                static_cast<int16_t>(i % 2 == 1 ? (i + 1) / 2 : -(i / 2));
        return steps;
    }
    // The program's start-up, when boolStartUpOnLoad is set.
    void Form_Load() override;
    // Runs the shut-down (after a start-up); never cancels.
    void Form_Unload(int& cancel) override;

  private:
    void BuildPolarAlignTab(QWidget* page);
    void BuildPlateSolveTab(QWidget* page);
    void BuildSetupTab(QWidget* page);

    void cmdLog_Click();
    void cmdTelescope_Click();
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

    void StartUp();
    void ConnectRunControls();
    void cmdNext_Click();
    void cmdSkip_Click();
    void cmdStop_Click();
    void optImagingSoftware_Click(int index);
    void cmdImagingSoftwareOK_Click();
    // Selects an option unless it is selected (selecting runs its click handler).
    static void SelectOption(vb::VbOptionButton* option);
    void PlotPolarInDegrees(double magnitudeDeg, double angleDeg, bool fixedFormats);
    void ConnectExposures();
    void chkCrossHairEnable_Click();
    void cmbCrossHairWidth_Click();
    void chkExposeContinuousEnable_Click();
    // The exposure fields are stored as they change (not while the design values load).
    void StoreExposureField(const vb::VbTextBox& field, const SettingKey& key);
    // The load is running: a tab change then saves nothing.
    bool boolLoading = false;
};

// The main window's load runs the program's start-up (Main sets it; without it the window
// loads bare, as tests of single parts want it).
extern bool boolStartUpOnLoad;

// The indicators' idle colours: the system colours of inactive captions and of dark 3-D
// shadows.
inline constexpr int32_t kIndicatorIdleBackColor = static_cast<int32_t>(0x80000003);
inline constexpr int32_t kIndicatorIdleForeColor = static_cast<int32_t>(0x80000015);
void SetIndicatorIdle(vb::VbLabel& indicator);

// The operating system's name from an os-release file ("Error" when it cannot be read).
QString GetWindowsVersion(const QString& osReleasePath);
QString GetWindowsVersion();

// The one exposure of the exposure commands: the simulator telescope's (saved as
// "SavedImage.fit" in the image folder) or the camera program's of that many seconds (not
// saved). A failure, a camera that could not be linked included, leaves boolOperationFailed.
void ExposeOnce(double seconds);
// The short exposure that the guided correction repeats ("Exposure " of the Setup tab);
// StopFlag tells that a stop was requested. Failures reach the caller.
void SimpleShortExpose(bool& StopFlag);

// An error value in arc-minutes as the plot window shows it, and its unit ("arc-min").
void ErrorUnits(double tError, QString& strError, QString& strUnit);

// The two folder fields show their folder and let the caret move: only End, Home, Left and
// Right reach them, and no typed character.
void FolderFieldKeyDown(int& keyCode);

}  // namespace brindlecourt
