/*
 * Runs the Expose command. Expose checks the entry boxes and the camera link, then exposes a
 * sub-frame around the stored star centre at the minimum binning and measures the star, widening
 * the frame while the star runs off it. It stores the new centre and HFR. Expose leaves by
 * throwing ExposeEnd, which cmdSingleExpose_Click turns into NormalEnd or CannotMeasureEnd; any
 * std::exception is reported and goes to ErrorEndTail. Only a camera link that is down returns
 * without throwing. TCF compensation is switched off at the start, and each end switches it back
 * on and clears boolOperationRunning.
 */
#include "focus/modSingleExpose.h"

#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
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
#include "vcurve/VCurveState.h"

namespace {

using namespace focuscmd;

// Seconds a missing-entry pop-up is shown; the exposure-time check also waits this long before
// ending.
constexpr double kEntryMessageSeconds = 5;
// Factor handed to ScaledWidth on each widening; with at most three widenings, a star at the edge
// gets four exposures in all.
constexpr double kWidening = 1.5;
constexpr int kMaxWidenings = 3;

void PaintExposeButtons(int32_t color) {
    PaintCommandButtons("cmdSingleExpose", color);
}

// The TCF's compensation back on when this command switched it off.
void TcfOn() {
    TcfCompensationOn(ExposeButtonWasClicked());
}

void RestoreUnlessScripted() {
    focuscmd::RestoreUnlessScripted(boolScriptedSingleExpose);
    boolOperationRunning = false;
}

// Carried by the exception that ends Expose; a stop request also ends as Normal.
enum class End { Normal, CannotMeasure };
struct ExposeEnd {
    End end;
};

// Pause/stop and the action buttons are handed back only when VCurveRunButtonIdle is true;
// boolStarFound is set true here even when the run ended on a stop request.
void NormalEnd() {
    TcfOn();
    PaintExposeButtons(vb::vbButtonFace);
    if (VCurveRunButtonIdle()) {
        DisablePauseStop();
        EnableActionButtons();
    }
    boolStarFound = true;
    RestoreUnlessScripted();
}

// Unlike NormalEnd, this re-enables the action buttons unconditionally; it is also the end for an
// empty width or exposure box, reached before the buttons were disabled.
void CannotMeasureEnd() {
    Log("Can not measure HFD for this image");
    boolCannotMeasureHFD = true;
    ShowForMessageTime("Can not measure" + kBr + "HFD for this image");
    TcfOn();
    PaintExposeButtons(vb::vbButtonFace);
    boolStarFound = false;
    DisablePauseStop();
    EnableActionButtons();
    RestoreUnlessScripted();
}

// The error end from its step 2 on (also the end of a camera link that is down).
void ErrorEndTail() {
    TolerantStep([] { TcfOn(); });
    PaintExposeButtons(vb::vbButtonFace);
    TolerantStep([] { DisablePauseStop(); });
    TolerantStep([] { EnableActionButtons(); });
    boolStarFound = false;
    // Unlike the other ends, this passes true as the restore's second argument.
    focuscmd::RestoreUnlessScripted(boolScriptedSingleExpose, true);
    boolOperationRunning = false;
}

void Expose() {
    frmMain& m = Main();
    // Set before any check so that every end, the early ones included, has a flag to clear.
    boolOperationRunning = true;
    Services().SetStopRequested(false);
    boolCalibrationFailed = false;
    // Every end calls TcfOn with the same ExposeButtonWasClicked argument.
    TcfCompensationOff(ExposeButtonWasClicked());
    QString position;
    // Without a focuser the position stays empty, and the result log line shows nothing after the
    // @.
    if (boolFocuserConnected) {
        position = QString::number(GetFocuserPosition());
        m.txtFocuserPosition->SetText(position);
        focuserlink::ShowOnJogWindow(position);
    }
    if (strLogFileName.isEmpty() || !boolLogPathOK)
        OpenLogFile(Services().GetProfileValue("LogPath", strDataFolder + "/LogFiles"));
    if (!boolImagePathOK || !boolLogPathOK)
        SetImagePath(Services().GetProfileValue("ImagePath", strDataFolder + "/Images"));
    if (m.txtSubFrameWidth->Text().isEmpty()) {
        Services().ShowPopupMessage("Please enter" + kBr + "subframe width", kEntryMessageSeconds);
        throw ExposeEnd{End::CannotMeasure};
    }
    // A zero or empty exposure ends as CannotMeasure after waiting out its message, which the
    // width check does not do.
    if (m.txtExposure->Text().isEmpty() || BoxNumber(m.txtExposure->Text()) == 0) {
        Services().ShowPopupMessage("Please enter" + kBr + " exposure time", kEntryMessageSeconds);
        WaitSeconds(kEntryMessageSeconds);
        throw ExposeEnd{End::CannotMeasure};
    }
    boolStarMeasureError = false;
    boolStarFound = false;

    // Camera program.
    if (!CameraLinkUp(boolVCurveSequenceDone && VCurveRunButtonIdle())) {
        // Ends before the buttons are painted busy or disabled.
        ReportCameraLinkDown();
        ErrorEndTail();
        return;
    }
    PaintExposeButtons(vb::kBusyColor);
    EnablePauseStop();
    DisableActionButtons();
    Services().Pump();
    if (!boolScriptedSingleExpose) GetImagingSoftwareSettings();

    BoundFocusExposure();
    double e = BoxNumber(m.txtExposure->Text());
    // The Y binning follows the value read back for X, and bin holds that read-back value rather
    // than the requested one.
    camBinX(GetMinimumCameraBin());
    camBinY(camBinX());
    const int16_t bin = camBinX();
    // The entered width is in unbinned pixels and is turned into binned ones: 100 at bin 2 gives
    // 50.
    int16_t w = vb::CInt(vb::CLng(BoxNumber(m.txtSubFrameWidth->Text())) /
                         NonZeroValue(static_cast<double>(bin)));
    if (Stopped()) throw ExposeEnd{End::Normal};
    BringImagingProgramToFront();
    m.SSTab1->setCurrentIndex(0);
    // The filter is read only when boolVCurveSequenceDone is set and the V-curve run button is
    // idle.
    if (boolVCurveSequenceDone && VCurveRunButtonIdle()) intCameraFilter = GetMaxImFilter();

    // Exposure and measurement, wider while the star is cut by the frame's edge.
    float x = static_cast<float>(
        vb::RoundHalfEven(sngStarXCenter / NonZeroValue(static_cast<double>(bin))));
    // The stored centre is in unbinned chip units; it is divided by the binning and rounded to a
    // whole binned pixel for the exposure.
    float y = static_cast<float>(
        vb::RoundHalfEven(sngStarYCenter / NonZeroValue(static_cast<double>(bin))));
    starmeasure::StarMeasurement r;
    // Leaves with a measured star, or throws CannotMeasure when the error is not an off-frame cut
    // or the three widenings are used up.
    for (int widenings = 0;;) {
        starmeasure::StarImage image;
        ExposeSubFrame(e, x, y, w, image);
        if (Stopped()) throw ExposeEnd{End::Normal};
        starmeasure::BrightestStar3(image, bin, r);
        boolStarMeasureError = r.boolCannotMeasure;
        if (!boolStarMeasureError) break;
        if (!(r.boolOffFrame && widenings < kMaxWidenings)) throw ExposeEnd{End::CannotMeasure};
        ++widenings;
        w = focuscore::ScaledWidth(w, kWidening);
        // The wider frame is moved to stay on the chip: the camera refuses an origin off it,
        // and the star's centre is counted from the origin exposed. A frame of odd width
        // against the chip's edge has its centre on a half pixel: it is exposed around the
        // whole pixel that the centre is counted from, as the target star's frames are.
        CheckSubFrameWidthBeyondChipEdge(w, bin, x, y);
        x = static_cast<float>(vb::RoundHalfEven(x));
        y = static_cast<float>(vb::RoundHalfEven(y));
        Log("Increasing Subframe Width, attempt " +
            QString::fromStdString(vb::Format(widenings, "0")));
    }
    if (Stopped()) throw ExposeEnd{End::Normal};

    // Results.
    m.lblMsg->SetCaption(" Half Flux Diameter = " +
                         QString::fromStdString(vb::Format(2.0 * r.HFR, "0.00")));
    // Converts back to unbinned chip units using the centre and width of the last frame exposed,
    // not the first.
    const float X = focuscore::ChipCentreOfMeasurement(x, w, r.xCenter, bin);
    const float Y = focuscore::ChipCentreOfMeasurement(y, w, r.yCenter, bin);
    // Stored back so that a repeated Expose centres its next frame on the star just measured.
    sngStarXCenter = X;
    sngStarYCenter = Y;
    sngHFR = r.HFR;
    starmeasure::DrawStarOnChip(X, Y, r.HFR);
    Log("Single Exp. HFD: " +
        QString::fromStdString(focuscore::PadTo(vb::Format(2.0 * r.HFR, "0.00"), 5)) + " @ " +
        position + " X: " + QString::fromStdString(vb::Format(X, "0")) + " Y: " +
        QString::fromStdString(vb::Format(Y, "0")) + " Flux: " + QString::number(r.TotFlux));
    // Success also leaves by throwing, so NormalEnd runs from one place.
    throw ExposeEnd{End::Normal};
}

}  // namespace

// The inner handler maps the outcome; because it sits inside the outer try, a std::exception
// thrown by NormalEnd or CannotMeasureEnd also reaches ErrorEndTail.
void cmdSingleExpose_Click() {
    try {
        try {
            Expose();
        } catch (const ExposeEnd& end) {
            if (end.end == End::Normal)
                NormalEnd();
            else
                CannotMeasureEnd();
        }
    } catch (const std::exception& e) {
        strErrorMessage = QString::fromStdString(
            vb::ErrorReportText(vb::ErrorOfException(e), "frmMain sub SingleExpose"));
        ShowForMessageTime(strErrorMessage);
        Log(strErrorMessage);
        ErrorEndTail();
    }
}
