// The automatic V-curve run: find the end points of a range about the present position, set
// the window's range to them, press Run for an ordinary run that saves its result, adjust the
// main window's focus start to the new curve and press Focus. The guided procedures call it.

#include <QString>
#include <algorithm>
#include <optional>

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "platform/ascom/RoboFocus.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Controls.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ErrorOfException.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"
#include "vcurve/VCurveState.h"
#include "vcurve/WindowWalkHost.h"
#include "vcurve/core/AutoRun.h"
#include "vcurve/frmVCurve.h"

namespace {

// Runs the automatic V-curve sequence on the V-curve window, driven by a single method,
// AutoVcurve3, which works in numbered steps. It sets the run flags and leaves only Stop and Pause
// usable, then repeats end-point passes until one yields a branch slope. For a relative focuser it
// crosses focus to measure the far end. It then moves to the start end, fills the range fields,
// presses Run, checks the fit fields, tunes the main window's focus start and thresholds, and
// presses Focus. Non-success endings travel as exceptions: the tag types below carry a run to the
// shared stop path, and std::exception is reported first. Global flags such as boolVCurveRunning,
// boolOperationFailed and boolSuppressVCurveRangeMessages are the state shared with the rest of
// the program.
constexpr int kNoticeSeconds = 5;
// The minimum HFR change handed to the first end-point pass; each later pass gets whatever value
// minimumDeltaHFD holds by then.
constexpr double kStartingMinimumDeltaHFD = 2.0;

// The run's ends other than success.
struct StopPath {};
// Thrown when both end estimates land on one position. Its handler skips the error report, but the
// stop path after the handlers still runs.
struct EqualEstimates {};

// The walks' host for this run: every press it makes leaves the action buttons of all
// windows disabled, so the user cannot start an operation between two presses.
class AutoRunHost : public WindowWalkHost {
  public:
    using WindowWalkHost::WindowWalkHost;
    // Each override runs the base walk action and then switches the action buttons off again, so
    // they are off before the walk's next step.
    void SingleExpose() override {
        WindowWalkHost::SingleExpose();
        DisableActionButtons();
    }
    void FindStar() override {
        WindowWalkHost::FindStar();
        DisableActionButtons();
    }
    void FindStarWithoutDimStarDetection() override {
        WindowWalkHost::FindStarWithoutDimStarDetection();
        DisableActionButtons();
    }
    void FindStarAndExpose() override {
        WindowWalkHost::FindStarAndExpose();
        DisableActionButtons();
    }
};

// The line break put between the two lines of a popup message.
QString Nl() {
    return vb::kCrLf;
}

// Every notice of this run goes both to the log and to a timed popup.
void LogAndShow(const QString& text, int seconds) {
    Services().AddToLog(text);
    Services().ShowPopupMessage(text, seconds);
}

// Parses the box text with the program's format decimal separator rather than a fixed '.'.
double Number(const vb::VbTextBox* box) {
    return vb::CDblText(box->Text().toStdString(), vb::FormatDecimalSeparator());
}

// Does nothing when the window is not loaded or has no button of that name, so an absent frmMini
// is skipped quietly.
void EnableButton(const char* window, const char* name, bool enabled) {
    if (!vb::Forms::IsLoaded(window)) return;
    if (auto* b = vb::FindControl<vb::VbCommandButton>(vb::Forms::Find(window), name))
        b->SetEnabled(enabled);
}

}  // namespace

