// The clients of the program: the creation and release steps of the counted classes, the end
// of a program started for automation after its last client, the close refused while clients
// hold objects with its alert, and the registration of the two hubs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdlib>
#include <functional>

#include "app/StartUp.h"
#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/modGlobal.h"
#include "automation/AutomationServer.h"
#include "automation/ClientCounting.h"
#include "automation/frmClientUsingKestravaAlert.h"
#include "automation/frmEvents.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/HubRegistration.h"
#include "focus/FocusState.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/CreateObject.h"
#include "telescope/frmTelescope.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestClock.h"
#include "vcurve/VCurveState.h"

using namespace automation;
using vb::Form;

namespace {

class ClientCounting : public ::testing::Test {
  protected:
    void SetUp() override {
        ascom::RegisterPlatform();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        vb::DialogScript::SetScripted(true);
        // The window objects exist from the start, as Main makes them.
        Form<frmEvents>();
        Form<frmTelescope>();
        SetWindowObjectMaker("frmEvents", [] { return &Form<frmEvents>(); });
        SetWindowObjectMaker("frmTelescope", [] { return &Form<frmTelescope>(); });
        AnotherInstanceIsRunning = [] { return false; };
        StartedForAutomation = [this] { return automation; };
        EndProgramWithoutWindows = [this] { ++endedWithoutWindows; };
        InstallClientCounting();
        lngFocusControlClients = lngFocuserHubClients = lngTelescopeHubClients = 0;
    }
    void TearDown() override {
        Form<frmMain>().boolUnloading = true;
        vb::Forms::UnloadAll();
        Form<frmMain>().boolUnloading = false;
        vb::Clock::Instance().CancelAll();
        ResetMemberBodies();
        Form<frmMain>().ClientIsUsingKestravaBody = nullptr;
        RegisterKestravaHubs = nullptr;
        lngFocusControlClients = lngFocuserHubClients = lngTelescopeHubClients = 0;
        lngMainUnloadMode = kMainRunsNormally;
        boolMainFormLoadedOnce = false;
        boolStartUpOnLoad = false;
        boolVCurveRunning = false;
        boolWaitingTillAllStopped = false;
        boolUnloadAnyway = false;
        ResetMainRuns();
        objAscomUtil.reset();
    }
    // The main window as a program that has loaded it (bare, without the start-up).
    static void MainWindowLoaded() {
        Form<frmMain>().Show();
        boolMainFormLoadedOnce = true;
        lngMainUnloadMode = kMainRunsNormally;
    }

