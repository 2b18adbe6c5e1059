/*
 * Finds the target star and measures it again in sub-frames for the focus runs. getTargetStar
 * exposes a full frame, the chip's central region or a frame around the star Select-and-Focus
 * chose, measures it through MeasureSearchImage, and returns the star's centre in unbinned chip
 * units with a sub-frame width. getTargetStarSubFrameImage then exposes frames around that centre,
 * widening them and retrying with delays while the star cannot be measured. Every Measure
 * overwrites boolStarMeasureError, which callers read after each call. ReadTargetStarSettings
 * loads the retry and dim-star globals, and ResetTargetStarMembers returns them to their initial
 * values.
 */
#include "focus/modTargetStar.h"

#include "app/frmMain.h"
#include "app/frmPopupMsg.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/core/OperationLimits.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "focus/FocusState.h"
#include "focus/core/FocusMath.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/modHFR.h"

bool boolStarMeasureError = false;
float sngExposure = 0;
// Number of delayed retry passes, and the delay in seconds between them, used by
// getTargetStarSubFrameImage.
int16_t intFocusRoutineFailAttempts = 3;
int32_t lngFocusRoutineFailTimer = 5;
bool boolReturnToStartPosition = true;
float sngFocusRoutineMaxHFD = 6;
bool boolDimStarDetectionEnable = true;
float sngDimStarExposureMultiplier = 2;
int32_t lngDimStarMinimumFlux = 20000;
double dblDimStarMaximumExposure = 32;
float sngExtendedExposureMultiplier = 2;
double dblExtendedExposure = 0;

// Sets the same values the definitions above start with.
void ResetTargetStarMembers() {
    boolStarMeasureError = false;
    sngExposure = 0;
    intFocusRoutineFailAttempts = 3;
    lngFocusRoutineFailTimer = 5;
    boolReturnToStartPosition = true;
    sngFocusRoutineMaxHFD = 6;
    boolDimStarDetectionEnable = true;
    sngDimStarExposureMultiplier = 2;
    lngDimStarMinimumFlux = 20000;
    dblDimStarMaximumExposure = 32;
    sngExtendedExposureMultiplier = 2;
    dblExtendedExposure = 0;
}

void ReadTargetStarSettings() {
    intFocusRoutineFailAttempts = SystemInt("User", "FocusRoutineFailAttempts", "3");
    boolReturnToStartPosition =
        SystemBool("Config", "FocusRoutineReturnToStartPositionEnable", "1");
    sngFocusRoutineMaxHFD = vb::CSng(SystemNumber("Config", "FocusRoutineMaxHFD", "6"));
    // A hand-edited or damaged file's dim-star values would lengthen the exposures without
    // end: the longest exposure and the factor are brought into their ranges, logged. A factor
    // below 1 is left to the operations, which take 2.
    const char* const multiplierKey = "DimStarDetectionExposureMultiplier";
    double multiplier = 0;
    // A stored 0.5 is read and kept as 0.5; a stored 5, or text that does not read as a number,
    // goes through SystemNumberInRange with its range.
    if (!SystemFileNumber(iniGetData("Config", multiplierKey, "2", strSystemIniFile), multiplier) ||
        multiplier >= 1)
        multiplier =
            SystemNumberInRange("Config", multiplierKey, "2", kvlimits::kDimStarExposureMultiplier);
    sngDimStarExposureMultiplier = vb::CSng(multiplier);
    boolDimStarDetectionEnable = SystemBool("Config", "DimStarDetectionEnable", "1");
    lngDimStarMinimumFlux = SystemLong("Config", "DimStarDetectionMinimumFlux", "20000");
    dblDimStarMaximumExposure = SystemNumberInRange("Config", "DimStarDetectionMaximumExposure",
                                                    "32", kvlimits::kDimStarMaximumExposure);
}

