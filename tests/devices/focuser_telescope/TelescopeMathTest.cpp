// The telescope link's arithmetic: meridian side, re-centring moves, sky offsets, time.

#include <gtest/gtest.h>

#include <cmath>

#include "devices/focuser_telescope/core/TelescopeMath.h"

using namespace telescopecore;

namespace {

// One row per case: the hour angle in degrees, the side stored before the call, and the side
// expected back. In the cases, 1 is west, -1 is east and 0 is no side yet.
struct SideCase {
    const char* name;
    double hourAngleDeg;
    int16_t current;
    int16_t want;
};

// The zone is ±5 degrees around the meridian, and its edges count as inside. Inside the zone the
// stored side is kept, including 0. Outside it, a negative hour angle gives east (-1) and a
// positive one west (1), whatever was stored. For example, -5.1 with 1 stored gives -1.
TEST(MeridianSide, ZoneKeepsTheSideAndItsEdgesBelongToIt) {
    const SideCase cases[] = {
        {"left edge keeps west", -5.0, 1, 1},
        {"right edge keeps east", 5.0, -1, -1},
        {"just east", -5.1, 1, -1},
        {"just west", 5.1, -1, 1},
        {"inside, nothing stored", 0.0, 0, 0},
        {"far west", 170.0, -1, 1},
    };
    for (const SideCase& c : cases)
        EXPECT_EQ(MeridianSideForHourAngle(c.hourAngleDeg, 5.0, c.current), c.want) << c.name;
}

// meridianSide takes the values used by the rows below. 1 and -1 are the two sides. 0 is
// undetermined and is settled from hourAngle. 2 never mirrors. Any other value yields no move. A
// nullopt want means the move does not fit in 16 bits.
struct AxisCase {
    const char* name;
    float deadBand;
    float star;
    int16_t target;
    int16_t calibrationSide;
    int16_t meridianSide;
    double hourAngle;
    std::optional<int16_t> want;
};

// The move is target minus star: 100 - 105 = -5. A distance equal to the dead band still moves,
// while 4.9 px stays at 0. Calibrating on the opposite side negates the sign (+10 instead of -10).
// Halves round to even, so 2.5 gives 2 and 3.5 gives 4. A star at -40000 gives 40100, which is
// past int16_t, so the result is nullopt.
TEST(RecenterAxisMove, DeadBandMirroringAndRounding) {
    const AxisCase cases[] = {
        {"distance equal to the dead band moves", 5, 105, 100, 0, 2, 0, -5},
        {"inside the dead band stays", 5, 104.9f, 100, 0, 2, 0, 0},
        {"calibrated west, now east: mirrored", 0, 110, 100, 1, -1, 0, 10},
        {"calibrated east, now west: mirrored", 0, 110, 100, -1, 1, 0, 10},
        {"same side: not mirrored", 0, 110, 100, 1, 1, 0, -10},
        {"calibration side 0 never mirrors", 0, 110, 100, 0, -1, 0, -10},
        {"flips not handled never mirrors", 0, 110, 100, 1, 2, 0, -10},
        {"undetermined, positive hour angle is west", 0, 110, 100, -1, 0, 0.5, 10},
        {"undetermined, hour angle 0 is east", 0, 110, 100, -1, 0, 0.0, -10},
        {"undetermined, hour angle 0, calibrated west", 0, 110, 100, 1, 0, 0.0, 10},
        {"unknown side value: no move", 0, 110, 100, 1, 7, 0, 0},
        {"2.5 rounds to 2", 0, 97.5f, 100, 0, 2, 0, 2},
        {"3.5 rounds to 4", 0, 96.5f, 100, 0, 2, 0, 4},
        {"beyond 16 bits: nothing", 0, -40000, 100, 0, 2, 0, std::nullopt},
    };
    for (const AxisCase& c : cases) {
        // With hourAngle 0 and side 0, the position counts as east, so only a west calibration
        // mirrors.
        RecenterSides sides{c.calibrationSide, c.meridianSide, c.hourAngle};
        EXPECT_EQ(RecenterAxisMove({c.deadBand, c.star, c.target}, sides), c.want) << c.name;
    }
}

// The default calibration is 1 px per arcsecond, and RA hours are arcseconds / 15 / 3600 =
// arcseconds / 54000. Here -10 px becomes -10/54000 ≈ -0.000185 h, divided by the cosine of the
// declination.
TEST(PixelMoveOffset, DefaultCalibrationKnownAnswer) {
    // A star 10 px right of its target: the move is -10 px, the telescope goes 10" west.
    const SkyOffset equator = OffsetForPixelMove({}, -10, 0, 0.0);
    EXPECT_DOUBLE_EQ(equator.decDeg, 0.0);
    EXPECT_NEAR(equator.raHours, -10.0 / 54000, 1e-12);
    EXPECT_NEAR(equator.raHours, -0.000185, 1e-6);
    // At 60 degrees the same shift is twice the hours.
    EXPECT_NEAR(OffsetForPixelMove({}, -10, 0, 60.0).raHours, -20.0 / 54000, 1e-12);
    // Y: a move of -36 px is 36" of declination southwards.
    EXPECT_NEAR(OffsetForPixelMove({}, 0, -36, 10.0).decDeg, -0.01, 1e-12);
    // The cosine is that of the new declination, not the current one.
    const SkyOffset both = OffsetForPixelMove({}, -10, 3600, 59.0);
    EXPECT_NEAR(both.decDeg, 1.0, 1e-12);
    EXPECT_NEAR(both.raHours, -10.0 / 54000 / 0.5, 1e-9);
}

// With both RA pixel rates zero there is no division blow-up: RA comes out as exactly 0, and
// declination still gets a finite, non-zero value.
TEST(PixelMoveOffset, ColumnOfZeroLengthGivesNoOffset) {
    PixelCalibration noRa;
    noRa.xPixelsPerArcSecRA = 0;
    noRa.yPixelsPerArcSecRA = 0;
    const SkyOffset off = OffsetForPixelMove(noRa, 25, -25, 30.0);
    EXPECT_EQ(off.raHours, 0.0);
    EXPECT_TRUE(std::isfinite(off.decDeg));
    EXPECT_NE(off.decDeg, 0.0);
}

// 23.99 h + 1/15 h passes 24 and is wrapped back below it, while declination beyond a pole is
// clamped to ±90.
TEST(PixelMoveOffset, NewPositionIsKeptInRange) {
    struct Case {
        const char* name;
        SkyPosition now;
        int16_t moveX, moveY;
        SkyPosition want;
    };
    // Default calibration: a move of +3600 px is +1 degree of sky (RA at the equator, Dec).
    const Case cases[] = {
        {"just past 24 h wraps", {23.99, 0}, 3600, 0, {23.99 + 1.0 / 15 - 24, 0}},
        {"below 0 h wraps", {0.01, 0}, -3600, 0, {24 + 0.01 - 1.0 / 15, 0}},
        {"past the pole is limited", {5, 89.9}, 0, 3600, {5, 90}},
        {"past the south pole is limited", {5, -89.5}, 0, -3600, {5, -90}},
    };
    for (const Case& c : cases) {
        const SkyPosition to = PositionForPixelMove({}, c.moveX, c.moveY, c.now);
        EXPECT_NEAR(to.raHours, c.want.raHours, 1e-9) << c.name;
        EXPECT_NEAR(to.decDeg, c.want.decDeg, 1e-9) << c.name;
        EXPECT_GE(to.raHours, 0) << c.name;
        EXPECT_LT(to.raHours, 24) << c.name;
    }
}

}  // namespace
