#pragma once
// Marks drawn into an image's pixels so that the camera program shows them: a crosshair, a
// straight line and the edges of a centred rectangle; and where a sky position lies on an
// image whose scale matrix is known.
//
// Images are pixel arrays with first index the column x and second the row y, from 0. A mark
// of thickness w covers the w pixels from its position towards larger indices (x for
// vertical lines, y for horizontal ones). A pixel outside the array raises Subscript out of
// range (9); the caller then writes nothing back.

#include <array>
#include <cstdint>

#include "platform/vb/core/Array2D.h"
#include "polaralign/core/PolarMath.h"

namespace brindlecourt {

using MarkImage = vb::Array2D<int32_t>;

// The crossing of a crosshair without given coordinates: the image's middle, halves to even.
int32_t CrossHairCentre(int32_t size);

// A full-width horizontal bar at row yc and a full-height vertical bar at column xc.
void DrawCrossHair(MarkImage& image, int32_t xc, int32_t yc, int16_t thickness, int32_t value);

struct ImageLine {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// How a line is drawn: along x when it is no steeper than 45 degrees, else along y.
struct LinePlan {
    bool draw = false;   // false: a negative end point, nothing to draw
    bool xMajor = true;  // the loop runs over x, else over y
    int32_t from = 0;    // the loop's first and last index
    int32_t to = 0;
};
LinePlan PlanLine(const ImageLine& line);

// Draws the line; with checkRunningEnd, a line whose running coordinate passes the image's
// last column (or row) is not drawn at all. Returns whether anything was drawn.
bool DrawLine(MarkImage& image, const ImageLine& line, int16_t thickness, int32_t value,
              bool checkRunningEnd);

// The four edges of a rectangle of the given fraction of the image's width and height,
// centred: left, right, top, bottom, the right and bottom ones lengthened so that thick
// lines close the lower right corner. The fraction is clamped to 0 to 1 for the caller.
std::array<ImageLine, 4> CenteredRectangleLines(double& fraction, int16_t thickness, int32_t width,
                                                int32_t height);

// Where a sky position lies on an image, given that the reference pixel shows the reference
// position and the image's scale matrix; off the image unless it lies within the middle 80 %
// of both the width and the height (bounds included), or when the matrix is singular.
// Whether a pixel lies within the middle 80 % of the image in both directions (bounds
// included).
bool InsideMarkingBand(double x, double y, int32_t width, int32_t height);

struct TargetOnImage {
    double x = 0, y = 0;  // pixels; unset (0) when the matrix is singular
    bool placed = false;  // the matrix gave a pixel
    bool offImage = true;
};
TargetOnImage PlaceTargetOnImage(double targetRaHours, double targetDecDeg, double refRaHours,
                                 double refDecDeg, float refX, float refY,
                                 const ScaleMatrix& matrix, int32_t width, int32_t height);

}  // namespace brindlecourt