namespace {

using starmeasure::StarImage;

// A pop-up that stays until another replaces it.
constexpr double kStayingPopupSeconds = 1000;
// Widening of a star expected to grow, and at the frame's edge.
constexpr double kGrowingStarWidening = 2.5;
// Factors handed to ScaledWidth: one for a star cut by the frame's edge, one for each off-frame
// retry, of which at most three are made in one call.
constexpr double kEdgeWidening = 2;
constexpr double kRetryWidening = 1.5;
constexpr int kMaxRetryWidenings = 3;
// The star-size limit below which a measurement changes to the minimum binning.
constexpr float kMinBinStarSizeLimit = 50;

frmMain& Main() {
    return vb::Form<frmMain>();
}

// One measurement of an image; the flags go to boolStarMeasureError and offFrame.
struct Measured {
    // Star centre in the coordinates of the measured image.
    float mx = 0, my = 0;
    bool offFrame = false;
};
// Copies the size and flux outputs and overwrites boolStarMeasureError on every call, so only the
// latest measurement's flag survives.
Measured Measure(const StarImage& image, int16_t bin, float& HFR, float& FluxNookRadius,
                 int32_t& TotFlux) {
    starmeasure::StarMeasurement m;
    starmeasure::BrightestStar3(image, bin, m);
    HFR = m.HFR;
    FluxNookRadius = m.FluxNookRadius;
    TotFlux = m.TotFlux;
    boolStarMeasureError = m.boolCannotMeasure;
    return {m.xCenter, m.yCenter, m.boolOffFrame};
}

int32_t Whole(double v) {
    return vb::CLng(v);
}

void ShowFor(const QString& text, double seconds) {
    Services().ShowPopupMessage(text, seconds);
}

// The message time as the whole number in txtMsgDisplayTime.
double MessageSeconds() {
    return vb::RoundHalfEven(Services().MessageDisplayTime());
}

// The camera at the binning of the sub-frames; answers the binning read back.
int16_t UseMinimumBinning() {
    // The Y binning follows the value read back for X, so both axes match what the camera
    // accepted.
    camBinX(GetMinimumCameraBin());
    camBinY(camBinX());
    return camBinX();
}

}  // namespace

void ClosePopupMessageNow() {
    // Does nothing if the pop-up is not loaded; its timer is stopped before unloading.
    if (!IsFormLoaded("frmPopupMsg")) return;
    frmPopupMsg& popup = vb::Form<frmPopupMsg>();
    popup.Timer1->SetEnabled(false);
    popup.Unload();
}

// Returns false only when no step gives a positive HFR; a true result can still carry
// boolStarMeasureError from the last Measure, which the caller checks.
bool MeasureSearchImage(const starmeasure::StarImage& image, int16_t camBin, float& HFR,
                        float& FluxNookRadius, int32_t& TotFlux, float& mx, float& my) {
    // Measure; a star cut by the edge is searched again with a cropped border.
    Measured m = Measure(image, camBin, HFR, FluxNookRadius, TotFlux);
    if (m.offFrame) {
        Services().AddToLog("Try star search again with cropped border");
        // The border is one tenth of the X extent, used on both axes: X bounds 0..999 give c = 100
        // and a crop of 100..899.
        const int32_t c = Whole((image.UBound(1) - image.LBound(1)) / 10.0);
        const StarImage cropped = starmeasure::GetSubFrameRectangle(
            image, static_cast<float>(image.LBound(1) + c), static_cast<float>(image.UBound(1) - c),
            static_cast<float>(image.LBound(2) + c), static_cast<float>(image.UBound(2) - c), 0);
        m = Measure(cropped, camBin, HFR, FluxNookRadius, TotFlux);
    }
    // Brightest-pixel search.
    if (!(HFR > 0)) {
        Services().AddToLog("Attempting brightest pixel method");
        float xMax = 0, yMax = 0;
        int32_t maxValue = 0;
        FindArrayMaximum(image, xMax, yMax, maxValue);
        const float half = static_cast<float>((image.UBound(1) - image.LBound(1)) / 10.0);
        // The box is cut from the full image around its brightest pixel, passing one tenth of the
        // X extent as half.
        const StarImage box = starmeasure::GetSubFrame(image, half, xMax, yMax, 0);
        m = Measure(box, camBin, HFR, FluxNookRadius, TotFlux);
        if (!(HFR > 0)) {
            boolStarMeasureError = true;
            return false;
        }
    }
    mx = m.mx;
    my = m.my;
    return true;
}

