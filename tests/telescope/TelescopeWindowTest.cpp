// The telescope window: its load, the polling tick, the link and rate commands, the meridian
// settings, the AcquireStarAsync start watchdog and the right-ascension bounds.

#include <QImage>
#include <cmath>
#include <functional>
#include <utility>

#include "app/modGlobal.h"
#include "common/modUtilityTime.h"
#include "platform/ascom/Chooser.h"
#include "platform/vb/Wait.h"
#include "tests/support/TestClock.h"
#include "tests/telescope/TelescopeWindowFixture.h"

namespace telescopewindowtest {
namespace {

// This is the line break that joins the lines of the hub-client refusal pop-up.
const QString kBr = "\r\n";

TEST_F(TelescopeWindowTest, LoadSelectsTheStoredPollingRate) {
    struct Case {
        const char* stored;
        int intervalMs;
        const char* checked;
        bool notPolling;
    };
    // Any stored value other than 0 to 3, whether out of range like "7" or not a number like
    // "often", falls back to Normal's 1000 ms. "0" stops the timer and shows "Not polling" in the
    // RA field.
    const Case cases[] = {
        {"3", 500, "mnuSetPollingRateFast", false},
        {"2", 1000, "mnuSetPollingRateNormal", false},
        {"1", 2000, "mnuSetPollingRateSlow", false},
        {"0", 0, "mnuSetPollingRateNone", true},
        {"7", 1000, "mnuSetPollingRateNormal", false},
        {"often", 1000, "mnuSetPollingRateNormal", false},
    };
    for (const Case& c : cases) {
        services.settings["TelescopePollingRate"] = c.stored;
        frmTelescope& w = Loaded();
        EXPECT_EQ(w.Timer1->Interval(), c.intervalMs) << c.stored;
        for (vb::VbMenu* m : {w.mnuSetPollingRateFast, w.mnuSetPollingRateNormal,
                              w.mnuSetPollingRateSlow, w.mnuSetPollingRateNone})
            EXPECT_EQ(m->Checked(), m->objectName() == c.checked) << c.stored;
        EXPECT_EQ(w.txtRA->Text() == "Not polling", c.notPolling) << c.stored;
        // The window is unloaded each pass so that the next Load reads the next stored rate.
        w.Unload();
    }
}

TEST_F(TelescopeWindowTest, LoadWithoutTheNovasObjects) {
    // All three NOVAS components are marked uninstalled, so the load logs a three-line warning
    // (message, source, link) and a pop-up and leaves boolNovasAvailable false.
    for (const char* id :
         {ascom::kNovasSiteProgId, ascom::kNovasStarProgId, ascom::kNovasEarthProgId})
        vb::ComponentFactory::Instance().SetInstalled(id, false);
    StoreWorldSite();
    Loaded();
    const int at =
        int(services.log.indexOf("Warning - NOVAS-COM Vector Astrometry Engine is required."));
    ASSERT_GE(at, 0);
    EXPECT_EQ(services.log[at + 1], "Please download from DC3 ASCOM Download Library at");
    EXPECT_TRUE(services.log[at + 2].startsWith("http"));
    EXPECT_TRUE(services.popups.contains("Warning - NOVAS is required - see log for details!"));
    EXPECT_FALSE(boolNovasAvailable);
    // The components are marked installed again here so that later tests can make their NOVAS
    // objects.
    for (const char* id :
         {ascom::kNovasSiteProgId, ascom::kNovasStarProgId, ascom::kNovasEarthProgId})
        vb::ComponentFactory::Instance().SetInstalled(id, true);
}

TEST_F(TelescopeWindowTest, LoadWithASiteThatCannotBeMade) {
    frmTelescope& w = Loaded();  // no site stored
    EXPECT_TRUE(services.log.contains("NOVAS Site not created"));
    const QStringList shown = {w.txtSiteLat->Text(), w.txtSiteLong->Text(),
                               w.txtSiteHt->Text(),  w.txtLongSign->Text(),
                               w.txtLatSign->Text(), w.txtSitePressure->Text(),
                               w.txtSiteTemp->Text()};
    // With no site stored, the fields show the defaults: zero latitude, longitude and height, W
    // and N signs, a pressure of 1000 and a temperature of 0. The load still finishes.
    EXPECT_EQ(shown, QStringList({"0", "0", "0", "W", "N", "1000", "0"}));
    EXPECT_EQ(services.settings.value("SiteLatitude"), "");  // stored by nothing
    EXPECT_EQ(services.settings.value("SitePressure"), "");
    EXPECT_TRUE(w.LoadFinished());
}

TEST_F(TelescopeWindowTest, LoadWithoutATelescopeAsksToVerify) {
    services.settings["MyTelescopeID"] = "Nowhere.Telescope";
    StoreWorldSite();
    Loaded();
    EXPECT_TRUE(services.log.contains("Please verify Telescope connection and Site information"));
    // With a ProgID that links to nothing, the load ends with intMeridianSide at 2, which is the
    // same value that unchecking the flip box sets.
    EXPECT_EQ(intMeridianSide, 2);
}

TEST_F(TelescopeWindowTest, LoadPlacesTheWindowWhereItWasOrCentresIt) {
    services.settings["TelescopeTop"] = "600";
    services.settings["TelescopeLeft"] = "900";
    frmTelescope& w = Loaded();
    // A tolerance of 15 is allowed on each side, and unloading writes the position back unchanged.
    EXPECT_NEAR(w.Top(), 600, 15);
    EXPECT_NEAR(w.Left(), 900, 15);
    w.Unload();
    EXPECT_EQ(services.settings.value("TelescopeTop"), "600");
    services.settings["TelescopeLeft"] = "999999";  // off the screen
    Loaded();
    // A stored left edge far off the screen is pulled back rather than restored.
    EXPECT_LT(Window().Left(), 999999 - 15);
}

// This fixture loads with the world's site, so both the driver link and NOVAS are up. The ASSERTs
// in SetUp end a test early if either is not.
class ConnectedWindow : public TelescopeWindowTest {
  protected:
    void SetUp() override {
        TelescopeWindowTest::SetUp();
        StoreWorldSite();
        Loaded();
        ASSERT_TRUE(TelescopeIsConnected());
        ASSERT_TRUE(boolNovasAvailable);
    }
    frmTelescope& w() { return Window(); }
};

TEST_F(ConnectedWindow, TickShowsThePositionAtTheSite) {
    w().Timer1_Timer();
    EXPECT_EQ(w().txtTelescopeSelectionStatus->Text(), " Connected");
    EXPECT_FALSE(w().cmdConnectTelescope->Enabled());
    EXPECT_TRUE(w().cmdDisconnectTelescope->Enabled());
    const double ra = objAscomUtil->DMSToDegrees(w().txtRA->Text().toStdString());
    const double lst = objAscomUtil->DMSToDegrees(w().txtLST->Text().toStdString());
    const double ha = objAscomUtil->DMSToDegrees(w().txtLMHA->Text().toStdString());
    // 1/3600 hour is one second of time. The LST and hour-angle checks take the remainder modulo
    // 24 so that a wrap at 0/24 hours counts as no difference. For example, an LST of 23.9999
    // against a driver value of 0.0001 is off by 0.0002 hours, not 23.9998.
    EXPECT_NEAR(ra, sim::World::Instance().Mount().ReportedRaHours(), 1.0 / 3600);
    EXPECT_NEAR(std::remainder(lst - objTelescopeDriver->SiderealTime(), 24) * 3600, 0, 1.0);
    EXPECT_NEAR(std::remainder(ha - (lst - ra), 24) * 3600, 0, 1.0);
    // The hour angle shown is LST minus RA reduced into ±12 hours, not a raw 0–24 difference.
    EXPECT_LE(std::fabs(ha), 12);
    EXPECT_FALSE(w().txtAz->Text().isEmpty());
    EXPECT_FALSE(w().txtAlt->Text().isEmpty());
}

TEST_F(ConnectedWindow, WithoutASiteTheTickShowsItsHints) {
    // Dropping only the NOVAS state leaves the driver connected. The tick then spreads its hint
    // over the four NOVAS-derived fields, while RA and Dec still come from the driver.
    ResetNovasState();
    w().Timer1_Timer();
    EXPECT_EQ(w().txtLST->Text(), "NOVAS");
    EXPECT_EQ(w().txtLMHA->Text(), "Not Loaded");
    EXPECT_EQ(w().txtAz->Text(), "Check site info");
    EXPECT_EQ(w().txtAlt->Text(), "On Site Tab");
    EXPECT_FALSE(w().txtRA->Text().isEmpty());
    EXPECT_FALSE(w().txtDec->Text().isEmpty());
}

TEST_F(ConnectedWindow, ThirtyFailedReadsInARowLoseTheLink) {
    Scope().faults.Throw("RightAscension", 0x80040400, "No answer");
    // Every RightAscension read throws, so each tick counts one failure. Twenty-nine in a row
    // leave the link standing.
    for (int i = 1; i <= 29; ++i) w().Timer1_Timer();
    EXPECT_FALSE(boolTelescopeLinkLost);
    EXPECT_EQ(w().ReadFailures(), 29);
    // One good read starts the count again.
    Scope().faults.Clear("RightAscension");
    w().Timer1_Timer();
    EXPECT_EQ(w().ReadFailures(), 0);
    Scope().faults.Throw("RightAscension", 0x80040400, "No answer");
    for (int i = 1; i <= 29; ++i) w().Timer1_Timer();
    EXPECT_FALSE(boolTelescopeLinkLost);
    w().Timer1_Timer();
    // The thirtieth consecutive failure marks the link lost, but the disconnect is left to the
    // following tick, which also clears the flag.
    EXPECT_TRUE(boolTelescopeLinkLost);
    // The next tick disconnects.
    Scope().faults.Clear("RightAscension");
    w().Timer1_Timer();
    EXPECT_FALSE(boolTelescopeLinkLost);
    EXPECT_FALSE(TelescopeIsConnected());
}

TEST_F(ConnectedWindow, ADriverThatIsNotConnectedIsReleased) {
    objTelescopeDriver->SetConnected(false);
    // A driver that reports itself unconnected is released to nullptr on the tick, and the Connect
    // and Disconnect buttons swap.
    w().Timer1_Timer();
    EXPECT_EQ(objTelescopeDriver, nullptr);
    EXPECT_EQ(w().txtRA->Text(), "Not Connected");
    EXPECT_EQ(w().txtDec->Text(), "See Setup Tab");
    EXPECT_EQ(w().txtTelescopeSelectionStatus->Text(), " Not Connected");
    EXPECT_TRUE(w().cmdConnectTelescope->Enabled());
    EXPECT_FALSE(w().cmdDisconnectTelescope->Enabled());
    // Later ticks take the error path and show the same.
    w().txtRA->SetText("");
    w().Timer1_Timer();
    // With no driver left, the tick still fills in the same "Not Connected" text after the field
    // has been blanked.
    EXPECT_EQ(w().txtRA->Text(), "Not Connected");
}

// The window's tick that comes due while the load links the stored telescope (in the
// "Connecting" pop-up, which lets events through and is slow while another program holds the
// settings store's lock, or in TheSky's wait for its link) finds the driver not yet connected.
// It leaves the driver to the link, which comes up.
TEST_F(TelescopeWindowTest, ATickWhileTheLoadLinksTheTelescopeLeavesTheDriverToTheLink) {
    struct Case {
        const char* progId;
        const char* name;
        // The Telescope Simulator spends 1500 ms in the pop-up, while TheSky spends none there and
        // gets its delay from its own wait for the link. The ASSERT below checks that at least one
        // timer interval passed during the load in either case.
        double connectingPopupMs;  // how long the "Connecting" pop-up lets events through
    };
    const Case cases[] = {
        {sim::kScopeSimProgId, "Telescope Simulator", 1500},
        {sim::kTheSkyProgId, "TheSky", 0},
    };
    StoreWorldSite();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        services.settings["MyTelescopeID"] = c.progId;
        services.log.clear();
        // The hook spends virtual time only inside the "Connecting" pop-up and lets events
        // through, so the timer can tick while the link is still coming up.
        services.onPopup = [&c](const QString& text) {
            if (text.startsWith(" Connecting ")) vb::WaitMilliseconds(c.connectingPopupMs);
        };
        const double start = vb::Clock::Instance().NowMs();
        frmTelescope& w = Loaded();
        services.onPopup = nullptr;
        ASSERT_GT(kvtest::MsSince(start), w.Timer1->Interval());  // a tick came
        EXPECT_TRUE(TelescopeIsConnected());
        // Exactly one "is connected" line shows that the tick during the load neither released the
        // driver nor started a second link.
        EXPECT_EQ(services.log.count("Telescope " + QString(c.name) + " is connected"), 1);
        EXPECT_FALSE(services.log.contains("Telescope link failed: Sub LoadTelescope"));
        w.Timer1_Timer();
        EXPECT_EQ(w.txtTelescopeSelectionStatus->Text(), " Connected");
        // The user's Disconnect, whose lost link the next case's load does not inherit.
        DisconnectTelescope();
        w.Unload();
    }
}

TEST_F(ConnectedWindow, MeridianSideFollowsWhileFlipsAreWatched) {
    w().chkTelescopeMeridianFlip->SetValue(vb::vbChecked);
    // Checking the box stores "1" at once and enables the zone field. The zone text is stored as
    // it is typed.
    EXPECT_EQ(services.settings.value("TelescopeMeridianFlip"), "1");
    EXPECT_TRUE(w().txtMeridianFlipZone->Enabled());
    w().txtMeridianFlipZone->SetText("7");
    EXPECT_EQ(services.settings.value("MeridianFlipZone"), "7");
    // Two hours west of the meridian.
    sim::World::Instance().SetPointing(
        std::fmod(sim::World::Instance().LocalSiderealHours() - 2 + 24, 24.0), 10);
    intMeridianSide = 0;
    w().Timer1_Timer();
    EXPECT_EQ(intMeridianSide, 1);
    w().chkTelescopeMeridianFlip->SetValue(vb::vbUnchecked);
    // Unchecking sets the side to 2 without waiting for a tick and disables the zone field.
    EXPECT_EQ(intMeridianSide, 2);
    EXPECT_FALSE(w().txtMeridianFlipZone->Enabled());
}

TEST_F(TelescopeWindowTest, UncheckingFlipsWithoutATelescope) {
    services.settings["MyTelescopeID"] = "Nowhere.Telescope";
    frmTelescope& w = Loaded();
    // Even with no driver, the flip box still stores its state, and unchecking it still sets the
    // side to 2.
    w.chkTelescopeMeridianFlip->SetValue(vb::vbChecked);
    w.chkTelescopeMeridianFlip->SetValue(vb::vbUnchecked);
    EXPECT_EQ(intMeridianSide, 2);
    EXPECT_EQ(services.settings.value("TelescopeMeridianFlip"), "0");
}

TEST_F(ConnectedWindow, DisconnectIsRefusedWhileAHubClientUsesTheTelescope) {
    w().Timer1_Timer();
    // While one hub client is counted, Disconnect shows the refusal and leaves the link, status
    // and buttons as they were. At zero clients, the same click disconnects.
    lngTelescopeHubClients = 1;
    w().cmdDisconnectTelescope_Click();
    ASSERT_FALSE(services.popups.isEmpty());
    EXPECT_EQ(services.popups.last(), "Client is using Kestrava" + kBr + "Telescope Hub" + kBr +
                                          kBr + "DISCONNECT ABORTED !");
    EXPECT_TRUE(TelescopeIsConnected());
    EXPECT_EQ(w().txtTelescopeSelectionStatus->Text(), " Connected");
    EXPECT_TRUE(w().cmdDisconnectTelescope->Enabled());
    lngTelescopeHubClients = 0;
    w().cmdDisconnectTelescope_Click();
    EXPECT_FALSE(TelescopeIsConnected());
    EXPECT_TRUE(w().cmdConnectTelescope->Enabled());
    EXPECT_FALSE(w().cmdDisconnectTelescope->Enabled());
}

TEST_F(ConnectedWindow, AFailedConnectLetsTheUserTryAgain) {
    // Polling is set to None first, so "Not polling" in the RA field after the failed connect
    // shows that the failure did not overwrite it.
    w().mnuSetPollingRateNone_Click();
    DisconnectTelescope();
    Scope().connectFails = true;
    w().cmdConnectTelescope_Click();
    EXPECT_TRUE(w().cmdConnectTelescope->Enabled());
    EXPECT_FALSE(w().cmdDisconnectTelescope->Enabled());
    EXPECT_EQ(w().txtTelescopeSelectionStatus->Text(), " Not Connected");
    EXPECT_EQ(w().txtRA->Text(), "Not polling");
    Scope().connectFails = false;
    w().cmdConnectTelescope_Click();
    EXPECT_TRUE(TelescopeIsConnected());
    EXPECT_FALSE(w().cmdConnectTelescope->Enabled());
}

// The platform's chooser as the user answers it: the next telescope, or Cancel.
struct ScriptedChooser : ascom::IChooser {
    static inline std::string answer;
    static inline int opened = 0;
    std::string DeviceType() const override { return "Telescope"; }
    void SetDeviceType(const std::string&) override {}
    std::string Choose(const std::string&) override {
        ++opened;
        return answer;
    }
};

TEST_F(ConnectedWindow, SelectSwapsAConnectedTelescopeForTheNewChoiceAndOnlyChoosesOtherwise) {
    ScriptedChooser::answer = sim::kTarnwellProgId;
    ScriptedChooser::opened = 0;
    vb::ComponentFactory::Instance().Register(ascom::kChooserProgId,
                                              [] { return std::make_shared<ScriptedChooser>(); });
    // stop is set before the press so that its being cleared by the pick can be seen.
    services.stop = true;
    const auto before = objTelescopeDriver;
    w().cmdPickTelescope->Press();
    EXPECT_EQ(ScriptedChooser::opened, 1);
    EXPECT_FALSE(services.stop);
    EXPECT_EQ(strTelescopeProgID, sim::kTarnwellProgId);
    EXPECT_EQ(services.settings.value("MyTelescopeID"), sim::kTarnwellProgId);
    EXPECT_TRUE(TelescopeIsConnected());
    // A connected telescope is replaced by a new driver for the chosen ProgID, which is also
    // stored as MyTelescopeID.
    EXPECT_NE(objTelescopeDriver, before);

    // Not connected: the choice is stored and nothing connects.
    DisconnectTelescope();
    ScriptedChooser::answer = sim::kScopeSimProgId;
    w().cmdPickTelescope->Press();
    EXPECT_EQ(ScriptedChooser::opened, 2);
    EXPECT_EQ(services.settings.value("MyTelescopeID"), sim::kScopeSimProgId);
    EXPECT_FALSE(TelescopeIsConnected());
}

// The main window's "Tele- Scope" button and Telescope menu, and "Connect Telescope" at start.
TEST_F(TelescopeWindowTest, TheMainWindowShowsTheTelescopeWindowAndConnects) {
    StoreWorldSite();
    // Forms named "frmTelescope" are made as this test's form, and the maker is cleared at the
    // end.
    SetWindowObjectMaker("frmTelescope", [] { return &vb::Form<frmTelescope>(); });
    frmMain& main = vb::Form<frmMain>();
    Window();  // the window objects exist from the start, as Main makes them
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Tele- Scope", [&] { main.cmdNotes->Press(); }},
        {"Telescope menu", [&] { main.mnuTelescope->Click(); }},
        {"LoadTelescopeAtStart",
         [&] {
             services.settings["LoadTelescopeAtStart"] = "True";
             main.LoadStartupWindows();
             EXPECT_TRUE(main.mnuLoadTelescopeAtStart->Checked());
         }},
    };
    for (const auto& [way, open] : ways) {
        SCOPED_TRACE(way);
        // After each way of opening the window, it is unloaded and disconnected so that the next
        // way starts unlinked.
        open();
        EXPECT_TRUE(Window().isVisible());
        EXPECT_TRUE(TelescopeIsConnected());
        Window().Unload();
        DisconnectTelescope();
    }
    SetWindowObjectMaker("frmTelescope", nullptr);
}

