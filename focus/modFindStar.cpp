/*
 * Runs the Find Star command. It takes one full-frame exposure at the main window's exposure and
 * binning and searches it for the brightest star. When that star is too faint, it loops over
 * longer exposures until the star is bright enough or a limit is hit. Run ends every ordinary
 * path, success included, by throwing FindEnd, which cmdFindStar_Click passes to Finish to restore
 * buttons and flags. Any std::exception, including one from Finish, goes to ErrorEnd and
 * ErrorTail. Star centres are kept in binned pixels and multiplied by the bin when drawn, logged
 * or stored.
 */
#include "focus/modFindStar.h"

#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/core/OperationLimits.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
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
#include "focus/modTargetStar.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ErrorOfException.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/modHFR.h"

namespace {

using namespace focuscmd;

constexpr double kEntryMessageSeconds = 5;
constexpr double kStayingPopupSeconds = 1000;
constexpr double kNotFoundSeconds = 5;

double ToTenth(double v) {
    return vb::RoundHalfEven(v * 10) / 10;
}

void PaintFindButtons(int32_t color) {
    PaintCommandButtons("cmdFindStar", color);
}

// Normal also covers a stop request and an operation flagged as failed. Finish turns NotFound into
// Failure after showing its own message.
enum class End { Normal, NotFound, Failure };
struct FindEnd {
    End end;
};

// One full frame taken and measured, with the cropped second search.
struct Measurement {
    float hfr = 0, size = 0, mx = 0, my = 0;
    int32_t flux = 0;
};

class FindStar {
  public:
    void Run();
    void Finish(End end);
    void ErrorEnd(const vb::VbError& e);
    void ErrorTail();

  private:
    void Measure(const starmeasure::StarImage& image);
    void TakeAndMeasure();

