/*
 * Derives the calibration's angle, scale and mirror sign from its two columns, and rebuilds or
 * flips the matrix. GetAngle underlies all of it. ImageIsMirrored compares the two columns'
 * angles, and GetCameraAngle reads the RA column's angle after applying that sign. The rebuild
 * functions feed an angle, the sign and the column lengths into ColumnsAt.
 */
#include "devices/focuser_telescope/core/CameraCalibration.h"

#include <cmath>

#include "common/core/NonZeroValue.h"

namespace telescopecore {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegPerRad = 180 / kPi;
constexpr double kArcsecPerArcmin = 60;

// The columns at angle theta (radians) with the given lengths and mirror sign.
PixelCalibration ColumnsAt(double theta, double mirror, double raLength, double decLength) {
    // Example: theta 0, mirror +1 and lengths 1 give RA (-1, 0) and Dec (0, -1), the
    // PixelCalibration defaults; mirror -1 turns RA to (1, 0) and leaves Dec unchanged.
    PixelCalibration out;
    if (mirror > 0) {
        out.xPixelsPerArcSecRA = -std::cos(theta) * raLength;
        out.yPixelsPerArcSecRA = std::sin(theta) * raLength;
    } else {
        out.xPixelsPerArcSecRA = std::cos(theta) * raLength;
        out.yPixelsPerArcSecRA = -std::sin(theta) * raLength;
    }
    out.xPixelsPerArcSecDec = -std::sin(theta) * decLength;
    out.yPixelsPerArcSecDec = -std::cos(theta) * decLength;
    return out;
}

double RaLength(const PixelCalibration& cal) {
    return std::hypot(cal.xPixelsPerArcSecRA, cal.yPixelsPerArcSecRA);
}

}  // namespace

// A quadrant-by-quadrant atan2: left of the Y axis the arctangent is shifted by pi. For example,
// (-1, 1) gives 3pi/4 and (-1, -1) gives -3pi/4. (-1, 0) gives pi, so -pi never comes out.
double GetAngle(double x, double y) {
    if (x > 0) return std::atan(y / x);
    if (x == 0) {
        if (y > 0) return kPi / 2;
        if (y < 0) return -kPi / 2;
        return 0;
    }
    if (y > 0) return kPi - std::atan(-y / x);
    if (y == 0) return kPi;
    return std::atan(y / x) - kPi;
}

double GetOrientationDegrees(double x, double y) {
    return GetAngle(-x, y) * kDegPerRad;
}

double ImageIsMirrored(const PixelCalibration& cal) {
    const double ra = GetAngle(NonZeroValue(cal.xPixelsPerArcSecRA), cal.yPixelsPerArcSecRA);
    const double dec = GetAngle(NonZeroValue(cal.xPixelsPerArcSecDec), cal.yPixelsPerArcSecDec);
    // The difference is wrapped into [-pi, pi]. Defaults: the RA angle is pi and the Dec angle
    // about -pi/2, so d = -3pi/2 wraps to pi/2 and the answer is +1.
    double d = dec - ra;
    if (d > kPi)
        d -= 2 * kPi;
    else if (d < -kPi)
        d += 2 * kPi;
    return d > 0 ? 1.0 : -1.0;
}

double GetCameraAngle(const PixelCalibration& cal) {
    // Defaults: m = +1, and the RA column (-1, 0) gives GetAngle(1, 0), a camera angle of 0.
    const double m = ImageIsMirrored(cal);
    return GetOrientationDegrees(NonZeroValue(m * cal.xPixelsPerArcSecRA),
                                 m * cal.yPixelsPerArcSecRA);
}

std::optional<double> ImageScaleArcsecPerPx(const PixelCalibration& cal) {
    const double length = RaLength(cal);
    // The negated test also rejects a NaN length. Example: an RA column of (0.5, 0) gives 2
    // arcseconds per pixel.
    if (!(length > 0)) return std::nullopt;
    return 1 / length;
}

PixelCalibration CalibrationForOrientation(const PixelCalibration& cal, double angleDeg) {
    return ColumnsAt(angleDeg / kDegPerRad, ImageIsMirrored(cal), RaLength(cal),
                     std::hypot(cal.xPixelsPerArcSecDec, cal.yPixelsPerArcSecDec));
}

PixelCalibration CalibrationForImageScale(const PixelCalibration& cal, double arcsecPerPx) {
    // k is pixels per arcsecond: 2 arcseconds per pixel gives both columns length 0.5.
    const double k = 1 / arcsecPerPx;
    return ColumnsAt(GetCameraAngle(cal) / kDegPerRad, ImageIsMirrored(cal), k, k);
}

PixelCalibration FlippedLeftToRight(const PixelCalibration& cal) {
    PixelCalibration out = cal;
    out.xPixelsPerArcSecRA = -cal.xPixelsPerArcSecRA;
    out.xPixelsPerArcSecDec = -cal.xPixelsPerArcSecDec;
    return out;
}

PixelCalibration FlippedTopToBottom(const PixelCalibration& cal) {
    PixelCalibration out = cal;
    out.yPixelsPerArcSecRA = -cal.yPixelsPerArcSecRA;
    out.yPixelsPerArcSecDec = -cal.yPixelsPerArcSecDec;
    return out;
}

double OrientationAfterLeftRightFlip(double angleDeg) {
    return -angleDeg;
}

double OrientationAfterTopBottomFlip(double angleDeg) {
    const double sign = angleDeg < 0 ? -1.0 : 1.0;
    return (180 - std::fabs(angleDeg)) * sign;
}

std::optional<PixelCalibration> CalibrationFromTraining(const StarCentre& start,
                                                        const StarCentre& west,
                                                        const StarCentre& north,
                                                        double distanceArcMin) {
    // Written negated so that a NaN distance is rejected too.
    if (!(distanceArcMin > 0)) return std::nullopt;
    const double shiftWest = std::hypot(west.xPx - start.xPx, west.yPx - start.yPx);
    // The north slew starts from the west point, so its shift is measured from there.
    const double shiftNorth = std::hypot(west.xPx - north.xPx, west.yPx - north.yPx);
    if (!(shiftWest >= kMinimumTrainingShiftPx) || !(shiftNorth >= kMinimumTrainingShiftPx))
        return std::nullopt;
    const double d = distanceArcMin * kArcsecPerArcmin;
    PixelCalibration cal;
    // Example: 1 arcmin (60 arcsec), start (100, 100), west (160, 100) and north (160, 40) give an
    // RA column of (1, 0) and a Dec column of (0, 1).
    cal.xPixelsPerArcSecRA = (west.xPx - start.xPx) / d;
    cal.yPixelsPerArcSecRA = (west.yPx - start.yPx) / d;
    // North back to the west point: the shift per arcsecond of southward motion.
    cal.xPixelsPerArcSecDec = (west.xPx - north.xPx) / d;
    cal.yPixelsPerArcSecDec = (west.yPx - north.yPx) / d;
    return cal;
}

}  // namespace telescopecore
