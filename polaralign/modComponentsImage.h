#pragma once
// Brindlecourt's marks in the camera program's current image (module modComponents, image
// part): a crosshair, centred rectangles and lines drawn into the image's pixels, the
// brightest star of that image, and a sky position placed on it and marked.
//
// The current image is MaxIm DL's current document or CCDSoft's active image, by
// strImagingSoftware; with neither program nothing is drawn. Marks get the top of MaxIm DL's
// display stretch (white) or 2147483000 with CCDSoft, and the thickness of the setting
// "CrossHairWidth".

#include <memory>
#include <optional>

#include "devices/camera/modComponents.h"
#include "platform/camera/CCDSoft.h"
#include "platform/camera/MaxIm.h"
#include "polaralign/core/ImageMarks.h"

namespace brindlecourt {

// The image that marking and star finding work on: MaxIm DL's current document, or the
// CCDSoft image object attached to the active image at the last marking.
extern std::shared_ptr<camera::IMaxImDocument> objImageDocument;
extern std::shared_ptr<camera::ICCDSoftImage> objCCDSoftImageDocument;

// The value of CCDSoft's marks.
inline constexpr int32_t kCCDSoftMarkValue = 2147483000;

// Whether MaxIm DL's application object, and the current document, still answer.
bool MaxImApplicationIsResponding();
bool ImageDocumentIsResponding();

// A crosshair through (X, Y), or through the image's middle where a coordinate is not given.
void CrossHair(std::optional<double> X = std::nullopt, std::optional<double> Y = std::nullopt);
// The edges of a centred rectangle of Fraction of the image (clamped 0 to 1 for the caller).
void DrawCenteredRectangles(double& fraction);
// A line between two pixels; nothing when an end is negative.
void DrawLineOnImage(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The brightest star of the current image, in the image's pixel coordinates; not found when
// there is no star, or it lies on the frame's edge.
struct StarOnImage {
    float x = 0, y = 0;
    bool found = false;
};
StarOnImage FindBrightestStar();

// Places the sky position (targetRA, targetDec) on the current image, whose pixel
// (refX, refY) shows (refRA, refDec), and marks it with a crosshair when it lies within the
// middle 80 % of the image. Writes dblTargetX and dblTargetY when the matrix gives a pixel.
// Returns whether the target is off the image (a singular matrix counts as off). Failures of
// the camera program reach the caller.
bool MarkTargetOnImage(double targetRaHours, double targetDecDeg, double refRaHours,
                       double refDecDeg, float refX, float refY, const ScaleMatrix& matrix);

// Back to the state at program start (tests).
void ResetImageMarking();

}  // namespace brindlecourt
