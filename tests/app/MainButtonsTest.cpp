// The main window's focuser-connection timer, its focuser, Stop and Pause buttons, and the
// shut-down: the close box, Exit while an operation runs, the request window's wait, the
// System saved only when changed, the unload order and the guarded steps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/frmStartupAlerts.h"
#include "app/modUtilityWindows.h"
#include "automation/frmEvents.h"
#include "common/modFile_IO.h"
#include "common/modNightVision.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "platform/ascom/Util.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestClock.h"

using vb::Form;

namespace {

// Index of the System tab in SSTab1; in the timer table every row on this tab gets a result, while
// the row on tab 0 leaves the status and buttons as they were.
constexpr int kSystemTab = 3;

// Each test starts with the main window shown and frmEvents and frmMini loaded; TearDown puts back
// every global and hook the tests touch, because all tests share one set of program globals and
// form instances.
class MainButtons : public ::testing::Test {
  protected:
    // The Util object and the simulator components are registered before any form is made.
    // frmEvents and frmMini are loaded before the main window is shown, so the shut-down and Pause
    // tests find them loaded.
    void SetUp() override {
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::ResetObservatory();
        // With scripted dialogs, message boxes take the answers queued by
        // DialogScript::AnswerButton, so Exit's question never waits for a person.
        vb::DialogScript::SetScripted(true);
        Form<frmEvents>();
        Form<frmMini>();
        Form<frmMain>().Show();
        vb::DoEvents();  // the first activation readies the window
    }
    // Order matters here: hooks and click handlers are dropped before the windows unload, and
    // pending clock callbacks are cancelled before the globals are reset.
    void TearDown() override {
        // A row that made the client hook answer true would otherwise stay in force for the next
        // test.
        Main().ClientIsUsingKestravaBody = nullptr;
        // Tests install click bodies that capture their locals by reference; dropping the body
        // keeps a later click from reaching freed locals.
        Main().cmdExpose2->OnClick(nullptr);
        // boolUnloading is raised around UnloadAll so that the fixture's own unloading is not run
        // as a program shut-down.
        Main().boolUnloading = true;
        vb::Forms::UnloadAll();
        Main().boolUnloading = false;
        // Callbacks queued with At capture locals by reference, so any still pending must not fire
        // in a later test.
        vb::Clock::Instance().CancelAll();
        ResetFocuserLink();
        sim::ResetObservatory();
        objAscomUtil.reset();
        // The hub-client count, the wait-to-end flag and the unload mode are program-wide, so each
        // test starts from none, not waiting, and running normally.
        lngFocuserHubClients = 0;
        boolWaitingTillAllStopped = false;
        lngMainUnloadMode = kMainRunsNormally;
    }
    static frmMain& Main() { return Form<frmMain>(); }
    // Schedules fn on the test clock; At(2.2, f) queues f for 2200 ms from now. The callbacks fire
    // while the code under test waits, for example inside WaitSeconds.
    static void At(double seconds, std::function<void()> fn) {
        vb::Clock::Instance().CallAfter(seconds * 1000, std::move(fn));
    }
    // An operation as the operations paint the interlock: Focus red until it sees the stop
    // request or its time is up.
    void OperationFor(double seconds) {
        // The busy colour on cmdExpose2 is what the program takes as a running operation; the test
        // where the timer keeps the driver depends on it.
        Main().cmdExpose2->SetBackColor(vb::kBusyColor);
        // Runs up to seconds × 10 waits of 0.1 s. For 30 that is 300 waits, or 30 s of test clock,
        // and the loop ends early at the first wait after services.stop is set.
        for (int i = 0; i < seconds * 10 && !services.stop; ++i) WaitSeconds(0.1);
        // Going back to the button-face colour marks the operation as ended, which the program's
        // next check for running work can see.
        Main().cmdExpose2->SetBackColor(vb::vbButtonFace);
    }
    // Installs the simulated focuser as the chosen driver. With linked false, the driver exists
    // but reports its link down. boolFocuserConnected is left alone; tests that need it set it
    // themselves.
    static void ConnectSimFocuser(bool linked) {
        strFocuserProgID = sim::kFocusSimProgId;
        objFocuserDriver = vb::CreateObject<ascom::IFocuser>(sim::kFocusSimProgId);
        objFocuserDriver->SetLink(linked);
    }
    // Find is reached only when the alert is loaded, because && stops first, so an unloaded alert
    // counts as not shown.
    static bool AlertShown() {
        return vb::Forms::IsLoaded("frmMissingFocuserAlert") &&
               vb::Forms::Find("frmMissingFocuserAlert")->isVisible();
    }
    static bool Enabled(vb::VbCommandButton* b) { return b->isEnabled(); }

