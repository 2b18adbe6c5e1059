// The measuring run behind the Run button, with a scripted telescope, camera and solver in
// place of the observatory: where it slews and in what order it reads, exposes and solves,
// the hints it gives the solver, its failure prompts and ends, the step's limits, the run
// controls during it, and the checks of what comes back.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <set>

#include "common/modFile_IO.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "polaralign/GuidedCorrection.h"
#include "polaralign/MeasuringRun.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/Utilities.h"
#include "polaralign/core/PolarMath.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPopupMsg.h"
#include "tests/polaralign/BrindlecourtFixture.h"
#include "tests/support/TestClock.h"

namespace {

namespace bc = brindlecourt;

// The slew step in hours, from the 10 degrees put in txtDeltaRA at 15 degrees to the hour: 10 / 15
// = 0.6667 h, the spacing the expected solved RAs are built on.
constexpr double kStepHours = 10.0 / 15;

// What the user does at a prompt.
enum class Answer { Next, Skip, Stop, SkipThenNext };

// Each test drives the real Run button against scripted seams: every telescope, camera and solver
// call lands in a lambda below that logs its name in events and reads or changes the fixture's
// fields, so a test sets those fields first, calls Run, and then checks events, slews, solves,
// prompts and the log.
class MeasuringRun : public bctest::BrindlecourtTest {
  protected:
    // Fixes the window's inputs to a 10 degree step, a 10 s exposure and a 5 s settle with
    // PinPoint chosen, and records the clock so the sidereal-time fake can count hours from here;
    // the fakes go in last, after the window is shown and set.
    void SetUp() override {
        BrindlecourtTest::SetUp();
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        folder = QDir::homePath() + "/images";
        QDir().mkpath(folder);
        bc::SaveRegSetting(bc::keys::ImagePath, folder);
        bc::strPlateSolveMethod = "PP";
        bc::frmMain& m = Main();
        m.Show();
        m.optPlateSolveMethod[0]->SetValue(true);
        // Choosing the method writes lines into strLogText, so clearing it here keeps later log
        // checks to the run's own lines.
        bc::strLogText.clear();  // the method choice's lines (no engine here: the fakes solve)
        m.txtDeltaRA->SetText("10");
        m.txtExposeInterval->SetText("10");
        m.txtDelayAfterSlew->SetText("5");
        startMs = vb::Clock::Instance().NowMs();
        InstallFakes();
    }
    void TearDown() override {
        // A poller still pending would fire into the next test's window, so it is cancelled before
        // the run and correction state are reset.
        if (responder) vb::Clock::Instance().Cancel(responder);
        bc::ResetMeasuringRun();
        bc::ResetGuidedCorrection();
        BrindlecourtTest::TearDown();
    }

    static bc::frmMain& Main() { return vb::Form<bc::frmMain>(); }

