// The earlier automatic V-curve run, which nothing calls: its own outward walk from the start
// position (doubling steps until the star reaches the near-focus size, then a fixed step until
// it reaches the start size), a straight line through the outer points for the range, the
// pressed manual run, a second record of its result and a focus run.

#include <QString>
#include <cmath>
#include <vector>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modFit.h"
#include "starmeasure/core/modHFR.h"
#include "vcurve/VCurveState.h"
#include "vcurve/core/AutoRun.h"
#include "vcurve/core/EarlierAutoRun.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"
#include "vcurve/modProfile.h"

namespace {

// How long each notice popup stays up, and how long the run waits after each announcement before
// going on.
constexpr int kNoticeSeconds = 5;
// A first exposure whose HFR is above this ends the run, because the walk needs a star near focus
// to start from; for example, an HFR of 5 is refused.
constexpr float kLargestStartHFR = 4;
constexpr int32_t kLineColor = 0xFF0000;
// The smallest number of outer points, those with an HFR at or above the near-focus radius, that
// the straight-line fit will accept.
constexpr int kMinLinePoints = 3;

// These are exit tags. Throwing NormalEnd reaches the tidy-up that resets the buttons and flags
// and returns. Throwing AbnormalEnd skips to the "Stopping" block, which sets boolOperationFailed.
struct AbnormalEnd {};
struct NormalEnd {};

QString Nl() {
    return vb::kCrLf;
}

// Sends one text to both the log and a popup, using the same notice time as the other
// announcements.
void LogAndShow(const QString& text) {
    Services().AddToLog(text);
    Services().ShowPopupMessage(text, kNoticeSeconds);
}

// Does nothing when the window is not loaded or has no button of that name, so closed windows can
// be passed freely.
void EnableButton(const char* window, const char* name, bool enabled) {
    if (!vb::Forms::IsLoaded(window)) return;
    if (auto* b = vb::FindControl<vb::VbCommandButton>(vb::Forms::Find(window), name))
        b->SetEnabled(enabled);
}

// Reads a key from the Config section of the system ini file and converts it with Val; the default
// text is used when the key is absent.
double ConfigNumber(const char* key, const char* defaultText) {
    return vb::Val(iniGetData("Config", key, defaultText, strSystemIniFile).toStdString());
}

}  // namespace

