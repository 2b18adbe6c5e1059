// The focus engine's arithmetic: sub-frames on the chip, dim-star exposures, the start
// position, the approach moves, best-focus estimates and the sample table's tests.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "focus/core/FocusMath.h"
#include "focus/core/FocusRunTable.h"

using namespace focuscore;

namespace {

TEST(ChipCheck, KeepsTheSubFrameOnTheChip) {
    const Chip chip{1536, 1024};
    struct Case {
        const char* name;
        SubFrame in;
        int16_t bin;
        SubFrame want;
    };
    const Case cases[] = {
        {"left edge shifts right", {100, 20, 500}, 1, {100, 50, 500}},
        {"right edge shifts left", {100, 1530, 500}, 1, {100, 1486, 500}},
        {"wider than the chip", {2000, 768, 512}, 1, {1024, 768, 512}},
        {"too narrow", {10, 500, 500}, 1, {16, 500, 500}},
        {"15 passes, rounding gives 16", {15, 500, 500}, 1, {16, 500, 500}},
        {"top edge shifts down", {100, 700, 10}, 1, {100, 700, 50}},
        // At binning 2 the frame's unbinned width is what must fit the chip.
        {"bin 2, wider than the chip", {600, 300, 250}, 2, {512, 300, 256}},
        {"bin 2, right edge", {100, 760, 200}, 2, {100, 718, 200}},
        {"bin 2, inside", {60, 300, 200}, 2, {60, 300, 200}},
    };
    for (const Case& c : cases) {
        const SubFrame got = CheckSubFrameWidthBeyondChipEdge(chip, c.in, c.bin);
        EXPECT_EQ(got.width, c.want.width) << c.name;
        EXPECT_FLOAT_EQ(got.xCenter, c.want.xCenter) << c.name;
        EXPECT_FLOAT_EQ(got.yCenter, c.want.yCenter) << c.name;
        // Whatever came in, the frame lies on the chip at its binning.
        EXPECT_GE(got.xCenter - got.width / 2.0, 0) << c.name;
        EXPECT_LE((got.xCenter + got.width / 2.0) * c.bin, chip.widthPx) << c.name;
        EXPECT_LE((got.yCenter + got.width / 2.0) * c.bin, chip.heightPx) << c.name;
    }
}

TEST(SubFrameWidths, SearchMeasurementAndWidening) {
    EXPECT_EQ(TargetStarSubFrameWidth(10, 2), 60);
    EXPECT_EQ(TargetStarSubFrameWidth(10, 1), 80);
    EXPECT_EQ(MeasurementSubFrameWidth(10, 1), 80);
    EXPECT_EQ(ScaledWidth(50, 2.5), 125);
    EXPECT_EQ(ScaledWidth(125, 2), 250);
    EXPECT_EQ(ScaledWidth(25, 1.5), 38);  // 37.5: halves to even
}

TEST(SubFrameWidths, ExposeWideningAtTheStarsCentre) {
    // Expose widens a frame of 100 three times by 1.5; the chip check may round the width to
    // keep the frame's edges on whole pixels.
    struct Case {
        float x, y;
        std::vector<int> widths;
    };
    const Case cases[] = {{500, 400, {100, 150, 224, 336}}, {501, 401, {100, 150, 226, 338}}};
    for (const Case& c : cases) {
        std::vector<int> widths{100};
        int16_t w = 100;
        for (int k = 1; k <= 3; ++k) {
            w = ScaledWidth(w, 1.5);
            w = CheckSubFrameWidthBeyondChipEdge({1536, 1024}, {w, c.x, c.y}, 1).width;
            widths.push_back(w);
        }
        EXPECT_EQ(widths, c.widths) << c.x << ", " << c.y;
    }
}

TEST(SubFrameCentre, OneRuleAtEveryBinning) {
    // Bin 1: the frame's origin plus the measured centre.
    EXPECT_FLOAT_EQ(ChipCentreOfMeasurement(500, 50, 25, 1), 500);
    EXPECT_FLOAT_EQ(ChipCentreOfMeasurement(500, 50, 30.5f, 1), 505.5f);
    // Bin 2: a star at chip pixel 601 is at binned 300.5; the frame centred on round(300.4)
    // = 300 with width 50 starts at 275, so the measured centre is 25.5.
    EXPECT_FLOAT_EQ(ChipCentreOfMeasurement(300.4, 50, 25.5f, 2), 601);
    // An odd width: the frame of 225 around 500 starts where the exposure starts it, at
    // 387.5 to the even 388, and 613 around 501 at 388.5 to 388.
    EXPECT_EQ(SubFrameOrigin(500, 225), 388);
    EXPECT_EQ(SubFrameOrigin(501, 225), 388);
    EXPECT_FLOAT_EQ(ChipCentreOfMeasurement(500, 225, 112, 1), 500);
    EXPECT_FLOAT_EQ(ChipCentreOfMeasurement(501, 225, 113, 1), 501);
}

TEST(SelectRectangle, AroundAClientCentreAndAUserClick) {
    struct Case {
        const char* name;
        double x, y;  // binned pixels at bin
        double frameWidth;
        int16_t bin;
        Rectangle want;
    };
    const Case cases[] = {
        // A client's chip centre (800, 600) is divided by the bin first.
        {"client centre, bin 1", 800, 600, 100, 1, {750, 550, 100, 100}},
        {"client centre, bin 2", 800 / 2.0, 600 / 2.0, 100, 2, {375, 275, 50, 50}},
        // A click is already in pixels of the binned full frame.
        {"click, bin 1", 400, 300, 100, 1, {350, 250, 100, 100}},
        {"click, bin 2", 400, 300, 100, 2, {375, 275, 50, 50}},
        // Halves go to the even neighbour, each value on its own.
        {"odd width, bin 2", 401, 300, 101, 2, {376, 275, 50, 50}},
        {"centre on a half, bin 2", 801 / 2.0, 603 / 2.0, 100, 2, {376, 276, 50, 50}},
    };
    for (const Case& c : cases) {
        const Rectangle r = RectangleAround(c.x, c.y, c.frameWidth, c.bin);
        EXPECT_EQ(r.left, c.want.left) << c.name;
        EXPECT_EQ(r.top, c.want.top) << c.name;
        EXPECT_EQ(r.width, c.want.width) << c.name;
        EXPECT_EQ(r.height, c.want.height) << c.name;
    }
    // Back on the chip: a star at (24.5, 26) in the bin-2 rectangle at (375, 275), and at
    // (25, 25) in the one around the client's centre, which it gives back.
    EXPECT_FLOAT_EQ(ChipCentreInRectangle(24.5f, 375, 2), 799);
    EXPECT_FLOAT_EQ(ChipCentreInRectangle(26, 275, 2), 602);
    EXPECT_FLOAT_EQ(ChipCentreInRectangle(25, 375, 2), 800);
    EXPECT_FLOAT_EQ(ChipCentreInRectangle(25, 275, 2), 600);
}

TEST(ExtendedTime, LengtheningStepsAndTheirCap) {
    struct Case {
        double current, multiplier, max, want;
        bool capped;
    };
    const Case cases[] = {
        {3, 2, 32, 6, false},
        {24, 2, 32, 32, true},
        {16, 2, 32, 32, true},  // equal to the maximum counts as capped
        {1.234, 1.5, 32, 1.85, false},
        {0.5, 2, 32, 1, false},
        // A product that is no number is no exposure: the longest is taken.
        {0, std::numeric_limits<double>::infinity(), 32, 32, true},
    };
    for (const Case& c : cases) {
        const ExtendedTime t = GetExtendedTime(c.current, c.multiplier, c.max);
        EXPECT_DOUBLE_EQ(t.exposureSec, c.want) << c.current << " x " << c.multiplier;
        EXPECT_EQ(t.capped, c.capped) << c.current << " x " << c.multiplier;
    }
    EXPECT_EQ(ExtendedExposureMultiplier(0.5f), 2.0f);
    EXPECT_EQ(ExtendedExposureMultiplier(std::numeric_limits<float>::quiet_NaN()), 2.0f);
    EXPECT_EQ(ExtendedExposureMultiplier(1.5f), 1.5f);
    EXPECT_TRUE(FluxIsEnough(20000, 20000));
    EXPECT_FALSE(FluxIsEnough(19999, 20000));
}

TEST(StartPosition, FromTheStartHFDOnTheApproachBranch) {
    EXPECT_EQ(WholeSteps(*StartPositionForHFD(5000, 20, 0.1, 10, Direction::In)), 5205);
    EXPECT_EQ(WholeSteps(*StartPositionForHFD(5000, 20, -0.1, 10, Direction::Out)), 4795);
    EXPECT_EQ(WholeSteps(*StartPositionForHFD(5000, 7, 2, 0, Direction::In)), 5004);  // 5003.5
    EXPECT_EQ(WholeSteps(*StartPositionForHFD(5000, 5, 2, 0, Direction::In)), 5002);  // 5002.5
    EXPECT_FALSE(StartPositionForHFD(5000, 20, 0, 10, Direction::In).has_value());
}

// Near-focus HFR 3 px on a right branch of 0.05 px per step: one step is 20 steps of 1/slope.
constexpr float kNf = 3;
constexpr double kSlope = 0.05;

TEST(Approach, CurrentOrPositionStart) {
    struct Case {
        const char* name;
        float hfr;
        double minTravel, maxTravel;
        bool move;
        double increment;
        bool expectLarger, atNearFocus, increaseFrame;
    };
    const Case cases[] = {
        {"nothing measured", 0, 0, 10000, false, 0, false, false, false},
        {"below NF moves away by 1.25 x", 1, 0, 10000, true, 50, true, false, true},
        {"just below NF moves at least a step", 2.9f, 0, 10000, true, 20, true, false, true},
        {"exactly NF: one step out", 3, 0, 10000, true, 20, true, false, false},
        {"exactly NF at the travel's end", 3, 0, 5010, true, 0, false, true, false},
        {"exactly 2 x NF is the near-focus rule", 6, 0, 10000, true, -60, false, true, false},
        {"far out: half the way", 10, 0, 10000, true, -70, false, false, false},
    };
    for (const Case& c : cases) {
        const ApproachStep s =
            ApproachToNearFocus(c.hfr, kNf, kSlope, 5000, c.minTravel, c.maxTravel);
        EXPECT_EQ(s.move, c.move) << c.name;
        EXPECT_NEAR(s.increment, c.increment, 1e-9) << c.name;
        EXPECT_EQ(s.expectLargerHFR, c.expectLarger) << c.name;
        EXPECT_EQ(s.atNearFocus, c.atNearFocus) << c.name;
        EXPECT_EQ(s.increaseFrame, c.increaseFrame) << c.name;
    }
    // The left branch: the same rules with the sign of the slope.
    EXPECT_NEAR(ApproachToNearFocus(10, kNf, -kSlope, 5000, 0, 10000).increment, 70, 1e-9);
    EXPECT_NEAR(CrossingCorrection(2, kNf, kSlope), 160, 1e-9);
}

TEST(Approach, StartHFDPhases) {
    const float sh = 5;  // start HFR
    struct Case {
        const char* name;
        float hfr;
        double increment;
        bool expectLarger, atStartHFD, increaseFrame;
    };
    const Case one[] = {
        {"below NF", 2, 60, true, false, true},
        {"between NF and SH", 3.5f, 30, true, true, true},
        {"one step below SH: the step, not there yet", 4, 20, true, false, true},
        {"just below SH: one step", 4.99f, 20, true, false, true},
        {"SH up to 1.5 SH", 7, -40, false, true, false},
        {"just above SH: one step", 5.01f, 20, true, false, false},
        {"1.5 SH and above: half the way", 10, -50, false, false, false},
    };
    for (const Case& c : one) {
        const ApproachStep s = ApproachToStartHFD(c.hfr, kNf, sh, kSlope);
        EXPECT_TRUE(s.move) << c.name;
        EXPECT_NEAR(s.increment, c.increment, 1e-4) << c.name;
        EXPECT_EQ(s.expectLargerHFR, c.expectLarger) << c.name;
        EXPECT_EQ(s.atStartHFD, c.atStartHFD) << c.name;
        EXPECT_EQ(s.increaseFrame, c.increaseFrame) << c.name;
    }
    EXPECT_NEAR(StartHFDCrossingCorrection(6, sh, kSlope), 230, 1e-9);

    // Phase two: a move within a step ends the phase at once.
    EXPECT_TRUE(MoveOntoStartHFD(4.99f, sh, kSlope).done);
    EXPECT_TRUE(MoveOntoStartHFD(4.99f, sh, kSlope).atStartHFD);
    const ApproachStep below = MoveOntoStartHFD(3, sh, kSlope);
    EXPECT_TRUE(below.move);
    EXPECT_FALSE(below.atStartHFD);
    EXPECT_NEAR(below.increment, 40, 1e-9);
    const ApproachStep inside = MoveOntoStartHFD(7.5f, sh, kSlope);  // 1.5 x SH included
    EXPECT_TRUE(inside.atStartHFD);
    EXPECT_NEAR(inside.increment, -50, 1e-9);
    EXPECT_NEAR(MoveOntoStartHFD(9, sh, kSlope).increment, -40, 1e-9);
}

TEST(Approach, LastMovesOntoNearFocus) {
    struct Case {
        const char* name;
        float hfr;
        bool move;
        double increment;
        bool atNearFocus;
    };
    const Case cases[] = {
        {"below NF: twice the difference", 2, true, 40, false},
        {"below NF by a hair: at near focus", 2.99999f, false, 0, true},
        {"near focus within half a step: no move", 3.02f, false, -0.4, true},
        {"near focus, a move", 4, true, -20, true},
        {"above 2 x NF", 8, true, -50, false},
    };
    for (const Case& c : cases) {
        const ApproachStep s = MoveToNearFocus(c.hfr, kNf, kSlope);
        EXPECT_EQ(s.move, c.move) << c.name;
        if (c.move || c.increment != 0) {
            EXPECT_NEAR(s.increment, c.increment, 1e-3) << c.name;
        }
        EXPECT_EQ(s.atNearFocus, c.atNearFocus) << c.name;
    }
}

TEST(VCurveFigures, ASlopeMustMoveWholeStepsWithinTheTravelAndThePIDFitTheTravel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double slope;  // HFR per step
        SlopeSize size;
    } slopes[] = {
        {0.05, SlopeSize::Usable},        {-0.05, SlopeSize::Usable},
        {1.99, SlopeSize::Usable},        {-1.99, SlopeSize::Usable},
        {2, SlopeSize::TooSteep},         {-2, SlopeSize::TooSteep},
        {-1e308, SlopeSize::TooSteep},    {5e-10, SlopeSize::Usable},
        {4.6e-10, SlopeSize::TooShallow}, {-1e-300, SlopeSize::TooShallow},
    };
    for (const auto& c : slopes) {
        EXPECT_EQ(SizeOfSlope(c.slope), c.size) << c.slope;
        // One step of a usable slope is a whole step, at least one, that a position holds.
        if (c.size == SlopeSize::Usable) {
            EXPECT_NE(WholeSteps(1 / c.slope), 0) << c.slope;
        }
    }
    const struct {
        double pid;
        bool fits;
    } pids[] = {{0, true},           {40, true},     {2147483647, true}, {-1, false},
                {2147483648, false}, {1e308, false}, {nan, false}};
    for (const auto& c : pids) EXPECT_EQ(InterceptWithinTravel(c.pid), c.fits) << c.pid;
}

