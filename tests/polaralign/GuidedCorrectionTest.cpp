// The guided correction on the simulated observatory, driven through the main window's
// buttons: a scripted user who slews only with the hand controller in the set-up stages and
// otherwise touches only the adjusters, and who judges by eye (a centroid of their own) when
// the star sits on the crosshair. The exposures, saves and solves are the program's own, set
// up through the main window's fields as the user would set them.

#include "tests/polaralign/CorrectionFixture.h"

namespace {

namespace bc = brindlecourt;
using bctest::GuidedCorrection;
using bctest::World;

struct Case {
    const char* name;
    World world;
    double decDeg;  // where the star is
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class EndToEnd : public GuidedCorrection, public ::testing::WithParamInterface<Case> {};

TEST_P(EndToEnd, TheUserBringsTheAxisWithinAnArcMinuteOfThePole) {
    const Case& c = GetParam();
    MakeWorld(c.world);
    if (std::string(c.name) == "MixedFewArcmin") user.pictures = "bc_correction_";
    const bc::PolarError e = Measure(c.decDeg);
    ASSERT_FALSE(e.Bad());
    const double injected = WorldErrorArcmin();
    const double start = vb::Clock::Instance().NowMs();
    RunCorrection(e);
    const double left = WorldErrorArcmin();
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.filter("Align Aborted").isEmpty()) << log.join("\n").toStdString();
    EXPECT_LT(left, 1.0) << log.join("\n").toStdString() << "\ninjected " << injected
                         << "', after azimuth " << user.errorAfterAzimuthArcmin << "'";
    // The user got the star onto the crosshair, or as near as the adjuster brings it.
    EXPECT_LT(user.turns[0], 20);
    EXPECT_LT(user.turns[1], 20);
    std::printf("| %s | %.1f' | %.2f' | %.2f' | %d + %d | %.1f + %.1f px | %.0f s |\n", c.name,
                injected, user.errorAfterAzimuthArcmin, left, user.turns[0], user.turns[1],
                user.leftAtNextPx[0], user.leftAtNextPx[1],
                (vb::Clock::Instance().NowMs() - start) / 1000);
}

INSTANTIATE_TEST_SUITE_P(Observatory, EndToEnd,
                         ::testing::Values(Case{"PureAzimuth", {45, 10, true, 0, 12}, 40},
                                           Case{"ElevationAbovePole", {45, 10, true, 15, 0}, 40},
                                           Case{"ElevationBelowPole", {45, 10, true, -8, 0}, 40},
                                           Case{"MixedFewArcmin", {45, 10, true, -3, 4}, 50},
                                           Case{"MixedOneDegree", {45, 10, true, 40, -45}, 40},
                                           Case{"ScopeSimAndMaxIm", {45, 10, false, 10, -15}, 40},
                                           Case{"South", {-35, 150, true, 12, 9}, -40}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.name);
                         });

// ---- The stages' own paths ----

class Stages : public GuidedCorrection {
  protected:
    static int Count(const QStringList& log, const QString& line) {
        return static_cast<int>(log.count(line));
    }
    static double PointingArcmin(double ra0, double dec0) {
        sim::World& w = sim::World::Instance();
        const double dRa = (w.PointingRaHours() - ra0) * 15 * std::cos(dec0 * M_PI / 180);
        return std::hypot(dRa, w.PointingDecDeg() - dec0) * 60;
    }
};

TEST_F(Stages, SkipInBothSetUpsEndsWithoutAStepOrTheEndText) {
    MakeWorld({45, 10, true, 5, 5});
    const bc::PolarError e = Measure(40);
    user.skipAzimuth = user.skipElevation = true;
    RunCorrection(e);
    EXPECT_EQ(Solves(), 0);
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.filter("Correction").isEmpty()) << log.join("\n").toStdString();
    EXPECT_TRUE(log.filter("Align Aborted").isEmpty());
    EXPECT_EQ(Main().txtInstructions->Text(), bc::CorrectionSetupText("Elevation"));
    EXPECT_EQ(Main().lblMeasure->Caption(), "Correct");
    EXPECT_FALSE(Main().lblFrame1->Visible());
    EXPECT_TRUE(Main().lblAlt->Visible());
}

TEST_F(Stages, SkipThenNextRunsOnlyTheElevationPhase) {
    MakeWorld({45, 10, true, 6, 0});
    const bc::PolarError e = Measure(40);
    user.skipAzimuth = true;
    user.nextWithoutCentring = true;
    RunCorrection(e);
    const QStringList log = LogMessages();
    EXPECT_EQ(Count(log, "*** Az Correction ***"), 0);
    EXPECT_EQ(Count(log, "*** Elevation Correction ***"), 1);
    EXPECT_EQ(Count(log, "Elevation Correction Plate Solved"), 1);
    EXPECT_EQ(Count(log, "Axis points above Pole"), 1);
    EXPECT_EQ(Count(log, "Star is on Plate"), 1) << log.join("\n").toStdString();
    EXPECT_EQ(Main().txtInstructions->Text(), bc::CorrectionEndText());
    EXPECT_EQ(Solves(), 1);
}

