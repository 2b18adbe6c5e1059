#pragma once
// Brindlecourt's camera link (module modComponents, camera part): the camera program's link
// state, one exposure through MaxIm DL or CCDSoft, saving the current image to the image
// folder, and the images of the simulator telescope. Each operation branches on
// strImagingSoftware. The shared link's objects (objMaxImCamera, objCCDSoftCamera,
// objCCDSoftImage) and its procedures DisconnectMaxImCamera, DisconnectCCDSoftCamera,
// CCDSoftIsAsynchronous and AttachCCDSoftImageToActiveImager are used as they are; names
// that the shared link also declares resolve here to Brindlecourt's editions.
//
// Failure report: strErrorMessage = source " Error " number ": " description, CR LF and the
// procedure's label, shown for 5 s, then logged. An exposure that failed or was stopped
// leaves boolOperationFailed set.

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/ascom/Telescope.h"

namespace brindlecourt {

// The image of the exposures outside the measuring run: saved from the camera program under
// this name (no extension is added). The second name is the working image file in the image
// folder: what the simulator telescope writes, and the measuring run's image when images are
// not kept.
inline constexpr const char* kSavedImageName = "SavedImage";
inline constexpr const char* kSavedImageFile = "SavedImage.fit";

// The camera link: MaxIm DL's LinkEnabled, or CCDSoft's State of 0. With neither program
// (or a failed call) the failure report and False.
bool camLinkEnabled();
// Links (or unlinks) the chosen program's camera; linking first releases the other
// program's camera when that program runs, so that the two never hold the camera at once.
void camLinkEnabled(bool enabled);

// A MaxIm DL exposure of exposureTime seconds; a negative time is a dark frame of that
// length, and the caller's variable becomes positive. It waits for the image at most 60 s
// beyond the exposure; a stop request aborts the exposure in MaxIm DL.
void TakePicture(double& exposureTime);
// A CCDSoft exposure, light (frame 1) or dark (frame 0); 0 s becomes 0.11 s (the caller's
// too). Polled when CCDSoft exposes asynchronously; a stop aborts it ("Exposure aborted"),
// the program's closing aborts it silently. Afterwards objCCDSoftImage is the new image.
void TakeCCDSoftImage(float& postExposureDelay, double& exposureTime, int16_t frame);
// CCDSoft's fixed options for the program's exposures; refusals are passed over.
void SetupCCDSoftCamera();

// The program's folder in the documents folder, where images go by default.
QString DefaultImageFolder();
// The image folder: the setting "ImagePath", by default the program's folder in the
// documents folder.
QString ImageFolder();
// Saves the camera program's current image as the image folder, "/" and imageName (no
// extension is added). True when the file was written (strImageName is then imageName);
// a failure is logged only.
bool SaveImageToFile(const QString& imageName);
// The telescope driver as the simulator telescope, which makes images; any other driver
// raises 438 (the method is not supported). The caller holds the driver while it uses it.
std::shared_ptr<ascom::IImagingTelescope> ImagingTelescope();
// With the simulator telescope: it exposes, then writes "SavedImage.fit" into the image
// folder; strImageName becomes "SavedImage". True when the file was written; a failure is
// reported.
bool TakeSimulatorTelescopeImage();

}  // namespace brindlecourt
