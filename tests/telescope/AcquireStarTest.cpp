// The AcquireStar sequence on the simulated telescope and focuser: its ends with a scripted
// focus run, scripted solves and a scripted target search, then bad input with the program's
// own solve.

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <functional>
#include <new>
#include <vector>

#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/modUtilityWindows.h"
#include "automation/AutomationErrors.h"
#include "automation/FocusControlResults.h"
#include "automation/frmEvents.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modNovas.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusState.h"
#include "platform/ascom/Platform.h"
#include "platform/camera/MaxIm.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "telescope/AcquireStarEntry.h"
#include "telescope/AcquireStarSequence.h"
#include "telescope/frmTelescope.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestClock.h"
#include "tests/telescope/WorldSite.h"

namespace {

using acquirestar::End;

// Services that set the stop request when a line beginning with stopAt is logged, and note
// whether the Acquire Star button was red when "AcquireStar not completed" was shown.
class RecordingServices : public kvtest::FakeServices {
  public:
    // The line reaches the base record before any stop is asked for, so the triggering line stays
    // in the log for the checks. Clearing stopAt makes the trigger fire once: a later line with
    // the same start, such as a second "Slewing ", does not request the stop again.
    void AddToLog(const QString& text) override {
        FakeServices::AddToLog(text);
        if (!stopAt.isEmpty() && text.startsWith(stopAt)) {
            stopAt.clear();
            RequestStop();
        }
    }
    // The pop-up is recorded first. Only the exact end text "AcquireStar not completed" takes a
    // sample, storing what AcquireStarRunning() answers at the moment that message is shown.
    void ShowPopupMessage(const QString& text, double seconds) override {
        FakeServices::ShowPopupMessage(text, seconds);
        if (text == "AcquireStar not completed")
            redAtEndMessage = acquirestar::AcquireStarRunning();
    }
    // An empty stopAt means no logged line triggers a stop. A case sets it to the start of the
    // line written during the step it wants stopped, e.g. "Slewing 0.5 degrees".
    QString stopAt;
    bool redAtEndMessage = false;
};

// What the first focus run saw of the program around it.
struct DuringFocus {
    // Filled only by the first focus run, while seen is still false. The defaults stay until then,
    // and the busy checks read them only when seen is true.
    bool seen = false;
    bool red = false, actionsEnabled = true, pauseStopEnabled = false, token = true,
         running = false;
};

// The sequence runs against the simulated mount and focuser, with its solve, target search,
// refinement, Center Star and focus steps replaced by scripted lambdas. Each lambda counts its
// calls and can request a stop at a chosen step. Many tests call TearDown and SetUp themselves to
// start afresh inside one fixture object, so ResetScript must put every scripted field back as
// well.
class AcquireStarTest : public ::testing::Test {
  public:
    // The order matters: the script is reset before the site is set on the services, and the clock
    // starts before the platform registers. The telescope is loaded and must connect before the
    // focuser is linked. The steps are scripted after InstallAcquireStar, and the reported place
    // is read once the mount is loaded.
    void SetUp() override {
        ResetScript();
        kvtest::StartTestClock();
        ascom::RegisterPlatform();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        vb::DialogScript::SetScripted(true);
        sim::RegisterComponents();
        sim::ResetObservatory();
        telescopetest::UseWorldSite(services);
        strTelescopeProgID = sim::kScopeSimProgId;
        LoadTelescope();
        // Failing here stops the test, since every case needs a connected mount.
        ASSERT_TRUE(TelescopeIsConnected());
        strFocuserProgID = sim::kFocusSimProgId;
        objFocuserDriver = vb::CreateObject<ascom::IFocuser>(sim::kFocusSimProgId);
        objFocuserDriver->SetLink(true);
        boolFocuserConnected = true;
        // An empty choice means no camera program. Only cases that call UseMaxIm choose one.
        strImagingSoftware = "";
        FillMainWindow();
        acquirestar::InstallAcquireStar(Main());
        // The defaults of every case: Tycho-2 is picked through catalogue 4 (the "completed" case
        // expects "Catalog: Tycho-2"), plain solving is used and sync is allowed. There is no
        // centring ("No star centering desired"), no settling wait and no final pointing update,
        // while the return slew stays on.
        for (const auto& [name, value] :
             std::vector<std::pair<QString, QString>>{{"AcquireStarEnable", "1"},
                                                      {"AcquireTgtStarCatalog", "4"},
                                                      {"AcquireReturnSlewEnable", "1"},
                                                      {"AcquireSpiralSearchEnable", "0"},
                                                      {"AcquireAllowSyncEnable", "1"},
                                                      {"AcquireCenterStarMethod", "0"},
                                                      {"AcquireSettleTime", "0"},
                                                      {"AcquireFinalPointingUpdate", "0"}})
            services.settings[name] = value;
        // The scripted steps capture this fixture, so they read whatever the case sets in its
        // fields after SetUp returns.
        ScriptSteps();
        // These are the mount's own coordinates at the start. The tests compare the searched place
        // and the return slew against them.
        reportedRa = GetTelescopeRA();
        reportedDec = GetTelescopeDec();
        // The solve confirms the reported place unless a case says otherwise.
        solvedRa = reportedRa;
        solvedDec = reportedDec;
        // Lines written while setting up are dropped so that Count and ExpectInOrder see only the
        // sequence.
        services.log.clear();
    }
    // Every case's script and record back at its start (cases of a table run in one fixture).
    void ResetScript() {
        services.log.clear();
        services.popups.clear();
        services.popupSeconds.clear();
        services.settings.clear();
        services.stop = false;
        services.stopAt.clear();
        services.redAtEndMessage = false;
        solveOk = refineOk = true;
        targets = 3;
        focusFails.clear();
        stopInSolve = stopInSearch = stopInRefine = stopInCentring = refineClearsStop = false;
        stopInFocusRun = 0;
        afterSearch = atCentring = nullptr;
        solves = spirals = searches = refines = centrings = focusRuns = 0;
        searchedRa = searchedDec = 0;
        during = {};
        busyAtRefine = false;
        seconds = 0;
    }
    // MaxIm chosen and linked, as the user leaves it.
    static void UseMaxIm() {
        strImagingSoftware = kMaxIm;
        sim::MaxIm().version = "5.24";
        objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
        objMaxImApplication =
            vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
        objMaxImCamera->SetLinkEnabled(true);
        vb::Clock::Instance().Advance(2000);
    }
    // Called by gtest after each test and also directly before each SetUp that starts a case
    // afresh. Scripted steps and the last outcome go first; forms are unloaded with boolUnloading
    // raised only during UnloadAll; then links, simulated observatory, pending clock timers,
    // dialog script and global flags are reset.
    void TearDown() override {
        acquirestar::SequenceSteps() = {};
        acquirestar::ResetOutcome();
        Main().boolUnloading = true;
        vb::Forms::UnloadAll();
        Main().boolUnloading = false;
        ResetTelescopeLink();
        ResetFocuserLink();
        ResetCameraLink();
        ResetNovasState();
        sim::ResetObservatory();
        // Timers armed by one case, such as the watchdog, would otherwise fire inside the next.
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
        objAscomUtil.reset();
        boolAcquireStarAsyncIsStartingToken = false;
        boolInternalError = boolTargetStarFound = boolOperationRunning = false;
        boolSimulationMode = false;
        boolStartedByClient = false;
        strImagingSoftware = "";
    }
    // The single main window instance that vb::Form hands out. Its buttons are read to check the
    // busy and idle states.
    static frmMain& Main() { return vb::Form<frmMain>(); }
    // The simulated mount's driver object, where cases inject faults by property or method name
    // and turn sync off.
    static sim::TelescopeDriverKind& Scope() { return sim::TelescopeDriver(sim::kScopeSimProgId); }