TEST_F(ConnectedWindow, NoneWaitsOutTheOldRateBeforeClearingTheFields) {
    // Slow is a 2000 ms interval, stored as "1".
    w().mnuSetPollingRateSlow_Click();
    EXPECT_EQ(services.settings.value("TelescopePollingRate"), "1");
    w().Timer1_Timer();
    const double before = vb::Clock::Instance().NowMs();
    w().mnuSetPollingRateNone_Click();
    // At least 2500 ms of virtual time pass inside the click, which is more than the 2000 ms Slow
    // interval. Only after that are the timer stopped and the fields cleared.
    EXPECT_GE(kvtest::MsSince(before), 2500);
    EXPECT_EQ(services.settings.value("TelescopePollingRate"), "0");
    EXPECT_EQ(w().Timer1->Interval(), 0);
    EXPECT_EQ(w().txtRA->Text(), "Not polling");
    EXPECT_EQ(w().txtDec->Text(), "");
    EXPECT_TRUE(w().mnuSetPollingRateNone->Checked());
    EXPECT_FALSE(w().mnuSetPollingRateSlow->Checked());
}

TEST_F(ConnectedWindow, StopAbortsTheSlewAndRequestsTheStop) {
    // The slew goes to three hours east of the meridian at declination 40, and the fmod keeps the
    // RA in 0–24.
    sim::World::Instance().Mount().SlewTo(
        std::fmod(sim::World::Instance().LocalSiderealHours() + 3, 24.0), 40);
    ASSERT_TRUE(TelescopeIsSlewing());
    w().cmdStopSlew_Click();
    EXPECT_FALSE(TelescopeIsSlewing());
    EXPECT_TRUE(services.stop);
    // The display stays as it was while the stop request is pending.
    w().txtRA->SetText("frozen");
    // While the stop request is pending, a tick does not repaint the fields, so the planted text
    // stays.
    w().Timer1_Timer();
    EXPECT_EQ(w().txtRA->Text(), "frozen");
}