// The search binning comes from GetFullFrameCameraBin, and the Select-and-Focus case replaces it
// with the minimum binning. A stop request or a failed measurement returns with the centre outputs
// unchanged.
void getTargetStar(double& Interval, int32_t attempt, bool /*UseImageLibrary*/, float& HFR,
                   float& FluxNookRadius, int32_t& TotFlux, int16_t& camBin, int16_t& SubFrameWidth,
                   float& xCenterStarInChipUnits, float& yCenterStarInChipUnits) {
    enum class Frame { AroundChosenStar, CentralRegion, Full };
    StarImage image;
    // Exposure at the find-star binning.
    GetFullFrameCameraBin(camBin);
    camBinX(camBin);
    camBinY(camBin);
    Frame frame = Frame::Full;
    int16_t width = 0;
    float x = 0, y = 0;
    if (boolSelectAndFocusRunning) {
        // Around the star select-and-focus chose, at the binning of the sub-frames.
        frame = Frame::AroundChosenStar;
        camBin = UseMinimumBinning();
        // The entered width is in unbinned pixels, and the frame is requested in binned ones.
        SubFrameWidth = vb::CInt(BoxNumber(Main().txtSubFrameWidth->Text()) / camBin);
        x = sngStarXCenter / camBin;
        y = sngStarYCenter / camBin;
        // Moved onto the chip before rounding; x, y and width are kept to convert the measured
        // centre back.
        CheckSubFrameWidthBeyondChipEdge(SubFrameWidth, camBin, x, y);
        width = SubFrameWidth;
        x = static_cast<float>(vb::RoundHalfEven(x));
        y = static_cast<float>(vb::RoundHalfEven(y));
        ExposeSubFrame(Interval, x, y, width, image);
    } else if (boolCCDCentralRegionEnable) {
        frame = Frame::CentralRegion;
        ShowFor(QString("Exposing") + vb::kCrLf + "Central Region", kStayingPopupSeconds);
        // The pop-up shows on every attempt, the log line only on the first.
        if (attempt == 0)
            Services().AddToLog(
                "Exposing Central Region = " +
                QString::fromStdString(vb::Format(sngCCDCentralRegionFraction, "00%")) +
                " of CCD width");
        // Centred on the chip's middle in binned pixels, with a width of the set fraction of the
        // chip's X size.
        x = static_cast<float>(CameraXSize() / (2.0 * camBin));
        y = static_cast<float>(CameraYSize() / (2.0 * camBin));
        width = vb::CInt(sngCCDCentralRegionFraction * CameraXSize() / camBin);
        ExposeSubFrame(Interval, x, y, width, image);
    } else {
        ShowFor(QString("Exposing") + vb::kCrLf + "Full Frame", kStayingPopupSeconds);
        TakePicture(Interval, camBin);
        // The pop-up stays up through the exposure and is closed once the exposure is taken.
        ClosePopupMessageNow();
        GetCCDImage(image);
    }
    if (Services().StopRequested()) return;

    float mxMeasured = 0, myMeasured = 0;
    if (!MeasureSearchImage(image, camBin, HFR, FluxNookRadius, TotFlux, mxMeasured, myMeasured))
        return;
    const Measured m{mxMeasured, myMeasured, false};
    // boolStarMeasureError may still be set by a measurement that gave a positive HFR; that case
    // also returns without a centre.
    if (boolStarMeasureError) return;

    // The star's centre on the chip.
    switch (frame) {
        case Frame::AroundChosenStar:
            xCenterStarInChipUnits = focuscore::ChipCentreOfMeasurement(x, width, m.mx, camBin);
            yCenterStarInChipUnits = focuscore::ChipCentreOfMeasurement(y, width, m.my, camBin);
            break;
        case Frame::CentralRegion: {
            // Height is capped at the chip's binned height: a 3000x2000 chip at bin 1 with
            // fraction 0.8 gives width 2400 and height 2000, so my = 1000 maps to y = 1000 + (1000
            // - 1000) = 1000.
            int16_t height = width;
            if (static_cast<int64_t>(camBin) * width > CameraYSize())
                height = vb::CInt(static_cast<double>(CameraYSize()) / camBin);
            xCenterStarInChipUnits =
                static_cast<float>(CameraXSize() / 2.0 + (m.mx - width / 2.0) * camBin);
            yCenterStarInChipUnits =
                static_cast<float>(CameraYSize() / 2.0 + (m.my - height / 2.0) * camBin);
            break;
        }
        case Frame::Full:
            // A full frame's image coordinates need only scaling by the binning.
            xCenterStarInChipUnits = camBin * m.mx;
            yCenterStarInChipUnits = camBin * m.my;
            break;
    }
    starmeasure::DrawStarOnChip(xCenterStarInChipUnits, yCenterStarInChipUnits, FluxNookRadius);
    Services().Pump();
    // The width for later sub-frames is derived from the measured FluxNookRadius at this binning.
    SubFrameWidth = focuscore::TargetStarSubFrameWidth(FluxNookRadius, camBin);
}

