// The manual V-curve run in virtual time: its refusals and checks, the images of a step with
// scripted exposures (averages, retries, a lost star, Stop), the convergence setting, the
// repeats and the stop count, the fit's failures, a run in simulation mode and, end to end,
// a run on the simulated observatory against the world's true curve.

#include <QRegularExpression>
#include <cmath>
#include <deque>
#include <functional>

#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "focus/FocusEngine.h"
#include "focus/FocusState.h"
#include "focus/modStartPosition.h"
#include "platform/ascom/RoboFocus.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/core/VbFormat.h"
#include "starmeasure/core/modHFR.h"
#include "tests/focus/FocusFixture.h"
#include "tests/focus/FocusRunWorld.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestFiles.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"
#include "vcurve/modProfile.h"

namespace {

// Services that can act when a log line is written.
class HookedServices : public kvtest::FakeServices {
  public:
    // Logs the text first and then hands it to the hook, so a hook that reads the log already
    // finds the line there.
    void AddToLog(const QString& text) override {
        FakeServices::AddToLog(text);
        if (onLog) onLog(text);
    }
    // Set by tests to act on a given line, such as pressing Stop when a run logs its start.
    std::function<void(const QString&)> onLog;
};

class VCurveRunTest : public ::testing::Test {
  protected:
    // Everything the run writes goes into a temporary folder, whose System file turns focus
    // convergence on and sets the retry delay.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        lngMainUnloadMode = kMainRunsNormally;
        strDataFolder = dir.path();
        strSystemPath = dir.path() + "/";
        strSystemFileName = "MySystem.ini";
        strSystemName = "MySystem";
        strSystemIniFile = SystemFile();
        services.settings["System Path"] = strSystemPath;
        services.settings["System Name"] = strSystemFileName;
        // FocusRoutineFailTimer=2 is the 2 s wait the lost-star tests sit through per retry;
        // convergence 1 is what each run must put back.
        kvtest::WriteBytes(SystemFile(),
                           "[Config]\r\nFocusConvergenceEnable=1\r\n[User]\r\n"
                           "FocusRoutineFailTimer=2\r\n[System]\r\n[Data]\r\n");
        strLogPath = dir.filePath("logs");
        strImagePath = dir.filePath("images");
        // Dialogs answer from a script, so no question waits for a person.
        vb::DialogScript::SetScripted(true);
        vb::DialogScript::Reset();
        sim::RegisterComponents();
        // The observatory is built before the main window is shown, so the window finds the
        // simulated devices connected.
        FreshObservatory();
        Main().Show();
        focusworld::RunSetup run;
        // The run setup takes the exposure the observatory chose and the Out direction.
        run.exposureSec = exposure;
        run.in = false;
        // The main window holds the System as loaded (its save writes the file back).
        Main().boolFormLoaded = false;
        GetSystemData(strSystemPath, strSystemFileName);
        Main().boolFormLoaded = true;
        focusworld::FillMainWindow(Main(), curve, run);
        // The star's centre in the image; the world tests below set it back to 0.
        sngStarXCenter = 700;
        sngStarYCenter = 500;
    }
    void TearDown() override {
        // On a failure the whole log is printed to help read it.
        if (HasFailure()) std::cerr << services.log.join("\n").toStdString() << "\n";
        vb::Forms::UnloadAll();
        // Cancelling pending calls keeps a Stop scheduled with CallAfter in one test from firing
        // in the next.
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
        ResetFocuserLink();
        ResetCameraLink();
        sim::ResetObservatory();
        ResetFocusState();
        ResetVCurveState();
        boolSimulationMode = false;
        boolScriptedRunVCurve = false;
        sngStarXCenter = sngStarYCenter = 0;
        objAscomUtil.reset();
    }
    void FreshObservatory() {
        // Links are reset before the world is rebuilt and connected again.
        ResetFocuserLink();
        ResetCameraLink();
        sim::ResetObservatory(focusworld::MakeWorld(worldSetup, curve));
        // The exposure found when pointing at the star, rounded to 0.01 s and never below 0.1 s.
        exposure = std::max(0.1, std::round(focusworld::PointAtAnIsolatedStar() * 100) / 100);
        focusworld::ConnectSimulatedDevices();
    }

  public:
    // Built from the globals, so it follows a change of System name such as the Simulator test's.
    static QString SystemFile() { return strSystemPath + strSystemFileName; }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    static frmVCurve& V() { return vb::Form<frmVCurve>(); }

  protected:
    // The V-curve window with its range fields written as given, without the range control.
    void ShowWindow(const QString& initial, const QString& final, const QString& increment,
                    const QString& steps, const QString& images = "1") {
        V().Show();
        // The fields are written with boolControlsReady off, and it is turned on only after the
        // last one; half width 100, frame width 60 and a single repeat are always the same.
        V().boolControlsReady = false;
        V().optEndPoints->SetValue(true);
        V().txtCenter->SetText(initial);
        V().txtHalfWidth->SetText("100");
        V().txtInitialFocusPosition->SetText(initial);
        V().txtFinalFocusPosition->SetText(final);
        V().txtIncrement->SetText(increment);
        V().txtNumSteps->SetText(steps);
        V().txtImages_Step->SetText(images);
        V().txtFrameWidth->SetText("60");
        V().txtRepeatCount->SetText("1");
        V().boolControlsReady = true;
    }
    // The main window's Expose and Find answer from a script: a radius each (0: no star).
    // Exposures beyond the script find a hyperbola about 5000, with a little noise.
    void ScriptExposures(std::deque<float> radii) {
        script = std::move(radii);
        // Each Expose counts itself, clears its scripted flag and any stop request, and only then
        // runs the hook, so a Stop the hook presses is still set when the run checks it.
        Main().cmdSingleExpose->OnClick([this] {
            ++exposures;
            boolScriptedSingleExpose = false;
            Services().SetStopRequested(false);
            if (onExpose) onExpose();
            if (!script.empty()) {
                sngHFR = script.front();
                script.pop_front();
            } else {
                const int32_t p = GetFocuserPosition();
                // At 5200, d = 2 and the radius is √(1.5² + 2²) = 2.5 plus at most 0.05.
                const double d = 0.01 * (p - 5000);
                sngHFR = static_cast<float>(std::sqrt(1.5 * 1.5 + d * d) + 0.05 * std::sin(p));
            }
            // A scripted 0 means no star was found.
            boolStarFound = sngHFR > 0;
        });
        Main().cmdFindStar->OnClick([this] {
            ++searches;
            boolScriptedFindStar = false;
            Services().SetStopRequested(false);
        });
    }
    // The tests read the run's results as soon as this returns.
    void PressRun() { V().cmdStartVSequence->SetValue(true); }
    bool Logged(const QString& line) const { return services.log.contains(line); }
    int Records() const {
        // Counts the non-empty lines from [Data] on and takes away the header itself; a bare
        // "[Data]\r\n" gives 0 records.
        const QString text = QString::fromLatin1(kvtest::ReadBytes(SystemFile()));
        return int(text.mid(text.indexOf("[Data]")).split("\r\n", Qt::SkipEmptyParts).size()) - 1;
    }
    QString Setting(const char* section, const char* key) {
        // "<absent>" comes back when the key is missing, so a missing key is told apart from an
        // empty one.
        return iniGetData(section, key, "<absent>", SystemFile());
    }
    QStringList PopupsContaining(const QString& part) const { return services.popups.filter(part); }