    // Fills the entries the sequence validates before it starts. The "entries not valid" case
    // empties txtSystemName, which shows the pop-up "Select or enter a System".
    void FillMainWindow() {
        frmMain& m = Main();
        m.Show();
        m.txtSystemName->SetText("AcquireSystem");
        m.txtExposure->SetText("2");
        m.txtSubFrameWidth->SetText("60");
        m.txtBestFocusSamplesLimit->SetText("5");
        m.txtNearFocusHFD->SetText("12");
        m.txtLeftSlope->SetText("-0.1");
        m.txtRightSlope->SetText("0.1");
        m.txtPosInt->SetText("50");
        m.txtMsgDisplayTime->SetText("2");
        m.optIn->SetValue(true);
        m.optStart[0]->SetValue(true);
    }

    // Stores target k (1 to 3) k/2 degree north of (ra, dec), as the search stores them.
    void StoreTarget(int k, double ra, double dec) {
        const QString key = "AcquireTgtStar_" + QString::number(k);
        services.settings[key + "Mag"] = QString::number(4 + k);
        services.settings[key + "RA"] = QString::number(ra, 'g', 17);
        services.settings[key + "DEC"] = QString::number(dec + 0.5 * k, 'g', 17);
        services.settings[key + "Alt"] = "55.5";
    }

    // The scripted steps: solves answer solveOk with the solved place; the search stores
    // `targets` targets around the place it is given; focus run k fails when focusFails[k-1];
    // the centring and refinement are counted.
    void ScriptSteps() {
        acquirestar::Steps& s = acquirestar::SequenceSteps();
        // spiral adds 0 or 1, so spirals counts only spiral solves. The stop is requested before
        // the result is decided, so a stopped solve still answers as solveOk says. A failed solve
        // returns without touching ra and dec.
        s.solvePlate = [this](double& ra, double& dec, bool spiral) {
            ++solves;
            spirals += spiral;
            if (stopInSolve) RequestStop();
            if (!solveOk) return false;
            ra = solvedRa;
            dec = solvedDec;
            return true;
        };
        // Records the place it is handed, so tests can tell whether the sequence searched around
        // the solved or the reported start. All three targets' keys are removed first. Otherwise a
        // previous search in the same fixture (one test presses twice) would leave targets behind,
        // and targets=1 would not leave targets 2 and 3 missing.
        s.findTargetStar = [this](double& ra, double& dec) {
            searchedRa = ra;
            searchedDec = dec;
            ++searches;
            if (stopInSearch) RequestStop();
            for (int k = 1; k <= 3; ++k)
                for (const char* f : {"Mag", "RA", "DEC", "Alt"})
                    services.settings.remove("AcquireTgtStar_" + QString::number(k) + f);
            // No targets, or a stop, means nothing is stored and the search fails.
            if (targets == 0 || stopInSearch) return false;
            for (int k = 1; k <= targets; ++k) StoreTarget(k, ra, dec);
            // Runs only after the targets are stored, so an injected fault, such as a thrown
            // bad_alloc or a mount that stops answering, strikes after a successful search.
            if (afterSearch) afterSearch();
            return true;
        };
        // Takes a busy snapshot: the sequence is running, Find Star and Acquire Star are off and
        // Stop is on. With refineClearsStop set, the stop is requested and cleared within the same
        // call.
        s.refineTelescopePosition = [this](double, double) {
            ++refines;
            frmMain& m = Main();
            busyAtRefine = acquirestar::AcquireStarRunning() && !m.cmdFindStar->Enabled() &&
                           !m.cmdAcquireStar->Enabled() && m.cmdStop->Enabled();
            if (stopInRefine) RequestStop();
            // A command pressed inside the refinement starts afresh: it clears the flag.
            if (refineClearsStop) services.stop = false;
            return refineOk;
        };
        // Clearing the flag before the optional stop mirrors a command that starts afresh. A stop
        // here therefore comes after that clearing.
        s.pressCenterStar = [this] {
            ++centrings;
            // The telescope window's Center Star clears the flag at its start.
            services.stop = false;
            if (stopInCentring) RequestStop();
            if (atCentring) atCentring();
        };
        // k counts focus runs from 1. The busy state is sampled only on the first run.
        s.pressFocus = [this] {
            const int k = ++focusRuns;
            if (!during.seen) {
                frmMain& m = Main();
                during = {true,
                          acquirestar::AcquireStarRunning(),
                          m.cmdFindStar->Enabled(),
                          m.cmdPause->Enabled() && m.cmdStop->Enabled(),
                          boolAcquireStarAsyncIsStartingToken,
                          boolOperationRunning};
            }
            // As the focus run's end leaves them.
            EnableActionButtons();
            DisablePauseStop();
            // focusFails[k-1] decides run k, and runs past the vector's end succeed. For example,
            // with {true, false} run 1 fails, run 2 succeeds and run 3 would succeed too.
            boolInternalError = k <= int(focusFails.size()) && focusFails[k - 1];
            boolTargetStarFound = true;
            // stopInFocusRun 0 never matches, because k starts at 1.
            if (k == stopInFocusRun) RequestStop();
        };
    }