TEST(BestFocus, EstimateFromTheApproachBranch) {
    // Right branch through (5100, HFR 2.5) with slope 0.05: zero at 5050; + PID / 2.
    EXPECT_DOUBLE_EQ(BestFocusEstimate(5100, 2.5f, 0.05, 10), 5055);
    // Left branch through (4900, 2.5) with slope -0.05: zero at 4950; - PID / 2.
    EXPECT_DOUBLE_EQ(BestFocusEstimate(4900, 2.5f, -0.05, 10), 4945);
    EXPECT_DOUBLE_EQ(BestFocusEstimate(4900, 2.5f, -0.05, 0), 4950);
    EXPECT_DOUBLE_EQ(BestFocusEstimate(4900, 2.5f, 0, 10), 0);
}

TEST(RunTable, ConvergenceColumnAndVerdict) {
    FocusRunTable table;
    const double means[] = {5000, 5010, 5004, 5003, 5005, 5004, 5003};
    const float wantChange[] = {-999, -999, 6, 1, 2, 1, 1};
    const std::optional<bool> wantVerdict[] = {
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true};
    for (int k = 0; k < 7; ++k) {
        table.Append(2.0f, means[k], means[k]);
        EXPECT_EQ(ConvergenceTest(table, 5, 2), wantVerdict[k]) << "column " << k + 1;
        EXPECT_EQ(table.At(k + 1).change, wantChange[k]) << "column " << k + 1;
    }
    // Rounded to whole steps, halves to even.
    table.Clear();
    table.Append(1.5f, 5000.5, 4999.5);
    EXPECT_EQ(table.At(1).estimate, 5000);
    EXPECT_EQ(table.At(1).mean, 5000);
}