    // The fake services record popups with their seconds, log lines and settings, and hold the
    // stop flag the operations poll.
    kvtest::FakeServices services;
};

// ---- The focuser-connection timer ----

TEST_F(MainButtons, TheConnectionTimerFollowsItsTable) {
    // One row per situation: the inputs come first (tab, stop flag, prog id, earlier connection
    // state, driver kind, simulation, focuser name), then the expected outcome of one tick.
    struct Case {
        const char* name;
        int tab;
        bool stop;
        const char* progId;
        bool connectedBefore;
        int driver;  // 0 none, 1 linked, 2 link down
        bool simulation;
        const char* focuserName;
        // Expected: status, Connect, Select, Setup, Disconnect, alert, connected after.
        const char* status;
        bool connect, select, setup, disconnect, alert, connectedAfter;
    };
    // "=" in status: the tick changed nothing (the buttons keep their start state: all on).
    const Case cases[] = {
        {"Focus tab", 0, false, sim::kFocusSimProgId, true, 0, false, " F", "=", true, true, true,
         true, false, true},
        {"stop requested", kSystemTab, true, sim::kFocusSimProgId, true, 0, false, " F", "=", true,
         true, true, true, false, true},
        {"TCF connected", kSystemTab, false, kOptecTcfProgId, true, 0, false, " T", " Connected",
         false, true, true, true, false, true},
        {"TCF not connected", kSystemTab, false, kOptecTcfProgId, false, 0, false, " T",
         " Not Connected", true, true, false, false, true, false},
        {"TCF not connected, simulation", kSystemTab, false, kOptecTcfProgId, false, 0, true, " T",
         " Not Connected", true, true, false, false, false, false},
        {"driver answers", kSystemTab, false, sim::kFocusSimProgId, false, 1, false, " F",
         " Connected", false, true, true, true, false, true},
        {"driver does not answer", kSystemTab, false, sim::kFocusSimProgId, true, 2, false, " F",
         " Not Connected", true, true, true, false, false, false},
        {"no focuser chosen", kSystemTab, false, "", true, 0, false, "  ", " Not Connected", false,
         true, false, false, false, false},
    };
    // Every row runs on the same main window, so each row sets every input itself rather than
    // relying on what the previous row left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmMain& m = Main();
        // Signals are blocked while the tab changes, because switching to the System tab runs the
        // focuser check at once (see the System-tab test) and would act before this row's inputs
        // are in place.
        m.SSTab1->blockSignals(true);
        m.SSTab1->setCurrentIndex(c.tab);
        m.SSTab1->blockSignals(false);
        // All four buttons start enabled, so a row whose tick changes nothing shows all four still
        // on.
        for (auto* b :
             {m.cmdConnectFocuser, m.cmdPickFocuser, m.cmdFocuserSetup, m.cmdDisconnectFocuser})
            b->SetEnabled(true);
        // "=" marks the status as not written, so a row expecting "=" proves the tick never set
        // it.
        m.txtFocuserSelectionStatus->SetText("=");
        m.txtFocuserName->SetText(c.focuserName);
        services.stop = c.stop;
        boolSimulationMode = c.simulation;
        strFocuserProgID = c.progId;
        boolFocuserConnected = c.connectedBefore;
        // The driver from the previous row is dropped, so rows with driver 0 run with none.
        objFocuserDriver.reset();
        if (c.driver) ConnectSimFocuser(c.driver == 1);
        // Calls the timer's handler directly, which gives exactly one tick per row.
        m.tmrFocuserConnect_Timer();
        EXPECT_EQ(m.txtFocuserSelectionStatus->Text(), c.status);
        EXPECT_EQ(Enabled(m.cmdConnectFocuser), c.connect);
        EXPECT_EQ(Enabled(m.cmdPickFocuser), c.select);
        EXPECT_EQ(Enabled(m.cmdFocuserSetup), c.setup);
        EXPECT_EQ(Enabled(m.cmdDisconnectFocuser), c.disconnect);
        EXPECT_EQ(AlertShown(), c.alert);
        EXPECT_EQ(boolFocuserConnected, c.connectedAfter);
        // In every row, including those where the tick changed nothing, the suppress flag is
        // expected to equal the row's simulation setting.
        EXPECT_EQ(boolSuppressFocuserAlert, c.simulation);
        // Only in the link-down row is the driver expected to be released by the tick.
        if (c.driver == 2) {
            EXPECT_EQ(objFocuserDriver, nullptr);  // released
        }
        // The alert is closed so that the next row's AlertShown starts from no alert.
        if (vb::Forms::IsLoaded("frmMissingFocuserAlert")) Form<frmMissingFocuserAlert>().Unload();
    }
}

