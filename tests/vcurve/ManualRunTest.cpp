// The arithmetic of a manual V-curve run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/starmeasure/CoreTestHelpers.h"
#include "vcurve/core/ManualRun.h"

using namespace vcurve;
using kvtest::ErrorNumberOf;

// VCurveTableSize reads the increment and the point count as text: an increment of 0 or an empty
// one gives 1, a count of 40.5 gives 40 with the half going to the even number as in RepeatCount,
// and 40000 raises error 6.
TEST(ManualRun, TableSizeAndFirstContents) {
    EXPECT_EQ(VCurveTableSize("0", "40"), 1);  // increment 0: a start and an end point
    EXPECT_EQ(VCurveTableSize("", "40"), 1);
    EXPECT_EQ(VCurveTableSize("-50", "40"), 40);
    EXPECT_EQ(VCurveTableSize("50", "40.5"), 40);
    EXPECT_EQ(ErrorNumberOf([] { VCurveTableSize("50", "40000"); }), 6);

    // The table holds the start position plus one entry per step, 41 here, and the last position
    // is 6000 - 40 * 50 = 4000; every radius is 0 until it is measured.
    const VCurvePoints t = InitialVCurveTable(6000, -50, 40);
    ASSERT_EQ(t.size(), 41u);
    EXPECT_EQ(t.front().position, 6000);
    EXPECT_EQ(t.back().position, 4000);
    EXPECT_EQ(t.back().hfr, 0);
}

// StepPositions answers nullopt when it refuses a run and an empty list when its loop takes no
// step, for example 4000 to 4120 by 50 stops at 4100 because 4150 passes the end.
TEST(ManualRun, StepPositionsAndRefusals) {
    struct Case {
        std::string name;
        int32_t initial, final, increment;
        size_t tablePoints;
        std::optional<std::vector<int32_t>> want;
    };
    const std::vector<Case> cases = {
        {"upwards, ends included", 4000, 4100, 50, 3, std::vector<int32_t>{4000, 4050, 4100}},
        {"downwards", 4100, 4000, -50, 3, std::vector<int32_t>{4100, 4050, 4000}},
        {"an end off the grid is not reached", 4000, 4120, 50, 3,
         std::vector<int32_t>{4000, 4050, 4100}},
        {"more positions than points are refused", 4000, 4200, 50, 3, std::nullopt},
        {"increment 0 with initial below final would never end", 4000, 4100, 0, 2, std::nullopt},
        {"increment 0 with equal ends would never end", 4000, 4000, 0, 2, std::nullopt},
        {"increment 0 with initial above final takes no step", 4100, 4000, 0, 2,
         std::vector<int32_t>{}},
        {"a sign against the range takes no step", 4000, 4100, -50, 3, std::vector<int32_t>{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepPositions(c.initial, c.final, c.increment, c.tablePoints), c.want) << c.name;
}

// A step count of 0 raises error 11 instead of dividing.
TEST(ManualRun, StepMean) {
    EXPECT_FLOAT_EQ(StepMeanHFR(6.0f, 3), 2.0f);
    EXPECT_EQ(ErrorNumberOf([] { StepMeanHFR(1.0f, 0); }), 11);
}

// 2.5 and 1,5 both give 2, so halves go to the even number; 0 is kept, while empty text, words and
// 40000, which is beyond 16 bits, all fall back to 1.
TEST(ManualRun, RepeatCountIsOneUnlessAWholeNumberIn16Bits) {
    EXPECT_EQ(RepeatCount("3"), 3);
    EXPECT_EQ(RepeatCount("2.5"), 2);
    EXPECT_EQ(RepeatCount(" 4 "), 4);
    EXPECT_EQ(RepeatCount("0"), 0);
    EXPECT_EQ(RepeatCount(""), 1);
    EXPECT_EQ(RepeatCount("three"), 1);
    EXPECT_EQ(RepeatCount("40000"), 1);
    EXPECT_EQ(RepeatCount("1,5", ','), 2);
}
