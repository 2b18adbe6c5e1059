// The temperature-data wizard on the simulated observatory in virtual time, walked through
// its own buttons with the Optec TCF stand-in as the focuser: a night whose best focus moves
// -20 steps per degree while the temperature falls 3 degrees an hour.

#include "focus/FocusEngine.h"
#include "tests/support/TempLogPairs.h"
#include "tests/wizards/DriftingNight.h"
#include "tests/wizards/TempLogFixture.h"

using namespace wizardtest;

namespace {

class TempCompWalk : public TempLogFixture {
  protected:
    void SetUp() override {
        TempLogFixture::SetUp();
        InstallFocusEngine(Main());
    }
    void TearDown() override {
        ResetFocusState();
        TempLogFixture::TearDown();
    }
    // Next until the screen, with the wizard's own buttons and boxes.
    void Walk(const QString& intervalMinutes, const QString& hours) {
        Wizard().Show();
        for (int screen = 1; screen <= 8; ++screen) {
            if (screen == 4) Wizard().txtLongInterval->SetText(intervalMinutes);
            if (screen == 8) Wizard().txtAutoStop->SetText(hours);
            Wizard().cmdNext->SetValue(true);
            ASSERT_EQ(Wizard().lngStep, screen);
            if (screen == 6) {
                ASSERT_TRUE(Wizard().cmdNext->isEnabled()) << "no star in the test run";
            }
        }
    }
    // The clock moves on until the wizard has closed (or the bound).
    void RunUntilClosed(double boundHours) {
        const double end = vb::Clock::Instance().NowMs() + boundHours * 3600e3;
        while (Wizard().IsLoaded() && vb::Clock::Instance().NowMs() < end)
            vb::Clock::Instance().Advance(10000);
    }
};

}  // namespace

TEST_F(TempCompWalk, TwoHoursOfDataLearnTheFocusDrift) {
    driftnight::NightSetup setup;
    setup.driftStepsPerDegree = -20;
    setup.temperatureRate = -3;
    setup.focuserProgId = sim::kOptecTcfProgId;
    const driftnight::Night night = driftnight::StartNight(setup);
    Walk("5", "2");
    RunUntilClosed(3);
    EXPECT_FALSE(Wizard().IsLoaded());
    EXPECT_TRUE(Logged("Temp comp. completed"));
    const std::vector<kvtest::TempFocusPair> pairs =
        kvtest::ReadTempLogPairs(strTempLogFileName.toStdString());
    EXPECT_GE(pairs.size(), 20u);
    const std::optional<double> slope = kvtest::FocusSlopePerDegree(pairs);
    ASSERT_TRUE(slope.has_value());
    EXPECT_NEAR(*slope, -20, 2) << pairs.size() << " pairs";
    EXPECT_TRUE(kvtest::ReadBytes(strTempLogFileName).contains("Temp comp. completed"));
    (void)night;
}

TEST_F(TempCompWalk, FocuserThatStopsAnsweringGivesFailedCyclesRetriedAndAbandoned) {
    driftnight::NightSetup setup;
    setup.focuserProgId = sim::kOptecTcfProgId;
    driftnight::StartNight(setup);
    Walk("5", "1");
    // The focuser's temperature becomes unreadable, then the focuser stops answering.
    sim::FocuserDriver(sim::kOptecTcfProgId).temperatureMissing = true;
    vb::Clock::Instance().Advance(6 * 60000.0);
    EXPECT_TRUE(TempLines().contains("Error taking temp."));
    sim::FocuserDriver(sim::kOptecTcfProgId).temperatureMissing = false;
    sim::FocuserDriver(sim::kOptecTcfProgId).faults.Throw("Position", sim::kErrDriver, "no answer");
    sim::FocuserDriver(sim::kOptecTcfProgId).faults.Throw("Move", sim::kErrDriver, "no answer");
    RunUntilClosed(2);
    EXPECT_TRUE(Logged("Focus attempt 1 of 3 failed!"));
    EXPECT_TRUE(Logged("Abandoning this temp cycle, will try later!"));
    EXPECT_TRUE(Logged("Temp comp. completed")) << "the loop ran to its stop";
}
