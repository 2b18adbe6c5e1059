// The camera property layer: one operation per camera setting or command, for both camera
// programs.

#include "devices/camera/modComponents.h"

#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/ProgramWindows.h"
#include "platform/vb/core/VbMath.h"

// strImagingSoftware starts as kNeedToSelect. Until a program is chosen, ActiveCameraProgram
// therefore returns Other, and every branched operation takes its default branch.
QString strImagingSoftware = kNeedToSelect;
std::shared_ptr<camera::IMaxImCCDCamera> objMaxImCamera;
std::shared_ptr<camera::IMaxImApplication> objMaxImApplication;
std::shared_ptr<camera::IMaxImDocument> objMaxImDocument;
std::shared_ptr<camera::IMaxImDocument> objMaxImCameraDocument;
std::shared_ptr<camera::ICCDSoftCamera> objCCDSoftCamera;
std::shared_ptr<camera::ICCDSoftImage> objCCDSoftImage;
bool boolCCDSoftLinked = false;
bool boolCalibrationFailed = false;
int16_t intCameraFilter = 0;

namespace cameralink {

// The string is compared exactly on each call. Any other text, including kNeedToSelect or a
// different spelling or case, maps to Other.
CameraProgram ActiveCameraProgram() {
    if (strImagingSoftware == kMaxIm) return CameraProgram::MaxIm;
    if (strImagingSoftware == kCCDSoft) return CameraProgram::CCDSoft;
    return CameraProgram::Other;
}

namespace {
// Turns an empty automation pointer into the runtime error kErrObjectNotSet instead of a null
// dereference. The branch code can then treat a missing object like any other camera error.
template <typename T>
T& Object(const std::shared_ptr<T>& object) {
    if (!object) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *object;
}
}  // namespace

// Each accessor fails the same way when its global has been released, for example after a
// disconnection or ResetCameraLink.
camera::IMaxImCCDCamera& MaxImCamera() {
    return Object(objMaxImCamera);
}
camera::ICCDSoftCamera& CCDSoftCamera() {
    return Object(objCCDSoftCamera);
}
camera::ICCDSoftImage& CCDSoftImage() {
    return Object(objCCDSoftImage);
}
camera::IMaxImApplication& MaxImApplication() {
    return Object(objMaxImApplication);
}

namespace {
// Counts every ReportCameraError call for the life of the program. ResetCameraLink does not clear
// it.
int cameraErrorsReported = 0;
}  // namespace

int CameraErrorsReported() {
    return cameraErrorsReported;
}

// The text goes into the shared strErrorMessage, so each report overwrites the last. ReportMissing
// writes strMessage instead and logs before showing. LogAndShowForMessageTime uses the configured
// display time rather than 5 s and touches neither string.
void ReportCameraError(const vb::VbError& e, const QString& label) {
    ++cameraErrorsReported;
    strErrorMessage = QString::fromStdString(vb::DeviceErrorReportText(e, label.toStdString()));
    Services().ShowPopupMessage(strErrorMessage, 5);
    Services().AddToLog(strErrorMessage);
}

void ReportMissing(const QString& text) {
    strMessage = text;
    Services().AddToLog(strMessage);
    Services().ShowPopupMessage(strMessage, 5);
}

void LogAndShowForMessageTime(const QString& text) {
    Services().AddToLog(text);
    Services().ShowPopupMessage(text, Services().MessageDisplayTime());
}

}  // namespace cameralink

using namespace cameralink;

