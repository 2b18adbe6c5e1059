// The focus run end to end on the simulated observatory, in virtual time: the main window's
// Focus button moves the simulated focuser, the camera sees the star shrink, and the run
// ends at best focus; the start options, the wrong side, the ends and the mends.

#include <QRegularExpression>

#include "app/modUtilityWindows.h"
#include "automation/frmEvents.h"
#include "common/modLog.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "focus/FocusEngine.h"
#include "focus/FocusWindows.h"
#include "focus/frmFocusPlot.h"
#include "focus/modFocusRun.h"
#include "focus/modTargetStar.h"
#include "platform/vb/Colors.h"
#include "tests/focus/FocusFixture.h"
#include "tests/focus/FocusRunWorld.h"

namespace focustest {
namespace {

using focusworld::RunSetup;

class FocusRunTest : public FocusWindowTest {
  protected:
    void SetUp() override {
        FocusWindowTest::SetUp();
        sim::RegisterComponents();
        FreshObservatory();
        Main().Show();
        InstallFocusEngine(Main());
    }
    // The observatory as at the start, the devices connected again (a stopped run may leave
    // an exposure running in the camera).
    void FreshObservatory() {
        ResetFocuserLink();
        ResetCameraLink();
        sim::ResetObservatory(focusworld::MakeWorld(worldSetup, curve));
        exposure = std::max(0.1, std::round(focusworld::PointAtAnIsolatedStar() * 100) / 100);
        focusworld::ConnectSimulatedDevices();
    }
    void TearDown() override {
        // A failed run shows its log.
        if (HasFailure()) std::cerr << services.log.join("\n").toStdString() << "\n";
        ResetFocuserLink();
        ResetCameraLink();
        ResetTargetStarMembers();
        sim::ResetObservatory();
        FocusWindowTest::TearDown();
    }
    // Puts the focuser at start and fills the main window for a run.
    void Prepare(double start, RunSetup run = {}) {
        sim::World::Instance().SetFocuserPosition(start);
        run.exposureSec = exposure;
        if (run.bestFocus.isEmpty()) run.bestFocus = QString::number(std::lround(start));
        focusworld::FillMainWindow(Main(), curve, run);
        setup = run;
    }
    void PressFocus() { Main().cmdExpose2->SetValue(true); }
    double TrueBestFocus() {
        return sim::World::Instance().Focus().BestFocus(sim::World::Instance().TemperatureC());
    }
    double Cfz() { return focusworld::CriticalFocusZoneSteps(worldSetup, curve); }
    bool Logged(const QString& line) const { return services.log.contains(line); }

  public:
    // Runs action once the log holds line (checked every half second of clock time).
    void WhenLogged(const QString& line, std::function<void()> action) {
        vb::Clock::Instance().CallAfter(500, [this, line, action] {
            if (Logged(line))
                action();
            else
                WhenLogged(line, action);
        });
    }

  protected:
    // V-curve figures that a run refuses before anything moves: the slope of the run's
    // direction and the PID (the other slope is not read). A System named "Simulator" goes on
    // past a failed entry check, so its figures reach the run as they stand; other Systems
    // stop at the missing-slopes check before.
    struct FigureCase {
        const char* name;
        bool in;
        const char* leftSlope;  // nullptr: the curve's own
        const char* rightSlope;
        const char* pid;
        bool simulator;
        QString reason;
        bool internalErrorOnly;  // the error end of a field that is no number
    };
    void ExpectRefusedBeforeAnythingMoves(const FigureCase& c) {
        SCOPED_TRACE(c.name);
        services.log.clear();
        FreshObservatory();
        RunSetup run;
        run.in = c.in;
        Prepare(TrueBestFocus() + (c.in ? 1500 : -1500), run);
        if (c.simulator) Main().txtSystemName->SetText("Simulator");
        if (c.leftSlope) Main().txtLeftSlope->SetText(c.leftSlope);
        if (c.rightSlope) Main().txtRightSlope->SetText(c.rightSlope);
        if (c.pid) Main().txtPosInt->SetText(c.pid);
        const int32_t position = GetFocuserPosition();
        const uint64_t frames = sim::World::Instance().FramesRendered();
        const double start = vb::Clock::Instance().NowMs();
        // A run that takes the figures may never end by itself: stopped after ten minutes.
        const int stop =
            vb::Clock::Instance().CallAfter(600000, [] { Services().SetStopRequested(true); });
        PressFocus();
        vb::Clock::Instance().Cancel(stop);
        EXPECT_TRUE(Logged(c.reason)) << services.log.join("\n").toStdString();
        EXPECT_EQ(sim::World::Instance().FramesRendered(), frames);
        EXPECT_EQ(GetFocuserPosition(), position);
        EXPECT_LT(vb::Clock::Instance().NowMs() - start, 10000);
        EXPECT_TRUE(boolInternalError);
        EXPECT_EQ(boolCannotMeasureHFD, !c.internalErrorOnly);
        EXPECT_EQ(Main().cmdExpose2->BackColor(), vb::vbButtonFace);
        EXPECT_FALSE(boolAutofocusRunning);
    }

