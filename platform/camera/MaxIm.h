#pragma once
// The automation objects of the MaxIm DL camera program, as the programs call them:
// "MaxIm.CCDCamera", "MaxIm.Application" and "MaxIm.Document". Members are named as the
// camera program publishes them; a property is a getter of that name and, where it can be
// set, a setter with "Set" in front. Failures raise vb::VbError with the camera program's
// number, source and text (65535 for an aborted exposure).
//
// Sub-frame positions and sizes (StartX, StartY, NumX, NumY) are in binned pixels;
// CameraXSize and CameraYSize are the unbinned sensor size.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/vb/core/Array2D.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"

namespace camera {

inline constexpr const char* kMaxImCameraProgId = "MaxIm.CCDCamera";
inline constexpr const char* kMaxImApplicationProgId = "MaxIm.Application";
inline constexpr const char* kMaxImDocumentProgId = "MaxIm.Document";

// The number under which a camera program reports an aborted exposure.
inline constexpr int32_t kErrExposureAborted = 65535;

// Pixels of an image: first index the column x, second the row y, both from 0.
using PixelArray = vb::Array2D<int32_t>;

class IMaxImDocument;

class IMaxImCCDCamera : public vb::ComObject {
  public:
    virtual bool LinkEnabled() = 0;
    virtual void SetLinkEnabled(bool v) = 0;
    virtual bool DisableAutoShutdown() = 0;
    virtual void SetDisableAutoShutdown(bool v) = 0;

    virtual int32_t CameraXSize() = 0;
    virtual int32_t CameraYSize() = 0;
    virtual int16_t MaxBinX() = 0;
    virtual int16_t MaxBinY() = 0;
    virtual bool PowerOfTwoBinning() = 0;
    virtual bool XYBinning() = 0;

    virtual int16_t BinX() = 0;
    virtual void SetBinX(int16_t v) = 0;
    virtual int16_t BinY() = 0;
    virtual void SetBinY(int16_t v) = 0;
    virtual int32_t StartX() = 0;
    virtual void SetStartX(int32_t v) = 0;
    virtual int32_t StartY() = 0;
    virtual void SetStartY(int32_t v) = 0;
    virtual int32_t NumX() = 0;
    virtual void SetNumX(int32_t v) = 0;
    virtual int32_t NumY() = 0;
    virtual void SetNumY(int32_t v) = 0;
    // The exposure time set in the camera-control window, in seconds.
    virtual double ExposureTime() = 0;
    virtual void SetExposureTime(double v) = 0;
    virtual int16_t Filter() = 0;
    // The whole sensor at the current binning.
    virtual void SetFullFrame() = 0;

    // Starts an exposure (light 1, dark 0); False when it cannot start.
    virtual bool Expose(double durationSec, int16_t light, int16_t filter) = 0;
    virtual void AbortExposure() = 0;
    virtual bool ShutterOpen() = 0;
    virtual bool AutoDownload() = 0;
    virtual void SetAutoDownload(bool v) = 0;
    // With AutoDownload off: the exposure has ended and waits for StartDownload.
    virtual bool ReadyForDownload() = 0;
    virtual void StartDownload() = 0;
    virtual bool ImageReady() = 0;
    virtual bool Calibrate() = 0;
    virtual PixelArray ImageArray() = 0;
    virtual bool SaveImage(const std::string& path) = 0;
    virtual void CacheCurrentExposureSettings() = 0;
    virtual void RestoreCachedExposureSettings() = 0;
    // The document of the last camera image; raises when there is none.
    virtual std::shared_ptr<IMaxImDocument> Document() = 0;
};

class IMaxImDocument : public vb::ComObject {
  public:
    virtual int32_t XSize() = 0;
    virtual int32_t YSize() = 0;
    virtual PixelArray ImageArray() = 0;
    virtual void SetImageArray(const PixelArray& pixels) = 0;
    virtual double StretchMax() = 0;
    virtual void SetStretchMax(double v) = 0;
    // The user's clicks in the document's window: whether one came since this was last read
    // (reading clears it), and where the last one was, in image pixels. A document that
    // cannot tell raises 438, as a late-bound call of a missing member does.
    virtual bool MouseNewClick() { vb::RaiseRuntimeError(vb::kErrMethodNotSupported); }
    virtual int32_t MouseX() { vb::RaiseRuntimeError(vb::kErrMethodNotSupported); }
    virtual int32_t MouseY() { vb::RaiseRuntimeError(vb::kErrMethodNotSupported); }
};

class IMaxImApplication : public vb::ComObject {
  public:
    // The version as the program gives it ("4.62", "5.24").
    virtual std::string Version() = 0;
    virtual double CalManualScale() = 0;
    virtual int16_t AutofocusStatus() = 0;
    virtual std::shared_ptr<IMaxImDocument> CurrentDocument() = 0;
};

}  // namespace camera
