// Focuser moves on the simulated focusers, in virtual time: backlash take-up, the travel
// check, split relative moves, stops, the RoboFocus recovery, the error reports and the
// bounds of every wait.

#include "tests/devices/focuser_telescope/FocuserFixture.h"

using namespace focusertest;

namespace {

// Joins the two lines of each label and of the multi-line pop-up texts, so the expected strings
// here match what the move code shows.
const QString kCrLf = "\r\n";

// ---- Backlash take-up ------------------------------------------------------------------------

TEST_F(FocuserTest, BacklashTakeUpOvershootsOnlyAgainstTheChosenDirection) {
    // enabled and direction go to Backlash with a 100-step overshoot, and moves is the run of
    // absolute targets the driver must receive. Direction 0 overshoots outward moves and direction
    // 1 overshoots inward moves. Any other direction value gives no overshoot.
    struct Case {
        const char* what;
        int enabled, direction;
        int32_t target;
        std::vector<int32_t> moves;
    };
    // The focuser starts at 5000; the overshoot is 100 steps.
    const Case cases[] = {
        {"off", 0, 0, 6000, {6000}},
        {"in, moving out", 1, 0, 6000, {6100, 6000}},
        {"in, moving in", 1, 0, 4000, {4000}},
        {"in, already there", 1, 0, 5000, {5000}},
        {"out, moving in", 1, 1, 4000, {3900, 4000}},
        {"out, moving out", 1, 1, 6000, {6000}},
        {"unknown direction", 1, 7, 6000, {6000}},
        {"in, overshoot past the end", 1, 0, 9950, {10000, 9950}},
        {"out, overshoot past the start", 1, 1, 50, {0, 50}},
    };
    // Every case resets the observatory, so each one starts again at 5000 with an empty log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ResetObservatory(World());
        services.log.clear();
        RecordingFocuser& driver = UseDriver(sim::kFocusSimProgId);
        Backlash(c.enabled, 100, c.direction);
        // Samples each text the label shows during the move, so both legs of an overshoot, and the
        // pause between them, can be checked afterwards.
        LabelSampler label(main.lblMoveTo);

        // The two flags are ignoreStop and noWait. Both are off here, so the call returns only
        // after the last leg has arrived.
        MoveFocuser(c.target, false, false);

        // The clamped cases prove the overshoot is bounded by the travel. 9950 + 100 = 10050
        // becomes 10000, and 50 - 100 = -50 becomes 0, before the move back to the target.
        EXPECT_EQ(driver.moves, c.moves);
        EXPECT_FALSE(boolOperationFailed);
        EXPECT_EQ(GetFocuserPosition(), c.target);
        EXPECT_EQ(main.txtFocuserPosition->Text(), QString::number(c.target));
        EXPECT_FALSE(main.lblMoveTo->isVisibleTo(&main));
        // The label tells each move, and the pause between the two.
        QStringList expected;
        // For moves {6100, 6000} this builds "Moving:\r\n6100", "Pausing", "Moving:\r\n6000". A
        // single move gets no "Pausing".
        for (size_t i = 0; i < c.moves.size(); ++i) {
            if (i > 0) expected << "Pausing";
            expected << "Moving:" + kCrLf + QString::number(c.moves[i]);
        }
        QStringList seen = label.shown;
        // Blank texts between messages are dropped, so only the messages and their order are
        // compared.
        seen.removeAll("");
        EXPECT_EQ(seen, expected);
        // The end of the overshoot was no travel error.
        EXPECT_FALSE(services.log.contains("Operation aborted"))
            << services.log.join(" | ").toStdString();
    }
}

// The stop comes 2 s into the outward overshoot leg. Obeying it leaves the wait at once, with only
// the first leg sent. Ignoring it lets both legs run to 6000.
TEST_F(FocuserTest, StopDuringTheOvershootEndsTheMoveUnlessTheCallerIgnoresStops) {
    for (const bool ignoreStop : {false, true}) {
        SCOPED_TRACE(ignoreStop ? "ignoring stops" : "obeying stops");
        sim::ResetObservatory(World());
        // Cleared on each pass, because the stop raised in the previous pass would otherwise
        // refuse this move before it starts.
        services.stop = false;
        RecordingFocuser& driver = UseDriver(sim::kFocusSimProgId);
        Backlash(1, 100, 0);
        // 1100 steps at 250 steps a second: the overshoot takes 4.4 s.
        StopAfter(2);
        const double start = NowSeconds();

        MoveFocuser(6000, ignoreStop, false);

        if (ignoreStop) {
            EXPECT_EQ(driver.moves, (std::vector<int32_t>{6100, 6000}));
            EXPECT_EQ(GetFocuserPosition(), 6000);
        } else {
            EXPECT_EQ(driver.moves, std::vector<int32_t>{6100});
            // The wait was left at the stop; the focuser is still on its way out.
            EXPECT_LT(NowSeconds() - start, 3);
        }
    }
}

