#pragma once
// The imaging-software link (module modComponents): every camera setting and command the
// programs need, for MaxIm DL and for CCDSoft, and the exposures made through them.
//
// Each operation looks at strImagingSoftware when it is called and takes the MaxIm branch
// for "MaxIm" and the CCDSoft branch for "CCDSoft"; for any other value it does nothing and
// returns 0 or False without a report. Operations with an error handler never let a camera
// error reach their caller: they build the report "source Error number: description", CR LF
// and their label into strErrorMessage, show it for 5 s, log it and return their neutral
// value.
//
// Units: sub-frame positions and sizes given to and taken from this layer are binned pixels
// (as MaxIm keeps them); CCDSoft keeps its sub-frame as unbinned edges, so the setters
// convert, while its getters return CCDSoft's own unbinned values. CameraXSize and
// CameraYSize are the unbinned sensor size.
//
// Property pairs are overloads: camBinX() reads, camBinX(v) sets.

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/camera/CCDSoft.h"
#include "platform/camera/MaxIm.h"
#include "platform/vb/core/VbError.h"

// The values strImagingSoftware takes.
inline constexpr const char* kMaxIm = "MaxIm";
inline constexpr const char* kCCDSoft = "CCDSoft";
inline constexpr const char* kNeedToSelect = "NeedToSelect";

// The camera program in use: "MaxIm", "CCDSoft", or "NeedToSelect" until one is chosen.
extern QString strImagingSoftware;

// The camera programs' automation objects (created by the launch, released at shut-down).
extern std::shared_ptr<camera::IMaxImCCDCamera> objMaxImCamera;
extern std::shared_ptr<camera::IMaxImApplication> objMaxImApplication;
extern std::shared_ptr<camera::IMaxImDocument> objMaxImDocument;
// The camera's document of its last image, where select-and-focus reads the user's click.
extern std::shared_ptr<camera::IMaxImDocument> objMaxImCameraDocument;
extern std::shared_ptr<camera::ICCDSoftCamera> objCCDSoftCamera;
// The last CCDSoft image, attached after every CCDSoft exposure.
extern std::shared_ptr<camera::ICCDSoftImage> objCCDSoftImage;

// CCDSoft's camera link as this layer last set it (CCDSoft is never asked).
extern bool boolCCDSoftLinked;
// A MaxIm calibration failed in this operation: calibration stays off until an operation
// of the main window clears the flag at its start.
extern bool boolCalibrationFailed;
// The filter passed to every exposure.
extern int16_t intCameraFilter;

// Back to the state at program start, releasing every object (tests).
void ResetCameraLink();

// ---- Camera properties --------------------------------------------------------------------

bool camLinkEnabled();
// Linking one program's camera first disconnects the other program's camera when that
// program runs, so the two never hold the camera at once.
void camLinkEnabled(bool enabled);
int32_t CameraXSize();
int32_t CameraYSize();
// The sensor size as 16-bit integers; 0 after an error.
int16_t GetCameraXSizeInt();
int16_t GetCameraYSizeInt();
int16_t camBinX();
void camBinX(int16_t bin);
int16_t camBinY();
void camBinY(int16_t bin);
int16_t camStartX();
void camStartX(int16_t x);
int16_t camStartY();
void camStartY(int16_t y);
int16_t camNumX();
void camNumX(int16_t n);
int16_t camNumY();
void camNumY(int16_t n);
// The exposure time set in the camera program, whole seconds (halves to even).
int16_t camExposureTime();
void SetCCDSoftSubFrameMode();
bool camXYBinning();
void camDisableAutoShutdown(bool disable);
// No handler: errors reach the caller.
int16_t camFilter();
bool camShutterOpen();
void camAbortExposure();
// Makes the image just taken readable through objCCDSoftImage (not branched).
void AttachCCDSoftImageToActiveImager();
// Act only for the program strImagingSoftware names; both release the camera object.
void DisconnectMaxImCamera();
void DisconnectCCDSoftCamera();
// Whether MaxIm answers through automation: creates objMaxImCamera and reads it once;
// False (silently, with objMaxImCamera released) when it does not.
bool CreateMaxImCamera();
// The whole sensor at the current binning; each step reports its own failure.
void SetFullFrame();

// ---- Taking an image ----------------------------------------------------------------------

