#pragma once
// The camera-to-sky calibration's arithmetic: how a star's image moves on the chip when the
// telescope moves, its image scale, camera angle and mirror sign, the rules that rebuild it
// from a typed angle or scale, the two flips, and the matrix a training measures. One
// implementation for the telescope window, the re-centring and the telescope hub.
//
// Units: the matrix in pixels per arcsecond (PixelCalibration); image scale in arcseconds
// per pixel; angles in radians unless a name says degrees; star centres in camera pixels,
// X to the right and Y downwards.

#include <optional>

#include "devices/focuser_telescope/core/TelescopeMath.h"

namespace telescopecore {

// The angle of the vector (x, y), radians, in (-pi, pi]; 0 for (0, 0).
double GetAngle(double x, double y);
// The angle of (-x, y) in degrees, in (-180, 180]; 0 for (0, 0).
double GetOrientationDegrees(double x, double y);
// +1 when the image is not mirrored, -1 when it is: the Dec vector lies counter-clockwise
// of the RA vector by less than half a turn (a difference of exactly 0 counts as mirrored).
double ImageIsMirrored(const PixelCalibration& cal);
// The camera angle, degrees clockwise from north, in (-180, 180].
double GetCameraAngle(const PixelCalibration& cal);
// Arcseconds per pixel from the right-ascension column alone; nothing for a zero column.
std::optional<double> ImageScaleArcsecPerPx(const PixelCalibration& cal);

// The typed camera angle: both columns turned to it, each keeping its length, the
// right-ascension column mirrored with the matrix's mirror sign.
PixelCalibration CalibrationForOrientation(const PixelCalibration& cal, double angleDeg);
// The typed image scale: an orthogonal matrix of that scale at the matrix's camera angle and
// mirror sign. The scale must be above 0.
PixelCalibration CalibrationForImageScale(const PixelCalibration& cal, double arcsecPerPx);

// The flips: X (left to right) or Y (top to bottom) of both columns negated, and the angle
// text that goes with each.
PixelCalibration FlippedLeftToRight(const PixelCalibration& cal);
PixelCalibration FlippedTopToBottom(const PixelCalibration& cal);
double OrientationAfterLeftRightFlip(double angleDeg);
// 0, 30, -30 become 180, 150, -150.
double OrientationAfterTopBottomFlip(double angleDeg);

// A star's centre on the chip.
struct StarCentre {
    double xPx = 0;
    double yPx = 0;
};

// A star that moves less than this over the training's distance did not see a slew.
inline constexpr double kMinimumTrainingShiftPx = 0.5;

// The matrix of a training: the star at the start, after the slew west by the distance, and
// after the slew north from there. Nothing when either slew moved the star less than
// kMinimumTrainingShiftPx, or the distance is not above 0.
std::optional<PixelCalibration> CalibrationFromTraining(const StarCentre& start,
                                                        const StarCentre& west,
                                                        const StarCentre& north,
                                                        double distanceArcMin);

}  // namespace telescopecore
