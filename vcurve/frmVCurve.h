#pragma once
// The V-curve window: the run's range and step settings, the plot of the run, the fitted
// branch lines and the buttons of a run. Its window-level state outlives an unload.

#include <QString>

#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"
#include "vcurve/core/HyperbolaFit.h"
#include "vcurve/core/VCurveFit.h"
#include "vcurve/core/VCurvePoints.h"

// The spin controls of the hidden frames: the program reads only their increment.
struct VCurveUpDown {
    int Increment = 1;
};

class frmVCurve : public vb::VbForm {
    Q_OBJECT
  public:
    frmVCurve();

    // ---- Controls, in the order of the window's design ----
    vb::VbCommandButton* cmdExit;
    vb::VbCommandButton* cmdProfile;
    vb::VbCommandButton* cmdPause;
    vb::VbFrame* fraFitLines;
    vb::VbTextBox* txtPosIntDifference;
    vb::VbCommandButton* cmdSaveProfileData;
    vb::VbTextBox* txtRightPositionIntercept;
    vb::VbTextBox* txtLeftPositionIntercept;
    vb::VbTextBox* txtLeftSlope;
    vb::VbTextBox* txtRightSlope;
    vb::VbPictureBox* picVCurve;
    vb::VbTextBox* txtVCurveAlert;
    vb::VbCommandButton* cmdStop;
    vb::VbFrame* FrameVcurve;
    vb::VbTextBox* txtImages_Step;
    vb::VbTextBox* txtRepeatCount;
    vb::VbTextBox* txtFrameWidth;
    vb::VbTextBox* txtNumSteps;
    vb::VbTextBox* txtHalfWidth;
    vb::VbTextBox* txtCenter;
    vb::VbOptionButton* optCenterNHalfWidth;
    vb::VbOptionButton* optEndPoints;
    vb::VbTextBox* txtInitialFocusPosition;
    vb::VbTextBox* txtFinalFocusPosition;
    vb::VbTextBox* txtIncrement;
    vb::VbCommandButton* cmdStartVSequence;
    // "Residuals" (hidden).
    vb::VbFrame* Frame1;
    vb::VbCommandButton* cmdResiduals;
    vb::VbTextBox* txtFocusPosition;
    vb::VbCommandButton* cmdAutoResiduals;
    vb::VbTextBox* txtHFDLowLimit;
    vb::VbCheckBox* chkResidualsLock;
    vb::VbTextBox* txtResidHFRLimit_L;
    vb::VbTextBox* txtResidHFRLimit_R;
    VCurveUpDown UpDownLowLimitHFR, UpDownResidHFRLimt_L, UpDownResidHFRLimt_R;
    // "Fit Line HFD Limits" (hidden).
    vb::VbFrame* fraFitLineLimits;
    vb::VbTextBox* txtLowHFDLimit;
    vb::VbTextBox* txtHighHFDLimit;
    VCurveUpDown updLowHFRLimit, updHighHFRLimit;

    // ---- Window-level state; it survives unloading ----
    bool boolControlsReady = false;
    bool boolVCurveSettingsChanged = false;
    bool boolVCurveDataSaved = false;
    bool boolVCurveInputsOK = false;
    float sngPlotMinHFR = 0, sngPlotMaxHFR = 0;
    QString strProfileComment;
    int32_t lngLeftPoints = 0, lngRightPoints = 0;
    double dblLeftStdDev = 0, dblRightStdDev = 0;
    float sngPosIntDifference = 0;
    // The current run's points (in run order until the fit sorts them) and the positions its
    // cleaning and fit set aside.
    vcurve::VCurvePoints VCurveData;
    vcurve::BadPositionList BadVCurvePositions;

    // ---- Plots and the fit ----
    // Draws the run's points; the ranges found go to the four outputs. A one-point table
    // changes nothing.
    void PlotVCurve(const vcurve::VCurvePoints& table, double& minPosition, double& maxPosition,
                    double& minHFR, double& maxHFR);
    // The automatic run's points, coloured by the HFD limits.
    void PlotAutoVCurve(const vcurve::VCurvePoints& table, double& minPosition, double& maxPosition,
                        double& minHFR, double& maxHFR);
    bool VCurvePositionIsBad(int32_t position) const;
    void PlotHyperbolaOnVCurve(double apexPosition, double apexHFR, double slope, int32_t farLeft,
                               int32_t farRight);
    // Fits the run's points and writes the branch lines' figures; reports its own errors.
    void UpdateFitLines2();
    // Draws the tangent lines of a fitted curve at the run's end positions and writes their
    // slopes, intercepts, crossing and PID (a flat side empties its boxes; the crossing and
    // PID are written only when both sides have a slope). Raises on equal slopes.
    void ShowBranchLines(const vcurve::HyperbolaParams& h, int32_t leftEnd, int32_t rightEnd,
                         double lowestPosition, double highestPosition, double highestHFR);

  protected:
    void InitializeComponent() override;

  private:
    void BuildFitLines();
    void BuildPositionControl();
    void BuildHiddenFrames();
};