    // The seams are replaced by lambdas that capture this, so they read and record the fixture
    // fields and must not outlive the fixture.
    void InstallFakes() {
        bc::RunServices& r = bc::RunSeams();
        // A missing site returns an empty optional and fills in the reason the run is expected to
        // log and show.
        r.Site = [this](QString& why) -> std::optional<bc::ObservingSite> {
            if (!site) why = "Could not read the observing site";
            return site;
        };
        r.TelescopeRA = [this] {
            events.push_back("ra");
            return bc::TelescopeReading{ra, raReads};
        };
        r.TelescopeDec = [this] {
            events.push_back("dec");
            // When decReads is false the reading carries kFailedTelescopeReading with a false flag
            // rather than the scripted declination.
            return bc::TelescopeReading{decReads ? dec : bc::kFailedTelescopeReading, decReads};
        };
        // Sidereal time advances from lst0 at the sidereal rate with the test clock: a 5 s settle
        // moves it by 5000 / 3.6e6 * 1.0027379, about 0.00139 h, so each read depends on when it
        // is taken.
        r.SiderealTime = [this] {
            events.push_back("lst");
            lstReadMs.push_back(vb::Clock::Instance().NowMs());
            const double hours = (vb::Clock::Instance().NowMs() - startMs) / 3.6e6;
            return bc::TelescopeReading{bc::NormalizeHours(lst0 + hours * 1.0027379), true};
        };
        // Every slew keeps the declination, and the one numbered failSlew (counting from 1) is
        // refused and leaves ra where it was; with failSlew at 0 none is refused.
        r.SlewToCoordinates = [this](double toRa, double toDec) {
            events.push_back("slew");
            slews.push_back(toRa);
            EXPECT_EQ(toDec, dec);
            if (int(slews.size()) == failSlew) return false;
            ra = toRa;
            return true;
        };
        // settles counts from 1, so a stopInSettle of 0 or -1 never matches; when it does match,
        // Stop is clicked 1 s into that wait, while bc::Wait is still running the clock.
        r.SettleWait = [this](double seconds) {
            events.push_back("settle");
            settleSeconds = seconds;
            if (stopInSettle == ++settles)
                vb::Clock::Instance().CallAfter(1000, [] { Main().cmdStop->SetValue(true); });
            bc::Wait(seconds);
        };
        // The simulator path raises a VB error on the failExposure-th exposure, which the run is
        // expected to report as the driver's own message.
        r.SimulatorExpose = [this] {
            events.push_back("expose");
            ++exposures;
            if (exposures == failExposure) vb::Raise(1, "Tarnwell.Telescope", "No camera");
        };
        // The simulator save writes the image itself, so its saved path and the file the solver
        // opens must agree.
        r.SimulatorSave = [this](const QString& path) {
            events.push_back("save");
            savedPaths.push_back(path);
            WriteImage(path);
        };
        r.ClearPolarPlot = [this] { events.push_back("clear plot"); };
        r.ShowOffsets = [this](const QString&, const QString&) { events.push_back("offsets"); };
        r.PlotPolar = [this](double, double) { events.push_back("plot polar"); };
        // Only the solved RAs are kept, for the check against the expected plate positions.
        r.PlotError = [this](const std::array<double, 3>& solvedRa, const std::array<double, 3>&) {
            events.push_back("plot error");
            plottedRa = solvedRa;
        };
        // The amplitude is recorded on the way through, so a value of 0 or more shows a correction
        // was asked for and -1 shows none was.
        r.CorrectMisAlignment = [this](double& amplitude, double&) {
            events.push_back("correction");
            correctedAmplitude = amplitude;
        };

        bc::CorrectionServices& c = bc::CorrectionSeams();
        // The camera path counts exposures with the same counter as the simulator path, and on
        // failure it sets the failure flag, message, log line and popup itself, so the run must
        // not add a second copy of the reason.
        c.SetupCameraForSolve = [this](double& seconds) {
            events.push_back("expose");
            EXPECT_EQ(seconds, 10);
            ++exposures;
            if (exposures == failExposure) {
                // As the camera link does: the failure reported where it happened.
                boolOperationFailed = true;
                strErrorMessage = "MaxIm DL Error 1: the camera failed";
                bc::AddToLog(strErrorMessage);
                bc::ShowPopupMessage(strErrorMessage, 5);
            }
        };
        // The path is recorded even when failSave is set; in that case no file is written and the
        // solver later finds nothing to read.
        c.SaveImageToFile = [this](QString& name) {
            events.push_back("save");
            savedPaths.push_back(JoinPath(folder, name));
            if (!failSave) WriteImage(JoinPath(folder, name));
        };
        // Solve n succeeds only if n is not in failingSolves and its file held an image, so a
        // failed save or a stale file that was removed also fails the solve.
        c.SolvePlate = [this](const QString& file, double raOffset, double decOffset,
                              double& solvedRa, double& solvedDec, double&, double&, double&,
                              double&) {
            events.push_back("solve");
            // n counts solve calls, not plates, so a retry takes the next number: with plate 2
            // retried, plate 3 is solve 4.
            const int n = static_cast<int>(solves.size()) + 1;
            QFile f(JoinPath(folder, file));
            // An unopenable file gives an empty image, which counts as unsolved below.
            const QString image = f.open(QIODevice::ReadOnly) ? QString(f.readAll()) : "";
            solves.push_back({file, raOffset, decOffset, image});
            EXPECT_TRUE(bc::boolAllowSpiralSearch);
            bc::boolPlateSolved = !failingSolves.count(n) && !image.isEmpty();
            // Each plate a little further off the mount's reading than the one before.
            solvedRa = bc::NormalizeHours(bc::dblTargetRA + 0.002 * n);
            solvedDec = bc::dblTargetDec + 0.01 * n;
            bc::dblErrorRA = bc::NormalizeHours(solvedRa - bc::dblTargetRA);
            bc::dblDecError = solvedDec - bc::dblTargetDec;
        };
    }

    // An image file that names the exposure it came from.
    void WriteImage(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The counter read here is the exposure just taken, so a solve that reads back "exposure
        // 2" proves it got the second exposure's file.
        f.write(QByteArray("exposure ") + QByteArray::number(exposures));
    }

