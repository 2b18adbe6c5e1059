// FocusControl's operations in-process and in virtual time: the busy test, the synchronous
// members' errors, the asynchronous starts and their status, the start watchdog, Halt, and
// the request window's handlers. The operation buttons carry stand-in handlers that leave the
// flags a row asks for; Stop, the focuser and the request window are the program's own.

#include "automation/FocusControlResults.h"
#include "automation/FocuserHub.h"
#include "platform/win/Desktop.h"
#include "tests/automation/FocusControlFixture.h"
#include "tests/support/TestClock.h"

using namespace automation;
using namespace focuscontroltest;
using vb::Form;

namespace {

// ---- the busy test ----

TEST_F(FocusControl, BusyStartsAreRefusedAndChangeNothing) {
    frmMain& main = Form<frmMain>();
    struct Row {
        const char* what;
        std::function<void()> arrange;
        std::function<bool()> start;
        bool busy;
    };
    const Row rows[] = {
        {"FocusAsync token set, no button red", [] { boolFocusAsyncIsStartingToken = true; },
         focuscontrol::FocusAsync, true},
        {"the FocusAsync token refuses Focus too", [] { boolFocusAsyncIsStartingToken = true; },
         focuscontrol::Focus, true},
        // A start posted and not yet begun: any other start would run inside it.
        {"the FocusAsync token refuses FindStar too", [] { boolFocusAsyncIsStartingToken = true; },
         focuscontrol::FindStar, true},
        {"the FocusAsync token refuses FindStarAsync", [] { boolFocusAsyncIsStartingToken = true; },
         focuscontrol::FindStarAsync, true},
        {"the FocusAsync token refuses SingleExposeAsync",
         [] { boolFocusAsyncIsStartingToken = true; }, focuscontrol::SingleExposeAsync, true},
        {"the FocusAsync token refuses FocusAtStarCenterAsync",
         [] { boolFocusAsyncIsStartingToken = true; }, focuscontrol::FocusAtStarCenterAsync, true},
        {"the FocusAsync token refuses AcquireStarAsync",
         [] { boolFocusAsyncIsStartingToken = true; }, focuscontrol::AcquireStarAsync, true},
        {"the FocusAtStarCenter token", [] { boolFocusAtStarCenterAsyncIsStartingToken = true; },
         focuscontrol::FocusAtStarCenterAsync, true},
        {"the FocusAtStarCenter token refuses FocusAsync too",
         [] { boolFocusAtStarCenterAsyncIsStartingToken = true; }, focuscontrol::FocusAsync, true},
        {"the FocusAtStarCenter token refuses SingleExpose",
         [] { boolFocusAtStarCenterAsyncIsStartingToken = true; }, focuscontrol::SingleExpose,
         true},
        {"the AcquireStar token refuses FindStarAsync",
         [] { boolAcquireStarAsyncIsStartingToken = true; }, focuscontrol::FindStarAsync, true},
        {"the V-curve Run button red", [this] { Red(vcurve.cmdStartVSequence); },
         focuscontrol::FocusAsync, true},
        {"the main window's Expose red", [&] { Red(main.cmdSingleExpose); },
         focuscontrol::FocusAtStarCenter, true},
        {"the compact window's Find red", [] { Red(Form<frmMini>().cmdFindStar); },
         focuscontrol::SingleExposeAsync, true},
        {"a Select the user started", [&] { Red(main.cmdSelectAndFocus); }, focuscontrol::FindStar,
         false},
        {"the Acquire Star button red", [&] { Red(main.cmdAcquireStar); }, focuscontrol::Focus,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        pressed.clear();
        row.arrange();
        services.stop = true;
        const uint32_t error = ErrorOf([&] { row.start(); });
        vb::DoEvents();  // a posted request would run now
        if (row.busy) {
            EXPECT_EQ(error, kErrBusy);
            EXPECT_TRUE(pressed.isEmpty());
            EXPECT_TRUE(services.stop);
            EXPECT_FALSE(boolStartedByClient);
        } else {
            EXPECT_EQ(error, 0u);
            EXPECT_EQ(pressed.size(), 1);
            EXPECT_TRUE(boolStartedByClient);
        }
        for (auto* b : {main.cmdSingleExpose, main.cmdSelectAndFocus, main.cmdAcquireStar,
                        Form<frmMini>().cmdFindStar, vcurve.cmdStartVSequence})
            b->SetBackColor(vb::vbButtonFace);
    }
}

TEST_F(FocusControl, StartsRightAfterAFocusAsyncAreBusyUntilTheRunHasBegunAndEnded) {
    frmMain& main = Form<frmMain>();
    std::vector<uint32_t> insideRun;
    operation = [&](const char* name) {
        if (QString(name) != "cmdExpose2") return;
        boolFocusAsyncIsStartingToken = false;
        DisarmFocusAsyncWatchdog();
        Red(main.cmdExpose2);
        // A second client's start served inside the run's wait.
        insideRun.push_back(ErrorOf([] { focuscontrol::SingleExposeAsync(); }));
        vb::WaitMilliseconds(1000);
        main.cmdExpose2->SetBackColor(vb::vbButtonFace);
    };
    EXPECT_TRUE(focuscontrol::FocusAsync());
    // Back to back, before the posted run has begun: no button is red yet.
    for (auto start : {focuscontrol::FindStarAsync, focuscontrol::SingleExposeAsync,
                       focuscontrol::FocusAtStarCenterAsync, focuscontrol::FindStar})
        EXPECT_EQ(ErrorOf([&] { start(); }), kErrBusy);
    EXPECT_EQ(focuscontrol::FocusAsyncStatus(), 1);
    EXPECT_EQ(insideRun, std::vector<uint32_t>{kErrBusy});
    EXPECT_EQ(pressed, QStringList{"cmdExpose2"});
    // Once the run has ended, a start goes through.
    EXPECT_TRUE(focuscontrol::SingleExposeAsync());
    vb::DoEvents();
    EXPECT_EQ(pressed, (QStringList{"cmdExpose2", "cmdSingleExpose"}));
}

// A start's own steps let messages run before its request is posted or its button is red:
// the look for the observatory control program's window lets them run before each window it
// tests. Another client's start served there, one that was already queued when the first
// start's call was served, is refused: it would run inside the first.
TEST_F(FocusControl, AStartServedInsideAnotherStartsOwnStepsIsBusy) {
    struct Row {
        const char* first;
        std::function<bool()> start;
        const char* button;
    };
    const Row rows[] = {
        {"FocusAsync", focuscontrol::FocusAsync, "cmdExpose2"},
        {"AcquireStarAsync", focuscontrol::AcquireStarAsync, "cmdAcquireStar"},
        {"Focus", focuscontrol::Focus, "cmdExpose2"},
        {"AcquireStar", focuscontrol::AcquireStar, "cmdAcquireStar"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        TearDown();
        SetUp();
        // A window on the desktop, which the look for the control program's window tests.
        win::WindowParams camera;
        camera.className = "CameraProgramWindow";
        camera.text = "Camera";
        win::Desktop::Instance().CreateWindow(camera);
        pressed.clear();
        uint32_t second = 1;
        QMetaObject::invokeMethod(
            Form<frmEvents>().cmdFindStar,
            [&] { second = ErrorOf([] { focuscontrol::FindStarAsync(); }); }, Qt::QueuedConnection);
        EXPECT_TRUE(row.start());
        vb::DoEvents();  // the first start's posted request
        EXPECT_EQ(second, kErrBusy);
        EXPECT_EQ(pressed, QStringList{row.button});
        win::Desktop::Instance().Reset();
    }
}

TEST_F(FocusControl, TheBusyTestLoadsNoWindow) {
    ASSERT_FALSE(IsFormLoaded("frmMini"));
    ASSERT_FALSE(IsFormLoaded("frmVCurve"));
    EXPECT_FALSE(SevenButtonsBusy());
    operation = [](const char*) { boolFocusAsyncIsStartingToken = false; };
    EXPECT_TRUE(focuscontrol::FocusAsync());
    EXPECT_EQ(focuscontrol::FocusAsyncStatus(), 1);
    EXPECT_FALSE(IsFormLoaded("frmMini"));
    EXPECT_FALSE(IsFormLoaded("frmVCurve"));
}

// ---- the synchronous members ----

TEST_F(FocusControl, EachSynchronousMemberGivesTheFirstErrorOfItsOrder) {
    using Member = bool (*)();
    struct Row {
        const char* what;
        Member member;
        const char* button;
        Outcome outcome;
        uint32_t error;
    };
    const Row rows[] = {
        {"Focus done", focuscontrol::Focus, "cmdExpose2", {}, 0},
        {"Focus stopped, which also set the internal error",
         focuscontrol::Focus,
         "cmdExpose2",
         {true, false, true, true},
         kErrOperationStopped},
        {"Focus unmeasurable before internal",
         focuscontrol::Focus,
         "cmdExpose2",
         {false, true, true, true},
         kErrCannotMeasureHFD},
        {"Focus internal error",
         focuscontrol::Focus,
         "cmdExpose2",
         {false, false, true, true},
         kErrInternalError},
        {"Focus ignores the target flag",
         focuscontrol::Focus,
         "cmdExpose2",
         {false, false, false, false},
         0},
        {"FocusAtStarCenter done", focuscontrol::FocusAtStarCenter, "cmdSelectAndFocus", {}, 0},
        {"FocusAtStarCenter no star",
         focuscontrol::FocusAtStarCenter,
         "cmdSelectAndFocus",
         {false, false, false, false},
         kErrTargetStarNotFound},
        {"FocusAtStarCenter stopped without a star",
         focuscontrol::FocusAtStarCenter,
         "cmdSelectAndFocus",
         {true, false, false, false},
         kErrOperationStopped},
        {"FocusAtStarCenter internal before no star",
         focuscontrol::FocusAtStarCenter,
         "cmdSelectAndFocus",
         {false, false, true, false},
         kErrInternalError},
        {"FocusAtStarCenter unmeasurable",
         focuscontrol::FocusAtStarCenter,
         "cmdSelectAndFocus",
         {false, true, true, true},
         kErrCannotMeasureHFD},
        {"FindStar found", focuscontrol::FindStar, "cmdFindStar", {}, 0},
        {"FindStar not found",
         focuscontrol::FindStar,
         "cmdFindStar",
         {false, false, false, false},
         kErrTargetStarNotFound},
        {"FindStar stopped",
         focuscontrol::FindStar,
         "cmdFindStar",
         {true, false, false, false},
         kErrOperationStopped},
        {"FindStar ignores the measurement flags",
         focuscontrol::FindStar,
         "cmdFindStar",
         {false, true, true, true},
         0},
        {"SingleExpose done", focuscontrol::SingleExpose, "cmdSingleExpose", {}, 0},
        {"SingleExpose unmeasurable",
         focuscontrol::SingleExpose,
         "cmdSingleExpose",
         {false, true, false, true},
         kErrCannotMeasureHFD},
        {"SingleExpose stopped",
         focuscontrol::SingleExpose,
         "cmdSingleExpose",
         {true, true, false, true},
         kErrOperationStopped},
        {"SingleExpose ignores the star and internal flags",
         focuscontrol::SingleExpose,
         "cmdSingleExpose",
         {false, false, true, false},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pressed.clear();
        boolStartedByClient = false;
        // Flags of an earlier operation are cleared before the press.
        services.stop = boolCannotMeasureHFD = boolInternalError = true;
        outcome = row.outcome;
        const uint32_t error = ErrorOf([&] { row.member(); });
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(pressed, QStringList{row.button});
        EXPECT_TRUE(boolStartedByClient);
    }
    // Only the press of Select by FocusAtStarCenter takes the star from the client.
    outcome = {};
    focuscontrol::FocusAtStarCenter();
    EXPECT_TRUE(atStarDuringPress);
    EXPECT_FALSE(boolFocusAtStarCenterRunning);
}

TEST_F(FocusControl, WithoutTheMainWindowTheCompactWindowsButtonIsPressed) {
    Form<frmMain>().boolUnloading = true;
    Form<frmMain>().Unload();
    Form<frmMain>().boolUnloading = false;
    QStringList compact;
    Form<frmMini>().cmdExpose2->OnClick([&] { compact << "cmdExpose2"; });
    EXPECT_TRUE(focuscontrol::Focus());
    EXPECT_EQ(compact, QStringList{"cmdExpose2"});
    EXPECT_TRUE(pressed.isEmpty());
    Form<frmMini>().cmdExpose2->OnClick([] { Form<frmMain>().cmdExpose2->SetValue(true); });
}

// ---- the asynchronous starts and their status ----

TEST_F(FocusControl, EachStatusFollowsItsTokenItsButtonAndTheFlags) {
    frmMain& main = Form<frmMain>();
    using Status = int16_t (*)();
    struct Row {
        const char* what;
        Status status;
        bool* token;
        vb::VbCommandButton* red;
        Outcome flags;
        int16_t answer;
    };
    const Row rows[] = {
        {"focus: token",
         focuscontrol::FocusAsyncStatus,
         &boolFocusAsyncIsStartingToken,
         nullptr,
         {},
         -1},
        {"focus: running", focuscontrol::FocusAsyncStatus, nullptr, main.cmdExpose2, {}, -1},
        {"focus: stopped",
         focuscontrol::FocusAsyncStatus,
         nullptr,
         nullptr,
         {true, false, true, true},
         0},
        {"focus: unmeasurable",
         focuscontrol::FocusAsyncStatus,
         nullptr,
         nullptr,
         {false, true, false, true},
         0},
        {"focus: internal",
         focuscontrol::FocusAsyncStatus,
         nullptr,
         nullptr,
         {false, false, true, true},
         0},
        {"focus: done", focuscontrol::FocusAsyncStatus, nullptr, nullptr, {}, 1},
        {"focus: a red Select is not its button",
         focuscontrol::FocusAsyncStatus,
         nullptr,
         main.cmdSelectAndFocus,
         {},
         1},
        {"at star: token",
         focuscontrol::FocusAtStarCenterAsyncStatus,
         &boolFocusAtStarCenterAsyncIsStartingToken,
         nullptr,
         {},
         -1},
        {"at star: running",
         focuscontrol::FocusAtStarCenterAsyncStatus,
         nullptr,
         main.cmdSelectAndFocus,
         {},
         -1},
        {"at star: no star found",
         focuscontrol::FocusAtStarCenterAsyncStatus,
         nullptr,
         nullptr,
         {false, false, false, false},
         0},
        {"at star: internal",
         focuscontrol::FocusAtStarCenterAsyncStatus,
         nullptr,
         nullptr,
         {false, false, true, true},
         0},
        {"at star: done", focuscontrol::FocusAtStarCenterAsyncStatus, nullptr, nullptr, {}, 1},
        {"find: running", focuscontrol::FindStarAsyncStatus, nullptr, main.cmdFindStar, {}, -1},
        {"find: unmeasurable",
         focuscontrol::FindStarAsyncStatus,
         nullptr,
         nullptr,
         {false, true, false, true},
         0},
        {"find: none found",
         focuscontrol::FindStarAsyncStatus,
         nullptr,
         nullptr,
         {false, false, false, false},
         0},
        {"find: found, internal ignored",
         focuscontrol::FindStarAsyncStatus,
         nullptr,
         nullptr,
         {false, false, true, true},
         1},
        {"expose: running",
         focuscontrol::SingleExposeAsyncStatus,
         nullptr,
         main.cmdSingleExpose,
         {},
         -1},
        {"expose: stopped",
         focuscontrol::SingleExposeAsyncStatus,
         nullptr,
         nullptr,
         {true, false, false, true},
         0},
        {"expose: unmeasurable",
         focuscontrol::SingleExposeAsyncStatus,
         nullptr,
         nullptr,
         {false, true, false, true},
         0},
        {"expose: done without a star",
         focuscontrol::SingleExposeAsyncStatus,
         nullptr,
         nullptr,
         {false, false, true, false},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.token) *row.token = true;
        if (row.red) Red(row.red);
        services.stop = row.flags.stop;
        boolCannotMeasureHFD = row.flags.cannotMeasure;
        boolInternalError = row.flags.internalError;
        boolTargetStarFound = row.flags.found;
        // A success ends the control program's console echo; nothing else does.
        boolAcpConsole = true;
        EXPECT_EQ(row.status(), row.answer);
        const bool focusStatus = row.status == focuscontrol::FocusAsyncStatus ||
                                 row.status == focuscontrol::FocusAtStarCenterAsyncStatus;
        EXPECT_EQ(boolAcpConsole, !(row.answer == 1 && focusStatus));
        if (row.token) *row.token = false;
        if (row.red) row.red->SetBackColor(vb::vbButtonFace);
    }
}

TEST_F(FocusControl, AFindRequestStillQueuedRunsInsideTheStatusAndItsOutcomeIsAnswered) {
    outcome.found = false;
    EXPECT_TRUE(focuscontrol::FindStarAsync());
    EXPECT_TRUE(pressed.isEmpty());  // never inside the posting call
    EXPECT_TRUE(boolTargetStarFound);
    EXPECT_EQ(focuscontrol::FindStarAsyncStatus(), 0);
    EXPECT_EQ(pressed, QStringList{"cmdFindStar"});
}

TEST_F(FocusControl, AFocusRunBegunClearsTheTokenAndTheStatusFollowsIt) {
    frmMain& main = Form<frmMain>();
    // The run: begins (token cleared, Focus red), then runs on until told to end.
    bool running = true;
    operation = [&](const char*) {
        boolFocusAsyncIsStartingToken = false;
        DisarmFocusAsyncWatchdog();
        Red(main.cmdExpose2);
        while (running) vb::WaitMilliseconds(100);
        main.cmdExpose2->SetBackColor(vb::vbButtonFace);
    };
    EXPECT_TRUE(focuscontrol::FocusAsync());
    EXPECT_TRUE(boolFocusAsyncIsStartingToken);
    // Polled inside the run's waits, as a client's call is served.
    std::vector<int16_t> answers;
    vb::Clock::Instance().CallAfter(1000,
                                    [&] { answers.push_back(focuscontrol::FocusAsyncStatus()); });
    vb::Clock::Instance().CallAfter(2000, [&] { running = false; });
    EXPECT_EQ(focuscontrol::FocusAsyncStatus(), 1);
    EXPECT_EQ(answers, std::vector<int16_t>{-1});
    EXPECT_EQ(pressed, QStringList{"cmdExpose2"});
    // The watchdog was disarmed: nothing is reported 30 s later.
    AdvanceSeconds(40);
    EXPECT_FALSE(Logged("FocusAsync failed to get Posted Start Message"));
}

TEST_F(FocusControl, ALostFocusAsyncPostAnswersMinusOneForThirtySecondsThenZero) {
    frmEvents& events = Form<frmEvents>();
    events.cmdFocus->SetCaption("Focus (lost)");
    EXPECT_TRUE(focuscontrol::FocusAsync());
    EXPECT_EQ(focuscontrol::FocusAsyncStatus(), -1);
    AdvanceSeconds(29.5);
    EXPECT_EQ(focuscontrol::FocusAsyncStatus(), -1);
    EXPECT_FALSE(Logged("FocusAsync failed to get Posted Start Message"));
    AdvanceSeconds(1);
    EXPECT_EQ(focuscontrol::FocusAsyncStatus(), 0);
    EXPECT_TRUE(Logged("FocusAsync failed to get Posted Start Message"));
    EXPECT_FALSE(boolFocusAsyncIsStartingToken);
    EXPECT_TRUE(pressed.isEmpty());
    events.cmdFocus->SetCaption("Focus");
}

// ---- the request window ----

TEST_F(FocusControl, RequestsRunInTheOrderPostedAndNeverInsideThePostingCall) {
    for (const char* request : {"Find Star", "No Such Request", "Single Expose",
                                "Focus At Star Center", "Focus", "Acquire Star"})
        ClickEventsButton(request);
    EXPECT_TRUE(pressed.isEmpty());
    vb::DoEvents();
    EXPECT_EQ(pressed, (QStringList{"cmdFindStar", "cmdSingleExpose", "cmdSelectAndFocus",
                                    "cmdExpose2", "cmdAcquireStar"}));
    EXPECT_FALSE(boolFocusAtStarCenterRunning);
}

TEST_F(FocusControl, ARequestPostedWhileAnOperationRunsIsServedInsideItsNextWait) {
    QStringList order;
    operation = [&](const char* name) {
        order << QString(name) + " begins";
        if (QString(name) == "cmdExpose2") {
            ClickEventsButton("Single Expose");
            vb::WaitMilliseconds(500);
        }
        order << QString(name) + " ends";
    };
    ClickEventsButton("Focus");
    vb::DoEvents();
    EXPECT_EQ(order, (QStringList{"cmdExpose2 begins", "cmdSingleExpose begins",
                                  "cmdSingleExpose ends", "cmdExpose2 ends"}));
}

// ---- Halt and ShowLog, with the simulated focuser ----

TEST_F(FocusControlWithFocuser, HaltStopsAndReturnsToTheBestFocusOrStaysWithoutOne) {
    UseFocuser(sim::kFocusSimProgId);
    frmMain& main = Form<frmMain>();
    for (const char* best : {"5200", "", "n/a"}) {
        SCOPED_TRACE(best);
        const double before = MotorAt();
        services.log.clear();
        boolStartedByClient = true;
        main.txtBestFocus->SetText(best);
        focuscontrol::Halt();
        EXPECT_TRUE(Logged("Operation stopped by operator"));
        EXPECT_TRUE(services.stop);
        EXPECT_FALSE(boolStartedByClient);
        const bool moves = QString(best) == "5200";
        EXPECT_EQ(Logged(QString("Moving to previous focus position of ") + best), moves);
        EXPECT_NEAR(MotorAt(), moves ? 5200 : before, 0.5);
    }
}

// A Halt served inside a client's synchronous start stops it, and the start's call ends only
// after Halt has returned: Halt's client is answered once that call has ended, so that its next
// start is not refused for the stopped one. A start served while the stopped one still ends is
// refused (it would run inside it), and a start that goes on after the stop holds Halt's answer
// no longer than the limit. With no start under way, Halt's return is its answer.
TEST_F(FocusControl, HaltServedInsideAClientsStartIsAnsweredOnceThatStartHasEnded) {
    bool answeredLater = false;
    focuscontrol::Halt([&] {
        answeredLater = true;
        return std::function<void()>([] {});
    });
    EXPECT_FALSE(answeredLater);

    struct Row {
        const char* what;
        double afterStopMs;  // how long the exposure goes on once it has seen the stop
        bool limited;        // Halt is answered at its limit, not at the exposure's end
        uint32_t nextStart;  // the error of the start Halt's client makes once answered
    };
    const Row rows[] = {
        {"an exposure that the stop ends", 500, false, 0},
        {"an exposure that goes on after the stop", 60000, true, kErrBusy},
    };
    const auto now = [] { return vb::Clock::Instance().NowMs(); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        pressed.clear();
        frmMain& main = Form<frmMain>();
        uint32_t servedWhileEnding = 1;
        uint32_t nextStart = 1;
        operation = [&](const char* name) {
            outcome.stop = QString(name) == "cmdSingleExpose";
            if (!outcome.stop) return;
            Red(main.cmdSingleExpose);
            vb::WaitMilliseconds(2000);  // the exposure, Halt served 1 s into it
            // Stopped: its button is no longer red, and its end lets messages run.
            QMetaObject::invokeMethod(
                Form<frmEvents>().cmdFindStar,
                [&] { servedWhileEnding = ErrorOf([] { focuscontrol::FindStarAsync(); }); },
                Qt::QueuedConnection);
            vb::WaitMilliseconds(row.afterStopMs);
        };
        double haltReturned = -1;
        double answered = -1;
        vb::Clock::Instance().CallAfter(1000, [&] {
            // The client, once answered, sends its next start.
            const std::function<void()> answer = [&] {
                answered = now();
                QMetaObject::invokeMethod(
                    Form<frmEvents>().cmdFindStar,
                    [&] { nextStart = ErrorOf([] { focuscontrol::FindStar(); }); },
                    Qt::QueuedConnection);
            };
            bool later = false;
            focuscontrol::Halt([&] {
                later = true;
                return answer;
            });
            haltReturned = now();
            if (!later) answer();
        });
        EXPECT_EQ(ErrorOf([] { focuscontrol::SingleExpose(); }), kErrOperationStopped);
        const double ended = now();
        AdvanceSeconds(1);
        EXPECT_TRUE(Logged("Operation stopped by operator"));
        EXPECT_EQ(servedWhileEnding, kErrBusy);
        if (row.limited) {
            EXPECT_EQ(kvtest::MsBetween(haltReturned, answered), focuscontrol::kHaltAnswerLimitMs);
        } else {
            EXPECT_EQ(answered, ended);
        }
        EXPECT_EQ(nextStart, row.nextStart);
        const QStringList expected = row.nextStart == 0
                                         ? QStringList{"cmdSingleExpose", "cmdFindStar"}
                                         : QStringList{"cmdSingleExpose"};
        EXPECT_EQ(pressed, expected);
    }
}

TEST_F(FocusControl, ShowLogShowsTheLogWindowAndDisablesTheLogButton) {
    focuscontrol::ShowLog();
    EXPECT_TRUE(IsFormLoaded("frmLog"));
    EXPECT_FALSE(Form<frmMain>().cmdLog->Enabled());
}

// A hub move of the Optec TCF: its own compensation is off from before the move until the
// watcher has seen the focuser stop, however the move ends.
TEST_F(FocusControlWithFocuser, StartMoveHoldsTheTcfCompensationOffUntilTheWatcherHasSeenTheEnd) {
    struct Row {
        const char* what;
        int32_t target;
        const char* timeout;
        bool moveFails;
    };
    const Row rows[] = {
        {"a move", 6000, "600", false},
        {"a move that fails", 6000, "600", true},
        {"a move that outlasts its bound", 9500, "2", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        services.settings["FocuserMoveTimeout"] = row.timeout;
        UseFocuser(sim::kOptecTcfProgId);
        ASSERT_TRUE(sim::Tcf().On());
        if (row.moveFails)
            sim::FocuserDriver(sim::kOptecTcfProgId)
                .faults.Throw("Move", sim::kErrDriver, "jammed");
        // Samples of (moving, compensating) every 50 ms of clock time.
        bool compensatingWhileMoving = false;
        std::function<void()> sample = [&] {
            const bool moving =
                sim::World::Instance().Focuser().IsMoving(vb::Clock::Instance().NowMs());
            if (moving && sim::Tcf().On()) compensatingWhileMoving = true;
            vb::Clock::Instance().CallAfter(50, sample);
        };
        vb::Clock::Instance().CallAfter(50, sample);
        lngFocuserMoveTarget = row.target;
        boolFocuserMovePending = true;
        ClickEventsButton("Start Move");
        EXPECT_TRUE(boolFocuserMovePending);  // nothing ran inside the post
        vb::DoEvents();                       // Start Move, which posts the watcher
        EXPECT_FALSE(boolFocuserMovePending);
        EXPECT_TRUE(boolTCFTempCompOff);
        vb::DoEvents();  // the watcher, to the move's end or its bound
        EXPECT_FALSE(compensatingWhileMoving);
        EXPECT_TRUE(sim::Tcf().On());
        EXPECT_FALSE(boolTCFTempCompOff);
        EXPECT_EQ(Logged("Focuser move timed out"), QString(row.timeout) == "2");
        if (!row.moveFails && QString(row.timeout) != "2") {
            EXPECT_NEAR(MotorAt(), 6000, 0.5);
            EXPECT_EQ(Form<frmMain>().txtFocuserPosition->Text(), "6000");
        }
        vb::Clock::Instance().CancelAll();
        sim::FocuserDriver(sim::kOptecTcfProgId).faults.ClearAll();
    }
}

}  // namespace
