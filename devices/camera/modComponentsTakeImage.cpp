// Taking an image: the one routine that makes the camera program expose, and the small
// routines around it.

#include <cstdint>

#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

using namespace cameralink;

namespace {
// How long MaxIm may take beyond the exposure time to end it, and CCDSoft to finish it.
constexpr double kExposureGraceSeconds = 60;
// How long MaxIm may take to download, beyond the user's download time-out.
constexpr double kDownloadGraceSeconds = 180;
// The last wait for a MaxIm image when the user set no download time-out.
constexpr double kLastResortSeconds = 20;
// The exposure MaxIm takes for a zero light frame, and CCDSoft for any zero frame.
constexpr double kMaxImShortestLight = 0.1;
constexpr double kCCDSoftShortest = 0.11;

constexpr const char* kMaxImSource = "MaxIm.CCDCamera";
const QString kTakeImageLabel = "Module modComponents sub TakeImage";

// Each exposure takes the next number. Requests served inside an exposure's waits may start
// an operation of their own once a stop has let them in; its exposure then has the camera, and
// the camera's image is no longer the waiting one's.
uint64_t exposureNumber = 0;

void StopExit() {
    boolOperationFailed = true;
    LogAndShowForMessageTime("Exposure aborted");
    // The message lets requests run, and an operation one of them starts clears the stop and
    // the failure. This exposure's operation stays stopped all the same: it never takes that
    // operation's image for its own.
    boolOperationFailed = true;
    Services().SetStopRequested(true);
}

// True once another exposure has started since this one did.
class ExposureTurn {
  public:
    ExposureTurn() : number_(++exposureNumber) {}
    bool Lost() const { return exposureNumber != number_; }

  private:
    uint64_t number_;
};

void FailureExit(const vb::VbError& e) {
    if (e.Number() == camera::kErrExposureAborted)
        LogAndShowForMessageTime("Exposure Aborted");
    else
        ReportCameraError(e, kTakeImageLabel);
    boolOperationFailed = true;
}

void LogImageNotAvailable(double waitedSeconds) {
    Log("** Image not available (after waiting " +
        QString::fromStdString(vb::NumberText(waitedSeconds)) + " sec) **");
}

void Calibrate() {
    bool calibrated = false;
    try {
        calibrated = MaxImCamera().Calibrate();
    } catch (const vb::VbError&) {
    }
    if (calibrated) return;
    if (!boolScriptedFindStar)
        Log("Could not calibrate image - check MaxIm Set Calibration window");
    boolCalibrationFailed = true;
}

void TakeMaxImImage(double delay, double& exposure, int16_t light, int16_t filter, bool calibrate) {
    const ExposureTurn turn;
    // Start: MaxIm keeps the finished image until it is told to download it.
    MaxImAutoDownloadOff();
    if (exposure == 0 && light == 1) exposure = kMaxImShortestLight;
    if (delay > 0 && (!Countdown(delay).Wait() || turn.Lost())) return StopExit();
    if (!MaxImCamera().Expose(exposure, light, filter))
        vb::Raise(kErrExposureFailed, kMaxImSource, "Failed to start the exposure");

    try {
        // Exposure: ends when MaxIm has the image, or after the grace time all the same.
        Countdown exposing(exposure + kExposureGraceSeconds);
        if (!exposing.WaitWhile([&turn] { return !turn.Lost() && !MaxImReadyForDownload(); }) ||
            turn.Lost())
            return StopExit();

        // Download.
        const double downloadLimit = sngCameraDownloadTimeout + kDownloadGraceSeconds;
        Countdown downloading(downloadLimit);
        MaxImStartDownload();
        if (!downloading.WaitWhile(
                [&turn] { return !turn.Lost() && !MaxImCamera().ImageReady(); }) ||
            turn.Lost())
            return StopExit();
        if (!MaxImCamera().ImageReady()) {
            LogImageNotAvailable(downloadLimit - downloading.SecondsLeft());
            bool waited;
            if (sngCameraDownloadTimeout > 0) {
                Log("Starting user defined CameraDownloadTimeout");
                waited = Countdown(sngCameraDownloadTimeout).Wait();
            } else {
                Log("Starting last resort 20 sec wait");
                waited = Countdown(kLastResortSeconds).Wait();
            }
            if (!waited || turn.Lost()) return StopExit();
            if (!MaxImCamera().ImageReady())
                vb::Raise(kErrExposureFailed, kMaxImSource,
                          "Exposure by MaxIm DL failed after being successfully started.");
        }

        // Calibration: a failure leaves the image as it is and switches calibration off.
        if (calibrate && !boolCalibrationFailed) Calibrate();
    } catch (const vb::VbError& e) {
        FailureExit(e);
    }
}

void TakeCCDSoftImage(double delay, double& exposure, int16_t light) {
    const ExposureTurn turn;
    camera::ICCDSoftCamera& cam = CCDSoftCamera();
    if (light == 1)
        cam.SetFrame(camera::kCCDSoftLightFrame);
    else if (light == 0)
        cam.SetFrame(camera::kCCDSoftDarkFrame);
    if (exposure == 0) exposure = kCCDSoftShortest;
    if (delay > 0 && (!Countdown(delay).Wait() || turn.Lost())) return StopExit();
    cam.SetSubframe(true);
    cam.SetExposureTime(exposure);

    // Asynchronous: poll for the image; otherwise CCDSoft's call returns with it.
    Countdown exposing(exposure + kExposureGraceSeconds);
    CCDSoftIsAsynchronous(true);
    if (CCDSoftIsAsynchronous()) {
        cam.TakeImage();
        if (!exposing.WaitWhile([&] { return !turn.Lost() && !cam.IsExposureComplete(); }) ||
            turn.Lost())
            return StopExit();
    } else {
        cam.TakeImage();
    }
    if (!cam.IsExposureComplete()) {
        LogImageNotAvailable(kExposureGraceSeconds - exposing.SecondsLeft());
        return FailureExit(vb::VbError(0, "", ""));
    }
    AttachCCDSoftImageToActiveImager();
}
}  // namespace