    HookedServices services;
    QTemporaryDir dir;
    focusworld::WorldSetup worldSetup;
    focusworld::VCurve curve;
    double exposure = 1;
    std::deque<float> script;
    std::function<void()> onExpose;
    // exposures counts Expose clicks across presses until a test sets it back to 0; searches
    // counts Find Star clicks.
    int exposures = 0, searches = 0;
};

TEST_F(VCurveRunTest, RunsThatCannotStepAreRefusedBeforeAnythingChanges) {
    struct Case {
        const char* name;
        const char* initial;
        const char* final;
        const char* increment;
        const char* steps;
        QStringList log;
    };
    // 4800 to 5200 in steps of 100 needs 4 steps: 0 and the unreadable "x" are refused as no
    // steps, 2 steps and an increment of 0 as a mismatch, even when both ends are 5000.
    const Case cases[] = {
        {"no steps", "4800", "5200", "100", "0", {"VCurve Steps = 0", "Decrease Step Increment"}},
        {"steps without a number",
         "4800",
         "5200",
         "100",
         "x",
         {"VCurve Steps = 0", "Decrease Step Increment"}},
        {"more positions than points",
         "4800",
         "5200",
         "100",
         "2",
         {"VCurve Steps do not match range", "Check Step Increment"}},
        {"increment 0 upwards",
         "4800",
         "5200",
         "0",
         "4",
         {"VCurve Steps do not match range", "Check Step Increment"}},
        {"increment 0 at one position",
         "5000",
         "5000",
         "0",
         "4",
         {"VCurve Steps do not match range", "Check Step Increment"}},
    };
    // With an empty script any exposure would find the scripted hyperbola; none is taken.
    ScriptExposures({});
    for (const Case& c : cases) {
        services.log.clear();
        services.popups.clear();
        ShowWindow(c.initial, c.final, c.increment, c.steps);
        // A slope written before the press shows that a refusal leaves the fit fields alone.
        V().txtLeftSlope->SetText("-0.1");
        boolScriptedRunVCurve = true;
        PressRun();
        EXPECT_EQ(services.log, c.log) << c.name;
        ASSERT_EQ(services.popups.size(), 1) << c.name;
        // The popup joins the two log lines with a blank line between and stays for 5 s.
        EXPECT_EQ(services.popups[0], " " + c.log[0] + " \r\n\r\n" + c.log[1]) << c.name;
        EXPECT_EQ(services.popupSeconds[0], 5) << c.name;
        EXPECT_EQ(V().cmdStartVSequence->BackColor(), vb::vbButtonFace) << c.name;
        EXPECT_EQ(V().txtLeftSlope->Text(), "-0.1") << c.name;
        // The scripted-run flag is cleared even though the run never started.
        EXPECT_FALSE(boolScriptedRunVCurve) << c.name;
        EXPECT_EQ(exposures, 0) << c.name;
    }
}

