// The manual V-curve run: the Run button and its repeats, one run from its checks to the saved
// record, the checks of the entries, and the window's Stop, Pause and hidden Exit buttons.
// The run lives inside the Run button's click and lets messages run in its waits, so Stop
// and Pause are served while it steps the focuser.

#include <QTabWidget>
#include <optional>
#include <vector>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "devices/focuser_telescope/RoboFocusConfig.h"
#include "focus/FocusState.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Controls.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ErrorOfException.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"
#include "vcurve/VCurveFocuser.h"
#include "vcurve/VCurveState.h"
#include "vcurve/core/ManualRun.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"

namespace {

constexpr int kRefusalSeconds = 5;
constexpr int kCheckFailureSeconds = 5;
constexpr int kSavedMessageSeconds = 5;
// The travel a simulated focuser is checked against.
constexpr int32_t kSimulatedMaxTravel = 64000, kSimulatedMinTravel = 1;
constexpr int16_t kMaxImVersionWithCameraLink = 5;

// How a run ends when it does not reach its fit.
enum class RunEnd {
    Abnormal,       // stop, failed move, no star, a failed fit: reported
    Silent,         // the star search failed during the preparations: already reported
    CameraFailure,  // the camera is not linked: reported, its settings were not saved yet
};
struct RunEndSignal {
    RunEnd end;
};

// A failed check of the entries; its text is in strErrorMessage.
struct CheckFailed {};

QString Nl() {
    return vb::kCrLf;
}

template <typename T>
T* MainControl(const char* name) {
    return vb::FindControl<T>(vb::Forms::Find("frmMain"), name);
}

QString MainText(const char* name) {
    auto* box = MainControl<vb::VbTextBox>(name);
    return box ? box->Text() : QString();
}

bool MainOption(const char* name) {
    auto* option = MainControl<vb::VbOptionButton>(name);
    return option && option->Value();
}

// A field's text as a number; a text that is not one raises Type mismatch.
double Number(const vb::VbTextBox* box) {
    return vb::CDblText(box->Text().toStdString(), vb::FormatDecimalSeparator());
}
int32_t Whole(const vb::VbTextBox* box) {
    return vb::CLng(Number(box));
}
bool IsNumber(const vb::VbTextBox* box) {
    return vb::IsNumericText(box->Text().toStdString(), vb::FormatDecimalSeparator());
}

void ShowForMessageTime(const QString& text) {
    Services().ShowPopupMessage(text, Services().MessageDisplayTime());
}

// The focuser position as the step lines show it: the focuser's own while it is connected,
// else the main window's position box.
QString PositionText() {
    if (VCurveFocuser().FocuserConnected())
        return QString::number(VCurveFocuser().GetFocuserPosition());
    return MainText("txtFocuserPosition");
}

QString HFDText(float hfr) {
    return QString::fromStdString(vb::Format(2 * static_cast<double>(hfr), "0.00"));
}

bool TCFCompensationHandled(const frmVCurve& f) {
    return f.RunWasClicked() && strFocuserProgID == kOptecFocuserProgId;
}

}  // namespace

// ---- Run and its repeats ----

void frmVCurve::cmdStartVSequence_Click() {
    Services().SetStopRequested(false);
    // The Save of a finished run clears the stop flag; the count keeps a Stop pressed
    // while the fit was drawn.
    const uint32_t stops = lngStopCount;
    const int16_t repeats =
        vcurve::RepeatCount(txtRepeatCount->Text().toStdString(), vb::FormatDecimalSeparator());
    for (int16_t k = 1; k <= repeats; ++k) {
        if (Services().StopRequested() || StopCountChanged(stops)) break;
        StartVSequence();
    }
}

bool frmVCurve::RunWasClicked() const {
    return !boolVCurveRunning;
}

void frmVCurve::ResetFormButtons() {
    cmdStartVSequence->SetBackColor(vb::vbButtonFace);
    DisablePauseStop();
    EnableActionButtons();
    cmdSaveProfileData->SetEnabled(false);
    cmdResiduals->SetEnabled(false);
    cmdAutoResiduals->SetEnabled(false);
}