    // Presses the button with an asynchronous start's token set and the telescope window's
    // watchdog armed.
    void Press() {
        // The token and the telescope window's watchdog are left as an asynchronous start leaves
        // them, so the table can check that each end clears both.
        boolAcquireStarAsyncIsStartingToken = true;
        vb::Form<frmTelescope>().timerAcquireStarAsyncIsStartingToken->SetEnabled(true);
        // StartAcquireStar runs the sequence to its end before returning, so the clock difference
        // holds every wait of the run. With a 20 second settle time, for example, it grows by
        // about 40 seconds.
        const double t0 = vb::Clock::Instance().NowMs();
        acquirestar::StartAcquireStar();
        seconds = (vb::Clock::Instance().NowMs() - t0) / 1000;
    }
    // A case of a table: a fresh fixture, arranged by the case, pressed; the run's outcome,
    // its end checked against the case's.
    template <typename Arrange>
    acquirestar::Outcome PressAfresh(const Arrange& arrange, acquirestar::End expected) {
        // SetUp comes before arrange so the case's changes override the defaults. The ends are
        // compared as names so a failure shows which end came instead.
        TearDown();
        SetUp();
        arrange(*this);
        Press();
        const acquirestar::Outcome o = acquirestar::LastOutcome();
        EXPECT_EQ(acquirestar::EndName(o.end).toStdString(),
                  acquirestar::EndName(expected).toStdString());
        return o;
    }

    // The lines appear in the log in this order.
    void ExpectInOrder(const QStringList& lines) const {
        // Each entry is matched as a line start, searching only after the previous match. An empty
        // entry matches whatever line comes next. A missing entry leaves the position unchanged,
        // so later entries are still sought from there.
        int at = 0;
        for (const QString& line : lines) {
            int found = -1;
            for (int i = at; i < services.log.size() && found < 0; ++i)
                if (services.log[i].startsWith(line)) found = i;
            EXPECT_GE(found, 0) << "missing after line " << at << ": " << line.toStdString();
            if (found >= 0) at = found + 1;
        }
    }
    // Counts lines by their start, so an empty start counts every line.
    int Count(const QString& start) const {
        int n = 0;
        for (const QString& l : services.log) n += l.startsWith(start);
        return n;
    }

