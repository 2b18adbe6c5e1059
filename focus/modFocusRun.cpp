// The focus run. The run's working values live in one FocusRun object for the length of
// the click; its phases are methods in the run's order, and each end is reached by throwing
// RunEnd from wherever the run notices it.

#include "focus/modFocusRun.h"

#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/ProgramWindows.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "devices/focuser_telescope/RoboFocusConfig.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusCommandSteps.h"
#include "focus/FocusState.h"
#include "focus/FocusWindows.h"
#include "focus/core/FocusMath.h"
#include "focus/modBusyTests.h"
#include "focus/modFocusEntry.h"
#include "focus/modStartPosition.h"
#include "focus/modTargetStar.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ErrorOfException.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/modHFR.h"
#include "vcurve/VCurveState.h"

namespace {

using focuscore::ApproachStep;
using focuscore::WholeSteps;

using namespace focuscmd;

constexpr double kCameraFailureSeconds = 5;
constexpr double kNotFoundWaitSeconds = 5;

double MainNumber(vb::VbTextBox* box) {
    return BoxNumber(box->Text());
}

// The V-curve figures the run reads, and why each is refused.
QString SlopeReason(bool in) {
    return in ? "Right slope must be a positive number: check System Tab Slopes"
              : "Left slope must be a negative number: check System Tab Slopes";
}
const QString kPidReason = "PID must be a number of 0 or more: check System Tab Slopes";
// A figure of the right sign may still be of a size no run can use: a step that rounds to no
// move, a move or a best focus beyond any focuser's travel. The box holds HFD per step and
// the run moves by HFR, so a box of 4 makes one step half a step, which rounds to none.
QString SlopeSizeReason(bool in, focuscore::SlopeSize size) {
    const QString slope = in ? "Right slope" : "Left slope";
    if (size == focuscore::SlopeSize::TooSteep)
        return slope +
               " is too steep (4 HFD per step or more rounds a step to no move): check System "
               "Tab Slopes";
    return slope + " is too shallow (one step beyond any focuser's travel of " +
           QString::number(focuscore::kMaxFocuserTravelSteps, 'f', 0) +
           " steps): check System Tab Slopes";
}
const QString kPidTravelReason = "PID is beyond any focuser's travel (" +
                                 QString::number(focuscore::kMaxFocuserTravelSteps, 'f', 0) +
                                 " steps): check System Tab Slopes";

// A V-curve figure's number; a text that is no number logs the reason and then fails the
// read as any other field of the run does.
double FigureNumber(vb::VbTextBox* box, const QString& reason) {
    // An empty separator setting falls back to '.'. Only the first character of the setting is
    // used.
    const char separator = strDecimalSeparator.isEmpty() ? '.' : strDecimalSeparator[0].toLatin1();
    // The box's number is returned whether or not the text is numeric. The reason is only logged
    // here.
    if (!vb::IsNumericText(box->Text().toStdString(), separator)) Log(reason);
    return MainNumber(box);
}

// True when the figure is a number that fits; else the reason is logged.
bool FigureFits(vb::VbTextBox* box, bool (*fits)(double), const QString& reason) {
    if (fits(FigureNumber(box, reason))) return true;
    Log(reason);
    return false;
}

// Both Focus buttons (the compact window's only while it is loaded).
void PaintFocusButtons(int32_t color) {
    PaintCommandButtons("cmdExpose2", color);
}

// The V-curve window's range becomes centre-and-half-width around the new best focus.
void SetVCurveCentre(int32_t best) {
    vb::VbForm* vcurve = vb::Forms::Find("frmVCurve");
    if (auto* option = vb::FindControl<vb::VbOptionButton>(vcurve, "optCenterNHalfWidth"))
        option->SetValue(true);
    if (auto* centre = vb::FindControl<vb::VbTextBox>(vcurve, "txtCenter"))
        centre->SetText(QString::number(best));
}

// The ends of the run.
enum class End { Common, Abnormal, CannotMeasure, CameraFailure };
// Thrown rather than returned, so a phase deep inside a loop reaches its end directly. Execute
// catches it and Dispatch picks the end method.
struct RunEnd {
    End end;
};

// Holds one focus run. Execute calls the phases in order, and each phase leaves its results (HFR,
// flux, star centre, slope, samples) in the fields for the next. CmdExpose builds a fresh object
// per click, so every field starts at its initial value.
class FocusRun {
  public:
    void Execute();

  private:
    // Phases.
    void Start();
    void ReadSettings();
    void PrepareWindows();
    void RunParameters();
    void StartPosition();
    void TargetStar();
    void Approach();
    void ApproachByStartHFD();
    void MoveToNearFocusHFD();
    void NearFocusSamples();
    void FinalMove();
    void PostFocusImages(double meanField, bool offset);
    void OnePostFocusImage();
    void Results();
    void FocusOffset();

    // Steps used throughout.
    void MeasureStep();
    void MoveStep(double increment);
    void SideConfirmed(const char* line);
    void CountApproachMove();
    void TakeSample();
    void TakeSubFrameImage();
    void ConvergenceTest();
    void Redraw();
    void SimulatedHFR();
    void TcfOn();

    // Ends.
    void Dispatch(End end);
    void CommonEnd();
    void AbnormalEnd();
    void CannotMeasureEnd();
    void CameraFailureEnd();
    void ErrorEnd(const vb::VbError& e);
    void ReturnMove();
    void ClearStartToken();