    focusworld::WorldSetup worldSetup;
    focusworld::VCurve curve;
    double exposure = 1;
    RunSetup setup;
};

TEST_F(FocusRunTest, ASimulatedRunEndsAtBestFocus) {
    Prepare(TrueBestFocus() + 1500);
    PressFocus();
    ASSERT_TRUE(Logged("Focusing Completed")) << services.log.join("\n").toStdString();
    const double best = Main().txtBestFocus->Text().toDouble();
    EXPECT_NEAR(best, TrueBestFocus(), Cfz() / 4);
    EXPECT_FALSE(boolInternalError);
    EXPECT_FALSE(boolCannotMeasureHFD);
    EXPECT_TRUE(boolTargetStarFound);
    EXPECT_EQ(Main().cmdExpose2->BackColor(), vb::vbButtonFace);
    // The header and sample lines in their format.
    const int header = services.log.indexOf("Position , HFD , Mean Best Focus , X , Y , Flux");
    ASSERT_GE(header, 0);
    const QRegularExpression sample(
        R"(^\d+  ,  [ \d]\d*\.\d\d *  ,  -?\d+  ,  \d+  ,  \d+  ,  \d+$)");
    EXPECT_TRUE(sample.match(services.log[header + 1]).hasMatch())
        << services.log[header + 1].toStdString();
    EXPECT_TRUE(Logged("** Beginning Focus run **"));
    EXPECT_TRUE(Logged("** Starting Near Focus **"));
    EXPECT_TRUE(services.log.filter(QRegularExpression("^Focus time = \\d+ sec$")).size() == 1);
    // The temperature-log line: start temperature @ best focus, HFD, X, Y, flux.
    EXPECT_TRUE(strTempLogText.contains(QRegularExpression(
        "\\d+\\.\\d @ " + Main().txtBestFocus->Text() + " \\d+\\.\\d\\d \\d+ \\d+ \\d+")))
        << strTempLogText.toStdString();
}

TEST_F(FocusRunTest, EveryStartOptionAndDirectionReachesNearFocus) {
    struct Case {
        const char* name;
        int option;
        bool in;
    };
    const Case cases[] = {{"current position, in", 0, true}, {"current position, out", 0, false},
                          {"position, in", 1, true},         {"position, out", 1, false},
                          {"start HFD, in", 2, true},        {"start HFD, out", 2, false}};
    for (const Case& c : cases) {
        services.log.clear();
        FreshObservatory();
        const double side = c.in ? 1 : -1;
        RunSetup run;
        run.in = c.in;
        run.startOption = c.option;
        run.startPosition = QString::number(std::lround(TrueBestFocus() + side * 1200));
        Prepare(TrueBestFocus() + side * 2000, run);
        PressFocus();
        EXPECT_TRUE(Logged("** Starting Near Focus **")) << c.name;
        EXPECT_TRUE(Logged(c.in ? "Move direction: In" : "Move direction: Out")) << c.name;
        EXPECT_TRUE(Logged("Focusing Completed")) << c.name;
        EXPECT_NEAR(Main().txtBestFocus->Text().toDouble(), TrueBestFocus(), Cfz()) << c.name;
    }
}

TEST_F(FocusRunTest, AStartOnTheWrongSideRecovers) {
    RunSetup run;
    run.in = true;  // expects to start above best focus, but starts below
    Prepare(TrueBestFocus() - 300, run);
    PressFocus();
    EXPECT_TRUE(Logged("On the wrong side of focus"));
    EXPECT_TRUE(Logged("Focusing Completed"));
    EXPECT_NEAR(Main().txtBestFocus->Text().toDouble(), TrueBestFocus(), Cfz());
}

TEST_F(FocusRunTest, Ends) {
    struct Case {
        const char* name;
        std::function<void(FocusRunTest&)> arrange;
        bool internalError, cannotMeasure, starFound;
        const char* logLine;
        bool returnsToBestFocusText;
    };
    const Case cases[] = {
        {"stop",
         [](FocusRunTest& t) {
             t.WhenLogged("** Starting Near Focus **", [] { Services().SetStopRequested(true); });
         },
         true, false, true, "Moving to previous focus position of ", true},
        {"cannot measure: the star stays too faint",
         [](FocusRunTest& t) {
             // Exposures far too short, and the dim-star search may not lengthen them enough.
             t.Main().txtExposure->SetText("0.01");
             iniPutData("Config", "DimStarDetectionMaximumExposure", "0.02", strSystemIniFile);
         },
         true, true, false, "Can not measure HFD for this image", true},
        {"error: a field that is no number",
         [](FocusRunTest& t) { t.Main().txtNearFocusHFD->SetText("12x"); }, true, false, false,
         "frmMain sub CmdExpose", true},
        {"final HFD too large",
         [](FocusRunTest&) { iniPutData("Config", "FocusRoutineMaxHFD", "1", strSystemIniFile); },
         true, false, true, "Final focus > max allowed HFD of 1.00", true},
    };
    for (const Case& c : cases) {
        services.log.clear();
        Services().SetStopRequested(false);
        FreshObservatory();
        iniPutData("Config", "FocusRoutineMaxHFD", "6", strSystemIniFile);
        iniPutData("Config", "DimStarDetectionMaximumExposure", "32", strSystemIniFile);
        const double start = TrueBestFocus() + 1500;
        RunSetup run;
        run.bestFocus = "4900";
        Prepare(start, run);
        const QString startExposure = Main().txtExposure->Text();
        c.arrange(*this);
        const QString noted = Main().txtExposure->Text();
        PressFocus();
        EXPECT_EQ(boolInternalError, c.internalError) << c.name;
        EXPECT_EQ(boolCannotMeasureHFD, c.cannotMeasure) << c.name;
        EXPECT_EQ(boolTargetStarFound, c.starFound) << c.name;
        EXPECT_FALSE(services.log.filter(c.logLine).isEmpty())
            << c.name << "\n"
            << services.log.join("\n").toStdString();
        EXPECT_EQ(Main().cmdExpose2->BackColor(), vb::vbButtonFace) << c.name;
        EXPECT_EQ(Main().txtExposure->Text(), noted) << c.name;  // the exposure noted at the start
        EXPECT_FALSE(boolAutofocusRunning) << c.name;
        if (c.returnsToBestFocusText) {
            EXPECT_EQ(GetFocuserPosition(), 4900) << c.name;
        }
        EXPECT_TRUE(services.log.filter("Focus time = ").isEmpty()) << c.name;
        (void)startExposure;
    }
}

TEST_F(FocusRunTest, AVCurveFigureOfTheWrongSignOrNoNumberIsRefusedBeforeAnythingMoves) {
    const QString kLeft = "Left slope must be a negative number: check System Tab Slopes";
    const QString kRight = "Right slope must be a positive number: check System Tab Slopes";
    const QString kPid = "PID must be a number of 0 or more: check System Tab Slopes";
    const FigureCase cases[] = {
        {"out, a positive left slope", false, "1e308", nullptr, nullptr, false, kLeft, false},
        {"in, a negative right slope", true, nullptr, "-0.05", nullptr, false, kRight, false},
        {"in, a negative PID", true, nullptr, nullptr, "-12", false, kPid, false},
        {"out, the PID no number", false, nullptr, "abc", "NaN", true, kPid, true},
        {"in, the right slope no number", true, nullptr, "abc", nullptr, true, kRight, true},
        {"in, a zero right slope", true, nullptr, "0", nullptr, false,
         "Slope is zero: check System Tab Slopes", false},
    };
    for (const FigureCase& c : cases) ExpectRefusedBeforeAnythingMoves(c);
}

TEST_F(FocusRunTest, AVCurveFigureOfASizeNoRunCanUseIsRefusedBeforeAnythingMoves) {
    // Too steep, every step rounds to no move and the run exposes at one place for ever; too
    // shallow, or a PID beyond any travel, and a move or the best focus overflows.
    const QString kSteep =
        "slope is too steep (4 HFD per step or more rounds a step to no "
        "move): check System Tab Slopes";
    const QString kShallow =
        "slope is too shallow (one step beyond any focuser's travel of "
        "2147483647 steps): check System Tab Slopes";
    const QString kPid =
        "PID is beyond any focuser's travel (2147483647 steps): check System Tab Slopes";
    const FigureCase cases[] = {
        {"out, a left slope of -1e308", false, "-1e308", nullptr, nullptr, false, "Left " + kSteep,
         false},
        {"out, a left slope of -4", false, "-4", nullptr, nullptr, false, "Left " + kSteep, false},
        {"in, a right slope of 4", true, nullptr, "4", nullptr, false, "Right " + kSteep, false},
        {"in, a right slope of 1e-300", true, nullptr, "1e-300", nullptr, false,
         "Right " + kShallow, false},
        {"out, a left slope of -9e-10", false, "-9e-10", nullptr, nullptr, false,
         "Left " + kShallow, false},
        {"in, a PID of 1e308", true, nullptr, nullptr, "1e308", false, kPid, false},
        {"out, a PID of 2147483648", false, nullptr, nullptr, "2147483648", false, kPid, false},
    };
    for (const FigureCase& c : cases) ExpectRefusedBeforeAnythingMoves(c);
}

TEST_F(FocusRunTest, EveryEndServesThePendingStartToken) {
    // The entry check fails (no System name): the run ends before it starts, but the pending
    // asynchronous start is answered at once instead of by its watchdog.
    Prepare(TrueBestFocus() + 1500);
    Main().txtSystemName->SetText("");
    boolFocusAsyncIsStartingToken = true;
    PressFocus();
    EXPECT_FALSE(boolFocusAsyncIsStartingToken);
    EXPECT_TRUE(boolInternalError);
    AdvanceSeconds(40);
    EXPECT_FALSE(Logged("FocusAsync failed to get Posted Start Message"));
}

TEST_F(FocusRunTest, StopDuringTheCountdownMovesNothing) {
    services.settings["PreFocusMoveMsgEnable"] = "1";
    services.settings["PreFocusMoveMsgTimer"] = "0.1";
    Prepare(TrueBestFocus() + 1500);
    const int32_t before = GetFocuserPosition();
    vb::Clock::Instance().CallAfter(2000, [] { Services().SetStopRequested(true); });
    PressFocus();
    EXPECT_EQ(GetFocuserPosition(), before);
    EXPECT_FALSE(Logged("** Beginning Focus run **"));
    EXPECT_TRUE(services.log.filter("Focus time = ").isEmpty());
    EXPECT_EQ(Main().cmdExpose2->BackColor(), vb::vbButtonFace);
}

// The run shows the temperature it starts at as the single it read: 11.92, not the digits its
// widening to double adds (11.9200000762939).
TEST_F(FocusRunTest, TheStartTemperatureShowsTheDigitsOfTheSingleRead) {
    sim::World::Instance().SetTemperatureC(11.92);
    Prepare(TrueBestFocus() + 1500);
    WhenLogged("** Beginning Focus run **", [] { Services().SetStopRequested(true); });
    PressFocus();
    EXPECT_EQ(Main().txtTemperature->Text(), "11.92");
}

TEST_F(FocusRunTest, PostFocusImagesBelowOneCountAsOne) {
    services.settings["PostFocusImages"] = "0";
    Prepare(TrueBestFocus() + 1200);
    PressFocus();
    EXPECT_TRUE(Logged("Focusing Completed"));
    EXPECT_EQ(services.log.filter("Avg HFD = ").size(), 1);
    EXPECT_GT(sngHFR, 0);
}

TEST_F(FocusRunTest, AcceptEndsTheSampling) {
    services.settings["ShowFocusPlot"] = "True";
    RunSetup run;
    run.samples = 50;
    Prepare(TrueBestFocus() + 1200, run);
    WhenLogged("** Starting Near Focus **",
               [] { vb::Form<frmFocusPlot>().mnuAcceptFocusPosition_Click(); });
    PressFocus();
    EXPECT_FALSE(services.log.filter("Using current Best Focus value: ").isEmpty());
    EXPECT_LT(FocusRunData.Columns(), 50);
    EXPECT_TRUE(Logged("Focusing Completed"));
    EXPECT_FALSE(vb::Form<frmFocusPlot>().mnuAcceptFocusPosition->Enabled());
}

TEST_F(FocusRunTest, ClosingDuringARunStopsItAndEndsTheProgramAfterIt) {
    vb::Form<frmEvents>();
    Prepare(TrueBestFocus() + 1500);
    bool loadedAfterClose = false;
    WhenLogged("** Starting Near Focus **", [this, &loadedAfterClose] {
        Main().close();
        loadedAfterClose = Main().IsLoaded();
    });
    PressFocus();
    EXPECT_TRUE(loadedAfterClose);
    EXPECT_TRUE(services.popups.contains("Cannot close Kestrava\r\nCommand is still running"));
    EXPECT_TRUE(Logged("Stopping operation because Kestrava is being terminated"));
    EXPECT_FALSE(Logged("Focusing Completed"));
    EXPECT_EQ(Main().cmdExpose2->BackColor(), vb::vbButtonFace);
    // Nothing runs any more: the waiting request ends the program at its next tick.
    AdvanceSeconds(0.6);
    EXPECT_FALSE(Main().IsLoaded());
    EXPECT_TRUE(vb::Forms::Loaded().empty());
    EXPECT_FALSE(boolWaitingTillAllStopped);
}

}  // namespace
}  // namespace focustest
