// The automatic run's arithmetic: passes, crossing targets, the pre-positioning in chunks,
// the range fields, the focus start's HFRs and minimum row, the travel span.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/vb/core/VbError.h"
#include "tests/vcurve/FakeWalkHost.h"
#include "vcurve/core/AutoRun.h"

using namespace vcurve;
using vcurvetest::FakeHost;

namespace {

// Returns the VbError number that f raises, or 0 if it returns normally. Any other exception
// propagates.
int ErrorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace

TEST(AutoRun, PassesWidenTheRangeThenHalveTheMinimumChange) {
    int64_t previous = 0;
    double delta = 2.0;
    // The first pass has nothing to compare with, so its width of 5600 − 4400 = 1200 becomes the
    // previous range.
    PassDecision d = DecidePass(4400, 5600, previous, delta);
    EXPECT_FALSE(d.reduceDelta);
    EXPECT_EQ(d.range, 1200);
    EXPECT_EQ(previous, 1200);
    // A wider range of 2000 replaces the previous one and keeps the delta.
    d = DecidePass(4000, 6000, previous, delta);
    EXPECT_FALSE(d.reduceDelta);
    EXPECT_EQ(previous, 2000);
    EXPECT_DOUBLE_EQ(delta, 2.0);
    for (const double want : {1.0, 0.5, 0.25}) {
        // The same 2000 width again is no widening, so each such pass reduces: the delta halves
        // from 2 to 1, 0.5 and 0.25, and the previous range stays at 2000.
        d = DecidePass(4100, 6100, previous, delta);
        EXPECT_TRUE(d.reduceDelta);
        EXPECT_DOUBLE_EQ(delta, want);
        EXPECT_EQ(previous, 2000);
    }
}

TEST(AutoRun, RangeFields) {
    // With ends 4000 and 6001, the centre is 5000.5 and the half-width 1000.5. The half-width is
    // the same for ends given in reverse order.
    EXPECT_EQ(AutoRangeCentreText(4000, 6001), "5000.5");
    EXPECT_EQ(AutoRangeHalfWidthText(4000, 6001), "1000.5");
    EXPECT_EQ(AutoRangeIncrement(1000.5, 30), 66);
    EXPECT_EQ(AutoRangeCentreText(4000, 6000), "5000");
    EXPECT_EQ(AutoRangeHalfWidthText(6000, 4000), "1000");
    // A relative focuser's ends far apart stay exact.
    EXPECT_EQ(AutoRangeCentreText(-2000000000, 2000000000), "0");
    EXPECT_EQ(AutoRangeHalfWidthText(-2000000000, 2000000000), "2000000000");
    // Zero points raise VB error 11, which is division by zero.
    EXPECT_EQ(ErrorNumberOf([] { AutoRangeIncrement(1000, 0); }), 11);
}

TEST(AutoRun, FocusStartFromTheNewCurve) {
    // HFD 0.2 per step crossing 0 at 4900: at 5100 the HFR is 20.
    EXPECT_FLOAT_EQ(BranchLineHFR(5100, 0.2, 4900), 20.0f);
    // A negative slope below the crossing gives the same HFR: (4700 − 4900) × −0.2 = 40 HFD, or 20
    // HFR.
    EXPECT_FLOAT_EQ(BranchLineHFR(4700, -0.2, 4900), 20.0f);

    struct Case {
        const char* name;
        std::vector<float> hfrs;
        size_t want;
    };
    const std::vector<Case> cases = {
        {"row 0 is never chosen", {1.0f, 3.0f, 2.0f, 4.0f}, 2},
        {"the first of equals", {5.0f, 2.0f, 2.0f, 3.0f}, 1},
        {"one row", {1.0f}, 0},
        {"no row below a million", {1.0f, 2e6f}, 0},
    };
    for (const Case& c : cases) {
        // The rows sit at 4000, 4100 and so on. The search for the minimum starts at row 1, and 0
        // is the result when no later row qualifies.
        VCurvePoints points;
        for (size_t i = 0; i < c.hfrs.size(); ++i)
            points.push_back({static_cast<int32_t>(4000 + 100 * i), c.hfrs[i]});
        EXPECT_EQ(MinimumRowFromRow1(points), c.want) << c.name;
    }

    // From 200 to 9800 is 9600 of 10000 steps, which counts as most of the travel, while 9500 of
    // 10000 (from 250 to 9750) does not.
    EXPECT_TRUE(RunSpansMostOfTravel(10000, 0, 200, 9800));
    EXPECT_FALSE(RunSpansMostOfTravel(10000, 0, 250, 9750));
    // Here the travel from −2,000,000,000 to int32's maximum exceeds int32, and the answer is
    // false.
    EXPECT_FALSE(RunSpansMostOfTravel(std::numeric_limits<int32_t>::max(), -2000000000, 0, 1e9));
    // Halving rounds ties to the even number: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(AutoBranchPoints(30), 15);
    EXPECT_EQ(AutoBranchPoints(5), 2);
    EXPECT_EQ(AutoBranchPoints(7), 4);
}

TEST(AutoRun, CrossingTargetsOfARelativeFocuser) {
    // From 6000 with HFR 20 on a slope of 0.02 HFR per step.
    EXPECT_EQ(CrossingFirstTarget(6000, 20.0f, 0.02), 5500);
    EXPECT_EQ(CrossingSecondTarget(5500, 10.0f, 0.02), 5000);
    EXPECT_EQ(CrossingThirdTarget(5000, 40.0, 0.02), 4000);
    // A half goes to the even neighbour; no slope is a division by almost nothing.
    EXPECT_EQ(CrossingFirstTarget(0, 1.0f, 1.0), 0);
    EXPECT_EQ(CrossingFirstTarget(1, 1.0f, 1.0), 0);
    // A zero slope raises VB error 6, which is overflow.
    EXPECT_EQ(ErrorNumberOf([] { CrossingFirstTarget(0, 1.0f, 0.0); }), 6);
}

TEST(AutoRun, PrePositioningInChunks) {
    struct Case {
        std::string name;
        int32_t from, target, maxIncrement;
        std::function<int32_t(int32_t, int32_t)> mechanics;
        // stopDuringMove is the 1-based move during which a stop is requested, with 0 for none.
        // startPosition stays −1 when no chunk is taken.
        size_t stopDuringMove;
        std::vector<int32_t> moves;
        int exposures;
        PrePositionEnd end;
        int32_t startPosition;
    };
    // This focuser obeys moves up to 2000 and stays put when asked to go further.
    const auto stuck = [](int32_t from, int32_t to) { return to > 2000 ? from : to; };
    const std::vector<Case> cases = {
        {"2500 with 1000: 1000, 1000, then the rest",
         0,
         2500,
         1000,
         nullptr,
         0,
         {1000, 2000, 2500},
         2,
         PrePositionEnd::Reached,
         2000},
        {"exactly the increment is left to the run",
         0,
         1000,
         1000,
         nullptr,
         0,
         {},
         0,
         PrePositionEnd::Reached,
         -1},
        // A whole increment left is a chunk with its exposure; the move to the target follows.
        {"downwards, whole increments",
         5000,
         2000,
         1000,
         nullptr,
         0,
         {4000, 3000, 2000, 2000},
         3,
         PrePositionEnd::Reached,
         2000},
        {"a focuser that stops moving",
         0,
         5000,
         1000,
         stuck,
         0,
         {1000, 2000, 3000},
         3,
         PrePositionEnd::NotReached,
         3000},
        {"max increment 0", 0, 5000, 0, nullptr, 0, {}, 0, PrePositionEnd::NotReached, -1},
        {"a stop during the second chunk",
         0,
         5000,
         1000,
         nullptr,
         2,
         {1000, 2000},
         1,
         PrePositionEnd::Stopped,
         1000},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.position = c.from;
        if (c.mechanics) host.mechanics = c.mechanics;
        host.stopDuringMove = c.stopDuringMove;
        int32_t start = -1;
        EXPECT_EQ(PrePosition(host, c.target, c.maxIncrement, start), c.end) << c.name;
        EXPECT_EQ(host.moves, c.moves) << c.name;
        EXPECT_EQ(host.exposures, c.exposures) << c.name;
        EXPECT_EQ(start, c.startPosition) << c.name;
        const bool logged = host.Logged("Focuser did not reach " + std::to_string(c.target));
        EXPECT_EQ(logged, c.end == PrePositionEnd::NotReached) << c.name;
    }
    // The log names the oversize move and the limit, then each target as it is moved to, including
    // the final 2500.
    FakeHost host;
    host.position = 0;
    int32_t start = 0;
    PrePosition(host, 2500, 1000, start);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"Move of 2500 exceeds Focuser MaxIncrement value of 1000",
                                        "Attempting multiple moves", "Moving to 1000",
                                        "Moving to 2000", "Moving to 2500"}));

    // A lost star after a chunk ends the walk, with the message.
    FakeHost lost;
    lost.position = 0;
    // The HFR reads 0 from 2000 on, so the exposure after the second chunk loses the star. One dim
    // search is tried before the walk ends. start is reused from the run above.
    lost.curve = [](int32_t p) { return p >= 2000 ? 0.0f : 3.0f; };
    EXPECT_EQ(PrePosition(lost, 5000, 1000, start), PrePositionEnd::LostStar);
    EXPECT_EQ(lost.dimSearches, 1);
    EXPECT_TRUE(lost.Logged(kLostStarText));
}