    kvtest::FakeServices services;
    bool automation = false;
    int endedWithoutWindows = 0;
};

// ---- creation ----

TEST_F(ClientCounting, AFocusControlShowsTheMainWindowOrWaitsForItAndClearsTheStartTokens) {
    boolFocusAsyncIsStartingToken = boolFocusAtStarCenterAsyncIsStartingToken = true;
    InitializeFocusControl();
    EXPECT_TRUE(Form<frmMain>().IsLoaded());
    EXPECT_FALSE(boolFocusAsyncIsStartingToken);
    EXPECT_FALSE(boolFocusAtStarCenterAsyncIsStartingToken);
    EXPECT_EQ(lngFocusControlClients, 1);
    // With the main window open a new object waits 5 s before its reply.
    const double before = vb::Clock::Instance().NowMs();
    InitializeFocusControl();
    EXPECT_GE(kvtest::MsSince(before), 5000);
    EXPECT_EQ(lngFocusControlClients, 2);
}

TEST_F(ClientCounting, TheFirstHubOfAnAutomationStartRunsMainAgainAndShowsNoWindow) {
    automation = true;
    Main();
    ASSERT_EQ(MainRuns(), 1);
    InitializeFocuserHub();
    EXPECT_EQ(MainRuns(), 2);
    EXPECT_FALSE(Form<frmMain>().IsLoaded());
    EXPECT_EQ(lngFocuserHubClients, 1);
    // The next hub finds a client counted: it shows the main window.
    InitializeFocuserHub();
    EXPECT_EQ(MainRuns(), 2);
    EXPECT_TRUE(Form<frmMain>().IsLoaded());
    EXPECT_EQ(lngFocuserHubClients, 2);
}

TEST_F(ClientCounting, ATelescopeHubShowsTheTelescopeWindow) {
    InitializeTelescopeHub();
    EXPECT_TRUE(Form<frmTelescope>().IsLoaded());
    EXPECT_TRUE(Form<frmTelescope>().isVisible());
    EXPECT_EQ(lngTelescopeHubClients, 1);
}

// The first hub of an automation start leaves the main window alone, but the telescope window
// that a Telescope hub shows needs it first: its load is the start-up that opens the settings
// (the program on the bus, tests/automation/TelescopeHubEndToEndTest.cpp).
TEST_F(ClientCounting, TheFirstTelescopeHubOfAnAutomationStartLoadsTheMainWindowBeforeItsWindow) {
    automation = true;
    Main();
    InitializeTelescopeHub();
    EXPECT_EQ(MainRuns(), 2);
    EXPECT_TRUE(Form<frmMain>().IsLoaded());
    EXPECT_TRUE(Form<frmTelescope>().IsLoaded());
}

// ---- release ----

enum class Outcome { Nothing, EndAtOnce, ShutDown, WaitTillAllStopped };

struct ReleaseRow {
    const char* what;
    bool automationStart;
    bool mainLoadedOnce;
    bool closedFromCloseBox;  // lngMainUnloadMode 0 after the load
    bool commandRunning;
    int otherClients;
    Outcome outcome;
};

TEST_F(ClientCounting, TheLastReleaseEndsOnlyAProgramStartedForAutomation) {
    const ReleaseRow rows[] = {
        {"user start", false, true, false, false, 0, Outcome::Nothing},
        {"user start, command running", false, true, false, true, 0, Outcome::Nothing},
        {"automation start, main window never loaded", true, false, false, false, 0,
         Outcome::EndAtOnce},
        {"automation start", true, true, false, false, 0, Outcome::ShutDown},
        {"automation start, command running", true, true, false, true, 0,
         Outcome::WaitTillAllStopped},
        {"automation start, closed from the close box", true, true, true, false, 0,
         Outcome::Nothing},
        {"automation start, another client left", true, true, false, false, 1, Outcome::Nothing},
    };
    for (const ReleaseRow& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        services.log.clear();
        services.popups.clear();
        services.stop = false;
        endedWithoutWindows = 0;
        automation = row.automationStart;
        if (row.mainLoadedOnce) MainWindowLoaded();
        if (row.closedFromCloseBox) lngMainUnloadMode = 0;
        boolVCurveRunning = row.commandRunning;
        lngFocusControlClients = 1;
        lngTelescopeHubClients = row.otherClients;
        TerminateFocusControl();
        vb::DoEvents();  // the posted "Wait Till All Stopped"
        EXPECT_EQ(lngFocusControlClients, 0);
        EXPECT_EQ(endedWithoutWindows, row.outcome == Outcome::EndAtOnce ? 1 : 0);
        EXPECT_EQ(row.mainLoadedOnce && !Form<frmMain>().IsLoaded(),
                  row.outcome == Outcome::ShutDown);
        const bool waits = row.outcome == Outcome::WaitTillAllStopped;
        EXPECT_EQ(services.log.contains("Stopping operation because Kestrava is being terminated"),
                  waits);
        EXPECT_EQ(services.popups.contains("Cannot close Kestrava\r\nCommand is still running"),
                  waits);
        if (row.outcome != Outcome::ShutDown) {
            EXPECT_EQ(services.stop, waits);
        }
        EXPECT_EQ(Form<frmEvents>().tmrWaitTillStopped->Enabled(), waits);
        boolVCurveRunning = false;
    }
}

// The last client's loss while a command runs asks for one shut-down, which stops the command
// and ends the program once it has stopped. Whatever asks for the end again while it waits
// adds nothing: one stop, one log line, one pop-up.
TEST_F(ClientCounting, AnEndAskedAgainWhileTheFirstWaitsForTheCommandStopsItOnce) {
    const struct Row {
        const char* what;
        std::function<void()> askAgain;
    } rows[] = {
        {"the unused program's end after its grace",
         [] { vb::WaitMilliseconds(kUnusedGraceSeconds * 1000 + 100); }},
        {"a release with no client left", [] { TerminateFocuserHub(); }},
        {"the orderly shut-down", [] { Form<frmMain>().UnloadKestrava(); }},
    };
    const QString line = "Stopping operation because Kestrava is being terminated";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        services.log.clear();
        services.popups.clear();
        automation = true;
        MainWindowLoaded();
        AutomationServer server{QDBusConnection(QString())};
        SetRunningServer(&server);
        EndWhenUnused(server);
        boolVCurveRunning = true;
        lngFocusControlClients = 1;
        TerminateFocusControl();
        emit server.Unused();  // its object was the server's last
        vb::DoEvents();        // the posted "Wait Till All Stopped" finds the command running
        EXPECT_TRUE(boolWaitingTillAllStopped);
        row.askAgain();
        EXPECT_EQ(services.log.count(line), 1);
        EXPECT_EQ(services.popups.count("Cannot close Kestrava\r\nCommand is still running"), 1);
        // The command stops: the waiting shut-down ends the program at its next tick.
        boolVCurveRunning = false;
        vb::WaitMilliseconds(600);
        EXPECT_FALSE(Form<frmMain>().IsLoaded());
        EXPECT_EQ(services.log.count(line), 1);
        SetRunningServer(nullptr);
    }
}