namespace {
// Labels are built from this prefix. Get("camBinX") gives "Module modComponents Property Get
// camBinX", and Let gives "... Property Let camBinX".
const QString kProperty = "Module modComponents Property ";

// A getter: the MaxIm or CCDSoft answer, 0 or False for any other program, the report and
// the neutral value on an error.
template <typename R, typename FM, typename FC>
R Get(const char* name, FM maxim, FC ccdsoft) {
    // R{} is both the neutral value on an error and the default-branch answer: 0 for int16_t,
    // false for bool.
    return Reported(kProperty + "Get " + name, R{}, [&]() -> R {
        switch (ActiveCameraProgram()) {
            case CameraProgram::MaxIm:
                return maxim();
            case CameraProgram::CCDSoft:
                return ccdsoft();
            default:
                return R{};
        }
    });
}

// A setter, or a procedure, with its label.
template <typename FM, typename FC>
void Act(const QString& label, FM maxim, FC ccdsoft) {
    // Before a program is chosen, a setter is dropped without a report. An empty lambda for one
    // program means the operation does nothing there.
    Reported(label, [&] {
        switch (ActiveCameraProgram()) {
            case CameraProgram::MaxIm:
                maxim();
                break;
            case CameraProgram::CCDSoft:
                ccdsoft();
                break;
            default:
                break;
        }
    });
}
template <typename FM, typename FC>
void Let(const char* name, FM maxim, FC ccdsoft) {
    Act(kProperty + "Let " + name, maxim, ccdsoft);
}

// ToInteger rounds as vb::CInt does, which the header gives as halves to even: 2.5 becomes 2 and
// 3.5 becomes 4.
int16_t ToInteger(double value) {
    return vb::CInt(value);
}
// Callers form their products in int64_t, so the multiplication cannot wrap before the 32-bit
// check.
int32_t ToLong(int64_t value) {
    return vb::CheckedInt32(value);
}

// The disconnections, for whichever program's object is asked.
void DisconnectMaxImCameraObject() {
    Reported("Module modComponents Sub DisconnectMaxImCamera", [] {
        if (InstalledCameraWindowFinders().maxImCameraIsConnected()) {
            MaxImCamera().SetLinkEnabled(true);
            MaxImCamera().SetLinkEnabled(false);
        }
    });
    objMaxImCamera.reset();
}
// The pointer is released even if Disconnect failed. boolCCDSoftLinked is left as it was.
void DisconnectCCDSoftCameraObject() {
    Reported("Module modComponents Sub DisconnectCCDSoftCamera",
             [] { CCDSoftCamera().Disconnect(); });
    objCCDSoftCamera.reset();
}

// MaxIm reports the size directly. CCDSoft's width is multiplied by its binning to give unbinned
// pixels: 765 wide at bin 2 gives 1530. On an error the result is 0, under the label "Module
// modComponents Function CameraXSize".
int32_t SensorSize(bool x) {
    const char* name = x ? "CameraXSize" : "CameraYSize";
    return Reported(QString("Module modComponents Function ") + name, int32_t{0}, [x]() {
        switch (ActiveCameraProgram()) {
            case CameraProgram::MaxIm:
                return x ? MaxImCamera().CameraXSize() : MaxImCamera().CameraYSize();
            case CameraProgram::CCDSoft: {
                camera::ICCDSoftCamera& c = CCDSoftCamera();
                return x ? ToLong(int64_t{c.WidthInPixels()} * c.BinX())
                         : ToLong(int64_t{c.HeightInPixels()} * c.BinY());
            }
            default:
                return int32_t{0};
        }
    });
}

// A failure to read the size is reported inside SensorSize and yields 0 here. Only the narrowing
// to 16 bits, for example a size of 40000, is reported under the GetCameraXSizeInt or
// GetCameraYSizeInt label and also gives 0.
int16_t SensorSizeInt(bool x) {
    const int32_t size = SensorSize(x);
    return Reported(
        QString("Module modComponents Function GetCamera") + (x ? "X" : "Y") + "SizeInt",
        int16_t{0}, [size] { return vb::CheckedInt16(size); });
}

// The members of one axis in each camera program: the binning, MaxIm's sub-frame start and
// size (binned), CCDSoft's near and far edges (unbinned).
struct Axis {
    const char* name;  // "X" or "Y"
    // MaxIm's binning is int16_t and CCDSoft's is int32_t, so each program needs its own
    // member-pointer types.
    int16_t (camera::IMaxImCCDCamera::*maxImBin)();
    void (camera::IMaxImCCDCamera::*setMaxImBin)(int16_t);
    int32_t (camera::IMaxImCCDCamera::*start)();
    void (camera::IMaxImCCDCamera::*setStart)(int32_t);
    int32_t (camera::IMaxImCCDCamera::*num)();
    void (camera::IMaxImCCDCamera::*setNum)(int32_t);
    // nearEdge is the left or top edge and farEdge the right or bottom edge, both in unbinned
    // pixels.
    int32_t (camera::ICCDSoftCamera::*nearEdge)();
    void (camera::ICCDSoftCamera::*setNearEdge)(int32_t);
    int32_t (camera::ICCDSoftCamera::*farEdge)();
    void (camera::ICCDSoftCamera::*setFarEdge)(int32_t);
    int32_t (camera::ICCDSoftCamera::*bin)();
    void (camera::ICCDSoftCamera::*setBin)(int32_t);
};
using MaxImCam = camera::IMaxImCCDCamera;
using CCDSoftCam = camera::ICCDSoftCamera;
// For X, MaxIm's StartX and NumX pair with CCDSoft's SubframeLeft and SubframeRight. kAxisY pairs
// them with SubframeTop and SubframeBottom.
const Axis kAxisX{"X",
                  &MaxImCam::BinX,
                  &MaxImCam::SetBinX,
                  &MaxImCam::StartX,
                  &MaxImCam::SetStartX,
                  &MaxImCam::NumX,
                  &MaxImCam::SetNumX,
                  &CCDSoftCam::SubframeLeft,
                  &CCDSoftCam::SetSubframeLeft,
                  &CCDSoftCam::SubframeRight,
                  &CCDSoftCam::SetSubframeRight,
                  &CCDSoftCam::BinX,
                  &CCDSoftCam::SetBinX};
const Axis kAxisY{"Y",
                  &MaxImCam::BinY,
                  &MaxImCam::SetBinY,
                  &MaxImCam::StartY,
                  &MaxImCam::SetStartY,
                  &MaxImCam::NumY,
                  &MaxImCam::SetNumY,
                  &CCDSoftCam::SubframeTop,
                  &CCDSoftCam::SetSubframeTop,
                  &CCDSoftCam::SubframeBottom,
                  &CCDSoftCam::SetSubframeBottom,
                  &CCDSoftCam::BinY,
                  &CCDSoftCam::SetBinY};

// "camStart" plus "X" gives "camStartX", the public property name, so report labels name the
// property the caller used.
std::string Named(const char* property, const Axis& a) {
    return std::string(property) + a.name;
}

int16_t Binning(const Axis& a) {
    return Get<int16_t>(
        Named("camBin", a).c_str(), [&a] { return (MaxImCamera().*a.maxImBin)(); },
        [&a] { return ToInteger((CCDSoftCamera().*a.bin)()); });
}
void Binning(const Axis& a, int16_t v) {
    Let(
        Named("camBin", a).c_str(), [&a, v] { (MaxImCamera().*a.setMaxImBin)(v); },
        [&a, v] { (CCDSoftCamera().*a.setBin)(v); });
}
// CCDSoft's near edge is returned unbinned, without dividing by the binning. A start set to 100 at
// bin 2 reads back as 200.
int16_t SubFrameStart(const Axis& a) {
    return Get<int16_t>(
        Named("camStart", a).c_str(), [&a] { return ToInteger((MaxImCamera().*a.start)()); },
        [&a] { return ToInteger((CCDSoftCamera().*a.nearEdge)()); });
}
// The binned start is multiplied by the current binning: 100 at bin 2 sets the left edge to 200.
// On CCDSoft the binning must therefore be set before the start.
void SubFrameStart(const Axis& a, int16_t v) {
    Let(
        Named("camStart", a).c_str(), [&a, v] { (MaxImCamera().*a.setStart)(v); },
        [&a, v] {
            CCDSoftCam& c = CCDSoftCamera();
            (c.*a.setNearEdge)(ToLong(int64_t{v} * (c.*a.bin)()));
        });
}
int16_t SubFrameSize(const Axis& a) {
    return Get<int16_t>(
        Named("camNum", a).c_str(), [&a] { return ToInteger((MaxImCamera().*a.num)()); },
        [&a] {
            CCDSoftCam& c = CCDSoftCamera();
            // The subtraction is done in double, so two large int32 edges cannot overflow before
            // rounding.
            return ToInteger(double((c.*a.farEdge)()) - (c.*a.nearEdge)());
        });
}
// The far edge is the current near edge plus size times binning: near 200, size 50, bin 2 gives
// 300. On CCDSoft the start must be set before the size.
void SubFrameSize(const Axis& a, int16_t v) {
    Let(
        Named("camNum", a).c_str(), [&a, v] { (MaxImCamera().*a.setNum)(v); },
        [&a, v] {
            CCDSoftCam& c = CCDSoftCamera();
            (c.*a.setFarEdge)(ToLong(int64_t{(c.*a.nearEdge)()} + int64_t{v} * (c.*a.bin)()));
        });
}
}  // namespace