    // Clicks the answer whenever a prompt enables Next.
    void AnswerPrompts(Answer a) {
        answer = a;
        responder = vb::Clock::Instance().CallAfter(50, [this] {
            // The id is cleared as the callback fires, so TearDown never cancels an id that has
            // already run.
            responder = 0;
            bc::frmMain& m = Main();
            if (!m.cmdNext->isEnabled()) {
                answered = false;
            } else if (!answered) {
                answered = true;
                // The prompt's text, alignment and button states are taken before the click
                // changes them.
                prompts.push_back({m.txtInstructions->Text(), m.txtInstructions->Alignment(),
                                   m.cmdSkip->isEnabled(), m.cmdStop->isEnabled(),
                                   m.cmdRun->isEnabled()});
                switch (answer) {
                    case Answer::Next:
                        m.cmdNext->SetValue(true);
                        break;
                    case Answer::Skip:
                        m.cmdSkip->SetValue(true);
                        break;
                    case Answer::Stop:
                        m.cmdStop->SetValue(true);
                        break;
                    // Skip followed at once by Next, for the case where both are pressed at the
                    // one prompt.
                    case Answer::SkipThenNext:
                        m.cmdSkip->SetValue(true);
                        m.cmdNext->SetValue(true);
                        break;
                }
            }
            AnswerPrompts(answer);
        });
    }

    // Starts the poller before the click because the prompts appear while the run is inside the
    // click; the results are read as soon as the click returns, so the run is taken to have ended
    // by then.
    void Run(Answer a = Answer::Skip) {
        answered = false;
        AnswerPrompts(a);
        Main().cmdRun->SetValue(true);
        vb::Clock::Instance().Cancel(responder);
        responder = 0;
    }

    // The window back at rest after a run.
    void ExpectIdle() {
        bc::frmMain& m = Main();
        EXPECT_TRUE(m.cmdRun->isEnabled());
        EXPECT_FALSE(m.cmdStop->isEnabled());
        EXPECT_FALSE(m.cmdNext->isEnabled());
        EXPECT_FALSE(m.cmdSkip->isEnabled());
        EXPECT_TRUE(m.cmdExpose->isEnabled());
        EXPECT_EQ(m.lblMeasure->Caption(), "Measure");
        EXPECT_TRUE(m.txtInstructions->Text().startsWith("Polar Align Measurement Start"));
        EXPECT_FALSE(bc::IsActiveColor(m.lblFrame1->BackColor()));
        EXPECT_FALSE(bc::IsActiveColor(m.lblSlew->BackColor()));
    }

    // Empty when no popup window has been loaded, so a test can tell no popup from an empty one.
    static QString PopupText() {
        return IsFormLoaded("frmPopupMsg") ? vb::Form<bc::frmPopupMsg>().txtMsg->Text() : "";
    }

    QString Log() const { return LogMessages().join("\n"); }
    // Joins the recorded calls for failure messages only.
    std::string Events() const {
        std::string s;
        for (const auto& e : events) s += e + ", ";
        return s;
    }

    // One solver call: the file name it was given, the RA and Dec hints, and the contents it read
    // from disk.
    struct SolveCall {
        QString file;
        double raOffset, decOffset;
        QString image;
    };
    // The prompt as the poller saw it just before clicking.
    struct Prompt {
        QString text;
        int alignment;
        bool skip, stop, run;
    };