    // Run variables.
    double dblStartTime = 0;
    float sngStartTemperature = 0;
    int intStartOption = 0;
    int32_t lngStartPosition = 0;
    float sngStartHFR = 0;
    float sngNearFocusHFR = 0;
    // HFR change per focuser step: the slope box (HFD per step) halved. A right slope of 0.1 gives
    // 0.05.
    double FocusSlope = 0;
    // Exposure length in seconds for the sub-frame exposures.
    double Interval = 0;
    int32_t lngSamplesLimit = 0;
    int16_t intConvergenceSamples = 5;
    int16_t intConvergenceSteps = 2;
    float sngConvergenceMaxSkew = 1;
    bool boolConvergenceEnable = false;
    bool boolFocusOffsetEnable = false;
    float HFR = 0;
    float FluxNookRadius = 0;
    int32_t TotFlux = 0;
    float X = 0, Y = 0;
    int16_t camBin = 1;
    int16_t SubFrameWidth = 0;
    bool LogDataTitleHeaderAdded = false;
    bool noFocusTimeLine = false;
    // Approach.
    float sngPreviousHFR = 0;
    bool boolSideConfirmed = false;
    bool boolAtNearFocus = false;
    bool boolExpectLargerHFR = false;
    bool boolAtStartHFD = false;
    bool boolIncreaseFrame = false;
    int32_t NewPosition = 0;
    int32_t approachMoves = 0;
    // Samples.
    double BestFocus = 0;
    // Running mean of the best-focus estimates; MeanBestFocus mirrors its Mean().
    focuscore::RunningMean mean;
    double MeanBestFocus = 0;
    bool boolSamplingDone = false;
    float sngMeanHFR = 0;
    float sngSkew = 0;
};

void FocusRun::Execute() {
    // The inner handler turns a RunEnd into its end method. The outer one catches any
    // std::exception from the phases, CommonEnd or CameraFailureEnd and sends it to ErrorEnd.
    // AbnormalEnd and CannotMeasureEnd catch their own.
    try {
        try {
            Start();
            TargetStar();
            // Start option 2 approaches by the start HFD first; options 0 and 1 approach near
            // focus directly.
            if (intStartOption == 2)
                ApproachByStartHFD();
            else
                Approach();
            MoveToNearFocusHFD();
            NearFocusSamples();
            FinalMove();
            Results();
            FocusOffset();
            // During an automatic V-curve run, the Stop buttons stay enabled after this run.
            if (VCurveRunButtonIdle()) {
                Main().cmdStop->SetEnabled(false);
                if (IsFormLoaded("frmMini")) vb::Form<frmMini>().cmdStop->SetEnabled(false);
            }
            CommonEnd();
        } catch (const RunEnd& j) {
            Dispatch(j.end);
        }
    } catch (const std::exception& e) {
        ErrorEnd(vb::ErrorOfException(e));
    }
}

void FocusRun::Dispatch(End end) {
    switch (end) {
        case End::Common:
            CommonEnd();
            break;
        case End::Abnormal:
            AbnormalEnd();
            break;
        case End::CannotMeasure:
            CannotMeasureEnd();
            break;
        case End::CameraFailure:
            CameraFailureEnd();
            break;
    }
}

// ---- Phase 1: entry checks, set-up and start position ----

void FocusRun::Start() {
    frmMain& m = Main();
    Services().SetStopRequested(false);
    boolCalibrationFailed = false;
    BoundFocusExposure();
    // While select-and-focus runs, the exposure it set is kept rather than read from the box.
    if (!boolSelectAndFocusRunning) sngExposure = static_cast<float>(MainNumber(m.txtExposure));

    // Pre-focus countdown.
    if (vb::Val(Services().GetProfileValue("PreFocusMoveMsgEnable", "0").toStdString()) == 1 &&
        !boolStartedByClient) {
        const bool go = PreFocusMove();
        // A Stop during the countdown ends the run as Cancel does: nothing moves.
        if (!go || Stopped()) {
            // With no focus-time line, CommonEnd writes no focus time and does not flush the
            // camera.
            noFocusTimeLine = true;
            throw RunEnd{End::Common};
        }
    }

    // Cleared again after the countdown, whose Stop has already been acted on above.
    Services().SetStopRequested(false);
    boolOperationFailed = boolCannotMeasureHFD = boolInternalError = false;
    boolFocusPositionAccepted = boolStarMeasureError = false;
    LogDataTitleHeaderAdded = false;
    // These are set before the entry check, so an early end through CommonEnd is what clears them
    // again.
    boolOperationRunning = boolAutofocusRunning = boolTargetStarFound = true;

    PaintFocusButtons(vb::kBusyColor);
    EnablePauseStop();
    DisableActionButtons();
    TcfCompensationOff(FocusButtonWasClicked());
    dblStartTime = JulianDateNow();

    bool entriesOK = false;
    CheckfrmMainEntries(entriesOK);
    // In simulation mode, failing entries do not stop the run.
    if (!entriesOK && !boolSimulationMode) {
        boolInternalError = true;
        throw RunEnd{End::Common};
    }
    CompareInOut();

    Log("");
    Log("System: " + m.txtSystemName->Text());
    Log("** Beginning Focus run **");
    Log("LS: " + m.txtLeftSlope->Text() + " RS: " + m.txtRightSlope->Text() +
        " PID: " + m.txtPosInt->Text() + " NFHFD: " + m.txtNearFocusHFD->Text());
    Services().Pump();

    // The run has started: the asynchronous request is served.
    ClearStartToken();

    // Camera program.
    if (strImagingSoftware == kMaxIm) {
        // MaxIm needs its camera link up; otherwise the camera-failure end runs and nothing has
        // moved.
        if (!CameraLinkUp(true)) throw RunEnd{End::CameraFailure};
        if (!boolScriptedFocus) GetImagingSoftwareSettings();
    } else if (strImagingSoftware == kCCDSoft) {
        if (!boolScriptedFocus) GetImagingSoftwareSettings();
        PrepareCCDSoftForFocusImages();
    }

    sngStartTemperature = GetFocuserTemperature();
    if (boolTemperatureAvailable) {
        if (auto* t = vb::FindControl<vb::VbTextBox>(&m, "txtTemperature"))
            t->SetText(QString::fromStdString(vb::SingleNumberText(sngStartTemperature)));
    }
    ReadSettings();
    FocusRunData.Clear();
    PrepareWindows();
    RunParameters();

    // Full frame, the camera program in front, the first tab.
    camStartX(0);
    camStartY(0);
    camNumX(static_cast<int16_t>(CameraXSize()));
    camNumY(static_cast<int16_t>(CameraYSize()));
    BringImagingProgramToFront();
    m.SSTab1->setCurrentIndex(0);
    if (boolTemperatureAvailable && boolTempLogScheduled)
        Log("Temperature = " + Fmt(sngStartTemperature, "##0.0"));
    intCameraFilter = GetMaxImFilter();
    Log(intCameraFilter == -1 ? QString("No filter wheel detected")
                              : "Filter number = " + QString::number(intCameraFilter));
    Log("Current position = " + m.txtFocuserPosition->Text());

    StartPosition();
    // A Stop during the start move ends abnormally, which makes the return move.
    if (Stopped()) throw RunEnd{End::Abnormal};
}

void FocusRun::ReadSettings() {
    ReadTargetStarSettings();
    lngFocusRoutineFailTimer = SystemLong("User", "FocusRoutineFailTimer", "5");
    ReadCentralRegionSettings();
    sngExposureDelay = vb::CSng(SystemNumber("Config", "CameraDelay", "0"));
    sngCameraDownloadTimeout = vb::CSng(SystemNumber("Config", "CameraDownloadTimeout", "0"));
    intConvergenceSamples = SystemInt("Config", "FocusConvergenceSamples", "5");
    intConvergenceSteps = SystemInt("Config", "FocusConvergenceSteps", "2");
    sngConvergenceMaxSkew = vb::CSng(SystemNumber("Config", "FocusConvergenceMaxSkew", "1"));
    boolConvergenceEnable = SystemBool("Config", "FocusConvergenceEnable", "0");
    boolFocusOffsetEnable =
        vb::CBoolText(Services().GetProfileValue("EnableFocusOffset", "0").toStdString());
}

void FocusRun::PrepareWindows() {
    if (vb::CBoolText(Services().GetProfileValue("ShowFocusPlot", "False").toStdString()))
        ShowFocusPlotWindow();
    if (vb::CBoolText(Services().GetProfileValue("ShowFocusHistogram", "False").toStdString()))
        ShowFocusHistogramWindow();
    if (IsFormLoaded("frmFocusHistogram")) ClearFocusHistogram();
    if (IsFormLoaded("frmFocusPlot"))
        PrepareFocusPlot(Main().chkFocusConvergenceEnable->Value() == vb::vbChecked);
    frmMain& m = Main();
    m.Picture1->Cls();
    m.picHFRIntegralPlot->Cls();
    m.picStarOnChip->Cls();
    m.lblMsg->SetCaption("");
    Services().Pump();
}

void FocusRun::RunParameters() {
    frmMain& m = Main();
    Interval = MainNumber(m.txtExposure);
    lngSamplesLimit = vb::CLng(MainNumber(m.txtBestFocusSamplesLimit));
    // The box holds a diameter and the run works in radius: a near-focus HFD of 8 gives an HFR of
    // 4.
    sngNearFocusHFR = static_cast<float>(MainNumber(m.txtNearFocusHFD) / 2);
    if (boolConvergenceEnable)
        Log("Using convergence: Steps = " + QString::number(intConvergenceSteps) +
            "  Samples = " + QString::number(intConvergenceSamples));
    if (m.optIn->Value()) {
        // Moving In reads the right slope and moving Out the left, each halved as for the
        // near-focus HFD.
        FocusSlope = FigureNumber(m.txtRightSlope, SlopeReason(true)) / 2;
        Log("Move direction: In");
    } else {
        FocusSlope = FigureNumber(m.txtLeftSlope, SlopeReason(false)) / 2;
        Log("Move direction: Out");
    }
    if (vb::Val(Services().GetProfileValue("MinimumCameraBin", "1").toStdString()) == 2)
        Log("Autofocus Binning = 2 x 2");
    if (FocusSlope == 0) {
        Log("Slope is zero: check System Tab Slopes");
        throw RunEnd{End::CannotMeasure};
    }
    // The approach moves by the slope and the best focus is placed by the PID: a figure of
    // the wrong sign would send the focuser the wrong way or nowhere, one of a size no run
    // can use would never move or overflow the position, and each is refused before
    // anything moves, as a zero slope is.
    const bool slopeFits = m.optIn->Value() ? FocusSlope > 0 : FocusSlope < 0;
    if (!slopeFits) {
        Log(SlopeReason(m.optIn->Value()));
        throw RunEnd{End::CannotMeasure};
    }
    const focuscore::SlopeSize size = focuscore::SizeOfSlope(FocusSlope);
    if (size != focuscore::SlopeSize::Usable) {
        Log(SlopeSizeReason(m.optIn->Value(), size));
        throw RunEnd{End::CannotMeasure};
    }
    // The PID is checked for sign before travel, so -10 is refused with the sign reason.
    if (!FigureFits(
            m.txtPosInt, [](double pid) { return pid >= 0; }, kPidReason))
        throw RunEnd{End::CannotMeasure};
    if (!FigureFits(m.txtPosInt, focuscore::InterceptWithinTravel, kPidTravelReason))
        throw RunEnd{End::CannotMeasure};
}

namespace {

// The V-curve window's chunked move (called by name: the window sits above this library).
// False when the window is not loaded.
bool MoveThroughVCurveWindow(int32_t position) {
    vb::VbForm* window = vb::Forms::Find("frmVCurve");
    if (!window || !window->IsLoaded()) return false;
    return QMetaObject::invokeMethod(window, "CheckIfExceedingMaxIncrement", Qt::DirectConnection,
                                     Q_ARG(int, position));
}

}  // namespace

void FocusRun::StartPosition() {
    frmMain& m = Main();
    // Option 2 wins over 1, and 1 over 0; with none selected the index is 0.
    intStartOption = m.optStart[2]->Value() ? 2 : m.optStart[1]->Value() ? 1 : 0;
    if (intStartOption == 0) UpdateInitialFocusPosition();
    if (boolSimulationMode) {
        // The simulated best focus is the focuser's centre (or 3500 without a connection) for an
        // absolute focuser, else the position box.
        if (FocuserIsAbsolute())
            lngSimBestFocus = boolFocuserConnected ? GetFocuserCenterPosition() : 3500;
        else
            lngSimBestFocus = vb::CLng(MainNumber(m.txtFocuserPosition));
    }
    // Simulated positions are kept within half to one and a half times the simulated best: with
    // 3500 that is 1750 to 5250.
    auto inSimRange = [](double p) {
        return lngSimBestFocus / 2.0 <= p && p <= 1.5 * lngSimBestFocus;
    };
    // A refused position always ends the run. A failed move ends it only when the caller asks.
    auto checkAndMove = [&](int32_t p, bool failureEndsRun) {
        CheckMovePosition(p, boolOperationFailed, false);
        if (boolOperationFailed) throw RunEnd{End::Abnormal};
        MoveFocuser(p, false, false);
        if (boolOperationFailed && failureEndsRun) throw RunEnd{End::Abnormal};
    };
    auto showPosition = [&](int32_t p) {
        m.txtFocuserPosition->SetText(QString::number(p));
        focuserlink::ShowOnJogWindow(QString::number(p));
    };
    auto focusStartMessage = [&](int32_t p) {
        strMessage = "Focus Start: " + QString::number(p);
        ShowForMessageTime(strMessage);
        Log(strMessage);
    };

    switch (intStartOption) {
        case 0:
            if (!boolSimulationMode) {
                lngStartPosition = GetFocuserPosition();
            } else {
                lngStartPosition = GetFocuserPosition();
                // A simulated start outside the range is replaced by the simulated best focus and
                // moved to.
                if (!inSimRange(lngStartPosition)) {
                    lngStartPosition = lngSimBestFocus;
                    showPosition(lngStartPosition);
                    checkAndMove(lngStartPosition, true);
                }
            }
            strMessage = "Focus Start is current position: " + QString::number(lngStartPosition);
            Log(strMessage);
            break;
        case 1: {
            double p = MainNumber(m.txtInitFocusPosition);
            if (boolSimulationMode && !inSimRange(p)) {
                p = lngSimBestFocus;
                m.txtInitFocusPosition->SetText(QString::number(lngSimBestFocus));
            }
            lngStartPosition = vb::CLng(p);
            if (boolSimulationMode) {
                CheckMovePosition(lngStartPosition, boolOperationFailed, false);
                if (boolOperationFailed) throw RunEnd{End::Abnormal};
                focusStartMessage(lngStartPosition);
                MoveFocuser(lngStartPosition, false, false);
                break;  // a failed move is caught by the first measurement
            }
            focusStartMessage(lngStartPosition);
            boolOperationFailed = false;
            // Pressed by the automatic V-curve run: the V-curve window takes the focuser there
            // in moves no longer than its largest single move, and the run goes on from where
            // the focuser stands.
            if (boolVCurveRunning && MoveThroughVCurveWindow(lngStartPosition)) break;
            checkAndMove(lngStartPosition, true);
            break;
        }
        case 2:
            // The start HFD box is halved into an HFR, as the near-focus HFD is.
            sngStartHFR = static_cast<float>(MainNumber(m.txtInitialFocusHFD) / 2);
            Log("Focus Start HFD: " + QString::fromStdString(vb::NumberText(2 * sngStartHFR)));
            if (!boolSimulationMode) {
                lngStartPosition = GetFocuserPosition();
            } else if (boolFocuserConnected) {
                lngStartPosition = GetFocuserPosition();
                if (!inSimRange(lngStartPosition)) {
                    lngStartPosition = lngSimBestFocus;
                    CheckMovePosition(lngStartPosition, boolOperationFailed, false);
                    if (boolOperationFailed) throw RunEnd{End::Abnormal};
                    MoveFocuser(lngStartPosition, false, false);
                }
            } else {
                // In simulation without a focuser, the start is the position box. An empty box on
                // an absolute focuser is filled with the simulated best focus first.
                if (FocuserIsAbsolute() && m.txtFocuserPosition->Text().isEmpty())
                    m.txtFocuserPosition->SetText(QString::number(lngSimBestFocus));
                lngStartPosition = vb::CLng(MainNumber(m.txtFocuserPosition));
            }
            break;
    }
}

// ---- Phase 2: target star and approach ----

void FocusRun::SimulatedHFR() {
    // Overwrites the measured HFR with one simulated from the position box and lngSimBestFocus.
    SimulateHFR(vb::CLng(MainNumber(Main().txtFocuserPosition)), lngSimBestFocus);
    HFR = sngHFR;
}

void FocusRun::MeasureStep() {
    // The checks come in a fixed order. A measuring error gives the cannot-measure end before a
    // Stop gives the abnormal one. In simulation the HFR is replaced before a failed move is
    // checked. Each measurement then logs one sample line.
    getTargetStarSubFrameImage(Interval, FluxNookRadius, camBin, boolIncreaseFrame, HFR, TotFlux, X,
                               Y);
    if (boolStarMeasureError) throw RunEnd{End::CannotMeasure};
    if (Stopped()) throw RunEnd{End::Abnormal};
    if (boolSimulationMode) SimulatedHFR();
    if (boolOperationFailed) throw RunEnd{End::Abnormal};
    OutputPosition_HFR(MeanBestFocus, HFR, TotFlux, X, Y, LogDataTitleHeaderAdded);
}

void FocusRun::MoveStep(double increment) {
    // The increment is rounded to whole steps. UpdatePosition may set boolReturnToStartPosition
    // when a simulated move fails.
    UpdatePosition(NewPosition, WholeSteps(increment), boolReturnToStartPosition);
    if (boolOperationFailed) throw RunEnd{End::Abnormal};
}

void FocusRun::CountApproachMove() {
    // approachMoves is never reset within a run. The cap therefore covers the moves of Approach,
    // ApproachByStartHFD and MoveToNearFocusHFD together.
    if (++approachMoves > kMaxApproachMoves) {
        Log("Approach to near focus gave up after " + QString::number(kMaxApproachMoves) +
            " moves");
        throw RunEnd{End::CannotMeasure};
    }
}

void FocusRun::TargetStar() {
    frmMain& m = Main();
    HFR = 0;
    TotFlux = 0;
    sngHFR = 0;
    // The exposure is rounded to hundredths through its text, so the find and later exposures use
    // the same value as the box shows.
    Interval = BoxNumber(Fmt(MainNumber(m.txtExposure), "0.00"));
    getTargetStar(Interval, 0, false, HFR, FluxNookRadius, TotFlux, camBin, SubFrameWidth, X, Y);
    if (Stopped()) throw RunEnd{End::Abnormal};
    auto foundLines = [&] {
        Log("Target star found at  X = " + Fmt(X, "0") + ", Y = " + Fmt(Y, "0"));
        Log("Focus exposures will be " + m.txtExposure->Text() + " sec");
    };
    // A star counts as found only with enough flux and no measuring error.
    bool found = focuscore::FluxIsEnough(TotFlux, lngDimStarMinimumFlux) && !boolStarMeasureError;
    if (found) {
        foundLines();
    } else {
        sngExtendedExposureMultiplier =
            focuscore::ExtendedExposureMultiplier(sngDimStarExposureMultiplier);
        if (!boolDimStarDetectionEnable) {
            // With detection off, a star too faint still counts as found when it was measured
            // without error.
            found = !boolStarMeasureError;
        } else {
            // Dim-star lengthening.
            int32_t attempt = 0, repeats = 0;
            dblExtendedExposure = Interval;
            for (;;) {
                if (TotFlux < lngDimStarMinimumFlux) {
                    ++attempt;
                    repeats = 0;
                    if (attempt == 1) {
                        Log("Starting exposures with Extended Time");
                        Log("Min flux setting = " + QString::number(lngDimStarMinimumFlux));
                    }
                    GetExtendedTime(dblExtendedExposure, sngExtendedExposureMultiplier,
                                    dblDimStarMaximumExposure, Interval);
                } else if (++repeats > kMaxUnmeasurableRepeats) {
                    Log("Star could not be measured in " +
                        QString::number(kMaxUnmeasurableRepeats) + " exposures of " +
                        Fmt(Interval, "0.00") + " sec");
                    break;
                }
                // The box shows the lengthened exposure; a not-found end puts sngExposure back.
                m.txtExposure->SetText(Fmt(Interval, "0.00"));
                Log("Total Flux = " + QString::number(TotFlux) +
                    "  Next exposure = " + m.txtExposure->Text() + " sec");
                PauseWithDoEvents();
                getTargetStar(Interval, attempt, false, HFR, FluxNookRadius, TotFlux, camBin,
                              SubFrameWidth, X, Y);
                if (Stopped()) throw RunEnd{End::Abnormal};
                if (focuscore::FluxIsEnough(TotFlux, lngDimStarMinimumFlux) &&
                    !boolStarMeasureError)
                    break;
                if (!(Interval < dblDimStarMaximumExposure)) break;
            }
            found =
                focuscore::FluxIsEnough(TotFlux, lngDimStarMinimumFlux) && !boolStarMeasureError;
            if (found) {
                Log("Total Flux = " + QString::number(TotFlux));
                foundLines();
            }
        }
    }
    if (!found) {
        // Not found: say so, then the cannot-measure end makes the return move.
        const bool detection = boolDimStarDetectionEnable;
        // A message shows when detection was on, or when the best-focus box is either filled with
        // return enabled or empty. A filled box with return disabled and detection off shows
        // nothing.
        bool show = detection;
        if (detection) {
            m.txtExposure->SetText(Fmt(sngExposure, "0.00"));
            strMessage = "Could not detect a target star!";
            Log(strMessage);
            WaitSeconds(kNotFoundWaitSeconds);
        }
        if (!m.txtBestFocus->Text().isEmpty() && boolReturnToStartPosition) {
            strMessage = detection
                             ? "Moving to previous focus position of " + m.txtBestFocus->Text()
                             : QString("Moving to previous focus position");
            if (!detection) Log(strMessage);
            show = true;
        } else if (m.txtBestFocus->Text().isEmpty()) {
            Log("Could not return to start position, position was not specified");
            strMessage = "Could not return to start position." + kBr + "Position was not specified";
            show = true;
        }
        if (show) ShowForMessageTime(strMessage);
        if (detection) PauseWithDoEvents();
        throw RunEnd{End::CannotMeasure};
    }
    // First measurement.
    boolIncreaseFrame = false;
    MeasureStep();
    sngPreviousHFR = HFR;
}

void FocusRun::SideConfirmed(const char* line) {
    boolSideConfirmed = true;
    Log(line);
}

void FocusRun::Approach() {
    const float nf = sngNearFocusHFR;
    // Each pass may move by the branch step, then measures and compares with the previous HFR.
    // While the side is unconfirmed it measures once more, so the next comparison starts from a
    // fresh value.
    while (!boolSideConfirmed) {
        // Move along the approach branch.
        const ApproachStep s =
            focuscore::ApproachToNearFocus(HFR, nf, FocusSlope, GetFocuserPosition(),
                                           GetFocuserMinTravel(), GetFocuserMaxTravel());
        if (s.move) {
            CountApproachMove();
            boolExpectLargerHFR = s.expectLargerHFR;
            boolAtNearFocus = s.atNearFocus;
            if (HFR < nf) Log("HFD < NearFocus HFD");
            MoveStep(s.increment);
            boolIncreaseFrame = s.increaseFrame;
        }
        MeasureStep();
        // Side check.
        if (HFR != 0) {
            const bool confirmed =
                boolExpectLargerHFR ? HFR >= sngPreviousHFR : HFR < sngPreviousHFR;
            if (confirmed) {
                SideConfirmed("On correct side of focus");
                if (boolExpectLargerHFR) {
                    boolAtNearFocus = false;
                } else if (boolAtNearFocus) {
                    Log("At Near Focus");
                    Log(focuscore::kSampleHeader);
                }
            } else {
                strMessage = "On the wrong side of focus";
                Log(strMessage);
                CountApproachMove();
                MoveStep(focuscore::CrossingCorrection(HFR, nf, FocusSlope));
            }
        }
        if (!boolSideConfirmed) {
            MeasureStep();
            sngPreviousHFR = HFR;
        }
    }
}

void FocusRun::ApproachByStartHFD() {
    const float nf = sngNearFocusHFR, sh = sngStartHFR;
    // Phase one: to the start HFR, confirming the side.
    while (!boolSideConfirmed) {
        const ApproachStep s = focuscore::ApproachToStartHFD(HFR, nf, sh, FocusSlope);
        if (s.move) {
            CountApproachMove();
            boolExpectLargerHFR = s.expectLargerHFR;
            boolAtStartHFD = s.atStartHFD;
            MoveStep(s.increment);
            boolIncreaseFrame = s.increaseFrame;
        }
        MeasureStep();
        if (HFR != 0) {
            const bool confirmed =
                boolExpectLargerHFR ? HFR >= sngPreviousHFR : HFR <= sngPreviousHFR;
            const char* confirmedLine =
                boolExpectLargerHFR ? "On correct side of focus" : "On correct side";
            if (confirmed) {
                SideConfirmed(confirmedLine);
            } else {
                const double correction =
                    focuscore::StartHFDCrossingCorrection(HFR, sh, FocusSlope);
                // A correction that rounds to no step is taken as confirmation, since moving by it
                // would change nothing.
                if (WholeSteps(correction) == 0) {
                    SideConfirmed(confirmedLine);
                } else {
                    strMessage = "On the wrong side of focus";
                    Log(strMessage);
                    CountApproachMove();
                    MoveStep(correction);
                }
            }
        }
        if (!boolSideConfirmed) {
            MeasureStep();
            sngPreviousHFR = HFR;
        }
    }
    boolIncreaseFrame = false;
    Log(boolAtStartHFD ? "At Initial Focus HFD" : "Moving to start HFD");
    // Phase two: onto the start HFR.
    while (!boolAtStartHFD) {
        const ApproachStep s = focuscore::MoveOntoStartHFD(HFR, sh, FocusSlope);
        // When the step reports done, the loop ends without another measurement.
        if (s.done) {
            boolAtStartHFD = true;
            break;
        }
        if (s.move) {
            CountApproachMove();
            MoveStep(s.increment);
            boolAtStartHFD = s.atStartHFD;
        }
        MeasureStep();
        sngPreviousHFR = HFR;
    }
}

void FocusRun::MoveToNearFocusHFD() {
    // Only Approach can set boolAtNearFocus, so a start-HFD approach always goes through this
    // loop.
    if (boolAtNearFocus) return;
    Log("Move to Near Focus HFD");
    while (!boolAtNearFocus) {
        const ApproachStep s = focuscore::MoveToNearFocus(HFR, sngNearFocusHFR, FocusSlope);
        // Only a nonzero HFR can mark near focus.
        if (HFR != 0) boolAtNearFocus = s.atNearFocus;
        if (s.move) {
            CountApproachMove();
            MoveStep(s.increment);
        }
        MeasureStep();
        sngPreviousHFR = HFR;
        if (boolAtNearFocus) {
            Log("** Starting Near Focus **");
            Log(focuscore::kSampleHeader);
        }
    }
}

// ---- Phase 3: near-focus samples ----

void FocusRun::TakeSubFrameImage() {
    getTargetStarSubFrameImage(Interval, FluxNookRadius, camBin, boolIncreaseFrame, HFR, TotFlux, X,
                               Y);
    if (!boolStarMeasureError && !Stopped() && boolSimulationMode) SimulatedHFR();
}

void FocusRun::TakeSample() {
    TakeSubFrameImage();
    if (boolStarMeasureError) throw RunEnd{End::CannotMeasure};
    if (Stopped()) throw RunEnd{End::Abnormal};
    GetBestFocus(FocusSlope, HFR, BestFocus);
    if (boolOperationFailed) throw RunEnd{End::Abnormal};
    mean.Add(BestFocus);
    MeanBestFocus = mean.Mean();
    Services().Pump();
    OutputPosition_HFR(MeanBestFocus, HFR, TotFlux, X, Y, LogDataTitleHeaderAdded);
}

void FocusRun::ConvergenceTest() {
    const std::optional<bool> verdict =
        focuscore::ConvergenceTest(FocusRunData, intConvergenceSamples, intConvergenceSteps);
    // No verdict leaves boolSamplingDone as it was.
    if (!verdict) return;
    boolSamplingDone = *verdict;
    if (*verdict) Log("Focus has converged");
}

void FocusRun::Redraw() {
    if (IsFormLoaded("frmFocusPlot")) PlotFocus(FocusRunData, intConvergenceSteps);
    if (IsFormLoaded("frmFocusHistogram")) FocusHistogramPlot(FocusRunData);
}

void FocusRun::NearFocusSamples() {
    FocusRunData.Clear();
    mean = {};
    MeanBestFocus = 0;
    boolSamplingDone = false;
    // The approach's last measurement is the first sample.
    GetBestFocus(FocusSlope, HFR, BestFocus);
    if (boolOperationFailed) throw RunEnd{End::Abnormal};
    mean.Add(BestFocus);
    MeanBestFocus = mean.Mean();
    Services().Pump();
    OutputPosition_HFR(MeanBestFocus, HFR, TotFlux, X, Y, LogDataTitleHeaderAdded);
    FocusRunData.Append(HFR, BestFocus, MeanBestFocus);
    if (IsFormLoaded("frmFocusPlot")) {
        EnableFocusPlotAccept(true);
        PlotFocus(FocusRunData, intConvergenceSteps);
    }
    if (IsFormLoaded("frmFocusHistogram")) FocusHistogramPlot(FocusRunData);

    bool accepted = false;
    for (;;) {
        // The run only clears this flag in Start. Once it is true, sampling stops at the next pass
        // and keeps the current mean.
        if (boolFocusPositionAccepted) {
            accepted = true;
            break;
        }
        if (boolConvergenceEnable) {
            // The skew test starts only once the samples exceed the limit: with a limit of 5, from
            // the sixth sample on.
            if (mean.count > lngSamplesLimit) {
                // Skew test: replace the sample farthest from the mean by a new one.
                const focuscore::SkewLook look = focuscore::LookAtSkew(FocusRunData);
                sngMeanHFR = look.meanHFR;
                sngSkew = look.skew;
                // The mean is rebuilt from every other column's HFR at the present position, which
                // sampling does not move. TakeSample then adds the new estimate, so the mean again
                // covers as many samples as there are columns.
                if (std::fabs(sngSkew) > sngConvergenceMaxSkew && look.outlierColumn > 0) {
                    const int32_t n = FocusRunData.Columns();
                    mean = {};
                    for (int32_t k = 1; k <= n; ++k) {
                        if (k == look.outlierColumn) continue;
                        double estimate = 0;
                        GetBestFocus(FocusSlope, FocusRunData.At(k).hfr, estimate);
                        mean.Add(estimate);
                    }
                    MeanBestFocus = mean.Mean();
                    Log("Skew= " + QString::fromStdString(vb::NumberText(sngSkew)) +
                        "  Replacing HFD= " +
                        Fmt(2.0 * FocusRunData.At(look.outlierColumn).hfr, "0.00"));
                    TakeSample();
                    FocusRunData.Replace(look.outlierColumn, HFR, BestFocus, MeanBestFocus);
                    boolSamplingDone = false;
                    ConvergenceTest();
                    Redraw();
                }
            }
            // After a replacement that converged, no further sample is appended. In convergence
            // mode only the verdict, an accept, or an end stops sampling.
            if (!boolSamplingDone) {
                TakeSample();
                FocusRunData.Append(HFR, BestFocus, MeanBestFocus);
                ConvergenceTest();
                Redraw();
            }
        } else if (mean.count < lngSamplesLimit) {
            TakeSample();
            FocusRunData.Append(HFR, BestFocus, MeanBestFocus);
            ConvergenceTest();
            Redraw();
            boolSamplingDone = false;
        } else {
            boolSamplingDone = true;
        }
        if (boolSamplingDone) break;
    }
    if (IsFormLoaded("frmFocusPlot")) EnableFocusPlotAccept(false);
    Log((accepted ? "Using current Best Focus value: " : "Best Focus is: ") +
        QString::number(WholeSteps(MeanBestFocus)));
}

// ---- Phase 4: final move, results and ends ----

void FocusRun::FinalMove() {
    // The mean estimate is rounded to whole steps. In simulation without a focuser the position is
    // only shown.
    const int32_t p = WholeSteps(MeanBestFocus);
    if (!boolSimulationMode) {
        MoveFocuser(p, false, false);
        if (boolOperationFailed) throw RunEnd{End::Abnormal};
    } else if (boolFocuserConnected) {
        CheckMovePosition(p, boolOperationFailed, false);
        if (boolOperationFailed) throw RunEnd{End::Abnormal};
        MoveFocuser(p, false, false);
        if (boolOperationFailed) throw RunEnd{End::Abnormal};
    } else {
        Main().txtFocuserPosition->SetText(QString::number(p));
        focuserlink::ShowOnJogWindow(QString::number(p));
    }
    PostFocusImages(MeanBestFocus, false);
}

void FocusRun::OnePostFocusImage() {
    if (Stopped()) throw RunEnd{End::Abnormal};
    // The star centre is held in unbinned chip units: X 1200 with bin 2 gives 600.
    float xc = X / camBin, yc = Y / camBin;
    CheckSubFrameWidthBeyondChipEdge(SubFrameWidth, camBin, xc, yc);
    starmeasure::DrawStarOnChip(X, Y, FluxNookRadius);
    starmeasure::StarImage image;
    // Rounding half to even: 600.5 becomes 600 and 601.5 becomes 602.
    const float xr = static_cast<float>(vb::RoundHalfEven(xc));
    const float yr = static_cast<float>(vb::RoundHalfEven(yc));
    auto exposeAndMeasure = [&](starmeasure::StarMeasurement& m) {
        camBinX(camBin);
        camBinY(camBin);
        ExposeSubFrame(Interval, xr, yr, SubFrameWidth, image);
        starmeasure::BrightestStar3(image, camBin, m);
        HFR = m.HFR;
        FluxNookRadius = m.FluxNookRadius;
        TotFlux = m.TotFlux;
        boolStarMeasureError = m.boolCannotMeasure;
    };
    starmeasure::StarMeasurement m;
    exposeAndMeasure(m);
    // A star off the sub-frame doubles the width once and exposes again; there is no second retry.
    if (m.boolOffFrame) {
        SubFrameWidth = focuscore::ScaledWidth(SubFrameWidth, 2);
        CheckSubFrameWidthBeyondChipEdge(SubFrameWidth, camBin, xc, yc);
        Log("Increasing frame width");
        exposeAndMeasure(m);
        if (Stopped()) throw RunEnd{End::Abnormal};
    }
    if (boolStarMeasureError) throw RunEnd{End::CannotMeasure};
    // The centre found in the sub-frame is turned back into chip units for the next image and the
    // log.
    X = focuscore::ChipCentreOfMeasurement(xr, SubFrameWidth, m.xCenter, camBin);
    Y = focuscore::ChipCentreOfMeasurement(yr, SubFrameWidth, m.yCenter, camBin);
    starmeasure::DrawStarOnChip(X, Y, FluxNookRadius);
    sngStarXCenter = X;
    sngStarYCenter = Y;
    sngHFR = HFR;
    if (boolSimulationMode) SimulatedHFR();
}

void FocusRun::PostFocusImages(double meanField, bool offset) {
    const int32_t images = focuscore::PostFocusImageCount(
        vb::CLng(vb::Val(Services().GetProfileValue("PostFocusImages", "1").toStdString())));
    double sum = 0;
    for (int32_t k = 1; k <= images; ++k) {
        OnePostFocusImage();
        sum += HFR;
        OutputPosition_HFR(meanField, HFR, TotFlux, X, Y, LogDataTitleHeaderAdded);
    }
    // The mean HFR over the post-focus images becomes the run's HFR and sngHFR.
    sngHFR = static_cast<float>(sum / images);
    HFR = sngHFR;
    boolVCurveSequenceDone = true;
    Log("Position = " + Fmt(meanField, "0") + "  Avg HFD = " +
        QString::fromStdString(focuscore::PadTo(vb::Format(2.0 * HFR, "0.00"), 5)));
    Main().lblMsg->SetCaption((offset ? " Half Flux Diameter = " : " Avg Half Flux Diameter = ") +
                              Fmt(2.0 * HFR, "0.00"));
    // Only the final-move images end a simulated run whose move failed; the offset images do not.
    if (!offset && boolSimulationMode && boolOperationFailed) throw RunEnd{End::Abnormal};
}

void FocusRun::Results() {
    frmMain& m = Main();
    const int32_t best = WholeSteps(MeanBestFocus);
    // The result is kept when the final HFR is at most half the maximum HFD, or when return is
    // disabled. With a maximum HFD of 10, an HFR of 5.0 passes and 5.1 fails.
    if (static_cast<float>(sngFocusRoutineMaxHFD / 2) >= HFR || !boolReturnToStartPosition) {
        boolSuppressVCurveRangeMessages = true;
        m.txtBestFocus->SetText(QString::number(best));
        boolSuppressVCurveRangeMessages = false;
        m.boolSystemChanged = true;
        if (m.optStart[2]->Value()) UpdateInitialFocusPosition();
        if (IsFormLoaded("frmVCurve")) SetVCurveCentre(best);
        Log("Focusing Completed");
        if (boolTemperatureAvailable) {
            QString line = QString::fromStdString(
                focuscore::TemperatureLogLine(sngStartTemperature, best, sngHFR, X, Y, TotFlux));
            AddToTempLog(line);
        }
        ShowForMessageTime("Focus completed");
        return;
    }
    const QString maxHFD = Fmt(sngFocusRoutineMaxHFD, "0.00");
    strMessage = "Final focus > max allowed HFD of " + maxHFD;
    Log(strMessage);
    // A refused result still goes on to FocusOffset and CommonEnd. The error flag only drops the
    // focus-time line and the camera flush.
    boolInternalError = true;
    if (!m.txtBestFocus->Text().isEmpty()) {
        Log("Moving to last focus position: " + m.txtBestFocus->Text());
        ShowForMessageTime("Final focus > max allowed" + kBr + "HFD of " + maxHFD + kBr +
                           "Moving to last focus position" + kBr + "of " + m.txtBestFocus->Text());
        ReturnFocusPosition(vb::CLng(MainNumber(m.txtBestFocus)));
    } else {
        Log("Could not move to start position, position not specified");
        ShowForMessageTime("Final focus > max allowed" + kBr + "HFD of " + maxHFD + kBr +
                           "Could not move to start position, position not specified");
    }
}

void FocusRun::FocusOffset() {
    if (!boolFocusOffsetEnable) return;
    frmMain& m = Main();
    const int32_t offset =
        vb::CLng(vb::Val(Services().GetProfileValue("FocusOffset", "0").toStdString()));
    // Compensation is off for the offset move only when the focuser program id is kOptecTcf.
    WithTcfCompensationOff(strFocuserProgID == kOptecTcf, [&] {
        // The offset is added to the position box: 5000 with an offset of -30 goes to 4970.
        const int32_t lngOffsetPosition = vb::CLng(MainNumber(m.txtFocuserPosition) + offset);
        Log("** Focus Offset enabled **");
        Log("Moving focuser " + QString::number(offset) + " steps to " +
            QString::number(lngOffsetPosition));
        MoveFocuser(lngOffsetPosition, false, false);
        PostFocusImages(lngOffsetPosition, true);
    });
}

void FocusRun::TcfOn() {
    TcfCompensationOn(FocusButtonWasClicked());
}

void FocusRun::ClearStartToken() {
    boolFocusAsyncIsStartingToken = false;
    DisarmFocusAsyncWatchdog();
}

void FocusRun::ReturnMove() {
    frmMain& m = Main();
    // Returns only when a previous best focus is in the box and returning is enabled.
    if (!m.txtBestFocus->Text().isEmpty() && boolReturnToStartPosition)
        ReturnFocusPosition(vb::CLng(MainNumber(m.txtBestFocus)));
}

void FocusRun::CommonEnd() {
    frmMain& m = Main();
    // Every end serves a pending asynchronous start, so its client is told the outcome.
    ClearStartToken();
    // The focus time and the camera flush follow only a run with no internal error that was not
    // cancelled in the countdown.
    if (!boolInternalError && !noFocusTimeLine)
        Log("Focus time = " +
            QString::number(focuscore::FocusTimeSeconds(dblStartTime, JulianDateNow())) + " sec");
    if (!boolInternalError && !noFocusTimeLine &&
        vb::Val(Services().GetProfileValue("FlushCamera", "0").toStdString()) == 1)
        FlushCamera();
    PaintFocusButtons(vb::vbButtonFace);
    TcfOn();
    // While a V-curve run is active, the Pause, Stop and action buttons are left as that run set
    // them.
    if (!IsFormLoaded("frmVCurve") || VCurveRunButtonIdle()) {
        DisablePauseStop();
        EnableActionButtons();
    }
    // Keeps the exposure the run ended with, which the find may have lengthened, before the box
    // gets the user's exposure back.
    dblFinalExposure = vb::Val(m.txtExposure->Text().toStdString());
    m.txtExposure->SetText(Fmt(sngExposure, "0.00"));
    PauseWithDoEvents();
    RestoreUnlessScripted(boolScriptedFocus);
    boolOperationRunning = boolAutofocusRunning = false;
}

void FocusRun::AbnormalEnd() {
    try {
        ReturnMove();
        // Set before CommonEnd so an abnormal end logs no focus time and does not flush the
        // camera.
        boolInternalError = true;
        CommonEnd();
    } catch (const std::exception& e) {
        ErrorEnd(vb::ErrorOfException(e));
    }
}

// Does the work of CommonEnd itself, plus the cannot-measure flag and the return move. It writes
// no focus time and does not flush the camera.
void FocusRun::CannotMeasureEnd() {
    frmMain& m = Main();
    try {
        ClearStartToken();
        Log("Can not measure HFD for this image");
        boolCannotMeasureHFD = true;
        ShowForMessageTime("Could not measure HFD");
        PaintFocusButtons(vb::vbButtonFace);
        ReturnMove();
        TcfOn();
        DisablePauseStop();
        EnableActionButtons();
        m.txtExposure->SetText(Fmt(sngExposure, "0.00"));
        PauseWithDoEvents();
        boolTargetStarFound = false;
        boolInternalError = true;
        RestoreUnlessScripted(boolScriptedFocus);
        boolOperationRunning = boolAutofocusRunning = false;
    } catch (const std::exception& e) {
        ErrorEnd(vb::ErrorOfException(e));
    }
}

void FocusRun::CameraFailureEnd() {
    ClearStartToken();
    strErrorMessage = "Failed to start camera!" + kBr + "Verify camera model in Imaging Software";
    Services().ShowPopupMessage(strErrorMessage, kCameraFailureSeconds);
    Log(strErrorMessage);
    boolInternalError = true;
    PaintFocusButtons(vb::vbButtonFace);
    TcfOn();
    DisablePauseStop();
    EnableActionButtons();
    boolTargetStarFound = false;
    RestoreUnlessScripted(boolScriptedFocus);
    boolOperationRunning = boolAutofocusRunning = false;
}

void FocusRun::ErrorEnd(const vb::VbError& e) {
    frmMain& m = Main();
    ClearStartToken();
    // An aborted exposure is reported first, then a Stop; only other errors get the device report
    // text.
    if (e.Number() == camera::kErrExposureAborted)
        strErrorMessage = "Camera Image Not Available";
    else if (Stopped())
        strErrorMessage = "Operation stopped";
    else
        strErrorMessage =
            QString::fromStdString(vb::DeviceErrorReportText(e, "frmMain sub CmdExpose"));
    ShowForMessageTime(strErrorMessage);
    Log(strErrorMessage);
    boolInternalError = true;
    // What is left of the end runs even when one of its steps fails in turn.
    TolerantStep([&] { ReturnMove(); });
    PaintFocusButtons(vb::vbButtonFace);
    TolerantStep([&] { TcfOn(); });
    TolerantStep([] { DisablePauseStop(); });
    TolerantStep([] { EnableActionButtons(); });
    boolTargetStarFound = false;
    m.txtExposure->SetText(Fmt(sngExposure, "0.00"));
    PauseWithDoEvents();
    RestoreUnlessScripted(boolScriptedFocus, true);
    boolOperationRunning = boolAutofocusRunning = false;
}

}  // namespace

