/*
 * Chooses the meridian side, turns a star's drift on one axis into a signed pixel move, and turns
 * a pixel move into a slew target. PositionForPixelMove takes OffsetForPixelMove's offset, then
 * clamps the declination and wraps the right ascension. NonZero keeps the divisions finite when a
 * column length or a cosine is exactly zero.
 */
#include "devices/focuser_telescope/core/TelescopeMath.h"

#include "platform/vb/core/VbMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace telescopecore {
namespace {

constexpr double kArcSecPerDeg = 3600;
constexpr double kArcSecPerHour = 54000;  // 3600 x 15
// The divisor that stands for an exact zero, as the program's NonZeroValue gives it.
constexpr double kNonZero = 4E-100;

double NonZero(double v) {
    return v == 0 ? kNonZero : v;
}

}  // namespace

// Example with a 5 degree zone: -6 gives east, 6 gives west, and anything from -5 to 5 keeps
// currentSide.
int16_t MeridianSideForHourAngle(double hourAngleDeg, double zoneDeg, int16_t currentSide) {
    if (hourAngleDeg < -zoneDeg) return kSideEast;
    if (hourAngleDeg > zoneDeg) return kSideWest;
    return currentSide;
}

std::optional<int16_t> RecenterAxisMove(const RecenterAxis& axis, const RecenterSides& sides) {
    const float distance = std::fabs(axis.starCenterPx - static_cast<float>(axis.targetPx));
    if (axis.deadBandPx > distance) return int16_t{0};
    float move = static_cast<float>(axis.targetPx) - axis.starCenterPx;
    int16_t side = 0;
    switch (sides.meridianSide) {
        case kSideEast:
        case kSideWest:
            side = sides.meridianSide;
            break;
        case kSideUndetermined:
            // An hour angle of exactly 0 counts as east.
            side = sides.hourAngleHours > 0 ? kSideWest : kSideEast;
            break;
        case kSideFlipsNotHandled:
            side = 0;  // no side: never mirrored
            break;
        // Any other meridian side, kSideUnread included, gives no move.
        default:
            return int16_t{0};
    }
    // Example: calibration side 1 with mount side -1 negates the move; a calibration side of 0
    // never matches a non-zero side.
    if (side != 0 && sides.calibrationSide == -side) move = -move;
    // Rounded half to even: a move of 2.5 becomes 2, and 3.5 becomes 4.
    const double rounded = vb::RoundHalfEven(move);
    if (rounded < std::numeric_limits<int16_t>::min() ||
        rounded > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(rounded);
}

SkyOffset OffsetForPixelMove(const PixelCalibration& cal, int16_t moveX, int16_t moveY,
                             double currentDecDeg) {
    // Example with the defaults, moveX 10 and moveY 0 at declination 0: px = -10, the Dec offset
    // is 0, and the RA offset is (-1 x -10)/1/54000/1 = 10/54000 h, ten arcseconds of right
    // ascension.
    const double a = cal.xPixelsPerArcSecRA, b = cal.yPixelsPerArcSecRA;
    const double cx = cal.xPixelsPerArcSecDec, d = cal.yPixelsPerArcSecDec;
    const double lengthRa = NonZero(std::sqrt(a * a + b * b));
    const double lengthDec = NonZero(std::sqrt(d * d + cx * cx));
    // The star should move by (moveX, moveY): the sky must shift the other way.
    const double px = -moveX, py = -moveY;
    SkyOffset off;
    off.decDeg = (d * py + cx * px) / (lengthDec * lengthDec) / kArcSecPerDeg;
    // 4 x atan(1) is pi.
    const double newDecRad = (currentDecDeg + off.decDeg) * 4 * std::atan(1.0) / 180;
    off.raHours =
        (a * px + b * py) / (lengthRa * lengthRa) / kArcSecPerHour / NonZero(std::cos(newDecRad));
    return off;
}

SkyPosition PositionForPixelMove(const PixelCalibration& cal, int16_t moveX, int16_t moveY,
                                 const SkyPosition& now) {
    const SkyOffset off = OffsetForPixelMove(cal, moveX, moveY, now.decDeg);
    SkyPosition to;
    to.decDeg = std::clamp(now.decDeg + off.decDeg, kDecMinDeg, kDecMaxDeg);
    // fmod keeps the dividend's sign, so -0.5 becomes 23.5 after the add; a sum that rounds to
    // exactly 24 is set to 0.
    to.raHours = std::fmod(now.raHours + off.raHours, 24.0);
    if (to.raHours < 0) to.raHours += 24.0;
    if (to.raHours >= 24.0) to.raHours = 0;
    return to;
}

}  // namespace telescopecore
