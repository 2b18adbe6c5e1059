#pragma once
// The V-curve window: the run's range and step settings, the plot of the run, the fitted
// branch lines and the buttons of a run. Its window-level state outlives an unload.

#include <QString>
#include <functional>
#include <vector>

#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"
#include "vcurve/core/EarlierFits.h"
#include "vcurve/core/EarlierLines.h"
#include "vcurve/core/HyperbolaFit.h"
#include "vcurve/core/TestCurves.h"
#include "vcurve/core/VCurveFit.h"
#include "vcurve/core/VCurvePoints.h"

// The spin controls of the hidden frames: the program reads only their increment.
struct VCurveUpDown {
    int Increment = 1;
};

// The window's stored set in the System file path + name ([Config]); both set
// strSystemIniFile. A missing file is made from the template first.
void LoadVcurveData(QString& path, QString& name);
void SaveVcurveData(QString& path, QString& name);

// Runs a star search with the System file's [Config] "DimStarDetectionEnable" at "0" and
// writes the setting found before (default "1") back afterwards, also when the search raises.
void WithDimStarDetectionOff(const std::function<void()>& search);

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
    // The System file's "FocusConvergenceEnable" as the last run found it at its start.
    bool boolConvergenceWasOn = false;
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
    // A clean plot: the picture cleared, the branch lines' slopes, intercepts, crossing and
    // PID emptied and their spreads set to 0.
    void ClearFitDisplay();

    // ---- The manual run (frmVCurveRun.cpp) ----
    // Run: the run repeated "Repeat" times, until a Stop.
    void cmdStartVSequence_Click();
    // One run: step, measure, plot, fit and save; its outcome is boolVCurveRunOK.
    void StartVSequence();
    // The checks of the entries before a run; the result also goes to boolVCurveInputsOK.
    void ValidateVCurveInputs(bool& ok);
    // The buttons as after a run that did not finish.
    void ResetFormButtons();
    // Run was pressed for a manual run (no automatic run under way).
    bool RunWasClicked() const;
    void cmdStop_Click();
    void cmdPause_Click();
    // The hidden Exit button's handler; nothing presses that button.
    void cmdExit_Click();

    // ---- The automatic run (frmVCurveAuto.cpp) ----
    // Finds the end points about the present position, runs and saves a V-curve over them,
    // sets the main window's focus start from it and presses Focus. The guided procedures
    // call it; its outcome is in the run flags (boolVCurveRunOK, boolOperationFailed).
    void AutoVcurve3();
    // The automatic runs' direction from the RoboFocus control program (not through MaxIm's
    // driver): the main window's In or Out as its backlash direction. False when the program
    // is not connected or has no direction set, which is logged and shown.
    bool TakeRoboFocusBacklashDirection();

    // ---- Saving a result ----
    // Appends the shown result to the System Profile; true when the record was appended.
    bool SaveProfileData();
    // The Save button; true when a record was appended.
    bool cmdSaveProfileData_Click();
    void cmdProfile_Click();

    // ---- Shape of a run under way, and the automatic run's walks (frmVCurveShape.cpp) ----
    // Classes the steps, fits and draws the branch lines and proposes the next step; a fault
    // is reported and leaves the outputs as set before it.
    void AnalyzeVCurve2(const vcurve::VCurvePoints& input, double& minimumDeltaHFD,
                        int32_t& nextPositionIncrement, double& bestSlope, double& bestYIntercept,
                        bool& haveReachedFocuserEndOfTravel);
    // Fits a straight line through three points or more and draws it; fewer change nothing.
    void DrawVCurveLine(const vcurve::VCurvePoints& coordinates, double& slope, double& yIntercept,
                        double& sigma);
    void FlatRegionOnRightIsFound(const vcurve::VCurvePoints& input,
                                  const std::vector<double>& slopes, double rightSlope,
                                  bool& result);
    void FlatRegionOnLeftIsFound(const vcurve::VCurvePoints& input,
                                 const std::vector<double>& slopes, double leftSlope, bool& result);
    // Moves there in chunks of the focuser's max increment, with an exposure after each. The
    // focus run calls it by name while the automatic run is under way.
    Q_INVOKABLE void CheckIfExceedingMaxIncrement(int desiredPosition);
    // Puts "FocusConvergenceEnable" back to "1" when the last manual run found it on. Nothing
    // calls it.
    void ResetConvergence_old();
    // Presses the star search with dim-star detection off, and puts the setting back.
    void FindStarWithoutDimStarDetection();
    // The automatic run's search for the end points of its range; answers the exposures
    // taken. A failure sets boolOperationFailed and leaves the estimates.
    int FindVCurveEndPoints(double& minimumDeltaHFD, int32_t& leftEndPointEstimate,
                            int32_t& rightEndPointEstimate, double& slope);
    // A straight line on the plot in its current colour and scale.
    void DrawLineOnVCurve(double x1, double y1, double x2, double y2);

    // ---- Retained routines that nothing calls (frmVCurveEarlier.cpp) ----
    // Earlier fits: without the three-point guard (draws its curve), trimming the ends below
    // the curve, and removing the worst point on every pass; their residual measures and
    // point filters. Rejected positions go to BadVCurvePositions.
    void FitHyperbolaToVCurveOld(const vcurve::VCurvePoints& points, double& apexPosition,
                                 double& apexHFR, double& slope);
    void FitHyperbolaToVCurve(const vcurve::VCurvePoints& points, double& apexPosition,
                              double& apexHFR, double& slope);
    void FitHyperbolaToVCurve2(const vcurve::VCurvePoints& points, double& apexPosition,
                               double& apexHFR, double& slope);
    vcurve::PositionValues HyperbolaResiduals(const vcurve::VCurvePoints& points,
                                              double apexPosition, double apexHFR, double slope);
    int GetMostDeviantIndex(const vcurve::VCurvePoints& points, double apexPosition, double apexHFR,
                            double slope);
    vcurve::PositionValues HyperbolaResidualsIntegral(const vcurve::VCurvePoints& points,
                                                      double apexPosition, double apexHFR,
                                                      double slope);
    void GetLeftIntegralToCrossover(const vcurve::VCurvePoints& points, double apexPosition,
                                    double apexHFR, double slope, double& sum, int32_t& count);
    void GetRightIntegralToCrossover(const vcurve::VCurvePoints& points, double apexPosition,
                                     double apexHFR, double slope, double& sum, int32_t& count);
    double HyperbolaPositionOffset(float hfr, double apexHFR);
    void RemoveZeroHFRPoints(vcurve::VCurvePoints& points);
    void RemoveFlatSpotsFromVCurve(vcurve::VCurvePoints& points);
    // Earlier branch lines fitted to each branch's points; their display.
    void FitLines(vcurve::VCurvePoints& table, float lowLimit, float highLimit,
                  vcurve::EarlierLines& lines);
    void FitLines2(vcurve::VCurvePoints& table, double& expectedSlope, vcurve::EarlierLines& lines);
    void UpdateFitLines();
    void LoadUserData();
    double dblExpectedBranchSlope = 0;
    // Test curves, and the states of a branch table.
    void MakeTestVCurveArray2(vcurve::VCurvePoints& table);
    void MakeTestVCurveArray3(vcurve::VCurvePoints& table);
    void MakeTestVCurveArray(vcurve::VCurvePoints& table);
    void MakeTestVCurveArrayIn(vcurve::VCurvePoints& table);
    void MakeTestVCurveArrayOut(vcurve::VCurvePoints& table);
    void LowHFRLimit(vcurve::BranchTable& table, float limit);
    void GetUpDownInTolerancePoints(vcurve::BranchTable& table, double tolerance);
    void GetTempDatapoints(const vcurve::BranchTable& table, vcurve::BranchTable& result);

    // The earlier automatic run (frmVCurveEarlierAuto.cpp): its own outward walk for the range,
    // the pressed manual run, a second record of the result and a focus run.
    void AutoVcurve();

    // ---- The earlier residuals analysis (frmVCurveResiduals.cpp) ----
    // The hidden frame's Auto button: steps the low HFD and residual limits for the smallest
    // PID. The retired analysis below is called by nothing.
    void cmdAutoResiduals_Click();
    void cmdResiduals_old_Click();
    void GetLeftRightVcurveData(const vcurve::VCurvePoints& table, vcurve::BranchTable& left,
                                vcurve::BranchTable& right);
    void GetMinMax(const vcurve::BranchTable& left, double leftLimit,
                   const vcurve::BranchTable& right, double rightLimit, double& minimum,
                   double& maximum);
    void GetTempLSQArray(const vcurve::BranchTable& table, vcurve::BranchTable& linePoints);
    void GetResiduals(vcurve::BranchTable& table, const std::vector<double>& coefficients);
    void PlotVCurve2(const vcurve::BranchTable& left, const std::vector<double>& leftLine,
                     const vcurve::BranchTable& right, const std::vector<double>& rightLine);
    float sngMaxAbsResidual = 0;
    bool boolResidualLimitExceeded = false;
    vcurve::BranchTable LeftBranchTable, RightBranchTable, LeftLinePoints, RightLinePoints;
    std::vector<double> LeftCoefficients, RightCoefficients;

    // ---- Range control ----
    // Keeps the six range fields consistent (after a 1 s wait; a call during it returns at
    // once). Called by the main window's direction options by name.
    Q_INVOKABLE void UpdatePositionControl();
    // An earlier form that shows an alert instead of clamping a centre beyond the travel.
    // Nothing calls it.
    void UpdatePositionControl_temp();

    // ---- Input handling ----
    void txtCenter_Change();
    void txtCenter_KeyPress(int& keyAscii);
    void txtCenter_LostFocus();
    void txtHalfWidth_Change();
    void txtHalfWidth_KeyPress(int& keyAscii);
    void txtHalfWidth_LostFocus();
    void txtInitialFocusPosition_Change();
    void txtInitialFocusPosition_KeyPress(int& keyAscii);
    void txtFinalFocusPosition_Change();
    void txtFinalFocusPosition_KeyPress(int& keyAscii);
    void txtIncrement_Change();
    void txtIncrement_KeyPress(int& keyAscii);
    void txtIncrement_LostFocus();
    void txtFrameWidth_Change();
    void txtFrameWidth_KeyPress(int& keyAscii);
    void txtFrameWidth_LostFocus();
    void txtFocusPosition_KeyPress(int& keyAscii);
    void optCenterNHalfWidth_Click();
    void optEndPoints_Click();
    void txtLowHFDLimit_Change();
    void txtLowHFDLimit_LostFocus();
    void txtLowHFDLimit_KeyPress(int& keyAscii);
    void txtHighHFDLimit_Change();
    void txtHighHFDLimit_LostFocus();
    void txtHighHFDLimit_KeyPress(int& keyAscii);
    void updLowHFRLimit_DownClick();
    void updLowHFRLimit_UpClick();
    void updHighHFRLimit_DownClick();
    void updHighHFRLimit_UpClick();
    void txtResidHFRLimit_R_LostFocus();

    // Retired input routines: bound to no event, called by nothing.
    void txtDecimal_KeyPress(int& keyAscii);
    void txtDigits_KeyPress(int& keyAscii);
    void txtDigits2_KeyPress(int& keyAscii);
    void EmptyInputRoutine();
    void UpDownLowLimitHFR_DownClick();
    void UpDownLowLimitHFR_UpClick();
    void UpDownResidHFRLimt_L_DownClick();
    void UpDownResidHFRLimt_L_UpClick();
    void UpDownResidHFRLimt_R_DownClick();
    void UpDownResidHFRLimt_R_UpClick();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Deactivate() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;

  private:
    void ConnectHandlers();
    // The range key filter: "-" only for a relative focuser.
    void RangeKeyFilter(int& keyAscii);
    // A run of this window is under way (its Run or Auto button red, or the automatic run).
    bool RunInProgress() const;
    void StoreWindowPlace();
    bool boolUpdatingPositionControl = false;
    bool boolUpdatingPositionControlTemp = false;

    void BuildFitLines();
    void MakeTestVCurveRows(vcurve::VCurvePoints& table, bool inward);
    void BuildPositionControl();
    void BuildHiddenFrames();
};