    int16_t bin = 1;
    double e = 0;
    Measurement m;
};

void FindStar::Measure(const starmeasure::StarImage& image) {
    starmeasure::StarMeasurement r;
    starmeasure::BrightestStar3(image, bin, r);
    if (Stopped()) throw FindEnd{End::Normal};
    if (r.boolOffFrame) {
        Log("Try star search again with cropped border");
        // An off-frame star is searched again on an image cropped by a tenth of the first
        // dimension's extent on each side of both dimensions. For example, bounds 0..1000 give c =
        // 100, keeping 100..900.
        const int32_t c = vb::CLng((image.UBound(1) - image.LBound(1)) / 10.0);
        const starmeasure::StarImage cropped = starmeasure::GetSubFrameRectangle(
            image, static_cast<float>(image.LBound(1) + c), static_cast<float>(image.UBound(1) - c),
            static_cast<float>(image.LBound(2) + c), static_cast<float>(image.UBound(2) - c), 0);
        starmeasure::BrightestStar3(cropped, bin, r);
        if (Stopped()) throw FindEnd{End::Normal};
    }
    m = {r.HFR, r.FluxNookRadius, r.xCenter, r.yCenter, r.TotFlux};
    // The error flag is shared, so found() and the steps after Run's search see whether this
    // measurement failed.
    boolStarMeasureError = r.boolCannotMeasure;
}

void FindStar::TakeAndMeasure() {
    TakePicture(e, bin);
    if (Stopped()) throw FindEnd{End::Normal};
    starmeasure::StarImage image;
    GetCCDImage(image);
    Measure(image);
}

void FindStar::Run() {
    frmMain& f = Main();
    boolCalibrationFailed = false;
    PaintFindButtons(vb::kBusyColor);
    EnablePauseStop();
    DisableActionButtons();
    // Shared flags are reset so state left by an earlier run cannot end this one.
    // boolTargetStarFound starts true and is cleared by Finish's failure branch and by ErrorTail.
    Services().SetStopRequested(false);
    boolOperationFailed = boolStarMeasureError = false;
    boolOperationRunning = boolTargetStarFound = boolAutofocusRunning = true;
    lngTotalFlux = 0;
    // A missing program log: a new one in the log folder of the "LogPath" setting.
    if (strLogFileName.isEmpty() || !boolLogFileOpen) {
        LoadLogPath();
        OpenLogFile(Services().GetProfileValue("LogPath", strDataFolder + "/LogFiles"));
    }
    // Empty entry boxes end as Failure before any device is touched.
    if (f.txtSubFrameWidth->Text().isEmpty()) {
        Services().ShowPopupMessage("Enter Frame Width", kEntryMessageSeconds);
        throw FindEnd{End::Failure};
    }
    if (f.txtExposure->Text().isEmpty()) {
        Services().ShowPopupMessage("Enter exposure time", kEntryMessageSeconds);
        throw FindEnd{End::Failure};
    }
    // The argument tells whether Find Star runs on its own; Finish and ErrorTail turn compensation
    // back on with the same test.
    TcfCompensationOff(FindButtonWasClicked());
    // A camera link that is down bypasses Finish: only ErrorTail runs, so none of the not-found
    // messages appear.
    if (!CameraLinkUp(true)) {
        ReportCameraLinkDown();
        ErrorTail();
        return;
    }
    // A scripted Find Star skips reading the imaging software settings.
    if (!boolScriptedFindStar) GetImagingSoftwareSettings();
    f.Picture1->Cls();
    f.picHFRIntegralPlot->Cls();
    f.picStarOnChip->Cls();
    f.lblMsg->SetCaption("");
    const QString position = QString::number(GetFocuserPosition());
    f.txtFocuserPosition->SetText(position);
    focuserlink::ShowOnJogWindow(position);
    GetFocuserTemperature();
    Services().Pump();

    GetFullFrameCameraBin(bin);
    Log("Find star binning = " + f.cmbTgtStarBin->Text() + "x" + f.cmbTgtStarBin->Text());
    Log("Start Find Star Exposure");
    if (Stopped()) throw FindEnd{End::Normal};
    BringImagingProgramToFront();
    f.SSTab1->setCurrentIndex(0);
    BoundFocusExposure();
    e = BoxNumber(f.txtExposure->Text());
    sngExposure = static_cast<float>(e);
    // The full-frame popup is given 1000 s and is closed explicitly once the exposure returns.
    Services().ShowPopupMessage("Exposing" + kBr + "Full Frame", kStayingPopupSeconds);
    TakePicture(e, bin);
    ClosePopupMessageNow();
    if (Stopped()) throw FindEnd{End::Normal};
    starmeasure::StarImage image;
    GetCCDImage(image);
    ReadTargetStarSettings();
    ReadCentralRegionSettings();

    sngHFR = 0;
    Measure(image);
    // A star counts as found when FluxIsEnough accepts its flux against the dim-star minimum and
    // the measurement raised no error.
    auto found = [&] {
        return focuscore::FluxIsEnough(m.flux, lngDimStarMinimumFlux) && !boolStarMeasureError;
    };
    if (found()) {
        dblFinalExposure = BoxNumber(f.txtExposure->Text());
        lngTotalFlux = m.flux;
        Log("Target star found");
        Log("Focus exposures will be " + QString::fromStdString(vb::NumberText(e)) + " sec");
    } else {
        sngExtendedExposureMultiplier =
            focuscore::ExtendedExposureMultiplier(sngDimStarExposureMultiplier);
        // With dim-star detection off, a measurable star is accepted at the current exposure even
        // when faint; only a measurement error fails.
        if (!boolDimStarDetectionEnable) {
            dblFinalExposure = BoxNumber(f.txtExposure->Text());
            lngTotalFlux = m.flux;
            if (boolStarMeasureError) throw FindEnd{End::Failure};
        } else {
            // Dim-star loop: lengthen while too faint; an unmeasurable star is exposed again.
            int32_t n = 0, repeats = 0;
            // n counts faint exposures. repeats counts consecutive bright but unmeasurable ones
            // and is reset by any faint result.
            for (;;) {
                if (m.flux < lngDimStarMinimumFlux) {
                    repeats = 0;
                    if (++n == 1) {
                        Log("Starting exposures with Extended Time");
                        Log("Min flux setting = " + QString::number(lngDimStarMinimumFlux));
                        // The first extended exposure is the entry time, raised to 1 s when
                        // shorter: 0.5 s becomes 1 s, while 3 s is simply repeated.
                        dblExtendedExposure = sngExposure < 1 ? 1 : sngExposure;
                    } else {
                        // Later exposures grow by the multiplier from the previous extended time,
                        // rounded half-even to a tenth. They are capped at the dim-star maximum
                        // brought into its allowed range. With multiplier 2 and a cap of 10, 3 s
                        // is followed by 6 and then 10.
                        const double p =
                            ToTenth(sngExtendedExposureMultiplier * dblExtendedExposure);
                        const double most = kvlimits::IntoRange(kvlimits::kDimStarMaximumExposure,
                                                                dblDimStarMaximumExposure);
                        if (!(p < most)) {
                            dblExtendedExposure = most;
                            Log("Exposure set to dim star max setting = " +
                                QString::fromStdString(vb::NumberText(most)));
                        } else {
                            dblExtendedExposure = p;
                        }
                    }
                    e = ToTenth(dblExtendedExposure);
                    // On success, dblFinalExposure is read from this box before Finish puts
                    // sngExposure back into it.
                    f.txtExposure->SetText(Fmt(e, "0.00"));
                    Log("Total Flux = " + QString::number(m.flux) +
                        "  Next exposure = " + f.txtExposure->Text() + " sec");
                    lngTotalFlux = m.flux;
                    PauseWithDoEvents();
                } else if (++repeats > kMaxFindRepeats) {
                    Log("Star could not be measured in " + QString::number(kMaxFindRepeats) +
                        " exposures of " + Fmt(e, "0.00") + " sec");
                    break;
                }
                TakeAndMeasure();
                if (found()) break;
                // The loop also stops once the exposure reaches the raw dim-star maximum setting,
                // found or not.
                if (!(e < dblDimStarMaximumExposure)) break;
            }
            if (!found()) throw FindEnd{End::NotFound};
            Log("Total Flux = " + QString::number(m.flux));
            Log("Target star found at  X = " + Fmt(bin * m.mx, "0") +
                " , Y = " + Fmt(bin * m.my, "0"));
            Log("Focus exposures will be " +
                QString::fromStdString(vb::NumberText(dblExtendedExposure)) + " sec");
            dblFinalExposure = BoxNumber(f.txtExposure->Text());
            lngTotalFlux = m.flux;
        }
    }

    // Success: the star on the chip, then the Expose command on it.
    starmeasure::DrawStarOnChip(bin * m.mx, bin * m.my, m.hfr);
    Log(position + "  ,  " + Fmt(2.0 * m.hfr, "0.0000") + "  ,  " + "  ,  " +
        QString::number(m.flux));
    Services().Pump();
    if (Stopped()) throw FindEnd{End::Normal};
    sngStarXCenter = bin * m.mx;
    sngStarYCenter = bin * m.my;
    // A failure flagged elsewhere ends as Normal without pressing Expose.
    if (boolOperationFailed) throw FindEnd{End::Normal};
    // A measurement error left behind after Expose turns the end into Failure.
    PressSingleExpose();
    if (boolStarMeasureError) throw FindEnd{End::Failure};
    Services().Pump();
    ShowForMessageTime("Target star found");
    throw FindEnd{End::Normal};
}

void FindStar::Finish(End end) {
    frmMain& f = Main();
    // NotFound restores the entry exposure, shows its message and waits 5 s, then falls through to
    // the Failure branch.
    if (end == End::NotFound) {
        f.txtExposure->SetText(Fmt(sngExposure, "0.00"));
        dblFinalExposure = BoxNumber(f.txtExposure->Text());
        lngTotalFlux = m.flux;
        strMessage = "Could not detect a target star!";
        Services().ShowPopupMessage(strMessage, kNotFoundSeconds);
        Log(strMessage);
        WaitSeconds(kNotFoundSeconds);
        PauseWithDoEvents();
        end = End::Failure;
    }
    if (end == End::Failure) {
        Log("Can not find target star");
        ShowForMessageTime("Can not find target star");
        boolTargetStarFound = false;
        PaintFindButtons(vb::vbButtonFace);
        TcfCompensationOn(FindButtonWasClicked());
        DisablePauseStop();
        EnableActionButtons();
        RestoreUnlessScripted(boolScriptedFindStar);
        f.txtExposure->SetText(Fmt(sngExposure, "0.00"));
        boolOperationRunning = boolAutofocusRunning = boolTargetStarFound = false;
        return;
    }
    PaintFindButtons(vb::vbButtonFace);
    TcfCompensationOn(FindButtonWasClicked());
    // After success, the action buttons are re-enabled only when VCurveRunButtonIdle() holds;
    // otherwise they are left as they are.
    if (VCurveRunButtonIdle()) {
        DisablePauseStop();
        EnableActionButtons();
    }
    RestoreUnlessScripted(boolScriptedFindStar);
    boolOperationRunning = boolAutofocusRunning = false;
    // Every ending puts the entry exposure back into the box, so the dim-star loop's longer times
    // do not carry over.
    f.txtExposure->SetText(Fmt(sngExposure, "0.00"));
}

// Cleanup shared by the camera-link-down path and ErrorEnd. Unlike Finish's success branch, it
// always re-enables the action buttons and clears all three running flags.
void FindStar::ErrorTail() {
    PaintFindButtons(vb::vbButtonFace);
    TolerantStep([] { TcfCompensationOn(FindButtonWasClicked()); });
    TolerantStep([] { DisablePauseStop(); });
    TolerantStep([] { EnableActionButtons(); });
    RestoreUnlessScripted(boolScriptedFindStar, true);
    Main().txtExposure->SetText(Fmt(sngExposure, "0.00"));
    boolOperationRunning = boolAutofocusRunning = boolTargetStarFound = false;
}

void FindStar::ErrorEnd(const vb::VbError& err) {
    strErrorMessage = QString::fromStdString(vb::ErrorReportText(err, "frmMain sub cmdFindStar"));
    ShowForMessageTime(strErrorMessage);
    Log(strErrorMessage);
    ErrorTail();
}

}  // namespace

void cmdFindStar_Click() {
    FindStar find;
    try {
        try {
            find.Run();
        } catch (const FindEnd& end) {
            find.Finish(end.end);
        }
    } catch (const std::exception& e) {
        find.ErrorEnd(vb::ErrorOfException(e));
    }
}