// Only drops references and flags; nothing is disconnected in either camera program.
void ResetCameraLink() {
    strImagingSoftware = kNeedToSelect;
    objMaxImCamera.reset();
    objMaxImApplication.reset();
    objMaxImDocument.reset();
    objMaxImCameraDocument.reset();
    objCCDSoftCamera.reset();
    objCCDSoftImage.reset();
    boolCCDSoftLinked = false;
    boolCalibrationFailed = false;
    intCameraFilter = 0;
}

// MaxIm is asked directly. For CCDSoft the flag this layer last set is returned.
bool camLinkEnabled() {
    return Get<bool>(
        "camLinkEnabled", [] { return MaxImCamera().LinkEnabled(); },
        [] { return boolCCDSoftLinked; });
}

// Both branches run inside one Reported. If creating the other program's object fails, the error
// is reported under the Let label and this link change is skipped. The nested disconnection
// reports its own errors and does not stop the link change.
void camLinkEnabled(bool enabled) {
    Let(
        "camLinkEnabled",
        [enabled] {
            // A fresh CCDSoft object is created only so that it can be disconnected and released.
            // Any earlier objCCDSoftCamera is replaced and left empty, so the CCDSoft accessors
            // raise until it is created again.
            if (FindCCDSoftWindow() != 0) {
                objCCDSoftCamera =
                    vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
                DisconnectCCDSoftCameraObject();
            }
            MaxImCamera().SetLinkEnabled(enabled);
        },
        [enabled] {
            // Switching off only disconnects CCDSoft. MaxIm is not touched.
            if (!enabled) {
                CCDSoftCamera().Disconnect();
                boolCCDSoftLinked = false;
                return;
            }
            if (FindMaxImProcess() != 0) {
                objMaxImCamera =
                    vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
                DisconnectMaxImCameraObject();
            }
            // The flag is set only after Connect returns. If Connect raises, the flag keeps its
            // earlier value.
            CCDSoftCamera().Connect();
            boolCCDSoftLinked = true;
        });
}