TEST_F(VCurveRunTest, TheChecksStopAtTheFirstFailure) {
    struct Case {
        const char* name;
        std::function<void(VCurveRunTest&)> change;
        QString message;
    };
    const QString beyondMax = "\r\nFocuser Max Travel setting!\r\nAborting operation";
    const QString beyondMin = "\r\nFocuser min position!\r\nAborting operation";
    const int32_t top = GetFocuserMaxTravel();
    // One past the focuser's max travel, used for the three travel cases.
    const QString above = QString::number(top + 1);
    // Each case breaks one field of a valid setup; the message of the first failed check must be
    // the only popup and the last log line.
    const Case cases[] = {
        {"no initial", [](VCurveRunTest& t) { t.V().txtInitialFocusPosition->SetText(""); },
         "Enter Intial\r\nfocus position"},
        {"no final", [](VCurveRunTest& t) { t.V().txtFinalFocusPosition->SetText(""); },
         "Enter Final\r\nfocus position"},
        {"no centre",
         [](VCurveRunTest& t) {
             t.V().optCenterNHalfWidth->SetValue(true);
             t.V().txtCenter->SetText("");
         },
         "Enter VCurve Center\r\n(last focus position)"},
        {"no half width",
         [](VCurveRunTest& t) {
             t.V().optCenterNHalfWidth->SetValue(true);
             t.V().txtHalfWidth->SetText("");
         },
         "Enter VCurve display\r\nhalf width (range)"},
        {"centre below 0", [](VCurveRunTest& t) { t.V().txtCenter->SetText("-5"); },
         "Focus center position is < 0!\r\nPosition must be +"},
        {"initial below 0", [](VCurveRunTest& t) { t.V().txtInitialFocusPosition->SetText("-5"); },
         "Initial focus position is < 0!\r\nPosition must be +"},
        {"final below 0", [](VCurveRunTest& t) { t.V().txtFinalFocusPosition->SetText("-5"); },
         "Final focus position is < 0!\r\nPosition must be +"},
        {"centre beyond travel", [above](VCurveRunTest& t) { t.V().txtCenter->SetText(above); },
         "VCurve Center exceeds " + beyondMax},
        {"initial beyond travel",
         [above](VCurveRunTest& t) { t.V().txtInitialFocusPosition->SetText(above); },
         "VCurve Initial Position exceeds " + beyondMax},
        {"final beyond travel",
         [above](VCurveRunTest& t) { t.V().txtFinalFocusPosition->SetText(above); },
         "VCurve Final Position exceeds " + beyondMax},
        {"no increment", [](VCurveRunTest& t) { t.V().txtIncrement->SetText(""); },
         "Enter step Increment"},
        {"no direction",
         [](VCurveRunTest&) {
             Main().optIn->SetValue(false);
             Main().optOut->SetValue(false);
         },
         "Select Move Direction"},
        {"no frame width", [](VCurveRunTest& t) { t.V().txtFrameWidth->SetText(""); },
         "Enter Frame Width"},
        {"no exposure", [](VCurveRunTest&) { Main().txtExposure->SetText(""); },
         "Enter Exposure time"},
    };
    for (const Case& c : cases) {
        // Fresh valid fields for each case: 4800 to 5200 in four steps of 100, Out, 1 s.
        ShowWindow("4800", "5200", "100", "4");
        Main().optOut->SetValue(true);
        Main().txtExposure->SetText("1");
        services.popups.clear();
        // The change is made with the controls not ready, as ShowWindow writes its fields.
        V().boolControlsReady = false;
        c.change(*this);
        V().boolControlsReady = true;
        const double start = vb::Clock::Instance().NowMs();
        bool ok = true;
        V().ValidateVCurveInputs(ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_FALSE(V().boolVCurveInputsOK) << c.name;
        EXPECT_TRUE(boolOperationFailed) << c.name;
        EXPECT_EQ(services.popups, QStringList{c.message}) << c.name;
        EXPECT_EQ(services.log.last(), c.message) << c.name;
        // Each refusal holds the caller for at least 5 s of virtual time.
        EXPECT_GE(kvtest::MsSince(start), 5000) << c.name;
        // Unloaded so the next case's window starts from a new form.
        V().Unload();
    }
    // The lowest position of the simulated focuser's travel passes; in simulation mode the
    // travel is 1 to 64000.
    ShowWindow("0", "5200", "100", "52");
    Main().optOut->SetValue(true);
    Main().txtExposure->SetText("1");
    bool ok = false;
    V().ValidateVCurveInputs(ok);
    EXPECT_TRUE(ok);
    boolSimulationMode = true;
    // The same fields fail once simulation mode is on, with the minimum-position message left in
    // strErrorMessage.
    V().ValidateVCurveInputs(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(strErrorMessage, "VCurve Initial Position exceeds " + beyondMin);
    V().txtInitialFocusPosition->SetText("1");
    V().txtFinalFocusPosition->SetText("64000");
    V().ValidateVCurveInputs(ok);
    EXPECT_TRUE(ok);
    // A passing check sets the inputs OK and clears the failure flag left by the check before it.
    EXPECT_TRUE(V().boolVCurveInputsOK);
    EXPECT_FALSE(boolOperationFailed);
}

TEST_F(VCurveRunTest, ThreeImagesAStepAreAveraged) {
    // Increment 200 over 4800 to 5200 gives three positions, 4800, 5000 and 5200, with three
    // images each.
    ShowWindow("4800", "5200", "200", "2", "3");
    // The start exposure, then three images at each of the three steps.
    ScriptExposures({3.0f, 4.0f, 5.0f, 6.0f, 2.0f, 2.5f, 3.0f, 5.0f, 5.0f, 5.5f});
    PressRun();
    ASSERT_EQ(V().VCurveData.size(), 3u);
    EXPECT_EQ(V().VCurveData[0].position, 4800);
    // The step's radius is the mean of its images: (4 + 5 + 6)/3 = 5 at 4800 and (2 + 2.5 + 3)/3 =
    // 2.5 at 5000.
    EXPECT_FLOAT_EQ(V().VCurveData[0].hfr, 5.0f);
    EXPECT_FLOAT_EQ(V().VCurveData[1].hfr, 2.5f);
    // At 5200 the mean of 5, 5 and 5.5 is 15.5/3 ≈ 5.17.
    EXPECT_FLOAT_EQ(V().VCurveData[2].hfr, 5.5f / 3 + 10.0f / 3);
    // The log gives the mean as an HFD, twice the radius: 5 becomes 10.00 and 2.5 becomes 5.00.
    EXPECT_TRUE(Logged("Avg Single Exposure HFD: 10.00 @ 4800"));
    EXPECT_TRUE(Logged("Avg Single Exposure HFD: 5.00 @ 5000"));
    EXPECT_EQ(exposures, 1 + 9);
    EXPECT_TRUE(Logged("** Beginning VCurve run **"));
    EXPECT_TRUE(Logged("Star Centering Exposure"));
    EXPECT_TRUE(Logged("Start VCurve Sequence"));

    // One image a step: no average line.
    services.log.clear();
    V().txtImages_Step->SetText("1");
    // The start exposure 3.0, then one image at each of the three positions.
    ScriptExposures({3.0f, 5.0f, 2.0f, 5.0f});
    PressRun();
    EXPECT_FLOAT_EQ(V().VCurveData[1].hfr, 2.0f);
    EXPECT_TRUE(services.log.filter("Avg Single Exposure HFD").isEmpty());
}

TEST_F(VCurveRunTest, ALostStarIsRetriedAfterTheDelayThenTheRunEnds) {
    struct Case {
        const char* attempts;
        int retries;
    };
    // An attempts setting of 3 gives three retries; 0 still gives one.
    for (const Case& c : {Case{"3", 3}, Case{"0", 1}}) {
        iniPutData("User", "FocusRoutineFailAttempts", c.attempts, SystemFile());
        services.popups.clear();
        services.log.clear();
        exposures = 0;
        ShowWindow("4800", "5200", "200", "2");
        // The start exposure finds the star; the first step's images find none.
        ScriptExposures({3.0f, 0, 0, 0, 0, 0});
        const double start = vb::Clock::Instance().NowMs();
        PressRun();
        QStringList retries = PopupsContaining("Single image failed!");
        ASSERT_EQ(retries.size(), c.retries) << c.attempts;
        // The popup names the attempt against the setting as written, and the delay from
        // FocusRoutineFailTimer.
        EXPECT_EQ(retries[0], QString("Single image failed!\r\nStarting attempt 1 of ") +
                                  c.attempts + "\r\n(Delay = 2 sec)");
        // The start exposure and the step's first image, then one exposure per retry.
        EXPECT_EQ(exposures, 2 + c.retries) << c.attempts;
        // Each retry waits its 2 s of virtual time.
        EXPECT_GE(kvtest::MsSince(start), 2000 * c.retries);
        EXPECT_TRUE(Logged("Could not complete VCurve operation")) << c.attempts;
        EXPECT_TRUE(services.popups.contains("Could not complete\r\nVCurve operation"));
        // A lost star ends the whole run with its flags cleared and the buttons back as before the
        // run.
        EXPECT_FALSE(boolVCurveRunOK);
        EXPECT_FALSE(boolVCurveRunImages);
        EXPECT_EQ(V().cmdStartVSequence->BackColor(), vb::vbButtonFace);
        EXPECT_FALSE(V().cmdSaveProfileData->Enabled());
        EXPECT_FALSE(V().cmdStop->Enabled());
        EXPECT_TRUE(Main().cmdSingleExpose->Enabled());
    }
    // A retake that finds the star counts for the image.
    iniPutData("User", "FocusRoutineFailAttempts", "3", SystemFile());
    // The second retry finds the star at 4.5, which becomes the step's radius; the window from the
    // loop's last case is reused.
    ScriptExposures({3.0f, 0, 0, 4.5f});
    PressRun();
    EXPECT_FLOAT_EQ(V().VCurveData[0].hfr, 4.5f);
}

TEST_F(VCurveRunTest, AStopDuringARetryWaitEndsTheRunAfterThatWait) {
    ShowWindow("4800", "5200", "200", "2");
    ScriptExposures({3.0f, 0, 0, 0, 0});
    // Stop one second into the first wait.
    onExpose = [this] {
        // The second exposure is the first step's lost image; a second later Stop is pressed
        // inside the 2 s wait.
        if (exposures == 2)
            vb::Clock::Instance().CallAfter(1000, [] { V().cmdStop->SetValue(true); });
    };
    PressRun();
    EXPECT_EQ(PopupsContaining("Single image failed!").size(), 1);
    // No retake follows the wait.
    EXPECT_EQ(exposures, 2);
    EXPECT_TRUE(Logged("Operation stopped by operator"));
    EXPECT_TRUE(Logged("Could not complete VCurve operation"));
}

TEST_F(VCurveRunTest, ConvergenceIsOffDuringTheRunAndOnAfterItHoweverItEnds) {
    QStringList during;
    // Reads the stored setting at each exposure of every run below until the hook is replaced.
    onExpose = [&] { during << Setting("Config", "FocusConvergenceEnable"); };
    // A whole run, a run that loses its star, and a run stopped at its first step.
    ShowWindow("4800", "5200", "200", "2");
    ScriptExposures({});
    // A whole run ends with the setting back at 1.
    PressRun();
    EXPECT_TRUE(boolVCurveRunOK);
    EXPECT_EQ(Setting("Config", "FocusConvergenceEnable"), "1");
    // The star is lost at the first step.
    ScriptExposures({3.0f, 0, 0, 0, 0});
    PressRun();
    EXPECT_FALSE(boolVCurveRunOK);
    EXPECT_EQ(Setting("Config", "FocusConvergenceEnable"), "1");
    ScriptExposures({});
    exposures = 0;
    // Stop is pressed at the second exposure, the first step's image.
    onExpose = [&] {
        during << Setting("Config", "FocusConvergenceEnable");
        if (exposures == 2) V().cmdStop->SetValue(true);
    };
    PressRun();
    EXPECT_FALSE(boolVCurveRunOK);
    EXPECT_EQ(Setting("Config", "FocusConvergenceEnable"), "1");
    EXPECT_FALSE(during.isEmpty());
    // Every value read during the three runs is 0.
    EXPECT_EQ(during.filter("0").size(), during.size()) << during.join(",").toStdString();
    // Off before the run: it stays off.
    iniPutData("Config", "FocusConvergenceEnable", "0", SystemFile());
    // The System is reloaded as in SetUp, so the run starts from the stored 0.
    Main().boolFormLoaded = false;
    GetSystemData(strSystemPath, strSystemFileName);
    Main().boolFormLoaded = true;
    onExpose = nullptr;
    ScriptExposures({});
    PressRun();
    EXPECT_EQ(Setting("Config", "FocusConvergenceEnable"), "0");
}

TEST_F(VCurveRunTest, RepeatsAddARecordEachAndAStopEndsThem) {
    // 4600 to 5400 in eight steps of 100: nine positions per run.
    ShowWindow("4600", "5400", "100", "8");
    ScriptExposures({});
    V().txtRepeatCount->SetText("3");
    PressRun();
    EXPECT_EQ(Records(), 3);
    EXPECT_EQ(services.log.filter("Results saved to Profile: MySystem").size(), 3);
    EXPECT_TRUE(boolVCurveRunOK);
    EXPECT_TRUE(V().cmdSaveProfileData->Enabled());
    EXPECT_EQ(V().cmdStartVSequence->BackColor(), vb::vbButtonFace);
    EXPECT_TRUE(services.popups.contains(
        "VCurve sequence\r\ncompleted and\r\nresults saved to Profile\r\nMySystem"));
    // One results line per run: both slopes with six decimals, the PID with two.
    EXPECT_EQ(services.log
                  .filter(QRegularExpression("^LS: -?\\d+\\.\\d{6} RS: \\d+\\.\\d{6} "
                                             "PID: \\d+\\.\\d\\d$"))
                  .size(),
              3);

    // A Stop in the second run: no third.
    int runs = 0;
    // CallAfter(0) presses Stop after the second run's start line has been handled.
    services.onLog = [&](const QString& line) {
        if (line == "Start VCurve Sequence" && ++runs == 2)
            vb::Clock::Instance().CallAfter(0, [] { V().cmdStop->SetValue(true); });
    };
    PressRun();
    EXPECT_EQ(runs, 2);
    // Only the first of the three runs adds a record, 3 + 1 = 4.
    EXPECT_EQ(Records(), 4);

    // A Stop while the fit is drawn: the Save clears the stop flag, the count still ends the
    // repeats.
    runs = 0;
    services.onLog = [&](const QString& line) {
        if (line == "Start VCurve Sequence") ++runs;
        // Stop is pressed at the first run's completion line.
        if (line == "VCurve Sequence Complete" && runs == 1) V().cmdStop->SetValue(true);
    };
    PressRun();
    EXPECT_EQ(runs, 1);
    // That run's record is still saved, 4 + 1 = 5.
    EXPECT_EQ(Records(), 5);

    // A repeat count that is not a number runs once.
    runs = 0;
    services.onLog = [&](const QString& line) {
        if (line == "Start VCurve Sequence") ++runs;
    };
    // A repeat count that does not parse as a number.
    V().txtRepeatCount->SetText("x");
    PressRun();
    EXPECT_EQ(runs, 1);
}

TEST_F(VCurveRunTest, AFitWithoutAResultIsNotSaved) {
    // A flat curve has no branch lines.
    ShowWindow("4800", "5200", "100", "4");
    // The start exposure and five equal radii at 4800 to 5200 in steps of 100.
    ScriptExposures({3, 3, 3, 3, 3, 3});
    PressRun();
    EXPECT_FALSE(boolVCurveRunOK);
    EXPECT_TRUE(Logged("Could not complete VCurve operation"));
    EXPECT_FALSE(Logged("VCurve Sequence Complete"));
    EXPECT_EQ(Records(), 0);
    // Convergence is put back even though the fit failed.
    EXPECT_EQ(Setting("Config", "FocusConvergenceEnable"), "1");
    EXPECT_EQ(V().cmdStartVSequence->BackColor(), vb::vbButtonFace);

    // Increment 0 downwards: a table of two points, neither measured.
    ShowWindow("5200", "4800", "0", "4");
    // The script is used up and no position is measured.
    PressRun();
    EXPECT_EQ(V().VCurveData.size(), 2u);
    EXPECT_FALSE(boolVCurveRunOK);
    EXPECT_EQ(Records(), 0);
}

TEST_F(VCurveRunTest, AResultThatCouldNotBeSavedIsNotAnnounced) {
    ShowWindow("4600", "5400", "100", "8");
    ScriptExposures({});
    // The System file becomes a folder: the record cannot be appended.
    onExpose = [this] {
        // The ninth exposure is the eighth position's image; from then on the System file's path
        // is a folder, so the record cannot be appended.
        if (exposures == 9) {
            QFile::remove(SystemFile());
            QDir(dir.path()).mkdir(strSystemFileName);
        }
    };
    PressRun();
    // The sequence still completes; only the saving and its announcements are skipped.
    EXPECT_TRUE(Logged("VCurve Sequence Complete"));
    EXPECT_FALSE(Logged("Results saved to Profile: MySystem"));
    EXPECT_TRUE(PopupsContaining("results saved to Profile").isEmpty());
}

TEST_F(VCurveRunTest, AnUnsavedResultIsOfferedForSavingBeforeTheDisplayIsCleared) {
    ShowWindow("4600", "5400", "100", "8");
    ScriptExposures({});
    PressRun();
    ASSERT_EQ(Records(), 1);
    // Marks the result on display as unsaved.
    V().boolVCurveDataSaved = false;
    vb::DialogScript::Reset();
    // The question that follows is answered Yes.
    vb::DialogScript::AnswerButton(vb::vbYes);
    PressRun();
    // The Yes saves the earlier result again and the new run adds its own: 1 + 2 = 3.
    EXPECT_EQ(Records(), 3);
    ASSERT_FALSE(vb::DialogScript::Shown().empty());
    EXPECT_EQ(vb::DialogScript::Shown().front().prompt, "Save VCurve data\r\nbefore continuing?");
}

TEST_F(VCurveRunTest, InSimulationModeTheRunFindsTheSimulatedCurve) {
    ResetFocuserLink();
    boolSimulationMode = true;
    Main().txtFocuserPosition->SetText("3500");
    V().Show();
    V().txtCenter->SetText("3500");
    V().txtHalfWidth->SetText("150");
    V().txtIncrement->SetText("10");
    // After two seconds of virtual time the range fields show 3500 − 150 = 3350 and 300/10 = 30
    // steps.
    vb::Clock::Instance().Advance(2000);
    ASSERT_EQ(V().txtInitialFocusPosition->Text(), "3350");
    ASSERT_EQ(V().txtNumSteps->Text(), "30");
    PressRun();
    ASSERT_TRUE(boolVCurveRunOK) << services.popups.join("|").toStdString();
    EXPECT_EQ(V().VCurveData.size(), 31u);
    EXPECT_NEAR(V().txtFocusPosition->Text().toDouble(), 3500, 5);
    // The tangent slope of the simulated curve at the run's ends, as HFD per step.
    const double h = 1e-3;
    // The curve is taken 150 from its centre, the run's end; dividing the difference across ±h by
    // h rather than 2h doubles the slope of the radius into one of the HFD.
    const double tangent = (SimulatedHFRCurve(150 + h) - SimulatedHFRCurve(150 - h)) / h;
    EXPECT_NEAR(tangent, 0.199, 0.001);
    EXPECT_NEAR(V().txtRightSlope->Text().toDouble(), tangent, 0.05 * tangent);
    // The left end's slope is the same with its sign turned.
    EXPECT_NEAR(V().txtLeftSlope->Text().toDouble(), -tangent, 0.05 * tangent);
    EXPECT_EQ(Records(), 1);
    // One HFD line per measured position, 31 in all.
    EXPECT_EQ(services.log.filter("Single Exposure HFD: ").size(), 31);
}

// ---- End to end on the simulated observatory ----

class VCurveRunWorldTest : public VCurveRunTest {
  protected:
    void SetUp() override {
        // No backlash and branch slopes of equal size and opposite sign.
        worldSetup.backlash = 0;
        worldSetup.slopeLeft = -0.07;
        worldSetup.slopeRight = 0.07;
        VCurveRunTest::SetUp();
        // Room for the star 400 steps from focus.
        Main().txtSubFrameWidth->SetText("160");
        InstallFocusEngine(Main());
        sngStarXCenter = sngStarYCenter = 0;
    }
    double TrueBestFocus() {
        return sim::World::Instance().Focus().BestFocus(sim::World::Instance().TemperatureC());
    }
    double TrueHFD(double x) {
        return sim::World::Instance().Focus().HfdPx(x, sim::World::Instance().TemperatureC());
    }
    double TrueSlope(double x) {
        const double h = 0.5;
        // Central difference over one step.
        return (TrueHFD(x + h) - TrueHFD(x - h)) / (2 * h);
    }
    double Cfz() { return focusworld::CriticalFocusZoneSteps(worldSetup, curve); }
    // The distance of the HFD-0 crossings of the true tangents at two positions.
    double TrueTangentPid(double low, double high) {
        // x − HFD(x)/slope(x) is where the tangent at x reaches HFD 0; the PID is the low end's
        // crossing minus the high end's.
        return (low - TrueHFD(low) / TrueSlope(low)) - (high - TrueHFD(high) / TrueSlope(high));
    }
};

TEST_F(VCurveRunWorldTest, BothDirectionsLearnTheWorldsCurve) {
    for (const bool in : {false, true}) {
        SCOPED_TRACE(in ? "In" : "Out");
        (in ? Main().optIn : Main().optOut)->SetValue(true);
        const double best = TrueBestFocus();
        const int32_t centre = static_cast<int32_t>(std::lround(best + (in ? -37 : 42)));
        V().Show();
        V().optCenterNHalfWidth->SetValue(true);
        V().txtCenter->SetText(QString::number(centre));
        V().txtHalfWidth->SetText("400");
        // With half width 400 and increment 25 the run covers the centre ± 400 in 32 steps.
        V().txtIncrement->SetText("25");
        // Two seconds of virtual time pass before the press, as in the simulation-mode test, so
        // the range fields are filled in from centre and half width.
        vb::Clock::Instance().Advance(2000);
        const int before = Records();
        PressRun();
        ASSERT_TRUE(boolVCurveRunOK) << services.popups.join("|").toStdString();
        EXPECT_EQ(Records(), before + 1);
        const double low = centre - 400, high = centre + 400;
        // Focus and PID must lie within a quarter of the critical focus zone, the slopes within 5
        // % of the true tangents at the range's ends.
        EXPECT_NEAR(V().txtFocusPosition->Text().toDouble(), best, Cfz() / 4);
        const double left = TrueSlope(low), right = TrueSlope(high);
        EXPECT_NEAR(V().txtLeftSlope->Text().toDouble(), left, 0.05 * std::fabs(left));
        EXPECT_NEAR(V().txtRightSlope->Text().toDouble(), right, 0.05 * right);
        EXPECT_NEAR(V().txtPosIntDifference->Text().toDouble(), TrueTangentPid(low, high),
                    Cfz() / 4);
        // The main window's figures are the means of the records in use.
        QStringList header, records;
        // Reads the records back from the System file to check the means against the main window.
        ReadSystemFileData(header, records);
        vcurve::ProfileMeans means;
        ASSERT_TRUE(GetMeanSlope(records, means));
        // Formatted exactly as the main window writes them: six decimals for the slope, two for
        // the PID.
        EXPECT_EQ(Main().txtLeftSlope->Text(),
                  QString::fromStdString(vb::Format(means.leftSlope, "#0.000000")));
        EXPECT_EQ(Main().txtPosInt->Text(), QString::fromStdString(vb::Format(means.pid, "#0.00")));
        V().Unload();
        // A new observatory and window for the other direction.
        FreshObservatory();
    }
}

}  // namespace

// ---- The automatic run ----

// The RoboFocus control program as far as the automatic run's start asks it.
class FakeRoboFocus : public ascom::IRoboFocusControl {
  public:
    explicit FakeRoboFocus(int16_t direction) : direction_(direction) {}
    // Moves are counted and take effect at once, since the command is never reported active.
    void actGoToPosition(int32_t p) override {
        ++moves;
        position = p;
    }
    void actStop() override {}
    void actOpenComm() override {}
    void actCloseComm() override {}
    int32_t getPosition() override { return position; }
    bool getCmdActive() override { return false; }
    bool getCommStatus() override { return true; }
    // Reports that no temperature is available.
    double getTemperature() override { return ascom::kRoboFocusNoTemperature; }
    int16_t getStepSize() override { return 1; }
    void setStepSize(int16_t) override {}
    int32_t getMaxTravel() override { return 10000; }
    void setMaxTravel(int32_t) override {}
    // The backlash direction code decides whether the run goes on and which way.
    int16_t getBacklashDirection() override { return direction_; }
    void setBacklashDirection(int16_t code) override { direction_ = code; }

    int32_t position = 5000;
    int moves = 0;

  private:
    int16_t direction_;
};

class AutoVCurveTest : public VCurveRunWorldTest {
  protected:
    void SetUp() override {
        // A steadier sky than the default: the run's figures are held to a quarter CFZ.
        worldSetup.seeingJitter = 0.03;
        VCurveRunWorldTest::SetUp();
        V().Show();
    }
    // The flags as the guided procedures leave them before the call.
    void CallAutoVcurve3() {
        boolOperationFailed = false;
        boolVCurveSequenceDone = false;
        boolVCurveRunOK = false;
        V().AutoVcurve3();
    }
    // The flags, log line and buttons that every stopped or refused automatic run must leave.
    void ExpectStopPathFlags() {
        EXPECT_FALSE(boolVCurveRunOK);
        EXPECT_TRUE(boolOperationFailed);
        EXPECT_FALSE(boolVCurveRunImages);
        EXPECT_FALSE(boolVCurveRunning);
        EXPECT_FALSE(boolVCurveSequenceDone);
        EXPECT_TRUE(Logged("Stopping Auto VCurve"));
        EXPECT_TRUE(Main().cmdFindStar->Enabled());
        EXPECT_FALSE(V().cmdStop->Enabled());
    }
};

TEST_F(AutoVCurveTest, FromNearFocusTheRunLearnsTheCurveAndFocuses) {
    const double best = TrueBestFocus();
    // Starts 60 steps outside the true focus.
    sim::World::Instance().SetFocuserPosition(std::round(best + 60));
    CallAutoVcurve3();
    ASSERT_TRUE(boolVCurveRunOK) << services.popups.join("|").toStdString();
    EXPECT_TRUE(boolVCurveSequenceDone);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_FALSE(boolVCurveRunning);
    EXPECT_FALSE(boolVCurveRunImages);
    EXPECT_EQ(Records(), 1);
    EXPECT_TRUE(Logged("Starting Auto VCurve Sequence"));
    EXPECT_TRUE(Logged("VCurve range has been determined!"));
    EXPECT_TRUE(Logged("Auto VCurve Sequence complete"));
    // One run must not both widen the range and lower the minimum delta HFD.
    EXPECT_FALSE(services.log.filter("Increasing range").size() > 0 &&
                 services.log.filter("Reducing Minimum Delta HFD").size() > 0);
    // The range from the search and "VcurveSteps" absent: 30 steps.
    const double halfWidth = V().txtHalfWidth->Text().toDouble();
    // The increment is the whole range over 30 steps, rounded down and negative for In: a half
    // width of 400 gives 26.
    EXPECT_EQ(V().txtIncrement->Text().toInt(),
              static_cast<int>(std::floor(2 * halfWidth / 30)) * (Main().optIn->Value() ? -1 : 1));
    // The figures learned against the world (the true tangents at the range's ends), and the
    // final focus.
    const double low = std::min(V().txtInitialFocusPosition->Text().toDouble(),
                                V().txtFinalFocusPosition->Text().toDouble());
    const double high = std::max(V().txtInitialFocusPosition->Text().toDouble(),
                                 V().txtFinalFocusPosition->Text().toDouble());
    EXPECT_NEAR(V().txtFocusPosition->Text().toDouble(), best, Cfz() / 4);
    EXPECT_NEAR(V().txtPosIntDifference->Text().toDouble(), TrueTangentPid(low, high), Cfz() / 4);
    const double left = TrueSlope(low), right = TrueSlope(high);
    EXPECT_NEAR(V().txtLeftSlope->Text().toDouble(), left, 0.05 * std::fabs(left));
    EXPECT_NEAR(V().txtRightSlope->Text().toDouble(), right, 0.05 * right);
    // The final focus run ends within a quarter CFZ of the true focus, with the second start
    // option selected.
    EXPECT_NEAR(Main().txtBestFocus->Text().toDouble(), best, Cfz() / 4);
    EXPECT_TRUE(Main().optStart[1]->Value());
    EXPECT_TRUE(Main().cmdFindStar->Enabled());
}

TEST_F(AutoVCurveTest, AStopDuringTheSearchTakesTheStopPath) {
    const double best = TrueBestFocus();
    sim::World::Instance().SetFocuserPosition(std::round(best));
    int moves = 0;
    services.onLog = [&](const QString& line) {
        // Stop on the third exposure line of the search.
        if (line.startsWith("Single Exp") && ++moves == 3) V().cmdStop->SetValue(true);
    };
    CallAutoVcurve3();
    ExpectStopPathFlags();
    EXPECT_EQ(Records(), 0);
    // The range was never found and nothing was saved.
    EXPECT_FALSE(Logged("VCurve range has been determined!"));
}

TEST_F(AutoVCurveTest, EqualEstimatesEndAfterTerminatingWizardWithTheFocuserAtTheStart) {
    // The search outward takes no step, and without a slope both estimates are where the
    // focuser stands: at the outer end of its travel just beyond focus, or with a max increment
    // of 0 (whose stepping once asked for the same position for ever).
    for (const bool endOfTravel : {true, false}) {
        SCOPED_TRACE(endOfTravel ? "end of travel" : "max increment 0");
        services.log.clear();
        // 30 steps outside focus.
        const double start = std::round(TrueBestFocus() + 30);
        ResetFocuserLink();
        ResetCameraLink();
        sim::WorldConfig world = focusworld::MakeWorld(worldSetup, curve);
        // The travel ends at the start position, so the outward search cannot move.
        if (endOfTravel) world.focuser.maxStep = start;
        sim::ResetObservatory(world);
        focusworld::PointAtAnIsolatedStar();
        focusworld::ConnectSimulatedDevices();
        sim::World::Instance().SetFocuserPosition(start);
        // The driver flag is set only for the max-increment case and cleared right after the call.
        sim::FocuserDriver(sim::kFocusSimProgId).maxIncrementZero = !endOfTravel;
        Main().optOut->SetValue(true);
        CallAutoVcurve3();
        sim::FocuserDriver(sim::kFocusSimProgId).maxIncrementZero = false;
        const QStringList ending = {"Error: LeftEndPointEstimate = RightEndPointEstimate",
                                    "Terminating Wizard", "Stopping Auto VCurve"};
        const qsizetype at = services.log.indexOf(ending[0]);
        ASSERT_GE(at, 0);
        // The three lines follow one another in this order.
        EXPECT_EQ(services.log.mid(at, 3), ending);
        EXPECT_EQ(services.log.contains("Move would exceed Focuser Max Increment"), !endOfTravel);
        ExpectStopPathFlags();
        EXPECT_FALSE(boolSuppressVCurveRangeMessages);
        // The focuser ends where it started.
        EXPECT_EQ(sim::World::Instance().FocuserPosition(), start);
        EXPECT_EQ(Records(), 0);
    }
}

TEST_F(AutoVCurveTest, NoStepsIsADivisionByZeroAfterTheCentreIsWritten) {
    // A step count of 0 in the System file.
    iniPutData("Config", "VcurveSteps", "0", SystemFile());
    sim::World::Instance().SetFocuserPosition(std::round(TrueBestFocus() + 40));
    CallAutoVcurve3();
    EXPECT_TRUE(Logged("Error 11: Division by zero\r\nfrmVCurve Sub AutoVcurve3"));
    EXPECT_FALSE(V().txtCenter->Text().isEmpty());
    EXPECT_FALSE(V().txtHalfWidth->Text().isEmpty());
    EXPECT_TRUE(V().txtIncrement->Text().isEmpty());
    EXPECT_FALSE(boolSuppressVCurveRangeMessages);
    ExpectStopPathFlags();
    // The fields written before the division hold finite numbers.
    for (const QString& field :
         {V().txtCenter->Text(), V().txtHalfWidth->Text(), V().txtInitialFocusPosition->Text()})
        EXPECT_FALSE(field.contains("inf") || field.contains("nan")) << field.toStdString();
}

TEST_F(AutoVCurveTest, ARoboFocusFocuserSetsTheDirectionOrStopsBeforeAnyMove) {
    struct Case {
        int16_t direction;
        const char* log;
        bool in, out;
    };
    // Code -1 is refused as not connected and 1 as not set, both before any move; 2 selects In and
    // 3 Out.
    const Case cases[] = {{-1, "RoboFocus not connected", false, true},
                          {1, "RoboFocus Backlash Direction not set", false, true},
                          {2, nullptr, true, false},
                          {3, nullptr, false, true}};
    for (const Case& c : cases) {
        services.log.clear();
        services.popups.clear();
        Main().optOut->SetValue(true);
        auto robo = std::make_shared<FakeRoboFocus>(c.direction);
        objRoboFocus = robo;
        strFocuserProgID = "RoboFocus.Focuser";
        services.settings["UseMaxImRoboFocusDriver"] = "False";
        // Directions that let the run go on are stopped at its first exposure.
        services.onLog = [](const QString& line) {
            // The accepted directions are stopped as soon as the run logs its start.
            if (line == "** Beginning Auto VCurve run **") V().cmdStop->SetValue(true);
        };
        CallAutoVcurve3();
        if (c.log) {
            EXPECT_TRUE(Logged(c.log)) << c.direction;
            EXPECT_FALSE(Logged("** Beginning Auto VCurve run **")) << c.direction;
            // Refused cases never move the fake focuser from 5000.
            EXPECT_EQ(robo->moves, 0) << c.direction;
            EXPECT_EQ(robo->position, 5000) << c.direction;
        }
        if (c.direction == 1) {
            EXPECT_TRUE(services.popups.contains("Set RoboFocus Backlash Direction"));
        }
        EXPECT_EQ(Main().optIn->Value(), c.in) << c.direction;
        EXPECT_EQ(Main().optOut->Value(), c.out) << c.direction;
        ExpectStopPathFlags();
    }
}

TEST_F(AutoVCurveTest, InSimulationModeARunLearnsTheSimulatedCurveAndItsFinalFocusCompletes) {
    // The user's simulated System: its name keeps simulation mode on through the run.
    strSystemFileName = "Simulator.ini";
    strSystemName = "Simulator";
    services.settings["System Name"] = strSystemFileName;
    // Copies the current System into Simulator.ini and points the globals at it.
    kvtest::WriteBytes(SystemFile(), kvtest::ReadBytes(strSystemIniFile));
    strSystemIniFile = SystemFile();
    // Writing the name into the main window turns simulation mode on, as asserted next.
    Main().txtSystemName->SetText(strSystemName);
    ASSERT_TRUE(boolSimulationMode);
    // The simulated optics of a connected focuser are in focus at the middle of its travel,
    // where the observatory's optics are in focus too: the final focus run drives the
    // focuser there and still measures the real star in every image. Runs from the best
    // focus and from beside it: the simulated curve of the search and the pressed run is
    // centred where the focuser started.
    worldSetup.travelCentredOnFocus = true;
    FreshObservatory();
    const int32_t centre = GetFocuserCenterPosition();
    const int32_t best = static_cast<int32_t>(std::lround(TrueBestFocus()));
    // The travel's centre is the true best focus.
    EXPECT_EQ(centre, best);
    for (const int32_t offset : {0, 60}) {
        SCOPED_TRACE(offset);
        services.log.clear();
        const int before = Records();
        // NaN until the hook sees the pressed run start.
        double runCentre = NAN;
        services.onLog = [&](const QString& line) {
            // Records the centre at the moment the pressed run starts.
            if (line == "Start VCurve Sequence") runCentre = V().txtCenter->Text().toDouble();
        };
        sim::World::Instance().SetFocuserPosition(best + offset);
        CallAutoVcurve3();
        services.onLog = nullptr;
        ASSERT_TRUE(boolVCurveRunOK) << services.popups.join("|").toStdString();
        EXPECT_TRUE(boolVCurveSequenceDone);
        EXPECT_TRUE(boolSimulationMode);
        EXPECT_EQ(Records(), before + 1);
        EXPECT_TRUE(Logged("** Beginning Focus run **"));
        EXPECT_FALSE(Logged("Can not measure HFD for this image"));
        // The range lies about the start, and the learned curve is the one simulated about
        // the range's centre; the final focus is the simulated optics' best focus.
        EXPECT_NEAR(runCentre, best + offset, 25);
        EXPECT_NEAR(V().txtFocusPosition->Text().toDouble(), runCentre, 2);
        EXPECT_EQ(lngSimBestFocus, centre);
        EXPECT_NEAR(Main().txtBestFocus->Text().toDouble(), centre, 10);
    }
}

TEST_F(AutoVCurveTest, TheFocusRunPressedByTheAutomaticRunMovesThroughTheVCurveWindow) {
    const double best = TrueBestFocus();
    sim::World::Instance().SetFocuserPosition(std::round(best + 200));
    // A max increment of 0: the chunked move can make no move and says so.
    sim::FocuserDriver(sim::kFocusSimProgId).maxIncrementZero = true;
    const QString start = QString::number(std::lround(best + 400));
    for (const bool automatic : {true, false}) {
        services.log.clear();
        Main().txtInitFocusPosition->SetText(start);
        Main().optStart[1]->SetValue(true);
        // Only with the automatic-run flag set does the failed move log that it did not reach the
        // start and that it tries multiple moves; either way the focus run logs its start
        // position.
        boolVCurveRunning = automatic;
        PressFocus();
        // Cleared again so the next press runs as a plain one.
        boolVCurveRunning = false;
        EXPECT_EQ(Logged("Focuser did not reach " + start), automatic);
        EXPECT_EQ(Logged("Attempting multiple moves"), automatic);
        EXPECT_TRUE(Logged("Focus Start: " + start));
    }
    sim::FocuserDriver(sim::kFocusSimProgId).maxIncrementZero = false;
}

TEST_F(AutoVCurveTest, TheRetiredConvergenceResetPutsTheSettingBack) {
    V().boolConvergenceWasOn = false;
    iniPutData("Config", "FocusConvergenceEnable", "0", SystemFile());
    // With the flag off, the stored 0 is left as it is.
    V().ResetConvergence_old();
    EXPECT_EQ(Setting("Config", "FocusConvergenceEnable"), "0");
    V().boolConvergenceWasOn = true;
    // With it on, the setting goes back to 1.
    V().ResetConvergence_old();
    EXPECT_EQ(Setting("Config", "FocusConvergenceEnable"), "1");
}

// ---- The end-point search on the default world ----

class EndPointSearchWorldTest : public VCurveRunTest {
  protected:
    void SetUp() override {
        VCurveRunTest::SetUp();
        InstallFocusEngine(Main());
        sngStarXCenter = sngStarYCenter = 0;
        Main().txtSubFrameWidth->SetText("160");
        // Max HFD 30.
        Main().txtMaxHFD->SetText("30");
        V().Show();
    }
    double TrueHFD(double x) {
        return sim::World::Instance().Focus().HfdPx(x, sim::World::Instance().TemperatureC());
    }
};

TEST_F(EndPointSearchWorldTest, SeededSearchesEndOnTheirOwnSidesNearTheStartHFD) {
    // The HFD each end of the search is expected to land near.
    const double startHFD = 40;
    for (const bool out : {true, false}) {
        double lowest = 1e9, highest = 0;
        int exposures = 0;
        for (int i = 0; i < 10; ++i) {
            worldSetup.seed = 1000 + i;
            FreshObservatory();
            (out ? Main().optOut : Main().optIn)->SetValue(true);
            const double best =
                sim::World::Instance().Focus().BestFocus(sim::World::Instance().TemperatureC());
            // Ten seeds per direction, starting from 150 steps below to 147 above the true focus
            // in steps of 33.
            sim::World::Instance().SetFocuserPosition(std::round(best - 150 + 33 * i));
            // The search starts from a minimum delta of 2.0 and no slope.
            double delta = 2.0, slope = 0;
            int32_t left = 0, right = 0;
            boolOperationFailed = false;
            // The search returns the exposures it took, summed over the ten seeds.
            exposures += V().FindVCurveEndPoints(delta, left, right, slope);
            ASSERT_FALSE(boolOperationFailed) << out << " " << i;
            ASSERT_NE(slope, 0) << out << " " << i;
            EXPECT_LT(left, best) << out << " " << i;
            EXPECT_GT(right, best) << out << " " << i;
            // Each end's true HFD must lie between 20 and 70, half and 1.75 times the 40.
            for (const int32_t end : {left, right}) {
                const double hfd = TrueHFD(end);
                EXPECT_GE(hfd, 0.5 * startHFD) << out << " " << i << " at " << end;
                EXPECT_LE(hfd, 1.75 * startHFD) << out << " " << i << " at " << end;
                lowest = std::min(lowest, hfd);
                highest = std::max(highest, hfd);
            }
        }
        // Prints the range of true HFDs and the mean exposures per search.
        std::cout << (out ? "Out" : "In") << ": true HFD at the ends " << lowest << " to "
                  << highest << ", " << exposures / 10.0 << " exposures per search\n";
    }
}

// ---- The earlier automatic run (nothing in the program calls it) ----

TEST_F(VCurveRunTest, TheEarlierAutomaticRunChecksItsFirstStar) {
    struct Case {
        float hfr;
        bool refused;
    };
    // A first radius of 4.01 is refused and 4.0 accepted.
    for (const Case& c : {Case{4.01f, true}, Case{4.0f, false}}) {
        services.log.clear();
        services.popups.clear();
        exposures = 0;
        ScriptExposures({c.hfr});
        // An accepted star is stopped at the walk's first step.
        onExpose = [this] {
            // Exposure 2 is the walk's first step.
            if (exposures == 2) V().cmdStop->SetValue(true);
        };
        V().Show();
        V().AutoVcurve();
        EXPECT_EQ(Logged("Star is not sufficiently focused or is saturated"), c.refused) << c.hfr;
        EXPECT_EQ(services.popups.contains("Re-focus star and Start Again"), c.refused) << c.hfr;
        // A refused star takes only the first exposure.
        EXPECT_EQ(exposures, c.refused ? 1 : 2) << c.hfr;
        EXPECT_TRUE(Logged("Stopping Auto VCurve")) << c.hfr;
        // Both cases end on the stop path.
        EXPECT_TRUE(boolOperationFailed);
        EXPECT_FALSE(boolVCurveRunning);
        EXPECT_FALSE(boolVCurveRunImages);
    }
    onExpose = nullptr;
}

TEST_F(VCurveRunTest, TheEarlierAutomaticRunNeedsThreePointsAtTheNearFocusSize) {
    // The start (2.0), the doubling walk until a radius of 5 (half the near-focus HFD 10) at
    // 5001 and 5003, then three fixed steps, the last reaching the start size: with the walk's
    // last point, two or three points reach the near-focus size.
    struct Case {
        float middle;  // the second fixed step's radius
        bool enough;
    };
    for (const Case& c : {Case{1.0f, false}, Case{7.0f, true}}) {
        services.log.clear();
        services.popups.clear();
        exposures = 0;
        ScriptExposures({2.0f, 2.5f, 6.0f, 1.0f, c.middle, 25.0f});
        // A line through enough points sets the range; the run it presses is stopped.
        services.onLog = [this](const QString& line) {
            // Once the line is found, the next exposure presses Stop in the run it starts.
            if (line == "VCurve slope has been determined!")
                onExpose = [] { V().cmdStop->SetValue(true); };
        };
        V().Show();
        V().AutoVcurve();
        services.onLog = nullptr;
        onExpose = nullptr;
        // A middle radius of 1.0 leaves two points, NPTS = 2; 7.0 makes three.
        EXPECT_EQ(Logged("Insufficient number of Auto VCurve points; NPTS = 2"), !c.enough);
        EXPECT_EQ(Logged("VCurve slope has been determined!"), c.enough);
        // The shortage is logged without a popup.
        EXPECT_TRUE(PopupsContaining("Insufficient").isEmpty());
        EXPECT_TRUE(Logged("Stopping Auto VCurve"));
        EXPECT_TRUE(boolOperationFailed);
        EXPECT_FALSE(boolVCurveRunning);
        EXPECT_FALSE(boolVCurveRunImages);
        EXPECT_EQ(Records(), 0);
    }
}

TEST_F(VCurveRunTest, TheEarlierAutomaticRunSavesTwoRecords) {
    // With an empty script every exposure comes from the hyperbola about 5000.
    ScriptExposures({});
    V().Show();
    V().AutoVcurve();
    EXPECT_TRUE(Logged("VCurve slope has been determined!"));
    EXPECT_TRUE(Logged("Auto VCurve Sequence complete"));
    EXPECT_FALSE(boolOperationFailed);
    // This run saves two records.
    EXPECT_EQ(Records(), 2);
    // The range is about the scripted curve's focus.
    EXPECT_NEAR(V().txtCenter->Text().toDouble(), 5000, 150);
    EXPECT_FALSE(Main().txtInitFocusPosition->Text().isEmpty());
}