    RecordingServices services;
    double reportedRa = 0, reportedDec = 0;
    double solvedRa = 0, solvedDec = 0;
    // Both default to success, so a case changes only the step it wants to fail.
    bool solveOk = true, refineOk = true;
    int targets = 3;
    // Indexed by focus run minus one.
    std::vector<bool> focusFails;
    bool stopInSolve = false, stopInSearch = false, stopInRefine = false, stopInCentring = false,
         refineClearsStop = false;
    int stopInFocusRun = 0;
    // Null means no extra action after the search or at the centring.
    std::function<void()> afterSearch, atCentring;
    int solves = 0, spirals = 0, searches = 0, refines = 0, centrings = 0, focusRuns = 0;
    double searchedRa = 0, searchedDec = 0;
    DuringFocus during;
    bool busyAtRefine = false;
    // Test clock seconds taken by the last Press.
    double seconds = 0;
};

// stop, internalError and found are expected alike of the global flags and of the outcome. Empty
// lines or absent lists check nothing, and an empty popup is not checked.
struct EndCase {
    const char* name;
    std::function<void(AcquireStarTest&)> arrange;
    End end;
    bool stop, internalError, found;
    QStringList lines;    // in this order
    QStringList absent;   // nowhere in the log
    bool focused = true;  // a focus run began
    QString popup = {};   // a pop-up shown
};

// Each table case gets a fresh fixture through PressAfresh. Every end must leave the buttons idle,
// nothing running and the asynchronous start's token and watchdog off, while the focus-run
// snapshot shows the busy state.
TEST_F(AcquireStarTest, EachEndLeavesItsFlagsAndGivesTheButtonsBack) {
    const QString notCompleted = "AcquireStar not completed";
    const QString completed = "AcquireStar completed";
    const QString notFound = "Star not found! Aborting operation";
    // Builds an arrange that stops the run when the given line is logged, i.e. during the step
    // that writes it.
    const auto stopAtLine = [](const char* line) {
        return [line](AcquireStarTest& t) { t.services.stopAt = line; };
    };
    const EndCase cases[] = {
        {"completed",
         [](AcquireStarTest&) {},
         End::Completed,
         false,
         false,
         true,
         {" ", "** Starting AcquireStar Sequence **", "Catalog: Tycho-2", "Sync Telescope to RA = ",
          "", "Using 5.00 mag star at  RA ", "Slewing 0.5 degrees to target star",
          "No star centering desired", "Performing return slew of ", "Slewing to: ", completed},
         {"Focus not achieved", notCompleted, "Telescope does not allow sync"}},
        {"stop during the start's solve",
         [](AcquireStarTest& t) { t.stopInSolve = true; },
         End::NotCompleted,
         true,
         false,
         false,
         {notCompleted},
         {"Initial telescope position not plate solved!", "Using "},
         false},
        {"stop during the target search",
         [](AcquireStarTest& t) { t.stopInSearch = true; },
         End::NoTarget,
         true,
         true,
         false,
         {notFound, notCompleted},
         {"Using "},
         false},
        {"stop during the slew to target 1",
         stopAtLine("Slewing 0.5 degrees"),
         End::NotCompleted,
         true,
         false,
         true,
         {"Slewing 0.5 degrees", notCompleted},
         {"No star centering desired"},
         false},
        {"stop during the centring",
         [](AcquireStarTest& t) {
             // Method 1 centres through Center Star, as TheCentringMethods shows with one centring
             // and no refinement.
             t.services.settings["AcquireCenterStarMethod"] = "1";
             t.stopInCentring = true;
         },
         End::NotCompleted,
         true,
         false,
         true,
         {notCompleted},
         {"Performing return slew"},
         false},
        {"stop during focus run 3",
         [](AcquireStarTest& t) {
             // Runs 1 and 2 fail and the next target is taken; run 3 fails and also requests the
             // stop, so the give-up line and the return slew never come.
             t.focusFails = {true, true, true};
             t.stopInFocusRun = 3;
         },
         End::NotCompleted,
         true,
         true,
         true,
         {"Focus not achieved with star 3 of 3 - trying next target star", notCompleted},
         {"Could not focus the telescope", "Performing return slew"}},
        {"stop during the return slew",
         stopAtLine("Slewing to: "),
         End::NotCompleted,
         true,
         false,
         true,
         {"Performing return slew of ", notCompleted},
         {completed}},
        {"stop during the final pointing update",
         [](AcquireStarTest& t) {
             // The refinement is the last step, and the end still counts as completed although a
             // stop was requested.
             t.services.settings["AcquireFinalPointingUpdate"] = "1";
             t.stopInRefine = true;
         },
         End::Completed,
         true,
         false,
         true,
         {"Slewing to: ", completed},
         {notCompleted}},
        {"a refined return still too far off",
         [](AcquireStarTest& t) {
             // A failed final refinement is logged as a return slew position error but does not
             // change the completed end.
             t.services.settings["AcquireFinalPointingUpdate"] = "1";
             t.refineOk = false;
         },
         End::Completed,
         false,
         false,
         true,
         {"Slewing to: ", "Return slew position error", completed},
         {notCompleted}},
        {"entries not valid",
         [](AcquireStarTest&) { Main().txtSystemName->SetText(""); },
         End::NotCompleted,
         false,
         true,
         false,
         {notCompleted},
         {"** Starting AcquireStar Sequence **"},
         false,
         "Select or enter a System"},
        {"focus failed on all three targets",
         [](AcquireStarTest& t) {
             // All three stored targets fail their focus run, so the sequence gives up after
             // three, still slews back and ends not completed.
             t.focusFails = {true, true, true};
         },
         End::NotCompleted,
         false,
         true,
         true,
         {"Focus not achieved with star 1 of 3 - trying next target star",
          "Using 6.00 mag star at ", "Slewing 0.5 degrees to target star",
          "Focus not achieved with star 2 of 3 - trying next target star",
          "Focus not achieved with star 3 of 3 - trying next target star",
          "Could not focus the telescope using 3 target stars!", "Performing return slew of ",
          "Slewing to: ", notCompleted},
         {completed}},
        {"focus achieved on target 2",
         [](AcquireStarTest& t) {
             // Run 2 succeeds, so target 3 (7.00 mag) is never used.
             t.focusFails = {true, false};
         },
         End::Completed,
         false,
         false,
         true,
         {"Focus not achieved with star 1 of 3 - trying next target star",
          "Using 6.00 mag star at ", "Performing return slew of ", completed},
         {"Using 7.00", "Could not focus"}},
        {"no target",
         [](AcquireStarTest& t) { t.targets = 0; },
         End::NoTarget,
         false,
         true,
         false,
         {notFound, notCompleted},
         {"Using "},
         false},
        {"a stored -999 after target 1",
         [](AcquireStarTest& t) {
             // Only target 1 is stored. After its focus run fails, the next target's keys are
             // missing, and the sequence ends as no target found without slewing back.
             t.targets = 1;
             t.focusFails = {true};
         },
         End::NoTarget,
         false,
         true,
         false,
         {"Using 5.00 mag star at ",
          "Focus not achieved with star 1 of 3 - trying next target star", notFound, notCompleted},
         {"Using 6.00", "Performing return slew"}},
        {"telescope not connected",
         [](AcquireStarTest&) {
             // Reading the mount's Connected property raises a driver error, and the sequence logs
             // "Telescope not connected".
             Scope().faults.Throw("Connected", sim::kErrDriver, "No link to the mount");
         },
         End::NotCompleted,
         false,
         true,
         false,
         {"Telescope not connected", notCompleted},
         {"Using "},
         false},
        {"camera link off",
         [](AcquireStarTest&) {
             // The link is enabled by UseMaxIm and then turned off. This ends with a camera
             // failure pop-up instead of the not-completed message.
             UseMaxIm();
             objMaxImCamera->SetLinkEnabled(false);
         },
         End::CameraFailure,
         false,
         true,
         false,
         {"Failed to start camera!\r\nVerify camera model in Imaging Software"},
         {notCompleted, "Using "},
         false,
         "Failed to start camera!\r\nVerify camera model in Imaging Software"},
        {"sync refused",
         [](AcquireStarTest&) { Scope().canSync = false; },
         End::Completed,
         false,
         false,
         true,
         {"Telescope does not allow sync", completed},
         {"Sync Telescope"}},
        {"simulation mode never syncs",
         [](AcquireStarTest&) { boolSimulationMode = true; },
         End::Completed,
         false,
         false,
         true,
         {completed},
         {"Sync Telescope", "Telescope does not allow sync"}},
        {"the return slew did not happen",
         [](AcquireStarTest& t) {
             // The mount refuses slews from the centring on, so the return slew is attempted and
             // logged, but the run ends not completed.
             t.services.settings["AcquireCenterStarMethod"] = "1";
             t.atCentring = [] {
                 Scope().faults.Throw("SlewToCoordinatesAsync", sim::kErrDriver, "Refused");
             };
         },
         End::NotCompleted,
         false,
         true,
         true,
         {"Slewing to: ", notCompleted},
         {completed}},
        {"an unreadable start position",
         [](AcquireStarTest&) {
             // The start position cannot be read, so the sequence ends before any target is used.
             Scope().faults.Throw("RightAscension", sim::kErrDriver, "No reading");
         },
         End::NotCompleted,
         false,
         true,
         false,
         {notCompleted},
         {"Using ", "Performing return slew"},
         false},
        {"an allocation that fails in the target search",
         [](AcquireStarTest& t) { t.afterSearch = [] { throw std::bad_alloc(); }; },
         End::RunTimeError,
         false,
         true,
         false,
         {"Error 7: Out of memory", notCompleted},
         {"Using "},
         false},
        {"a setting that is no number",
         [](AcquireStarTest& t) { t.services.settings["AcquireAllowSyncEnable"] = "often"; },
         End::RunTimeError,
         false,
         true,
         false,
         {"Error 13: Type mismatch", notCompleted},
         {"Using "},
         false},
    };
    // Every flag is checked twice: as the global the program reads, and as the outcome recorded at
    // the end.
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const acquirestar::Outcome o = PressAfresh(c.arrange, c.end);
        EXPECT_EQ(services.stop, c.stop);
        EXPECT_EQ(boolInternalError, c.internalError);
        EXPECT_EQ(boolTargetStarFound, c.found);
        EXPECT_EQ(o.stopRequested, c.stop);
        EXPECT_EQ(o.internalError, c.internalError);
        EXPECT_EQ(o.targetStarFound, c.found);
        ExpectInOrder(c.lines);
        for (const QString& line : c.absent) EXPECT_EQ(Count(line), 0) << line.toStdString();
        // The buttons given back, nothing running, the asynchronous start served.
        frmMain& m = Main();
        EXPECT_FALSE(acquirestar::AcquireStarRunning());
        // Back to the plain button face, no longer the red shown while running.
        EXPECT_EQ(m.cmdAcquireStar->BackColor(), vb::vbButtonFace);
        EXPECT_TRUE(m.cmdFindStar->Enabled());
        EXPECT_TRUE(m.cmdAcquireStar->Enabled());
        EXPECT_FALSE(m.cmdPause->Enabled());
        EXPECT_FALSE(m.cmdStop->Enabled());
        EXPECT_FALSE(boolOperationRunning);
        EXPECT_FALSE(boolAcquireStarAsyncIsStartingToken);
        EXPECT_FALSE(vb::Form<frmTelescope>().timerAcquireStarAsyncIsStartingToken->Enabled());
        // Busy while it ran: red, the action buttons off, Pause and Stop on.
        EXPECT_EQ(during.seen, c.focused);
        if (during.seen) {
            EXPECT_TRUE(during.red);
            EXPECT_FALSE(during.actionsEnabled);
            EXPECT_TRUE(during.pauseStopEnabled);
            EXPECT_FALSE(during.token);
            EXPECT_TRUE(during.running);
        }
        if (!c.popup.isEmpty()) {
            EXPECT_TRUE(services.popups.contains(c.popup));
        }
        // When the not-completed message is shown, the sequence is still running in every case but
        // "entries not valid", which ends before the sequence is marked as running.
        if (services.popups.contains(notCompleted)) {
            EXPECT_EQ(services.redAtEndMessage, std::string(c.name) != "entries not valid");
        }
    }
}

