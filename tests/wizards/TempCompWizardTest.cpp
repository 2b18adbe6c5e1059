// The temperature-data wizard with scripted focus runs: its screens, the test run, the timed
// loop with its retries, the auto stop, Stop, the temperature log window beside it, the
// checks of its boxes and a second timed window running at the same time.

#include <deque>

#include "tests/wizards/TempLogFixture.h"

using namespace wizardtest;

namespace {

// What one scripted focus run leaves.
struct RunOutcome {
    bool ok = true;                // neither boolCannotMeasureHFD nor boolInternalError
    bool temperature = true;       // boolTemperatureAvailable
    bool starFound = true;         // boolTargetStarFound
    std::function<void()> during;  // what the user does while it runs
};

class TempCompWizard : public TempLogFixture {
  protected:
    void SetUp() override {
        TempLogFixture::SetUp();
        Main().txtExposure->SetText("2.00");
        Main().cmdExpose2->OnClick([this] { ScriptedFocus(); });
    }

    void ScriptedFocus() {
        ++focusRuns;
        RunOutcome outcome = outcomes.empty() ? RunOutcome{} : outcomes.front();
        if (!outcomes.empty()) outcomes.pop_front();
        // A run sets its exposure; the wizard puts the one it found back at its end.
        Main().txtExposure->SetText("7.50");
        boolCannotMeasureHFD = !outcome.ok;
        boolInternalError = false;
        boolTemperatureAvailable = outcome.temperature;
        boolTargetStarFound = outcome.starFound;
        dblFinalExposure = 1.5;
        lngTotalFlux = 123456;
        boolScriptedFocus = false;
        if (outcome.during) outcome.during();
    }

    // Next pressed until the wizard shows that screen (the test run succeeds).
    void NextTo(int screen) {
        while (Wizard().lngStep < screen) {
            const int before = Wizard().lngStep;
            Wizard().cmdNext->SetValue(true);
            ASSERT_NE(Wizard().lngStep, before) << "Next did not advance";
        }
    }
    // The loop started on screen 8, the temperature log window open or not.
    void StartLoop(bool tempLogOpen) {
        if (tempLogOpen) TempLog().Show();
        Wizard().Show();
        NextTo(7);
        NextTo(8);
    }
    // The next cycle comes exactly ms after now.
    void ExpectNextCycleAfter(double ms) {
        const int before = focusRuns;
        vb::Clock::Instance().Advance(ms - 1);
        EXPECT_EQ(focusRuns, before) << "a cycle came before " << ms << " ms";
        vb::Clock::Instance().Advance(1);
        EXPECT_EQ(focusRuns, before + 1) << "no cycle at " << ms << " ms";
    }
    // The log lines written since `from`.
    QStringList LogSince(qsizetype from) const { return services.log.mid(from); }

    std::deque<RunOutcome> outcomes;
};

}  // namespace