void frmVCurve::StartVSequence() {
    // 1. The outcome is a failure until the run succeeds.
    boolVCurveRunOK = false;

    // 2. Refusals: no steps, or positions that do not fit the table or never end.
    auto refuse = [](const QString& first, const QString& second) {
        Services().AddToLog(first);
        Services().AddToLog(second);
        Services().ShowPopupMessage(" " + first + " " + Nl() + Nl() + second, kRefusalSeconds);
        boolScriptedRunVCurve = false;
    };
    if (vb::Val(txtNumSteps->Text().toStdString()) == 0) {
        refuse("VCurve Steps = 0", "Decrease Step Increment");
        return;
    }
    // Fields that are not numbers are left to the checks and the run's error exit.
    if (IsNumber(txtInitialFocusPosition) && IsNumber(txtFinalFocusPosition) &&
        IsNumber(txtIncrement)) {
        try {
            const int16_t n = vcurve::VCurveTableSize(txtIncrement->Text().toStdString(),
                                                      txtNumSteps->Text().toStdString());
            if (!vcurve::StepPositions(Whole(txtInitialFocusPosition), Whole(txtFinalFocusPosition),
                                       Whole(txtIncrement), static_cast<size_t>(n) + 1)) {
                refuse("VCurve Steps do not match range", "Check Step Increment");
                return;
            }
        } catch (const vb::VbError&) {
            // Out of range: the run's own arithmetic reports it.
        }
    }

    bool cameraSettingsSaved = false;
    uint32_t stops = lngStopCount;
    auto stopSeen = [&] { return Services().StopRequested() || StopCountChanged(stops); };
    try {
        // 3. Preparation.
        vcurve::ClearBadVCurvePositions(BadVCurvePositions);
        strProfileComment.clear();
        cmdStartVSequence->SetBackColor(vb::kBusyColor);
        cmdSaveProfileData->SetEnabled(false);
        boolOperationFailed = false;

        // 4. Checks.
        bool ok = false;
        ValidateVCurveInputs(ok);
        if (!ok || !boolVCurveInputsOK) {
            ResetFormButtons();
            boolScriptedRunVCurve = false;
            return;
        }

        // 5. Set-up.
        boolVCurveRunImages = true;
        CompareInOut();
        Services().SetStopRequested(false);
        stops = lngStopCount;
        EnablePauseStop();
        DisableActionButtons();
        if (auto* main = vb::Forms::Find("frmMain"))
            if (auto* tabs = main->findChild<QTabWidget*>("SSTab1")) tabs->setCurrentIndex(0);

        // 6. Convergence off for the run.
        boolConvergenceWasOn = vb::CBoolText(
            iniGetData("Config", "FocusConvergenceEnable", "0", strSystemIniFile).toStdString());
        if (boolConvergenceWasOn)
            iniPutData("Config", "FocusConvergenceEnable", "0", strSystemIniFile);

        // 7. The Optec TCF's own temperature compensation off.
        if (TCFCompensationHandled(*this)) {
            boolTCFTempCompOff = true;
            VCurveFocuser().FocuserTempCompOff();
        }

        // 8. A result on screen that was not saved.
        if (!txtLeftSlope->Text().isEmpty() && !txtRightSlope->Text().isEmpty() &&
            !boolVCurveDataSaved) {
            int16_t answer = 0;
            AskYesNo("Save VCurve data" + Nl() + "before continuing?", answer);
            if (answer == 1)
                SaveProfileData();
            else
                boolVCurveDataSaved = false;
        }

        // 9. Clear the display.
        ClearFitDisplay();

        // 10. Retry settings.
        const int16_t attempts = vb::CIntText(
            iniGetData("User", "FocusRoutineFailAttempts", "3", strSystemIniFile).toStdString());
        const int32_t delay = vb::CLngText(
            iniGetData("User", "FocusRoutineFailTimer", "5", strSystemIniFile).toStdString());

        // 11. A message time.
        if (auto* time = MainControl<vb::VbTextBox>("txtMsgDisplayTime");
            time && time->Text().isEmpty())
            time->SetText("0");

        // 12. The position as the run begins.
        Services().AddToLog("** Beginning VCurve run **");
        if (auto* position = MainControl<vb::VbTextBox>("txtFocuserPosition")) {
            position->SetText(QString::number(VCurveFocuser().GetFocuserPosition()));
            focuserlink::ShowOnJogWindow(position->Text());
        }

        // 13. Camera.
        intCameraFilter = GetMaxImFilter();
        if (!boolSimulationMode) {
            const bool inspectVisible = MaxImInspectWindowIsVisible();
            if (GetMaxImVersion() < kMaxImVersionWithCameraLink) camLinkEnabled(true);
            if (inspectVisible) SelectMaxImCCDTab4();
            if (!camLinkEnabled()) {
                strErrorMessage =
                    "Failed to start camera!" + Nl() + "Verify camera model in Imaging Software";
                ShowForMessageTime(strErrorMessage);
                Services().AddToLog(strErrorMessage);
                throw RunEndSignal{RunEnd::CameraFailure};
            }
        }

        // 14. The user's camera settings, unless program code pressed Run.
        if (!boolScriptedRunVCurve) {
            GetImagingSoftwareSettings();
            cameraSettingsSaved = true;
        }

        // 15. A star to measure.
        if (sngStarXCenter == 0 && sngStarYCenter == 0) {
            PressFindStar();
            if (boolOperationFailed) throw RunEndSignal{RunEnd::Silent};
        }

        // 16. The star at the initial position.
        Services().AddToLog("Star Centering Exposure");
        const int32_t initial = Whole(txtInitialFocusPosition);
        MoveFocuser(initial, false, false);
        if (stopSeen() || boolOperationFailed) throw RunEndSignal{RunEnd::Abnormal};
        if (!boolSimulationMode) {
            PressSingleExpose();
            Services().Pump();
            if (stopSeen()) throw RunEndSignal{RunEnd::Abnormal};
            if (!(sngHFR > 0) || !boolStarFound) {
                PressFindStar();
                Services().Pump();
                if (!(sngHFR > 0)) throw RunEndSignal{RunEnd::Abnormal};
            }
        }

        // 17. Start, with the temperature.
        Services().AddToLog("Start VCurve Sequence");
        const float temperature = GetFocuserTemperature();
        if (boolTemperatureAvailable)
            Services().AddToLog("Temperature = " + QString::fromStdString(vb::Format(
                                                       static_cast<double>(temperature), "##0.0")));

        // 18. The point table.
        const int32_t final = Whole(txtFinalFocusPosition);
        const int32_t increment = Whole(txtIncrement);
        const int16_t n = vcurve::VCurveTableSize(txtIncrement->Text().toStdString(),
                                                  txtNumSteps->Text().toStdString());
        VCurveData = vcurve::InitialVCurveTable(initial, increment, n);

        // 19. Images per step.
        const int16_t images = vb::CIntText(txtImages_Step->Text().toStdString());
        const std::optional<std::vector<int32_t>> positions =
            vcurve::StepPositions(initial, final, increment, VCurveData.size());
        if (!positions) throw RunEndSignal{RunEnd::Abnormal};

        // 20. The steps.
        double minPosition = 0, maxPosition = 0;
        size_t i = 0;
        for (const int32_t p : *positions) {
            boolOperationFailed = false;
            if (stopSeen()) throw RunEndSignal{RunEnd::Abnormal};
            MoveFocuser(p, false, false);
            if (stopSeen() || boolOperationFailed) throw RunEndSignal{RunEnd::Abnormal};

            float sum = 0;
            if (boolSimulationMode) {
                const int32_t centre = Whole(txtCenter);
                for (int16_t k = 0; k < images; ++k) {
                    SimulateHFR(p, centre);
                    sum += sngHFR;
                    Services().AddToLog("Single Exposure HFD: " + HFDText(sngHFR) + " @ " +
                                        PositionText());
                }
                sngHFR = vcurve::StepMeanHFR(sum, images);
                if (images > 1)
                    Services().AddToLog("Avg Single Exposure HFD: " + HFDText(sngHFR) + " @ " +
                                        PositionText());
            } else {
                for (int16_t k = 0; k < images; ++k) {
                    PressSingleExpose();
                    if (!boolStarFound) {
                        // At least one retry, whatever the attempts setting says.
                        int16_t a = 0;
                        do {
                            ShowForMessageTime("Single image failed!" + Nl() + "Starting attempt " +
                                               QString::number(a + 1) + " of " +
                                               QString::number(attempts) + Nl() +
                                               "(Delay = " + QString::number(delay) + " sec)");
                            WaitSeconds(delay);
                            if (stopSeen()) throw RunEndSignal{RunEnd::Abnormal};
                            PressSingleExpose();
                            ++a;
                        } while (!(a >= attempts || boolStarFound));
                        if (!boolStarFound) throw RunEndSignal{RunEnd::Abnormal};
                    }
                    sum += sngHFR;
                }
                sngHFR = vcurve::StepMeanHFR(sum, images);
                if (images > 1)
                    Services().AddToLog("Avg Single Exposure HFD: " + HFDText(sngHFR) + " @ " +
                                        QString::number(VCurveFocuser().GetFocuserPosition()));
            }

            VCurveData[i] = {p, sngHFR};
            double minHFR = sngPlotMinHFR, maxHFR = sngPlotMaxHFR;
            PlotVCurve(VCurveData, minPosition, maxPosition, minHFR, maxHFR);
            sngPlotMinHFR = static_cast<float>(minHFR);
            sngPlotMaxHFR = static_cast<float>(maxHFR);
            ++i;
            if (stopSeen()) throw RunEndSignal{RunEnd::Abnormal};
        }

        // ---- Successful end ----
        // 1.-2. Convergence back on; the images are taken.
        if (boolConvergenceWasOn)
            iniPutData("Config", "FocusConvergenceEnable", "1", strSystemIniFile);
        boolVCurveRunImages = false;
        boolVCurveRunOK = true;

        // 3. The fit's HFD limits.
        txtHFDLowLimit->SetText(
            QString::fromStdString(vb::Format(2 * static_cast<double>(sngPlotMinHFR), "0.0")));
        txtLowHFDLimit->SetText(QString::fromStdString(vb::Format(0.0001, "0.0000")));
        txtHighHFDLimit->SetText("999999");

        // 4. Fit. A fit that failed, or left a figure out, is not a result.
        boolOperationFailed = false;
        UpdateFitLines2();
        bool fitted = !boolOperationFailed;
        for (const vb::VbTextBox* box :
             {txtLeftSlope, txtRightSlope, txtLeftPositionIntercept, txtRightPositionIntercept,
              txtFocusPosition, txtPosIntDifference})
            fitted = fitted && !box->Text().isEmpty();
        if (!fitted) throw RunEndSignal{RunEnd::Abnormal};

        // 5. The figures in the log.
        PauseWithDoEvents();
        Services().AddToLog("VCurve Sequence Complete");
        Services().AddToLog("LS: " + txtLeftSlope->Text() + " RS: " + txtRightSlope->Text() +
                            " PID: " + txtPosIntDifference->Text());

        // 6. The pop-up stays up for the save's report.
        if (vb::Forms::IsLoaded("frmPopupMsg") && !boolVCurveRunning)
            if (auto* timer =
                    vb::FindControl<vb::VbTimer>(vb::Forms::Find("frmPopupMsg"), "Timer1"))
                timer->SetEnabled(false);

        // 7.-8. Save, and say so only when the record was appended.
        if (cmdSaveProfileData_Click()) {
            Services().ShowPopupMessage("VCurve sequence" + Nl() + "completed and" + Nl() +
                                            "results saved to Profile" + Nl() + strSystemName,
                                        kSavedMessageSeconds);
            Services().AddToLog("Results saved to Profile: " + strSystemName);
            WaitSeconds(kSavedMessageSeconds);
        }

        // 9. The Optec TCF's compensation back on.
        if (TCFCompensationHandled(*this)) {
            VCurveFocuser().FocuserTempCompOn();
            boolTCFTempCompOff = false;
        }

        // 10. Buttons.
        cmdStartVSequence->SetBackColor(vb::vbButtonFace);
        cmdSaveProfileData->SetEnabled(true);
        DisablePauseStop();
        EnableActionButtons();

        // 11.-12. The user's camera settings back.
        if (!boolScriptedRunVCurve) RestoreImagingSoftwareSettings();
        boolScriptedRunVCurve = false;
        return;
    } catch (const RunEndSignal& signal) {
        if (signal.end == RunEnd::Abnormal) {
            strErrorMessage = "Could not complete" + Nl() + "VCurve operation";
            ShowForMessageTime(strErrorMessage);
            Services().AddToLog("Could not complete VCurve operation");
        }
    } catch (const std::exception& e) {
        strErrorMessage = QString::fromStdString(
            vb::ErrorReportText(vb::ErrorOfException(e), "frmVCurve sub cmdStartVSequence_Click"));
        ShowForMessageTime(strErrorMessage);
        Services().AddToLog(strErrorMessage);
    }

    // The clean-up of every end that did not reach the result. The camera settings go back
    // only when they were saved.
    ResetFormButtons();
    boolVCurveRunOK = false;
    boolVCurveRunImages = false;
    if (boolConvergenceWasOn) iniPutData("Config", "FocusConvergenceEnable", "1", strSystemIniFile);
    if (TCFCompensationHandled(*this)) {
        VCurveFocuser().FocuserTempCompOn();
        boolTCFTempCompOff = false;
    }
    if (!boolScriptedRunVCurve && cameraSettingsSaved) RestoreImagingSoftwareSettings();
    boolScriptedRunVCurve = false;
}