    QString folder;
    double startMs = 0;
    // The scripted telescope.
    std::optional<bc::ObservingSite> site = bc::ObservingSite{45, 10, 100};
    double ra = 23.5, dec = 40, lst0 = 22;
    bool raReads = true, decReads = true;
    int failSlew = 0;  // the slew that is refused, from 1
    int stopInSettle = 0, settles = 0;
    double settleSeconds = -1;
    // The scripted camera and solver.
    int exposures = 0, failExposure = 0;
    bool failSave = false;
    std::set<int> failingSolves;  // from 1
    // What happened.
    std::vector<std::string> events;
    std::vector<double> slews, lstReadMs;
    std::vector<QString> savedPaths;
    std::vector<SolveCall> solves;
    std::vector<Prompt> prompts;
    std::array<double, 3> plottedRa{};
    double correctedAmplitude = -1;
    Answer answer = Answer::Skip;
    int responder = 0;
    bool answered = false;
};

// ---- Where the plates are taken ----

struct TableCase {
    const char* name;
    bool east;
    double start;
    std::set<int> failingSolves;
    std::vector<double> slews;  // hours, in order
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the table below on the MeasuringRun fixture.
class PlateTable : public MeasuringRun, public ::testing::WithParamInterface<TableCase> {};

// The step is 10/15 h. East from 23.5 goes 0.1667 then 0.8333 across midnight and back to 23.5;
// west from 0.5 goes 23.8333 then 23.1667 and back. A failed plate 2 is retried at half the step
// from the start, and plate 3 is then taken at two half steps.
TEST_P(PlateTable, PlatesStepFromTheStartAndTheMountReturnsToIt) {
    const TableCase& c = GetParam();
    ra = c.start;
    failingSolves = c.failingSolves;
    // Either direction chosen, as the window keeps the last case's choice.
    (c.east ? Main().optSlewEast : Main().optSlewWest)->SetValue(true);
    Run(Answer::Skip);
    ASSERT_EQ(slews.size(), c.slews.size()) << Log().toStdString();
    for (size_t i = 0; i < slews.size(); ++i)
        EXPECT_NEAR(slews[i], c.slews[i], 1e-9) << "slew " << i + 1;
    const QStringList log = LogMessages();
    EXPECT_EQ(log.last(), "Alignment Run Complete");
    // The half-step retry line appears exactly once when a solve fails and not at all otherwise.
    EXPECT_EQ(log.count("Trying again with half Telescope Slew"), c.failingSolves.empty() ? 0 : 1);
    ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Run, PlateTable,
    ::testing::Values(
        TableCase{"EastAcrossMidnight", true, 23.5, {}, {0.5 / 3, 2.5 / 3, 23.5}},
        TableCase{"WestAcrossMidnight", false, 0.5, {}, {23.5 + 1 / 3.0, 23.5 - 1 / 3.0, 0.5}},
        TableCase{"EastPlate2Retried", true, 23.5, {2}, {0.5 / 3, 23.5 + 1 / 3.0, 0.5 / 3, 23.5}},
        TableCase{"WestPlate2Retried",
                  false,
                  0.5,
                  {2},
                  {23.5 + 1 / 3.0, 0.5 - 1 / 3.0, 23.5 + 1 / 3.0, 0.5}}),
    [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

// With Skip at the success prompt, no "correction" event is expected after the return slew.
TEST_F(MeasuringRun, EachPlateIsSettledReadExposedSavedAndSolvedInThatOrder) {
    Run(Answer::Skip);
    const std::vector<std::string> plate = {"lst", "expose", "save", "solve"};
    // The mount is read once, Dec before RA, before plate 1, and plate 1 takes no slew or settle.
    std::vector<std::string> expected = {"clear plot", "dec", "ra"};
    expected.insert(expected.end(), plate.begin(), plate.end());
    for (int i = 0; i < 2; ++i) {
        expected.insert(expected.end(), {"slew", "settle"});
        expected.insert(expected.end(), plate.begin(), plate.end());
    }
    expected.insert(expected.end(), {"offsets", "plot polar", "plot error", "slew"});
    EXPECT_EQ(events, expected) << Events();
    EXPECT_EQ(settleSeconds, 5);
    // The sidereal time of plates 2 and 3 is read when the settle wait has run.
    ASSERT_EQ(lstReadMs.size(), 3u);
    // The 5 s settle lies between the first two sidereal reads, so they must be at least 5000 ms
    // apart.
    EXPECT_GE(kvtest::MsBetween(lstReadMs[0], lstReadMs[1]), 5000);
    // Each solve reads the image of its own exposure, from the working file.
    ASSERT_EQ(solves.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(solves[i].file, "SavedImage.fit");
        EXPECT_EQ(solves[i].image, "exposure " + QString::number(i + 1));
    }
    // The error plot gets the solved RAs.
    EXPECT_NEAR(plottedRa[0], bc::NormalizeHours(23.5 + 0.002), 1e-9);
    // Plate 3 is solve 3, two steps on and 0.006 h off: 23.5 + 1.3333 + 0.006 = 24.8393, which
    // wraps to 0.8393.
    EXPECT_NEAR(plottedRa[2], bc::NormalizeHours(23.5 + 2 * kStepHours + 0.006), 1e-9);

    const QStringList log = LogMessages();
    // The log opens with an empty line, then the run's settings, the mount's starting position in
    // h-m-s form and plate 1's steps.
    const QStringList head = {"",
                              "Start Alignment Run",
                              "Plate solve method is PinPoint",
                              "Selected catalog is " + Main().cmbppCat->Text(),
                              "Telescope Slew is 10 degrees",
                              "Exposure is 10 sec",
                              "Telescope at RA = 23h 30m 00s  Dec = 40d 00m 00s",
                              "***** Exposing Image 1 *****",
                              "Start Solving Plate 1",
                              "Plate 1 Solved"};
    EXPECT_EQ(log.mid(0, head.size()), head) << Log().toStdString();
    // The later plate positions show up in both forms, decimal and h-m-s.
    EXPECT_TRUE(log.contains("Telescope at RA = 0.16667  Dec = 40.00000"));
    EXPECT_TRUE(log.contains("Telescope at RA = 00h 50m 00s  Dec = 40d 00m 00s"));
    // Only the formats and the count are checked, because the amplitude and offsets come from the
    // scripted solves.
    EXPECT_EQ(log.filter(QRegularExpression("^Error Amplitude = \\d+\\.\\d{4} Degrees from Pole "
                                            "\\(Dec units\\)$"))
                  .size(),
              1);
    EXPECT_EQ(log.filter(QRegularExpression("^RA Offset = -?\\d+\\.\\d{4}, Dec Offset = "
                                            "-?\\d+\\.\\d{3}$"))
                  .size(),
              1);
    // The line before the last is the return to the start position.
    EXPECT_EQ(log[log.size() - 2], "Telescope at RA = 23.50000  Dec = 40.00000");
    // The success prompt offered Next and Skip.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, bc::RunInstructionText(bc::RunPrompt::Succeeded));
    EXPECT_EQ(prompts[0].alignment, vb::vbLeftJustify);
    EXPECT_TRUE(prompts[0].skip);
    EXPECT_TRUE(prompts[0].stop);
    EXPECT_FALSE(prompts[0].run);
    EXPECT_EQ(correctedAmplitude, -1);
}

// Plate 2's first try and its retry both get plate 1's offsets, 0.002 h and 0.01 degrees. Plate 3
// is given twice the last solved offset minus the one before: 2 * 0.006 - 0.002 = 0.010 h and 2 *
// 0.03 - 0.01 = 0.05 degrees.
TEST_F(MeasuringRun, TheSolverIsGivenTheOffsetsOfThePlatesBefore) {
    failingSolves = {2};  // plate 2 solves at its second try
    Run();
    ASSERT_EQ(solves.size(), 4u) << Log().toStdString();
    // Solve n puts the plate 0.002 n h and 0.01 n degrees off the mount's reading.
    EXPECT_EQ(solves[0].raOffset, 0);
    EXPECT_EQ(solves[0].decOffset, 0);
    for (int i : {1, 2}) {
        EXPECT_NEAR(solves[i].raOffset, 0.002, 1e-9);
        EXPECT_NEAR(solves[i].decOffset, 0.01, 1e-9);
    }
    EXPECT_NEAR(solves[3].raOffset, 2 * 0.006 - 0.002, 1e-9);
    EXPECT_NEAR(solves[3].decOffset, 2 * 0.03 - 0.01, 1e-9);
    // The retry is slewed to, settled and read again, and its image is a new one.
    EXPECT_EQ(solves[2].image, "exposure 3");
    const QStringList log = LogMessages();
    const int retry = log.indexOf("Trying again with half Telescope Slew");
    ASSERT_GT(retry, 0);
    EXPECT_EQ(log[retry - 1], "Start Solving Plate 2");
    EXPECT_EQ(log[retry + 1], "Telescope at RA = 23.83333  Dec = 40.00000");
    EXPECT_EQ(log[retry + 2], "Start Solving Plate 2");
    EXPECT_EQ(log[retry + 3], "Plate 2 Solved");
    // Four reads of the sidereal time, one for each exposure including the retry.
    EXPECT_EQ(lstReadMs.size(), 4u);
}

// ---- Failures and their prompts ----

TEST_F(MeasuringRun, AnUnsolvedPlateEndsTheRunWhereTheMountStands) {
    // The numbers in failing are solve calls: {2, 3} fails plate 2 and its retry, while {3} lets
    // plate 2 pass and fails plate 3.
    struct Case {
        std::set<int> failing;
        bc::RunPrompt prompt;
        size_t slews;
    };
    for (const Case& c :
         {Case{{1}, bc::RunPrompt::Plate1Failed, 0}, Case{{2, 3}, bc::RunPrompt::Plate2Failed, 2},
          Case{{3}, bc::RunPrompt::Plate3Failed, 2}}) {
        // The fixture carries over between cases, so the log, records and mount position are reset
        // each time.
        bc::ResetLog();
        slews.clear();
        prompts.clear();
        solves.clear();
        ra = 23.5;
        failingSolves = c.failing;
        Run(Answer::Next);
        const QStringList log = LogMessages();
        ASSERT_EQ(prompts.size(), 1u) << Log().toStdString();
        EXPECT_EQ(prompts[0].text, bc::RunInstructionText(c.prompt));
        EXPECT_EQ(prompts[0].alignment, vb::vbLeftJustify);
        EXPECT_FALSE(prompts[0].skip);
        // The mount is left where the failed plate stood: no return slew follows a failed solve.
        EXPECT_EQ(slews.size(), c.slews) << "no slew back";
        EXPECT_EQ(log.count("Polar Align Aborted !!"), 1);
        EXPECT_EQ(log.last(), "Align Aborted");
        EXPECT_TRUE(log.filter("Error Amplitude").isEmpty());
        ExpectIdle();
    }
}

TEST_F(MeasuringRun, AFailedComputationStillSlewsBackBeforeItsPrompt) {
    // At Dec 0.2 the plates solve, but the error computation rejects the geometry, which tests the
    // path after all three plates succeeded.
    dec = 0.2;  // on the equator the pointing's declination cannot be told
    Run(Answer::Next);
    const QStringList log = LogMessages();
    ASSERT_EQ(slews.size(), 3u);
    // Unlike a failed solve, the failed computation still takes the mount back to 23.5 before it
    // prompts.
    EXPECT_NEAR(slews.back(), 23.5, 1e-9);
    EXPECT_EQ(log.filter("Polar error calculation: bad solution, declination too near the equator")
                  .size(),
              1)
        << Log().toStdString();
    EXPECT_EQ(log.filter("Error Amplitude").size(), 1);
    EXPECT_EQ(log.filter("Polar Align Error Calculation Failed").size(), 1);
    EXPECT_EQ(log.last(), "Align Aborted");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, bc::RunInstructionText(bc::RunPrompt::CalculationFailed));
    EXPECT_EQ(prompts[0].alignment, vb::vbCenter);
    EXPECT_FALSE(prompts[0].skip);
    EXPECT_EQ(correctedAmplitude, -1);
    ExpectIdle();
}

// Accepted steps give a first slew of |step|/15 h above 12, e.g. 45 degrees gives 15 h, so a
// negative step is expected to move the mount the same way. Rejected steps are refused before any
// slew or log line other than the abort.
TEST_F(MeasuringRun, TheStepIsTakenFromOneToFortyFiveDegreesEitherWay) {
    struct Case {
        const char* step;
        bool accepted;
    };
    // 0.99 is below 1 and is refused, although it would round to 1.
    for (const Case& c : {Case{"1", true}, Case{"45", true}, Case{"-45", true}, Case{"0", false},
                          Case{"46", false}, Case{"0.99", false}}) {
        bc::ResetLog();
        slews.clear();
        prompts.clear();
        ra = 12;
        Main().txtDeltaRA->SetText(c.step);
        Run(Answer::Next);
        const QStringList log = LogMessages();
        if (c.accepted) {
            ASSERT_EQ(slews.size(), 3u) << c.step;
            EXPECT_NEAR(slews[0], 12 + std::fabs(std::stod(c.step)) / 15, 1e-9) << c.step;
            EXPECT_NE(prompts[0].text, bc::RunInstructionText(bc::RunPrompt::StepOutOfRange));
        } else {
            EXPECT_TRUE(slews.empty()) << c.step;
            ASSERT_EQ(prompts.size(), 1u) << c.step;
            EXPECT_EQ(prompts[0].text, bc::RunInstructionText(bc::RunPrompt::StepOutOfRange));
            EXPECT_EQ(prompts[0].alignment, vb::vbCenter);
            EXPECT_FALSE(prompts[0].skip);
            EXPECT_EQ(log, QStringList{"Align Aborted"}) << c.step;
        }
        ExpectIdle();
    }
}

TEST_F(MeasuringRun, AStepThatIsNoNumberIsReportedAsTheRunsError) {
    // The letter O in place of the zero makes the text no number, so the conversion raises a VB
    // type mismatch.
    Main().txtDeltaRA->SetText("1O");  // pasted
    Run();
    EXPECT_EQ(LogMessages().first(), "Error 13: Type mismatch");
    // The log text keeps the error with the routine it came from, on a second line after a CRLF.
    EXPECT_TRUE(bc::strLogText.contains("Error 13: Type mismatch\r\nmod cmdRun"));
    EXPECT_EQ(PopupText(), "Error 13: Type mismatch\r\nmod cmdRun");
    // Either no call or only the plot clearing may come before the failed conversion.
    EXPECT_TRUE(events.empty() || events == std::vector<std::string>{"clear plot"});
    ExpectIdle();
}

TEST_F(MeasuringRun, WithoutASolveMethodNothingMoves) {
    // With no method chosen the run stops before the plot clearing or any telescope call.
    bc::strPlateSolveMethod.clear();
    Run();
    EXPECT_EQ(LogMessages(), (QStringList{"No Plate solve method selected", "Align Aborted"}));
    EXPECT_TRUE(events.empty());
    ExpectIdle();
}

// ---- The run controls during a run ----

TEST_F(MeasuringRun, StopDuringTheSettleWaitEndsTheRunBeforeTheExposure) {
    // Plate N's settle is settle N - 1, because plate 1 has none; Stop then lands during the wait
    // before exposure N.
    for (int plate : {2, 3}) {
        bc::ResetLog();
        events.clear();
        slews.clear();
        settles = 0;
        exposures = 0;
        ra = 23.5;
        stopInSettle = plate - 1;
        Run();
        const QStringList log = LogMessages();
        const QString exposing = "***** Exposing Image " + QString::number(plate) + " *****";
        ASSERT_GE(log.size(), 3) << Log().toStdString();
        // The log still names the exposure about to start, then ends the run before it is taken.
        EXPECT_EQ(log.mid(log.size() - 2), (QStringList{exposing, "Align Aborted"}));
        EXPECT_TRUE(log.contains("Operation stopped by operator"));
        EXPECT_EQ(exposures, plate - 1);
        // No return slew: the mount stays where the stopped plate was.
        EXPECT_EQ(slews.size(), size_t(plate - 1)) << "the mount stays at the plate";
        ExpectIdle();
    }
}

TEST_F(MeasuringRun, AtTheSuccessPromptEachButtonHasItsWay) {
    struct Case {
        Answer answer;
        bool correction;
        const char* last;
    };
    // Next and Skip-then-Next both lead to the correction step, Skip ends the run without one, and
    // Stop aborts.
    for (const Case& c : {Case{Answer::Next, true, "Alignment Run Complete"},
                          Case{Answer::SkipThenNext, true, "Alignment Run Complete"},
                          Case{Answer::Skip, false, "Alignment Run Complete"},
                          Case{Answer::Stop, false, "Align Aborted"}}) {
        bc::ResetLog();
        correctedAmplitude = -1;
        ra = 23.5;
        Run(c.answer);
        EXPECT_EQ(correctedAmplitude >= 0, c.correction) << int(c.answer);
        EXPECT_EQ(LogMessages().last(), c.last) << int(c.answer);
        ExpectIdle();
    }
}

TEST_F(MeasuringRun, ClosingTheProgramLeavesTheRunWithoutATrace) {
    // -1 never matches the settle count, and the stub below replaces that wait in any case.
    stopInSettle = -1;
    // The settle stub sets the closing flag as the program's shutdown would, so the run sees it
    // right after plate 2's settle.
    bc::RunSeams().SettleWait = [](double) { bc::boolAppClosing = true; };
    Run();
    const QStringList log = LogMessages();
    // A closing run writes no abort or completion line and does not put the window back to rest.
    EXPECT_EQ(log.last(), "***** Exposing Image 2 *****");
    EXPECT_FALSE(Main().cmdRun->isEnabled());
    // The flag is global, so it is cleared here or every later test would see the program closing.
    bc::boolAppClosing = false;
}

// ---- What comes back is checked ----

TEST_F(MeasuringRun, WhatTheTelescopeOrCameraCannotGiveEndsTheRunWithItsReason) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        QString reason;
        size_t exposures;
    };
    // The expected reason names the full path the camera link was asked to save to, which is the
    // fixture's image folder.
    const QString saved = JoinPath(QDir::homePath() + "/images", "SavedImage.fit");
    // Expected exposures: a refused second slew comes after exposure 2, a failed exposure 2 still
    // counts, and an unsaved first image stops the run after exposure 1.
    const Case cases[] = {
        {"no site", [this] { site.reset(); }, "Could not read the observing site", 0},
        {"RA unread", [this] { raReads = false; }, "Could not read the telescope position", 0},
        {"Dec out of range", [this] { decReads = false; }, "Could not read the telescope position",
         0},
        {"slew refused", [this] { failSlew = 2; }, "Telescope slew failed", 2},
        {"exposure failed", [this] { failExposure = 2; }, "MaxIm DL Error 1: the camera failed", 2},
        {"image not saved", [this] { failSave = true; }, "The image was not saved: " + saved, 1},
    };
    // Every fault field is put back each time, because each case changes only one of them.
    for (const Case& c : cases) {
        bc::ResetLog();
        site = bc::ObservingSite{45, 10, 100};
        raReads = decReads = true;
        failSlew = failExposure = exposures = 0;
        failSave = false;
        solves.clear();
        ra = 23.5;
        c.fault();
        Run();
        const QStringList log = LogMessages();
        ASSERT_GE(log.size(), 2) << c.name;
        // The reason comes just before "Align Aborted", is logged once, and is the popup's text,
        // even when the camera link has logged it already.
        EXPECT_EQ(log[log.size() - 2], c.reason) << c.name << "\n" << Log().toStdString();
        EXPECT_EQ(log.count(c.reason), 1) << c.name << "\n" << Log().toStdString();
        EXPECT_EQ(log.last(), "Align Aborted") << c.name;
        EXPECT_EQ(PopupText(), c.reason) << c.name;
        EXPECT_EQ(size_t(exposures), c.exposures) << c.name;
        EXPECT_TRUE(log.filter("Error Amplitude").isEmpty()) << c.name;
        ExpectIdle();
    }
}

TEST_F(MeasuringRun, WithoutACameraProgramTheClearReasonIsShownAndLoggedOnce) {
    // The program's own camera set-up, with no camera program to link to.
    bc::CorrectionSeams().SetupCameraForSolve = bc::SetupCameraForSolve;
    const QString before = strImagingSoftware;
    strImagingSoftware = "";
    Run();
    // Restored straight after the run, so a failed check below cannot leave the setting empty for
    // later tests.
    strImagingSoftware = before;
    const QStringList reason = {"Failed to start camera!",
                                "Verify camera model in Imaging Software"};
    const QStringList log = LogMessages();
    EXPECT_EQ(log.count(reason[0]), 1) << Log().toStdString();
    // The property error the set-up reports along the way is logged once too.
    EXPECT_EQ(log.filter("Property Get camLinkEnabled").size(), 1) << Log().toStdString();
    // The reason's second line has no time in front: only its first is compared.
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[log.size() - 3], reason[0]);
    EXPECT_EQ(log.last(), "Align Aborted");
    EXPECT_EQ(PopupText(), reason.join("\r\n"));
    ExpectIdle();
}