// With the return slew off, no start solve happens. The solve is scripted 0.1 hour east, so a
// solve or sync would show as a shifted search place.
TEST_F(AcquireStarTest, WithoutTheReturnSlewNothingIsSolvedAndTheTargetsSurroundTheReportedPlace) {
    services.settings["AcquireReturnSlewEnable"] = "0";
    solvedRa = reportedRa + 0.1;
    solvedDec = reportedDec;
    Press();
    EXPECT_EQ(acquirestar::LastOutcome().end, End::Completed);
    EXPECT_EQ(solves, 0);
    EXPECT_EQ(Count("Sync Telescope"), 0);
    EXPECT_EQ(Count("Performing return slew"), 0);
    EXPECT_NEAR(searchedRa, reportedRa, 1e-4);
    EXPECT_NEAR(searchedDec, reportedDec, 1e-3);
}

// "1" solves once by spiral, "0" solves once plainly, and any other value, such as "x", skips the
// solve. Each solve is followed by one sync line.
TEST_F(AcquireStarTest, TheStartIsSolvedAsTheSpiralSettingSays) {
    struct Case {
        const char* spiral;
        int solves, spirals;
    };
    for (const Case& c : {Case{"1", 1, 1}, Case{"0", 1, 0}, Case{"x", 0, 0}}) {
        SCOPED_TRACE(c.spiral);
        TearDown();
        SetUp();
        services.settings["AcquireSpiralSearchEnable"] = c.spiral;
        // The solve finds the mount 0.2 degrees south of where it says it is.
        solvedRa = reportedRa;
        // A solve that happens moves the start, and with it the search and the return slew, 0.2
        // degree south.
        solvedDec = reportedDec - 0.2;
        Press();
        EXPECT_EQ(acquirestar::LastOutcome().end, End::Completed);
        EXPECT_EQ(solves, c.solves);
        EXPECT_EQ(spirals, c.spirals);
        EXPECT_EQ(Count("Sync Telescope to RA = "), c.solves);
        // The targets are sought, and the return slew goes, where the start was taken to be.
        EXPECT_NEAR(searchedDec, c.solves ? solvedDec : reportedDec, 1e-3);
        // The return slew line carries the place where the search was centred, formatted by the
        // ASCOM utility object.
        ExpectInOrder(
            {"Slewing to: " +
             QString::fromStdString(objAscomUtil->HoursToHMS(searchedRa, "h ", "m ", "s", 1)) +
             "  Dec: " +
             QString::fromStdString(objAscomUtil->DegreesToDMS(searchedDec, "d ", "m ", "s", 1))});
    }
}

