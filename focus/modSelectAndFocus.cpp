// Select and focus. The command's working values live in one SelectAndFocus object for the
// length of the click; each end is reached by throwing SelectEnd from where it is noticed.

#include "focus/modSelectAndFocus.h"

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/frmUserInput.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/ProgramWindows.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "focus/FocusCommandSteps.h"
#include "focus/FocusState.h"
#include "focus/core/FocusMath.h"
#include "focus/modBusyTests.h"
#include "focus/modFocusEntry.h"
#include "focus/modFocusRun.h"
#include "focus/modTargetStar.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ErrorOfException.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/modHFR.h"

namespace {

using namespace focuscmd;

constexpr double kCCDSoftRefusalWaitSeconds = 3;
constexpr double kStayingPopupSeconds = 1000;
constexpr double kNotFoundSeconds = 5;

void PaintSelectButtons(int32_t color) {
    PaintCommandButtons("cmdSelectAndFocus", color);
}

QString NumberText(double v) {
    return QString::fromStdString(vb::NumberText(v));
}

// How the command ends. noReturn: the focus run has not moved the focuser, so a failure
// leaves it where it is. noStar: no star was found or it was lost, which a status query must
// see.
enum class End { Normal, Failure };
struct SelectEnd {
    End end;
    bool noReturn = true;
    bool noStar = false;
};

class SelectAndFocus {
  public:
    void Run();
    void Finish(const SelectEnd& end);
    void ErrorReport(const vb::VbError& err);

  private:
    void SetUp();
    void ClientRectangle(double frameWidth);
    void ChooseStar(double frameWidth);
    void ClickPrompt(double frameWidth);
    void BoxPrompt();
    bool ShowPrompt(const QString& label);
    void Expose(double& exposure);
    bool Found() const;
    void DimStarSearch();
    void HandOver();
    [[noreturn]] void StopReturn();
    void CommonEndSteps(bool passOverErrors);
    void ReturnToBestFocus();