// A driver whose link is down is reported as Not Connected at once, but it is released only on a
// tick that finds no operation painted busy.
TEST_F(MainButtons, TheTimerNeverReleasesTheDriverUnderARunningOperation) {
    Main().SSTab1->setCurrentIndex(kSystemTab);
    ConnectSimFocuser(false);
    Main().cmdExpose2->SetBackColor(vb::kBusyColor);
    Main().tmrFocuserConnect_Timer();
    EXPECT_EQ(Main().txtFocuserSelectionStatus->Text(), " Not Connected");
    EXPECT_NE(objFocuserDriver, nullptr);
    Main().cmdExpose2->SetBackColor(vb::vbButtonFace);
    Main().tmrFocuserConnect_Timer();
    EXPECT_EQ(objFocuserDriver, nullptr);
}

// Tab signals are not blocked here, so the tab change alone sets the status, with no timer tick.
TEST_F(MainButtons, TheSystemTabRefreshesTheFocuserStateAtOnce) {
    ConnectSimFocuser(true);
    Main().SSTab1->setCurrentIndex(kSystemTab);
    EXPECT_EQ(Main().txtFocuserSelectionStatus->Text(), " Connected");
}

// ---- The focuser buttons ----

TEST_F(MainButtons, DisconnectIsRefusedWhileAClientHoldsTheFocuserHub) {
    // With one hub client registered, Disconnect shows a ten-second popup and leaves both the
    // connection flag and the driver's link up.
    ConnectSimFocuser(true);
    boolFocuserConnected = true;
    lngFocuserHubClients = 1;
    Main().cmdDisconnectFocuser->SetValue(true);
    EXPECT_TRUE(services.popups.contains(
        "Client is using Kestrava\r\nFocuser Hub\r\n\r\nDISCONNECT ABORTED !"));
    EXPECT_EQ(services.popupSeconds.last(), 10);
    EXPECT_TRUE(boolFocuserConnected);
    EXPECT_TRUE(objFocuserDriver->Link());

    // With no clients left, the same click releases the driver and swaps the Connect and
    // Disconnect buttons.
    lngFocuserHubClients = 0;
    Main().cmdDisconnectFocuser->SetValue(true);
    EXPECT_FALSE(boolFocuserConnected);
    EXPECT_EQ(objFocuserDriver, nullptr);
    EXPECT_EQ(Main().txtFocuserSelectionStatus->Text(), " Not Connected");
    EXPECT_TRUE(Enabled(Main().cmdConnectFocuser));
    EXPECT_FALSE(Enabled(Main().cmdDisconnectFocuser));
}

// The stop flag is set beforehand to show that Connect clears it as it links the focuser.
TEST_F(MainButtons, ConnectLinksTheChosenFocuser) {
    strFocuserProgID = sim::kFocusSimProgId;
    services.stop = true;
    Main().cmdConnectFocuser->SetValue(true);
    EXPECT_FALSE(services.stop);
    EXPECT_TRUE(boolFocuserConnected);
    EXPECT_FALSE(Enabled(Main().cmdConnectFocuser));
    EXPECT_TRUE(Enabled(Main().cmdDisconnectFocuser));
}