// A program started for automation that has nothing to serve ends after the grace, which
// starts again each time the server runs out of objects; a program the user started never
// ends so, nor one whose client holds an object.
TEST_F(ClientCounting, AnAutomationStartWithNothingToServeEndsAfterTheGrace) {
    const struct Row {
        const char* what;
        bool automationStart;
        int focuserClients;
        bool ends;
    } rows[] = {
        {"automation start", true, 0, true},
        {"user start", false, 0, false},
        {"automation start, a client holds a Focuser", true, 1, false},
    };
    const double graceMs = kUnusedGraceSeconds * 1000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        endedWithoutWindows = 0;
        automation = row.automationStart;
        lngFocuserHubClients = row.focuserClients;
        AutomationServer server{QDBusConnection(QString())};
        SetRunningServer(&server);
        EndWhenUnused(server);
        vb::WaitMilliseconds(graceMs - 100);
        // A client's object came and went meanwhile.
        emit server.Unused();
        vb::WaitMilliseconds(graceMs - 100);
        EXPECT_EQ(endedWithoutWindows, 0);
        vb::WaitMilliseconds(200);
        EXPECT_EQ(endedWithoutWindows, row.ends ? 1 : 0);
        SetRunningServer(nullptr);
    }
}

TEST_F(ClientCounting, CountersNeverFallBelowZero) {
    TerminateFocuserHub();
    TerminateTelescopeHub();
    TerminateFocusControl();
    EXPECT_EQ(lngFocuserHubClients, 0);
    EXPECT_EQ(lngTelescopeHubClients, 0);
    EXPECT_EQ(lngFocusControlClients, 0);
}

// ---- the close refused for clients ----

