// Brindlecourt's telescope link and telescope window, against a scripted driver on virtual
// time: the declination re-reads, the slew trials and the bounded, stoppable slew wait, the
// sidereal time and site fall-backs, the simulator flag and the polling tick.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <cmath>
#include <deque>
#include <optional>

#include "common/modUtility.h"
#include "platform/ascom/Astro32.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Telescope.h"
#include "platform/ascom/Util.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "polaralign/frmTelescope.h"
#include "polaralign/modComponentsTelescope.h"
#include "tests/polaralign/BrindlecourtFixture.h"

namespace {

namespace bc = brindlecourt;

// The ProgID that Connect uses by default. SetUp registers it together with the simulator's
// ProgID, and both hand out the same scripted instance.
constexpr const char* kScriptedProgId = "Scripted.Telescope";

// A telescope driver that answers from a script and counts what it was asked.
class ScriptedTelescope : public ascom::ITelescope {
  public:
    // Connected reads this flag and SetConnected writes it, so a test can drop the link behind the
    // program's back by clearing it.
    bool connected = false;
    // Declination pops the front only while more than one answer is left. So {-95, 30} answers -95
    // once and then 30 on every later read, and a one-element script answers the same value
    // forever.
    std::deque<double> decs{45};  // successive Declination answers; the last one repeats
    int decReads = 0;
    // A refused start still counts in slewStarts. It raises the driver exception before
    // slewingLeft is set, so a refused trial leaves no slew running.
    int refusals = 0;  // SlewToCoordinatesAsync refuses this many times first
    int slewStarts = 0;
    // Each accepted start copies this into slewingLeft. Slewing counts that down to zero and then
    // reads False. A value of -1 is never decremented, so Slewing stays True until AbortSlew
    // clears it.
    int slewingPolls = 2;  // Slewing reads True this many times after a start; -1: forever
    int slewingLeft = 0;
    int aborts = 0;
    // An empty optional makes the matching property raise "Property not implemented". A test can
    // therefore switch between a driver that reports the value and one that does not.
    std::optional<double> siderealTime, latitude, longitude;

    ascom::NullableBool Connected() override { return connected; }
    void SetConnected(bool v) override { connected = v; }
    std::string Name() override { return "Scripted mount"; }
    std::string Description() override { return "Scripted mount"; }
    std::string DriverInfo() override { return ""; }
    double RightAscension() override { return 25.5; }
    double Declination() override {
        ++decReads;
        const double d = decs.front();
        if (decs.size() > 1) decs.pop_front();
        return d;
    }
    double SiderealTime() override { return Answer(siderealTime); }
    int32_t SideOfPier() override { return ascom::kPierUnknown; }
    double SiteLatitude() override { return Answer(latitude); }
    void SetSiteLatitude(double) override {}
    double SiteLongitude() override { return Answer(longitude); }
    void SetSiteLongitude(double) override {}
    double SiteElevation() override { return 0; }
    void SetSiteElevation(double) override {}
    bool CanSlew() override { return true; }
    bool CanSlewAsync() override { return true; }
    bool CanSync() override { return true; }
    void SlewToCoordinatesAsync(double, double) override {
        ++slewStarts;
        if (refusals > 0) {
            --refusals;
            vb::Raise(ascom::kErrDriverException, "Scripted", "Slew refused");
        }
        slewingLeft = slewingPolls;
    }
    // The synchronous slew shares the async path, so it also counts starts and honours refusals.
    void SlewToCoordinates(double ra, double dec) override { SlewToCoordinatesAsync(ra, dec); }
    ascom::NullableBool Slewing() override {
        if (slewingLeft == 0) return false;
        if (slewingLeft > 0) --slewingLeft;
        return true;
    }
    void AbortSlew() override {
        ++aborts;
        slewingLeft = 0;
    }
    void SyncToCoordinates(double, double) override {}
    bool Tracking() override { return true; }
    void SetTracking(bool) override {}
    ascom::NullableBool CanPark() override { return false; }
    ascom::NullableBool CanUnpark() override { return false; }
    bool AtPark() override { return false; }
    void Park() override {}
    void Unpark() override {}
    void SetupDialog() override {}