TEST_F(TempCompWizard, ScreensShowTheirFramesButtonsAndTexts) {
    struct Screen {
        bool data1, data2, data3, centerBox, back, stop, next;
        vb::LabelAlignment alignment;
        const char* starts;
        const char* ends;
    };
    const Screen screens[] = {
        {false, false, false, false, false, false, true, vb::vbLeftJustify,
         "This wizard will collect the necassary temperature & focus position data which can be "
         "used to setup",
         "It is highly recommended that the Focus Convergence method be used!"},
        {false, false, false, false, true, false, true, vb::vbLeftJustify,
         "To begin, select a suitable target star east of the meridian",
         "celestrial pole (not Polaris) on the CCD chip, then you may turn off the drive - this is "
         "very desirable for mounts that must flip when they cross the meridian! \r\n\r\nHint 2: "
         "you may want to select a star near the pole to maximize tracking time."},
        {true, false, false, false, true, false, true, vb::vbLeftJustify,
         "Set the number of attempts that will be made to recover the target star if it is lost "
         "or obscured and the delay between attempts.Set the checkbox",
         "following the failure attempts.\r\nHint: if your mount must flip when crossing the "
         "meridian, set the delay to a value greater than the time required to perform the flip "
         "and re-acquire the target star."},
        // Screen 3 keeps the text of screen 2.
        {false, true, false, true, true, false, true, vb::vbLeftJustify,
         "Set the number of attempts", "re-acquire the target star."},
        {false, false, false, false, true, false, true, vb::vbCenter,
         "\r\n\r\nPress Next to verify your Autofocus settings.", ""},
        {false, false, false, false, true, false, true, vb::vbLeftJustify,
         "Press next to verify that Kestrava can identify a target star and properly focus.", ""},
        {false, false, false, false, true, false, true, vb::vbLeftJustify,
         "Target star acquired:\r\n", "\r\n\r\nPress Next if this is acceptable."},
        {false, false, true, false, true, false, true, vb::vbLeftJustify,
         "Set the time (hrs) that the compensation data will be collected. When the time is "
         "reached, the system will stop collecting data (the camera will not be shut down).",
         "\r\n\r\nPress Next to begin collecting temperature compensation data."},
        {false, false, true, false, false, true, false, vb::vbCenter,
         "\r\nExit to stop collecting \r\ntemperature compensation data", ""},
    };
    Wizard().Show();
    EXPECT_EQ(Wizard().windowTitle(), "Collect Temp. Compensation Data");
    for (int step = 0; step <= 8; ++step) {
        SCOPED_TRACE("screen " + std::to_string(step));
        NextTo(step);
        frmTempCompWizard& w = Wizard();
        const Screen& s = screens[step];
        EXPECT_EQ(w.frmData1->isVisible(), s.data1);
        EXPECT_EQ(w.frmData2->isVisible(), s.data2);
        EXPECT_EQ(w.frmData3->isVisible(), s.data3);
        EXPECT_EQ(w.chkCenterWithTelescope->isVisible(), s.centerBox);
        EXPECT_EQ(w.cmdBack->isEnabled(), s.back);
        EXPECT_EQ(w.cmdStop->isEnabled(), s.stop);
        EXPECT_EQ(w.cmdNext->isEnabled(), s.next);
        EXPECT_EQ(w.Text1->Alignment(), s.alignment);
        EXPECT_TRUE(w.Text1->Text().startsWith(s.starts)) << w.Text1->Text().toStdString();
        EXPECT_TRUE(w.Text1->Text().endsWith(s.ends)) << w.Text1->Text().toStdString();
        Shot(w, QString("temp_comp_wizard_screen%1").arg(step));
    }
    // Screen 3's interval, screen 5's main-window changes, screen 7's stop display.
    EXPECT_EQ(Wizard().lblInterval->Caption(), "Interval min");
    EXPECT_EQ(Wizard().txtLongInterval->Text(), "1");
    EXPECT_EQ(Main().SSTab1->currentIndex(), 2);
    EXPECT_EQ(Main().chkFocusConvergenceEnable->Value(), 1);
    EXPECT_EQ(Setting("MySystem.ini", "FocusConvergenceEnable"), "1");
    // 21:00 local at the clock's start, 6 hours on.
    EXPECT_EQ(Wizard().txtAutoStopDateTime->Text(), "15/03/26 @ 03:00");
}

TEST_F(TempCompWizard, TestRunWithoutAStarLeadsBackToScreenFour) {
    // The main window's saves write its minimum-flux box into the file.
    Main().txtMinFlux->SetText("15000");
    iniPutData("Config", "DimStarDetectionMinimumFlux", "15000", strSystemPath + "MySystem.ini");
    Wizard().Show();
    NextTo(5);
    outcomes = {{.ok = false, .starFound = false}};
    Wizard().cmdNext->SetValue(true);
    EXPECT_EQ(Wizard().lngStep, 6);
    EXPECT_EQ(Wizard().Text1->Text().toStdString(),
              "Target star not acquired:\r\nFinal exposure = 1.5 sec\r\nTotal flux = 123456\r\n"
              "Min flux setting = 15000\r\n\r\nReposition the telescope or adjust the Autofocus "
              "settings!\r\n\r\nPress Back to make setting adjustments.");
    EXPECT_FALSE(Wizard().cmdNext->isEnabled());
    EXPECT_TRUE(Wizard().cmdBack->isEnabled());
    EXPECT_TRUE(Main().optStart[0]->Value());
    Shot(Wizard(), "temp_comp_wizard_screen6_no_star");
    Wizard().cmdBack->SetValue(true);
    EXPECT_EQ(Wizard().lngStep, 4);
    EXPECT_TRUE(Wizard().Text1->Text().endsWith("Press Next to verify your Autofocus settings."));
}

