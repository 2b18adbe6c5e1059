#pragma once
// The telescope window: the driver link, the position polled by its timer (with sidereal
// time, hour angle, altitude and azimuth at the observing site), the polling rate, the
// meridian settings, the observing site, and the places of the camera-to-sky calibration,
// the manual slews and the star centring.

#include <QTabWidget>
#include <cstdint>

#include "devices/focuser_telescope/TelescopeWindowLink.h"
#include "devices/focuser_telescope/core/TelescopeMath.h"
#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"

class frmTelescope : public vb::VbForm {
    Q_OBJECT
  public:
    frmTelescope();

    // Polling rates ("TelescopePollingRate") and their timer intervals, milliseconds.
    static constexpr int kRateNone = 0, kRateSlow = 1, kRateNormal = 2, kRateFast = 3;
    static constexpr int kFastMs = 500, kNormalMs = 1000, kSlowMs = 2000;
    static constexpr int kWatchdogMs = 30000;

    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetOnTop;
    vb::VbMenu* mnuSetPollingRate;
    vb::VbMenu* mnuSetPollingRateFast;
    vb::VbMenu* mnuSetPollingRateNormal;
    vb::VbMenu* mnuSetPollingRateSlow;
    vb::VbMenu* mnuSetPollingRateNone;
    QTabWidget* SSTab1;

    // "Control"
    vb::VbTextBox* txtRA;
    vb::VbTextBox* txtDec;
    vb::VbTextBox* txtAz;
    vb::VbTextBox* txtAlt;
    vb::VbTextBox* txtLST;
    vb::VbTextBox* txtLMHA;
    vb::VbFrame* fraSlew;
    vb::VbCommandButton* cmdNorth;
    vb::VbCommandButton* cmdSouth;
    vb::VbCommandButton* cmdEast;
    vb::VbCommandButton* cmdWest;
    vb::VbTextBox* txtSlewAmount;
    vb::VbCommandButton* cmdSlewToCenterStar;
    vb::VbCheckBox* chkFindAfterCenter;
    vb::VbCommandButton* cmdStopSlew;
    vb::VbTimer* Timer1;

    // "Setup"
    vb::VbFrame* fraTelescopeSelection;
    vb::VbTextBox* txtTelescopeName;
    vb::VbTextBox* txtTelescopeSelectionStatus;
    vb::VbCommandButton* cmdPickTelescope;
    vb::VbCommandButton* cmdTelescopeSetup;
    vb::VbCommandButton* cmdConnectTelescope;
    vb::VbCommandButton* cmdDisconnectTelescope;
    vb::VbFrame* fraDeadBand;
    vb::VbTextBox* txtSlewDeadBandX;
    vb::VbTextBox* txtSlewDeadBandY;
    vb::VbCommandButton* cmdPark;
    vb::VbCommandButton* cmdUnPark;
    vb::VbFrame* Frame1;
    vb::VbCheckBox* chkTelescopeMeridianFlip;
    vb::VbTextBox* txtMeridianFlipZone;
    vb::VbTimer* timerAcquireStarAsyncIsStartingToken;

    // "Calibrate"
    vb::VbFrame* fraSkyDirection;
    vb::VbPictureBox* picCameraOrientation;
    vb::VbFrame* fraCalibrationTraining;
    vb::VbTextBox* txtCalSlewDistance;
    vb::VbCommandButton* cmdStartCalibrationTraining;
    vb::VbCommandButton* cmdStopCalibrationTraining;
    vb::VbFrame* fraCalibration;
    vb::VbTextBox* txtImageScale;
    vb::VbTextBox* txtOrientation;
    vb::VbCheckBox* chkFlipLeftToRight;
    vb::VbCheckBox* chkFlipTopToBot;

    // "Site"
    vb::VbTextBox* txtSiteLat;
    vb::VbTextBox* txtLatSign;
    vb::VbTextBox* txtSiteLong;
    vb::VbTextBox* txtLongSign;
    vb::VbTextBox* txtSiteHt;
    vb::VbTextBox* txtSitePressure;
    vb::VbTextBox* txtSiteTemp;
    vb::VbTextBox* txtUTCoffset;
    vb::VbCheckBox* chkUseTelescopeLocation;

    // ---- Public procedures ----
    void ClearPollingCheckMark();
    void ClearTelescopePositionTextBox();
    static bool RAIsWithinBounds(double ra);
    static bool DecIsWithinBounds(double dec);
    // A right ascension outside 0 to 24 hours folded back by whole days.
    static double AdjustRA(double ra);
    void UpdateSiteTab();
    void SetSite();
    void SetSiteLat();
    void SetSiteLong();
    bool LoadFinished() const { return boolLoadFinished; }
    int32_t ReadFailures() const { return failures.Failures(); }

    // The AcquireStarAsync start watchdog disarmed: a sequence that ended has served the
    // request, whatever became of the token.
    void DisarmAcquireStarWatchdog();