// Two presses share one fixture. Only the log is cleared between them, and the setting is changed.
TEST_F(AcquireStarTest, AStartThatIsNotSolvedGoesOnFromTheReportedPlace) {
    solveOk = false;
    for (const char* spiral : {"0", "1"}) {
        SCOPED_TRACE(spiral);
        services.log.clear();
        services.settings["AcquireSpiralSearchEnable"] = spiral;
        Press();
        EXPECT_EQ(acquirestar::LastOutcome().end, End::Completed);
        EXPECT_EQ(Count("Sync Telescope"), 0);
        EXPECT_NEAR(searchedDec, reportedDec, 1e-3);
        // The plain solve's failure is followed by "Using current telescope position". The
        // spiral's failure has its own message and no such line.
        if (QString(spiral) == "0") {
            ExpectInOrder({"Initial telescope position not plate solved!",
                           "Using current telescope position"});
        } else {
            ExpectInOrder({"Current telescope position not plate solved!"});
            EXPECT_EQ(Count("Using current telescope position"), 0);
        }
    }
}

// Each listed line must appear once and every other line from the list of four must not appear at
// all. Method 2 with a failing refinement falls back to Center Star; method 3 uses neither step.
TEST_F(AcquireStarTest, TheCentringMethods) {
    struct Case {
        const char* method;
        bool refineOk;
        QStringList lines;
        int refines, centrings;
    };
    const Case cases[] = {
        {"0", true, {"No star centering desired"}, 0, 0},
        {"1", true, {}, 0, 1},
        {"2", true, {"Using plate solve to center star"}, 1, 0},
        {"2",
         false,
         {"Using plate solve to center star", "Could not center target star!!",
          "Trying auto-center star method"},
         1,
         1},
        {"3", true, {}, 0, 0},
    };
    const QStringList all = {"No star centering desired", "Using plate solve to center star",
                             "Could not center target star!!", "Trying auto-center star method"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.refineOk ? "" : " refine fails"));
        TearDown();
        SetUp();
        services.settings["AcquireCenterStarMethod"] = c.method;
        refineOk = c.refineOk;
        Press();
        EXPECT_EQ(acquirestar::LastOutcome().end, End::Completed);
        ExpectInOrder(c.lines);
        for (const QString& line : all)
            EXPECT_EQ(Count(line), c.lines.contains(line) ? 1 : 0) << line.toStdString();
        EXPECT_EQ(refines, c.refines);
        EXPECT_EQ(centrings, c.centrings);
    }
}

