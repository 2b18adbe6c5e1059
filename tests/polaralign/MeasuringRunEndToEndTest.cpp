// The measuring run on the simulated observatory, through the main window's buttons: a mount
// whose polar axis is off by injected altitude and azimuth errors and whose readings are off
// in hour angle and Dec, the three plates exposed and solved as the program does it (the
// simulator telescope, MaxIm DL, or CCDSoft and its image link), the measured error against
// the injected one, and on Next the guided correction with the scripted user at the
// adjusters.

#include <QRegularExpression>
#include <cmath>
#include <ctime>

#include "platform/ascom/Telescope.h"
#include "platform/camera/CCDSoft.h"
#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/core/SkyOfDate.h"
#include "polaralign/MeasuringRun.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/core/PolarError.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmPolarPlot.h"
#include "tests/polaralign/CorrectionFixture.h"

namespace {

namespace bc = brindlecourt;

constexpr double kArcsec = 1.0 / 3600;

enum class Camera { Tarnwell, MaxIm, CCDSoft };

struct RunCase {
    const char* name;
    double lat, lon;
    Camera camera;
    double altErrArcmin, azErrArcmin;
    double decDeg;    // the plates' Dec
    bool east;        // the slew direction
    bool correction;  // Next after the measurement, else Skip
    // The tube put on the star and the mount synced on it, as a user aims it, rather than
    // the mount's own coordinates put there: its own Dec is then off the star's by the
    // axis error.
    bool synced = false;
    bool ofDate = false;  // the mount's driver speaks coordinates of date, not J2000
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// The mount's readings are off the sky by this much.
constexpr double kReadingRaOffsetHours = 0.02;
constexpr double kReadingDecOffsetDeg = 0.15;
constexpr double kStepDeg = 15;

class RunEndToEnd : public bctest::GuidedCorrection, public ::testing::WithParamInterface<RunCase> {
  protected:
    void TearDown() override {
        if (responder) vb::Clock::Instance().Cancel(responder);
        bc::ResetMeasuringRun();
        GuidedCorrection::TearDown();
    }

    void Prepare(const RunCase& c) {
        // The window set up as the user sets it for the correction, then the run's fields.
        MakeWorld({c.lat, c.lon, c.camera == Camera::Tarnwell, c.altErrArcmin, c.azErrArcmin});
        if (c.ofDate)
            sim::TelescopeDriver(strTelescopeProgID.toStdString()).equatorialSystem =
                ascom::kEquOfDate;
        bc::frmMain& m = Main();
        m.chkSpiralSearch->SetValue(vb::vbChecked);
        m.txtDeltaRA->SetText(QString::number(kStepDeg));
        m.txtDelayAfterSlew->SetText("2");
        (c.east ? m.optSlewEast : m.optSlewWest)->SetValue(true);
        if (c.camera == Camera::CCDSoft) {
            m.optImagingSoftware[0]->SetValue(true);
            ASSERT_EQ(bc::strImagingSoftware, kCCDSoft);
            if (!objCCDSoftCamera) {
                objCCDSoftCamera =
                    vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
                objCCDSoftCamera->Connect();
            }
            m.txtTheSkyImageScale->SetText(m.txtSolveScaleH->Text());
            m.optPlateSolveMethod[1]->SetValue(true);
            bc::strPlateSolveMethod = "TheSky";
        }
        PointAtABrightStar(c);
    }

    // The first plate an hour from the meridian on the side the run moves away from, on the
    // brightest star near there, and the mount's readings put off the sky.
    void PointAtABrightStar(const RunCase& c) {
        // A star the user aims at stands near the Dec asked for.
        PlaceAtBrightStar(c.east ? 1 : -1, c.decDeg, c.synced ? 0.5 : 3.0);
        sim::World& w = sim::World::Instance();
        if (c.synced) {
            AimTheTubeAtTheMountsPosition();
            return;
        }
        w.Mount().Sync(w.Mount().RaHours() + kReadingRaOffsetHours,
                       w.Mount().DecDeg() + kReadingDecOffsetDeg);
    }

    // Moves the mount until the tube looks where the mount was set, then syncs it there.
    static void AimTheTubeAtTheMountsPosition() {
        sim::Mount& m = sim::World::Instance().Mount();
        const double starRa = m.RaHours(), starDec = m.DecDeg();
        for (int pass = 0; pass < 4; ++pass) {
            double ra = 0, dec = 0;
            m.SkyAxis(ra, dec);
            m.Place(bc::NormalizeHours(m.RaHours() + bc::NormalizeHourAngle(starRa - ra)),
                    m.DecDeg() + starDec - dec);
        }
        m.Sync(starRa, starDec);
    }

    // Answers the success prompt (Next or Skip) and notes when the measurement ended.
    void AnswerTheResult(bool next) {
        responder = vb::Clock::Instance().CallAfter(100, [this, next] {
            responder = 0;
            bc::frmMain& m = Main();
            if (!pictures.empty() && !pictured && bc::IsActiveColor(m.lblFrame2->BackColor()) &&
                bc::IsActiveColor(m.lblExpose->BackColor())) {
                pictured = true;
                Picture(m, "main_during_run");
            }
            if (m.cmdSkip->isEnabled() &&
                m.txtInstructions->Text().contains("Completed Successfully")) {
                measuredMs = vb::Clock::Instance().NowMs();
                measuredCpu = std::clock();
                if (!pictures.empty()) {
                    Picture(m, "main_result");
                    Picture(vb::Form<bc::frmPolarPlot>(), "plot");
                    bc::frmLog& log = vb::Form<bc::frmLog>();
                    log.Show();
                    Picture(log, "log");
                }
                if (next) user.Start();
                (next ? m.cmdNext : m.cmdSkip)->SetValue(true);
                return;
            }
            AnswerTheResult(next);
        });
    }

