// The chunked long move and the end-point search, against a fake focuser and scripted HFRs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/vcurve/FakeWalkHost.h"
#include "vcurve/core/EndPointSearch.h"
#include "vcurve/core/VCurveShape.h"

using namespace vcurve;

using vcurvetest::FakeHost;
using vcurvetest::Proposal;

// Each case sets the fake focuser's start, MaxIncrement, where a move really ends and when a stop
// arrives, then checks the move targets, the exposures between chunks, the "did not reach" message
// and the stop flag.
TEST(ChunkedMove, MovesExposuresAndEnds) {
    struct Case {
        std::string name;
        int32_t from, to, maxIncrement;
        std::function<int32_t(int32_t, int32_t)> mechanics;  // null: all the way
        size_t stopDuringMove;
        std::vector<int32_t> moves;
        int exposures;
        bool notReached;
    };
    // The focuser never gets past 150: target 100 is reached, 200 ends at 150, and the next target
    // 250 (150 + 100) brings no progress, so the walk gives up after three moves.
    const auto stuckAt150 = [](int32_t, int32_t to) { return std::min(to, 150); };
    // Each move covers half its distance: from 0, target 100 ends at 50, the next target is 150,
    // then 200 and so on. The walk would never arrive, so the move count bound ceil(1000/100) + 2
    // = 12 ends it.
    const auto halfWay = [](int32_t from, int32_t to) { return from + (to - from) / 2; };
    const std::vector<Case> cases = {
        {"a distance equal to the increment: one move, no exposure",
         0,
         100,
         100,
         nullptr,
         0,
         {100},
         0,
         false},
        {"2.5 increments: two chunks with an exposure each, then the rest",
         0,
         250,
         100,
         nullptr,
         0,
         {100, 200, 250},
         2,
         false},
        {"downwards", 250, 0, 100, nullptr, 0, {150, 50, 0}, 2, false},
        {"a focuser that stops moving ends the walk",
         0,
         1000,
         100,
         stuckAt150,
         0,
         {100, 200, 250},
         3,
         true},
        {"a focuser that falls short is bounded to ceil(d/m) + 2 moves",
         0,
         1000,
         100,
         halfWay,
         0,
         {100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600, 650},
         12,
         true},
        {"no positive increment: no move at all", 0, 50, 0, nullptr, 0, {}, 0, true},
        {"a stop during a chunk returns at once, before the exposure",
         0,
         250,
         100,
         nullptr,
         2,
         {100, 200},
         1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        h.position = c.from;
        h.maxIncrement = c.maxIncrement;
        // Without mechanics the fake reaches every target exactly.
        if (c.mechanics) h.mechanics = c.mechanics;
        h.stopDuringMove = c.stopDuringMove;
        MoveInChunks(h, c.to);
        EXPECT_EQ(h.moves, c.moves);
        EXPECT_EQ(h.exposures, c.exposures);
        // The message names the final target, not the chunk that fell short.
        EXPECT_EQ(h.Logged("Focuser did not reach " + std::to_string(c.to)), c.notReached);
        // The stop flag must be set only when a stop was injected. A walk that ends for any other
        // reason leaves it clear.
        EXPECT_EQ(h.stop, c.stopDuringMove != 0);
    }
}

// With an HFR of 0 everywhere, each exposure between chunks loses the star and starts a dim-star
// search, but the walk still carries on to 250.
TEST(ChunkedMove, LogsTheSplitAndGoesOnAfterALostStar) {
    FakeHost h;
    h.position = 0;
    h.maxIncrement = 100;
    h.curve = [](int32_t) { return 0.0f; };
    MoveInChunks(h, 250);
    EXPECT_EQ(h.moves, (std::vector<int32_t>{100, 200, 250}));
    EXPECT_EQ(h.dimSearches, 2);
    EXPECT_EQ(h.shown, 2);
    // Every chunk is logged before it is made, and the lost-star text follows each intermediate
    // exposure. There is none after the last move, since there is no exposure after it.
    const std::vector<std::string> want = {"Move of 250 exceeds Focuser MaxIncrement value of 100",
                                           "Attempting multiple moves",
                                           "Moving to 100",
                                           kLostStarText,
                                           "Moving to 200",
                                           kLostStarText,
                                           "Moving to 250"};
    EXPECT_EQ(h.log, want);
}

namespace {

struct SearchCase {
    std::string name;
    std::function<void(FakeHost&)> setUp;
    bool ok;
    // The moves are still compared for a failing case even when this list is empty, so an empty
    // list there means no move at all.
    std::vector<int32_t> moves;  // empty: not checked
    // The expected ends stay -1 when the search fails, because the test seeds both with -1 and a
    // failed search leaves them alone.
    int32_t left, right;
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
};

}  // namespace

// The fake starts at 5000 moving out unless a case changes it, and each Proposal in the script is
// used by one step of the search in turn.
TEST(EndPointSearch, StoppingConditionsEstimatesAndFailures) {
    const std::string cap1 = "Move would exceed Focuser Max Increment";
    const std::string cap2 = "Check if Focuser has reached mechanical travel limit";
    const std::string flat1 = "Focuser is not responding to move commands";
    const std::vector<SearchCase> cases = {
        {"no line, Out 5000 to 5600: the mirror about the start",
         [](FakeHost& h) {
             // The first move is one step, to 5001. Then 299 takes it to 5300, and the proposal of
             // 1000 is capped at 300, giving 5600. The left end is 5600 mirrored about the start
             // 5000, which is 4400.
             h.maxIncrement = 300;
             h.script = {{299}, {1000}, {1000}};
         },
         true,
         {5001, 5300, 5600},
         4400,
         5600,
         {cap1, cap2},
         {}},
        {"no line, In 5000 to 4400",
         [](FakeHost& h) {
             h.movingOut = false;
             h.maxIncrement = 300;
             h.script = {{-299}, {-1000}, {-1000}};
         },
         true,
         {4999, 4700, 4400},
         4400,
         5600,
         {cap1, cap2},
         {}},
        {"a proposal of 250 against max increment 100 steps 100, then ends",
         [](FakeHost& h) {
             // The 250 is capped at 100, so the moves go to 5001 and 5101. The left end 4899 is
             // 5101 mirrored about 5000.
             h.maxIncrement = 100;
             h.script = {{250}, {250}};
         },
         true,
         {5001, 5101},
         4899,
         5101,
         {cap1, cap2},
         {}},
        {"a max increment of 0: no step at all, both ends at the start",
         [](FakeHost& h) { h.maxIncrement = 0; },
         true,
         {},
         5000,
         5000,
         {cap1, cap2},
         {}},
        {"a clamp at the top of travel, then the end without a message; with a line",
         [](FakeHost& h) {
             // From 9984 the moves go to 9985, then 9995, and then 10005 is clamped to 10000.
             // Without a line the left end is 10000 mirrored about 9984, which is 9968.
             h.position = 9984;
             h.script = {{10, 0.01, -95}, {10, 0.01, -95}, {10, 0.01, -95}};
             h.curve = [](int32_t) { return 3.0f; };
         },
         true,
         {9985, 9995, 10000},
         9001,
         9999,
         {},
         {cap1}},
        {"the same without a line",
         [](FakeHost& h) {
             h.position = 9984;
             h.script = {{10}, {10}, {10}};
         },
         true,
         {9985, 9995, 10000},
         9968,
         10000,
         {},
         {cap1}},
        {"a flat far end: the last position is the end",
         [](FakeHost& h) {
             h.script = {{100, 0.01, -47, true}};
         },
         true,
         {5001},
         2701,
         5001,
         {flat1, "Check if focuser is at end of travel"},
         {}},
        {"steps until HFR 5 (start HFD absent: 10), estimates at HFR 20 (absent: 40)",
         [](FakeHost& h) {
             // The HFR reaches 5 first at 5201 (5.01), so the search stops after three moves.
             h.curve = [](int32_t p) { return 3.0f + 0.01f * static_cast<float>(p - 5000); };
             h.script = {{100, 0.01, -47}, {100, 0.01, -47}, {100, 0.01, -47}, {100, 0.01, -47}};
         },
         true,
         {5001, 5101, 5201},
         2700,
         6700,
         {},
         {}},
        {"a start HFD of 16 steps to HFR 8 and aims at HFR 8",
         [](FakeHost& h) {
             h.startHFD = "16";
             h.curve = [](int32_t p) { return 3.0f + 0.01f * static_cast<float>(p - 5000); };
             // Eight proposals are more than enough: the curve first reaches HFR 8 at 5501 (8.01),
             // after six moves.
             h.script = std::deque<Proposal>(8, Proposal{100, 0.01, -47});
         },
         true,
         {5001, 5101, 5201, 5301, 5401, 5501},
         3900,
         5500,
         {},
         {}},
        {"a first step at exactly twice the max HFD goes on",
         [](FakeHost& h) {
             // HFR 20 is HFD 40, which is not above 40, so the search goes on. At 20.5 the HFD is
             // 41 and the search ends.
             h.curve = [](int32_t) { return 20.0f; };
             h.maxIncrement = 100;
             h.script = {{250}, {250}};
         },
         true,
         {5001, 5101},
         4899,
         5101,
         {},
         {"** System is not at focus **"}},
        {"a first step above twice the max HFD ends the search",
         [](FakeHost& h) { h.curve = [](int32_t) { return 20.5f; }; },
         false,
         {5001},
         -1,
         -1,
         {"** System is not at focus **", "Star HFD > 40 (2* Max HFD user setting)"},
         {}},
        {"no star at the start",
         [](FakeHost& h) { h.curve = [](int32_t) { return 0.0f; }; },
         false,
         {},
         -1,
         -1,
         {kLostStarText},
         {}},
        {"the star lost after a step",
         [](FakeHost& h) { h.curve = [](int32_t p) { return p == 5000 ? 3.0f : 0.0f; }; },
         false,
         {5001},
         -1,
         -1,
         {kLostStarText},
         {}},
        {"a stop during the second move",
         [](FakeHost& h) {
             // The stop is injected during the second move, after which the search fails with no
             // ends.
             h.stopDuringMove = 2;
             h.script = {{100}, {100}};
         },
         false,
         {5001, 5101},
         -1,
         -1,
         {},
         {}},
        {"a failed move", [](FakeHost& h) { h.failMoves = true; }, false, {5001}, -1, -1, {}, {}},
        {"a stop before the search", [](FakeHost& h) { h.stop = true; }, false, {}, -1, -1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        c.setUp(h);
        double m = 2.0, slope = 9;
        // The ends start at -1 so that the failing cases can show they were left untouched.
        int32_t left = -1, right = -1;
        const EndPointSearchResult r = FindVCurveEndPoints(h, m, left, right, slope);
        EXPECT_EQ(r.ok, c.ok);
        // On failure both the failure flag and the cleanup must be set, and saving is expected to
        // be disabled in every case, whether it passes or fails.
        EXPECT_EQ(h.failed, !c.ok);
        EXPECT_EQ(h.failureCleanup, !c.ok);
        EXPECT_TRUE(h.saveDisabled);
        // A passing case with no listed moves skips this check. Any failing case checks its moves,
        // even an empty list.
        if (!c.moves.empty() || !c.ok) {
            EXPECT_EQ(h.moves, c.moves);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        for (const auto& line : c.logged) EXPECT_TRUE(h.Logged(line)) << line;
        for (const auto& line : c.notLogged) EXPECT_FALSE(h.Logged(line)) << line;
    }
}

// A flat HFR of 0.01 is fed in, yet the simulator's ends come out about 1000 either side of 5000.
// The first log line reports the exposure one step from the start in the chosen direction.
TEST(EndPointSearch, SimulatorTakesTheStartAsBestFocus) {
    for (bool out : {true, false}) {
        SCOPED_TRACE(out ? "Out" : "In");
        FakeHost h;
        h.simulation = true;
        h.movingOut = out;
        h.curve = [](int32_t) { return 0.01f; };
        double m = 2.0, slope = 0;
        int32_t left = 0, right = 0;
        ASSERT_TRUE(FindVCurveEndPoints(h, m, left, right, slope).ok);
        // A V of slope 0.02 with its apex at 5000: HFR 20 at 5000 -+ 1000.
        EXPECT_NEAR(left, 4000, 5);
        EXPECT_NEAR(right, 6000, 5);
        EXPECT_NEAR((left + right) / 2.0, 5000, 2);
        // rfind at position 0 checks that the line starts with the prefix.
        EXPECT_EQ(h.log[0].rfind("Single Exposure HFD: ", 0), 0u);
        EXPECT_NE(h.log[0].find(" @ " + std::to_string(out ? 5001 : 4999)), std::string::npos);
    }
}

// The search with the real analysis on a noisy hyperbolic V: every end lies on its own side of
// the true focus where the true HFD is between 0.5 and 1.75 times the start HFD.
TEST(EndPointSearch, SeededSearchesOnANoisyV) {
    // The true HFD is 3 at focus. It reaches 20 about 494 steps away and 70 about 1748 steps away,
    // so each end must lie within that band on its own side.
    const int32_t focus = 5000;
    const double a = 1.5, s = 0.02;  // HFR at focus, asymptotic slope per step
    auto trueHFD = [&](double p) {
        return 2.0 * std::sqrt(a * a + s * s * (p - focus) * (p - focus));
    };
    for (bool out : {true, false}) {
        int totalExposures = 0;
        for (unsigned seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(std::string(out ? "Out" : "In") + " seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> offset(-150, 150);
            std::normal_distribution<double> noise(0.0, 0.05);
            FakeHost h;
            h.movingOut = out;
            h.position = focus + offset(rng);
            // The curve draws from the same generator as the start offset, so each seed gives one
            // fixed run.
            h.curve = [&](int32_t p) { return static_cast<float>(trueHFD(p) / 2.0 + noise(rng)); };
            double m = 2.0, slope = 0;
            int32_t left = 0, right = 0;
            const EndPointSearchResult r = FindVCurveEndPoints(h, m, left, right, slope);
            ASSERT_TRUE(r.ok);
            totalExposures += r.exposures;
            EXPECT_LT(left, focus);
            EXPECT_GT(right, focus);
            for (int32_t end : {left, right}) {
                // The bounds are 0.5 × 40 = 20 and 1.75 × 40 = 70.
                EXPECT_GE(trueHFD(end), 0.5 * 40.0) << end;
                EXPECT_LE(trueHFD(end), 1.75 * 40.0) << end;
            }
            // The printed lines are for reading only and add no checks. The total exposures are
            // averaged over the ten seeds below.
            std::printf("%s seed %u: start %d, ends %d / %d, true HFD %.1f / %.1f, %d exposures\n",
                        out ? "Out" : "In", seed, r.points[0].position, left, right, trueHFD(left),
                        trueHFD(right), r.exposures);
        }
        std::printf("%s: %.1f exposures per search\n", out ? "Out" : "In", totalExposures / 10.0);
    }
}