// A stop (the Stop button, a client's Halt, the shut-down: each counts a stop) during any step
// ends the sequence at once, also where a command pressed since cleared the stop flag, as the
// telescope window's Center Star does at its start: no focus run follows a stopped centring.
TEST_F(AcquireStarTest, AStopDuringAnyStepEndsIt) {
    struct Case {
        const char* step;
        std::function<void(AcquireStarTest&)> arrange;
        End end;
        int centrings, focusRuns;
    };
    // Sets the centring method of the case being arranged.
    const auto method = [](AcquireStarTest& t, const char* m) {
        t.services.settings["AcquireCenterStarMethod"] = m;
    };
    const Case cases[] = {
        {"the start's solve", [](AcquireStarTest& t) { t.stopInSolve = true; }, End::NotCompleted,
         0, 0},
        // The search ends through its own end, which says that no star was found.
        {"the target search", [](AcquireStarTest& t) { t.stopInSearch = true; }, End::NoTarget, 0,
         0},
        {"the slew to the target",
         [](AcquireStarTest& t) { t.services.stopAt = "Slewing 0.5 degrees"; }, End::NotCompleted,
         0, 0},
        {"centring by Center Star",
         [&](AcquireStarTest& t) {
             method(t, "1");
             t.stopInCentring = true;
         },
         End::NotCompleted, 1, 0},
        {"centring by solving",
         [&](AcquireStarTest& t) {
             method(t, "2");
             t.refineOk = false;
             t.stopInRefine = true;
         },
         End::NotCompleted, 0, 0},
        {"centring by solving, the telescope window's own Center Star after it",
         [&](AcquireStarTest& t) {
             method(t, "2");
             t.refineOk = false;
             t.stopInRefine = true;
             // With the scripted Center Star removed, no centring is counted, and the stop from
             // the refinement must still end the run.
             acquirestar::SequenceSteps().pressCenterStar = nullptr;
         },
         End::NotCompleted, 0, 0},
        {"centring by solving, whose pressed exposure cleared the flag",
         [&](AcquireStarTest& t) {
             method(t, "2");
             t.refineOk = false;
             // The refinement requests the stop and then clears the flag itself, yet the run must
             // still end and report a stop.
             t.stopInRefine = t.refineClearsStop = true;
         },
         End::NotCompleted, 0, 0},
        {"Center Star after a failed centring by solving",
         [&](AcquireStarTest& t) {
             method(t, "2");
             t.refineOk = false;
             t.stopInCentring = true;
         },
         End::NotCompleted, 1, 0},
        {"the focus run", [](AcquireStarTest& t) { t.stopInFocusRun = 1; }, End::NotCompleted, 0,
         1},
        {"the return slew", [](AcquireStarTest& t) { t.services.stopAt = "Slewing to: "; },
         End::NotCompleted, 0, 1},
    };
    // Every step ends not completed, or no target for the search, with exactly one not-completed
    // line. Clients see the stop in both the outcome and the flag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const acquirestar::Outcome o = PressAfresh(c.arrange, c.end);
        // Clients read a stop.
        EXPECT_TRUE(o.stopRequested);
        EXPECT_TRUE(services.stop);
        EXPECT_EQ(centrings, c.centrings);
        EXPECT_EQ(focusRuns, c.focusRuns);
        EXPECT_EQ(Count("AcquireStar completed"), 0);
        EXPECT_EQ(Count("AcquireStar not completed"), 1);
        EXPECT_FALSE(acquirestar::AcquireStarRunning());
        EXPECT_FALSE(boolOperationRunning);
    }
}

// A run without settling is the baseline. With 20 seconds after each of the two slews, about 40
// seconds more pass.
TEST_F(AcquireStarTest, TheSettleTimeIsWaitedAfterEachSlew) {
    Press();
    const double withoutSettling = seconds;
    TearDown();
    SetUp();
    services.settings["AcquireSettleTime"] = "20";
    Press();
    // After the slew to the target and after the return slew.
    EXPECT_NEAR(seconds - withoutSettling, 40, 1);
}

TEST_F(AcquireStarTest, AStoredSettleTimeOutOfItsRangeIsWaitedBroughtIntoIt) {
    // A hand-edited or damaged store: the sequence never waits longer than a mount settles,
    // and a negative time is no settling; each read that brings it in is logged.
    Press();
    // The baseline run without settling, which each case is measured against.
    const double withoutSettling = seconds;
    const struct Case {
        const char* stored;
        double settledSeconds;  // after the slew to the target and after the return slew
        const char* logged;
    } cases[] = {
        {"700", 1200, "Setting AcquireSettleTime = 700 is out of range (0 to 600): 600 is used"},
        {"-5", 0, "Setting AcquireSettleTime = -5 is out of range (0 to 600): 0 is used"},
    };
    // 700 is brought to 600 and waited twice (1200 seconds); -5 becomes 0. Two log lines mean the
    // setting is read once per slew.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        services.settings["AcquireSettleTime"] = c.stored;
        Press();
        EXPECT_EQ(acquirestar::LastOutcome().end, End::Completed) << c.stored;
        EXPECT_NEAR(seconds - withoutSettling, c.settledSeconds, 1) << c.stored;
        EXPECT_EQ(Count(c.logged), 2) << c.stored;
    }
}

// Run 1 fails and requests a stop. The next target is read and logged, but there is no second slew
// and no second focus run.
TEST_F(AcquireStarTest, AStopDuringAnEarlyFocusRunReadsTheNextTargetFirst) {
    focusFails = {true};
    stopInFocusRun = 1;
    Press();
    EXPECT_EQ(acquirestar::LastOutcome().end, End::NotCompleted);
    ExpectInOrder({"Using 5.00 mag star at ",
                   "Focus not achieved with star 1 of 3 - trying next target star",
                   "Using 6.00 mag star at ", "AcquireStar not completed"});
    EXPECT_EQ(Count("Slewing "), 1);
    EXPECT_EQ(focusRuns, 1);
}

TEST_F(AcquireStarTest, TheCompactWindowsButtonPressesIt) {
    // Setting the compact window button's value presses it, and the run completes before the call
    // returns.
    vb::Form<frmMini>().cmdAcquireStar->SetValue(true);
    EXPECT_EQ(acquirestar::LastOutcome().end, End::Completed);
    // Target 1 is half a degree north of the start.
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    ExpectInOrder({"** Starting AcquireStar Sequence **",
                   "Using 5.00 mag star at  RA " +
                       text(objAscomUtil->HoursToHMS(reportedRa, "h ", "m ", "s", 1)) + "  Dec " +
                       text(objAscomUtil->DegreesToDMS(reportedDec + 0.5, "d ", "m ", "s", 1)) +
                       " Alt: 55.5",
                   "Slewing 0.5 degrees to target star", "Performing return slew of 0.5 degrees",
                   "AcquireStar completed"});
    EXPECT_EQ(focusRuns, 1);
}