TEST_F(TelescopeWindowTest, StartWatchdogArmedByATick) {
    services.settings["MyTelescopeID"] = "Nowhere.Telescope";
    frmTelescope& w = Loaded();
    // With the timer off, only the hand calls below tick, so the clock advances without firing it.
    w.Timer1->SetEnabled(false);  // ticks by hand
    boolAcquireStarAsyncIsStartingToken = true;
    auto& clock = vb::Clock::Instance();
    // A minute without a tick leaves the token set, because only a tick arms the watchdog.
    clock.Advance(60000);  // no tick, no arming
    EXPECT_TRUE(boolAcquireStarAsyncIsStartingToken);
    EXPECT_FALSE(boolInternalError);

    w.Timer1_Timer();
    const double armedAt = clock.NowMs();
    for (int s = 1; s <= 120; ++s) {  // the token stays set for two minutes, ticks each second
        clock.Advance(1000);
        if (boolAcquireStarAsyncIsStartingToken) w.Timer1_Timer();
        if (boolInternalError) {
            // The watchdog fires about 30 s after the arming tick, within one second. It clears
            // the token, sets boolInternalError and logs once.
            EXPECT_NEAR(clock.NowMs() - armedAt, 30000, 1000);
            break;
        }
    }
    EXPECT_TRUE(boolInternalError);
    EXPECT_FALSE(boolAcquireStarAsyncIsStartingToken);
    EXPECT_EQ(services.log.count("AcquireStarAsync failed to get Posted Start Message"), 1);

    // A token cleared before the watchdog fires disarms it.
    boolInternalError = false;
    boolAcquireStarAsyncIsStartingToken = true;
    w.Timer1_Timer();
    clock.Advance(10000);
    // The token is cleared 10 s after arming and a tick follows. A further 60 s then pass with no
    // error.
    boolAcquireStarAsyncIsStartingToken = false;
    w.Timer1_Timer();
    clock.Advance(60000);
    EXPECT_FALSE(boolInternalError);
}