  private:
    // For an empty optional this raises a driver exception instead of returning, which is how a
    // property a driver leaves unimplemented behaves here.
    static double Answer(const std::optional<double>& v) {
        if (!v) vb::Raise(ascom::kErrDriverException, "Scripted", "Property not implemented");
        return *v;
    }
};

class TelescopeLink : public bctest::BrindlecourtTest {
  protected:
    void SetUp() override {
        BrindlecourtTest::SetUp();
        bctest::InstallAscomPlatform();
        // There is one instance per test. The factory lambdas capture a copy of the shared
        // pointer, so whichever ProgID the program creates, the test scripts and inspects the same
        // object.
        scope = std::make_shared<ScriptedTelescope>();
        auto made = scope;
        for (const char* id : {kScriptedProgId, bc::kSimulatorTelescopeProgId})
            vb::ComponentFactory::Instance().Register(id, [made] { return made; });
    }
    // The scripted driver, created and connected as the program does.
    void Connect(const char* progId = kScriptedProgId) {
        // LoadTelescope creates the driver from this global, so it must be set before the call.
        strTelescopeProgID = progId;
        bc::LoadTelescope();
        ASSERT_TRUE(TelescopeIsConnected());
    }
    // The virtual clock's milliseconds as seconds. The waits advance the clock, so elapsed times
    // can be compared exactly or within small tolerances.
    static double NowSeconds() { return vb::Clock::Instance().NowMs() / 1000; }
    // Counts exact log lines, so a message logged twice or with other wording fails the count.
    int Count(const QString& line) const { return int(LogMessages().count(line)); }