TEST_F(Stages, ATargetOutsideTheBandMarksTheStarAndSlews) {
    // Two and a half degrees of azimuth error: the star's target lies outside the frame's
    // middle band.
    MakeWorld({45, 10, true, 0, 150});
    const bc::PolarError e = Measure(40);
    user.skipElevation = true;
    user.stopInCentring = true;
    sim::World& w = sim::World::Instance();
    double ra0 = 0, dec0 = 0;
    bc::CorrectionSeams().SolvePlate = [&, solve = bc::CorrectionSeams().SolvePlate](
                                           const QString& f, double a, double b, double& ra,
                                           double& dec, double& c11, double& c12, double& c21,
                                           double& c22) {
        solve(f, a, b, ra, dec, c11, c12, c21, c22);
        ra0 = w.PointingRaHours();
        dec0 = w.PointingDecDeg();
    };
    RunCorrection(e);
    const QStringList log = LogMessages();
    EXPECT_EQ(Count(log, "Star is not on Plate"), 1) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("Slewing Telescope to: RA = ").size(), 1);
    EXPECT_EQ(log.filter(QRegularExpression("^ {22}RA = ")).size(), 1);
    // The crosshair is on the star, and the mount went by the correction.
    EXPECT_EQ(bc::dblTargetX, bc::sngBrightestStarX);
    EXPECT_EQ(bc::dblTargetY, bc::sngBrightestStarY);
    EXPECT_GT(PointingArcmin(ra0, dec0), 10);
}

TEST_F(Stages, AFrameWithoutStarsMarksNothingSlewsNothingAndAborts) {
    MakeWorld({45, 10, true, 0, 60});
    const bc::PolarError e = Measure(40);
    sim::World& w = sim::World::Instance();
    // Clouds come over after the step's solve: its marking exposure shows no star.
    bool cloudy = false;
    double ra0 = 0, dec0 = 0;
    auto& s = bc::CorrectionSeams();
    s.SolvePlate = [&, solve = s.SolvePlate](const QString& f, double a, double b, double& ra,
                                             double& dec, double& c11, double& c12, double& c21,
                                             double& c22) {
        solve(f, a, b, ra, dec, c11, c12, c21, c22);
        cloudy = true;
        ra0 = w.PointingRaHours();
        dec0 = w.PointingDecDeg();
    };
    s.SimpleShortExpose = [&, expose = s.SimpleShortExpose](bool& stopFlag) {
        expose(stopFlag);
        if (!cloudy) return;
        sim::CapturedImage blank = *sim::MaxIm().Document();
        std::fill(blank.image.pixels.begin(), blank.image.pixels.end(), 1000);
        sim::MaxIm().SetDocument(blank);
    };
    RunCorrection(e);
    const QStringList log = LogMessages();
    EXPECT_EQ(log.filter("Star is on Plate").size() + log.filter("Star is not on Plate").size(), 0)
        << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("Brightest Star X").size(), 0);
    EXPECT_EQ(log.filter("Slewing Telescope").size(), 0);
    EXPECT_EQ(log.last(), "Align Aborted");
    EXPECT_LT(PointingArcmin(ra0, dec0), 0.1);
    // Nothing was drawn into the starless frame.
    const auto& shown = sim::MaxIm().Document()->image.pixels;
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](uint16_t v) { return v == 1000; }));
}

TEST_F(Stages, AFailedExposureAbortsWithTheCamerasMessage) {
    MakeWorld({45, 10, false, 5, 5});
    const bc::PolarError e = Measure(40);
    // The camera cannot start the set-up stage's first exposure.
    sim::MaxIm().exposeFails = true;
    const uint64_t frames = sim::World::Instance().FramesRendered();
    RunCorrection(e);
    const QStringList log = LogMessages();
    // The camera link's report (two lines), once, then the abort.
    const qsizetype report =
        log.indexOf(QRegularExpression("^Error .*Failed to start the exposure"));
    EXPECT_EQ(report, log.size() - 3) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("Failed to start the exposure").size(), 1);
    EXPECT_EQ(log.last(), "Align Aborted");
    EXPECT_TRUE(log.filter("was Successful!").isEmpty());
    EXPECT_EQ(sim::World::Instance().FramesRendered(), frames);
    EXPECT_NE(Main().txtInstructions->Text(), bc::CorrectionEndText());
}

TEST_F(Stages, AFailedSimulatorExposureInAStepAbortsWithTheCameraLinksReport) {
    MakeWorld({45, 10, true, 5, 5});
    const bc::PolarError e = Measure(40);
    // The simulator telescope cannot take the azimuth step's exposure.
    Main().txtInstructions->OnChange([] {
        if (Main().txtInstructions->Text() == bc::CorrectionStepText("Azimuth"))
            sim::TelescopeDriver(bc::kSimulatorTelescopeProgId)
                .faults.Throw("Expose", sim::kErrDriver, "The shutter is stuck", 1);
    });
    RunCorrection(e);
    Main().txtInstructions->OnChange(nullptr);
    const QStringList log = LogMessages();
    // The camera link's report (two lines), once, then the abort; nothing was solved.
    const qsizetype report = log.indexOf(
        QRegularExpression("^Tarnwell\\.Telescope Error -?\\d+: The shutter is stuck$"));
    EXPECT_EQ(report, log.size() - 3) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("The shutter is stuck").size(), 1);
    EXPECT_EQ(log.last(), "Align Aborted");
    EXPECT_EQ(Count(log, "*** Az Correction ***"), 0);
    EXPECT_EQ(Solves(), 0);
    EXPECT_EQ(Main().txtInstructions->Text(), bc::CorrectionStepText("Azimuth"));
}

TEST_F(Stages, StopDuringCentringWithTheCameraProgramEndsTheCorrection) {
    MakeWorld({45, 10, false, 5, 5});
    const bc::PolarError e = Measure(40);
    user.stopInCentring = true;
    RunCorrection(e);
    const QStringList log = LogMessages();
    EXPECT_EQ(Count(log, "Azimuth Correction Plate Solved"), 1) << log.join("\n").toStdString();
    EXPECT_EQ(log.last(), "Align Aborted");
    EXPECT_EQ(Count(log, "*** Elevation Correction ***"), 0);
    EXPECT_EQ(Main().txtInstructions->Text(), bc::CorrectionCentringText("Azimuth"));
}

}  // namespace