// ---- The checks of the entries ----

void frmVCurve::ValidateVCurveInputs(bool& ok) {
    auto fail = [](const QString& text) {
        strErrorMessage = text;
        throw CheckFailed{};
    };
    try {
        // 1. The log and image folders (their outcome does not fail the checks).
        Services().Pump();
        OpenLogFile(strLogPath);
        SetImagePath(strImagePath);

        // 2.-3. The range in the chosen form.
        if (optEndPoints->Value()) {
            if (txtInitialFocusPosition->Text().isEmpty())
                fail("Enter Intial" + Nl() + "focus position");
            if (txtFinalFocusPosition->Text().isEmpty())
                fail("Enter Final" + Nl() + "focus position");
        }
        if (optCenterNHalfWidth->Value()) {
            if (txtCenter->Text().isEmpty())
                fail("Enter VCurve Center" + Nl() + "(last focus position)");
            if (txtHalfWidth->Text().isEmpty())
                fail("Enter VCurve display" + Nl() + "half width (range)");
        }

        // 4.-5. Positions of an absolute focuser: positive and within its travel.
        if (VCurveFocuser().FocuserIsAbsolute()) {
            const int32_t centre = Whole(txtCenter);
            const int32_t initial = Whole(txtInitialFocusPosition);
            const int32_t final = Whole(txtFinalFocusPosition);
            const QString positive = Nl() + "Position must be +";
            if (centre < 0) fail("Focus center position is < 0!" + positive);
            if (initial < 0) fail("Initial focus position is < 0!" + positive);
            if (final < 0) fail("Final focus position is < 0!" + positive);

            const int32_t maxTravel =
                boolSimulationMode ? kSimulatedMaxTravel : VCurveFocuser().GetFocuserMaxTravel();
            const int32_t minTravel =
                boolSimulationMode ? kSimulatedMinTravel : VCurveFocuser().GetFocuserMinTravel();
            const QString aborting = Nl() + "Aborting operation";
            const QString beyondMax = Nl() + "Focuser Max Travel setting!" + aborting;
            const QString beyondMin = Nl() + "Focuser min position!" + aborting;
            if (centre > maxTravel) fail("VCurve Center exceeds " + beyondMax);
            if (centre < minTravel) fail("VCurve Focus Center exceeds " + beyondMin);
            if (initial > maxTravel) fail("VCurve Initial Position exceeds " + beyondMax);
            if (initial < minTravel) fail("VCurve Initial Position exceeds " + beyondMin);
            if (final > maxTravel) fail("VCurve Final Position exceeds " + beyondMax);
            if (final < minTravel) fail("VCurve Final Position exceeds " + beyondMin);
        }

        // 6.-9. Increment, direction, frame and exposure.
        if (txtIncrement->Text().isEmpty()) fail("Enter step Increment");
        if (!MainOption("optIn") && !MainOption("optOut")) fail("Select Move Direction");
        if (txtFrameWidth->Text().isEmpty()) fail("Enter Frame Width");
        if (MainText("txtExposure").isEmpty()) fail("Enter Exposure time");

        ok = true;
        boolVCurveInputsOK = true;
        boolOperationFailed = false;
        return;
    } catch (const CheckFailed&) {
    } catch (const vb::VbError&) {
        // An entry that is not a number fails the checks with the text last set.
    }
    boolOperationFailed = true;
    Services().ShowPopupMessage(strErrorMessage, kCheckFailureSeconds);
    WaitSeconds(kCheckFailureSeconds);
    if (boolLogPathOK) Services().AddToLog(strErrorMessage);
    boolVCurveInputsOK = false;
    ok = false;
}