// With the save failing, a file left from an earlier run must be removed, not solved: no solve is
// made and the file is gone.
TEST_F(MeasuringRun, AnImageLeftFromBeforeIsNeverSolved) {
    const QString path = JoinPath(folder, "SavedImage.fit");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("last night");
    old.close();
    failSave = true;
    Run();
    EXPECT_TRUE(solves.empty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(LogMessages().last(), "Align Aborted");
}

TEST_F(MeasuringRun, TimeStampedImagesAreKeptEachUnderANameOfItsOwn) {
    // With SaveImages on, images take time-stamped names in place of the one working file.
    bc::SaveRegSetting(bc::keys::SaveImages, "1");
    // An image of an earlier night at the same time of day.
    const QString stamp = vb::Clock::Instance().Now().toString("HH_mm_ss");
    QFile earlier(JoinPath(folder, stamp + "_Image.fit"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    // Plates 1 and 2 within one second: no settle wait.
    Main().txtDelayAfterSlew->SetText("0");
    // With no wait, plates 1 and 2 share one second, so plate 2 gets the next suffix rather than a
    // new stamp.
    bc::RunSeams().SettleWait = [](double) {};
    Run();
    ASSERT_EQ(solves.size(), 3u) << Log().toStdString();
    EXPECT_EQ(solves[0].file, stamp + "_Image_2.fit");
    EXPECT_EQ(solves[0].image, "exposure 1");
    EXPECT_EQ(solves[1].file, stamp + "_Image_3.fit");
    EXPECT_EQ(solves[1].image, "exposure 2");
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier");
    // The next name the run would pick is _5, which shows the plate 3 image also took a name in
    // that second and that no earlier file was overwritten.
    EXPECT_EQ(bc::RunImageName(folder), stamp + "_Image_5.fit");
}

TEST_F(MeasuringRun, TheSimulatorTelescopeExposesWithoutSettlingIntoTheSolvedFile) {
    // With the simulator telescope, the expose and save seams of the simulator path are used and
    // no settle wait is made.
    bc::boolSimulatorTelescope = true;
    for (const char* saveImages : {"0", "1"}) {
        bc::SaveRegSetting(bc::keys::SaveImages, saveImages);
        events.clear();
        savedPaths.clear();
        solves.clear();
        exposures = 0;
        ra = 23.5;
        Run();
        EXPECT_EQ(std::count(events.begin(), events.end(), "settle"), 0) << saveImages;
        ASSERT_EQ(solves.size(), 3u) << Log().toStdString();
        for (int i = 0; i < 3; ++i) {
            // The path saved to is the file the solver opens, in the image folder.
            EXPECT_EQ(savedPaths[i], JoinPath(folder, solves[i].file)) << saveImages;
            EXPECT_EQ(solves[i].image, "exposure " + QString::number(i + 1));
        }
        // Without SaveImages the working name is SavedImage.fit, and the global image name is left
        // without its extension.
        if (saveImages == std::string("0")) {
            EXPECT_EQ(solves[0].file, "SavedImage.fit");
            EXPECT_EQ(bc::strImageName, "SavedImage");
        } else {
            EXPECT_TRUE(solves[0].file.endsWith("_Image.fit"));
        }
    }
    // A simulator exposure that fails ends the run with the driver's report.
    bc::ResetLog();
    exposures = 0;
    failExposure = 1;
    Run();
    const QStringList log = LogMessages();
    ASSERT_GE(log.size(), 2);
    // The VB error raised by the simulator exposure is logged as its source, number and text.
    EXPECT_EQ(log[log.size() - 2], "Tarnwell.Telescope Error 1: No camera");
    EXPECT_EQ(log.last(), "Align Aborted");
}

}  // namespace