// The stop flag stays set for both calls. Only the ignoreStop argument decides whether the driver
// is commanded at all.
TEST_F(FocuserTest, AStopRequestedBeforeAMoveRefusesItUnlessIgnored) {
    RecordingFocuser& driver = UseDriver(sim::kFocusSimProgId);
    services.stop = true;
    MoveFocuser(6000, false, false);
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_TRUE(driver.moves.empty());

    MoveFocuser(6000, true, false);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_EQ(driver.moves, std::vector<int32_t>{6000});
}

// ---- The travel check --------------------------------------------------------------------------

class TravelCheck : public FocuserTest {
  protected:
    // Raises the travel to 30000 for every test in this group, so the exceed messages name 30000.
    sim::WorldConfig World() override {
        sim::WorldConfig c;
        c.focuser.maxStep = 30000;
        return c;
    }
};

// failed is preset to the opposite of the expected result, and limit to -5, so the check must
// write failed itself. A refusal also writes the bound it crossed into limit. The control
// program's lower bound is 1, the driver's is 0.
TEST_F(TravelCheck, RefusesTargetsBeyondEitherEnd) {
    struct Case {
        const char* what;
        bool robofocus;
        int32_t target;
        bool failed;
        int32_t limit;  // as the check leaves it (starts at -5)
        QStringList log;
    };
    const Case cases[] = {
        {"at the top", false, 30000, false, -5, {}},
        {"at the bottom", false, 0, false, -5, {}},
        {"above",
         false,
         30001,
         true,
         30000,
         {"Caution - Move will exceed Focuser", "Max. Travel setting of 30000 !",
          "Operation aborted"}},
        {"below", false, -1, true, 0, {"New position is < 0 !", "Operation aborted"}},
        {"control program at 1", true, 1, false, -5, {}},
        {"control program below 1",
         true,
         0,
         true,
         1,
         {"New position is < 1 !", "Operation aborted"}},
        {"control program above",
         true,
         30001,
         true,
         30000,
         {"Caution - Move will exceed Focuser", "Max. Travel setting of 30000 !",
          "Operation aborted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFocuserLink();
        // The void cast gives both branches of the conditional the same type, since UseDriver
        // returns a reference.
        c.robofocus ? UseRoboFocusControl() : (void)UseDriver(sim::kFocusSimProgId);
        // The same case runs loud and quiet. Quiet must give the same result and limit, with no
        // log lines and no pop-up.
        for (const bool quiet : {false, true}) {
            services.log.clear();
            services.popups.clear();
            bool failed = !c.failed;
            int32_t limit = -5;
            CheckMovePosition(c.target, failed, quiet, limit);
            EXPECT_EQ(failed, c.failed);
            EXPECT_EQ(limit, c.limit);
            EXPECT_EQ(services.log, quiet ? QStringList() : c.log);
            // A pop-up appears only for a refusal that is not quiet, and then exactly one.
            EXPECT_EQ(services.popups.size(), quiet || !c.failed ? 0 : 1);
        }
    }
}

// failed carries over between the three calls and ends true. The third call fails because the
// driver reports a maximum of 0, so no travel is known to check against.
TEST_F(TravelCheck, TheMessagesOfARefusal) {
    UseDriver(sim::kFocusSimProgId);
    bool failed = false;
    CheckMovePosition(30001, failed, false);
    CheckMovePosition(-1, failed, false);
    sim::FocuserDriver(sim::kFocusSimProgId).maxStepZero = true;
    CheckMovePosition(100, failed, false);
    EXPECT_TRUE(failed);
    EXPECT_EQ(services.popups,
              (QStringList{"Caution - Move will exceed" + kCrLf + "Focuser Max. Travel setting!" +
                               kCrLf + "Operation aborted",
                           "New position is < 0 !" + kCrLf + "Operation aborted",
                           "Caution - could not get" + kCrLf +
                               "Focuser Max. Travel settingMove may exceed max travel!"}));
    // Each of the three refusal pop-ups stays up for 5 seconds.
    EXPECT_EQ(services.popupSeconds, (QList<double>{5, 5, 5}));
    EXPECT_TRUE(Logged("Focuser Max. Travel setting."));
    EXPECT_TRUE(Logged("Move may exceed max travel!"));
}

// Each kind of refusal (too high, too low, unknown maximum) must leave the driver uncommanded and
// the focuser at its starting 5000.
TEST_F(TravelCheck, ARefusedTargetMovesNothing) {
    struct Case {
        const char* what;
        int32_t target;
        bool zeroMaximum;
    };
    for (const Case& c : {Case{"above the top", 30001, false}, Case{"below 0", -1, false},
                          Case{"no maximum known", 100, true}}) {
        SCOPED_TRACE(c.what);
        ResetFocuserLink();
        // Set before UseDriver, so the driver already reports a zero maximum when it is linked.
        sim::FocuserDriver(sim::kFocusSimProgId).maxStepZero = c.zeroMaximum;
        RecordingFocuser& driver = UseDriver(sim::kFocusSimProgId);
        boolOperationFailed = false;
        MoveFocuser(c.target, false, false);
        EXPECT_TRUE(boolOperationFailed);
        EXPECT_TRUE(driver.moves.empty());
        EXPECT_EQ(GetFocuserPosition(), 5000);
    }
}

// A relative focuser has no absolute ends. Even a huge negative target passes, limit keeps its -5,
// and nothing is logged.
TEST_F(TravelCheck, RelativeFocusersPassEveryTarget) {
    UseDriver(sim::kFocusSimRelativeProgId);
    bool failed = true;
    int32_t limit = -5;
    CheckMovePosition(-1999999999, failed, false, limit);
    EXPECT_FALSE(failed);
    EXPECT_EQ(limit, -5);
    EXPECT_TRUE(services.log.isEmpty());
}

// With the control program, the travel comes from its window. The maximum increment equals the
// maximum travel, and the centre is the mean of the minimum 1 and the maximum 30000.
TEST_F(TravelCheck, TheControlProgramsTravelIsReadFromItsConfigurationWindow) {
    UseRoboFocusControl();
    EXPECT_EQ(GetFocuserMaxTravel(), 30000);
    EXPECT_EQ(GetFocuserMaxIncrement(), 30000);
    EXPECT_EQ(GetFocuserMinTravel(), 1);
    EXPECT_EQ(GetFocuserCenterPosition(), 15000);  // 15000.5 to the even neighbour

    // A box that does not hold a number: reported without the source, and no move runs.
    win::Desktop::Instance().SetControlText(sim::RoboFocus().MaxTravelBox(), "lots");
    EXPECT_EQ(GetFocuserMaxTravel(), 0);
    EXPECT_EQ(services.log.last(),
              "Error 13: Type mismatch" + kCrLf + "modUtility Function GetFocuserMaxTravel");
    boolOperationFailed = false;
    MoveFocuser(2000, false, false);
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_TRUE(Logged("Move may exceed max travel!"));
    EXPECT_EQ(GetFocuserPosition(), 5000);
}

// With the program gone, the window, the frame and the box lookups each log their own failure, in
// that order, before the read returns 0. Only the first three log lines are compared.
TEST_F(TravelCheck, AMissingConfigurationWindowIsToldAtEachLevel) {
    UseRoboFocusControl();
    sim::RoboFocus().program.Quit();
    services.log.clear();
    EXPECT_EQ(GetFocuserMaxTravel(), 0);
    EXPECT_EQ(services.log.mid(0, 3),
              (QStringList{"Could not find RoboFocus Configuration Window",
                           "Could not find RoboFocus Max Travel Frame",
                           "Could not find RoboFocus Max Travel Text Box"}));
}

// A pop-up service that fails on the travel warning, after which the original check
// would have left the target passed.
class FailingWarning : public kvtest::FakeServices {
  public:
    // Raises error 70 only for the travel-exceed warning. Every other pop-up is passed on to the
    // base recorder unchanged.
    void ShowPopupMessage(const QString& text, double seconds) override {
        if (text.startsWith("Caution - Move will exceed"))
            vb::Raise(70, "Kestrava", "Permission denied");
        FakeServices::ShowPopupMessage(text, seconds);
    }
};

TEST_F(FocuserTest, ATravelCheckThatFailsInItselfRefusesTheMove) {
    FailingWarning failing;  // replaces the fixture's services while it lives
    RecordingFocuser& driver = UseDriver(sim::kFocusSimProgId);

    // 10001 is above the default travel of 10000, so the check reaches the warning that raises.
    // The error inside the check must refuse the move and set the internal error flag.
    MoveFocuser(10001, false, false);

    EXPECT_TRUE(driver.moves.empty());
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_TRUE(boolInternalError);
    EXPECT_TRUE(
        failing.popups.contains("Kestrava Error 70: Permission denied\r\nmodComponents sub "
                                "CheckMovePosition"));
    EXPECT_TRUE(failing.log.contains("Focuser move refused: the travel check failed"))
        << failing.log.join(" | ").toStdString();
    // Puts the fixture's services back before failing goes out of scope, so no later call reaches
    // a destroyed object.
    InstallServices(&services);
}

// ---- Split relative moves
// ------------------------------------------------------------------------

class RelativeMoves : public FocuserTest {
  protected:
    // A fast motor makes the long split moves cheap in virtual time: 1000 steps take 0.2 s at 5000
    // steps a second.
    sim::WorldConfig World() override {
        sim::WorldConfig c;
        c.focuser.maxStep = 1000000;
        c.focuser.speedStepsPerSec = 5000;
        c.focuserStartPosition = 100000;
        return c;
    }
    // The driver's increment limit is set before linking. The relative position is zeroed so that
    // targets count from this point.
    RecordingFocuser& UseRelative(int32_t maxIncrement) {
        sim::FocuserDriver(sim::kFocusSimRelativeProgId).maxIncrement = maxIncrement;
        RecordingFocuser& driver = UseDriver(sim::kFocusSimRelativeProgId);
        lngRelativeFocuserPosition = 0;
        return driver;
    }
    // Keeps only the lines that tell about a split move, so other logging cannot disturb the
    // comparisons.
    QStringList MoveLog() const {
        QStringList lines;
        for (const QString& l : services.log)
            if (l.startsWith("Move of") || l.startsWith("Attempting") || l.startsWith("Moving by"))
                lines << l;
        return lines;
    }
};

// Moves longer than the limit go out as chunks. The limit is the driver's own, or 64767 when the
// driver allows more. Worked cases: 70000 becomes 64767 + 5233, 70000 at a limit of 1000 becomes
// 69 chunks plus a last 1000, and -2500 becomes -1000, -1000, -500.
TEST_F(RelativeMoves, ALargeMoveGoesInChunksOfTheLimit) {
    struct Case {
        const char* what;
        int32_t maxIncrement;
        int32_t steps;
        QString first;
        int chunks;
        int32_t chunk, last;
    };
    const Case cases[] = {
        {"driver allows more than the cap", 100000, 70000,
         "Move of 70000 exceeds Relative Focuser Max Movement value of 64767", 1, 64767, 5233},
        {"driver's own limit", 1000, 70000, "Move of 70000 exceeds Max Increment value of 1000", 69,
         1000, 1000},
        {"inward", 1000, -2500, "Move of -2500 exceeds Max Increment value of 1000", 2, -1000,
         -500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ResetObservatory(World());
        services.log.clear();
        RecordingFocuser& driver = UseRelative(c.maxIncrement);

        MoveFocuser(c.steps, false, false);

        // The exceed line and "Attempting multiple moves" come first, then one "Moving by" line
        // per command, the last chunk included.
        QStringList expected{c.first, "Attempting multiple moves"};
        std::vector<int32_t> moves;
        for (int i = 0; i < c.chunks; ++i) {
            expected << "Moving by " + QString::number(c.chunk);
            moves.push_back(c.chunk);
        }
        expected << "Moving by " + QString::number(c.last);
        moves.push_back(c.last);
        EXPECT_EQ(MoveLog(), expected);
        EXPECT_EQ(driver.moves, moves);
        // The relative position, the reported position and the motor all end exactly the requested
        // steps from where they started.
        EXPECT_EQ(lngRelativeFocuserPosition, c.steps);
        EXPECT_EQ(GetFocuserPosition(), c.steps);
        EXPECT_NEAR(MotorAt(), 100000 + c.steps, 0.5);
        EXPECT_FALSE(boolOperationFailed);
    }
}

// Targets are positions within the relative frame. The second call sends 300 - 1000 = -700, and
// neither move is split.
TEST_F(RelativeMoves, AMoveWithinTheLimitIsOneCommand) {
    RecordingFocuser& driver = UseRelative(1000);
    MoveFocuser(1000, false, false);
    MoveFocuser(300, false, false);
    EXPECT_EQ(driver.moves, (std::vector<int32_t>{1000, -700}));
    EXPECT_EQ(lngRelativeFocuserPosition, 300);
    EXPECT_TRUE(MoveLog().isEmpty());
}

// Chunks finish at 0.2, 0.4 and 0.6 s. The stop at 0.7 s halts the fourth, so only the three
// finished chunks, 3000 steps, are counted. The rest of the move is not sent after the stop.
TEST_F(RelativeMoves, AStoppedSplitMoveKeepsThePositionOfTheChunksDone) {
    RecordingFocuser& driver = UseRelative(1000);
    // A chunk of 1000 steps takes 0.2 s; the stop comes during the fourth.
    StopAfter(0.7);
    MoveFocuser(10000, false, false);
    EXPECT_EQ(driver.moves.size(), 4u);
    EXPECT_EQ(driver.halts, 1);
    EXPECT_EQ(lngRelativeFocuserPosition, 3000);
    EXPECT_FALSE(MoveLog().contains("Moving by 7000"));
    EXPECT_TRUE(services.stop);
}

// A driver reporting no limit is capped at 64767 on both moves, 70000 out and 70000 back. The note
// about the missing limit is logged only once across both.
TEST_F(RelativeMoves, ADriverWithoutALimitIsCappedAndToldOnce) {
    sim::FocuserDriver(sim::kFocusSimRelativeProgId).maxIncrementZero = true;
    RecordingFocuser& driver = UseRelative(100000);
    MoveFocuser(70000, false, false);
    MoveFocuser(0, false, false);
    EXPECT_EQ(driver.moves, (std::vector<int32_t>{64767, 5233, -64767, -5233}));
    EXPECT_EQ(services.log.filter("no Max Increment").size(), 1);
    EXPECT_EQ(lngRelativeFocuserPosition, 0);
}

// 300 is the current relative position; the target 500 would be a move of 200. The busy reads
// outlast every check, so nothing is sent and the position is kept.
TEST_F(RelativeMoves, AFocuserThatStaysBusyGetsNoMove) {
    RecordingFocuser& driver = UseRelative(1000);
    lngRelativeFocuserPosition = 300;
    sim::FocuserDriver(sim::kFocusSimRelativeProgId).stuckReadsLeft = 1000;
    const double start = NowSeconds();

    MoveFocuser(500, false, false);

    EXPECT_TRUE(driver.moves.empty());
    EXPECT_TRUE(Logged("Focuser busy - move not made"));
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_EQ(lngRelativeFocuserPosition, 300);
    // Eleven checks, each still busy, each followed by a second's wait.
    EXPECT_NEAR(NowSeconds() - start, 11, 0.5);
}

// Three busy reads end within the eleven allowed checks. The 500-step move is then sent as one
// command.
TEST_F(RelativeMoves, AFocuserThatComesToRestDuringTheChecksIsMoved) {
    RecordingFocuser& driver = UseRelative(1000);
    sim::FocuserDriver(sim::kFocusSimRelativeProgId).stuckReadsLeft = 3;
    MoveFocuser(500, false, false);
    EXPECT_EQ(driver.moves, std::vector<int32_t>{500});
    EXPECT_FALSE(boolOperationFailed);
}

// ---- Waits, settle time, noWait
// ----------------------------------------------------------------------

TEST_F(FocuserTest, TheSettleTimeFollowsEveryMoveAndNoWaitSkipsOnlyTheArrival) {
    // seconds is the expected elapsed time: the travel time unless noWait is set, plus the settle
    // time. labelShown is true only when the call returned before the move ended.
    struct Case {
        const char* what;
        const char* settle;
        bool noWait;
        double seconds;  // 1000 steps at 250 a second take 4 s
        bool labelShown;
    };
    for (const Case& c :
         {Case{"no settle", "0", false, 4, false}, Case{"settle 3 s", "3", false, 7, false},
          Case{"no wait", "0", true, 0, true}, Case{"no wait, settle 3 s", "3", true, 3, true}}) {
        SCOPED_TRACE(c.what);
        sim::ResetObservatory(World());
        UseDriver(sim::kFocusSimProgId);
        main.txtSettleTime->SetText(c.settle);
        // Hidden first, so a visible label afterwards can only come from this move.
        main.lblMoveTo->SetVisible(false);
        const double start = NowSeconds();
        MoveFocuser(6000, false, c.noWait);
        EXPECT_NEAR(NowSeconds() - start, c.seconds, 0.35);
        EXPECT_EQ(main.lblMoveTo->isVisibleTo(&main), c.labelShown);
    }
}

TEST_F(FocuserTest, EveryWaitForAMoveHasABound) {
    // Bounds every wait at 5 s. The target 9000 is 4000 steps away, 16 s at the default speed, so
    // only the timeout can end it.
    services.settings["FocuserMoveTimeout"] = "5";
    struct Case {
        const char* what;
        std::string progId;
    };
    for (const Case& c : {Case{"driver", sim::kFocusSimProgId},
                          Case{"RoboFocus driver", sim::kRoboFocusDriverProgId}}) {
        SCOPED_TRACE(c.what);
        sim::ResetObservatory(World());
        services.log.clear();
        services.settings["UseMaxImRoboFocusDriver"] = "True";
        UseDriver(c.progId);
        // A focuser that keeps saying it moves, and a target it never reaches in time.
        sim::FocuserDriver(c.progId).isMovingStuckReads = 1000000;
        const double start = NowSeconds();
        // ignoreStop is set so that no stop path can end the wait, and only the timeout can.
        MoveFocuser(9000, true, false);
        EXPECT_TRUE(boolOperationFailed);
        EXPECT_TRUE(Logged("Focuser move timed out"));
        EXPECT_NEAR(NowSeconds() - start, 5, 0.5);
    }
}

// ---- Stops
// -------------------------------------------------------------------------------------------

TEST_F(FocuserTest, StopOperationStopsTheFocuserAndTheOpenWindowsButtons) {
    // Buttons and flags are set to a busy state, so the test can show that StopOperation clears
    // each one.
    RecordingFocuser& driver = UseDriver(sim::kFocusSimProgId);
    main.cmdStop->SetEnabled(true);
    main.cmdPause->SetEnabled(true);
    main.cmdPause->SetBackColor(vb::kBusyColor);
    main.cmdSingleExpose->SetBackColor(vb::kBusyColor);
    boolPauseRequested = true;
    // At 1 s of virtual time the motor has moved 250 steps, so the halt leaves it near 5250 and
    // the move returns well before 2 s.
    vb::Clock::Instance().CallAfter(1000, [] { StopOperation(); });
    const double start = NowSeconds();

    MoveFocuser(7000, false, false);

    EXPECT_EQ(driver.halts, 1);
    EXPECT_LT(NowSeconds() - start, 2);
    EXPECT_NEAR(MotorAt(), 5250, 30);
    EXPECT_TRUE(services.stop);
    EXPECT_FALSE(boolPauseRequested);
    EXPECT_TRUE(services.popups.contains("Stopping operation"));
    EXPECT_FALSE(main.cmdStop->Enabled());
    EXPECT_FALSE(main.cmdPause->Enabled());
    EXPECT_EQ(main.cmdPause->BackColor(), vb::vbButtonFace);
    EXPECT_EQ(main.cmdSingleExpose->BackColor(), vb::vbButtonFace);
}

// The halt is refused, so the stop at 1.5 s cannot shorten the 4 s move. The unsupported flag is
// sampled at 2 s, while the wait is still running.
TEST_F(FocuserTest, AFocuserThatCannotHaltIsWaitedForWithThePopupUp) {
    sim::FocuserDriver(sim::kFocusSimProgId).haltUnsupported = true;
    UseDriver(sim::kFocusSimProgId);
    bool flagDuringWait = false;
    vb::Clock::Instance().CallAfter(1500, [] { StopFocuser(); });
    vb::Clock::Instance().CallAfter(2000, [&] { flagDuringWait = boolFocuserStopUnsupported; });
    const double start = NowSeconds();

    MoveFocuser(6000, false, false);

    // The stop could not cut the move short: the focuser ran to its target.
    EXPECT_TRUE(flagDuringWait);
    // Both halt flags must be cleared again once the move has ended.
    EXPECT_FALSE(boolFocuserStopUnsupported);
    EXPECT_FALSE(boolFocuserCannotHalt);
    EXPECT_TRUE(services.stop);
    EXPECT_NEAR(MotorAt(), 6000, 0.5);
    EXPECT_NEAR(NowSeconds() - start, 4, 0.5);
    EXPECT_TRUE(Logged("Your Focuser does not support user stop"));
    const int i = services.popups.indexOf("Your Focuser" + kCrLf + "does not support" + kCrLf +
                                          "user stop" + kCrLf + kCrLf + "Focuser is now moving");
    ASSERT_GE(i, 0);
    // The warning pop-up is given 6000 seconds, so it stays up through the wait instead of timing
    // out.
    EXPECT_EQ(services.popupSeconds[i], 6000);
}

// ---- RoboFocus
// ------------------------------------------------------------------------------------

TEST_F(FocuserTest, RoboFocusMovesUntilThePositionReadIsTheTarget) {
    // The control program moves until the position it reports equals the target, with no press of
    // its stop button.
    UseRoboFocusControl();
    MoveFocuser(6000, false, false);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_EQ(GetFocuserPosition(), 6000);
    EXPECT_EQ(main.txtFocuserPosition->Text(), "6000");
    EXPECT_EQ(main.stopPresses, 0);
}

// The program goes silent during the move. If it answers again within 3 s, the move completes. If
// it never answers, the stop button is pressed once and the operation fails.
TEST_F(FocuserTest, ARoboFocusThatStopsAnsweringIsRecoveredOrTheOperationStopped) {
    struct Case {
        const char* what;
        double answersAgainAfterMs;
        bool recovered;
    };
    for (const Case& c : {Case{"answers again within the recovery", 3000, true},
                          Case{"never answers again", INFINITY, false}}) {
        SCOPED_TRACE(c.what);
        sim::ResetObservatory(World());
        services.log.clear();
        // Reset on each pass, so each case counts only its own stop presses and label.
        main.stopPresses = 0;
        main.lblMoveTo->SetVisible(false);
        UseRoboFocusControl();
        sim::RoboFocus().stopsAnsweringDuringNextMove = true;
        sim::RoboFocus().answersAgainAfterMs = c.answersAgainAfterMs;

        MoveFocuser(7000, false, false);

        EXPECT_EQ(boolOperationFailed, !c.recovered);
        EXPECT_EQ(main.stopPresses, c.recovered ? 0 : 1);
        EXPECT_EQ(Logged("** Error with RoboFocus cp move **"), !c.recovered);
        if (c.recovered) {
            EXPECT_EQ(GetFocuserPosition(), 7000);
            EXPECT_FALSE(main.lblMoveTo->isVisibleTo(&main));
        } else {
            // The error line and the routine name are the last two log lines, so nothing is logged
            // after the failure.
            EXPECT_EQ(services.log.mid(services.log.size() - 2),
                      (QStringList{"** Error with RoboFocus cp move **", "mod MoveFocuserTo"}));
            // The move ended at once: the label still says where it was going.
            EXPECT_TRUE(main.lblMoveTo->isVisibleTo(&main));
        }
    }
}

// A Position read that fails 1 s into the move ends the operation as a link failure. There is no
// control program here to press stop on.
TEST_F(FocuserTest, TheRoboFocusDriverThroughMaxImHasNoControlProgramToRecoverWith) {
    services.settings["UseMaxImRoboFocusDriver"] = "True";
    RecordingFocuser& driver = UseDriver(sim::kRoboFocusDriverProgId);
    vb::Clock::Instance().CallAfter(1000, [] {
        sim::FocuserDriver(sim::kRoboFocusDriverProgId)
            .faults.Throw("Position", sim::kErrDriver, "Port closed");
    });

    MoveFocuser(7000, false, false);

    EXPECT_EQ(driver.moves, std::vector<int32_t>{7000});
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_TRUE(Logged("Focuser link failed: Sub MoveFocuserTo"));
    EXPECT_EQ(main.stopPresses, 0);
}

// ---- Reports
// ---------------------------------------------------------------------------------------

TEST_F(FocuserTest, MoveErrorsAreReportedInTheirThreeForms) {
    struct Case {
        const char* what;
        bool noDriver;
        int32_t number;
        QString log, popup;
    };
    // The three forms: a missing object gives the link-failure message, the driver's own error
    // number gives the short "ASCOM Focuser" form, and any other number gives the source, number
    // and routine.
    const Case cases[] = {
        {"no object", true, 0, "Focuser link failed: Sub MoveFocuserTo",
         "Focuser link failed" + kCrLf + "Check System tab"},
        {"driver's own error", false, sim::kErrDriver, "ASCOM Focuser: Motor jammed",
         "ASCOM Focuser" + kCrLf + "Motor jammed"},
        {"other error", false, 5,
         "FocusSim.Focuser Error 5: Motor jammed" + kCrLf + "modComponents Sub MoveFocuserTo",
         "FocusSim.Focuser Error 5: Motor jammed" + kCrLf + "modComponents Sub MoveFocuserTo"},
    };
    // Every error pop-up here must last the configured message time of 7 seconds.
    services.messageTime = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ResetObservatory(World());
        services.log.clear();
        services.popups.clear();
        services.popupSeconds.clear();
        // The control program's travel needs no object; its move does.
        if (c.noDriver) {
            UseRoboFocusControl();
            // The travel check still reads the program's window, but the move then finds no
            // object.
            objRoboFocus.reset();
        } else {
            UseDriver(sim::kFocusSimProgId);
            sim::FocuserDriver(sim::kFocusSimProgId).faults.Throw("Move", c.number, "Motor jammed");
        }
        boolOperationFailed = false;

        // MoveFocuserTo is called directly, so the error reporting is tested with nothing else in
        // between.
        MoveFocuserTo(6000, false, false);

        EXPECT_TRUE(boolOperationFailed);
        EXPECT_TRUE(Logged(c.log)) << services.log.join(" | ").toStdString();
        EXPECT_TRUE(services.popups.contains(c.popup));
        EXPECT_EQ(services.popupSeconds.last(), 7);
    }
}

// Each failed query answers 0 or false. The maximum queries log the full error with number and
// routine, even for the driver's own error number, while IsMoving and Position use the short
// "ASCOM Focuser" form.
TEST_F(FocuserTest, QueriesReportAndAnswerTheirNeutralValue) {
    UseDriver(sim::kFocusSimProgId);
    auto& faults = sim::FocuserDriver(sim::kFocusSimProgId).faults;
    faults.Throw("MaxStep", 5, "Bad step");
    faults.Throw("MaxIncrement", sim::kErrDriver, "No increment");
    faults.Throw("IsMoving", sim::kErrDriver, "Busy line");
    faults.Throw("Position", sim::kErrDriver, "No position");

    EXPECT_EQ(GetFocuserMaxTravel(), 0);
    EXPECT_EQ(services.log.last(),
              "Error 5: Bad step" + kCrLf + "modUtility Function GetFocuserMaxTravel");
    // The driver's own error is no special case here.
    EXPECT_EQ(GetFocuserMaxIncrement(), 0);
    EXPECT_EQ(services.log.last(), "FocusSim.Focuser Error -2147352567: No increment" + kCrLf +
                                       "modUtility Function GetFocuserMaxIncrement");
    // The move state query reports at rest when its read fails.
    EXPECT_FALSE(FocuserIsMoving());
    EXPECT_EQ(services.log.last(), "ASCOM Focuser: Busy line");
    EXPECT_EQ(GetFocuserPosition(), 0);
    EXPECT_EQ(services.log.last(), "ASCOM Focuser: No position");

    // In simulation mode a lost link reads as position 0 without a word.
    boolSimulationMode = true;
    services.log.clear();
    // With simulation mode on, a failed position read gives 0 and logs nothing.
    EXPECT_EQ(GetFocuserPosition(), 0);
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(FocuserTest, WithoutADriverTheFocuserCountsAsAbsoluteAndAtRest) {
    // Only the ProgID is set and no driver object is linked. The queries fall back to absolute, at
    // rest and zero travel, and the maximum read logs a link failure.
    strFocuserProgID = sim::kFocusSimProgId;
    EXPECT_TRUE(FocuserIsAbsolute());
    EXPECT_FALSE(FocuserIsMoving());
    EXPECT_EQ(GetFocuserMinTravel(), 0);
    EXPECT_EQ(GetFocuserMaxTravel(), 0);
    EXPECT_EQ(services.log.last(), "Focuser link failed: Sub GetFocuserMaxTravel");
    // In simulation mode the position box is the focuser.
    boolSimulationMode = true;
    main.txtFocuserPosition->SetText("1234");
    // In simulation mode the maximum is 7000, the position is read from the text box, and the
    // centre is half of 7000.
    EXPECT_EQ(GetFocuserMaxTravel(), 7000);
    EXPECT_EQ(GetFocuserPosition(), 1234);
    EXPECT_EQ(GetFocuserCenterPosition(), 3500);
}

}  // namespace