// ---- Stop, Pause, Exit ----

void frmVCurve::cmdStop_Click() {
    Services().AddToLog("Operation stopped by operator");
    RequestStop();
    StopOperation();
}

void frmVCurve::cmdPause_Click() {
    auto* mainPause = MainControl<vb::VbCommandButton>("cmdPause");
    if (boolPauseRequested) {
        if (mainPause) mainPause->SetValue(true);
        return;
    }
    cmdPause->SetBackColor(vb::kBusyColor);
    if (mainPause) {
        mainPause->SetEnabled(true);
        mainPause->SetValue(true);
    }
}

void frmVCurve::cmdExit_Click() {
    if (!txtRightSlope->Text().isEmpty() && !txtLeftSlope->Text().isEmpty() &&
        !boolVCurveDataSaved) {
        int16_t answer = 0;
        AskYesNo("Save VCurve data" + Nl() + "before continuing?", answer);
        if (answer == 1) {
            if (IsFormLoaded("frmProfile")) {
                vb::Form<frmProfile>().Unload();
                SaveProfileData();
                vb::Form<frmProfile>().Show();
            } else {
                SaveProfileData();
            }
        } else {
            boolVCurveDataSaved = false;
        }
    }
    if (boolVCurveSettingsChanged) SaveVcurveData(strSystemPath, strSystemFileName);
    if (auto* button = MainControl<vb::VbCommandButton>("cmdVCurve")) button->SetEnabled(true);
    Unload();
}