    std::shared_ptr<ScriptedTelescope> scope;
};

TEST_F(TelescopeLink, DecIsReadAgainWhileOutOfRange) {
    Connect();
    // The first read, -95, lies outside -90..90, so the value is read again. The second read, 30,
    // is accepted: two reads in all.
    scope->decs = {-95, 30};
    const bc::TelescopeReading twice = bc::GetTelescopeDec();
    EXPECT_TRUE(twice.ok);
    EXPECT_EQ(twice.value, 30);
    EXPECT_EQ(scope->decReads, 2);

    scope->decReads = 0;
    // A value that never becomes legal makes the reading give up after 12 reads. It reports not ok
    // with the -1000 marker and logs the illegal value once, not once per read.
    scope->decs = {95};
    const bc::TelescopeReading steady = bc::GetTelescopeDec();
    EXPECT_FALSE(steady.ok);
    EXPECT_EQ(steady.value, -1000);
    EXPECT_EQ(scope->decReads, 12);
    EXPECT_EQ(Count("Telescope Scripted mount returned illegal Dec value of: 95"), 1);

    // The ends of the range are legal.
    scope->decReads = 0;
    // -90 is accepted on the first read, so both ends of the range are inclusive.
    scope->decs = {-90};
    EXPECT_TRUE(bc::GetTelescopeDec().ok);
    EXPECT_EQ(scope->decReads, 1);
}

TEST_F(TelescopeLink, WithoutADriverReadsFailAndSayWhy) {
    // There was no Connect, so objTelescopeDriver is empty. Each reading fails and logs the name
    // of the function that failed.
    const bc::TelescopeReading dec = bc::GetTelescopeDec();
    EXPECT_FALSE(dec.ok);
    EXPECT_EQ(dec.value, -1000);
    EXPECT_EQ(Count("Telescope link failed: Function GetTelescopeDec"), 1);
    EXPECT_FALSE(bc::GetTelescopeRA().ok);
    EXPECT_EQ(Count("Telescope link failed: Function GetTelescopeRA"), 1);
}

TEST_F(TelescopeLink, ARefusedSlewIsTriedAgainThenStartedOnceMore) {
    Connect();
    // There are three refusals and then an acceptance. Trials 1 to 3 each log a failure and trial
    // 4 succeeds. Because a refusal happened, the slew is started once more directly, which makes
    // 5 starts. Each start resets slewingLeft to 4, so the wait afterwards sees 4 True polls.
    scope->refusals = 3;
    scope->slewingPolls = 4;
    const double start = NowSeconds();
    EXPECT_TRUE(bc::SlewToCoordinates(25, 40));
    for (int trial : {1, 2, 3})
        EXPECT_EQ(Count("Telescope Slew failed on Trial " + QString::number(trial)), 1) << trial;
    EXPECT_EQ(Count("Telescope Slew failed on Trial 4"), 0);
    EXPECT_EQ(scope->slewStarts, 5) << "three refusals, the accepted trial, the direct start";
    EXPECT_EQ(scope->aborts, 0);
    // Three waits of 3 s between trials, then 1 s for each Slewing poll that read True.
    EXPECT_NEAR(NowSeconds() - start, 9 + 4, 0.5);

    // Accepted at once: no direct start.
    scope->slewStarts = 0;
    // Accepted on the first trial, so only one start is made and no direct restart follows.
    EXPECT_TRUE(bc::SlewToCoordinates(1, 10));
    EXPECT_EQ(scope->slewStarts, 1);
}

TEST_F(TelescopeLink, StopAndTheBoundEndTheSlewWaitAndHaltTheMount) {
    Connect();
    // Slewing stays True, so only the stop request queued at 5 s or the time limit can end the
    // wait. Each of those endings sends exactly one AbortSlew.
    scope->slewingPolls = -1;  // never arrives
    vb::Clock::Instance().CallAfter(5000, [] { bc::boolStopRequested = true; });
    const double start = NowSeconds();
    EXPECT_FALSE(bc::SlewToCoordinates(3, 20));
    EXPECT_EQ(scope->aborts, 1);
    EXPECT_LT(NowSeconds() - start, 7);

    // The flag is cleared so the second attempt runs to the limit. It takes about
    // kSlewTimeLimitSeconds and logs the timeout once.
    bc::boolStopRequested = false;
    const double again = NowSeconds();
    EXPECT_FALSE(bc::SlewToCoordinates(3, 20));
    EXPECT_EQ(Count("Telescope slew timed out"), 1);
    EXPECT_EQ(scope->aborts, 2);
    EXPECT_NEAR(NowSeconds() - again, bc::kSlewTimeLimitSeconds, 1.5);
}

TEST_F(TelescopeLink, AbortSendsAbortSlewOnlyWhileSlewing) {
    Connect();
    // slewingLeft is still 0 after Connect, so Slewing reads False and no abort is sent.
    bc::AbortTelescopeSlew();
    EXPECT_EQ(scope->aborts, 0);
    // -1 keeps Slewing True, so this call does send AbortSlew.
    scope->slewingLeft = -1;
    bc::AbortTelescopeSlew();
    EXPECT_EQ(scope->aborts, 1);
}

TEST_F(TelescopeLink, SiderealTimeFromTheDriverElseFromTheStoredLongitude) {
    Connect();
    // A driver that reports sidereal time is taken as it is.
    scope->siderealTime = 7.25;
    EXPECT_EQ(bc::SiderealTime().value, 7.25);

    // At 2000 January 1 12h UTC the apparent sidereal time at Greenwich is 18h 41m 49.69s.
    vb::Clock::Instance().UseVirtualTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC));
    // The driver now raises on SiderealTime. The value is computed instead from the virtual clock
    // and the stored SiteLongitude.
    scope->siderealTime.reset();
    bc::SaveMainSetting("SiteLongitude", "0");
    const bc::TelescopeReading greenwich = bc::SiderealTime();
    ASSERT_TRUE(greenwich.ok);
    EXPECT_NEAR(greenwich.value * 3600, 18 * 3600 + 41 * 60 + 49.69, 1.0);
    // 15 degrees east is one hour of sidereal time later, since 15 / 15 = 1 h.
    bc::SaveMainSetting("SiteLongitude", "15");
    EXPECT_NEAR(bc::SiderealTime().value - greenwich.value, 1.0, 1e-6) << "15 degrees east";

    // Neither a driver's nor a stored longitude: nothing to go on.
    bc::DisconnectTelescope();
    // Disconnected and with no stored longitude, the result is not ok, its value is 0, and one
    // "Please set site longitude" line is logged.
    bc::SaveMainSetting("SiteLongitude", "");
    const bc::TelescopeReading none = bc::SiderealTime();
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.value, 0);
    EXPECT_EQ(Count("Please set site longitude"), 1);
}

