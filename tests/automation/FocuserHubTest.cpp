// The focuser hub in-process and in virtual time: every member over the focuser kinds, the
// link and compensation assignments, the moves posted to the request window, and the Optec
// TCF bracket closed after every call.

#include <memory>

#include "automation/FocusControlResults.h"
#include "automation/FocuserHub.h"
#include "platform/ascom/DriverError.h"
#include "platform/ascom/RoboFocus.h"
#include "tests/automation/FocusControlFixture.h"
#include "tests/support/TestClock.h"

using namespace automation;
using namespace focuscontroltest;
using vb::Form;

namespace {

// A driver whose answers a case sets.
class StubFocuser : public ascom::IFocuser {
  public:
    bool linked = false, linkable = true, unlinkable = true, haltRaises = false;
    bool absolute = true, tempCompAvailable = false, tempComp = false;
    int switchOns = 0;
    bool Link() override { return linked; }
    void SetLink(bool v) override {
        switchOns += v;
        if (v ? linkable : unlinkable) linked = v;
    }
    bool Absolute() override { return absolute; }
    bool IsMoving() override { return false; }
    int32_t MaxIncrement() override { return 100; }
    int32_t MaxStep() override { return 10000; }
    int32_t Position() override { return 1234; }
    double StepSize() override { return 2.5; }
    bool TempComp() override { return tempComp; }
    void SetTempComp(bool v) override { tempComp = v; }
    bool TempCompAvailable() override { return tempCompAvailable; }
    double Temperature() override { return 7.5; }
    void Halt() override {
        if (haltRaises) throw vb::VbError(ascom::kErrDriverException, "Stub.Focuser", "no halt");
    }
    void Move(int32_t) override {}
    void SetupDialog() override {}
};

class FocuserHub : public FocusControlWithFocuser {
  protected:
    StubFocuser& UseStub() {
        auto stub = std::make_shared<StubFocuser>();
        strFocuserProgID = "Stub.Focuser";
        objFocuserDriver = stub;
        boolFocuserConnected = true;
        return *stub;
    }
    void UseRoboFocusControl() {
        strFocuserProgID = kRoboFocusProgId;
        services.settings["UseMaxImRoboFocusDriver"] = "False";
        objRoboFocus = vb::CreateObject<ascom::IRoboFocusControl>(ascom::kRoboFocusControlProgId);
        AdvanceSeconds(2);
        objRoboFocus->actOpenComm();
        boolFocuserConnected = true;
    }
    static double NowSeconds() { return vb::Clock::Instance().NowMs() / 1000; }
    // Lets clock time pass until the hub reports the focuser stopped (at most a minute).
    static bool WaitForStop() {
        for (int i = 0; i < 600 && focuserhub::IsMoving(); ++i) AdvanceSeconds(0.1);
        return !focuserhub::IsMoving();
    }
};

TEST_F(FocuserHub, TheRoboFocusControlProgramAnswersForItself) {
    UseRoboFocusControl();
    EXPECT_TRUE(focuserhub::Absolute());
    EXPECT_FALSE(focuserhub::TempCompAvailable());
    EXPECT_FALSE(focuserhub::TempComp());
    EXPECT_EQ(ErrorOf([] { focuserhub::StepSize(); }), kErrStepSizeUnknown);
    EXPECT_EQ(ErrorOf([] { focuserhub::SetTempComp(true); }), kErrTempCompNotAvailable);
    EXPECT_EQ(ErrorOf([] { focuserhub::SetTempComp(false); }), 0u);
    EXPECT_EQ(focuserhub::MaxStep(), objRoboFocus->getMaxTravel());
    EXPECT_EQ(focuserhub::GetFocuserID(), kRoboFocusProgId);
    // A move takes the value as the position.
    focuserhub::Move(2500);
    EXPECT_EQ(lngFocuserMoveTarget, 2500);
}

TEST_F(FocuserHub, TheAscomDriversAnswersPassThroughAndItsErrorsAreTheHubs) {
    StubFocuser& stub = UseStub();
    stub.linked = true;
    EXPECT_TRUE(focuserhub::Absolute());
    EXPECT_FLOAT_EQ(focuserhub::StepSize(), 2.5f);
    EXPECT_EQ(focuserhub::MaxIncrement(), 100);
    EXPECT_EQ(focuserhub::MaxStep(), 10000);
    EXPECT_EQ(focuserhub::Position(), 1234);
    EXPECT_FLOAT_EQ(focuserhub::Temperature(), 7.5f);
    EXPECT_TRUE(focuserhub::Link());
    // Compensation that the focuser lacks: True refused and nothing noted, False taken.
    boolClientTempCompOn = false;
    EXPECT_EQ(ErrorOf([] { focuserhub::SetTempComp(true); }), kErrTempCompNotAvailable);
    EXPECT_FALSE(boolClientTempCompOn);
    EXPECT_FALSE(stub.tempComp);
    EXPECT_EQ(ErrorOf([] { focuserhub::SetTempComp(false); }), 0u);
    stub.tempCompAvailable = true;
    focuserhub::SetTempComp(true);
    EXPECT_TRUE(boolClientTempCompOn);
    EXPECT_TRUE(focuserhub::TempComp());
    // Halt of a driver that cannot.
    EXPECT_EQ(ErrorOf([] { focuserhub::Halt(); }), 0u);
    stub.haltRaises = true;
    EXPECT_EQ(ErrorOf([] { focuserhub::Halt(); }), kErrHaltNotSupported);
    // A driver's own error reaches the client with its number.
    objFocuserDriver.reset();
    EXPECT_EQ(ErrorOf([] { focuserhub::Absolute(); }), uint32_t(vb::kErrObjectNotSet));
}

TEST_F(FocuserHub, LinkTriesThreeTimesAndReportsALinkThatWillNotChange) {
    struct Row {
        const char* what;
        bool value, linkable, unlinkable;
        uint32_t error;
        int switchOns;
        int waitedMs;
    } rows[] = {
        {"links at once", true, true, true, 0, 1, 100},
        {"never links", true, false, true, kErrLinkFailed, -1, 300},
        {"will not unlink", false, true, false, kErrLinkDidNotTerminate, 0, 0},
        {"unlinks", false, true, true, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StubFocuser& stub = UseStub();
        stub.linked = !row.value;
        stub.linkable = row.linkable;
        stub.unlinkable = row.unlinkable;
        boolFocuserMovePending = true;
        const double before = vb::Clock::Instance().NowMs();
        EXPECT_EQ(ErrorOf([&] { focuserhub::SetLink(row.value); }), row.error);
        EXPECT_EQ(kvtest::MsSince(before), row.waitedMs);
        if (row.switchOns >= 0) {
            EXPECT_EQ(stub.switchOns, row.switchOns);
        }
        // Every assignment forgets a pending move.
        EXPECT_FALSE(boolFocuserMovePending);
    }
}

TEST_F(FocuserHub, MovesArePostedAndStartOnlyAfterTheCall) {
    UseFocuser(sim::kFocusSimProgId);
    const double start = MotorAt();
    focuserhub::Move(500);
    EXPECT_EQ(lngFocuserMoveTarget, 500);
    EXPECT_TRUE(focuserhub::IsMoving());
    EXPECT_TRUE(boolFocuserMovePending);  // nothing started inside the call
    EXPECT_NEAR(MotorAt(), start, 0.5);
    vb::DoEvents();  // Start Move, which posts the watcher
    EXPECT_FALSE(boolFocuserMovePending);
    vb::DoEvents();  // the watcher, to the move's end
    EXPECT_NEAR(MotorAt(), 500, 0.5);
    EXPECT_FALSE(focuserhub::IsMoving());
    EXPECT_EQ(focuserhub::Position(), 500);

    // Link False forgets a move not yet started.
    focuserhub::Move(700);
    focuserhub::SetLink(false);
    EXPECT_FALSE(boolFocuserMovePending);

    // Refused while an operation runs: nothing posted, the Stop just pressed kept.
    FocuserCommPortLink(true);
    Red(Form<frmMain>().cmdExpose2);
    services.stop = true;
    EXPECT_EQ(ErrorOf([] { focuserhub::Move(900); }), kErrBusy);
    EXPECT_FALSE(boolFocuserMovePending);
    vb::DoEvents();
    EXPECT_TRUE(services.stop);
    Form<frmMain>().cmdExpose2->SetBackColor(vb::vbButtonFace);
}

TEST_F(FocuserHub, AShutDownDuringAWatchedMoveLeavesTheWindowsClosed) {
    UseFocuser(sim::kFocusSimProgId);
    focuserhub::Move(500);
    vb::DoEvents();  // Start Move, which posts the watcher
    // The last client's release, served inside the watcher's wait, shuts the program down:
    // the windows are unloaded and the focuser objects released.
    bool shutDown = false;
    vb::Clock::Instance().CallAfter(500, [&shutDown] {
        shutDown = true;
        Form<frmMain>().boolUnloading = true;
        vb::Forms::UnloadAll();
        Form<frmMain>().boolUnloading = false;
        objFocuserDriver.reset();
    });
    const qsizetype logged = services.log.size();
    vb::DoEvents();  // the watcher
    ASSERT_TRUE(shutDown);
    EXPECT_FALSE(vb::Forms::IsLoaded("frmMain"));  // a second load would end the process
    EXPECT_EQ(services.log.size(), logged) << services.log.join("\n").toStdString();
}

TEST_F(FocuserHub, ARelativeFocuserMovesFromThePositionTheProgramKeeps) {
    StubFocuser& stub = UseStub();
    stub.absolute = false;
    lngRelativeFocuserPosition = 1000;
    focuserhub::Move(-200);
    EXPECT_EQ(lngFocuserMoveTarget, 800);
    boolFocuserMovePending = false;
    lngRelativeFocuserPosition = INT32_MAX - 10;
    EXPECT_EQ(ErrorOf([] { focuserhub::Move(100); }), uint32_t(vb::kErrOverflow));
    EXPECT_FALSE(boolFocuserMovePending);
    EXPECT_EQ(lngFocuserMoveTarget, 800);
}

TEST_F(FocuserHub, TheOptecTcfsBracketIsClosedAfterEveryCallErrorsIncluded) {
    UseFocuser(sim::kOptecTcfProgId);
    // The temperature is the one the main window shows: read by the focuser procedures,
    // "N/A" while the TCF has none.
    vb::VbTextBox& shown = *Form<frmMain>().txtTemperature;
    sim::World::Instance().SetTemperatureC(12.46);
    GetFocuserTemperature();
    EXPECT_EQ(shown.Text(), "12.5");
    EXPECT_FLOAT_EQ(focuserhub::Temperature(), 12.5f);
    sim::FocuserDriver(sim::kOptecTcfProgId).temperatureMissing = true;
    GetFocuserTemperature();
    EXPECT_EQ(shown.Text(), "N/A");
    EXPECT_EQ(ErrorOf([] { focuserhub::Temperature(); }), kErrTemperatureNotAvailable);
    shown.SetText("");
    EXPECT_EQ(ErrorOf([] { focuserhub::Temperature(); }), kErrTemperatureNotAvailable);
    sim::FocuserDriver(sim::kOptecTcfProgId).temperatureMissing = false;
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"Absolute", [] { focuserhub::Absolute(); }},
        {"Link", [] { focuserhub::Link(); }},
        {"TempComp", [] { focuserhub::TempComp(); }},
        {"TempCompAvailable", [] { focuserhub::TempCompAvailable(); }},
        {"Link True", [] { focuserhub::SetLink(true); }},
        {"TempComp False", [] { focuserhub::SetTempComp(false); }},
        {"a failing read",
         [] {
             sim::FocuserDriver(sim::kOptecTcfProgId)
                 .faults.Throw("Absolute", sim::kErrDriver, "no answer", 1);
             focuserhub::Absolute();
         }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        ErrorOf(call);
        EXPECT_FALSE(boolTCFTempCompOff);
        EXPECT_TRUE(sim::Tcf().On());
    }
    // Reading Link of a connected TCF whose link is off switches it on inside the bracket.
    objFocuserDriver->SetLink(false);
    EXPECT_TRUE(focuserhub::Link());
}

TEST_F(FocuserHub, WaitForSecLetsOtherCallsBeServedAndSetupDialogDoesNothing) {
    UseStub();
    int served = 0;
    vb::Clock::Instance().CallAfter(2000, [&] {
        focuserhub::Position();
        ++served;
    });
    const double before = NowSeconds();
    double answeredAfter = -1;
    focuserhub::WaitForSec(5, [&] { answeredAfter = NowSeconds() - before; });
    AdvanceSeconds(10);
    EXPECT_NEAR(answeredAfter, 5, 0.01);
    EXPECT_EQ(served, 1);
    focuserhub::SetupDialog();
}

// A client's wait served inside a running operation's wait: the operation goes on at its own
// time, and the client is answered at its.
TEST_F(FocuserHub, AClientsWaitDoesNotHoldUpAnOperationWhoseWaitServedIt) {
    UseStub();
    const double before = NowSeconds();
    double answeredAfter = -1;
    vb::Clock::Instance().CallAfter(
        500, [&] { focuserhub::WaitForSec(30, [&] { answeredAfter = NowSeconds() - before; }); });
    vb::WaitMilliseconds(2000);  // the operation's wait
    EXPECT_NEAR(NowSeconds() - before, 2, 0.01);
    EXPECT_LT(answeredAfter, 0);
    AdvanceSeconds(40);
    EXPECT_NEAR(answeredAfter, 30.5, 0.01);
    // A time that is no wait is answered when the clock is next served, without its moving.
    bool answered = false;
    const double now = NowSeconds();
    focuserhub::WaitForSec(-3, [&] { answered = true; });
    EXPECT_FALSE(answered);
    AdvanceSeconds(0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(NowSeconds(), now);
}

TEST_F(FocuserHub, APositionThatCannotBeReadIsAnErrorNotZero) {
    UseFocuser(sim::kFocusSimProgId);
    sim::FocuserDriver(sim::kFocusSimProgId).faults.Throw("Position", sim::kErrDriver, "no answer");
    EXPECT_EQ(ErrorOf([] { focuserhub::Position(); }), uint32_t(sim::kErrDriver));
    EXPECT_EQ(ErrorOf([] { focuscontrol::Position(); }), uint32_t(sim::kErrDriver));
    sim::FocuserDriver(sim::kFocusSimProgId).faults.ClearAll();
    EXPECT_EQ(focuserhub::Position(), 5000);
    // With no focuser object at all.
    objFocuserDriver.reset();
    EXPECT_EQ(ErrorOf([] { focuserhub::Position(); }), uint32_t(vb::kErrObjectNotSet));
}

// What drives the focuser, and whether a move or an unlink is let through meanwhile. Each move
// starts from 2000 towards 6000; the other call comes 1 s into it.
TEST_F(FocuserHub, AMoveOrAnUnlinkWhileAnotherMoveOrAnOperationDrivesTheFocuserIsBusy) {
    enum Outer { kClientMoveAsyc, kHubMove, kFocusRun, kFocusAsyncPending };
    struct Row {
        const char* what;
        Outer outer;
        std::function<void()> call;
        uint32_t error;
    };
    const Row rows[] = {
        {"a hub move during a client's MoveAsyc", kClientMoveAsyc, [] { focuserhub::Move(3000); },
         kErrBusy},
        {"a client's MoveAsyc during a hub move", kHubMove, [] { focuscontrol::MoveAsyc(3000); },
         kErrBusy},
        {"a client's Move during a hub move: logged, not made", kHubMove,
         [] { focuscontrol::Move(3000); }, 0},
        {"a second hub move during a hub move", kHubMove, [] { focuserhub::Move(3000); }, kErrBusy},
        {"an unlink during a client's MoveAsyc", kClientMoveAsyc,
         [] { focuserhub::SetLink(false); }, kErrBusy},
        {"an unlink during a hub move", kHubMove, [] { focuserhub::SetLink(false); }, kErrBusy},
        {"an unlink during a focus run", kFocusRun, [] { focuserhub::SetLink(false); }, kErrBusy},
        {"a hub move during a focus run", kFocusRun, [] { focuserhub::Move(3000); }, kErrBusy},
        {"an unlink while a FocusAsync waits to begin", kFocusAsyncPending,
         [] { focuserhub::SetLink(false); }, kErrBusy},
        {"a hub move while a FocusAsync waits to begin", kFocusAsyncPending,
         [] { focuserhub::Move(3000); }, kErrBusy},
        {"a client's MoveAsyc while a FocusAsync waits to begin", kFocusAsyncPending,
         [] { focuscontrol::MoveAsyc(3000); }, kErrBusy},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        UseFocuser(sim::kFocusSimProgId);
        focuscontrol::Move(2000);
        ASSERT_NEAR(MotorAt(), 2000, 0.5);
        uint32_t error = 1;
        vb::Clock::Instance().CallAfter(1000, [&] { error = ErrorOf(row.call); });
        switch (row.outer) {
            case kClientMoveAsyc:
                EXPECT_TRUE(focuscontrol::MoveAsyc(6000));
                EXPECT_EQ(focuscontrol::MoveAsycStatus(), 1);
                break;
            case kHubMove:
                focuserhub::Move(6000);
                vb::DoEvents();  // Start Move
                vb::DoEvents();  // the watcher, to the move's end
                break;
            case kFocusRun:
                Red(Form<frmMain>().cmdExpose2);
                AdvanceSeconds(2);
                Form<frmMain>().cmdExpose2->SetBackColor(vb::vbButtonFace);
                break;
            case kFocusAsyncPending:
                boolFocusAsyncIsStartingToken = true;
                AdvanceSeconds(2);
                boolFocusAsyncIsStartingToken = false;
                break;
        }
        EXPECT_EQ(error, row.error);
        vb::DoEvents();  // anything the call posted
        vb::DoEvents();
        EXPECT_TRUE(FocuserCommPortLink());
        EXPECT_NEAR(MotorAt(), row.outer == kClientMoveAsyc || row.outer == kHubMove ? 6000 : 2000,
                    0.5);
    }
    EXPECT_TRUE(Logged("FocusControl.Move to 3000 not made: the focuser is in use"));
}

// Every FocusControl start is refused while a hub move waits to start or drives the focuser:
// the operation would begin on a moving focuser. Once the move has ended it goes through.
TEST_F(FocuserHub, EveryFocusControlStartIsBusyWhileAHubMoveWaitsOrRuns) {
    struct Row {
        const char* start;
        std::function<bool()> call;
        const char* button;
    };
    const Row rows[] = {
        {"Focus", focuscontrol::Focus, "cmdExpose2"},
        {"FocusAtStarCenter", focuscontrol::FocusAtStarCenter, "cmdSelectAndFocus"},
        {"FindStar", focuscontrol::FindStar, "cmdFindStar"},
        {"SingleExpose", focuscontrol::SingleExpose, "cmdSingleExpose"},
        {"FocusAsync", focuscontrol::FocusAsync, "cmdExpose2"},
        {"FocusAtStarCenterAsync", focuscontrol::FocusAtStarCenterAsync, "cmdSelectAndFocus"},
        {"FindStarAsync", focuscontrol::FindStarAsync, "cmdFindStar"},
        {"SingleExposeAsync", focuscontrol::SingleExposeAsync, "cmdSingleExpose"},
        {"AcquireStar", focuscontrol::AcquireStar, "cmdAcquireStar"},
        {"AcquireStarAsync", focuscontrol::AcquireStarAsync, "cmdAcquireStar"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start);
        TearDown();
        SetUp();
        UseFocuser(sim::kFocusSimProgId);
        focuscontrol::Move(2000);
        ASSERT_NEAR(MotorAt(), 2000, 0.5);
        const auto start = [&row] { return ErrorOf([&row] { row.call(); }); };
        pressed.clear();
        focuserhub::Move(6000);
        EXPECT_EQ(start(), kErrBusy) << "while the move waits to start";
        bool moving = false;
        uint32_t whileMoving = 0;
        vb::Clock::Instance().CallAfter(1000, [&] {
            moving = objFocuserDriver->IsMoving();
            whileMoving = start();
        });
        vb::DoEvents();  // Start Move
        vb::DoEvents();  // the watcher, to the move's end
        EXPECT_TRUE(moving);
        EXPECT_EQ(whileMoving, kErrBusy) << "while the focuser moves";
        EXPECT_NEAR(MotorAt(), 6000, 0.5);
        EXPECT_TRUE(pressed.isEmpty());
        EXPECT_EQ(start(), 0u);
        vb::DoEvents();  // a posted request
        EXPECT_EQ(pressed, QStringList{row.button});
    }
}

TEST_F(FocuserHub, AClientMoveThatDidNotReachItsPositionIsNoSuccess) {
    UseFocuser(sim::kFocusSimProgId);
    EXPECT_TRUE(focuscontrol::MoveAsyc(2000));
    EXPECT_EQ(focuscontrol::MoveAsycStatus(), 1);
    sim::FocuserDriver(sim::kFocusSimProgId).faults.Throw("Move", sim::kErrDriver, "jammed");
    EXPECT_FALSE(focuscontrol::MoveAsyc(3000));
    EXPECT_EQ(focuscontrol::MoveAsycStatus(), 0);
    EXPECT_NEAR(MotorAt(), 2000, 0.5);
    sim::FocuserDriver(sim::kFocusSimProgId).faults.ClearAll();
    // Moved elsewhere under the client's move (by another program sharing the driver).
    vb::Clock::Instance().CallAfter(500, [] { objFocuserDriver->Move(2500); });
    EXPECT_FALSE(focuscontrol::MoveAsyc(4000));
    EXPECT_EQ(focuscontrol::MoveAsycStatus(), 0);
    EXPECT_TRUE(focuscontrol::MoveAsyc(4000));
    EXPECT_EQ(focuscontrol::MoveAsycStatus(), 1);
}

}  // namespace