    int16_t bin = 1;
    focuscore::Rectangle rect;
    double e = 0;
    starmeasure::StarMeasurement m;
    QString position;
};

void SelectAndFocus::Run() {
    frmMain& f = Main();
    boolCalibrationFailed = false;
    BoundFocusExposure();
    sngExposure = static_cast<float>(BoxNumber(f.txtExposure->Text()));

    if (strImagingSoftware == kCCDSoft && !boolFocusAtStarCenterRunning) {
        Log("Select Star Feature is not supported by CCDSoft");
        ShowForMessageTime("Select Star Feature" + kBr + "is not supported by" + kBr + "CCDSoft");
        Services().Pump();
        WaitSeconds(kCCDSoftRefusalWaitSeconds);
        throw SelectEnd{End::Failure};
    }

    Services().SetStopRequested(false);
    boolOperationFailed = boolStarMeasureError = false;
    boolOperationRunning = boolAutofocusRunning = true;
    TcfCompensationOff(true);

    bool entriesOK = false;
    CheckfrmMainEntries(entriesOK);
    if (!entriesOK) {
        boolInternalError = true;
        throw SelectEnd{End::Failure};
    }
    if (!CameraLinkUp(true)) {
        ReportCameraLinkDown();
        // As the focus run does: an automation client must see that this start failed.
        boolInternalError = true;
        throw SelectEnd{End::Failure};
    }
    SetUp();

    // The star's rectangle.
    const double frameWidth = BoxNumber(f.txtSubFrameWidth->Text());
    if (boolFocusAtStarCenterRunning)
        ClientRectangle(frameWidth);
    else
        ChooseStar(frameWidth);

    // Measurement.
    camBinX(bin);
    camBinY(bin);
    if (Stopped()) throw SelectEnd{End::Normal};
    ReadTargetStarSettings();
    sngExposure = static_cast<float>(BoxNumber(f.txtExposure->Text()));
    m = {};
    sngHFR = 0;
    e = BoxNumber(f.txtExposure->Text());
    Expose(e);
    if (Found()) {
        Log("Target star found");
        Log("Focus exposures will be " + NumberText(e) + " sec");
    } else {
        sngExtendedExposureMultiplier =
            focuscore::ExtendedExposureMultiplier(sngDimStarExposureMultiplier);
        if (boolDimStarDetectionEnable)
            DimStarSearch();
        else if (boolStarMeasureError)
            throw SelectEnd{End::Failure, true, true};
    }
    HandOver();
}

void SelectAndFocus::SetUp() {
    frmMain& f = Main();
    GetImagingSoftwareSettings();
    PaintSelectButtons(vb::kBusyColor);
    EnablePauseStop();
    DisableActionButtons();
    f.Picture1->Cls();
    f.picHFRIntegralPlot->Cls();
    f.picStarOnChip->Cls();
    f.lblMsg->SetCaption("");
    position = QString::number(GetFocuserPosition());
    f.txtFocuserPosition->SetText(position);
    focuserlink::ShowOnJogWindow(position);
    const float temperature = GetFocuserTemperature();
    if (boolTemperatureAvailable) {
        if (auto* t = vb::FindControl<vb::VbTextBox>(&f, "txtTemperature"))
            t->SetText(QString::fromStdString(vb::SingleNumberText(temperature)));
    }
    Services().Pump();
    // The asynchronous request has started.
    boolFocusAtStarCenterAsyncIsStartingToken = false;
    DisarmFocusAtStarCenterAsyncWatchdog();
    GetFullFrameCameraBin(bin);
    Log("Start Select Star Exposure");
    if (Stopped()) throw SelectEnd{End::Normal};
    BringImagingProgramToFront();
    f.SSTab1->setCurrentIndex(0);
}

// Around the centre the client stored, at the binning of the sub-frames.
void SelectAndFocus::ClientRectangle(double frameWidth) {
    bin = GetMinimumCameraBin();
    rect = focuscore::RectangleAround(sngStarXCenter / bin, sngStarYCenter / bin, frameWidth, bin);
}

// A full frame, then the user's click on the star; the box prompt when the click cannot be
// read.
void SelectAndFocus::ChooseStar(double frameWidth) {
    e = BoxNumber(Main().txtExposure->Text());
    Services().ShowPopupMessage("Exposing" + kBr + "Full Frame", kStayingPopupSeconds);
    TakePicture(e, bin);
    ClosePopupMessageNow();
    if (Stopped()) throw SelectEnd{End::Normal};
    try {
        ClickPrompt(frameWidth);
    } catch (const vb::VbError&) {
        BoxPrompt();
    }
}

void SelectAndFocus::ClickPrompt(double frameWidth) {
    if (!objMaxImCamera) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    objMaxImCameraDocument = objMaxImCamera->Document();
    // Forget a click made before the prompt.
    objMaxImCameraDocument->MouseNewClick();
    boolUserInputOK = false;
    if (!ShowPrompt(kBr + "Click on Target Star" + kBr + "then press OK")) {
        Log("Select Star operation terminated by operator");
        throw SelectEnd{End::Normal};
    }
    // The click is in pixels of the full frame, which was taken at the binning.
    rect = focuscore::RectangleAround(objMaxImCameraDocument->MouseX(),
                                      objMaxImCameraDocument->MouseY(), frameWidth, bin);
}

// The sub-frame the user drew in the camera dialog, as its fields show it.
void SelectAndFocus::BoxPrompt() {
    SelectMaxImCCDSettingsDialog();
    boolUserInputOK = false;
    if (!ShowPrompt(kBr + "Draw a box around Target Star")) {
        Log("Select Star operation terminated by operator");
        throw SelectEnd{End::Normal};
    }
    SelectMaxImCCDTab4();
    Services().Pump();
    auto field = [](const char* label, const char* otherLabel) {
        QString text = GetTextFromMaxImCCDSettingsDialog(label);
        if (text.isEmpty() && otherLabel) text = GetTextFromMaxImCCDSettingsDialog(otherLabel);
        return text;
    };
    auto whole = [](const QString& text) { return vb::CIntText(text.toStdString()); };
    const QString left = field("Left", "X Offset");
    const QString top = field("Top", "Y Offset");
    const QString width = field("Width", nullptr);
    const QString height = field("Height", nullptr);
    rect = {};
    if (!left.isEmpty()) rect.left = whole(left);
    if (!top.isEmpty()) rect.top = whole(top);
    rect.width = whole(width);
    rect.height = whole(height);
}

// The prompt without its text box, on top of the camera program's windows, modal; True for
// OK.
bool SelectAndFocus::ShowPrompt(const QString& label) {
    frmUserInput& prompt = vb::Form<frmUserInput>();
    prompt.txtUserInput->SetVisible(false);
    prompt.SetCaption("Select Star");
    prompt.lblUserInput->SetCaption(label);
    SetFormOnTop(prompt);
    prompt.Show(true);
    return boolUserInputOK;
}

void SelectAndFocus::Expose(double& exposure) {
    starmeasure::StarImage image;
    ExposeRectangle(exposure, rect.left, rect.top, rect.width, rect.height, image);
    starmeasure::BrightestStar3(image, bin, m);
    boolStarMeasureError = m.boolCannotMeasure;
}

bool SelectAndFocus::Found() const {
    return focuscore::FluxIsEnough(m.TotFlux, lngDimStarMinimumFlux) && !boolStarMeasureError;
}

// Longer exposures while the star is too faint; a star bright enough that cannot be
// measured is exposed again at the same length, a bounded number of times.
void SelectAndFocus::DimStarSearch() {
    frmMain& f = Main();
    int32_t lengthened = 0, repeats = 0;
    dblExtendedExposure = e;
    for (;;) {
        if (m.TotFlux < lngDimStarMinimumFlux) {
            repeats = 0;
            if (++lengthened == 1) {
                Log("Starting exposures with Extended Time");
                Log("Min flux setting = " + QString::number(lngDimStarMinimumFlux));
            }
            GetExtendedTime(dblExtendedExposure, sngExtendedExposureMultiplier,
                            dblDimStarMaximumExposure, e);
        } else if (++repeats > kMaxUnmeasurableRepeats) {
            Log("Star could not be measured in " + QString::number(kMaxUnmeasurableRepeats) +
                " exposures of " + Fmt(e, "0.00") + " sec");
            break;
        }
        if (Stopped()) StopReturn();
        f.txtExposure->SetText(Fmt(e, "0.00"));
        Log("Total Flux = " + QString::number(m.TotFlux) +
            "  Next exposure = " + f.txtExposure->Text() + " sec");
        PauseWithDoEvents();
        Expose(dblExtendedExposure);
        if (Found() || !(e < dblDimStarMaximumExposure)) break;
    }
    if (!Found()) {
        f.txtExposure->SetText(Fmt(sngExposure, "0.00"));
        strMessage = "Could not detect a target star!";
        Services().ShowPopupMessage(strMessage, kNotFoundSeconds);
        Log(strMessage);
        WaitSeconds(kNotFoundSeconds);
        PauseWithDoEvents();
        throw SelectEnd{End::Failure, true, true};
    }
    Log("Total Flux = " + QString::number(m.TotFlux));
    Log("Target star found.");
    Log("Focus exposures will be " + NumberText(dblExtendedExposure) + " sec");
}

// The star's chip centre stored, and the focus run pressed on it.
void SelectAndFocus::HandOver() {
    if (boolStarMeasureError) throw SelectEnd{End::Failure, true, true};
    if (Stopped()) throw SelectEnd{End::Normal};
    const float X = focuscore::ChipCentreInRectangle(m.xCenter, rect.left, bin);
    const float Y = focuscore::ChipCentreInRectangle(m.yCenter, rect.top, bin);
    starmeasure::DrawStarOnChip(X, Y, m.HFR);
    Log(position + "  ,  " + Fmt(2.0 * m.HFR, "0.00").rightJustified(5) + "  ,  " + "  ,  " +
        QString::number(m.TotFlux));
    Services().Pump();
    if (Stopped()) StopReturn();
    sngStarXCenter = X;
    sngStarYCenter = Y;
    boolSelectAndFocusRunning = true;
    boolOperationRunning = false;
    PressFocus();
    // The run lost the star: it has moved the focuser, so the failure may take it back.
    if (boolStarMeasureError) throw SelectEnd{End::Failure, false, true};
    throw SelectEnd{End::Normal};
}

void SelectAndFocus::ReturnToBestFocus() {
    frmMain& f = Main();
    if (!f.txtBestFocus->Text().isEmpty() && boolReturnToStartPosition)
        ReturnFocusPosition(vb::CLng(BoxNumber(f.txtBestFocus->Text())));
}

void SelectAndFocus::StopReturn() {
    ReturnToBestFocus();
    throw SelectEnd{End::Normal};
}

void SelectAndFocus::CommonEndSteps(bool passOverErrors) {
    auto step = [passOverErrors](auto&& fn) {
        if (passOverErrors)
            TolerantStep(fn);
        else
            fn();
    };
    PaintSelectButtons(vb::vbButtonFace);
    step([] { TcfCompensationOn(true); });
    step([] { DisablePauseStop(); });
    step([] { EnableActionButtons(); });
    boolSelectAndFocusRunning = false;
}

void SelectAndFocus::Finish(const SelectEnd& end) {
    frmMain& f = Main();
    if (end.end == End::Normal) {
        CommonEndSteps(false);
        dblFinalExposure = BoxNumber(f.txtExposure->Text());
        boolTargetStarFound = true;
        // Every normal end closes the camera-settings bracket, CCDSoft's too, so that the
        // user's settings come back and the next operation saves afresh.
        RestoreImagingSoftwareSettings();
        boolOperationRunning = boolAutofocusRunning = false;
        return;
    }
    Log("Select Star can not find target star");
    ShowForMessageTime("Can not find target star");
    // A status query of an automation client sees that no star was found.
    if (end.noStar) boolCannotMeasureHFD = true;
    boolTargetStarFound = false;
    if (!end.noReturn) ReturnToBestFocus();
    CommonEndSteps(false);
    dblFinalExposure = BoxNumber(f.txtExposure->Text());
    RestoreImagingSoftwareSettings();
    f.txtExposure->SetText(Fmt(sngExposure, "0.00"));
    boolOperationRunning = boolAutofocusRunning = false;
}

void SelectAndFocus::ErrorReport(const vb::VbError& err) {
    frmMain& f = Main();
    strErrorMessage =
        QString::fromStdString(vb::ErrorReportText(err, "frmMain sub cmdSelectAndFocus"));
    ShowForMessageTime(strErrorMessage);
    Log(strErrorMessage);
    TolerantStep([&] {
        if (f.txtBestFocus->Text().isEmpty())
            Log("Could not return to start position, position was not specified");
        else
            ReturnToBestFocus();
    });
    CommonEndSteps(true);
    boolTargetStarFound = false;
    const QString exposure = Fmt(sngExposure, "0.00");
    f.txtExposure->SetText(exposure);
    TolerantStep([] { RestoreImagingSoftwareSettings(); });
    f.txtExposure->SetText(exposure);
    boolOperationRunning = boolAutofocusRunning = false;
}

}  // namespace

void cmdSelectAndFocus_Click() {
    SelectAndFocus select;
    try {
        try {
            select.Run();
        } catch (const SelectEnd& end) {
            select.Finish(end);
        }
    } catch (const std::exception& e) {
        // Any failure, also one that is not the program's own, reports and gives the buttons
        // back.
        select.ErrorReport(vb::ErrorOfException(e));
    }
}