TEST_F(ClientCounting, TheAlertNamesTheClientKindByPrecedence) {
    struct Row {
        int focusControl, focuser, telescope;
        const char* kind;
    } rows[] = {
        {1, 0, 0, "Focus Control"}, {0, 0, 2, "Telescope Hub"}, {3, 1, 0, "Focuser Hub"},
        {1, 0, 1, "Telescope Hub"}, {1, 1, 1, "Focuser Hub"},   {0, 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        lngFocusControlClients = row.focusControl;
        lngFocuserHubClients = row.focuser;
        lngTelescopeHubClients = row.telescope;
        const QString expected =
            row.kind ? QString("Client is using Kestrava\r\n") + row.kind +
                           "\r\n\r\nEnding Kestrava now could cause errors in the Client program"
                     : QString();
        EXPECT_EQ(ClientAlertText(), expected);
        EXPECT_EQ(ClientIsUsingKestrava(), row.kind != nullptr);
        if (row.kind) {
            EXPECT_EQ(Form<frmClientUsingKestravaAlert>().lblMessage->Caption(), expected);
        }
    }
}

TEST_F(ClientCounting, ClosesFromTheCloseBoxesAndTheExitMenuAreRefusedWhileClientsHoldObjects) {
    MainWindowLoaded();
    lngFocusControlClients = 1;
    frmMain& main = Form<frmMain>();
    main.close();
    EXPECT_TRUE(main.IsLoaded());
    EXPECT_EQ(lngMainUnloadMode, kMainRunsNormally);
    EXPECT_TRUE(Form<frmClientUsingKestravaAlert>().isVisible());
    Form<frmClientUsingKestravaAlert>().Hide();

    const size_t asked = vb::DialogScript::Shown().size();
    main.mnuAppExit_Click();
    EXPECT_EQ(vb::DialogScript::Shown().size(), asked);  // "Exit Kestrava?" is not asked
    EXPECT_TRUE(main.IsLoaded());
    EXPECT_TRUE(Form<frmClientUsingKestravaAlert>().isVisible());

    Form<frmMini>().Show();
    Form<frmMini>().close();
    EXPECT_TRUE(Form<frmMini>().IsLoaded());
}

TEST_F(ClientCounting, TheAlertHidesItselfAfterTenSecondsAndStaysLoaded) {
    lngFocuserHubClients = 1;
    ASSERT_TRUE(ClientIsUsingKestrava());
    frmClientUsingKestravaAlert& alert = Form<frmClientUsingKestravaAlert>();
    EXPECT_EQ(alert.windowTitle(), "Alert !");
    EXPECT_TRUE(alert.isVisible());
    if (const char* folder = std::getenv("KV_SHOT_DIR"))
        alert.grab().save(QDir(folder).filePath("frmClientUsingKestravaAlert.png"));
    vb::WaitMilliseconds(9900);
    EXPECT_TRUE(alert.isVisible());
    vb::WaitMilliseconds(200);
    EXPECT_FALSE(alert.isVisible());
    EXPECT_TRUE(alert.IsLoaded());
}

TEST_F(ClientCounting, UnloadAnywayShutsDownOnceAndClearsItself) {
    MainWindowLoaded();
    lngFocusControlClients = 1;
    ASSERT_TRUE(ClientIsUsingKestrava());
    Form<frmClientUsingKestravaAlert>().cmdUnloadAnyway->SetValue(true);
    EXPECT_FALSE(Form<frmMain>().IsLoaded());
    EXPECT_FALSE(Form<frmClientUsingKestravaAlert>().IsLoaded());
    EXPECT_FALSE(boolUnloadAnyway);
    // Pressed and then a close: the shut-down runs, and no alert shows.
    MainWindowLoaded();
    boolUnloadAnyway = true;
    EXPECT_FALSE(ClientIsUsingKestrava());
    EXPECT_FALSE(Form<frmMain>().IsLoaded());
    EXPECT_FALSE(Form<frmClientUsingKestravaAlert>().isVisible());
}

// ---- hub registration ----

TEST_F(ClientCounting, BothHubsStandInTheProfileStoreAfterTheStartUpRegisters) {
    ASSERT_TRUE(RegisterKestravaHubs);
    RegisterKestravaHubs();
    ascom::Profile profile;
    profile.SetDeviceType("Focuser");
    const auto focusers = profile.RegisteredDevices();
    EXPECT_NE(
        std::find(focusers.begin(), focusers.end(),
                  std::pair<std::string, std::string>("Kestrava.Focuser", "Kestrava Focuser Hub")),
        focusers.end());
    profile.SetDeviceType("Telescope");
    const auto telescopes = profile.RegisteredDevices();
    EXPECT_NE(std::find(telescopes.begin(), telescopes.end(),
                        std::pair<std::string, std::string>("Kestrava.Telescope",
                                                            "Kestrava Telescope Hub")),
              telescopes.end());
}

TEST_F(ClientCounting, WithTheProfileStoreUnwritableEachRegistrationReportsAndReturns) {
    // The store's folder is a file: nothing can be written there.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QString blocked = QDir::homePath() + "/blocked-config";
    QDir().mkpath(blocked);
    QFile file(blocked + "/observatory-platform");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_CONFIG_HOME", blocked.toUtf8());
    RegisterKestravaTelescopeHub();
    RegisterKestravaFocuserHub();
    qputenv("XDG_CONFIG_HOME", config);
    const QString failure =
        "DriverHelper.Profile Error -2147220477: The profile store could not be written\r\n";
    const QStringList expected = {failure + "modComponents Sub RegisterKestravaTelescopeHub",
                                  failure + "modComponents Sub RegisterKestravaFocuserHub"};
    QStringList reports;
    for (const QString& line : services.log)
        if (line.contains("modComponents Sub")) reports << line;
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(services.popups.filter("modComponents Sub"), expected);
}

}  // namespace