    // ---- Handlers ----
    void Timer1_Timer();
    void timerAcquireStarAsyncIsStartingToken_Timer();
    void cmdPickTelescope_Click();
    void cmdTelescopeSetup_Click();
    void cmdConnectTelescope_Click();
    void cmdDisconnectTelescope_Click();
    void cmdStopSlew_Click();
    void mnuSetPollingRateFast_Click();
    void mnuSetPollingRateNormal_Click();
    void mnuSetPollingRateSlow_Click();
    void mnuSetPollingRateNone_Click();
    void mnuSetOnTop_Click();
    void chkTelescopeMeridianFlip_Click();
    void txtMeridianFlipZone_Change();
    void txtSiteLat_Change();
    void txtSiteLong_Change();
    void txtSiteHt_Change();
    void txtSitePressure_Change();
    void txtSiteTemp_Change();
    void txtSiteLat_LostFocus();
    void txtSiteLong_LostFocus();
    void txtLatSign_DblClick();
    void txtLongSign_DblClick();
    void chkUseTelescopeLocation_Click();

    // The camera-to-sky calibration.
    void cmdStartCalibrationTraining_Click();
    void cmdStopCalibrationTraining_Click();
    void txtImageScale_Change();
    void txtOrientation_Change();
    void txtCalSlewDistance_Change();
    void chkFlipLeftToRight_Click();
    void chkFlipTopToBot_Click();
    // Draws the "N" (Dec) and "E" (RA) arrow, called with the matrix column's Y negated.
    void DrawDecArrow(double x, double y);
    void DrawRAArrow(double x, double y);
    // The window's full-precision copy of the calibration matrix.
    const telescopecore::PixelCalibration& Calibration() const { return calibration; }

    // Manual slews, park and star centring.
    void cmdNorth_Click();
    void cmdSouth_Click();
    void cmdEast_Click();
    void cmdWest_Click();
    void cmdPark_Click();
    void cmdUnPark_Click();
    void cmdSlewToCenterStar_Click();
    void txtSlewAmount_Change();
    void txtSlewDeadBandX_Change();
    void txtSlewDeadBandY_Change();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

  private:
    void BuildControlTab(QWidget* page);
    void BuildSetupTab(QWidget* page);
    void BuildCalibrateTab(QWidget* page);
    void BuildSiteTab(QWidget* page);
    void ConnectSiteHandlers();
    void LoadPlace();
    void LoadCalibrationAndSlewSettings();
    void LoadPollingRate();
    void LoadSite();
    void LoadDriver();
    void SetPollingRate(int rate, vb::VbMenu* item, int intervalMs);
    void ShowNotConnected();
    void ManageAcquireStarAsyncIsStartingToken();
    // The failure of a read of RA or Dec: counted, and the link declared lost at the bound.
    void CountFailedRead();
    bool TelescopeSuppliesLatitude();
    bool TelescopeSuppliesLongitude();
    bool TelescopeSuppliesHeight();
    // The latitude, longitude and height rules of a field change.
    void SiteChange(bool supplied, void (frmTelescope::*store)());
    void StoreHeight();
    // Moves a typed sign out of an angle field into its sign field.
    void ExtractSign(vb::VbTextBox* field, vb::VbTextBox* sign, const QString& minus,
                     const QString& plus);
    void RefreshAngleField(vb::VbTextBox* field, vb::VbTextBox* sign, const char* setting,
                           const QString& minus, const QString& plus, bool supplied,
                           void (frmTelescope::*store)());
    TelescopeWindowHooks Hooks();

    // Calibration (frmTelescopeCalibration.cpp).
    void ConnectCalibrationHandlers();
    void LoadCalibration();
    // The four matrix settings into the window copy; errors reach the caller.
    void ReloadCalibration();
    void SaveCalibrationValue(const char* setting, double value);
    void DrawCalibrationArrows();
    void DrawArrow(double x, double y, const QString& label, bool decArrow);
    // Writes the orientation field with the orientation rule held off.
    void ShowOrientation(double angleDeg);
    void EndTraining();
    // Slews (frmTelescopeSlews.cpp).
    enum class SlewDirection { North, South, East, West };
    void ConnectSlewHandlers();
    void ManualSlew(vb::VbCommandButton* button, SlewDirection direction);
    void ParkCommand(vb::VbCommandButton* button, void (*command)());
    void CenterStarStopEnd();

    bool boolLoadFinished = false;
    // InitializeComponent is putting the design values back: the handlers store nothing.
    bool boolDesignValues = false;
    ReadFailureCount failures;
    bool boolPreviousStartingToken = false;

    telescopecore::PixelCalibration calibration;
    int intFlipLeftToRight = 0;
    int intFlipTopToBot = 0;
    // The load sets the flip boxes: their clicks flip nothing.
    bool boolLoadingFlips = false;
    // The program writes the orientation field: the orientation rule does nothing.
    bool boolSettingOrientation = false;
};
