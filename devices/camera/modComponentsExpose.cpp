// Sub-frame, rectangle and full-frame exposures, and the two array routines that go with
// them.

#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbMath.h"

using namespace cameralink;

namespace {
// Pixels dropped from every edge of a frame before it is handed on.
constexpr int16_t kBorderPixels = 2;
// The beeps that announce a repeated sub-frame exposure, each followed by a pause.
constexpr int kRetryBeeps = 3;
constexpr double kRetryBeepPauseSeconds = 1;
// A further pause before the repeat when the System sets no camera delay.
constexpr double kRetryExtraPauseSeconds = 2;
// How long a sub-frame failure stays on the screen before the exposure routine returns.
constexpr double kSubFrameReportSeconds = 5;

// A negative exposure asks for a dark frame of that length: 0 dark, 1 light.
int16_t LightFromSign(double& exposure) {
    if (exposure < 0) {
        exposure = -exposure;
        return 0;
    }
    return 1;
}

// Calibration of full frames and of repeated exposures: MaxIm only, by the System file.
bool FullFrameCalibration() {
    if (ActiveCameraProgram() != CameraProgram::MaxIm) return false;
    return vb::CBoolText(
        iniGetData("Config", "ImageFullFrameCalEnable", "0", strSystemIniFile).toStdString());
}

void ReadPixels(camera::PixelArray& image) {
    switch (ActiveCameraProgram()) {
        case CameraProgram::MaxIm:
            image = MaxImCamera().ImageArray();
            break;
        case CameraProgram::CCDSoft:
            image = CCDSoftImage().DataArray();
            break;
        default:
            break;
    }
}

// After an exposure: the image saved when asked for, the pixels read whether or not the
// exposure failed, and trimmed.
void AfterExposure(camera::PixelArray& image) {
    if (!boolOperationFailed) SaveImageIfRequested();
    ReadPixels(image);
    TrimImageBorder(image, kBorderPixels);
}

// A stop leaves the previous image behind: flagged, so that no caller takes it.
void StopExit() {
    boolOperationFailed = true;
}

void ShowAttempt(int16_t attempt, int16_t attempts) {
    const QString of = QString::number(attempt) + " of " + QString::number(attempts);
    Services().ShowPopupMessage("Exposure failed!" + QString(vb::kCrLf) + "Starting attempt " + of,
                                Services().MessageDisplayTime());
    Log("Exposure failed!  Starting attempt " + of);
}

// The announcement of a repeat; false when the stop request came meanwhile.
bool AnnounceRetry(int16_t attempt, int16_t attempts) {
    ShowAttempt(attempt, attempts);
    for (int i = 0; i < kRetryBeeps; ++i) {
        vb::Beep();
        WaitSeconds(kRetryBeepPauseSeconds);
    }
    if (sngExposureDelay == 0) WaitSeconds(kRetryExtraPauseSeconds);
    return !StopRequested();
}
}  // namespace

void ExposeSubFrame(double& exposure, float xCenter, float yCenter, int16_t frameWidth,
                    camera::PixelArray& image) {
    int16_t attempt = 0;
    if (StopRequested()) return StopExit();
    if (frameWidth < 0) Log("Sub ExposeSubFrame FrameWidth < 0");
    const int16_t light = LightFromSign(exposure);
    bool repeat = false;
    for (;;) {
        try {
            if (!repeat) {
                // The square around the star, then the first exposure.
                camStartX(vb::CInt(xCenter - frameWidth / 2.0));
                camStartY(vb::CInt(yCenter - frameWidth / 2.0));
                camNumX(frameWidth);
                camNumY(frameWidth);
                const bool calibrate = GetCalibrationEnabled();
                TakeImage(sngExposureDelay, exposure, light, intCameraFilter, calibrate);
            } else {
                TakeImage(sngExposureDelay, exposure, light, intCameraFilter,
                          FullFrameCalibration());
            }
            AfterExposure(image);
            return;
        } catch (const vb::VbError& e) {
            if (e.Number() != camera::kErrExposureAborted) {
                ReportCameraError(e, "Module modComponents sub ExposeSubFrame");
                WaitSeconds(kSubFrameReportSeconds);
                boolOperationFailed = true;
                return;
            }
            // The camera program aborted the exposure: try again, a few times.
            if (StopRequested()) return StopExit();
            const int16_t attempts =
                vb::CIntText(iniGetData("User", "FocusRoutineFailAttempts", "3", strSystemIniFile)
                                 .toStdString());
            if (attempt >= attempts) {
                LogAndShowForMessageTime("Exposure Aborted");
                boolOperationFailed = true;
                return;
            }
            ++attempt;
            if (!AnnounceRetry(attempt, attempts)) return StopExit();
            boolOperationFailed = false;
            repeat = true;
        }
    }
}