TEST_F(TelescopeLink, SiteFromTheDriverElseStoredElseAFailure) {
    struct Case {
        const char* name;
        std::optional<double> driverLatitude;
        QString stored;
        bool ok;
        double value;
    };
    // Each case sets the driver's latitude, or none to make it raise, and the stored setting. The
    // driver's value wins when present. A stored "12,5" is read as 12.5, and an empty store fails.
    const Case cases[] = {
        {"the driver's site", 47.5, "10", true, 47.5},
        {"the stored site", std::nullopt, "-33.25", true, -33.25},
        {"a stored site with a decimal comma", std::nullopt, "12,5", true, 12.5},
        {"no site at all", std::nullopt, "", false, 0},
    };
    Connect();
    for (const auto& c : cases) {
        scope->latitude = c.driverLatitude;
        bc::SaveMainSetting("SiteLatitude", c.stored);
        const bc::TelescopeReading r = bc::SiteLatitude();
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.value, c.value) << c.name;
    }
    // Only the last case has no site at all, and it logs the request once.
    EXPECT_EQ(Count("Please set site latitude"), 1);
}

TEST_F(TelescopeLink, OnlyTheSimulatorTelescopeSetsTheSimulatorFlag) {
    // The scripted instance is also registered under the simulator's ProgID, so the flag follows
    // the chosen ProgID, not the driver object.
    Connect(bc::kSimulatorTelescopeProgId);
    EXPECT_TRUE(bc::boolSimulatorTelescope);
    bc::DisconnectTelescope();
    Connect(kScriptedProgId);
    EXPECT_FALSE(bc::boolSimulatorTelescope);
}

TEST_F(TelescopeLink, PollingTickFollowsTheLink) {
    auto& w = vb::Form<bc::frmTelescope>();
    w.txtTelescopeName->SetText("Scripted mount");
    Connect();

    struct Case {
        const char* name;
        bool connected, pending, driverPresent;
        QString status;
        bool connectEnabled, disconnectEnabled;
        bool driverAfter;
    };
    // Each case gives the link's state before a tick, then the expected status text, the button
    // states and whether objTelescopeDriver survives. Every tick leaves boolDisconnectPending
    // cleared.
    const Case cases[] = {
        {"connected", true, false, true, " Connected", false, true, true},
        // The disconnect leaves the buttons to the next tick.
        {"connected with a disconnect pending", true, true, true, " Not Connected", true, true,
         false},
        {"found disconnected", false, false, true, " Not Connected", true, false, false},
        {"no driver", false, false, false, " Not Connected", true, false, false},
    };
    for (const auto& c : cases) {
        // Cases with a driver hand back the same scripted instance. The others set the global to
        // null.
        objTelescopeDriver = c.driverPresent ? std::shared_ptr<ascom::ITelescope>(scope) : nullptr;
        scope->connected = c.connected;
        bc::boolDisconnectPending = c.pending;
        // The status and both buttons are reset before each tick, so a case sees only what this
        // tick set.
        w.txtTelescopeSelectionStatus->SetText(" Not Connected");
        w.cmdConnectTelescope->SetEnabled(true);
        w.cmdDisconnectTelescope->SetEnabled(true);
        w.Timer1_Timer();
        EXPECT_EQ(w.txtTelescopeSelectionStatus->Text(), c.status) << c.name;
        EXPECT_EQ(w.cmdConnectTelescope->Enabled(), c.connectEnabled) << c.name;
        EXPECT_EQ(w.cmdDisconnectTelescope->Enabled(), c.disconnectEnabled) << c.name;
        EXPECT_EQ(objTelescopeDriver != nullptr, c.driverAfter) << c.name;
        EXPECT_FALSE(bc::boolDisconnectPending) << c.name;
    }

    // A tick during an operation lets the operation keep its driver.
    objTelescopeDriver = scope;
    scope->connected = false;
    // While an operation is counted, a tick that finds the driver disconnected keeps
    // objTelescopeDriver.
    bc::intTelescopeOperations = 1;
    w.Timer1_Timer();
    EXPECT_TRUE(objTelescopeDriver != nullptr);
    bc::intTelescopeOperations = 0;

    // A stop request holds the tick.
    bc::boolStopRequested = true;
    // A marker text that the held tick must leave untouched.
    w.txtTelescopeSelectionStatus->SetText("held");
    w.Timer1_Timer();
    EXPECT_EQ(w.txtTelescopeSelectionStatus->Text(), "held");
}