void UpdatePosition(int32_t& NewPosition, int32_t PositionIncrement, bool& boolReturnFocusPos) {
    frmMain& m = Main();
    // A real focuser, or a connected one in simulation, moves from its live position. Only a
    // failed simulated move asks for the return move.
    if (!boolSimulationMode || boolFocuserConnected) {
        NewPosition = GetFocuserPosition() + PositionIncrement;
        MoveFocuser(NewPosition, false, false);
        if (boolSimulationMode && boolOperationFailed) boolReturnFocusPos = true;
        return;
    }
    // Without a focuser in simulation, the position box is the position. It is updated only when
    // the move did not fail.
    NewPosition = vb::CLng(MainNumber(m.txtFocuserPosition) + PositionIncrement);
    MoveFocuser(NewPosition, false, false);
    if (!boolOperationFailed) {
        m.txtFocuserPosition->SetText(QString::number(NewPosition));
        focuserlink::ShowOnJogWindow(QString::number(NewPosition));
    }
}

void OutputPosition_HFR(double MeanBestFocus, float HFR, int32_t TotFlux,
                        float xCenterStarInChipUnits, float yCenterStarInChipUnits,
                        bool& LogDataTitleHeaderAdded) {
    // The column header is logged once per run, since Start clears the flag.
    if (!LogDataTitleHeaderAdded) {
        Log(focuscore::kSampleHeader);
        LogDataTitleHeaderAdded = true;
    }
    // The logged position comes from the box only when simulating without a focuser.
    const int32_t position = (boolSimulationMode && !boolFocuserConnected)
                                 ? vb::CLng(MainNumber(Main().txtFocuserPosition))
                                 : GetFocuserPosition();
    strMessage = QString::fromStdString(focuscore::SampleLine(
        position, HFR, MeanBestFocus, xCenterStarInChipUnits, yCenterStarInChipUnits, TotFlux));
    Log(strMessage);
    if (boolSimulationMode && boolFocuserConnected)
        Main().lblMsg->SetCaption(" Half Flux Diameter = " + Fmt(2.0 * HFR, "0.00"));
}

void GetBestFocus(double FocusSlope, float HFR, double& BestFocus) {
    // The estimate uses the present position, the measured HFR, the halved slope and the PID box.
    const double p =
        boolSimulationMode ? MainNumber(Main().txtFocuserPosition) : GetFocuserPosition();
    BestFocus = focuscore::BestFocusEstimate(p, HFR, FocusSlope, MainNumber(Main().txtPosInt));
}

void CmdExpose() {
    // A fresh object per call, so no run's values carry into the next.
    FocusRun run;
    run.Execute();
}

void cmdExpose2_Click() {
    InitAcpLogging();
    CmdExpose();
}