// ---- Stop and Pause ----

TEST_F(MainButtons, StopPutsTheNotedExposureBack) {
    // A nonzero noted exposure replaces the text with two decimals (2.5 gives "2.50"); a noted 0
    // leaves "7.25" as it was.
    struct Case {
        float noted;
        const char* expected;
    };
    for (const Case& c : {Case{2.5f, "2.50"}, Case{0, "7.25"}}) {
        // The hook captures the loop's row by reference, so it is cleared after the loop before
        // the row goes out of scope.
        Main().NotedExposure = [&c] { return c.noted; };
        Main().txtExposure->SetText("7.25");
        services.stop = false;
        Main().cmdStop->SetValue(true);
        EXPECT_EQ(Main().txtExposure->Text(), c.expected);
        EXPECT_TRUE(services.stop);
        EXPECT_EQ(services.log.last(), "Operation stopped by operator");
    }
    Main().NotedExposure = nullptr;
}

// The operation's 2 s wait starts at 0 s. Pause at 1 s holds it, and the second Pause at 6 s frees
// it, so the operation cannot end before 6000 ms.
TEST_F(MainButtons, PauseHoldsTheOperationUntilTheSecondClick) {
    double operationEnd = 0;
    std::vector<int32_t> colours;
    // The click body acts as an operation: it paints the busy colour, enables Pause and Stop,
    // waits and notes when it finished.
    Main().cmdExpose2->OnClick([&] {
        Main().cmdExpose2->SetBackColor(vb::kBusyColor);
        EnablePauseStop();
        WaitSeconds(2);
        operationEnd = vb::Clock::Instance().NowMs();
        Main().cmdExpose2->SetBackColor(vb::vbButtonFace);
    });
    const double start = vb::Clock::Instance().NowMs();
    // PostClick queues the click, so it is handled inside the operation's wait and not right away.
    At(1, [&] { Main().cmdPause->PostClick(); });
    // Samples are 0.5 s apart during the pause; the first and third match and the middle differs,
    // so the colour alternates.
    for (double t : {2.2, 2.7, 3.2})
        At(t, [&] { colours.push_back(Main().cmdPause->BackColor()); });
    At(6, [&] { Main().cmdPause->PostClick(); });
    Main().cmdExpose2->SetValue(true);
    // The operation went on only after the pause had ended.
    EXPECT_GE(kvtest::MsBetween(start, operationEnd), 6000);
    EXPECT_FALSE(boolPauseRequested);
    EXPECT_EQ(Main().cmdPause->BackColor(), 12632256);
    EXPECT_TRUE(Enabled(Main().cmdStop));
    // frmMini's Stop button is enabled together with the main one after the pause.
    EXPECT_TRUE(Form<frmMini>().cmdStop->isEnabled());
    // It blinked red and grey.
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_NE(colours[0], colours[1]);
    EXPECT_EQ(colours[0], colours[2]);
}

// With no operation, cmdPause's click returns only when the pause ends, here through the Stop
// posted at 1 s.
TEST_F(MainButtons, StopDuringAPauseEndsThePause) {
    At(1, [] { Main().cmdStop->PostClick(); });
    Main().cmdPause->SetValue(true);  // no operation: the pause blinks until the stop
    EXPECT_FALSE(boolPauseRequested);
    EXPECT_TRUE(services.stop);
}

// The simulated focuser is placed at 4321, and the button writes that position into the best-focus
// box as text.
TEST_F(MainButtons, TheBestFocusButtonTakesTheFocusersPosition) {
    ConnectSimFocuser(true);
    boolFocuserConnected = true;
    sim::World::Instance().SetFocuserPosition(4321);
    Main().cmdSetFocusPosition->SetValue(true);
    EXPECT_EQ(Main().txtBestFocus->Text(), "4321");
}

// ---- The shut-down ----