void getTargetStarSubFrameImage(double& Interval, float& FluxNookRadius, int16_t& camBin,
                                bool boolIncreaseFrame, float& HFR, int32_t& TotFlux,
                                float& xCenterStarInChipUnits, float& yCenterStarInChipUnits) {
    // A binning below 1 is taken as 1, so the divisions below never divide by zero or a negative.
    if (camBin < 1) camBin = 1;
    float x = xCenterStarInChipUnits / camBin;
    float y = yCenterStarInChipUnits / camBin;
    int16_t w = focuscore::MeasurementSubFrameWidth(FluxNookRadius, camBin);
    auto toMinimumBinning = [&] {
        camBin = UseMinimumBinning();
        x = xCenterStarInChipUnits / camBin;
        y = yCenterStarInChipUnits / camBin;
    };
    // A small star is measured at the minimum binning, in a frame sized for it at that
    // binning: the star's size is counted in unbinned pixels.
    if (FluxNookRadius < kMinBinStarSizeLimit && camBin != GetMinimumCameraBin()) {
        toMinimumBinning();
        w = focuscore::MeasurementSubFrameWidth(FluxNookRadius, camBin);
    }
    // Select-and-Focus always measures at the minimum binning, and the flag is cleared so that
    // only the first call after it is set does this.
    if (boolSelectAndFocusRunning) {
        toMinimumBinning();
        boolSelectAndFocusRunning = false;
    }
    CheckSubFrameWidthBeyondChipEdge(w, camBin, x, y);
    // A stop returns with the centre outputs unchanged.
    if (Services().StopRequested()) return;
    // A growing star's wider frame stays on the chip too.
    if (boolIncreaseFrame) {
        w = focuscore::ScaledWidth(w, kGrowingStarWidening);
        CheckSubFrameWidthBeyondChipEdge(w, camBin, x, y);
    }

    // Every exposure is centred on the whole binned pixel the centre falls in, at the binning
    // the centre is counted in.
    StarImage image;
    // The binning is set again before each exposure, since the centre and width are in units of
    // camBin.
    auto expose = [&] {
        camBinX(camBin);
        camBinY(camBin);
        ExposeSubFrame(Interval, static_cast<float>(vb::RoundHalfEven(x)),
                       static_cast<float>(vb::RoundHalfEven(y)), w, image);
    };
    expose();
    // A star touching the edge of the first exposure gets one wider exposure before any
    // measurement.
    if (starmeasure::StarIntersectsFrameEdge(image)) {
        Services().AddToLog("Increasing frame width");
        w = focuscore::ScaledWidth(w, kEdgeWidening);
        CheckSubFrameWidthBeyondChipEdge(w, camBin, x, y);
        CheckSubFrameWidthBeyondChipEdge(w, camBin, x, y);
        expose();
    }
    Measured m = Measure(image, camBin, HFR, FluxNookRadius, TotFlux);
    if (Services().StopRequested()) return;
    // A measurement that reports the star off the frame widens the frame once more, by the same
    // factor.
    if (m.offFrame) {
        w = focuscore::ScaledWidth(w, kEdgeWidening);
        Services().AddToLog("Increasing frame width");
        CheckSubFrameWidthBeyondChipEdge(w, camBin, x, y);
        expose();
        if (Services().StopRequested()) return;
        m = Measure(image, camBin, HFR, FluxNookRadius, TotFlux);
    }

    // Delayed retries while the star cannot be measured.
    int32_t attempt = 0, widenings = 0;
    // The body runs at least once when the first measurement failed, even if
    // intFocusRoutineFailAttempts is 0 or less. With 3 attempts it runs at most three times, each
    // after a delay of lngFocusRoutineFailTimer seconds.
    while (boolStarMeasureError) {
        ShowFor("Could not measure image!" + QString(vb::kCrLf) + "Starting attempt " +
                    QString::number(attempt + 1) + " of " +
                    QString::number(intFocusRoutineFailAttempts) + vb::kCrLf +
                    "(Delay = " + QString::number(lngFocusRoutineFailTimer) + " sec)",
                MessageSeconds());
        WaitSeconds(lngFocusRoutineFailTimer);
        if (Services().StopRequested()) return;
        expose();
        m = Measure(image, camBin, HFR, FluxNookRadius, TotFlux);
        // widenings is not reset between attempts, so at most three retry widenings happen across
        // all of them.
        while (boolStarMeasureError && m.offFrame && widenings < kMaxRetryWidenings) {
            ++widenings;
            w = focuscore::ScaledWidth(w, kRetryWidening);
            // The wider frame is moved to stay on the chip: the camera refuses an origin off
            // it, and the star's centre is counted from the origin exposed.
            CheckSubFrameWidthBeyondChipEdge(w, camBin, x, y);
            Services().AddToLog("Increasing Subframe Width, attempt " +
                                QString::fromStdString(vb::Format(widenings, "0")));
            expose();
            m = Measure(image, camBin, HFR, FluxNookRadius, TotFlux);
        }
        ++attempt;
        if (!(attempt < intFocusRoutineFailAttempts && boolStarMeasureError)) break;
    }
    // A star still unmeasured leaves the centre outputs as they came in.
    if (boolStarMeasureError) return;

    // Back to unbinned chip units, using the last frame's centre and width.
    xCenterStarInChipUnits = focuscore::ChipCentreOfMeasurement(x, w, m.mx, camBin);
    yCenterStarInChipUnits = focuscore::ChipCentreOfMeasurement(y, w, m.my, camBin);
    starmeasure::DrawStarOnChip(xCenterStarInChipUnits, yCenterStarInChipUnits, FluxNookRadius);
}

