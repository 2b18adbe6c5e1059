// The camera-to-sky calibration's rules against known answers: the derived scale, angle and
// mirror sign, the typed angle and scale, the flips and the training's matrix.

#include <gtest/gtest.h>

#include <cmath>

#include "devices/focuser_telescope/core/CameraCalibration.h"

using namespace telescopecore;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

PixelCalibration Matrix(double xRa, double yRa, double xDec, double yDec) {
    return {xRa, yRa, xDec, yDec};
}

void ExpectMatrix(const PixelCalibration& got, const PixelCalibration& want, const char* name) {
    EXPECT_NEAR(got.xPixelsPerArcSecRA, want.xPixelsPerArcSecRA, 1e-12) << name;
    EXPECT_NEAR(got.yPixelsPerArcSecRA, want.yPixelsPerArcSecRA, 1e-12) << name;
    EXPECT_NEAR(got.xPixelsPerArcSecDec, want.xPixelsPerArcSecDec, 1e-12) << name;
    EXPECT_NEAR(got.yPixelsPerArcSecDec, want.yPixelsPerArcSecDec, 1e-12) << name;
}

TEST(CameraCalibration, DerivedScaleAngleAndMirror) {
    struct Case {
        const char* name;
        PixelCalibration cal;
        double scale, angleDeg, mirror;
    };
    const double c30 = std::cos(30 * kDeg), s30 = std::sin(30 * kDeg);
    const Case cases[] = {
        // North up (Dec column points up), east left: 1"/px, 0 degrees, not mirrored.
        {"defaults", {}, 1.0, 0.0, 1.0},
        {"scale 2 at 30 degrees", Matrix(-c30 / 2, s30 / 2, -s30 / 2, -c30 / 2), 2.0, 30.0, 1.0},
        {"east right: mirrored at 0", Matrix(1, 0, 0, -1), 1.0, 0.0, -1.0},
        {"mirrored at 30", Matrix(c30, -s30, -s30, -c30), 1.0, 30.0, -1.0},
        {"rotated a half turn", Matrix(1, 0, 0, 1), 1.0, 180.0, 1.0},
        {"columns along each other count as mirrored", Matrix(-1, 0, -1, 0), 1.0, 180.0, -1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(*ImageScaleArcsecPerPx(c.cal), c.scale, 1e-12) << c.name;
        EXPECT_NEAR(GetCameraAngle(c.cal), c.angleDeg, 1e-9) << c.name;
        EXPECT_EQ(ImageIsMirrored(c.cal), c.mirror) << c.name;
    }
    EXPECT_FALSE(ImageScaleArcsecPerPx(Matrix(0, 0, 0, -1)));
}

TEST(CameraCalibration, AnglesOfVectors) {
    struct Case {
        double x, y, want;
    };
    const double pi = 180 * kDeg;
    const Case cases[] = {{1, 1, pi / 4},      {0, 2, pi / 2}, {0, -2, -pi / 2},     {0, 0, 0},
                          {-1, 1, 3 * pi / 4}, {-1, 0, pi},    {-1, -1, -3 * pi / 4}};
    for (const Case& c : cases) {
        EXPECT_NEAR(GetAngle(c.x, c.y), c.want, 1e-15) << c.x << "," << c.y;
        EXPECT_NEAR(GetOrientationDegrees(-c.x, c.y), c.want / kDeg, 1e-12) << c.x << "," << c.y;
    }
}

TEST(CameraCalibration, TypedScaleAndOrientation) {
    const double c30 = std::cos(30 * kDeg), s30 = std::sin(30 * kDeg);
    // Scale 2 typed with an unmirrored camera at 30 degrees.
    const PixelCalibration at30 = CalibrationForOrientation({}, 30);
    ExpectMatrix(CalibrationForImageScale(at30, 2), Matrix(-c30 / 2, s30 / 2, -s30 / 2, -c30 / 2),
                 "scale 2 at 30");
    // A measured matrix with unequal lengths keeps them through a typed angle ...
    const PixelCalibration unequal = Matrix(-0.5, 0, 0, -0.25);
    const PixelCalibration turned = CalibrationForOrientation(unequal, 30);
    ExpectMatrix(turned, Matrix(-c30 / 2, s30 / 2, -s30 / 4, -c30 / 4), "typed angle");
    EXPECT_NEAR(GetCameraAngle(turned), 30, 1e-9);
    // ... and a typed scale makes both the same, keeping angle and mirror.
    const PixelCalibration mirrored = Matrix(c30 / 2, -s30 / 2, -s30 / 4, -c30 / 4);
    const PixelCalibration scaled = CalibrationForImageScale(mirrored, 4);
    ExpectMatrix(scaled, Matrix(c30 / 4, -s30 / 4, -s30 / 4, -c30 / 4), "typed scale, mirrored");
    EXPECT_EQ(ImageIsMirrored(scaled), -1.0);
    EXPECT_NEAR(GetCameraAngle(scaled), 30, 1e-9);
}

TEST(CameraCalibration, Flips) {
    const PixelCalibration cal = Matrix(-0.4, 0.3, -0.2, -0.1);
    ExpectMatrix(FlippedLeftToRight(FlippedLeftToRight(cal)), cal, "two left-right flips");
    ExpectMatrix(FlippedLeftToRight(cal), Matrix(0.4, 0.3, 0.2, -0.1), "left-right");
    ExpectMatrix(FlippedTopToBottom(cal), Matrix(-0.4, -0.3, -0.2, 0.1), "top-bottom");
    EXPECT_EQ(OrientationAfterLeftRightFlip(OrientationAfterLeftRightFlip(12.5)), 12.5);
    struct Case {
        double before, after;
    };
    for (const Case& c : {Case{0, 180}, Case{30, 150}, Case{-30, -150}, Case{180, 0}})
        EXPECT_EQ(OrientationAfterTopBottomFlip(c.before), c.after) << c.before;
    // The matrix's own angle follows the text of a left-right flip.
    const PixelCalibration at30 = CalibrationForOrientation({}, 30);
    EXPECT_NEAR(GetCameraAngle(FlippedLeftToRight(at30)), -30, 1e-9);
    EXPECT_EQ(ImageIsMirrored(FlippedLeftToRight(at30)), -1.0);
}

TEST(CameraCalibration, MatrixFromATraining) {
    struct Case {
        const char* name;
        StarCentre start, west, north;
        std::optional<PixelCalibration> want;
        double mirror;
    };
    const double k = 10.0 / 60;
    const Case cases[] = {
        // +10 px in X to the west, -10 px in Y from north back to west.
        {"mirrored", {100, 100}, {110, 100}, {110, 110}, Matrix(k, 0, 0, -k), -1.0},
        // +10 px in Y instead: only turned a half turn.
        {"not mirrored", {100, 100}, {110, 100}, {110, 90}, Matrix(k, 0, 0, k), 1.0},
        {"west slew did not happen", {100, 100}, {100.2, 100.2}, {100, 110}, std::nullopt, 0},
        {"north slew did not happen", {100, 100}, {110, 100}, {110.3, 100}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto got = CalibrationFromTraining(c.start, c.west, c.north, 1);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got) continue;
        ExpectMatrix(*got, *c.want, c.name);
        EXPECT_EQ(ImageIsMirrored(*got), c.mirror) << c.name;
    }
    EXPECT_FALSE(CalibrationFromTraining({100, 100}, {110, 100}, {110, 110}, 0));
}

}  // namespace