TEST(RunTable, SkewLooksForTheFirstFarthestSample) {
    FocusRunTable table;
    for (float hfr : {2.0f, 2.1f, 1.9f, 2.0f, 5.0f}) table.Append(hfr, 5000, 5000);
    SkewLook look = LookAtSkew(table);
    EXPECT_EQ(look.outlierColumn, 5);
    EXPECT_GT(look.skew, 1.0f);
    EXPECT_NEAR(look.meanHFR, 2.6f, 1e-5);

    table.Clear();
    for (float hfr : {1.0f, 3.0f}) table.Append(hfr, 5000, 5000);
    EXPECT_EQ(LookAtSkew(table).outlierColumn, 1);  // equal distances: the first

    table.Clear();
    table.Append(2, 5000, 5000);
    EXPECT_EQ(LookAtSkew(table).skew, 0.0f);  // one sample has no skew
}

TEST(Reports, SampleLineTemperatureLineAndCounts) {
    EXPECT_EQ(SampleLine(5205, 1.5f, 5100.4, 100.4f, 200.6f, 34567),
              "5205  ,  3.00   ,  5100  ,  100  ,  201  ,  34567");
    EXPECT_EQ(SampleLine(5205, 6.0f, 0, 10, 20, 1), "5205  ,  12.00  ,  0  ,  10  ,  20  ,  1");
    EXPECT_EQ(TemperatureLogLine(12.34f, 5205, 1.5f, 100.4f, 200.6f, 34567),
              "12.3 @ 5205 3.00 100 201 34567");
    EXPECT_EQ(TemperatureLogLine(-2.0f, 5205, 1.5f, 1, 2, 3), "-2.0 @ 5205 3.00 1 2 3");
    EXPECT_EQ(PostFocusImageCount(0), 1);
    EXPECT_EQ(PostFocusImageCount(-3), 1);
    EXPECT_EQ(PostFocusImageCount(3), 3);
    EXPECT_EQ(FocusTimeSeconds(2461114.0, 2461114.0 + 125.0 / 86400), 125);
    RunningMean mean;
    mean.Add(5000);
    EXPECT_DOUBLE_EQ(mean.Add(5011), 5005.5);
    EXPECT_EQ(mean.count, 2);
}

}  // namespace