int32_t CameraXSize() {
    return SensorSize(true);
}
int32_t CameraYSize() {
    return SensorSize(false);
}
int16_t GetCameraXSizeInt() {
    return SensorSizeInt(true);
}
int16_t GetCameraYSizeInt() {
    return SensorSizeInt(false);
}

int16_t camBinX() {
    return Binning(kAxisX);
}
void camBinX(int16_t bin) {
    Binning(kAxisX, bin);
}
int16_t camBinY() {
    return Binning(kAxisY);
}
void camBinY(int16_t bin) {
    Binning(kAxisY, bin);
}

int16_t camStartX() {
    return SubFrameStart(kAxisX);
}
void camStartX(int16_t x) {
    SubFrameStart(kAxisX, x);
}
int16_t camStartY() {
    return SubFrameStart(kAxisY);
}
void camStartY(int16_t y) {
    SubFrameStart(kAxisY, y);
}
int16_t camNumX() {
    return SubFrameSize(kAxisX);
}
void camNumX(int16_t n) {
    SubFrameSize(kAxisX, n);
}
int16_t camNumY() {
    return SubFrameSize(kAxisY);
}
void camNumY(int16_t n) {
    SubFrameSize(kAxisY, n);
}

// Both programs' exposure times go through ToInteger, so fractional seconds are rounded.
int16_t camExposureTime() {
    return Get<int16_t>(
        "camExposureTime", [] { return ToInteger(MaxImCamera().ExposureTime()); },
        [] { return ToInteger(CCDSoftCamera().ExposureTime()); });
}