// The one exposure routine: waits delay seconds (none when not above 0), exposes for
// exposure seconds (a zero light exposure becomes 0.1 s on MaxIm, any zero exposure 0.11 s
// on CCDSoft, and the caller's variable keeps it) as a light (1) or dark (0) frame, waits for
// the image while the user can stop, and on MaxIm calibrates it when calibrate is set.
// boolOperationFailed False: the camera program holds the new image. True: the exposure
// failed or was stopped and that has been reported. Errors before a MaxIm exposure has
// started, and every error of the CCDSoft branch, reach the caller.
void TakeImage(double delay, double& exposure, int16_t light, int16_t filter, bool calibrate);
// Throw-away dark exposures of 0 s, as many as the setting "FlushCameraFrames" (at least
// one); the images are never read. Errors reach the caller.
void FlushCamera();
// The System file's calibration switch of the camera program in use.
bool GetCalibrationEnabled();
void MaxImAutoDownloadOff();
// True also when MaxIm cannot answer.
bool MaxImReadyForDownload();
void MaxImStartDownload();
// MaxIm keeps its own copy of its exposure settings; errors reach the caller.
void CacheExposureSettings();
void RestoreExposureSettings();

// The camera programs' number of a failed exposure.
inline constexpr int32_t kErrExposureFailed = 32768;

// ---- Sub-frame, rectangle and full-frame exposures -----------------------------------------
// The pixels come back as a StarImage: first index X, second Y, in binned pixels numbered
// within the exposed frame from 0, with 2 pixels dropped from every edge (so X runs from 2
// to width - 3). A negative exposure is a dark frame of that length; the caller's variable
// is made positive. After a stop the routines return with boolOperationFailed set and
// without a report, so that no caller takes the previous image for a new one.

// A square of frameWidth binned pixels centred on (xCenter, yCenter), full-frame binned
// pixels. An aborted exposure (65535) is tried again up to [User]
// "FocusRoutineFailAttempts" times, with a message, three beeps and a pause each time.
// boolOperationFailed False: image holds the new frame; True: the failure was reported.
void ExposeSubFrame(double& exposure, float xCenter, float yCenter, int16_t frameWidth,
                    camera::PixelArray& image);
// A rectangle in binned pixels; implausible bounds are only logged. A failed exposure is
// repeated once silently; a second failure reaches the caller.
void ExposeRectangle(double& exposure, int32_t left, int32_t top, int32_t width, int32_t height,
                     camera::PixelArray& image);
// The full frame at the binning; the pixels are read with GetCCDImage. A failure also sets
// the stop request: it ends the whole operation. Errors before the exposure reach the
// caller.
void TakePicture(double& exposure, int16_t bin);
// The pixels of the last exposure, trimmed; after a failure (reported) the single element
// (0, 0) when the read failed.
void GetCCDImage(camera::PixelArray& image);
// Drops n pixels from every edge, keeping the indices of those left; a frame too small to
// keep one pixel raises 9.
void TrimImageBorder(camera::PixelArray& image, int16_t n);
// The largest element and its indices; ties keep the smallest X, then the smallest Y.
// Bounds beyond 16 bits raise 6.
void FindArrayMaximum(const camera::PixelArray& image, float& xMax, float& yMax, int32_t& maxValue);

// ---- Binning and CCDSoft modes ------------------------------------------------------------

// The binning of full frames: the main window's find-star binning, fitted to the camera.
void GetFullFrameCameraBin(int16_t& bin);
// The binning of sub-frames: the setting "MinimumCameraBin", at least 1 and never coarser
// than the full-frame binning. Errors reach the caller.
int16_t GetMinimumCameraBin();
bool CCDSoftCameraSupportsBinValue(int16_t bin);
// The offered binnings, at most 1 to 4, separated by single blanks.
void XYcamBin(QString& list);
// CCDSoft's switches for the program's own images; every refused step is skipped.
void PrepareCCDSoftForFocusImages();
// CCDSoft's asynchronous exposures; a failure is only written into strMessage (and reads
// as False), so TakeImage falls back to the blocking exposure.
bool CCDSoftIsAsynchronous();
void CCDSoftIsAsynchronous(bool asynchronous);

// ---- Version and image saving -------------------------------------------------------------

// MaxIm's version from objMaxImApplication; 0 when it cannot be read.
float GetMaxImVersion();
// After a successful exposure: saves the camera program's image as "Autofocus" or
// "VCurve", the date "yyyyMMdd", "_", the time "HHmmss" and ".fts" in the image folder,
// when a run of that kind takes images and its File menu item is checked. A name already
// taken gets "_2", "_3", ... before ".fts".
void SaveImageIfRequested();
// Saves the camera program's current image to path; True only when the file is there.
bool SaveCCDSoftImage(const QString& path);