// Returns true untouched unless the RoboFocus is driven directly rather than through the MaxIm
// driver. It then copies the controller's backlash direction into the main window's In/Out option.
// It returns false, which ends the run on the stop path, when the focuser is not connected or no
// direction is set. Any other reply counts as success and changes nothing.
bool frmVCurve::TakeRoboFocusBacklashDirection() {
    if (!IsRoboFocusProgId() || UsesMaxImRoboFocusDriver()) return true;
    frmMain& m = vb::Form<frmMain>();
    switch (focuserlink::RoboFocusControl().getBacklashDirection()) {
        case ascom::kRoboFocusNotConnected:
            LogAndShow("RoboFocus not connected", kNoticeSeconds);
            return false;
        case ascom::kRoboFocusBacklashNotSet:
            Services().AddToLog("RoboFocus Backlash Direction not set");
            Services().ShowPopupMessage("Set RoboFocus Backlash Direction", kNoticeSeconds);
            return false;
        case ascom::kRoboFocusBacklashIn:
            m.optIn->SetValue(true);
            return true;
        case ascom::kRoboFocusBacklashOut:
            m.optOut->SetValue(true);
            return true;
        default:
            return true;
    }
}

void frmVCurve::AutoVcurve3() {
    AutoRunHost host(*this);
    frmMain& m = vb::Form<frmMain>();
    // Stays empty until step 4, so moveToStart does nothing when the run fails before a start
    // position is known.
    std::optional<int32_t> startPosition;
    // A snapshot of the stop counter; StopCountChanged(stops) reports a Stop press made after the
    // snapshot. The snapshot is taken again in step 1.
    uint32_t stops = lngStopCount;
    auto stopSeen = [&] { return Services().StopRequested() || StopCountChanged(stops); };
    auto moveToStart = [&] {
        if (startPosition) MoveFocuser(*startPosition, false, false);
    };
    // After every press: the action buttons stay disabled until the run ends.
    auto pressed = [] { DisableActionButtons(); };
    // An HFR that is not above zero (NaN included) means the star was lost. One search without
    // dim-star detection is tried before the run stops.
    auto checkStar = [&] {
        if (!(sngHFR > 0)) {
            host.FindStarWithoutDimStarDetection();
            if (!(sngHFR > 0)) {
                LogAndShow(QString(vcurve::kLostStarText), vcurve::kLostStarSeconds);
                throw StopPath{};
            }
        }
    };
    // Each crossing step exposes once at the new position and requires a star in the result.
    auto exposeAndCheck = [&] {
        PressSingleExpose();
        pressed();
        checkStar();
    };

    // The outer try catches failures raised by the clean-up code of the inner handlers and of the
    // stop path.
    try {
        try {
            // 1. Flags and the Stop and Pause buttons.
            boolVCurveRunImages = true;
            boolVCurveRunning = true;
            boolVCurveRunOK = false;
            Services().SetStopRequested(false);
            // Taken again after the stop request is cleared, so only a Stop pressed during this
            // run ends it.
            stops = lngStopCount;
            DisableActionButtons();
            // Stop and Pause are enabled on both full windows; frmMini gets only Stop.
            for (const char* name : {"cmdStop", "cmdPause"}) {
                EnableButton("frmVCurve", name, true);
                EnableButton("frmMain", name, true);
            }
            EnableButton("frmMini", "cmdStop", true);

            // 2. Comment, minimum HFR change, the focuser's limits.
            strProfileComment = "VCurve Wizard";
            double minimumDeltaHFD = kStartingMinimumDeltaHFD;
            // maxTravel and minTravel are read only in step 14, and maxIncrement only in step 9.
            const int32_t maxTravel = GetFocuserMaxTravel();
            const int32_t minTravel = GetFocuserMinTravel();
            const int32_t maxIncrement = GetFocuserMaxIncrement();

            // 3. Folders: a failure is only noted.
            if (strImageSavePath.isEmpty() || !boolImagePathOK) {
                SetImagePath(strImagePath);
                if (!boolImagePathOK) strErrorMessage = "Error in Image path!";
            }
            if (strLogFileName.isEmpty() || !boolLogPathOK) {
                OpenLogFile(strLogPath);
                if (!boolLogPathOK) strErrorMessage = "Error in Log path!";
            }
            Services().AddToLog("Starting Auto VCurve Sequence");

            // 4. Start position (and a RoboFocus focuser's direction).
            if (boolSimulationMode) {
                startPosition = GetFocuserCenterPosition();
                boolSuppressVCurveRangeMessages = true;
                txtCenter->SetText(QString::number(*startPosition));
                m.txtFocuserPosition->SetText(QString::number(*startPosition));
                if (IsFormLoaded("frmMoveFocuser"))
                    focuserlink::ShowOnJogWindow(m.txtFocuserPosition->Text());
                boolSuppressVCurveRangeMessages = false;
            } else {
                // A real RoboFocus needs a known backlash direction before any move. The start
                // position is read from the focuser itself.
                if (!TakeRoboFocusBacklashDirection()) throw StopPath{};
                m.optStart[2]->SetValue(true);
                startPosition = GetFocuserPosition();
            }

            // 5. A clean window; the user's camera settings.
            Services().AddToLog("** Beginning Auto VCurve run **");
            ClearFitDisplay();
            for (vb::VbTextBox* box : {txtHalfWidth, txtCenter, txtIncrement}) box->SetText("");
            // These camera settings are restored at success, in both inner handlers and on the
            // stop path, but not after a failure of the clean-up itself.
            GetImagingSoftwareSettings();

            // 6. End-point passes, until one finds a branch slope.
            int32_t left = 0, right = 0;
            double slope = 0;
            int64_t previousRange = 0;
            // Each pass fills left, right and slope, and a slope of 0 means no branch was found. A
            // failed pass, equal ends or a Stop are tested before the slope, so a Stop ends the
            // run even after a good pass. Otherwise DecidePass chooses between a smaller minimum
            // delta and a wider range, the choice is logged, and the next pass starts from the
            // left end.
            while (slope == 0) {
                vcurve::FindVCurveEndPoints(host, minimumDeltaHFD, left, right, slope);
                if (boolOperationFailed) throw StopPath{};
                if (left == right) {
                    Services().AddToLog("Error: LeftEndPointEstimate = RightEndPointEstimate");
                    Services().AddToLog("Terminating Wizard");
                    throw EqualEstimates{};
                }
                if (stopSeen()) throw StopPath{};
                if (slope != 0) break;
                const vcurve::PassDecision pass =
                    vcurve::DecidePass(left, right, previousRange, minimumDeltaHFD);
                if (pass.reduceDelta)
                    Services().AddToLog("Reducing Minimum Delta HFD to: " +
                                        QString::fromStdString(vb::Format(minimumDeltaHFD, "0.0")));
                else
                    Services().AddToLog(
                        "Increasing range of Focuser movement to: " +
                        QString::fromStdString(vb::Format(static_cast<double>(pass.range), "0")));
                MoveFocuser(left, false, false);
            }

            // 7. Pause and Stop.
            EnablePauseStop();

            // 8. A relative focuser crosses focus to its other end itself.
            if (!FocuserIsAbsolute()) {
                const bool out = m.optOut->Value();
                int32_t p = vcurve::CrossingFirstTarget(out ? right : left, sngHFR, slope);
                CheckIfExceedingMaxIncrement(p);
                exposeAndCheck();
                p = vcurve::CrossingSecondTarget(p, sngHFR, slope);
                CheckIfExceedingMaxIncrement(p);
                exposeAndCheck();
                const double startHFD =
                    vb::Val(iniGetData("Config", "WizardVCurveStartHFD", "40", strSystemIniFile)
                                .toStdString());
                p = vcurve::CrossingThirdTarget(p, startHFD, slope);
                CheckIfExceedingMaxIncrement(p);
                exposeAndCheck();
                (out ? left : right) = GetFocuserPosition();
            }

            // 9. To the run's start end, in chunks where it is far.
            {
                // The run starts from left when moving out and from right when moving in.
                // PrePosition may change start, and startPosition then follows it, so a later
                // moveToStart returns to the changed place. Any end other than Reached stops the
                // run.
                const int32_t target = m.optOut->Value() ? left : right;
                int32_t start = startPosition.value_or(0);
                const vcurve::PrePositionEnd end =
                    vcurve::PrePosition(host, target, maxIncrement, start);
                if (start != startPosition.value_or(0)) startPosition = start;
                if (end != vcurve::PrePositionEnd::Reached) throw StopPath{};
            }

            // 10. The range.
            boolSuppressVCurveRangeMessages = true;
            optCenterNHalfWidth->SetValue(true);
            txtCenter->SetText(QString::fromStdString(vcurve::AutoRangeCentreText(left, right)));
            txtHalfWidth->SetText(
                QString::fromStdString(vcurve::AutoRangeHalfWidthText(left, right)));
            const double steps = vb::CDblText(
                iniGetData("Config", "VcurveSteps", "30", strSystemIniFile).toStdString(),
                vb::FormatDecimalSeparator());
            txtIncrement->SetText(
                QString::number(vcurve::AutoRangeIncrement(Number(txtHalfWidth), steps)));
            if (boolControlsReady) {
                boolOperationFailed = false;
                boolVCurveSettingsChanged = true;
                UpdatePositionControl();
            }
            boolSuppressVCurveRangeMessages = false;
            Services().Pump();

            // 11.
            if (stopSeen()) throw StopPath{};

            // 12. The ordinary run over the range, which saves its result.
            cmdSaveProfileData->SetEnabled(true);
            Services().AddToLog("VCurve range has been determined!");
            Services().ShowPopupMessage("VCurve range" + Nl() + "has been determined!",
                                        kNoticeSeconds);
            WaitSeconds(kNoticeSeconds);
            PressRunVCurve();
            pressed();

            // 13. A run without figures has reported itself.
            if (txtLeftSlope->Text().isEmpty() || txtRightSlope->Text().isEmpty() ||
                txtPosIntDifference->Text().isEmpty()) {
                Services().AddToLog("VCurve measurement failed");
                throw StopPath{};
            }
            Services().Pump();

            // 14. The main window's focus start from the new curve.
            const double initial = Number(txtInitialFocusPosition);
            const double final = Number(txtFinalFocusPosition);
            const double centre = Number(txtCenter);
            // Positions below the fitted centre are evaluated on the left branch line; all others
            // use the right branch line.
            auto lineHFR = [&](double position) {
                const bool leftLine = centre > position;
                return vcurve::BranchLineHFR(
                    position, Number(leftLine ? txtLeftSlope : txtRightSlope),
                    Number(leftLine ? txtLeftPositionIntercept : txtRightPositionIntercept));
            };
            const float initialHFR = lineHFR(initial);
            const float finalHFR = lineHFR(final);
            // The row with the lowest HFR, searched from row 1 onward; its position becomes the
            // main window's focus start.
            const size_t minimumRow = vcurve::MinimumRowFromRow1(VCurveData);
            auto setStartPosition = [&] {
                m.txtInitFocusPosition->SetText(
                    QString::number(VCurveData.at(minimumRow).position));
            };
            // A run that does not span most of the travel only sets the start position. With an
            // absolute focuser, the HFD thresholds may also be lowered to 1.8 and 1.6 times the
            // lower end HFR: with a low of 5.0 they become 9.0 and 8.0, but only where the current
            // value is larger. A relative focuser spanning most of the travel keeps its start
            // position.
            if (!vcurve::RunSpansMostOfTravel(maxTravel, minTravel, initial, final)) {
                setStartPosition();
            } else if (FocuserIsAbsolute()) {
                const double low = std::min(initialHFR, finalHFR);
                if (1.8 * low < Number(m.txtInitialFocusHFD))
                    m.txtInitialFocusHFD->SetText(
                        QString::fromStdString(vb::Format(1.8 * low, "0.0")));
                if (1.6 * low < Number(m.txtNearFocusHFD))
                    m.txtNearFocusHFD->SetText(
                        QString::fromStdString(vb::Format(1.6 * low, "0.0")));
                setStartPosition();
            }
            // Both branches get the same point count, derived from the run's step count.
            lngLeftPoints = lngRightPoints =
                vcurve::AutoBranchPoints(vb::Val(txtNumSteps->Text().toStdString()));
            PauseWithDoEvents();
            Services().Pump();

            // 15.
            if (stopSeen()) throw StopPath{};

            // 16. Focus on the new curve.
            Services().Pump();
            Services().AddToLog("VCurve completed, starting AutoFocus");
            Services().ShowPopupMessage("VCurve completed" + Nl() + "Starting AutoFocus",
                                        kNoticeSeconds);
            WaitSeconds(kNoticeSeconds);
            // Only optStart[1] is selected before Focus is pressed.
            m.optStart[0]->SetValue(false);
            m.optStart[1]->SetValue(true);
            m.optStart[2]->SetValue(false);
            PressFocus();
            pressed();
            Services().AddToLog("Auto VCurve Sequence complete");
            Services().ShowPopupMessage("Auto VCurve" + Nl() + "Sequence complete", kNoticeSeconds);
            WaitSeconds(kNoticeSeconds);

            // 17. Success.
            boolVCurveRunOK = true;
            cmdStartVSequence->SetBackColor(vb::vbButtonFace);
            DisablePauseStop();
            cmdSaveProfileData->SetEnabled(true);
            boolOperationFailed = false;
            boolVCurveRunImages = false;
            boolVCurveRunning = false;
            RestoreImagingSoftwareSettings();
            EnableActionButtons();
            return;
        } catch (const EqualEstimates&) {
            // The error path's clean-up without its report.
            boolVCurveRunImages = boolVCurveRunOK = boolVCurveRunning = false;
            boolSuppressVCurveRangeMessages = false;
            moveToStart();
            RestoreImagingSoftwareSettings();
        } catch (const std::exception& failure) {
            const vb::VbError e = vb::ErrorOfException(failure);
            boolVCurveRunImages = boolVCurveRunOK = boolVCurveRunning = false;
            boolSuppressVCurveRangeMessages = false;
            if (e.Number() == vb::kErrObjectNotSet) {
                strErrorMessage = "Focuser link failed: Sub AutoVcurve";
                Services().AddToLog(strErrorMessage);
                Services().ShowPopupMessage("Focuser link failed" + Nl() + "Check System tab",
                                            Services().MessageDisplayTime());
            } else {
                strErrorMessage =
                    QString::fromStdString(vb::ErrorReportText(e, "frmVCurve Sub AutoVcurve3"));
                Services().AddToLog(strErrorMessage);
                Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
            }
            moveToStart();
            RestoreImagingSoftwareSettings();
        } catch (const StopPath&) {
        }

        // The stop path.
        boolVCurveRunOK = false;
        Services().AddToLog("Stopping Auto VCurve");
        DisablePauseStop();
        moveToStart();
        boolOperationFailed = true;
        boolVCurveRunImages = false;
        boolVCurveRunning = false;
        RestoreImagingSoftwareSettings();
        EnableActionButtons();
    } catch (const std::exception& failure) {
        const vb::VbError e = vb::ErrorOfException(failure);
        // A failure of the clean-up itself (the focuser or camera link lost on the way).
        boolVCurveRunImages = boolVCurveRunOK = boolVCurveRunning = false;
        boolSuppressVCurveRangeMessages = false;
        boolOperationFailed = true;
        strErrorMessage =
            QString::fromStdString(vb::ErrorReportText(e, "frmVCurve Sub AutoVcurve3"));
        Services().AddToLog(strErrorMessage);
        DisablePauseStop();
        EnableActionButtons();
    }
}