// The inner try sorts each end into normal, abnormal or error handling. The outer try catches only
// VbErrors thrown while those ends run.
void frmVCurve::AutoVcurve() {
    frmMain& m = vb::Form<frmMain>();
    // Polled between steps so that a Stop press takes effect at the next check, not in the middle
    // of a move.
    auto stopped = [] { return Services().StopRequested(); };
    auto stopButtons = [](bool enabled) {
        EnableButton("frmVCurve", "cmdStop", enabled);
        EnableButton("frmMain", "cmdStop", enabled);
        EnableButton("frmMini", "cmdStop", enabled);
    };
    try {
        try {
            // 1.-2. Start, folders.
            boolVCurveRunImages = true;
            boolVCurveRunning = true;
            // Clears any stale stop request before the stop buttons are enabled; otherwise the
            // first check would end the run at once.
            Services().SetStopRequested(false);
            stopButtons(true);
            EnableButton("frmVCurve", "cmdPause", true);
            EnableButton("frmMain", "cmdPause", true);
            strProfileComment = "VCurve Wizard";
            // A bad image or log path only records an error message here; the run still goes on.
            if (strImagePath.isEmpty() || !boolImagePathOK) {
                SetImagePath(strImagePath);
                if (!boolImagePathOK) strErrorMessage = "Error in Image path!";
            }
            if (strLogFileName.isEmpty() || !boolLogPathOK) {
                OpenLogFile(strLogPath);
                if (!boolLogPathOK) strErrorMessage = "Error in Log path!";
            }
            Services().AddToLog("Starting Auto VCurve Sequence");

            // 3. Start position.
            int32_t start = 0;
            // In simulation the run starts at the focuser's centre position. Otherwise it needs
            // the backlash direction first, selects the third start option and starts from the
            // actual focuser position.
            if (boolSimulationMode) {
                start = GetFocuserCenterPosition();
                txtCenter->SetText(QString::number(start));
            } else {
                if (!TakeRoboFocusBacklashDirection()) throw AbnormalEnd{};
                m.optStart[2]->SetValue(true);
                start = GetFocuserPosition();
            }

            // 4. A clean window.
            Services().AddToLog("** Beginning Auto VCurve run **");
            ClearFitDisplay();
            vcurve::EarlierWalk walk;
            // +1 when "out" is selected, -1 otherwise; this sign is applied to every step of the
            // walk.
            walk.direction = m.optOut->Value() ? 1 : -1;
            // One slot for the first exposure, which is filled once the star has passed the checks
            // below.
            vcurve::VCurvePoints points(1);
            // Saving stays off until the range is known; it is enabled again at step 15 and at the
            // normal end.
            cmdSaveProfileData->SetEnabled(false);

            // 5.-6. The first exposure: a star, and one near focus.
            if (stopped()) throw NormalEnd{};
            m.SSTab1->setCurrentIndex(0);
            GetImagingSoftwareSettings();
            PressSingleExpose();
            Services().Pump();
            if (stopped()) throw NormalEnd{};
            // Written as !(sngHFR > 0) so that zero, negative and NaN values all count as no star.
            // Find Star is tried once before the run gives up.
            if (!(sngHFR > 0)) {
                PressFindStar();
                Services().Pump();
            }
            if (!(sngHFR > 0)) {
                LogAndShow(vcurve::kLostStarText);
                throw AbnormalEnd{};
            }
            if (sngHFR > kLargestStartHFR) {
                LogAndShow("Star is not sufficiently focused or is saturated");
                Services().ShowPopupMessage("Re-focus star and Start Again", kNoticeSeconds);
                throw AbnormalEnd{};
            }

            // 7. The walk's limits and its first point.
            walk.maxTravel = GetFocuserMaxTravel();
            walk.minTravel = GetFocuserMinTravel();
            walk.maxStep = vcurve::EarlierWalkMaxStep(walk.maxTravel);
            points[0] = {start, sngHFR};
            int32_t target = start;
            // PlotAutoVCurve sets these ranges on every measurement; the fitted line is later
            // drawn between the position extremes.
            double minPosition = 0, maxPosition = 0, minHFR = 0, maxHFR = 0;

            // Move, expose, append and plot (steps 8.6 to 8.8).
            auto measure = [&] {
                MoveFocuser(target, false, false);
                if (stopped() || boolOperationFailed) throw AbnormalEnd{};
                PressSingleExpose();
                if (boolSimulationMode) {
                    SimulateHFR(target, start);
                    Services().AddToLog("Single Exposure HFD: " +
                                        PadString(QString::fromStdString(vb::Format(
                                                      2 * static_cast<double>(sngHFR), "0.00")),
                                                  5) +
                                        " @ " + QString::number(GetFocuserPosition()));
                } else if (!(sngHFR > 0)) {
                    LogAndShow(vcurve::kLostStarText);
                    throw AbnormalEnd{};
                }
                points.push_back({target, sngHFR});
                if (stopped()) throw AbnormalEnd{};
                PlotAutoVCurve(points, minPosition, maxPosition, minHFR, maxHFR);
            };

            // 8. First phase: doubling steps until the near-focus size.
            const float nearRadius = static_cast<float>(ConfigNumber("NearFocusHFD", "10") / 2);
            bool walkEnded = false;
            do {
                if (stopped()) throw AbnormalEnd{};
                // Doubles the magnitude of the last step and gives it the walk's sign, so a step
                // of 25 becomes 50 and then 100 in the walk's direction.
                walk.step = std::fabs(2.0 * walk.step) * walk.direction;
                const int32_t previous = target;
                target = vcurve::EarlierWalkNextTarget(walk, target);
                // A refused target is reverted and the failure flag cleared. The first phase then
                // ends without a measurement, and walkEnded makes the run skip the second phase.
                CheckMovePosition(target, boolOperationFailed, true);
                if (boolOperationFailed) {
                    target = previous;
                    boolOperationFailed = false;
                    walkEnded = true;
                    break;
                }
                measure();
            } while (nearRadius > sngHFR);

            // 9. Second phase: a fixed step until the start size.
            if (!walkEnded) {
                // At least two points exist here: without walkEnded, the loop only ends after a
                // measure() has appended one.
                const size_t last = points.size() - 1;
                // The fixed step is derived from the last two points, the last doubling step's
                // positions and HFRs.
                walk.step =
                    vcurve::EarlierWalkFixedStep(points[last - 1].position, points[last - 1].hfr,
                                                 points[last].position, points[last].hfr);
                // Counts the points added in this phase from the first phase's last index.
                const size_t m0 = last;
                const float startRadius =
                    static_cast<float>(ConfigNumber("WizardVCurveStartHFD", "40") / 2);
                for (;;) {
                    const size_t mNow = points.size() - 1;
                    // Stops only when the star has reached the start radius and this phase has
                    // added at least three points. The default start HFD of 40 gives a radius of
                    // 20.
                    if (sngHFR >= startRadius && mNow - m0 >= 3) break;
                    if (stopped()) throw AbnormalEnd{};
                    target = vcurve::EarlierWalkNextTarget(walk, target);
                    // Once this phase has added two points, an absolute focuser's target is
                    // clamped to its travel limits and the walk stops there without measuring. The
                    // clamped target then feeds the range calculation.
                    if (FocuserIsAbsolute() && mNow - m0 >= 2) {
                        if (target > walk.maxTravel) {
                            target = walk.maxTravel;
                            break;
                        }
                        if (target < walk.minTravel) {
                            target = walk.minTravel;
                            break;
                        }
                    }
                    measure();
                }
            }

            // 11. The outer points.
            if (stopped()) throw AbnormalEnd{};
            // Points from index 1, as the fit reads them.
            std::vector<double> x{0.0}, y{0.0};
            for (const vcurve::VCurvePoint& p : points) {
                // Keeps only points at or beyond the near-focus radius, the steep outer part of
                // the walked branch. Points closer to focus would bend the line.
                if (p.hfr >= nearRadius) {
                    x.push_back(p.position);
                    y.push_back(p.hfr);
                }
            }
            // For example, two outer points log "NPTS = 2" and end the run, since kMinLinePoints
            // is 3.
            if (x.size() - 1 < static_cast<size_t>(kMinLinePoints)) {
                Services().AddToLog("Insufficient number of Auto VCurve points; NPTS = " +
                                    QString::number(x.size() - 1));
                throw AbnormalEnd{};
            }

            // 12. Their line.
            std::vector<double> c;
            double sigma = 0;
            bool refused = false;
            // A degree-1 fit. c[1] is read as the intercept and c[2] as the slope in HFR per step;
            // a refused fit becomes a VbError for the error handler.
            starmeasure::PolynomialFitXY(static_cast<int32_t>(x.size()) - 1, x, y, 1, c, sigma,
                                         refused);
            if (refused) vb::RaiseRuntimeError(vb::kErrInvalidCall);
            const double a = c[1], b = c[2];
            picVCurve->SetForeColor(kLineColor);
            DrawLineOnVCurve(minPosition, a + b * minPosition, maxPosition, a + b * maxPosition);
            // A zero slope gives no position at which the HFR changes, so no range can be derived
            // from the line.
            if (b == 0) {
                LogAndShow("HFD is not changing with position");
                throw AbnormalEnd{};
            }

            // 13.-14. The range.
            const vcurve::EarlierRange range =
                vcurve::EarlierRangeEnds(a, b, ConfigNumber("WizardVCurveStartHFD", "40"),
                                         m.optOut->Value(), target, walk.maxTravel, walk.minTravel);
            optCenterNHalfWidth->SetValue(true);
            txtCenter->SetText(
                QString::fromStdString(vcurve::AutoRangeCentreText(range.lower, range.upper)));
            txtHalfWidth->SetText(
                QString::fromStdString(vcurve::AutoRangeHalfWidthText(range.lower, range.upper)));
            // The increment comes from the half-width just written to its box and the VcurveSteps
            // setting (default 30), then adjusted for the focuser's ProgID.
            const int32_t increment = vcurve::EarlierRunIncrement(
                vcurve::AutoRangeIncrement(vb::Val(txtHalfWidth->Text().toStdString()),
                                           ConfigNumber("VcurveSteps", "30")),
                strFocuserProgID.toStdString());
            txtIncrement->SetText(QString::number(increment));
            Services().Pump();
            if (stopped()) throw AbnormalEnd{};

            // 15. The manual run over the range.
            cmdSaveProfileData->SetEnabled(true);
            Services().AddToLog("VCurve slope has been determined!");
            Services().ShowPopupMessage("VCurve slope" + Nl() + "has been determined!",
                                        kNoticeSeconds);
            WaitSeconds(kNoticeSeconds);
            // The manual run uses the centre, half-width and increment set above.
            PressRunVCurve();

            // 16.-17. A second record, the profile and the main window's figures.
            if (txtLeftSlope->Text().isEmpty() || txtRightSlope->Text().isEmpty() ||
                txtPosIntDifference->Text().isEmpty()) {
                Services().AddToLog("VCurve measurement failed");
                throw AbnormalEnd{};
            }
            Services().Pump();
            lngLeftPoints = lngRightPoints =
                vcurve::AutoBranchPoints(vb::Val(txtNumSteps->Text().toStdString()));
            PauseWithDoEvents();
            SaveProfileData();
            // frmProfile is unloaded and shown again so that it reflects the profile just saved.
            if (IsFormLoaded("frmProfile")) {
                vb::Form<frmProfile>().Unload();
                PauseWithDoEvents();
                vb::Form<frmProfile>().Show();
            }
            QStringList header, records;
            // Averages the slopes and PID of every stored record into the main window's boxes,
            // then saves the system data with those values.
            ReadSystemFileData(header, records);
            vcurve::ProfileMeans means;
            GetMeanSlope(records, means);
            m.txtLeftSlope->SetText(
                QString::fromStdString(vb::Format(means.leftSlope, "#0.000000")));
            m.txtRightSlope->SetText(
                QString::fromStdString(vb::Format(means.rightSlope, "#0.000000")));
            m.txtPosInt->SetText(QString::fromStdString(vb::Format(means.pid, "#0.00")));
            PauseWithDoEvents();
            SaveSystemData(strSystemPath, strSystemFileName);
            Services().Pump();
            if (stopped()) throw AbnormalEnd{};

            // 18. The focus run's start where the walked branch reaches the start HFD.
            const bool out = m.optOut->Value();
            const double slope =
                vb::Val((out ? txtLeftSlope : txtRightSlope)->Text().toStdString());
            const double intercept = vb::Val(
                (out ? txtLeftPositionIntercept : txtRightPositionIntercept)->Text().toStdString());
            m.txtInitFocusPosition->SetText(QString::number(static_cast<int64_t>(
                vb::Int(intercept +
                        vb::Divide(vb::Val(m.txtInitialFocusHFD->Text().toStdString()), slope)))));

            // 19. Focus.
            Services().Pump();
            Services().AddToLog("VCurve completed, starting AutoFocus");
            Services().ShowPopupMessage("VCurve completed" + Nl() + "Starting AutoFocus",
                                        kNoticeSeconds);
            WaitSeconds(kNoticeSeconds);
            // Selects the second start option for the focus run, replacing the third option chosen
            // at the start.
            m.optStart[0]->SetValue(false);
            m.optStart[1]->SetValue(true);
            m.optStart[2]->SetValue(false);
            PressFocus();
            Services().AddToLog("Auto VCurve Sequence complete");
            Services().ShowPopupMessage("Auto VCurve" + Nl() + "Sequence complete", kNoticeSeconds);
            WaitSeconds(kNoticeSeconds);
            // Success also leaves through NormalEnd so that one block does all the tidy-up.
            throw NormalEnd{};
        } catch (const NormalEnd&) {
            // 20.
            cmdStartVSequence->SetBackColor(vb::vbButtonFace);
            stopButtons(false);
            EnableButton("frmVCurve", "cmdPause", false);
            EnableButton("frmMain", "cmdPause", false);
            cmdSaveProfileData->SetEnabled(true);
            boolOperationFailed = false;
            boolVCurveRunImages = false;
            boolVCurveRunning = false;
            RestoreImagingSoftwareSettings();
            return;
        } catch (const AbnormalEnd&) {
        } catch (const vb::VbError& e) {
            boolVCurveRunImages = false;
            if (e.Number() == vb::kErrObjectNotSet) {
                strErrorMessage = "Focuser link failed: Sub AutoVcurve";
                Services().AddToLog(strErrorMessage);
                Services().ShowPopupMessage("Focuser link failed" + Nl() + "Check System tab",
                                            Services().MessageDisplayTime());
            } else {
                strErrorMessage =
                    QString::fromStdString(vb::ErrorReportText(e, "frmVCurve Sub AutoVcurve"));
                Services().AddToLog(strErrorMessage);
                Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
            }
            RestoreImagingSoftwareSettings();
        }
        // 21. Abnormal end.
        Services().AddToLog("Stopping Auto VCurve");
        stopButtons(false);
        boolOperationFailed = true;
        boolVCurveRunImages = false;
        boolVCurveRunning = false;
        RestoreImagingSoftwareSettings();
    } catch (const vb::VbError& e) {
        // A failure of the ends themselves (the camera link lost).
        boolOperationFailed = true;
        boolVCurveRunImages = false;
        boolVCurveRunning = false;
        Services().AddToLog(
            QString::fromStdString(vb::ErrorReportText(e, "frmVCurve Sub AutoVcurve")));
    }
}
