// Waits, window tests, the busy interlock, scripted presses and posted clicks.

#include <gtest/gtest.h>
#include <QCoreApplication>

#include <functional>
#include <memory>

#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/modUtilityWindows.h"
#include "automation/frmEvents.h"
#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "telescope/frmTelescope.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestClock.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmVCurve.h"

using vb::Form;

namespace {

class Interlock : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each Form<>() call here only creates the window's instance; the first test checks that
        // frmMain is still not loaded after SetUp.
        Form<frmMain>();
        Form<frmMini>();
        Form<frmVCurve>();
        Form<frmTelescope>();
        Form<frmEvents>();
        ascom::RegisterUtil();
        // WaitSeconds goes through objAscomUtil, and without it a wait fails with object-not-set,
        // so the utility must exist before any test waits.
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    }
    // TearDown runs in this order: unload every window, clear the scripted-press flags and the
    // V-curve state, drop the timer window and the utility, and cancel the clock's pending
    // callbacks.
    void TearDown() override {
        vb::Forms::UnloadAll();
        ResetScriptedPressFlags();
        ResetVCurveState();
        objTimerForm = nullptr;
        objAscomUtil.reset();
        // Dropping the pending CallAfter callbacks keeps a callback scheduled by one test from
        // firing during a wait in the next test.
        vb::Clock::Instance().CancelAll();
        // The frmEvents and frmMain handlers are set to null so that lambdas capturing a finished
        // test's locals are never called later.
        for (vb::VbForm* f : {static_cast<vb::VbForm*>(&Form<frmEvents>()),
                              static_cast<vb::VbForm*>(&Form<frmMain>())})
            for (auto* b : f->findChildren<vb::VbCommandButton*>()) b->OnClick(nullptr);
    }
    // Fake settings, log, popups and stop flag. The tests preset or read them, and a fresh set
    // exists for each test.
    kvtest::FakeServices services;
};

}  // namespace

// A button painted kBusyColor makes IsActionInProgress true only if the table marks it as
// counting. A red Pause, Residuals or compact Acquire Star is ignored.
TEST_F(Interlock, IsActionInProgressFollowsItsTable) {
    // Nothing loaded: only the V-curve flag counts.
    EXPECT_FALSE(IsActionInProgress());
    // The V-curve flag counts even with no window loaded. It is cleared again so that each table
    // row starts from idle.
    boolVCurveRunning = true;
    EXPECT_TRUE(IsActionInProgress());
    boolVCurveRunning = false;
    EXPECT_FALSE(IsFormLoaded("frmMain"));  // the test loaded nothing

    struct Case {
        const char* form;
        const char* button;
        bool counts;
    } cases[] = {
        {"frmMain", "cmdExpose2", true},
        {"frmMain", "cmdAcquireStar", true},
        {"frmMain", "cmdPause", false},
        {"frmMini", "cmdSelectAndFocus", true},
        {"frmMini", "cmdAcquireStar", false},
        {"frmVCurve", "cmdStartVSequence", true},
        {"frmVCurve", "cmdResiduals", false},
        {"frmTelescope", "cmdWest", true},
        {"frmTelescope", "cmdStartCalibrationTraining", true},
    };
    for (const Case& c : cases) {
        vb::VbForm* f = vb::Forms::Find(c.form);
        auto* b = vb::FindControl<vb::VbCommandButton>(f, c.button);
        ASSERT_NE(b, nullptr) << c.form << "." << c.button;
        b->SetBackColor(vb::kBusyColor);  // loads the window hidden
        // Each row is judged alone because the previous row's button has already been set back to
        // vbButtonFace. Otherwise a counting button left red would turn a false row true.
        EXPECT_EQ(IsActionInProgress(), c.counts) << c.form << "." << c.button;
        b->SetBackColor(vb::vbButtonFace);
    }
}

// Once frmMini is unloaded, its red button no longer counts. Checking also loads none of the
// windows it looks at.
TEST_F(Interlock, UnloadedWindowsAreSkippedAndNotLoaded) {
    Form<frmMini>().cmdExpose2->SetBackColor(vb::kBusyColor);
    EXPECT_TRUE(IsActionInProgress());  // loaded, hidden, red
    Form<frmMini>().Unload();
    EXPECT_FALSE(IsActionInProgress());
    EXPECT_FALSE(IsFormLoaded("frmMini"));
    EXPECT_FALSE(IsFormLoaded("frmMain"));
    EXPECT_FALSE(IsFormLoaded("frmVCurve"));
    EXPECT_FALSE(IsFormLoaded("frmTelescope"));
}

