// The temperature log window: its sampling schedule on the virtual clock, the busy and TCF
// holds, the interval prompt, Clear, Close, the size limits and a failing tick.

#include "tests/wizards/TempLogFixture.h"

#include "devices/focuser_telescope/FocuserMoves.h"
#include "platform/sim/World.h"

using namespace wizardtest;

namespace {
class TempLogWindow : public TempLogFixture {};
}  // namespace

// With no stored setting, the first Show writes the default interval "1", in minutes. The first
// timer tick only sets up the schedule, so the first sample lands one full interval later: 59 s
// gives none, one more second gives one, and each further 60 s adds one.
TEST_F(TempLogWindow, FirstLoadStoresOneMinuteAndSamplesEveryMinuteAfterTheFirstTick) {
    ConnectFocuser();
    ASSERT_FALSE(services.settings.contains("TempLogInterval"));
    TempLog().Show();
    EXPECT_EQ(services.settings["TempLogInterval"], "1");
    EXPECT_TRUE(boolTempLogScheduled);
    EXPECT_EQ(Samples(), 0) << "the first tick only schedules";
    Advance(59);
    EXPECT_EQ(Samples(), 0);
    Advance(1);
    EXPECT_EQ(Samples(), 1);
    Advance(60);
    EXPECT_EQ(Samples(), 2);
    // The sample is the focuser's temperature as "##0.0", shown in the window and in the file.
    const QString expected = QString::fromStdString(vb::Format(GetFocuserTemperature(), "##0.0"));
    EXPECT_EQ(TempLines().last(), expected);
    // The window line puts three spaces before the value, while the file line uses two and ends in
    // CRLF, so each check keeps its own spacing.
    EXPECT_TRUE(TempLog().txtTempLog->Text().endsWith("   " + expected));
    EXPECT_TRUE(
        kvtest::ReadBytes(strTempLogFileName).endsWith(("  " + expected + "\r\n").toUtf8()));
    Shot(TempLog(), "temp_log_window");
}

// Ticks before the focuser connects take no sample. The first tick after connecting only starts
// the schedule, so the first sample comes one interval after that tick.
TEST_F(TempLogWindow, WindowLoadedBeforeTheFocuserConnectsStartsSamplingOnceItDoes) {
    TempLog().Show();
    Advance(120);
    EXPECT_EQ(Samples(), 0);
    ConnectFocuser();
    Advance(60);  // this tick starts the schedule
    EXPECT_EQ(Samples(), 0);
    Advance(60);
    EXPECT_EQ(Samples(), 1);
}

// 2.5 minutes is 150 s. The new period counts from the 0.15 s re-scheduling tick, so the sample
// falls at the end of Advance(1), 150.15 s after the click.
TEST_F(TempLogWindow, IntervalFromThePromptIsStoredAndShownInAnOpenWizard) {
    ConnectFocuser();
    TempLog().Show();
    AnswerPrompt("2.5");
    TempLog().mnuSetTempInterval->Click();
    EXPECT_EQ(services.settings["TempLogInterval"], "2.5");
    Advance(0.15);  // the first period re-schedules from the new interval
    Advance(149);
    EXPECT_EQ(Samples(), 0);
    Advance(1);
    EXPECT_EQ(Samples(), 1);
    Advance(150);
    EXPECT_EQ(Samples(), 2);
    // With the wizard open its interval box follows, and the log skips its own samples.
    Wizard().Show();
    AnswerPrompt("2.5");
    TempLog().mnuSetTempInterval->Click();
    EXPECT_EQ(Wizard().txtLongInterval->Text(), "2.5");
    // The count stays at 2 over 400 s because the log takes no samples of its own while the wizard
    // is open.
    Advance(400);
    EXPECT_EQ(Samples(), 2);
}

// Zero, negative, 40000 minutes, text and an empty answer each give one error popup and leave the
// stored "1" in place.
TEST_F(TempLogWindow, IntervalsTheTimerCannotWaitAreRefusedAndTheScheduleKept) {
    ConnectFocuser();
    TempLog().Show();
    for (const char* answer : {"0", "-1", "40000", "abc", ""}) {
        SCOPED_TRACE(answer);
        // The popups are cleared each round so the comparison sees only this answer's message.
        services.popups.clear();
        AnswerPrompt(answer);
        TempLog().mnuSetTempInterval->Click();
        EXPECT_EQ(services.popups, QStringList{"Error modifying log temperature interval"});
        EXPECT_EQ(services.settings["TempLogInterval"], "1");
    }
    AnswerPrompt("5", false);  // Cancel changes nothing either
    TempLog().mnuSetTempInterval->Click();
    EXPECT_EQ(services.settings["TempLogInterval"], "1");
    // The original one-minute schedule still holds: one sample after 60 s.
    Advance(60);
    EXPECT_EQ(Samples(), 1);
}

