// The built-in focuser simulator: moves of the position box in simulation mode, a real
// focuser driven in simulation mode, and the simulated half-flux radius.

#include <cmath>

#include "starmeasure/core/modHFR.h"
#include "tests/devices/focuser_telescope/FocuserFixture.h"

using namespace focusertest;

namespace {

// Simulation mode with the simulator's ProgID chosen, and the main window's position box at 3000.
// Every move in these tests is measured from that 3000.
class SimulationMode : public FocuserTest {
  protected:
    void SetUp() override {
        FocuserTest::SetUp();
        boolSimulationMode = true;
        strFocuserProgID = sim::kFocusSimProgId;
        main.txtFocuserPosition->SetText("3000");
    }
};

TEST_F(SimulationMode, WithoutAFocuserThePositionBoxIsTheFocuser) {
    JogWindowStandIn jog;
    jog.Show();
    boolMoveFocuserOpen = true;
    Backlash(1, 100, 0);
    // Virtual time is read before the move. Of the 1.2 s checked below, the two 0.1 s moves take
    // 0.2 s, which leaves 1.0 s for the backlash pause.
    const double start = NowSeconds();

    MoveFocuser(3500, false, false);

    // With no focuser object, the move only rewrites the position boxes. The open jog window's box
    // follows the main one, and GetFocuserPosition reads the box back.
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_EQ(main.txtFocuserPosition->Text(), "3500");
    EXPECT_EQ(jog.txtFocuserPosition->Text(), "3500");
    EXPECT_EQ(GetFocuserPosition(), 3500);
    // Two moves of 0.1 s and the pause of the backlash take-up.
    EXPECT_NEAR(NowSeconds() - start, 1.2, 0.05);
}

// The travel limit is inclusive. 7001 is refused with both caution lines and the box stays at
// 3000, while 7000 itself is accepted.
TEST_F(SimulationMode, TheSimulatedTravelEndsAt7000) {
    MoveFocuser(7001, false, false);
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_EQ(main.txtFocuserPosition->Text(), "3000");
    EXPECT_TRUE(Logged("Caution - Move will exceed Focuser"));
    EXPECT_TRUE(Logged("Max. Travel setting of 7000 !"));

    MoveFocuser(7000, false, false);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_EQ(main.txtFocuserPosition->Text(), "7000");
}

TEST_F(SimulationMode, AClosedJogWindowIsNotLoadedByAMove) {
    JogWindowStandIn jog;
    MoveFocuser(3200, false, false);
    // A move writes to the jog window only when it is open, and this one was constructed but never
    // shown.
    EXPECT_FALSE(jog.IsLoaded());
}

TEST_F(SimulationMode, AConnectedFocuserIsDrivenAndPolledEveryTenthOfASecond) {
    struct Case {
        const char* what;
        bool robofocus;
    };
    // The same move runs once through a driver object and once through the control program. Each
    // run starts from a freshly reset observatory and focuser link.
    for (const Case& c : {Case{"driver", false}, Case{"control program", true}}) {
        SCOPED_TRACE(c.what);
        sim::ResetObservatory(World());
        ResetFocuserLink();
        // UseDriver returns a reference, so it is cast to void to match the void branch of the
        // conditional.
        c.robofocus ? UseRoboFocusControl() : (void)UseDriver(sim::kFocusSimProgId);
        const double start = NowSeconds();
        MoveFocuser(5500, false, false);
        EXPECT_FALSE(boolOperationFailed);
        EXPECT_EQ(GetFocuserPosition(), 5500);
        EXPECT_EQ(main.txtFocuserPosition->Text(), "5500");
        // 500 steps at 250 a second, seen at the next 0.1 s poll.
        EXPECT_NEAR(NowSeconds() - start, 2, 0.15);
    }
}

TEST_F(SimulationMode, ErrorsNameTheSimulatedMove) {
    UseDriver(sim::kFocusSimProgId);
    // The fault makes the simulated driver's Move raise error 5. The logged text carries the
    // driver name, the number, the message and the routine the error passed through.
    sim::FocuserDriver(sim::kFocusSimProgId).faults.Throw("Move", 5, "Motor jammed");
    MoveFocuser(5500, false, false);
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_TRUE(
        Logged("FocusSim.Focuser Error 5: Motor jammed\r\nmodComponents Sub MoveSimFocuserTo"));
    ResetFocuserLink();
    UseRoboFocusControl();
    // With the control program's object released, the next move gives the link-failed report
    // instead of a driver error.
    objRoboFocus.reset();
    MoveFocuser(5500, false, false);
    EXPECT_TRUE(Logged("Focuser link failed: Sub MoveSimFocuserTo"));
}

// ---- The simulated half-flux radius
// --------------------------------------------------------------

TEST(SimulatedHFR, TheCurveHasItsKnownValues) {
    struct Case {
        double d, hfr;
    };
    // a = 5.5 / pi; HFR = a * sqrt(1 + (0.55 d / (a^2 pi))^2).
    for (const Case& c : {Case{0, 1.75070}, Case{10, 2.01617}, Case{100, 10.1521},
                          Case{-100, 10.1521}, Case{500, 50.0306}}) {
        SCOPED_TRACE(c.d);
        // Worked check for d = 100: 0.55·100 / (1.7507²·π) ≈ 5.712, and 1.7507·√(1 + 5.712²) ≈
        // 10.152. The curve is even in d. Far out, its slope tends to 0.55/(a·π) = 0.55/5.5 = 0.1,
        // so 1000 steps add 100.
        EXPECT_NEAR(SimulatedHFRCurve(c.d), c.hfr, 5e-4);
    }
    // Far from focus the radius grows by 0.1 px per step.
    EXPECT_NEAR(SimulatedHFRCurve(20000) - SimulatedHFRCurve(19000), 100, 1e-3);
}

TEST_F(FocuserTest, TheSimulatedRadiusCarriesBoundedNoiseOnItsGrid) {
    struct Case {
        const char* what;
        bool running;
        double amplitude, step;
    };
    // While autofocus runs, the noise is ten times larger and ten times coarser: ±0.05 on a 0.001
    // grid when idle, ±0.5 on a 0.01 grid when focusing.
    for (const Case& c : {Case{"idle", false, 0.05, 0.001}, Case{"focusing", true, 0.5, 0.01}}) {
        SCOPED_TRACE(c.what);
        boolAutofocusRunning = c.running;
        double lowest = 1, highest = -1;
        for (int i = 0; i < 2000; ++i) {
            // The noise seed follows the clock, so each sample advances virtual time to get a new
            // draw. Across 2000 draws, both sides must pass 90% of the bound.
            AdvanceSeconds(0.137);
            SimulateHFR(4100, 4000);
            // A best focus of 4000 and a position of 4100 put the curve at d = 100, so the
            // difference is the noise alone.
            const double noise = sngHFR - SimulatedHFRCurve(100);
            ASSERT_GE(noise, -c.amplitude - 1e-5);
            ASSERT_LE(noise, c.amplitude + 1e-5);
            const double steps = noise / c.step;
            // A value on the grid divides by the step to a whole number, within the rounding of
            // the float result.
            ASSERT_NEAR(steps, std::round(steps), 0.01) << noise;
            lowest = std::min(lowest, noise);
            highest = std::max(highest, noise);
        }
        // The values spread over the whole range.
        EXPECT_LT(lowest, -0.9 * c.amplitude);
        EXPECT_GT(highest, 0.9 * c.amplitude);
    }
}

TEST_F(FocuserTest, TheNoiseIsSeededFromTheClock) {
    // With no clock advance between them, the two calls share a seed and give the same radius.
    SimulateHFR(3000, 3000);
    const float first = sngHFR;
    SimulateHFR(3000, 3000);
    EXPECT_EQ(sngHFR, first);
    // Symmetric positions around the best focus see the same curve.
    SimulateHFR(2950, 3000);
    const float below = sngHFR;
    SimulateHFR(3050, 3000);
    EXPECT_EQ(sngHFR, below);
    // At d = 0 the curve is 1.7507, so idle noise of ±0.05 bounds the radius between 1.7007 and
    // 1.8007.
    EXPECT_GE(first, 1.7007f);
    EXPECT_LE(first, 1.8007f);
}

TEST_F(FocuserTest, ADistanceBeyond32BitsOverflows) {
    try {
        // The distance 2000000000 - (-2000000000) = 4e9 exceeds the 32-bit maximum of 2147483647,
        // and the simulator raises the overflow error.
        SimulateHFR(2000000000, -2000000000);
        FAIL() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), vb::kErrOverflow);
    }
}

}  // namespace
