/*
 * Draws marks into an image array (a cross hair, straight lines and a centred rectangle) and
 * places a sky target on the plate. PlanLine picks the axis to step along and the range of steps.
 * DrawLine then sets one pixel per step, widened to a band thickness pixels wide.
 * PlaceTargetOnImage projects a target's offset from a reference position and flags it when it
 * falls outside the central band.
 */
#include "polaralign/core/ImageMarks.h"

#include <algorithm>
#include <cmath>

#include "platform/vb/core/VbMath.h"

namespace brindlecourt {
namespace {

// Rounds half to even, so 2.5 becomes 2 and 3.5 becomes 4.
int32_t Round(double v) {
    return static_cast<int32_t>(vb::RoundHalfEven(v));
}

}  // namespace

int32_t CrossHairCentre(int32_t size) {
    // Size 5 gives 2, and size 7 gives 4 because 3.5 rounds to even.
    return Round(size / 2.0);
}

void DrawCrossHair(MarkImage& image, int32_t xc, int32_t yc, int16_t thickness, int32_t value) {
    const int32_t width = image.UBound(1) + 1, height = image.UBound(2) + 1;
    // Rows yc to yc+thickness-1 run across the full width; columns from xc onward run the full
    // height.
    for (int32_t x = 0; x < width; ++x)
        for (int32_t k = 0; k < thickness; ++k) image(x, yc + k) = value;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t k = 0; k < thickness; ++k) image(xc + k, y) = value;
}

LinePlan PlanLine(const ImageLine& l) {
    LinePlan p;
    // If any end point is negative there is no line, and draw stays false.
    if (l.x1 < 0 || l.y1 < 0 || l.x2 < 0 || l.y2 < 0) return p;
    p.draw = true;
    const int32_t dx = l.x2 - l.x1, dy = l.y2 - l.y1;
    // Ties go to x: (0,0)-(10,10) and (0,0)-(10,3) step along x, while (0,0)-(3,10) steps along y.
    p.xMajor = std::abs(dy) <= std::abs(dx);
    if (p.xMajor) {
        p.from = std::min(l.x1, l.x2);
        p.to = std::max(l.x1, l.x2);
    } else {
        p.from = std::min(l.y1, l.y2);
        p.to = std::max(l.y1, l.y2);
    }
    return p;
}

bool DrawLine(MarkImage& image, const ImageLine& l, int16_t thickness, int32_t value,
              bool checkRunningEnd) {
    const LinePlan p = PlanLine(l);
    if (!p.draw) return false;
    const int32_t width = image.UBound(1) + 1, height = image.UBound(2) + 1;
    // Rejects a line whose far end passes the last column or row: in a width of 100, to = 100
    // fails.
    if (checkRunningEnd && p.to > (p.xMajor ? width - 1 : height - 1)) return false;
    const double dx = l.x2 - l.x1, dy = l.y2 - l.y1;
    // Positions along the line from its first end, so that steep and flat lines alike keep
    // their precision.
    for (int32_t t = p.from; t <= p.to; ++t) {
        if (p.xMajor) {
            // dx is zero here only when dy is zero too, so the line is a single point.
            const int32_t y = dx == 0 ? l.y1 : Round(l.y1 + (t - l.x1) * dy / dx);
            for (int32_t k = 0; k < thickness; ++k) image(t, y + k) = value;
        } else {
            // dy cannot be zero here, because y is the major axis only when |dy| > |dx|.
            const int32_t x = Round(l.x1 + (t - l.y1) * dx / dy);
            for (int32_t k = 0; k < thickness; ++k) image(x + k, t) = value;
        }
    }
    return true;
}

std::array<ImageLine, 4> CenteredRectangleLines(double& fraction, int16_t thickness, int32_t width,
                                                int32_t height) {
    // The clamped fraction is written back to the caller.
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int32_t e = 2 * thickness - 2;  // the corner the thick edges leave open
    // A width of 100 with fraction 0.5 gives x1 = 25 and x2 = 75.
    const int32_t x1 = Round((1 - fraction) * width / 2), x2 = Round((1 + fraction) * width / 2);
    const int32_t y1 = Round((1 - fraction) * height / 2), y2 = Round((1 + fraction) * height / 2);
    // The right and bottom edges run on by e/2 = thickness - 1 pixels; with thickness 3 they end 2
    // past y2 and x2.
    return {ImageLine{x1, y1, x1, y2}, ImageLine{x2, y1, x2, Round(y2 + e / 2.0)},
            ImageLine{x1, y1, x2, y1}, ImageLine{x1, y2, Round(x2 + e / 2.0), y2}};
}

TargetOnImage PlaceTargetOnImage(double targetRaHours, double targetDecDeg, double refRaHours,
                                 double refDecDeg, float refX, float refY,
                                 const ScaleMatrix& matrix, int32_t width, int32_t height) {
    TargetOnImage t;
    // The RA difference goes through NormalizeHourAngle before the offset is projected.
    const double dRa = NormalizeHourAngle(targetRaHours - refRaHours);
    const double dDec = targetDecDeg - refDecDeg;
    const auto p = PlateOffsetFromScale(dRa, dDec, refDecDeg, refX, refY, matrix);
    // If there is no projection, placed stays false.
    if (!p) return t;
    t.placed = true;
    t.x = p->X;
    t.y = p->Y;
    t.offImage = !InsideMarkingBand(t.x, t.y, width, height);
    return t;
}

bool InsideMarkingBand(double x, double y, int32_t width, int32_t height) {
    const double w = width, h = height;
    // For a width of 1000, x from 100 to 900 inclusive is inside the band.
    return x >= 0.1 * w && x <= 0.9 * w && y >= 0.1 * h && y <= 0.9 * h;
}

}  // namespace brindlecourt
