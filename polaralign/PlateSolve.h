#pragma once
// Plate solving for the run, the correction and the exposures: the saved image solved by the
// plate-solving engine (method "PP", with a search stepped along Dec when the first attempt
// fails), or the camera program's current image by CCDSoft's image link (method "TheSky");
// and the solve exposure itself. The settings come from the main window's "Plate Solve" tab.
//
// Right ascension in hours, declination in degrees (J2000), matrices in degrees per pixel
// with the orientation convention of platform/plate/PinPoint.h.

#include <QString>
#include <cstdint>
#include <memory>

#include "devices/focuser_telescope/PlateEngine.h"
#include "platform/plate/PinPoint.h"

namespace brindlecourt {

// The engine object that SolvePlate uses, made by the method choice ("PinPoint").
extern std::shared_ptr<plate::IPinPointPlate> objPlate;

// Solves around (NormalizeHours(dblTargetRA + raOffset), dblTargetDec + decOffset), by the
// method of strPlateSolveMethod (any other value: nothing). The engine solves the file
// fileName of the image folder (no extension added); the image link ignores it. Sets
// boolPlateSolved; solved, also dblErrorRA (0 to 24 h, not folded), dblDecError and the
// centre and matrix given. The search is made only when chkSpiralSearch is checked and
// boolAllowSpiralSearch is set (callers set it before each call).
void SolvePlate(const QString& fileName, double raOffset, double decOffset, double& solvedRA,
                double& solvedDec, double& cd11, double& cd12, double& cd21, double& cd22);

// Sets the camera up for a solve exposure (MaxIm DL: 1 x 1 binning, full frame, then the
// binning "CamBin"; CCDSoft: its options and "CamBin") and takes one exposure of that many
// seconds; the image stays in the camera program. The stop request is the user command's
// business: a stop already requested ends it before the exposure. A camera that cannot be
// linked is reported and sets boolOperationFailed; errors of the camera calls reach the
// caller.
void SetupCameraForSolve(double& exposure);

// The MaxIm camera's filter in use: the camera's, else the camera program's stored one.
int16_t GetMaxImFilterSetting();

// The engine's star limit from the main window's field (the argument is not used); errors
// are passed over.
void SetMaxSolveStars(int32_t numberOfStars);

// An older form of SolvePlate that nothing calls: the engine always solves "SavedImage.fit"
// of the image folder with the star limit set first, and the image link always goes through
// the camera program's image object.
void SolvePlateImageLink(const QString& fileName, double raOffset, double decOffset,
                         double& solvedRA, double& solvedDec, double& cd11, double& cd12,
                         double& cd21, double& cd22);

// Puts SolvePlate and SetupCameraForSolve into the guided correction's seams (the main
// window does so when it is made).
void InstallPlateSolving();

// Back to the state at program start (tests).
void ResetPlateSolving();

}  // namespace brindlecourt
