#pragma once
// The automation objects of the CCDSoft camera program: "CCDsoft.Camera" and
// "CCDsoft.Image" (also "CCDsoft.Image.1"). Members are named as the camera program
// publishes them; a property is a getter of that name and a setter with "Set" in front.
// Failures raise vb::VbError (65535 for an aborted exposure).
//
// CCDSoft keeps its sub-frame as four edges in unbinned pixels (right and bottom just past
// the frame); WidthInPixels and HeightInPixels are the binned size of the whole sensor.

#include <cstdint>
#include <string>
#include <variant>

#include "platform/camera/MaxIm.h"

namespace camera {

inline constexpr const char* kCCDSoftCameraProgId = "CCDsoft.Camera";
inline constexpr const char* kCCDSoftImageProgId = "CCDsoft.Image";
inline constexpr const char* kCCDSoftImage1ProgId = "CCDsoft.Image.1";

// Frame types.
inline constexpr int32_t kCCDSoftLightFrame = 1;
inline constexpr int32_t kCCDSoftBiasFrame = 2;
inline constexpr int32_t kCCDSoftDarkFrame = 3;
inline constexpr int32_t kCCDSoftFlatFrame = 4;

class ICCDSoftCamera : public vb::ComObject {
  public:
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // 0 while the camera is linked.
    virtual int32_t State() = 0;

    virtual int32_t BinX() = 0;
    virtual void SetBinX(int32_t v) = 0;
    virtual int32_t BinY() = 0;
    virtual void SetBinY(int32_t v) = 0;
    virtual int32_t WidthInPixels() = 0;
    virtual int32_t HeightInPixels() = 0;
    virtual int32_t SubframeLeft() = 0;
    virtual void SetSubframeLeft(int32_t v) = 0;
    virtual int32_t SubframeTop() = 0;
    virtual void SetSubframeTop(int32_t v) = 0;
    virtual int32_t SubframeRight() = 0;
    virtual void SetSubframeRight(int32_t v) = 0;
    virtual int32_t SubframeBottom() = 0;
    virtual void SetSubframeBottom(int32_t v) = 0;
    virtual bool Subframe() = 0;
    virtual void SetSubframe(bool v) = 0;
    virtual double ExposureTime() = 0;
    virtual void SetExposureTime(double v) = 0;
    virtual int32_t FilterIndexZeroBased() = 0;
    virtual int32_t Frame() = 0;
    virtual void SetFrame(int32_t v) = 0;
    // Seconds between TakeImage and the start of the exposure.
    virtual int32_t Delay() = 0;
    virtual void SetDelay(int32_t v) = 0;
    virtual int32_t AutoSaveOn() = 0;
    virtual void SetAutoSaveOn(int32_t v) = 0;
    virtual int32_t AutoSaveFileFormat() = 0;
    virtual void SetAutoSaveFileFormat(int32_t v) = 0;
    virtual int32_t ScreenShutter() = 0;
    virtual void SetScreenShutter(int32_t v) = 0;
    virtual int32_t ToNewWindow() = 0;
    virtual void SetToNewWindow(int32_t v) = 0;
    virtual int32_t Series() = 0;
    virtual void SetSeries(int32_t v) = 0;
    virtual int32_t ImageReduction() = 0;
    virtual void SetImageReduction(int32_t v) = 0;
    // The binning modes: lnumberbins of them, named "1x1", "2x2", ... by index from 0.
    virtual int32_t lnumberbins() = 0;
    virtual std::string szBinModeFromIndex(int32_t index) = 0;

    virtual bool Asynchronous() = 0;
    virtual void SetAsynchronous(bool v) = 0;
    // Takes an image: returns at once when asynchronous, else when the image is complete.
    virtual void TakeImage() = 0;
    virtual bool IsExposureComplete() = 0;
    // "Exposing ..." while the shutter is open, else another status text.
    virtual std::string ExposureStatus() = 0;
    virtual void Abort() = 0;
};

// A FITS keyword's value: text, a real or whole number, or a logical.
using FitsValue = std::variant<std::string, double, int64_t, bool>;

class ICCDSoftImage : public vb::ComObject {
  public:
    virtual void AttachToActiveImager() = 0;
    virtual void AttachToActive() = 0;
    virtual void SetActive() = 0;
    virtual PixelArray DataArray() = 0;
    virtual void SetDataArray(const PixelArray& pixels) = 0;
    virtual int32_t Width() = 0;
    virtual int32_t Height() = 0;
    virtual bool ModifiedFlag() = 0;
    virtual void SetModifiedFlag(bool v) = 0;
    virtual std::string Path() = 0;
    virtual void SetPath(const std::string& path) = 0;
    virtual void Save() = 0;
    // The image's FITS keywords (raises when it has none of that name); set ones go into
    // the file at Save.
    virtual FitsValue FITSKeyword(const std::string& name) = 0;
    virtual void SetFITSKeyword(const std::string& name, const FitsValue& value) = 0;
    // The image link ("Auto-Astrometry"): the scale to solve at, arc seconds per image
    // pixel; InsertWCS solves the image near its OBJCTRA and OBJCTDEC keywords and puts the
    // solution into its keywords (CRVAL1, CRVAL2 in degrees, CRPIX1, CRPIX2, CD1_1 ..
    // CD2_2 with the orientation convention of platform/plate/PinPoint.h), or raises.
    virtual double ScaleInArcsecondsPerPixel() = 0;
    virtual void SetScaleInArcsecondsPerPixel(double v) = 0;
    virtual void InsertWCS() = 0;
};

}  // namespace camera
