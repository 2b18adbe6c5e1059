// The focus monitor with scripted measurements: defaults, the first Monitor, the refocus
// decisions, the failed and suspended averagings, Suspend, the auto stop, Monitor during a
// cycle, entries a cycle cannot use, an error inside a cycle, and the monitor running beside
// the temperature-data wizard.

#include <deque>

#include "starmeasure/core/modHFR.h"
#include "tests/wizards/MonitorNight.h"
#include "tests/wizards/TempLogFixture.h"
#include "wizards/frmMonitorFocusWizard.h"

using namespace wizardtest;

namespace {

// Checks the focus monitor window against scripted star searches and exposures on a simulated
// clock. SetUp replaces the main window's Find Star, single exposure and focus-run buttons with
// handlers that pop queued results from findResults and hfds, count each call, record the exposure
// text used, and run any action queued in during for that exposure number, so a case can press a
// monitor button in the middle of a series. A case queues HFDs with Measure, presses Monitor, then
// advances vb::Clock to fire later cycles; ExpectNextCycleAfter checks the timer fires at exactly
// the given time. kLost queued as an HFD makes that exposure find no star.
constexpr double kLost = -1;  // an exposure that finds no star

class MonitorFocus : public TempLogFixture {
  protected:
    void SetUp() override {
        TempLogFixture::SetUp();
        Main().txtExposure->SetText("2.00");
        Main().cmdFindStar->OnClick([this] {
            ++finds;
            // Each search pops the next queued result, and an empty queue means found.
            boolTargetStarFound = findResults.empty() ? true : findResults.front();
            if (!findResults.empty()) findResults.pop_front();
            // The search sets the exposure to 3 s, which is why the monitor's exposures read 3.00.
            dblFinalExposure = 3;
            sngHFR = 1.2f;
            boolScriptedFindStar = false;
        });
        Main().cmdSingleExpose->OnClick([this] {
            ++exposures;
            const double hfd = hfds.empty() ? 2.0 : hfds.front();
            if (!hfds.empty()) hfds.pop_front();
            exposureTimes.append(Main().txtExposure->Text());
            boolStarFound = hfd != kLost;
            // The HFR is half the queued HFD, so a queued 2.10 gives 1.05; a lost star leaves HFR
            // at 0.
            sngHFR = boolStarFound ? static_cast<float>(hfd / 2) : 0;
            boolScriptedSingleExpose = false;
            // Runs after the count is bumped, so during[2] fires inside the second exposure.
            if (auto it = during.find(exposures); it != during.end()) it->second();
        });
        // A refocus is only counted; no run happens.
        Main().cmdExpose2->OnClick([this] { ++focusRuns; });
    }
    void TearDown() override {
        Monitor().Unload();
        TempLogFixture::TearDown();
    }
    static frmMonitorFocusWizard& Monitor() { return vb::Form<frmMonitorFocusWizard>(); }
    // n exposures measuring this HFD.
    void Measure(double hfd, int n = 5) {
        // Appends to the queue, so successive calls line up series in order.
        for (int i = 0; i < n; ++i) hfds.push_back(hfd);
    }
    QStringList ListLines() const {
        QStringList lines;
        for (int i = 0; i < Monitor().cmbFocusHFD->ListCount(); ++i)
            lines.append(Monitor().cmbFocusHFD->List(i));
        return lines;
    }
    // The next cycle (an exposure or a search) comes exactly ms after now.
    void ExpectNextCycleAfter(double ms) {
        // Advances one ms short of the interval and checks nothing fired, then the last ms and
        // checks a cycle did; e.g. 120000 advances 119999, then 1.
        const int before = exposures + finds;
        vb::Clock::Instance().Advance(ms - 1);
        EXPECT_EQ(exposures + finds, before) << "a cycle came before " << ms << " ms";
        vb::Clock::Instance().Advance(1);
        EXPECT_GT(exposures + finds, before) << "no cycle at " << ms << " ms";
    }