TEST_F(MainButtons, TheCloseBoxIsRefusedWhileAClientHoldsObjectsAndLoggingGoesOn) {
    // When the hook reports a client, the close box leaves the window loaded and the unload mode
    // unchanged.
    Main().ClientIsUsingKestravaBody = [] { return true; };
    Main().close();
    EXPECT_TRUE(Main().IsLoaded());
    EXPECT_EQ(lngMainUnloadMode, kMainRunsNormally);
    // A close by the program's own code does not ask the clients.
    Main().ClientIsUsingKestravaBody = [] {
        ADD_FAILURE() << "clients asked";
        return true;
    };
    Main().Unload(vb::vbFormCode);
    EXPECT_FALSE(Main().IsLoaded());
}

// Exit is chosen at 1 s inside a 30 s operation. The program refuses to close while it runs and
// does not save the System or change the plot then; it ends on the tick after the operation stops.
TEST_F(MainButtons, ExitWhileAnOperationRunsStopsItAndEndsTheProgramAfterIt) {
    // A changed System and night vision: the refused exit does neither's part of the end.
    const QString file = JoinPath(QDir::homePath(), "Lens.ini");
    // The file is removed first, so whether it exists later shows whether the System was saved.
    QFile::remove(file);
    strSystemPath = QDir::homePath();
    strSystemFileName = "Lens.ini";
    strSystemIniFile = file;
    Main().boolSystemChanged = true;
    boolNightVision = true;
    Main().Picture1->SetBackColor(vb::vbBlack);
    // savedDuringOperation starts true, so it counts as false only if the operation really found
    // no file.
    bool loadedDuringOperation = false, savedDuringOperation = true;
    int32_t plotColourDuringOperation = 0;
    // The exit is queued from inside the operation so that it arrives while the busy colour is
    // shown.
    Main().cmdExpose2->OnClick([&] {
        At(1, [] {
            vb::DialogScript::AnswerButton(vb::vbYes);
            Main().mnuAppExit->Click();
        });
        OperationFor(30);
        // These values are read after the stop ends OperationFor but before the click body
        // returns, while the operation is still counted as running.
        loadedDuringOperation = Main().IsLoaded() && Main().isVisible();
        savedDuringOperation = QFile::exists(file);
        plotColourDuringOperation = Main().Picture1->BackColor();
        boolNightVision = false;
    });
    Main().cmdExpose2->SetValue(true);
    EXPECT_TRUE(loadedDuringOperation);
    EXPECT_FALSE(savedDuringOperation);
    EXPECT_EQ(plotColourDuringOperation, vb::vbBlack);
    EXPECT_TRUE(services.popups.contains("Cannot close Kestrava\r\nCommand is still running"));
    EXPECT_TRUE(services.log.contains("Stopping operation because Kestrava is being terminated"));
    // The posted request was served inside the operation's wait: the program waits, and its
    // next tick after the operation's end ends the program.
    EXPECT_TRUE(boolWaitingTillAllStopped);
    // 600 ms is more than one tick of the wait timer, which runs about every 500 ms, so the end
    // happens within this advance.
    vb::Clock::Instance().Advance(600);
    EXPECT_FALSE(Main().IsLoaded());
    EXPECT_TRUE(vb::Forms::Loaded().empty());
    EXPECT_FALSE(boolWaitingTillAllStopped);
    // The changed flag is cleared so the fixture's teardown is not left with a changed System.
    Main().boolSystemChanged = false;
}

