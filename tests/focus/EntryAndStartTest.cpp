// The focus run's entry check, its pre-focus countdown and the start position from the
// start HFD, on the main window.

#include "common/frmUserInput.h"
#include "focus/modFocusEntry.h"
#include "focus/modStartPosition.h"
#include "tests/focus/FocusFixture.h"

namespace focustest {
namespace {

// Joins the lines of popups and of countdown captions.
const QString kBr = "\r\n";

class StartPositionTest : public FocusWindowTest {
  protected:
    void Fill(const char* best, const char* hfd, const char* ls, const char* rs, const char* pid,
              bool in, bool out) {
        frmMain& m = Main();
        m.txtBestFocus->SetText(best);
        m.txtInitialFocusHFD->SetText(hfd);
        m.txtLeftSlope->SetText(ls);
        m.txtRightSlope->SetText(rs);
        m.txtPosInt->SetText(pid);
        m.optIn->SetValue(in);
        m.optOut->SetValue(out);
        // An auto-exclusive radio button cannot be unchecked while checked. Exclusivity is dropped
        // briefly so that neither In nor Out stays chosen.
        if (!in && !out) {
            m.optIn->setAutoExclusive(false);
            m.optIn->setChecked(false);
            m.optIn->setAutoExclusive(true);
        }
        // A marker text that shows whether the start position was rewritten.
        m.txtInitFocusPosition->SetText("unchanged");
    }
};

// With In, 5000 + 20/0.1 = 5200, and PID 10 adds 5 more, giving 5205. Out subtracts the same
// amounts, giving 4795. Halves round to even: 5003.5 gives 5004 and 5002.5 gives 5002. In uses the
// right slope, so a zero right slope leaves the field unchanged, as does an empty PID.
TEST_F(StartPositionTest, KnownAnswers) {
    struct Case {
        const char* name;
        const char *best, *hfd, *ls, *rs, *pid;
        bool in, out;
        QString want;
    };
    const Case cases[] = {
        {"in", "5000", "20", "-0.1", "0.1", "10", true, false, "5205"},
        {"out", "5000", "20", "-0.1", "0.1", "10", false, true, "4795"},
        {"5003.5 rounds to 5004", "5000", "7", "-2", "2", "0", true, false, "5004"},
        {"5002.5 rounds to 5002", "5000", "5", "-2", "2", "0", true, false, "5002"},
        {"best focus read up to its first non-digit", "5000 steps", "20", "-0.1", "0.1", "10", true,
         false, "5205"},
        {"zero right slope, Out not chosen", "5000", "20", "-0.1", "0", "10", true, false,
         "unchanged"},
        {"empty PID", "5000", "20", "-0.1", "0.1", "", true, false, "unchanged"},
    };
    for (const Case& c : cases) {
        Fill(c.best, c.hfd, c.ls, c.rs, c.pid, c.in, c.out);
        UpdateInitialFocusPosition();
        EXPECT_EQ(Main().txtInitFocusPosition->Text(), c.want) << c.name;
    }
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(StartPositionTest, WithoutSlopesItSaysWhy) {
    // An empty right slope is reported by both a log line and a popup.
    Fill("5000", "20", "-0.1", "", "10", true, false);
    UpdateInitialFocusPosition();
    EXPECT_EQ(Main().txtInitFocusPosition->Text(), "unchanged");
    EXPECT_EQ(services.log,
              QStringList{"No slopes values entered - can not update Focus Start position"});
    EXPECT_EQ(services.popups.last(),
              "No slopes values entered" + kBr + "Can not update Focus Start position");
}

class CountdownTest : public FocusWindowTest {
  protected:
    void SetUp() override {
        FocusWindowTest::SetUp();
        services.settings["PreFocusMoveMsg"] = "Uncover the telescope";
    }
    // Seconds on the driven clock, which advances only while the code waits.
    static double Now() { return vb::Clock::Instance().NowMs() / 1000; }
    // Runs action on the countdown window after the given seconds.
    static void After(double seconds, std::function<void(frmUserInput&)> action) {
        // Schedules the action on the countdown window while PreFocusMove blocks. This lets a test
        // press buttons in the middle of the countdown.
        vb::Clock::Instance().CallAfter(seconds * 1000,
                                        [action] { action(vb::Form<frmUserInput>()); });
    }
};

// Timer 0 still lasts one second. 0.5 minutes counts 30 down to 0, which is 31 s. OK and the close
// box end the countdown at the next whole second and return true, while Cancel returns false. The
// window is unloaded in every case.
TEST_F(CountdownTest, RunsOutOrEndsEarly) {
    struct Case {
        const char* name;
        const char* minutes;
        std::function<void(frmUserInput&)> action;
        double actionAt;
        bool want;
        double seconds;
    };
    const Case cases[] = {
        {"timer 0: one second", "0", nullptr, 0, true, 1},
        {"timer 0.5: 30 to 0", "0.5", nullptr, 0, true, 31},
        {"OK ends it after the current second", "1",
         [](frmUserInput& w) { w.cmdOK->SetValue(true); }, 2.5, true, 3},
        {"Cancel abandons the run", "1", [](frmUserInput& w) { w.cmdCancel->SetValue(true); }, 4.5,
         false, 5},
        {"the close box lets the run start", "1", [](frmUserInput& w) { w.close(); }, 1.5, true, 2},
    };
    for (const Case& c : cases) {
        services.settings["PreFocusMoveMsgTimer"] = c.minutes;
        if (c.action) After(c.actionAt, c.action);
        const double start = Now();
        EXPECT_EQ(PreFocusMove(), c.want) << c.name;
        EXPECT_NEAR(Now() - start, c.seconds, 0.05) << c.name;
        EXPECT_FALSE(IsFormLoaded("frmUserInput")) << c.name;
    }
}

TEST_F(CountdownTest, ShowsTheSecondsLeftOverTheMessage) {
    // 0.05 minutes is 3 s. Captions sampled mid-second show 3, 2 and 1, each above the stored
    // message.
    services.settings["PreFocusMoveMsgTimer"] = "0.05";  // 3 seconds
    QStringList seen;
    for (double t : {0.5, 1.5, 2.5})
        After(t, [&seen](frmUserInput& w) { seen << w.lblUserInput->Caption(); });
    EXPECT_TRUE(PreFocusMove());
    EXPECT_EQ(seen,
              (QStringList{"3" + kBr + "Uncover the telescope", "2" + kBr + "Uncover the telescope",
                           "1" + kBr + "Uncover the telescope"}));
    EXPECT_EQ(vb::Form<frmUserInput>().Caption(), "Pre-focus delay");
}

}  // namespace
}  // namespace focustest