    // A picture of a window in the test's temporary folder, as the user sees it.
    void Picture(QWidget& w, const char* what) const {
        w.grab().save(QString::fromStdString(::testing::TempDir() + pictures + what + ".png"));
    }

    static double Logged(const QString& prefix) {
        const QRegularExpression re("^" + QRegularExpression::escape(prefix) + "(-?[0-9.]+)");
        for (const QString& line : LogMessages())
            if (const auto m = re.match(line); m.hasMatch()) return m.captured(1).toDouble();
        return NAN;
    }

    int responder = 0;
    // Pictures of the main window during the run and of the result, the plot window and the
    // log, with this prefix in the test's temporary folder (empty: none).
    std::string pictures;
    bool pictured = false;
    double measuredMs = -1;
    std::clock_t measuredCpu = 0;
};

TEST_P(RunEndToEnd, TheMeasuredErrorIsTheInjectedOneAndTheCorrectionRemovesIt) {
    const RunCase& c = GetParam();
    Prepare(c);
    if (std::string(c.name) == "TarnwellDec40East") pictures = "bc_run_";
    const double injected = WorldErrorArcmin();
    const double startMs = vb::Clock::Instance().NowMs();
    const std::clock_t startCpu = std::clock();
    AnswerTheResult(c.correction);
    Main().cmdRun->SetValue(true);
    user.Stop();
    const QString log = LogMessages().join("\n");
    ASSERT_GT(measuredMs, 0) << "no result\n" << log.toStdString();

    const double amplitude = Logged("Error Amplitude = ");
    const double angle = Logged("Error Angle = ");
    const bc::AxisAltAzError e = bc::AxisErrorAtSite(amplitude, angle, c.lat);
    const double dAlt = (e.altitudeErrorDeg - c.altErrArcmin / 60) / kArcsec;
    const double dAz = (e.azimuthErrorDeg - c.azErrArcmin / 60) / kArcsec;
    EXPECT_LT(std::fabs(dAlt), 30) << "altitude error off by " << dAlt << "\"\n"
                                   << log.toStdString();
    EXPECT_LT(std::fabs(dAz), 30) << "azimuth error off by " << dAz << "\"";
    EXPECT_EQ(LogMessages().last(), "Alignment Run Complete") << log.toStdString();
    const double left = WorldErrorArcmin();
    if (c.correction) {
        EXPECT_LT(left, 1.0) << log.toStdString();
    }
    std::printf(
        "| %s | alt %+.1f' az %+.1f' (%.1f') | alt %+.2f' az %+.2f' (off %+.0f\" %+.0f\") | %s | "
        "%.0f s | %.1f s |\n",
        c.name, c.altErrArcmin, c.azErrArcmin, injected, e.altitudeErrorDeg * 60,
        e.azimuthErrorDeg * 60, dAlt, dAz,
        c.correction ? QString::number(left, 'f', 2).append("'").toStdString().c_str() : "-",
        (measuredMs - startMs) / 1000, double(measuredCpu - startCpu) / CLOCKS_PER_SEC);
}

INSTANTIATE_TEST_SUITE_P(
    Observatory, RunEndToEnd,
    ::testing::Values(
        RunCase{"TarnwellDec40East", 45, 10, Camera::Tarnwell, 12, -9, 40, true, true},
        RunCase{"TarnwellDec80West", 45, 10, Camera::Tarnwell, -6, 20, 80, false, false},
        RunCase{"ScopeSimMaxImDec40West", 48, -2, Camera::MaxIm, 25, 30, 40, false, true},
        RunCase{"ScopeSimMaxImDec80East", 48, -2, Camera::MaxIm, 4, -3, 80, true, false},
        RunCase{"CCDSoftImageLinkDec40East", 45, 10, Camera::CCDSoft, -15, 10, 40, true, false},
        RunCase{"TarnwellSouthDec40East", -35, 150, Camera::Tarnwell, 10, 8, -40, true, true},
        RunCase{"TarnwellOneDegree", 45, 10, Camera::Tarnwell, 40, -45, 40, true, false},
        // A star just north of the equator from the south: with an axis 3 degrees high the
        // mount's own Dec lies on its equator.
        RunCase{"TarnwellSouthDec3", -33, 151, Camera::Tarnwell, 20, -15, 3, true, false, true},
        RunCase{"TarnwellSouthDec3OnTheMountsEquator", -33, 151, Camera::Tarnwell, 200, 0, 3, true,
                false, true},
        RunCase{"TarnwellOfDateDec40East", 45, 10, Camera::Tarnwell, 12, -9, 40, true, true, false,
                true},
        RunCase{"ScopeSimMaxImOfDateDec40West", 48, -2, Camera::MaxIm, 25, 30, 40, false, true,
                false, true}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

}  // namespace
