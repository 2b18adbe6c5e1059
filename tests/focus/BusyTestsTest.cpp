// The busy tests and the start watchdogs of the asynchronous Focus and FocusAtStarCenter
// requests, on the driven clock.

#include "focus/modBusyTests.h"
#include "platform/vb/Colors.h"
#include "tests/focus/FocusFixture.h"

namespace focustest {
namespace {

class BusyTest : public FocusWindowTest {
  protected:
    void SetUp() override {
        FocusWindowTest::SetUp();
        Main().Show();
        InstallStartWatchdogs(Main());
    }
    // The automation request: set the token and call the manager, as FocusAsync does.
    void RequestFocusAsync() {
        boolFocusAsyncIsStartingToken = true;
        ManageFocusAsyncIsStartingToken();
    }
    vb::VbTimer* Timer(const char* name) { return vb::FindControl<vb::VbTimer>(&Main(), name); }
};

TEST_F(BusyTest, WhoPressedTheCommand) {
    struct Case {
        const char* name;
        bool vcurveRunning;
        bool findBusy, selectBusy;
        bool expose, find, focus;
    };
    const Case cases[] = {
        {"nothing running", false, false, false, true, true, true},
        {"V-curve run in progress", true, false, false, false, false, false},
        {"Expose pressed by Find", false, true, false, false, true, true},
        {"Focus pressed by Select", false, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        boolVCurveRunning = c.vcurveRunning;
        Main().cmdFindStar->SetBackColor(c.findBusy ? vb::kBusyColor : vb::vbButtonFace);
        Main().cmdSelectAndFocus->SetBackColor(c.selectBusy ? vb::kBusyColor : vb::vbButtonFace);
        EXPECT_EQ(ExposeButtonWasClicked(), c.expose) << c.name;
        EXPECT_EQ(FindButtonWasClicked(), c.find) << c.name;
        EXPECT_EQ(FocusButtonWasClicked(), c.focus) << c.name;
    }
    // Any colour but the exact button face counts as busy.
    Main().cmdSelectAndFocus->SetBackColor(0xC0C0C0);
    EXPECT_FALSE(FocusButtonWasClicked());
}

TEST_F(BusyTest, UnservedStartFiresAfterThirtySeconds) {
    RequestFocusAsync();
    AdvanceSeconds(29.9);
    EXPECT_TRUE(boolFocusAsyncIsStartingToken);
    EXPECT_FALSE(boolInternalError);
    ManageFocusAsyncIsStartingToken();  // a status poll does not re-arm the running count
    AdvanceSeconds(0.2);
    EXPECT_FALSE(boolFocusAsyncIsStartingToken);
    EXPECT_TRUE(boolInternalError);
    EXPECT_EQ(LogCount("FocusAsync failed to get Posted Start Message"), 1);
    EXPECT_FALSE(Timer("tmrFocusAsyncIsStartingToken")->Enabled());
    AdvanceSeconds(60);
    EXPECT_EQ(LogCount("FocusAsync failed to get Posted Start Message"), 1);
}

TEST_F(BusyTest, StartedRequestNeverFires) {
    // The run starts: it clears the token and disarms the watchdog.
    RequestFocusAsync();
    AdvanceSeconds(5);
    boolFocusAsyncIsStartingToken = false;
    DisarmFocusAsyncWatchdog();
    AdvanceSeconds(60);
    EXPECT_FALSE(boolInternalError);
    EXPECT_TRUE(services.log.isEmpty());

    // A token cleared another way (a new client object) with no poll afterwards: the
    // watchdog fires but finds nothing to report.
    RequestFocusAsync();
    AdvanceSeconds(5);
    boolFocusAsyncIsStartingToken = false;
    AdvanceSeconds(30);
    EXPECT_FALSE(boolInternalError);
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_FALSE(Timer("tmrFocusAsyncIsStartingToken")->Enabled());

    // A second request after the first was served arms the watchdog afresh.
    RequestFocusAsync();
    EXPECT_TRUE(Timer("tmrFocusAsyncIsStartingToken")->Enabled());
    AdvanceSeconds(31);
    EXPECT_TRUE(boolInternalError);
}

TEST_F(BusyTest, FocusAtStarCenterHasItsOwnWatchdog) {
    boolFocusAtStarCenterAsyncIsStartingToken = true;
    ManageFocusAtStarCenterAsyncIsStartingToken();
    EXPECT_FALSE(Timer("tmrFocusAsyncIsStartingToken")->Enabled());
    AdvanceSeconds(30.1);
    EXPECT_FALSE(boolFocusAtStarCenterAsyncIsStartingToken);
    EXPECT_EQ(services.log,
              QStringList{"FocusAtStarCenterAsync failed to get Posted Start Message"});
    // A poll that sees the token clear disarms.
    boolFocusAtStarCenterAsyncIsStartingToken = true;
    ManageFocusAtStarCenterAsyncIsStartingToken();
    boolFocusAtStarCenterAsyncIsStartingToken = false;
    ManageFocusAtStarCenterAsyncIsStartingToken();
    EXPECT_FALSE(Timer("tmrFocusAtStarCenterAsyncIsStartingToken")->Enabled());
}

}  // namespace
}  // namespace focustest