void GetExtendedTime(double& CurrentExposure, double ExposureMultiplier, double MaxDimStarExposure,
                     double& Interval) {
    // Whatever the caller holds, the lengthened exposure stays within what a camera is asked for.
    const double most = kvlimits::IntoRange(kvlimits::kDimStarMaximumExposure, MaxDimStarExposure);
    const focuscore::ExtendedTime t =
        focuscore::GetExtendedTime(CurrentExposure, ExposureMultiplier, most);
    CurrentExposure = t.exposureSec;
    if (t.capped)
        Services().AddToLog("Exposure set to dim star max setting = " +
                            QString::fromStdString(vb::NumberText(most)));
    Interval = CurrentExposure;
}

void CheckSubFrameWidthBeyondChipEdge(int16_t& SubFrameWidth, int16_t camBin,
                                      float& xCenterSubFrame, float& yCenterSubFrame) {
    // focuscore does the chip check; this wrapper reads the camera's size and writes the result
    // back through the references.
    const focuscore::SubFrame f = focuscore::CheckSubFrameWidthBeyondChipEdge(
        {CameraXSize(), CameraYSize()}, {SubFrameWidth, xCenterSubFrame, yCenterSubFrame}, camBin);
    SubFrameWidth = f.width;
    xCenterSubFrame = f.xCenter;
    yCenterSubFrame = f.yCenter;
}

// Clips each edge at 0 and at the chip's binned size, re-centres, and takes the smaller side. For
// example, x = 10 and width 40 at bin 1 give left 0, right 30 and centre 15, and width 30 when the
// Y side is not cut.
void CheckSubFrameWidthBeyondChipEdgeOld(int16_t& SubFrameWidth, int16_t camBin,
                                         float& xCenterSubFrame, float& yCenterSubFrame) {
    const int32_t chipW = CameraXSize(), chipH = CameraYSize();
    const double half = SubFrameWidth / 2.0;
    int32_t right = vb::CInt(vb::RoundHalfEven(xCenterSubFrame) + half);
    int32_t left = vb::CInt(vb::RoundHalfEven(xCenterSubFrame) - half);
    int32_t bottom = vb::CInt(vb::RoundHalfEven(yCenterSubFrame) + half);
    int32_t top = vb::CInt(vb::RoundHalfEven(yCenterSubFrame) - half);
    if (left < 0) left = 0;
    if (static_cast<int64_t>(camBin) * right > chipW)
        right = vb::CInt(static_cast<double>(chipW) / camBin);
    if (top < 0) top = 0;
    if (static_cast<int64_t>(camBin) * bottom > chipH)
        bottom = vb::CInt(static_cast<double>(chipH) / camBin);
    xCenterSubFrame = static_cast<float>((left + right) / 2.0);
    yCenterSubFrame = static_cast<float>((top + bottom) / 2.0);
    SubFrameWidth = vb::CheckedInt16(std::min(right - left, bottom - top));
}

void ReturnFocusPosition(int32_t FocusPos) {
    const QString best = Main().txtBestFocus->Text();
    Services().AddToLog("Moving to previous focus position of " + best);
    ShowFor("Moving to previous focus" + QString(vb::kCrLf) + "position of " + best,
            kStayingPopupSeconds);
    // A moving focuser is stopped before the move is issued.
    if (FocuserIsMoving()) StopFocuser();
    MoveFocuser(FocusPos, true, false);
}

void DetectTargetStar(int32_t& /*DetectDimStarStatus*/) {}