// Pictures of the window as its user sees it: written to KV_SCREENSHOT_DIR when that is set,
// and checked to change on the Control tab as the mount moves.
TEST_F(ConnectedWindow, PicturesOfTheTabs) {
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    w().Show();
    // Each picture selects a tab, ticks so the fields are refreshed, and renders the widget. The
    // PNG is written only when the directory is set.
    const auto grab = [&](int tab, const QString& name) {
        w().SSTab1->setCurrentIndex(tab);
        w().Timer1_Timer();
        const QImage image = w().grab().toImage();
        if (!dir.isEmpty()) image.save(dir + "/" + name + ".png");
        return image;
    };
    const QImage first = grab(0, "telescope-control-1");
    sim::World::Instance().SetPointing(
        std::fmod(sim::World::Instance().Mount().ReportedRaHours() + 0.5, 24.0), 35);
    vb::Clock::Instance().Advance(60000);
    const QImage second = grab(0, "telescope-control-2");
    EXPECT_NE(first, second);
    grab(1, "telescope-setup");
    grab(3, "telescope-site");
}

TEST(TelescopeBounds, AdjustRaAndTheBoundsTests) {
    struct Case {
        double ra;
        double want;
    };
    const Case cases[] = {{-30, 18}, {30, 6}, {48, 0}, {24, 24}, {-5, 19}, {12.5, 12.5}};
    // AdjustRA wraps by 24 hours: -30 gives 18, 30 gives 6, 48 gives 0 and -5 gives 19. 24 itself
    // is kept, not turned to 0.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(frmTelescope::AdjustRA(c.ra), c.want) << c.ra;
    // Both RA ends, 0 and 24, and Dec -90 are inside their bounds. Any value past an end is
    // outside.
    EXPECT_TRUE(frmTelescope::RAIsWithinBounds(24));
    EXPECT_TRUE(frmTelescope::RAIsWithinBounds(0));
    EXPECT_FALSE(frmTelescope::RAIsWithinBounds(-0.001));
    EXPECT_TRUE(frmTelescope::DecIsWithinBounds(-90));
    EXPECT_FALSE(frmTelescope::DecIsWithinBounds(90.001));
}

}  // namespace
}  // namespace telescopewindowtest
