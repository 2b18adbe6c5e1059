/*
 * Drives the imaging program's camera for the alignment code, choosing between two programs by
 * strImagingSoftware. camLinkEnabled reads or sets the link, TakePicture and TakeCCDSoftImage take
 * an exposure, and SaveImageToFile writes the last image into the image folder. Exposures poll in
 * 0.1 s passes for up to the exposure time plus 60 s. They check boolStopRequested and
 * boolAppClosing on the way and report the outcome through boolOperationFailed, which each one
 * clears at its start. Errors become a log line and a pop-up and are not thrown to the caller. The
 * simulator path instead has the telescope driver expose and save a .fit file.
 */
#include "polaralign/modComponentsCamera.h"

#include <QFileInfo>
#include <cmath>
#include <optional>

#include "common/modFile_IO.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/ProgramWindows.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Telescope.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/CameraProgramWindows.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmPopupMsg.h"

namespace brindlecourt {

namespace {
using cameralink::CCDSoftCamera;
using cameralink::MaxImCamera;

constexpr double kReportSeconds = 5;
constexpr double kPollSeconds = 0.1;
// How long beyond the exposure time the image is waited for.
constexpr double kImageTimeoutSeconds = 60;
// The extra wait at the time-out when no post-exposure delay is set.
constexpr double kLastChanceSeconds = 2;
// CCDSoft cannot take a zero exposure.
constexpr double kShortestCCDSoftExposure = 0.11;
// The error number raised for camera failures that have no code of their own, with
// kMaxImCameraSource as the source.
constexpr int32_t kErrNoImage = 32768;
constexpr const char* kMaxImCameraSource = "MaxIm.CCDCamera";
constexpr const char* kImageFolderName = "Brindlecourt";

bool IsMaxIm() {
    return strImagingSoftware == kImagingMaxIm;
}
bool IsCCDSoft() {
    return strImagingSoftware == kImagingCCDSoft;
}

void Report(const vb::VbError& e, const QString& label) {
    // The text is also left in strErrorMessage for the caller to read.
    strErrorMessage = QString::fromStdString(vb::DeviceErrorReportText(e, label.toStdString()));
    ShowPopupMessage(strErrorMessage, kReportSeconds);
    AddToLog(strErrorMessage);
}

// The report of a call made with neither camera program: no call failed.
const vb::VbError kNoFailure(0, "", "");

void LogAndShowForMessageTime(const QString& text) {
    AddToLog(text);
    ShowPopupMessage(text, Services().MessageDisplayTime());
}

// A control of the main window by name; nullptr while the window is not loaded.
template <typename T>
T* MainControl(const char* name) {
    return vb::FindControl<T>(vb::Forms::Find("frmMain"), name);
}

// The post-exposure delay field, when its text sorts after "0" (as text, so ".5" counts
// as none); a text that is not a number raises Type mismatch.
double PostExposureDelay() {
    const auto* field = MainControl<vb::VbTextBox>("txtPostExpDelay");
    const QString text = field ? field->Text() : QString("0");
    if (QString::compare(text, "0", Qt::CaseSensitive) <= 0) return 0;
    return vb::CDblText(text.toStdString());
}

bool UseCCDSoftSubFrame() {
    const auto* check = MainControl<vb::VbCheckBox>("chkUseCCDSoftSubFrame");
    return check && check->Value() == 1;
}

// Counts a time-out down in whole 0.1 s passes, so no rounding drift adds a pass.
int Passes(double seconds) {
    // Example: 65 s gives 650 passes. The small margin keeps a quotient a hair above a whole
    // number from rounding up to one pass more, and a negative time gives 0.
    return std::max(0, static_cast<int>(std::ceil(seconds / kPollSeconds - 1e-9)));
}

void AbortMaxImExposure() {
    try {
        MaxImCamera().AbortExposure();
    } catch (const vb::VbError& e) {
        // While closing, the camera object may be gone already, and so may the log window.
        if (!boolAppClosing)
            AddToLog(QString::fromStdString(
                vb::DeviceErrorReportText(e, "Module modComponents sub TakePicture")));
    }
}
}  // namespace

bool camLinkEnabled() {
    try {
        // The CCDSoftCamera path counts as linked when its State is 0. With neither program
        // selected an empty error is reported and false is returned.
        if (IsMaxIm()) return MaxImCamera().LinkEnabled();
        if (IsCCDSoft()) return CCDSoftCamera().State() == 0;
        Report(kNoFailure, "Module modComponents Property Get camLinkEnabled");
    } catch (const vb::VbError& e) {
        Report(e, "Module modComponents Property Get camLinkEnabled");
    }
    return false;
}

void camLinkEnabled(bool enabled) {
    const QString label = "Module modComponents Property Let camLinkEnabled";
    try {
        if (IsMaxIm()) {
            // Before linking, a camera held by the other program is disconnected:
            // strImagingSoftware is switched to that program for the call and set back afterwards.
            // The other branch does the same the other way round, but only when enabling.
            if (FindCCDSoftWindow() != 0) {
                strImagingSoftware = kImagingCCDSoft;
                objCCDSoftCamera =
                    vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
                ::DisconnectCCDSoftCamera();
                strImagingSoftware = kImagingMaxIm;
            }
            MaxImCamera().SetLinkEnabled(enabled);
        } else if (IsCCDSoft()) {
            if (enabled) {
                if (::FindMaxImProcess() != 0) {
                    strImagingSoftware = kImagingMaxIm;
                    objMaxImCamera =
                        vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
                    ::DisconnectMaxImCamera();
                    strImagingSoftware = kImagingCCDSoft;
                }
                CCDSoftCamera().Connect();
            } else {
                CCDSoftCamera().Disconnect();
            }
        } else {
            Report(kNoFailure, label);
        }
    } catch (const vb::VbError& e) {
        Report(e, label);
    }
}

// Always exposes through MaxImCamera, whatever strImagingSoftware holds; success is shown by
// boolOperationFailed staying false.
void TakePicture(double& exposureTime) {
    boolOperationFailed = false;
    // A stop before the exposure: no image is taken, and the caller must not use the last.
    if (boolStopRequested) {
        boolOperationFailed = true;
        return;
    }
    try {
        int16_t light = 1;
        // A negative time asks for a dark frame (light 0); the caller's variable is made positive,
        // so the caller sees the time actually used.
        if (exposureTime < 0) {
            light = 0;
            exposureTime = std::fabs(exposureTime);
        }
        // Read before the pre-exposure wait; a text that is not a number raises here and ends in
        // the error report below.
        const double delay = PostExposureDelay();
        if (sngPreExposureDelay > 0) Wait(sngPreExposureDelay);
        bool started = false;
        try {
            started = MaxImCamera().Expose(exposureTime, light, intMaxImFilter);
        } catch (const vb::VbError&) {
        }
        // Expose refusing and Expose raising end the same way, with kErrNoImage.
        if (!started)
            vb::Raise(kErrNoImage, kMaxImCameraSource, "MaxIm DL Failed to start the exposure");

        // Example: a 5 s exposure allows 650 passes of 0.1 s.
        int passes = Passes(exposureTime + kImageTimeoutSeconds);
        bool firstTest = true;
        // Only the first readiness check may fail quietly, counting as not ready; a later failure
        // goes to the error report.
        auto imageReady = [&firstTest] {
            const bool first = firstTest;
            firstTest = false;
            try {
                return MaxImCamera().ImageReady();
            } catch (const vb::VbError&) {
                if (first) return false;
                throw;
            }
        };
        while (!imageReady() && passes > 0) {
            Wait(kPollSeconds);
            --passes;
            // Checked after each wait, so a stop takes effect within one pass.
            if (boolStopRequested) {
                // Stopped: the camera program is told, so it does not go on exposing.
                AbortMaxImExposure();
                if (!boolAppClosing) LogAndShowForMessageTime("Exposure aborted");
                boolOperationFailed = true;
                return;
            }
        }
        // Passes left over mean the image arrived in time. At zero, the post-exposure delay (or 2
        // s without one) is waited once more before a last check; this also happens when the image
        // came on the very last pass.
        if (passes > 0) return;
        Wait(delay > 0 ? delay : kLastChanceSeconds);
        if (!MaxImCamera().ImageReady())
            vb::Raise(kErrNoImage, kMaxImCameraSource,
                      "Exposure by MaxIm DL failed after being successfully started.");
    } catch (const vb::VbError& e) {
        // An abort raised by the camera is logged as such, without the error-report text.
        if (e.Number() == camera::kErrExposureAborted) {
            AddToLog("Exposure Aborted");
            ShowPopupMessage("Exposure Aborted", kReportSeconds);
        } else {
            strErrorMessage = QString::fromStdString(
                vb::ErrorReportText(e, "Module modComponents sub TakePicture"));
            ShowPopupMessage(strErrorMessage, kReportSeconds);
            AddToLog(strErrorMessage);
        }
        // Every error, aborted or not, marks the operation failed.
        boolOperationFailed = true;
    }
}

// The stop and close checks and the error report all come after the try, so the camera is told to
// abort in one place, whatever ended the exposure.
void TakeCCDSoftImage(float& postExposureDelay, double& exposureTime, int16_t frame) {
    boolOperationFailed = false;
    // What ends the exposure early: a stop or the closing (abort first), or a failure.
    bool abort = false;
    std::optional<vb::VbError> failure;
    try {
        if (boolStopRequested) {
            abort = true;
        } else {
            camera::ICCDSoftCamera& cam = CCDSoftCamera();
            // Frame 1 is light and 0 is dark; any other value leaves the camera's frame type as it
            // was.
            if (frame == 1) cam.SetFrame(camera::kCCDSoftLightFrame);
            if (frame == 0) cam.SetFrame(camera::kCCDSoftDarkFrame);
            // Written back through the reference, so the caller learns that 0.11 s was used.
            if (exposureTime == 0) exposureTime = kShortestCCDSoftExposure;
            cam.SetSubframe(UseCCDSoftSubFrame());
            cam.SetExposureTime(exposureTime);
            double left = exposureTime + kImageTimeoutSeconds;
            int passes = Passes(left);
            ::CCDSoftIsAsynchronous(true);
            if (::CCDSoftIsAsynchronous()) {
                cam.TakeImage();
                while (passes > 0 && !cam.IsExposureComplete()) {
                    if (boolStopRequested || boolAppClosing) {
                        abort = true;
                        break;
                    }
                    Wait(kPollSeconds);
                    --passes;
                }
            } else {
                cam.TakeImage();
            }
            // The unused part of the allowance, in seconds; the log line below reports 60 minus
            // it. Example: a 5 s exposure that used all 650 passes gives left 0 and reports 60 s.
            left = passes * kPollSeconds;
            if (!abort) {
                if (!cam.IsExposureComplete())
                    Wait(postExposureDelay > 0 ? postExposureDelay : kLastChanceSeconds);
                if (cam.IsExposureComplete()) {
                    ::AttachCCDSoftImageToActiveImager();
                    return;
                }
                AddToLog("** CCD Soft Image not available (after waiting " +
                         QString::fromStdString(vb::NumberText(kImageTimeoutSeconds - left)) +
                         " sec) **");
                AddToLog("mod TakeCCDImage");
                // A missing image also goes through the abort below; with no error and no stop, it
                // ends in the empty report.
                abort = true;
            }
        }
    } catch (const vb::VbError& e) {
        failure = e;
    }
    if (abort) {
        // The abort is sent even when the stop came before any exposure started.
        try {
            CCDSoftCamera().Abort();
        } catch (const vb::VbError& e) {
            failure = e;
        }
        // While closing, nothing is logged or shown.
        if (boolAppClosing) return;
        // A stop counts as a plain abort only when the abort call itself succeeded; otherwise the
        // abort's error is reported.
        if (!failure && boolStopRequested) {
            LogAndShowForMessageTime("Exposure aborted");
            boolOperationFailed = true;
            return;
        }
    }
    if (boolAppClosing) return;
    // With no error caught, as after a time-out, the empty kNoFailure is reported.
    const vb::VbError e = failure.value_or(kNoFailure);
    if (e.Number() == camera::kErrExposureAborted) {
        LogAndShowForMessageTime("Exposure Aborted");
    } else {
        Report(e, "Module modComponents sub TakeCCDSoftImage");
    }
    boolOperationFailed = true;
}

void SetupCCDSoftCamera() {
    // Each setting is tried on its own, fetching the camera afresh, so one that fails does not
    // stop the rest.
    auto attempt = [](auto set) {
        try {
            set(CCDSoftCamera());
        } catch (const vb::VbError&) {
        }
    };
    attempt([](camera::ICCDSoftCamera& c) { c.SetAutoSaveOn(0); });
    attempt([](camera::ICCDSoftCamera& c) { c.SetScreenShutter(0); });
    attempt([](camera::ICCDSoftCamera& c) { c.SetToNewWindow(0); });
    attempt([](camera::ICCDSoftCamera& c) { c.SetSubframe(false); });
    attempt([](camera::ICCDSoftCamera& c) { c.SetAutoSaveFileFormat(0); });
    attempt([](camera::ICCDSoftCamera& c) { c.SetSeries(1); });
    attempt([](camera::ICCDSoftCamera& c) { c.SetImageReduction(1); });
}

QString DefaultImageFolder() {
    return JoinPath(GetDocumentsFolder(), kImageFolderName);
}

QString ImageFolder() {
    // An empty stored path falls back to the default too, not only a missing one.
    const QString folder = GetRegSetting(keys::ImagePath, DefaultImageFolder());
    return folder.isEmpty() ? DefaultImageFolder() : folder;
}

bool SaveImageToFile(const QString& imageName) {
    // imageName must carry its extension: the existence check below looks for exactly this path.
    const QString path = ImageFolder() + "/" + imageName;
    const QString label = "modUtilities Sub SaveImageToFile";
    try {
        if (IsCCDSoft()) {
            camera::ICCDSoftImage& image = cameralink::CCDSoftImage();
            image.SetPath(path.toStdString());
            image.Save();
        } else if (IsMaxIm()) {
            if (!MaxImCamera().SaveImage(path.toStdString()))
                vb::Raise(kErrNoImage, kMaxImCameraSource, "The image could not be saved");
        } else {
            AddToLog(
                QString::fromStdString(vb::DeviceErrorReportText(kNoFailure, label.toStdString())));
            return false;
        }
        // Success needs the file to be on disk afterwards, whatever the program's save call
        // returned.
        if (!QFileInfo(path).isFile())
            vb::Raise(vb::kErrPathFileAccess, "",
                      "The image file was not written: " + path.toStdString());
        // strImageName changes only after the file is confirmed.
        strImageName = imageName;
        vb::DoEvents();
        return true;
    } catch (const vb::VbError& e) {
        AddToLog(QString::fromStdString(vb::DeviceErrorReportText(e, label.toStdString())));
        return false;
    }
}

std::shared_ptr<ascom::IImagingTelescope> ImagingTelescope() {
    // Only drivers that also implement imaging can take this path; any other raises Method not
    // supported, which the caller reports.
    auto scope = std::dynamic_pointer_cast<ascom::IImagingTelescope>(objTelescopeDriver);
    if (!scope) vb::RaiseRuntimeError(vb::kErrMethodNotSupported);
    return scope;
}

bool TakeSimulatorTelescopeImage() {
    try {
        const std::shared_ptr<ascom::IImagingTelescope> scope = ImagingTelescope();
        scope->Expose();
        strImageName = kSavedImageName;
        // The name is stored without an extension; the file gets .fit added here.
        const QString path = ImageFolder() + "/" + strImageName + ".fit";
        scope->SaveImageToFile(path.toStdString());
        if (!QFileInfo(path).isFile())
            vb::Raise(vb::kErrPathFileAccess, "",
                      "The image file was not written: " + path.toStdString());
        return true;
    } catch (const vb::VbError& e) {
        Report(e, "Module modComponents Sub TakeSimulatorTelescopeImage");
        return false;
    }
}

}  // namespace brindlecourt