// Both rounds run in one test, so ResetLogModule at the start and Unload at the end give each
// round a fresh log. The busy tick at 60 s takes no sample and waits a full interval, so nothing
// comes at 119 s and the sample comes at 120 s.
TEST_F(TempLogWindow, BusyTickSkipsItsSampleAndTheNextComesOneIntervalLater) {
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "focuser moving" : "operation running");
        ResetLogModule();
        ConnectFocuser();
        TempLog().Show();
        Advance(59);
        if (moving) {
            // The move is long enough to still be running at the 60 s tick and to be finished
            // before the 120 s tick, as the two asserts check.
            MoveFocuser(GetFocuserPosition() + 3000, true, true);
            ASSERT_TRUE(FocuserIsMoving());
        } else {
            boolOperationRunning = true;
        }
        Advance(1);
        EXPECT_EQ(Samples(), 0);
        // This is cleared in both rounds; in the moving round it was never set.
        boolOperationRunning = false;
        Advance(59);
        EXPECT_EQ(Samples(), 0);
        if (moving) {
            ASSERT_FALSE(FocuserIsMoving());
        }
        Advance(1);
        EXPECT_EQ(Samples(), 1);
        TempLog().Unload();
    }
}

// With client compensation on, a set boolTCFTempCompOff makes the tick skip its sample and leave
// TempComp off. Once the hold is released, the tick reads the temperature and leaves TempComp on
// again.
TEST_F(TempLogWindow, OptecTcfIsLeftAloneWhileHeldAndOffOnlyAroundTheReading) {
    ConnectFocuser(sim::kOptecTcfProgId);
    boolClientTempCompOn = true;
    objFocuserDriver->SetTempComp(true);
    TempLog().Show();
    // An operation holds the focuser out of its compensation: no sample, nothing switched.
    boolTCFTempCompOff = true;
    objFocuserDriver->SetTempComp(false);
    Advance(60);
    EXPECT_EQ(Samples(), 0);
    EXPECT_FALSE(objFocuserDriver->TempComp());
    boolTCFTempCompOff = false;
    objFocuserDriver->SetTempComp(true);
    Advance(60);
    EXPECT_EQ(Samples(), 1);
    EXPECT_TRUE(objFocuserDriver->TempComp()) << "switched on again after the reading";
}

// The driver fault makes this tick log "Error taking temp." instead of a sample. The next tick
// samples normally, so one failure does not end the schedule.
TEST_F(TempLogWindow, FailingTickLogsErrorTakingTempAndSamplingGoesOn) {
    ConnectFocuser(sim::kOptecTcfProgId);
    boolClientTempCompOn = true;
    TempLog().Show();
    sim::FocuserDriver(sim::kOptecTcfProgId)
        .faults.Throw("TempCompAvailable", sim::kErrDriver, "gone", 1);
    Advance(60);
    EXPECT_TRUE(TempLines().contains("Error taking temp."));
    EXPECT_EQ(Samples(), 0);
    Advance(60);
    EXPECT_EQ(Samples(), 1);
}

// Clear leaves a single line, which is why the window text contains no CRLF at all.
TEST_F(TempLogWindow, ClearLeavesOneLineEndingInLogCleared) {
    ConnectFocuser();
    TempLog().Show();
    Advance(120);
    ASSERT_EQ(Samples(), 2);
    TempLog().mnuFileClear->Click();
    EXPECT_EQ(TempLines(), QStringList{"Log Cleared"});
    EXPECT_FALSE(TempLog().txtTempLog->Text().contains("\r\n"));
    EXPECT_TRUE(TempLog().txtTempLog->Text().endsWith("Log Cleared"));
}

// Answering No only hides the window: it stays loaded and keeps sampling. Answering Yes unloads it
// and clears boolTempLogScheduled, so 600 s later the count has not changed.
TEST_F(TempLogWindow, CloseAnsweredNoHidesAndKeepsSamplingYesStops) {
    ConnectFocuser();
    TempLog().Show();
    vb::DialogScript::AnswerButton(vb::vbNo);
    TempLog().mnuFileClose->Click();
    EXPECT_TRUE(TempLog().IsLoaded());
    EXPECT_FALSE(TempLog().Visible());
    Advance(60);
    EXPECT_EQ(Samples(), 1);
    vb::DialogScript::AnswerButton(vb::vbYes);
    TempLog().mnuFileClose->Click();
    EXPECT_FALSE(TempLog().IsLoaded());
    EXPECT_FALSE(boolTempLogScheduled);
    Advance(600);
    EXPECT_EQ(Samples(), 1);
}

// A 1000 by 1000 size is below the limits. After DoEvents the form comes back to about 1500 by
// 3500, and Unload stores its top and left.
TEST_F(TempLogWindow, SizeSpringsBackToItsLimitsAndThePlaceIsStoredAtUnload) {
    ConnectFocuser();
    TempLog().Show();
    TempLog().Move(TempLog().Left(), TempLog().Top(), 1000, 1000);
    vb::DoEvents();
    EXPECT_NEAR(TempLog().Width(), 1500, 15);
    EXPECT_NEAR(TempLog().Height(), 3500, 15);
    TempLog().Unload();
    EXPECT_TRUE(services.settings.contains("TempLogTop"));
    EXPECT_TRUE(services.settings.contains("TempLogLeft"));
}