// The window's tick that comes while a chosen driver is being linked (the "Connecting" pop-up
// lets events through) finds it not yet connected; it leaves the driver to the link, which
// connects it, instead of taking it away and failing the link with "Telescope link failed".
TEST_F(TelescopeLink, ATickWhileTheDriverIsLinkedLeavesItToTheLink) {
    auto& w = vb::Form<bc::frmTelescope>();
    auto made = scope;
    bool ticked = false;
    // Re-registers the ProgID with a factory that queues a tick on the application. The tick runs
    // as soon as the link lets events through, before the driver is connected.
    vb::ComponentFactory::Instance().Register(kScriptedProgId, [made, &w, &ticked] {
        QMetaObject::invokeMethod(
            qApp,
            [&w, &ticked] {
                w.Timer1_Timer();
                ticked = true;
            },
            Qt::QueuedConnection);
        return made;
    });
    Connect();
    // The queued tick did run during Connect, yet the link ended connected, kept the same driver
    // and logged success once.
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(scope->connected);
    EXPECT_EQ(objTelescopeDriver, std::shared_ptr<ascom::ITelescope>(scope));
    EXPECT_EQ(Count("Telescope link failed: Sub LoadTelescope"), 0);
    EXPECT_EQ(Count("Telescope Scripted mount is connected"), 1);
}

TEST_F(TelescopeLink, APollThatLosesTheDriverDoesNotEndADecRead) {
    Connect();
    // Two illegal answers keep the reading retrying. At 50 ms of virtual time, during the wait
    // between tries, the tick finds the link down.
    scope->decs = {-95, -95, 30};
    // The link is found down by the window's tick while the read waits between tries.
    auto& w = vb::Form<bc::frmTelescope>();
    vb::Clock::Instance().CallAfter(50, [&] {
        scope->connected = false;
        w.Timer1_Timer();
    });
    // The read still completes with the third answer, 30.
    const bc::TelescopeReading r = bc::GetTelescopeDec();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, 30);
}

TEST_F(TelescopeLink, PollFailureCounterCountsToThirty) {
    auto& w = vb::Form<bc::frmTelescope>();
    // Passing true resets the counter. The next 29 failures return false, and the 30th returns
    // true.
    EXPECT_FALSE(w.CountPollFailures(true));
    for (int i = 1; i < 30; ++i) EXPECT_FALSE(w.CountPollFailures(false)) << i;
    EXPECT_TRUE(w.CountPollFailures(false));
    // A success after that resets the count to zero.
    EXPECT_FALSE(w.CountPollFailures(true));
    EXPECT_EQ(w.PollFailures(), 0);
}

}  // namespace