    // Counts since SetUp; the keys of during are compared with exposures.
    int finds = 0, exposures = 0;
    std::deque<double> hfds;
    std::deque<bool> findResults;
    std::map<int, std::function<void()>> during;  // by exposure number
    QStringList exposureTimes;
};

}  // namespace

TEST_F(MonitorFocus, DefaultsAndTheFirstMonitorSetTheBaseline) {
    Monitor().Show();
    EXPECT_EQ(Monitor().windowTitle(), "Focus Monitoring ");
    EXPECT_EQ(Monitor().txtTimerInterval->Text(), "2");
    EXPECT_EQ(Monitor().txtFocusSS->Text(), "5");
    EXPECT_EQ(Monitor().txtRefocusTrigger->Text(), ".3");
    EXPECT_EQ(Monitor().txtAutoStop->Text(), "6");
    // The stop 6 hours after the opening, shown in UTC.
    const QDateTime stop = vb::Clock::Instance().UtcNow().addSecs(6 * 3600);
    EXPECT_EQ(Monitor().txtAutoStopDateTime->Text(), QString(" %1 %2 %3 @ ")
                                                             .arg(stop.date().month())
                                                             .arg(stop.date().day())
                                                             .arg(stop.date().year()) +
                                                         stop.time().toString("HH:mm:ss"));
    Shot(Monitor(), "monitor_before_monitor");
    Measure(2.10);
    Monitor().cmdFocusMonitor->SetValue(true);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(exposures, 5);
    EXPECT_EQ(exposureTimes, QStringList(5, "3.00")) << "the target star's exposure";
    EXPECT_EQ(Main().txtExposure->Text(), "2.00") << "the main window's exposure put back";
    ASSERT_EQ(ListLines().size(), 1);
    EXPECT_TRUE(ListLines()[0].endsWith(" HFD:2.10 T:-999.0")) << ListLines()[0].toStdString();
    EXPECT_EQ(Monitor().cmbFocusHFD->currentIndex(), 0);
    EXPECT_FLOAT_EQ(Monitor().sngBaselineHFD, 2.10f);
    EXPECT_TRUE(Logged("At focus mean HFD = 2.10  Temp= -999.0"));
    // The interval of 2 is in minutes, so the next cycle comes at 120000 ms.
    ExpectNextCycleAfter(120000);
}