// The final pointing update runs after the focus run, whose scripted end re-enabled the buttons.
// The snapshot taken in the refinement shows that the sequence made itself busy again.
TEST_F(AcquireStarTest, AfterTheFocusRunItStaysBusyUntilItsEnd) {
    services.settings["AcquireFinalPointingUpdate"] = "1";
    Press();
    EXPECT_EQ(acquirestar::LastOutcome().end, End::Completed);
    EXPECT_EQ(refines, 1);
    EXPECT_TRUE(busyAtRefine) << "red, action buttons off, Stop on during the return";
}

// The client call returns true on a completed run. With no targets it raises a VB error carrying
// the internal error number.
TEST_F(AcquireStarTest, ClientsReadEveryFailureAsOneAndEveryEndAtOnce) {
    namespace fc = automation::focuscontrol;
    EXPECT_TRUE(fc::AcquireStar());
    // No target: a failure, where the flags alone once read as success.
    TearDown();
    SetUp();
    targets = 0;
    try {
        fc::AcquireStar();
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), int32_t(automation::kErrInternalError));
    }
    // A queued start whose sequence ends before its work: the status answers at once, not
    // "running" until a watchdog fires.
    TearDown();
    SetUp();
    // Loads the events window before the asynchronous start, which then ends at once because the
    // system entry is empty.
    vb::Form<frmEvents>();
    Main().txtSystemName->SetText("");
    EXPECT_TRUE(fc::AcquireStarAsync());
    EXPECT_EQ(fc::AcquireStarAsyncStatus(), 0);
    EXPECT_EQ(acquirestar::LastOutcome().end, End::NotCompleted);
}

// ---- Bad input on the simulated observatory ----

class AcquireStarBadInput : public AcquireStarTest {
  protected:
    // The settings that existed before are unchanged (a read of a missing one stores its
    // default, as the program's own settings do).
    void ExpectNoSettingChanged(const QMap<QString, QString>& before) const {
        // Only keys present before are compared, so keys that reads store anew pass.
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_EQ(services.settings.value(it.key()).toStdString(), it.value().toStdString())
                << it.key().toStdString();
    }
};

// With no solve step and no camera program chosen, the start cannot be solved. The search is
// centred on the reported place, and the RA is compared with the mount's reading after the return
// slew.
TEST_F(AcquireStarBadInput, AStartThatCannotBeSolvedGoesOnFromTheReportedPosition) {
    // No camera program: the pointing exposure cannot be taken.
    acquirestar::SequenceSteps().solvePlate = nullptr;
    strImagingSoftware = kNeedToSelect;
    const QMap<QString, QString> before = services.settings;
    Press();
    EXPECT_EQ(acquirestar::LastOutcome().end, End::Completed);
    ExpectInOrder({"Initial telescope position not plate solved!",
                   "Using current telescope position", "AcquireStar completed"});
    EXPECT_EQ(Count("Sync Telescope"), 0);
    EXPECT_NEAR(searchedRa, GetTelescopeRA(), 2e-3);
    EXPECT_NEAR(searchedDec, reportedDec, 1e-3);
    ExpectNoSettingChanged(before);
}

// The solve step is removed, so the program's own setup reads catalogue folder 4 and fails. No
// search, no slew and no axis movement follow.
TEST_F(AcquireStarBadInput, ACatalogueFolderThatDoesNotExistEndsBeforeAnySlew) {
    acquirestar::SequenceSteps().solvePlate = nullptr;
    UseMaxIm();
    strImagePath = QDir::homePath();
    services.settings["ppCatPath4"] = QDir::homePath() + "/no such catalogue/tycho";
    const QMap<QString, QString> before = services.settings;
    const double axisRa = sim::World::Instance().PointingRaHours();
    const double axisDec = sim::World::Instance().PointingDecDeg();
    Press();
    EXPECT_EQ(acquirestar::LastOutcome().end, End::NotCompleted);
    ExpectInOrder({"Could not setup PinPoint", "AcquireStar not completed"});
    EXPECT_EQ(searches, 0);
    EXPECT_EQ(Count("Slewing "), 0);
    EXPECT_NEAR(sim::World::Instance().PointingRaHours(), axisRa, 1e-3);
    EXPECT_NEAR(sim::World::Instance().PointingDecDeg(), axisDec, 1e-3);
    ExpectNoSettingChanged(before);
}

TEST_F(AcquireStarBadInput, ATelescopeThatStopsAnsweringDuringTheSlewEndsIt) {
    // From just after the search, every read of the mount's Slewing property fails.
    afterSearch = [] { Scope().faults.Throw("Slewing", sim::kErrDriver, "No answer from mount"); };
    const QMap<QString, QString> before = services.settings;
    Press();
    EXPECT_EQ(acquirestar::LastOutcome().end, End::NotCompleted);
    // A mount failure sets the internal error flag and is not counted as a stop.
    EXPECT_TRUE(boolInternalError);
    EXPECT_FALSE(services.stop);
    EXPECT_EQ(focusRuns, 0);
    EXPECT_EQ(centrings + refines, 0);
    int reports = 0;
    for (const QString& line : services.log) reports += line.contains("No answer from mount");
    EXPECT_GE(reports, 1);
    ExpectInOrder({"Slewing 0.5 degrees to target star", "AcquireStar not completed"});
    // Faults are cleared before the settings are compared.
    Scope().faults.ClearAll();
    // The settings as before, but for the targets the search stored.
    QMap<QString, QString> kept = before;
    // The search stored target keys that did not exist before, so they are left out of the
    // comparison.
    for (auto it = kept.begin(); it != kept.end();)
        it = it.key().startsWith("AcquireTgtStar_") ? kept.erase(it) : std::next(it);
    ExpectNoSettingChanged(kept);
}

}  // namespace