void SetCCDSoftSubFrameMode() {
    Act(
        "Module modComponents Sub SetCCDSoftSubFrameMode", [] {},
        [] { CCDSoftCamera().SetSubframe(true); });
}

// CCDSoft is not asked; it always answers True.
bool camXYBinning() {
    return Reported("Module modComponents Function camXYBinning", false, [] {
        switch (ActiveCameraProgram()) {
            case CameraProgram::MaxIm:
                return MaxImCamera().XYBinning();
            case CameraProgram::CCDSoft:
                return true;  // CCDSoft bins each axis on its own
            default:
                return false;
        }
    });
}

void camDisableAutoShutdown(bool disable) {
    Let(
        "camDisableAutoShutdown", [disable] { MaxImCamera().SetDisableAutoShutdown(disable); },
        [] {});
}

// There is no Reported wrapper, so camera errors and unset objects raise to the caller. CCDSoft's
// zero-based index is narrowed by rounding.
int16_t camFilter() {
    switch (ActiveCameraProgram()) {
        case CameraProgram::MaxIm:
            return MaxImCamera().Filter();
        case CameraProgram::CCDSoft:
            return ToInteger(CCDSoftCamera().FilterIndexZeroBased());
        default:
            return 0;
    }
}

// CCDSoft counts the shutter as open while its status text starts with "Exposing". Any other
// status reads False.
bool camShutterOpen() {
    return Reported("Module modComponents Function camShutterOpen", false, [] {
        switch (ActiveCameraProgram()) {
            case CameraProgram::MaxIm:
                return MaxImCamera().ShutterOpen();
            case CameraProgram::CCDSoft:
                return CCDSoftCamera().ExposureStatus().substr(0, 8) == "Exposing";
            default:
                return false;
        }
    });
}

void camAbortExposure() {
    Act(
        "Module modComponents Sub camAbortExposure", [] { MaxImCamera().AbortExposure(); },
        [] { CCDSoftCamera().Abort(); });
}

// Not branched. objCCDSoftImage is replaced before attaching, so if AttachToActiveImager raises,
// the new unattached object stays in place.
void AttachCCDSoftImageToActiveImager() {
    Reported("Module modComponents Sub AttachCCDSoftImageToActiveImager", [] {
        objCCDSoftImage = vb::CreateObject<camera::ICCDSoftImage>(camera::kCCDSoftImageProgId);
        objCCDSoftImage->AttachToActiveImager();
    });
}

// The guard makes this a no-op while the other program is active, so the object that program uses
// is kept.
void DisconnectMaxImCamera() {
    if (ActiveCameraProgram() == CameraProgram::MaxIm) DisconnectMaxImCameraObject();
}

void DisconnectCCDSoftCamera() {
    if (ActiveCameraProgram() == CameraProgram::CCDSoft) DisconnectCCDSoftCameraObject();
}

// DisableAutoShutdown is the single call that proves MaxIm answers. Only vb::VbError is caught; on
// it the pointer is released.
bool CreateMaxImCamera() {
    try {
        objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
        objMaxImCamera->DisableAutoShutdown();
        return true;
    } catch (const vb::VbError&) {
        objMaxImCamera.reset();
        return false;
    }
}

// The starts are set before the sizes because CCDSoft's far edge is computed from the near edge.
// The narrowing of the sensor size runs outside any handler.
void SetFullFrame() {
    camStartX(0);
    camStartY(0);
    camNumX(vb::CheckedInt16(CameraXSize()));
    camNumY(vb::CheckedInt16(CameraYSize()));
    SetCCDSoftSubFrameMode();
}