TEST_F(MonitorFocus, RefocusWhenTheAverageMovesByTheTrigger) {
    struct Case {
        const char* name;
        double next;
        bool refocus;
        float baselineAfter;
    };
    // Baseline 2.10 and trigger .3: 2.35 moves 0.25 and keeps the baseline, 2.40 moves exactly
    // 0.30 and refocuses, 2.45 and 1.75 move 0.35 either way and refocus; after a refocus the next
    // 2.00 becomes the baseline.
    const Case cases[] = {
        {"2.35: below the trigger", 2.35, false, 2.10f},
        {"2.40: equal to the trigger", 2.40, true, 2.00f},
        {"2.45: above the trigger", 2.45, true, 2.00f},
        {"1.75: shrunk by the trigger", 1.75, true, 2.00f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Monitor().Show();
        focusRuns = 0;
        Measure(2.10);
        Monitor().cmdFocusMonitor->SetValue(true);
        Measure(c.next);
        Measure(2.00);  // measured again after a refocus
        vb::Clock::Instance().Advance(120000);
        ASSERT_TRUE(Monitor().IsLoaded());
        EXPECT_EQ(focusRuns, c.refocus ? 1 : 0);
        EXPECT_FLOAT_EQ(Monitor().sngBaselineHFD, c.baselineAfter);
        EXPECT_EQ(ListLines().size(), 2) << "the measurement after a refocus adds no line";
        if (c.refocus) Shot(Monitor(), "monitor_after_refocus");
        // Each case unloads the window and clears leftover HFDs, so the 2.00s queued in a case
        // without refocus do not reach the next case.
        Monitor().Unload();
        hfds.clear();
    }
}

TEST_F(MonitorFocus, OneExposurePerMeasurementWithSSOne) {
    Monitor().Show();
    Monitor().txtFocusSS->SetText("1");
    // Assignment replaces the queue with one value, so the baseline is that single exposure.
    hfds = {2.46};
    Monitor().cmdFocusMonitor->SetValue(true);
    EXPECT_EQ(exposures, 1);
    EXPECT_FLOAT_EQ(Monitor().sngBaselineHFD, 2.46f);
}

TEST_F(MonitorFocus, NoTargetStarIsToldAndTriedAgainOneIntervalLater) {
    Monitor().Show();
    // The first search fails; the retry, with the queue empty, succeeds.
    findResults = {false};
    Main().txtExposure->SetText("4.00");
    Monitor().cmdFocusMonitor->SetValue(true);
    EXPECT_TRUE(Logged("Could not find target star"));
    EXPECT_TRUE(services.popups.contains("Could not find target star"));
    // The exposure field keeps the user's value even when the search fails.
    EXPECT_EQ(Main().txtExposure->Text(), "4.00");
    EXPECT_EQ(exposures, 0);
    EXPECT_TRUE(ListLines().isEmpty());
    ExpectNextCycleAfter(120000);
    EXPECT_EQ(finds, 2);
}

TEST_F(MonitorFocus, StarLostInASeriesGivesNoLineAndNoRefocus) {
    Monitor().Show();
    Measure(2.10);
    Monitor().cmdFocusMonitor->SetValue(true);
    // The star is lost on the third exposure of the next series.
    hfds = {3.0, 3.0, kLost};
    vb::Clock::Instance().Advance(120000);
    EXPECT_TRUE(Logged("Target star not found"));
    EXPECT_TRUE(services.popups.contains("Target star not found"));
    EXPECT_EQ(ListLines().size(), 1);
    EXPECT_EQ(focusRuns, 0);
    EXPECT_FLOAT_EQ(Monitor().sngBaselineHFD, 2.10f);
    ExpectNextCycleAfter(120000);
}

TEST_F(MonitorFocus, SuspendBetweenAndDuringCycles) {
    Monitor().Show();
    Measure(2.10);
    Monitor().cmdFocusMonitor->SetValue(true);
    // Between cycles: the timer goes, nothing runs until Monitor.
    Monitor().cmdSuspend->SetValue(true);
    EXPECT_TRUE(Logged("Suspending Monitor Focus Wizard"));
    const int before = exposures + finds;
    // Ten minutes spans five intervals.
    vb::Clock::Instance().Advance(10 * 60000.0);
    EXPECT_EQ(exposures + finds, before);
    // Monitor again: a new search and a new baseline.
    Measure(3.00);
    // Monitor after Suspend searches again and takes the new average as baseline.
    Monitor().cmdFocusMonitor->SetValue(true);
    EXPECT_EQ(finds, 2);
    EXPECT_FLOAT_EQ(Monitor().sngBaselineHFD, 3.00f);
    // During a series: it ends with no line and no comparison.
    during[exposures + 2] = [] { Monitor().cmdSuspend->SetValue(true); };
    Measure(5.00);
    const int exposuresBefore = exposures;
    vb::Clock::Instance().Advance(120000);
    // The series ends with the exposure in which Suspend was pressed.
    EXPECT_EQ(exposures, exposuresBefore + 2);
    EXPECT_EQ(ListLines().size(), 2);
    EXPECT_EQ(focusRuns, 0);
    vb::Clock::Instance().Advance(10 * 60000.0);
    EXPECT_EQ(exposures, exposuresBefore + 2);
}

TEST_F(MonitorFocus, AutoStopPassedSuspendsAndTheWindowStays) {
    Monitor().Show();
    Monitor().txtAutoStop->SetText("0.05");  // 3 minutes
    Monitor().cmdFocusMonitor->SetValue(true);
    // Four minutes passes the three-minute stop.
    vb::Clock::Instance().Advance(4 * 60000.0);
    const int at = int(services.log.indexOf("HFD monitoring completed"));
    ASSERT_GE(at, 0);
    // The completion line is directly followed by the suspend line in the log.
    EXPECT_EQ(services.log.value(at + 1), "Suspending Monitor Focus Wizard");
    EXPECT_TRUE(Monitor().IsLoaded());
    const int before = exposures + finds;
    vb::Clock::Instance().Advance(10 * 60000.0);
    EXPECT_EQ(exposures + finds, before);
    // Monitor does not renew the stop.
    Monitor().cmdFocusMonitor->SetValue(true);
    EXPECT_EQ(exposures + finds, before);
}

TEST_F(MonitorFocus, MonitorDuringACycleStartsNothing) {
    Monitor().Show();
    // A second Monitor press during exposure 2 must start neither a second search nor a second
    // series.
    during[2] = [] { Monitor().cmdFocusMonitor->SetValue(true); };
    Measure(2.10);
    Monitor().cmdFocusMonitor->SetValue(true);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(exposures, 5);
    EXPECT_EQ(ListLines().size(), 1);
    ExpectNextCycleAfter(120000);
}

TEST_F(MonitorFocus, EntriesACycleCannotUseStartNothing) {
    Monitor().Show();
    struct Case {
        vb::VbTextBox* box;
        const char* text;
    };
    frmMonitorFocusWizard& m = Monitor();
    const Case cases[] = {{m.txtFocusSS, "0"},          {m.txtFocusSS, "2.5"},
                          {m.txtFocusSS, "x"},          {m.txtRefocusTrigger, "-0.1"},
                          {m.txtRefocusTrigger, "abc"}, {m.txtTimerInterval, "0"},
                          {m.txtTimerInterval, "40000"}};
    // Each case puts the old text back afterward, so only one entry is bad at a time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString() + " " + c.text);
        const QString old = c.box->Text();
        c.box->SetText(c.text);
        m.cmdFocusMonitor->SetValue(true);
        ASSERT_FALSE(vb::DialogScript::Shown().empty());
        EXPECT_EQ(vb::DialogScript::Shown().back().prompt, "Numeric value required");
        // The counts stay zero across all cases, since no refusal starts a search or an exposure.
        EXPECT_EQ(finds + exposures, 0);
        c.box->SetText(old);
    }
}