void ExposeRectangle(double& exposure, int32_t left, int32_t top, int32_t width, int32_t height,
                     camera::PixelArray& image) {
    if (StopRequested()) return StopExit();
    int16_t light = 1;
    try {
        light = LightFromSign(exposure);
        // Implausible bounds are noted; the camera program cuts the frame itself.
        if (left < 0) Log("Sub ExposeRectangle Left < 0");
        if (top < 0) Log("Sub ExposeRectangle Top < 0");
        if (width > CameraXSize()) Log("Sub ExposeRectangle Width too wide");
        if (height > CameraYSize()) Log("Sub ExposeRectangle Height too high");
        if (int64_t{left} + width > int64_t{CameraXSize()} - 1)
            Log("Sub ExposeRectangle right edge off CCD");
        if (int64_t{top} + height > int64_t{CameraYSize()} - 1)
            Log("Sub ExposeRectangle bottom edge off CCD");
        camStartX(vb::CheckedInt16(left));
        camStartY(vb::CheckedInt16(top));
        camNumX(vb::CheckedInt16(width));
        camNumY(vb::CheckedInt16(height));
    } catch (const vb::VbError& e) {
        if (e.Number() == camera::kErrExposureAborted) {
            LogAndShowForMessageTime("Exposure Aborted");
        } else {
            strErrorMessage = QString::fromStdString(
                vb::DeviceErrorReportText(e, "Module modComponents sub ExposeRectangle"));
            Log(strErrorMessage);
            Services().ShowPopupMessage(strErrorMessage, 5);
        }
        boolOperationFailed = true;
        return;
    }
    try {
        const bool calibrate = GetCalibrationEnabled();
        TakeImage(sngExposureDelay, exposure, light, intCameraFilter, calibrate);
        AfterExposure(image);
    } catch (const vb::VbError&) {
        // Once more, without a word; a second failure is the caller's.
        TakeImage(sngExposureDelay, exposure, light, intCameraFilter, FullFrameCalibration());
        AfterExposure(image);
    }
}

void TakePicture(double& exposure, int16_t bin) {
    intCameraFilter = GetMaxImFilter();
    SetFullFrame();
    camBinX(bin);
    camBinY(bin);
    Services().Pump();
    if (StopRequested()) return StopExit();
    try {
        boolOperationFailed = false;
        const int16_t light = LightFromSign(exposure);
        const bool calibrate = FullFrameCalibration();
        TakeImage(sngExposureDelay, exposure, light, intCameraFilter, calibrate);
        if (!boolOperationFailed) SaveImageIfRequested();
    } catch (const vb::VbError& e) {
        if (e.Number() == camera::kErrExposureAborted)
            LogAndShowForMessageTime("Exposure Aborted");
        else
            ReportCameraError(e, "Module modComponents sub TakePicture");
        // A full frame that failed ends the whole operation.
        boolOperationFailed = true;
        Services().SetStopRequested(true);
    }
}

void GetCCDImage(camera::PixelArray& image) {
    image = camera::PixelArray(0, 0, 0, 0);
    Reported("Module modComponents Sub GetCCDImage", [&image] {
        Services().Pump();
        ReadPixels(image);
        TrimImageBorder(image, kBorderPixels);
    });
}

void TrimImageBorder(camera::PixelArray& image, int16_t n) {
    const int32_t x0 = image.LBound(1) + n, x1 = image.UBound(1) - n;
    const int32_t y0 = image.LBound(2) + n, y1 = image.UBound(2) - n;
    if (x1 < x0 || y1 < y0) vb::RaiseRuntimeError(vb::kErrSubscript);
    camera::PixelArray trimmed(x0, x1, y0, y1);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) trimmed.At(x, y) = image.At(x, y);
    image = std::move(trimmed);
}

void FindArrayMaximum(const camera::PixelArray& image, float& xMax, float& yMax,
                      int32_t& maxValue) {
    // The loop counters are 16-bit: larger bounds overflow.
    const int16_t x0 = vb::CheckedInt16(image.LBound(1)), x1 = vb::CheckedInt16(image.UBound(1));
    const int16_t y0 = vb::CheckedInt16(image.LBound(2)), y1 = vb::CheckedInt16(image.UBound(2));
    maxValue = INT32_MIN;
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            if (image.At(x, y) > maxValue) {
                maxValue = image.At(x, y);
                xMax = static_cast<float>(x);
                yMax = static_cast<float>(y);
            }
}