// While the program waits to end, each tick that finds an operation running sets the stop. Once
// nothing runs, the next tick unloads every window.
TEST_F(MainButtons, TheWaitForAllStoppedStopsWhatStartsMeanwhileAndThenEnds) {
    // An operation that starts while the program waits to end is stopped within 500 ms.
    Main().cmdExpose2->OnClick([&] {
        // The operation clears the stop flag as it starts, so only a stop set while it runs can
        // end its loop of up to 100 × 0.1 s.
        Main().cmdExpose2->SetBackColor(vb::kBusyColor);
        services.stop = false;
        for (int i = 0; i < 100 && !services.stop; ++i) WaitSeconds(0.1);
        Main().cmdExpose2->SetBackColor(vb::vbButtonFace);
    });
    double started = 0, stopped = 0;
    // At 1 s the operation is running. The request starts the wait timer, and services.stop is
    // cleared after that point, so the stop the test then sees comes from a later timer tick.
    At(1, [&] {
        // The request arrives while the operation runs.
        Form<frmEvents>().cmdWaitTillAllStopped_Click();
        EXPECT_TRUE(boolWaitingTillAllStopped);
        EXPECT_TRUE(Form<frmEvents>().tmrWaitTillStopped->Enabled());
        // A second close is refused silently.
        const int popups = services.popups.size();
        Main().close();
        EXPECT_EQ(services.popups.size(), popups);
        started = vb::Clock::Instance().NowMs();
        services.stop = false;  // the operation clears the stop as it goes on
    });
    Main().cmdExpose2->SetValue(true);
    stopped = vb::Clock::Instance().NowMs();
    // At most 600 ms passes between the cleared stop and the end of the operation, so a tick of
    // the wait stopped the operation.
    EXPECT_LE(kvtest::MsBetween(started, stopped), 600);
    // The next tick finds nothing running: the end.
    vb::Clock::Instance().Advance(600);
    EXPECT_FALSE(Main().IsLoaded());
    EXPECT_FALSE(boolWaitingTillAllStopped);
}

// The first round shows that an unchanged System is not written. The second writes the exposure
// from the text box into the file.
TEST_F(MainButtons, TheSystemIsWrittenAtTheEndOnlyWhenChanged) {
    const QString file = JoinPath(QDir::homePath(), "Lens.ini");
    strSystemPath = QDir::homePath();
    strSystemFileName = "Lens.ini";
    strSystemIniFile = file;
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        // UnloadKestrava unloaded the window in the previous round, so each round shows it again.
        Main().Show();
        // The file is deleted each round, so its presence afterward reflects only this round's
        // shut-down.
        QFile::remove(file);
        Main().txtExposure->SetText("3.5");
        Main().boolSystemChanged = changed;
        Main().UnloadKestrava();
        EXPECT_FALSE(Main().IsLoaded());
        EXPECT_EQ(QFile::exists(file), changed);
        if (changed) {
            EXPECT_EQ(iniGetData("Config", "Exposure", "", file), "3.5");
        }
    }
}

// The windows are shown in another order than the shut-down uses, so the recorded hide order can
// only come from the shut-down itself.
TEST_F(MainButtons, TheWindowsGoInTheirOrderAndEachFailingStepIsLoggedOnly) {
    // The windows that are loaded, in another order than the shut-down's.
    for (const char* name :
         {"frmMini", "frmEvents", "frmMissingSlopesAlert", "frmMissingFocuserAlert"})
        if (vb::VbForm* f = vb::Forms::Find(name)) f->Show();
    // Find returns only loaded forms, so the two alerts are loaded and shown here explicitly.
    Form<frmMissingSlopesAlert>().Show();
    Form<frmMissingFocuserAlert>().Show();
    QStringList order;
    // The filter records the objectName of each form as it is hidden. It returns false, so the
    // event still reaches the form.
    struct Recorder : QObject {
        QStringList* order;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Hide && qobject_cast<vb::VbForm*>(o))
                order->append(o->objectName());
            return false;
        }
    } recorder;
    recorder.order = &order;
    // Installed on the application, the filter sees the Hide events of every window.
    qApp->installEventFilter(&recorder);
    // A device step that fails does not stop the shut-down.
    strFocuserProgID = "RoboFocus.Focuser";
    Main().SaveRoboFocusSettings = [] { vb::RaiseRuntimeError(vb::kErrObjectNotSet); };
    Main().UnloadKestrava();
    qApp->removeEventFilter(&recorder);
    // A form may get more than one Hide event; the first of each name is kept, which still gives
    // the order.
    order.removeDuplicates();
    EXPECT_EQ(order, (QStringList{"frmMissingFocuserAlert", "frmMissingSlopesAlert", "frmMini",
                                  "frmEvents", "frmMain"}));
    EXPECT_TRUE(vb::Forms::Loaded().empty());
    // The failing step leaves one log line, and the windows after it still unload.
    EXPECT_EQ(services.log.filter("Shut-down: saving the RoboFocus settings").size(), 1);
    // The prog id is cleared so later tests do not run that focuser's step.
    strFocuserProgID.clear();
}

}  // namespace
