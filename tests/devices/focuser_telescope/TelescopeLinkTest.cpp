// The telescope link on the simulated mounts: choice, connection, site copy, readings,
// slews, park and the side of the meridian.

#include <deque>

#include "tests/devices/focuser_telescope/TelescopeLinkFixture.h"
#include "tests/support/TestClock.h"

namespace telescopetest {
namespace {

// CR-LF line break used inside the pop-up and dialog texts.
const QString kBr = "\r\n";

// A chooser that answers from a queue and records which driver it opened on.
struct RecordingChooser : ascom::IChooser {
    // Static, so the answers and records survive the factory making a new chooser for each use.
    // SetUp clears both. An empty queue answers with an empty string.
    static inline std::deque<std::string> answers;
    static inline std::vector<std::string> openedOn;
    std::string DeviceType() const override { return "Telescope"; }
    void SetDeviceType(const std::string&) override {}
    // Records the current choice the chooser opened on before giving the next queued answer.
    std::string Choose(const std::string& current) override {
        openedOn.push_back(current);
        if (answers.empty()) return {};
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
};

class ChooseTelescopeTest : public TelescopeLinkTest {
  protected:
    void SetUp() override {
        TelescopeLinkTest::SetUp();
        RecordingChooser::answers.clear();
        RecordingChooser::openedOn.clear();
        // The chooser ProgID is rebound to the recording chooser. The hub is registered under its
        // display name so that the refusal text can show it.
        vb::ComponentFactory::Instance().Register(
            ascom::kChooserProgId, [] { return std::make_shared<RecordingChooser>(); });
        ascom::Profile hub;
        hub.SetDeviceType("Telescope");
        hub.Register(kTelescopeHubProgId, "Kestrava Telescope Hub");
    }
};

TEST_F(ChooseTelescopeTest, OwnHubIsRefusedAndTheChooserReopensOnThePreviousChoice) {
    // The hub is refused with one dialog, and the chooser opens again on the previous choice, the
    // simulator, both times. The second answer ends up in the setting and the name box.
    RecordingChooser::answers = {kTelescopeHubProgId, sim::kTheSkyProgId};
    ChooseTelescope();
    ASSERT_EQ(vb::DialogScript::Shown().size(), 1u);
    EXPECT_EQ(vb::DialogScript::Shown()[0].prompt,
              "     Selecting Kestrava Telescope Hub is not permitted.    " + kBr + kBr +
                  "     Click OK and choose a new telescope.");
    EXPECT_EQ(RecordingChooser::openedOn,
              (std::vector<std::string>{sim::kScopeSimProgId, sim::kScopeSimProgId}));
    EXPECT_EQ(strTelescopeProgID, sim::kTheSkyProgId);
    EXPECT_EQ(services.settings["MyTelescopeID"], sim::kTheSkyProgId);
    EXPECT_EQ(window->Box("txtTelescopeName")->Text(), "TheSky Telescope");
}

TEST_F(ChooseTelescopeTest, CancelStoresNothingChosenAndTheLoadReportsIt) {
    // With an empty answer queue the chooser cancels. The load then logs a line with an empty name
    // between the two spaces.
    ChooseTelescope();
    EXPECT_EQ(strTelescopeProgID, "");
    EXPECT_EQ(services.settings["MyTelescopeID"], "");
    LoadTelescope();
    EXPECT_EQ(objTelescopeDriver, nullptr);
    ASSERT_FALSE(services.log.isEmpty());
    EXPECT_EQ(services.log.last(), "Telescope  is not connected");
}

TEST_F(TelescopeLinkTest, LoadConnectsOnceAndReportsTheDriversName) {
    LoadTelescope();
    EXPECT_TRUE(TelescopeIsConnected());
    EXPECT_EQ(services.log, QStringList{"Telescope Telescope Simulator is connected"});
    // There are two pop-ups: the connecting notice, then the result shown for 3 s, the default
    // message time when there is no System file.
    ASSERT_EQ(services.popups.size(), 2);
    EXPECT_EQ(services.popups[0],
              " Connecting " + kBr + kBr + "Telescope Simulator" + kBr + kBr + " Please Wait ");
    EXPECT_EQ(services.popups[1],
              "Telescope" + kBr + "Telescope Simulator" + kBr + " is connected");
    EXPECT_EQ(services.popupSeconds[1], 3);  // no System file: the message time's default
    // A second load of a connected telescope does nothing at all.
    services.log.clear();
    services.popups.clear();
    // With the telescope already connected, the second load returns before any line or pop-up.
    LoadTelescope();
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_TRUE(services.popups.isEmpty());
}

TEST_F(TelescopeLinkTest, RefusedAndUnansweredConnections) {
    Scope().connectFails = true;
    LoadTelescope();
    EXPECT_EQ(services.log, QStringList{"Telescope Telescope Simulator is not connected"});
    EXPECT_EQ(services.popups.last(),
              "Telescope" + kBr + "Telescope Simulator" + kBr + "is not connected");
    // Connected that reads Null: neither line, and the connecting pop-up stays last.
    Scope().connectFails = false;
    // A Connected read of Null is neither yes nor no. No result line is logged, and the connecting
    // pop-up stays the last one.
    Scope().nullReads = {"Connected"};
    services.log.clear();
    LoadTelescope();
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_TRUE(services.popups.last().startsWith(" Connecting "));
    EXPECT_FALSE(TelescopeIsConnected());
}

TEST_F(TelescopeLinkTest, TheSkyWaitsThreeSecondsAndOnlyAPositionReadProvesItsLink) {
    strTelescopeProgID = sim::kTheSkyProgId;
    const double start = vb::Clock::Instance().NowMs();
    LoadTelescope();
    // The kTheSkyProgId driver waits at least 3000 ms of virtual time while connecting.
    EXPECT_GE(kvtest::MsSince(start), 3000);
    EXPECT_EQ(services.log, QStringList{"Telescope TheSky is connected"});
    EXPECT_TRUE(TelescopeIsConnected());
    // For that ProgID, a failed RightAscension read makes TelescopeIsConnected false. The generic
    // simulator is judged without that read.
    sim::TelescopeDriver(sim::kTheSkyProgId)
        .faults.Throw("RightAscension", sim::kErrDriver, "no position");
    EXPECT_FALSE(TelescopeIsConnected());
    // The generic driver is not asked for its position.
    Connect();
    Scope().faults.Throw("RightAscension", sim::kErrDriver, "no position");
    EXPECT_TRUE(TelescopeIsConnected());
}

TEST_F(TelescopeLinkTest, ConnectAndDisconnectSetTheMotionButtonsAndTheWindow) {
    ConnectTelescope();
    // After connecting, every motion button is on. The name set below is what the disconnect line
    // reports.
    for (auto* b : window->buttons) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    strTelescopeName = "Telescope Simulator";
    DisconnectTelescope();
    EXPECT_EQ(objTelescopeDriver, nullptr);
    EXPECT_TRUE(boolTelescopeLinkLost);
    EXPECT_EQ(services.log.last(), "Telescope Simulator is disconnected");
    EXPECT_EQ(window->Box("txtRA")->Text(), "Not Connected");
    EXPECT_EQ(window->Box("txtDec")->Text(), "See Setup Tab");
    EXPECT_EQ(window->Box("txtTelescopeSelectionStatus")->Text(), " Not Connected");
    // Disconnecting turns every button off and writes the not-connected texts into the window's
    // boxes.
    for (auto* b : window->buttons) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Without a driver object: the link-failed report, and the buttons still go off.
    ConnectTelescope();
    boolTelescopeLinkLost = false;
    // With the driver object already released, the disconnect reports a failed link but still
    // turns the buttons off.
    objTelescopeDriver.reset();
    services.log.clear();
    DisconnectTelescope();
    EXPECT_EQ(services.log, QStringList{"Telescope link failed: Sub DisconnectTelescope"});
    EXPECT_EQ(services.popups.last(), "Telescope link failed" + kBr + "Telescope Setup tab");
    for (auto* b : window->buttons) EXPECT_FALSE(b->isEnabled());
}

TEST_F(TelescopeLinkTest, SetupEndsConnectedOnlyWhenItWasConnected) {
    Connect();
    // The setup dialog is shown, and the telescope ends up connected only because it was connected
    // before.
    SetupTelescope();
    EXPECT_TRUE(TelescopeIsConnected());
    EXPECT_EQ(vb::DialogScript::Shown().back().kind, "SetupDialog");
    DisconnectTelescope();
    SetupTelescope();
    EXPECT_EQ(objTelescopeDriver, nullptr);
}

TEST_F(TelescopeLinkTest, WaitForConnectionMakesFourAttemptsAndStopsOnRequest) {
    Connect();
    WaitForTelescopeConnection();  // connected: no attempt
    EXPECT_TRUE(services.log.isEmpty());

    DisconnectTelescope();
    Scope().connectFails = true;
    services.log.clear();
    const double start = vb::Clock::Instance().NowMs();
    // Four failed attempts take at least 12000 ms, at least 3 s apiece, and each logs one
    // not-connected line.
    WaitForTelescopeConnection();
    EXPECT_EQ(LogCount("Telescope Telescope Simulator is not connected"), 4);
    EXPECT_GE(kvtest::MsSince(start), 12000);

    services.log.clear();
    // A stop requested after 1 s ends the wait after the first attempt.
    StopAfter(1);
    WaitForTelescopeConnection();
    EXPECT_EQ(LogCount("Telescope Telescope Simulator is not connected"), 1);
}

// A handler that ends the link while the "Connecting" pop-up lets events through (the
// Disconnect button, or the window's tick letting go of a driver not yet connected) leaves
// the link failed and reported, never a call on a driver that is gone.
TEST_F(TelescopeLinkTest, ALinkEndedInTheConnectingPopupIsReportedFailed) {
    struct Case {
        const char* name;
        // A plain function pointer works because both case lambdas capture nothing and convert to
        // it.
        void (*endLink)();
    };
    const Case cases[] = {
        {"disconnected", [] { DisconnectTelescope(); }},
        {"driver released", [] { objTelescopeDriver.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.log.clear();
        services.popups.clear();
        // The hook runs the case's handler while the connecting pop-up is shown, the point where
        // events get through.
        services.onPopup = [&c](const QString& text) {
            if (text.startsWith(" Connecting ")) c.endLink();
        };
        LoadTelescope();
        services.onPopup = nullptr;
        EXPECT_EQ(objTelescopeDriver, nullptr);
        // The driver was never asked to connect. Exactly one link-failed line names LoadTelescope,
        // and the not-connected line comes last.
        EXPECT_FALSE(Scope().linkRequested);
        EXPECT_EQ(LogCount("Telescope link failed: Sub LoadTelescope"), 1);
        EXPECT_EQ(services.log.last(), "Telescope Telescope Simulator is not connected");
        EXPECT_EQ(services.popups.last(), "Telescope link failed" + kBr + "Telescope Setup tab");
    }
}

TEST_F(TelescopeLinkTest, SiteCopy) {
    struct Case {
        const char* name;
        sim::Site site;
        const char* failing;  // member that raises, or nullptr
        bool want;
        QString latitude, longitude, height;
    };
    // Worked example for -33.8678: 0.8678·60 = 52.068 minutes and 0.068·60 ≈ 4 seconds, so "- 33
    // 52 04". The sign stands apart, and 0 counts as positive. A failing latitude stores nothing.
    // A failing longitude keeps the latitude and returns false. Only a missing elevation still
    // returns true.
    const Case cases[] = {
        {"all three", {-33.8678, 151.2, 58}, nullptr, true, "- 33 52 04", "+ 151 12 00", "58"},
        {"latitude 0 is positive",
         {0, -105.5, 1650},
         nullptr,
         true,
         "+ 00 00 00",
         "- 105 30 00",
         "1650"},
        {"no latitude", {40, -105, 1650}, "SiteLatitude", false, "", "", ""},
        {"no longitude", {40, -105, 1650}, "SiteLongitude", false, "+ 40 00 00", "", ""},
        {"no elevation", {40, -105, 1650}, "SiteElevation", true, "+ 40 00 00", "- 105 00 00", ""},
    };
    for (const Case& c : cases) {
        // Connect on a connected link only clears the log. Settings and faults are cleared so that
        // each case reads just its own site.
        Connect();
        services.settings.clear();
        sim::World::Instance().SetSite(c.site);
        Scope().faults.ClearAll();
        if (c.failing) Scope().faults.Throw(c.failing, sim::kErrDriver, "not available");
        EXPECT_EQ(SaveTelescopeSiteLocation(), c.want) << c.name;
        EXPECT_EQ(services.settings.value("SiteLatitude"), c.latitude) << c.name;
        EXPECT_EQ(services.settings.value("SiteLongitude"), c.longitude) << c.name;
        EXPECT_EQ(services.settings.value("SiteHeight"), c.height) << c.name;
    }
}

TEST_F(TelescopeLinkTest, LoadCopiesTheSiteOnlyWhenAskedTo) {
    // With UseTelescopeSiteLocation true, the load copies the simulator's site, whose latitude is
    // 40.
    services.settings["UseTelescopeSiteLocation"] = "True";
    LoadTelescope();
    EXPECT_EQ(services.settings.value("SiteLatitude"), "+ 40 00 00");
    ResetTelescopeLink();
    strTelescopeProgID = sim::kScopeSimProgId;
    services.settings.clear();
    // Without that setting, a fresh load leaves the site settings alone.
    LoadTelescope();
    EXPECT_FALSE(services.settings.contains("SiteLatitude"));
}

TEST_F(TelescopeLinkTest, PositionReadingsAreReReadWhileOutOfRange) {
    Connect();
    struct Case {
        const char* name;
        bool ra;
        int illegalReads;
        double illegal;
        double wantAfter;  // NaN: the mount's real value
        double minWaitS, maxWaitS;
        const char* logLine;
    };
    const double real = NAN;
    // The limits are inclusive, so RA 0 and 24 and Dec -90 and 90 come back unchanged. Each
    // re-read waits 0.1 s, so three bad reads then a good one take 0.3 s. A reading that stays bad
    // is taken 12 times over 1.1 s, then returns -1000 and logs the bad value.
    const Case cases[] = {
        {"RA exactly 24 is legal", true, 1, 24, 24, 0, 0, nullptr},
        {"RA exactly 0 is legal", true, 1, 0, 0, 0, 0, nullptr},
        {"Dec exactly -90 is legal", false, 1, -90, -90, 0, 0, nullptr},
        {"Dec exactly 90 is legal", false, 1, 90, 90, 0, 0, nullptr},
        {"three bad RA reads, then good", true, 3, 25, real, 0.29, 0.31, nullptr},
        {"RA 25 forever", true, 100, 25, -1000, 1.09, 1.11,
         "Telescope Telescope Simulator returned illegal RA value of: 25"},
        {"RA -5 forever", true, 100, -5, -1000, 1.09, 1.11,
         "Telescope Telescope Simulator returned illegal RA value of: -5"},
        {"Dec 95 forever", false, 100, 95, -1000, 1.09, 1.11,
         "Telescope Telescope Simulator returned illegal Dec value of: 95"},
    };
    for (const Case& c : cases) {
        services.log.clear();
        // Only the axis under test gets bad reads. The other counter is cleared so that earlier
        // cases leave nothing behind.
        Scope().illegalRaReads = Scope().illegalDecReads = 0;
        (c.ra ? Scope().illegalRaReads : Scope().illegalDecReads) = c.illegalReads;
        (c.ra ? Scope().illegalRa : Scope().illegalDec) = c.illegal;
        const int before = c.illegalReads;
        const double start = NowSeconds();
        const double got = c.ra ? GetTelescopeRA() : GetTelescopeDec();
        const double waited = NowSeconds() - start;
        // NaN in wantAfter means the mount's real pointing: 5.9 h or 22° from TestWorld.
        if (std::isnan(c.wantAfter))
            EXPECT_NEAR(got, c.ra ? 5.9 : 22.0, 0.05) << c.name;
        else
            EXPECT_EQ(got, c.wantAfter) << c.name;
        EXPECT_GE(waited, c.minWaitS) << c.name;
        EXPECT_LE(waited, c.maxWaitS) << c.name;
        if (c.logLine)
            EXPECT_EQ(services.log, QStringList{c.logLine}) << c.name;
        else
            EXPECT_TRUE(services.log.isEmpty()) << c.name;
        if (c.illegalReads == 100) {  // 12 reads in all: the first and 11 re-reads
            // The simulator counts down its bad reads, so the drop in the counter is the number of
            // reads taken.
            EXPECT_EQ(before - (c.ra ? Scope().illegalRaReads : Scope().illegalDecReads), 12)
                << c.name;
        }
    }
}

TEST_F(TelescopeLinkTest, ReadingWithoutADriverReportsALostLink) {
    // Without a driver, a read returns -1000, logs the function's name and shows a pop-up pointing
    // to the setup tab.
    EXPECT_EQ(GetTelescopeRA(), -1000);
    EXPECT_EQ(services.log, QStringList{"Telescope link failed: Function GetTelescopeRA"});
    EXPECT_EQ(services.popups,
              QStringList{"Telescope link failed" + kBr + "Check Telescope Setup Tab"});
    services.log.clear();
    EXPECT_EQ(GetTelescopeDec(), -1000);
    EXPECT_EQ(services.log, QStringList{"Telescope link failed: Function GetTelescopeDec"});
}

TEST_F(TelescopeLinkTest, SlewArrivesAndSaysSo) {
    Connect();
    // A slew that arrives returns true and logs nothing.
    EXPECT_TRUE(SlewToCoordinates(6.5, 30.0));
    EXPECT_FALSE(TelescopeIsSlewing());
    EXPECT_NEAR(sim::World::Instance().Mount().ReportedRaHours(), 6.5, 1e-6);
    EXPECT_NEAR(sim::World::Instance().Mount().ReportedDecDeg(), 30.0, 1e-6);
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(TelescopeLinkTest, SlewTrials) {
    struct Case {
        const char* name;
        int refusals;
        int trialLines;
        bool want;
        int minMs;
        bool arrives;
    };
    // Each refused trial costs about 3 s and a log line. After up to five trials, the slew is
    // started directly once more. Six refusals therefore make it return false, with the five trial
    // lines plus its own report, and no wait for a slew.
    const Case cases[] = {
        // Refused once: the second trial starts it, then the extra direct start.
        {"second trial succeeds", 1, 1, true, 3000, true},
        // All five refused: five lines, about 15 s, then the direct start succeeds.
        {"all trials fail, direct start works", 5, 5, true, 15000, true},
        // The direct start is refused too: its report, and no wait.
        {"direct start refused", 6, 5, false, 15000, false},
    };
    for (const Case& c : cases) {
        Connect();
        // Each case starts from the same pointing, so arriving at 7 h can be told apart from the
        // start.
        sim::World::Instance().SetPointing(5.9, 22.0);
        Scope().slewStartFailures = c.refusals;
        const double start = vb::Clock::Instance().NowMs();
        EXPECT_EQ(SlewToCoordinates(7.0, 25.0), c.want) << c.name;
        QStringList trials;
        for (int k = 1; k <= c.trialLines; ++k)
            trials << "Telescope Slew failed on Trial " + QString::number(k);
        EXPECT_EQ(services.log.mid(0, c.trialLines), trials) << c.name;
        EXPECT_GE(kvtest::MsSince(start), c.minMs) << c.name;
        const bool there = std::abs(sim::World::Instance().Mount().ReportedRaHours() - 7.0) < 1e-6;
        EXPECT_EQ(there, c.arrives) << c.name;
        if (!c.arrives) {
            EXPECT_EQ(services.log.size(), 6) << c.name;
            EXPECT_EQ(services.log.last(), "ASCOM Telescope: The slew could not be started");
            EXPECT_LT(kvtest::MsSince(start), 16000) << c.name;  // no wait for the slew
        }
    }
}

TEST_F(TelescopeLinkTest, StopAbortsTheSlewAndTheSlewIsNotReportedDone) {
    Connect();
    // The stop arrives 2.5 s into the slew. The slew is aborted once, with a log line and a
    // pop-up, and the mount stops short of 12 h.
    StopAfter(2.5);
    EXPECT_FALSE(SlewToCoordinates(12.0, -20.0));
    EXPECT_EQ(LogCount("Telescope Slew Aborted"), 1);
    EXPECT_EQ(services.popups.count("Telescope Slew Aborted"), 1);
    EXPECT_FALSE(TelescopeIsSlewing());
    EXPECT_GT(std::abs(sim::World::Instance().Mount().ReportedRaHours() - 12.0), 0.1);
}

TEST_F(TelescopeLinkTest, ASlewThatNeverEndsIsAbortedAtTheBound) {
    Connect();
    Scope().slewingStuck = true;
    const double start = NowSeconds();
    EXPECT_FALSE(SlewToCoordinates(6.0, 22.0));
    // A slew that reports slewing forever is aborted after kSlewWaitLimitSeconds of virtual time,
    // 600 per the logged text.
    EXPECT_NEAR(NowSeconds() - start, kSlewWaitLimitSeconds, 2);
    EXPECT_EQ(LogCount("Telescope Slew Aborted"), 1);
    EXPECT_TRUE(services.log.contains("Telescope slew did not end within 600 seconds"));
}

TEST_F(TelescopeLinkTest, ParkAndUnpark) {
    Connect();
    // ParkTelescope returns before the mount arrives. The Parked line is logged only once 120 s of
    // virtual time bring the mount to its park position.
    ParkTelescope();
    // The simulated mount slews to its park position: parked only once it arrives.
    EXPECT_TRUE(services.log.isEmpty());
    vb::Clock::Instance().Advance(120000);
    EXPECT_TRUE(sim::World::Instance().Mount().AtPark());
    EXPECT_EQ(services.log, QStringList{"Telescope Parked"});
    UnParkTelescope();
    EXPECT_EQ(services.log.last(), "Telescope Unparked");
    EXPECT_FALSE(sim::World::Instance().Mount().AtPark());

    struct Case {
        const char* name;
        bool nullRead;
    };
    for (const Case c : {Case{"Can* False", false}, Case{"Can* Null", true}}) {
        services.log.clear();
        services.popups.clear();
        // In the Null case the flags are true but the reads come back Null, which must count as
        // unsupported, just like false.
        Scope().canPark = Scope().canUnpark = c.nullRead;
        Scope().nullReads =
            c.nullRead ? std::set<std::string>{"CanPark", "CanUnpark"} : std::set<std::string>{};
        ParkTelescope();
        UnParkTelescope();
        EXPECT_EQ(services.log, (QStringList{"Telescope does not support Park Method",
                                             "Telescope does not support Unpark Method"}))
            << c.name;
        EXPECT_EQ(services.popups,
                  (QStringList{"Telescope does not support" + kBr + "Park Method",
                               "Telescope does not support" + kBr + "Unpark Method"}))
            << c.name;
        EXPECT_FALSE(sim::World::Instance().Mount().AtPark()) << c.name;
    }
}

class MeridianSideTest : public TelescopeLinkTest {
  protected:
    // Points the mount at the given hour angle (degrees) at the site the settings name.
    void PointAtHourAngle(double hourAngleDeg) {
        const double lst = sim::World::Instance().LocalSiderealHours();
        // Adding 48 hours keeps the value positive before fmod. For LST 2 h and hour angle -8°: 2
        // + 0.533 + 48 = 50.533, and fmod gives 2.533 h, east of the meridian.
        double ra = std::fmod(lst - hourAngleDeg / 15 + 48, 24.0);
        sim::World::Instance().SetPointing(ra, 10.0);
    }
    void SetUp() override {
        TelescopeLinkTest::SetUp();
        UseWorldSite();
    }
};

TEST_F(MeridianSideTest, HourAngleDecidesOutsideTheZone) {
    Connect();
    struct Case {
        const char* name;
        double hourAngleDeg;
        int16_t before;
        int16_t want;
    };
    // Outside the flip zone, the sign of the hour angle decides: east gives -1, west gives 1.
    // Inside the zone the stored side is kept, and 0 stays 0.
    const Case cases[] = {
        {"east of the zone", -8, 1, -1},       {"west of the zone", 8, -1, 1},
        {"inside keeps east", 3, -1, -1},      {"inside keeps west", -3, 1, 1},
        {"inside, nothing stored", 0.5, 0, 0}, {"far east", -120, 0, -1},
    };
    for (const Case& c : cases) {
        PointAtHourAngle(c.hourAngleDeg);
        intMeridianSide = c.before;
        EXPECT_EQ(GetTelescopeMeridianSide(), std::optional<int16_t>(c.want)) << c.name;
        UpdateTelescopeMeridianSide();
        EXPECT_EQ(intMeridianSide, c.want) << c.name;
    }
}

TEST_F(MeridianSideTest, UnreadableOrUnlinkedTelescope) {
    // Not connected: no value, and the update stores 0.
    intMeridianSide = 1;
    EXPECT_EQ(GetTelescopeMeridianSide(), std::nullopt);
    UpdateTelescopeMeridianSide();
    EXPECT_EQ(intMeridianSide, 0);
    // Unreadable right ascension: -999, and the side stays.
    Connect();
    intMeridianSide = -1;
    // 100 bad reads outlast the 12 that one reading takes. The side therefore reads -999, and the
    // update keeps the stored -1.
    Scope().illegalRaReads = 100;
    EXPECT_EQ(GetTelescopeMeridianSide(), std::optional<int16_t>(-999));
    // Refilled so that the update also meets only bad reads.
    Scope().illegalRaReads = 100;
    UpdateTelescopeMeridianSide();
    EXPECT_EQ(intMeridianSide, -1);
    // A zone that is no number reaches the caller.
    Scope().illegalRaReads = 0;
    // A zone setting that is not a number raises a VbError, which reaches the caller.
    services.settings["MeridianFlipZone"] = "wide";
    EXPECT_THROW(GetTelescopeMeridianSide(), vb::VbError);
}

TEST(DegreesToDMS, SignPaddingAndCarry) {
    ascom::Util util;
    EXPECT_EQ(util.DegreesToDMS(40.5, " ", " ", ""), "40 30 00");
    // For -105.26: 0.26·60 = 15.6 minutes, and 0.6·60 = 36 seconds. For 5.999999, the seconds
    // round up to 60 and carry to 06 00 00. The last call adds one decimal to the seconds.
    EXPECT_EQ(util.DegreesToDMS(-105.26, " ", " ", ""), "-105 15 36");
    EXPECT_EQ(util.DegreesToDMS(0, " ", " ", ""), "00 00 00");
    EXPECT_EQ(util.DegreesToDMS(5.999999, " ", " ", ""), "06 00 00");
    EXPECT_EQ(util.DegreesToDMS(-0.5, ":", ":", "", 1), "-00:30:00.0");
}

}  // namespace
}  // namespace telescopetest