TEST_F(TempCompWizard, RetriesAbandonAndStopOnFailArmTheirTimers) {
    struct Case {
        const char* name;
        std::vector<bool> runs;  // true: a successful focus run
        bool stopOnFail;
        QStringList lines;  // logged by the last cycle
        double nextMs;      // 0: the wizard closed
    };
    const QStringList retry1 = {"Focus attempt 1 of 3 failed!",
                                "Could not perform focus operation!", "Waiting 5 min."};
    const QStringList retry2 = {"Focus attempt 2 of 3 failed!",
                                "Could not perform focus operation!", "Waiting 5 min."};
    const Case cases[] = {
        {"first failure", {false}, false, retry1, 300000},
        {"second failure", {false, false}, false, retry2, 300000},
        {"success after failures", {false, false, true}, false, {}, 60000},
        {"third failure abandons",
         {false, false, false},
         false,
         {"Error collecting temp. comp. Data", "Abandoning this temp cycle, will try later!"},
         60000},
        {"third failure stops",
         {false, false, false},
         true,
         {"Error collecting temp. comp. data", " ", "** Stopping Wizard **"},
         0},
        {"abandoned series starts afresh", {false, false, false, false}, false, retry1, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        for (bool ok : c.runs) outcomes.push_back({.ok = ok});
        outcomes.push_front({});  // the test run of screen 6
        StartLoop(true);          // the first cycle runs at once
        Wizard().chkStopOnFail->SetValue(c.stopOnFail ? 1 : 0);
        qsizetype from = services.log.size();
        // The cycles before the last: a failure waits the delay, unless it was the third in a
        // row; a success waits the interval.
        int failuresInARow = 0;
        for (size_t i = 1; i < c.runs.size(); ++i) {
            failuresInARow = c.runs[i - 1] ? 0 : (failuresInARow + 1) % 3;
            from = services.log.size();
            vb::Clock::Instance().Advance(failuresInARow == 0 ? 60000 : 300000);
        }
        if (c.runs.size() == 1) from = 0;
        const QStringList logged = LogSince(from);
        for (const QString& line : c.lines)
            EXPECT_TRUE(logged.contains(line)) << line.toStdString();
        if (c.nextMs == 0) {
            EXPECT_FALSE(Wizard().IsLoaded());
            EXPECT_EQ(Main().txtExposure->Text(), "2.00");
        } else {
            ExpectNextCycleAfter(c.nextMs);
            Wizard().Unload();
        }
        TempLog().Unload();
        win::KillAllTimers();
        services.log.clear();
    }
}

TEST_F(TempCompWizard, BusyCycleIsSkippedAndTheNextComesOneIntervalLater) {
    StartLoop(false);  // the first cycle one interval later
    boolOperationRunning = true;
    const int before = focusRuns;
    vb::Clock::Instance().Advance(60000);
    EXPECT_EQ(focusRuns, before);
    boolOperationRunning = false;
    ExpectNextCycleAfter(60000);
}

TEST_F(TempCompWizard, TemperatureLogWindowBesideTheLoop) {
    // Closed: the wizard opens it on top, and the first cycle comes one interval later.
    Wizard().Show();
    NextTo(7);
    const int runsBefore = focusRuns;
    NextTo(8);
    EXPECT_EQ(focusRuns, runsBefore);
    EXPECT_TRUE(TempLog().IsLoaded());
    EXPECT_TRUE(TempLog().Visible());
    EXPECT_TRUE(TempLog().mnuSetOnTop->Checked());
    EXPECT_FALSE(TempLog().mnuFileClear->Enabled());
    EXPECT_FALSE(TempLog().mnuFileClose->Enabled());
    EXPECT_FALSE(boolTempLogScheduled);
    ExpectNextCycleAfter(60000);
    Wizard().Unload();
    EXPECT_TRUE(TempLog().mnuFileClear->Enabled());
    EXPECT_TRUE(TempLog().mnuFileClose->Enabled());
    TempLog().Unload();
    // Open (and hidden): shown, and the first cycle at once.
    TempLog().Show();
    TempLog().Hide();
    Wizard().Show();
    NextTo(7);
    const int before = focusRuns;
    NextTo(8);
    EXPECT_EQ(focusRuns, before + 1);
    EXPECT_TRUE(TempLog().Visible());
    EXPECT_TRUE(boolTempLogScheduled);
    ExpectNextCycleAfter(60000);
}

TEST_F(TempCompWizard, AutoStopEndsTheLoopInBothLogsAndPutsTheExposureBack) {
    StartLoop(true);
    ASSERT_EQ(Main().txtExposure->Text(), "7.50");
    // Half an hour into the loop the stop is moved to half an hour after the change.
    vb::Clock::Instance().Advance(30 * 60000.0);
    Wizard().txtAutoStop->SetText("0.5");
    vb::Clock::Instance().Advance(29 * 60000.0);
    EXPECT_TRUE(Wizard().IsLoaded());
    // The cycle at the stop, or the one after it should the dates' rounding leave a trace.
    vb::Clock::Instance().Advance(2 * 60000.0);
    EXPECT_FALSE(Wizard().IsLoaded());
    EXPECT_TRUE(Logged("Temp comp. completed"));
    EXPECT_TRUE(TempLines().contains("Temp comp. completed"));
    EXPECT_EQ(Main().txtExposure->Text(), "2.00");
    const int runs = focusRuns;
    vb::Clock::Instance().Advance(10 * 60000.0);
    EXPECT_EQ(focusRuns, runs);
}

TEST_F(TempCompWizard, StopDuringACycleEndsTheLoop) {
    StartLoop(false);
    outcomes = {{.during = [] { Wizard().cmdStop->SetValue(true); }}};
    ExpectNextCycleAfter(60000);
    const int runs = focusRuns;
    vb::Clock::Instance().Advance(10 * 60000.0);
    EXPECT_EQ(focusRuns, runs);
    EXPECT_TRUE(Wizard().IsLoaded());
    EXPECT_TRUE(Wizard().cmdBack->isEnabled());
    // Back leads to screen 5, and Next from there starts the loop again.
    Wizard().cmdBack->SetValue(true);
    EXPECT_EQ(Wizard().lngStep, 5);
    NextTo(8);
    ExpectNextCycleAfter(60000);
}

TEST_F(TempCompWizard, UnreadableTemperatureAndCycleErrorsAreLoggedAndTheLoopGoesOn) {
    StartLoop(false);
    outcomes = {{.temperature = false}};
    ExpectNextCycleAfter(60000);
    EXPECT_TRUE(Logged("Error taking temp."));
    EXPECT_TRUE(TempLines().contains("Error taking temp."));
    // A delay the cycle cannot read: the error in the handlers' form, the next cycle on time.
    outcomes = {{.ok = false}};
    Wizard().txtDelay->SetText("abc");
    ExpectNextCycleAfter(60000);
    EXPECT_TRUE(services.log.contains(
        "Error 13: Type mismatch\r\nfrmTempCompWizard sub GetPositionDueToTrigger"));
    Wizard().txtDelay->SetText("5");
    ExpectNextCycleAfter(60000);
}

TEST_F(TempCompWizard, EntriesTheLoopCannotUseAreRefusedAndTheScheduleKept) {
    StartLoop(false);
    struct Case {
        vb::VbTextBox* box;
        const char* text;
        const char* message;
    };
    frmTempCompWizard& w = Wizard();
    const Case cases[] = {
        {w.txtLongInterval, "0.5", "Value mst be >= 1 min"},
        {w.txtLongInterval, "40000", "Numeric value required"},
        {w.txtLongInterval, "-1", "Numeric value required"},
        {w.txtAttempts, "x", "Numeric value required"},
        {w.txtDelay, "", "Numeric value required"},
        {w.txtAutoStop, "1e12", "Numeric value required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box->objectName().toStdString()) + " " + c.text);
        const QString old = c.box->Text();
        c.box->SetText(c.text);
        EXPECT_FALSE(w.CheckBoxOnLeave(*c.box));
        ASSERT_FALSE(vb::DialogScript::Shown().empty());
        EXPECT_EQ(vb::DialogScript::Shown().back().prompt, c.message);
        c.box->SetText(old);
    }
    w.txtAutoStop->SetText("6.0");
    ExpectNextCycleAfter(60000);
}

TEST_F(TempCompWizard, WizardAndAnotherTimedWindowEachGetOnlyTheirOwnCycles) {
    struct Other : vb::VbForm {
        Other() : vb::VbForm("frmOtherTimed") {}
        int fired = 0;
        void TimerFired() override { ++fired; }
    } other;
    StartLoop(false);                                   // wizard armed for 60 s
    const uintptr_t id = SetWindowTimer(other, 45000);  // armed last: objTimerForm is the other
    ASSERT_NE(id, 0u);
    EXPECT_EQ(objTimerForm, &other);
    const int runs = focusRuns;
    vb::Clock::Instance().Advance(60000);
    EXPECT_EQ(other.fired, 1);
    EXPECT_EQ(focusRuns, runs + 1);
    vb::Clock::Instance().Advance(30000);  // the other's second period
    EXPECT_EQ(other.fired, 2);
    EXPECT_EQ(focusRuns, runs + 1);
    KillWindowTimer(id);
    objTimerForm = nullptr;
}