// Names are compared case-sensitively, so any other casing of the loaded window's name is not
// found.
TEST_F(Interlock, IsFormLoadedMatchesExactly) {
    Form<frmMain>().Load();
    EXPECT_TRUE(IsFormLoaded("frmMain"));
    EXPECT_FALSE(IsFormLoaded("frmmain"));
    EXPECT_FALSE(IsFormLoaded("FRMMAIN"));
}

// DisableActionButtons reaches frmMini by loading it hidden. It touches frmVCurve only when that
// window is already loaded.
TEST_F(Interlock, SwitchingActionButtonsLoadsTheCompactWindowHidden) {
    DisableActionButtons();
    EXPECT_TRUE(IsFormLoaded("frmMini"));
    EXPECT_FALSE(Form<frmMini>().isVisible());
    EXPECT_FALSE(Form<frmMini>().cmdFindStar->Enabled());
    EXPECT_FALSE(Form<frmMain>().cmdAcquireStar->Enabled());
    EXPECT_FALSE(IsFormLoaded("frmVCurve"));  // only touched when loaded

    Form<frmMini>().Unload();
    EnablePauseStop();
    DisablePauseStop();
    EXPECT_FALSE(IsFormLoaded("frmMini"));  // Pause/Stop switching never loads it

    // Once frmVCurve is loaded, the enable and disable switches reach its buttons too.
    Form<frmVCurve>().Load();
    DisableActionButtons();
    EXPECT_FALSE(Form<frmVCurve>().cmdStartVSequence->Enabled());
    EnableActionButtons();
    EXPECT_TRUE(Form<frmVCurve>().cmdSaveProfileData->Enabled());
    EXPECT_TRUE(Form<frmMini>().cmdExpose2->Enabled());
    EnablePauseStop();
    EXPECT_TRUE(Form<frmVCurve>().cmdStop->Enabled());
    EXPECT_TRUE(Form<frmMain>().cmdPause->Enabled());
}

// Only the exact text "1" enables Acquire Star. "1.0", "yes" and "0" leave it disabled. An absent
// key is written back as "0", while other stored values are kept as they are.
TEST_F(Interlock, AcquireStarEnableRule) {
    struct Case {
        const char* stored;  // nullptr: absent
        bool enabled;
    } cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"1.0", false}, {"yes", false}};
    for (const Case& c : cases) {
        // The settings are cleared for each row, so a value from the previous row cannot decide
        // this one.
        services.settings.clear();
        if (c.stored) services.settings["AcquireStarEnable"] = c.stored;
        // Disabling first means that the enable step reads the setting again for every row.
        DisableActionButtons();
        EnableActionButtons();
        EXPECT_EQ(Form<frmMain>().cmdAcquireStar->Enabled(), c.enabled)
            << (c.stored ? c.stored : "(absent)");
        EXPECT_EQ(services.settings.value("AcquireStarEnable"), c.stored ? c.stored : "0");
    }
}

TEST_F(Interlock, ScriptedPressRunsTheOperationInsideTheCall) {
    bool sawFlag = false;
    long long waitedMs = 0;
    // The handler records the flag that PressFocus set before the click and how long its own wait
    // took.
    Form<frmMain>().cmdExpose2->OnClick([&] {
        sawFlag = boolScriptedFocus;
        const double t0 = vb::Clock::Instance().NowMs();
        WaitSeconds(3);
        waitedMs = kvtest::MsSince(t0);
    });
    PressFocus();
    EXPECT_TRUE(sawFlag);
    // The clock is the test clock, so a 3 s wait inside the handler advances it by exactly 3000
    // ms. The press returns only after the handler has finished.
    EXPECT_EQ(waitedMs, 3000);
    EXPECT_FALSE(boolScriptedFocus);
}

// The press clears its own flag after the click returns, so a handler that never reaches its
// clearing code still leaves the flag false.
TEST_F(Interlock, ScriptedPressFlagIsClearedWhenTheHandlerRefusesToStart) {
    // A handler that returns at once without reaching the code that clears its flag.
    Form<frmMain>().cmdFindStar->OnClick([] {});
    PressFindStar();
    EXPECT_FALSE(boolScriptedFindStar);
    Form<frmVCurve>().cmdStartVSequence->OnClick([] {});
    PressRunVCurve();
    EXPECT_FALSE(boolScriptedRunVCurve);
    EXPECT_TRUE(IsFormLoaded("frmVCurve"));  // touching its button loaded it
    EXPECT_FALSE(Form<frmVCurve>().isVisible());
}

// A scripted press runs the handler even though the button is disabled, exactly once.
TEST_F(Interlock, PressWorksOnADisabledButton) {
    int runs = 0;
    Form<frmMain>().cmdSingleExpose->SetEnabled(false);
    Form<frmMain>().cmdSingleExpose->OnClick([&] { ++runs; });
    PressSingleExpose();
    EXPECT_EQ(runs, 1);
}