void TakeImage(double delay, double& exposure, int16_t light, int16_t filter, bool calibrate) {
    Services().Pump();
    boolOperationFailed = false;
    switch (ActiveCameraProgram()) {
        case CameraProgram::MaxIm:
            return TakeMaxImImage(delay, exposure, light, filter, calibrate);
        case CameraProgram::CCDSoft:
            return TakeCCDSoftImage(delay, exposure, light);
        default:
            return;
    }
}

void FlushCamera() {
    Log("* Camera Flush *");
    const int16_t frames =
        vb::CIntText(Services().GetProfileValue("FlushCameraFrames", "0").toStdString());
    // One frame for 0 and 1, one for each frame asked beyond.
    for (int i = 0; i < std::max<int>(1, frames); ++i) {
        double exposure = 0;
        TakeImage(sngExposureDelay, exposure, 0, intCameraFilter, false);
        if (StopRequested()) return;
    }
}

bool GetCalibrationEnabled() {
    const char* key = nullptr;
    switch (ActiveCameraProgram()) {
        case CameraProgram::MaxIm:
            key = "MaximImageCal";
            break;
        case CameraProgram::CCDSoft:
            key = "CCDSoftAutoDark";
            break;
        default:
            return false;
    }
    return vb::CBoolText(iniGetData("Config", key, "0", strSystemIniFile).toStdString());
}

void MaxImAutoDownloadOff() {
    if (ActiveCameraProgram() != CameraProgram::MaxIm) return;
    try {
        MaxImCamera().SetAutoDownload(false);
    } catch (const vb::VbError&) {
    }
}

bool MaxImReadyForDownload() {
    if (ActiveCameraProgram() != CameraProgram::MaxIm) return false;
    try {
        return MaxImCamera().ReadyForDownload();
    } catch (const vb::VbError&) {
        return true;  // the download wait decides then
    }
}

void MaxImStartDownload() {
    if (ActiveCameraProgram() != CameraProgram::MaxIm) return;
    try {
        MaxImCamera().StartDownload();
    } catch (const vb::VbError&) {
    }
}

void CacheExposureSettings() {
    MaxImCamera().CacheCurrentExposureSettings();
}

void RestoreExposureSettings() {
    MaxImCamera().RestoreCachedExposureSettings();
}
