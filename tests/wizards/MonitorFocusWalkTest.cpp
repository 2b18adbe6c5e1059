// The focus monitor on the simulated observatory in virtual time, through its own buttons with
// its defaults and seeing varying 2 % rms from frame to frame: a steady night, a night whose
// best focus drifts with a falling temperature, a temperature that becomes unreadable and a
// focuser that stops answering during a refocus.

#include <algorithm>

#include "focus/FocusEngine.h"
#include "platform/sim/World.h"
#include "tests/wizards/DriftingNight.h"
#include "tests/wizards/TempLogFixture.h"
#include "wizards/frmMonitorFocusWizard.h"

using namespace wizardtest;

namespace {

// One averaged measurement as the log tells it, with the optics' truth at that moment.
struct Measurement {
    double trueHfd = 0;
    double focusErrorSteps = 0;  // the optics from the true best focus
    bool afterRefocus = false;   // the measurement that follows a refocus
    bool refocused = false;      // a refocus followed this measurement
};

class MonitorWalk : public TempLogFixture {
  protected:
    void SetUp() override {
        TempLogFixture::SetUp();
        InstallFocusEngine(Main());
        services.onLog = [this](const QString& line) {
            if (line == "** Beginning Focus run **") {
                refocusBegun = true;
                if (!measurements.empty()) measurements.back().refocused = true;
            }
            if (!line.startsWith("At focus mean HFD = ")) return;
            sim::World& w = sim::World::Instance();
            const double t = w.TemperatureC(), x = w.FocuserPosition();
            measurements.push_back(
                {w.Focus().HfdPx(x, t), x - w.Focus().BestFocus(t), refocusBegun, false});
            refocusBegun = false;
        };
    }
    void TearDown() override {
        services.onLog = nullptr;
        Monitor().Unload();
        ResetFocusState();
        TempLogFixture::TearDown();
    }
    static frmMonitorFocusWizard& Monitor() { return vb::Form<frmMonitorFocusWizard>(); }
    driftnight::Night Night(double drift, double rate) {
        driftnight::NightSetup setup;
        setup.driftStepsPerDegree = drift;
        setup.temperatureRate = rate;
        setup.world.seeingJitter = 0.02;
        return driftnight::StartNight(setup);
    }
    // A focus run at the night's start, then Monitor, then the clock for that many hours.
    void MonitorFor(double hours) {
        Main().cmdExpose2->SetValue(true);
        measurements.clear();
        refocusBegun = false;
        Monitor().Show();
        Monitor().cmdFocusMonitor->SetValue(true);
        const double end = vb::Clock::Instance().NowMs() + hours * 3600e3;
        while (vb::Clock::Instance().NowMs() < end) vb::Clock::Instance().Advance(10000);
    }

    std::vector<Measurement> measurements;
    bool refocusBegun = false;
};

}  // namespace

TEST_F(MonitorWalk, SteadyNightNeedsNoRefocus) {
    Night(-12, 0);
    MonitorFor(6);
    EXPECT_GE(Monitor().cmbFocusHFD->ListCount(), 150);
    EXPECT_EQ(Monitor().RefocusCount(), 0);
}

TEST_F(MonitorWalk, DriftingNightIsRefocusedWhenTheStarHasGrown) {
    const driftnight::Night night = Night(-12, -3);
    MonitorFor(3);
    EXPECT_GE(Monitor().RefocusCount(), 2);
    ASSERT_FALSE(measurements.empty());
    double baseline = measurements.front().trueHfd;
    bool due = false;  // the star has grown by 0.4 px since the baseline
    for (size_t i = 0; i < measurements.size(); ++i) {
        const Measurement& m = measurements[i];
        SCOPED_TRACE("measurement " + std::to_string(i));
        if (m.afterRefocus) {
            EXPECT_LE(std::fabs(m.focusErrorSteps), night.cfzSteps / 4);
            baseline = m.trueHfd;
            due = false;
            continue;
        }
        const double grown = m.trueHfd - baseline;
        if (m.refocused) {
            EXPECT_GE(grown, 0.2) << "refocused too early";
        }
        if (grown >= 0.4) {
            EXPECT_FALSE(due) << "a cycle 0.4 px above its baseline passed without a refocus";
            due = !m.refocused;
        }
    }
    EXPECT_FALSE(due);
    EXPECT_EQ(std::count_if(measurements.begin(), measurements.end(),
                            [](const Measurement& m) { return m.afterRefocus; }),
              Monitor().RefocusCount())
        << "each refocus is measured again";
}

TEST_F(MonitorWalk, UnreadableTemperatureAndAFocuserThatStopsAnswering) {
    Night(-12, -3);
    Main().cmdExpose2->SetValue(true);
    Monitor().Show();
    sim::FocuserDriver(sim::kFocusSimProgId).faults.Throw("Temperature", sim::kErrDriver, "gone");
    Monitor().cmdFocusMonitor->SetValue(true);
    ASSERT_EQ(Monitor().cmbFocusHFD->ListCount(), 1);
    EXPECT_TRUE(Monitor().cmbFocusHFD->List(0).endsWith(" T:-999.0"));
    sim::FocuserDriver(sim::kFocusSimProgId).faults.Clear("Temperature");
    vb::Clock::Instance().Advance(120000);
    EXPECT_EQ(Monitor().cmbFocusHFD->ListCount(), 2);
    // The focuser stops answering when the next refocus begins.
    services.onLog = [](const QString& line) {
        if (line == "** Beginning Focus run **") {
            sim::FocuserDriver(sim::kFocusSimProgId)
                .faults.Throw("Move", sim::kErrDriver, "no answer");
            sim::FocuserDriver(sim::kFocusSimProgId)
                .faults.Throw("Position", sim::kErrDriver, "no answer");
        }
    };
    Monitor().txtRefocusTrigger->SetText("0");  // the next cycle refocuses
    const qsizetype before = services.log.size();
    const int lines = Monitor().cmbFocusHFD->ListCount();
    vb::Clock::Instance().Advance(120000);
    EXPECT_EQ(Monitor().RefocusCount(), 1);
    EXPECT_FALSE(services.log.mid(before).filter("Focusing Completed").size() > 0)
        << "the run cannot have completed";
    // The next cycle comes on time: measured with the focuser's last reading or refused, it runs.
    sim::FocuserDriver(sim::kFocusSimProgId).faults.ClearAll();
    services.onLog = nullptr;
    Monitor().txtRefocusTrigger->SetText(".3");
    const int linesAfter = Monitor().cmbFocusHFD->ListCount();
    vb::Clock::Instance().Advance(120000);
    EXPECT_GT(Monitor().cmbFocusHFD->ListCount(), linesAfter);
    EXPECT_GE(linesAfter, lines);
}