// ClickEventsButton loads frmEvents hidden, finds the button by caption and posts the click. The
// handler runs only when a later wait serves the posted message.
TEST_F(Interlock, ClickEventsButtonPostsAndReturnsAtOnce) {
    int focus = 0;
    Form<frmEvents>().cmdFocus->OnClick([&] { ++focus; });
    ClickEventsButton("Focus");
    EXPECT_TRUE(IsFormLoaded("frmEvents"));
    EXPECT_FALSE(Form<frmEvents>().isVisible());
    EXPECT_EQ(focus, 0);
    WaitSeconds(0.1);  // any wait serves it
    EXPECT_EQ(focus, 1);
}

TEST_F(Interlock, ClickEventsButtonWithAnUnknownCaptionDoesNothing) {
    int clicks = 0;
    for (auto* b : Form<frmEvents>().findChildren<vb::VbCommandButton*>())
        b->OnClick([&] { ++clicks; });
    // Neither caption matches a button on frmEvents, so nothing is posted. The DoEvents would
    // otherwise have served any posted click.
    ClickEventsButton("focus");  // captions match exactly
    ClickEventsButton("No Such Request");
    vb::DoEvents();
    EXPECT_EQ(clicks, 0);
    // An unknown caption also writes nothing to the log.
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(Interlock, WaitSecondsGoesThroughTheUtilityObject) {
    struct RecordingUtil : ascom::IUtil {
        std::vector<double> asked;
        void WaitForMilliseconds(double ms) override { asked.push_back(ms); }
    };
    auto util = std::make_shared<RecordingUtil>();
    objAscomUtil = util;
    WaitSeconds(0.1);
    WaitSeconds(20);
    ASSERT_EQ(util->asked.size(), 2u);
    EXPECT_DOUBLE_EQ(util->asked[0], 100.0);
    EXPECT_DOUBLE_EQ(util->asked[1], 20000.0);

    // With the utility gone, a wait throws VbError with kErrObjectNotSet and does not return
    // normally.
    objAscomUtil.reset();
    try {
        WaitSeconds(1);
        FAIL() << "a wait without the utility object must fail";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), vb::kErrObjectNotSet);
    }
}

TEST_F(Interlock, PauseWithDoEventsServesMessages150Times) {
    // A posted call that posts itself again is served once per pump. Its count lives as long
    // as any posted copy of the call, and a stop ends the chain, so that nothing is left
    // pointing at this test's variables (the test can run again in the same process).
    struct Chain {
        int served = 0;
        bool stop = false;
        std::function<void()> again;
    };
    auto chain = std::make_shared<Chain>();
    // The call holds only a weak reference, so the chain's own stored copy does not keep the chain
    // alive in a cycle.
    chain->again = [weak = std::weak_ptr<Chain>(chain)] {
        const std::shared_ptr<Chain> c = weak.lock();
        if (!c || c->stop) return;
        ++c->served;
        // Posting itself again means that each message-serving pass runs exactly one copy, so
        // served counts the passes PauseWithDoEvents makes.
        QMetaObject::invokeMethod(QCoreApplication::instance(), c->again, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(QCoreApplication::instance(), chain->again, Qt::QueuedConnection);
    const double t0 = vb::Clock::Instance().NowMs();
    PauseWithDoEvents();
    EXPECT_EQ(chain->served, 150);
    EXPECT_DOUBLE_EQ(vb::Clock::Instance().NowMs(), t0);  // reads no clock
    chain->stop = true;
    QCoreApplication::processEvents();  // the last posted copy returns without posting
    EXPECT_EQ(chain->served, 150);
}

// TimerProc calls TimerFired on whatever objTimerForm points at. With nothing registered, or with
// a window that has no TimerFired of its own, it is expected not to throw.
TEST_F(Interlock, TimerProcCallsTheRegisteredWindowAndSwallowsErrors) {
    struct Wizard : vb::VbForm {
        Wizard() : vb::VbForm("frmTempCompWizard") {}
        int fired = 0;
        void TimerFired() override { ++fired; }
    } wizard;
    EXPECT_NO_THROW(TimerProc(nullptr, 0, 0, 0));  // nothing registered
    objTimerForm = &Form<frmMini>();               // a window without TimerFired
    EXPECT_NO_THROW(TimerProc(nullptr, 0, 0, 0));
    objTimerForm = &wizard;
    TimerProc(nullptr, 0, 0, 0);
    EXPECT_EQ(wizard.fired, 1);
    // The pointer is cleared before the local wizard is destroyed, so no later TimerProc reaches a
    // dead object.
    objTimerForm = nullptr;
}