// Entries changed while monitoring are refused at the next cycle as Monitor refuses them: no
// average of no exposures taken for a measurement, no timer of no interval; monitoring waits
// for Monitor with usable entries.
TEST_F(MonitorFocus, EntriesChangedWhileMonitoringAreRefusedAtTheNextCycle) {
    struct Case {
        const char* box;
        const char* text;
    };
    const Case cases[] = {
        {"txtFocusSS", "0"}, {"txtTimerInterval", "0"}, {"txtRefocusTrigger", "-0.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text);
        Monitor().Show();
        // Dialogs are reset per case so the size check below counts only this case's prompt.
        vb::DialogScript::Reset();
        vb::DialogScript::SetScripted(true);
        finds = exposures = focusRuns = 0;
        hfds.clear();
        Measure(2.10);
        Monitor().cmdFocusMonitor->SetValue(true);
        ASSERT_EQ(exposures, 5);
        auto* box = Monitor().findChild<vb::VbTextBox*>(c.box);
        ASSERT_NE(box, nullptr);
        box->SetText(c.text);
        // The first cycle after the change meets the bad entry.
        vb::Clock::Instance().Advance(120000);
        ASSERT_FALSE(vb::DialogScript::Shown().empty());
        EXPECT_EQ(vb::DialogScript::Shown().back().prompt, "Numeric value required");
        // Nothing measured, nothing refocused, the baseline kept, and no cycle after it.
        vb::Clock::Instance().Advance(3 * 120000);
        // One prompt only: after the refusal no timer runs, so three more intervals bring no
        // second prompt.
        EXPECT_EQ(vb::DialogScript::Shown().size(), 1u);
        EXPECT_EQ(exposures, 5);
        EXPECT_EQ(focusRuns, 0);
        EXPECT_EQ(ListLines().size(), 1);
        EXPECT_FLOAT_EQ(Monitor().sngBaselineHFD, 2.10f);
        Monitor().Unload();
    }
}

TEST_F(MonitorFocus, ErrorInsideACycleIsLoggedAndTheNextComesOnTime) {
    Monitor().Show();
    // Text in the trigger during exposure 3 makes the averaging fail with a type mismatch, which
    // the monitor logs with the routine's name.
    during[3] = [] { Monitor().txtRefocusTrigger->SetText("abc"); };
    Monitor().cmdFocusMonitor->SetValue(true);
    EXPECT_TRUE(services.log.contains(
        "Error 13: Type mismatch\r\nfrmMonitorFocusWizard sub GetAverageHFD"));
    // The trigger is put back before the next cycle so that cycle can run.
    Monitor().txtRefocusTrigger->SetText(".3");
    ExpectNextCycleAfter(120000);
}

// A night longer than the monitor's own 6 hours is watched to its end, and no longer.
TEST_F(MonitorFocus, ANightOfTwelveHoursIsWatchedToItsEnd) {
    // Arms the monitor for 12 hours, twice its default auto stop.
    monitornight::MonitorTheNight(Monitor(), 12);
    ASSERT_EQ(ListLines().size(), 1);
    const auto completed = [this] { return services.log.count("HFD monitoring completed"); };
    vb::Clock::Instance().Advance(11.9 * 3600e3);
    EXPECT_EQ(completed(), 0);
    // A cycle every 2 minutes, each listing its average.
    EXPECT_GE(ListLines().size(), 11 * 30);
    // 0.2 h more reaches 12.1 h, past the 12-hour stop.
    vb::Clock::Instance().Advance(0.2 * 3600e3);
    EXPECT_EQ(completed(), 1);
}

TEST_F(MonitorFocus, MonitorAndTemperatureWizardEachGetTheirOwnCycles) {
    // The wizard's loop at 1 minute, its focus runs counted apart from the monitor's.
    int wizardRuns = 0;
    // Replaces the fixture's focus-run handler, so the wizard's runs go into wizardRuns rather
    // than focusRuns, and sets the flags of a successful run.
    Main().cmdExpose2->OnClick([&] {
        ++wizardRuns;
        boolCannotMeasureHFD = boolInternalError = false;
        boolTemperatureAvailable = true;
        boolTargetStarFound = true;
        boolScriptedFocus = false;
    });
    Wizard().Show();
    while (Wizard().lngStep < 8) Wizard().cmdNext->SetValue(true);  // armed for 60 s
    const int wizardStart = wizardRuns;
    Monitor().Show();
    Monitor().cmdFocusMonitor->SetValue(true);  // armed last, for 120 s
    const int cycles = exposures + finds;
    vb::Clock::Instance().Advance(120000);
    // In 120 s the wizard's 60 s loop runs twice while the monitor runs one series of five
    // exposures.
    EXPECT_EQ(wizardRuns - wizardStart, 2);
    EXPECT_EQ(exposures + finds, cycles + 5);
    vb::Clock::Instance().Advance(120000);
    EXPECT_EQ(wizardRuns - wizardStart, 4);
    EXPECT_EQ(exposures + finds, cycles + 10);
    // The wizard is unloaded here; the monitor is unloaded in TearDown.
    Wizard().Unload();
}
