#pragma once
// The guided correction's world on the simulated observatory: the main window set up as a
// user sets it, on a sky with a misaligned mount, and a scripted user who slews only with the
// hand controller in the set-up stages and otherwise touches only the adjusters, judging by
// eye (a centroid of their own) when the star sits on the crosshair.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

#include "common/ProgramState.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Telescope.h"
#include "platform/ascom/Util.h"
#include "platform/plate/PinPoint.h"
#include "platform/sim/ImageViewer.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/GuidedCorrection.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmMain.h"
#include "polaralign/modComponentsCamera.h"
#include "polaralign/modComponentsImage.h"
#include "polaralign/modComponentsTelescope.h"
#include "tests/polaralign/BrindlecourtFixture.h"
#include "tests/polaralign/PerfectPlates.h"
#include "tests/support/TestClock.h"

namespace bctest {

namespace bc = brindlecourt;

constexpr int32_t kMarkValue = 60000;  // the camera program's stretch top: marks are white

// ---- What the user sees: the camera program's current image ----

inline const sim::Image& Shown() {
    return sim::MaxIm().Document()->image;
}

using Pixel = std::pair<double, double>;

// The user's own look at a star: the brightest few 3 x 3 patches away from the edges (within
// radius of near, when given; marks left out), each measured as a centroid and a flux over
// its disc above the local sky; the one with the most light is the star.
inline std::optional<Pixel> UserSeesStar(std::optional<Pixel> near = std::nullopt,
                                         double radius = 80) {
    if (!sim::MaxIm().Document()) return std::nullopt;
    const sim::Image& img = Shown();
    const auto px = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return -1;
        const int v = img.At(x, y);
        return v == kMarkValue ? -1 : v;  // a mark: the user looks past it
    };
    struct Peak {
        double sum;
        int x, y;
    };
    std::vector<Peak> peaks;
    for (int y = 8; y < img.height - 8; ++y)
        for (int x = 8; x < img.width - 8; ++x) {
            if (near && std::hypot(x - near->first, y - near->second) > radius) continue;
            double s = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) s += std::max(0.0, px(x + i, y + j));
            peaks.push_back({s, x, y});
        }
    if (peaks.empty()) return std::nullopt;
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak& a, const Peak& b) { return a.sum > b.sum; });
    std::optional<Pixel> star;
    double bestFlux = 0;
    std::vector<Pixel> seen;
    for (const Peak& p : peaks) {
        if (seen.size() >= 8) break;
        if (std::any_of(seen.begin(), seen.end(), [&](const Pixel& q) {
                return std::hypot(q.first - p.x, q.second - p.y) < 15;
            }))
            continue;
        seen.push_back({double(p.x), double(p.y)});
        std::vector<double> ring;
        for (int y = p.y - 14; y <= p.y + 14; ++y)
            for (int x = p.x - 14; x <= p.x + 14; ++x) {
                const double r = std::hypot(x - p.x, y - p.y);
                if (r >= 10 && r <= 14 && px(x, y) >= 0) ring.push_back(px(x, y));
            }
        if (ring.empty()) continue;
        std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
        const double sky = ring[ring.size() / 2];
        double sw = 0, sx = 0, sy = 0;
        for (int y = p.y - 7; y <= p.y + 7; ++y)
            for (int x = p.x - 7; x <= p.x + 7; ++x) {
                if (std::hypot(x - p.x, y - p.y) > 7 || px(x, y) < 0) continue;
                const double w = std::max(0.0, px(x, y) - sky);
                sw += w, sx += w * x, sy += w * y;
            }
        if (sw > bestFlux) bestFlux = sw, star = Pixel{sx / sw, sy / sw};
    }
    return star;
}

// ---- The hand controller, as the user works it ----

inline void HandControl(const char* button, double arcmin) {
    QDialog* hc = sim::TarnwellHandController();
    hc->findChild<QDoubleSpinBox*>("txtStep")->setValue(std::fabs(arcmin));
    hc->findChild<QPushButton*>(button)->click();
}
inline void TurnAzimuth(double arcmin) {
    if (arcmin != 0) HandControl(arcmin > 0 ? "cmdAzEast" : "cmdAzWest", arcmin);
}
inline void TurnAltitude(double arcmin) {
    if (arcmin != 0) HandControl(arcmin > 0 ? "cmdAltUp" : "cmdAltDown", arcmin);
}

// The world's frame count of the image in the camera program's window: an image the user
// can look at.
inline uint64_t FrameShown() {
    return sim::MaxIm().Document() ? sim::MaxIm().Document()->frameNumber : 0;
}

// The user: reads the instructions, watches each new image, and acts.
class ScriptedUser {
  public:
    bool skipAzimuth = false, skipElevation = false;
    // Clicks Next in the centring stages without turning anything.
    bool nextWithoutCentring = false;
    // Presses Stop at the first look in a centring stage.
    bool stopInCentring = false;
    // Pictures of the instructions box and of the live image at each new stage, with this
    // prefix in the test's temporary folder (empty: none).
    std::string pictures;
    // A user who gets nowhere presses Stop after this much time on the clock.
    double patienceMs = 3 * 3600 * 1000.0;
    // Adjuster turns and new images looked at, by phase.
    int turns[2] = {0, 0};
    // How far the star was from the crosshair when the user clicked Next, pixels.
    double leftAtNextPx[2] = {NAN, NAN};
    double errorAfterAzimuthArcmin = NAN;

    void Start() {
        startMs_ = vb::Clock::Instance().NowMs();
        Tick();
    }
    void Stop() {
        stopped_ = true;
        if (timer_) vb::Clock::Instance().Cancel(timer_);
    }

  private:
    void Tick() {
        if (stopped_) return;
        timer_ = vb::Clock::Instance().CallAfter(200, [this] {
            timer_ = 0;
            Act();
            Tick();
        });
    }
    static bc::frmMain& Main() { return vb::Form<bc::frmMain>(); }
    static void Click(vb::VbCommandButton* b) { b->SetValue(true); }

    void Act() {
        if (vb::Clock::Instance().NowMs() - startMs_ > patienceMs) {
            Click(Main().cmdStop);
            return;
        }
        const QString text = Main().txtInstructions->Text();
        if (text.contains("was Successful!")) {
            Picture(text, false);
            Click(Main().cmdNext);
            return;
        }
        // Only an image taken after the last action shows what it did.
        if (FrameShown() <= framesAtAction_) return;
        framesAtAction_ = sim::World::Instance().FramesRendered();
        const bool elevation = text.startsWith("Polar Elevation");
        Picture(text, true);
        if (text.contains("Slew Telescope to place")) {
            SetUp(elevation);
        } else if (text.contains("Center Star on Cross Hair")) {
            Centre(elevation);
        }
    }

    // The instructions box at each new stage, with the camera program's window as it shows
    // the image, and in a centring stage the star, its line and the crosshair close up.
    void Picture(const QString& text, bool withImage) {
        if (pictures.empty() || text == picturedText_) return;
        picturedText_ = text;
        const QString base = QString::fromStdString(::testing::TempDir() + pictures) +
                             QString::number(++pictureCount_);
        Main().txtInstructions->grab().save(base + "_instructions.png");
        if (!withImage) return;
        sim::ImageViewer viewer(sim::ImageViewer::Program::MaxIm);
        viewer.grab()
            .scaled(1024, 768, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(base + "_image.png");
        if (!text.contains("Center Star on Cross Hair")) return;
        const QPoint star(qRound(bc::sngBrightestStarX), qRound(bc::sngBrightestStarY));
        const QPoint target(qRound(bc::dblTargetX), qRound(bc::dblTargetY));
        const QRect around = QRect(star, target).normalized().adjusted(-40, -40, 40, 40);
        sim::ScreenImage(Shown())
            .copy(around)
            .scaled(600, 600, Qt::KeepAspectRatio, Qt::FastTransformation)
            .save(base + "_closeup.png");
    }

    // Put the brightest star of the view into the rectangle with the hand controller.
    void SetUp(bool elevation) {
        if (stage_ != (elevation ? 2 : 0)) {
            stage_ = elevation ? 2 : 0;
            nudges_ = 0;
            if (elevation) {
                const auto e = sim::World::Instance().Mount().PolarError();
                errorAfterAzimuthArcmin = std::hypot(e.altitudeArcmin, e.azimuthArcmin);
            }
        }
        if (!Main().cmdNext->isEnabled()) return;
        if (elevation ? skipElevation : skipAzimuth) {
            Click(Main().cmdSkip);
            return;
        }
        // The program will take the brightest star in view, so that is the one to centre.
        const auto star = UserSeesStar();
        ASSERT_TRUE(star) << "no star in view";
        const sim::Image& img = Shown();
        const double dx = star->first - (img.width - 1) / 2.0;
        const double dy = star->second - (img.height - 1) / 2.0;
        if (std::fabs(dx) < 0.06 * img.width && std::fabs(dy) < 0.06 * img.height) {
            Click(Main().cmdNext);
            return;
        }
        ASSERT_LT(++nudges_, 12) << "the star does not come into the rectangle";
        // North is up and east to the left in this camera: move the view onto the star.
        // The camera program's images may be binned.
        const double arcsecPerPx = sim::PlateScaleArcsecPerPx(sim::World::Instance().Camera()) *
                                   sim::World::Instance().Camera().widthPx / img.width;
        const double west = dx * arcsecPerPx / 60, north = -dy * arcsecPerPx / 60;
        // One nudge a look: a nudge slews from where the mount is, and a second one at once
        // would start from there again.
        if (std::fabs(west) >= std::fabs(north))
            HandControl(west > 0 ? "cmdWest" : "cmdEast", west);
        else
            HandControl(north > 0 ? "cmdNorth" : "cmdSouth", north);
    }

    // Turn this phase's adjuster until the star's centroid is within a pixel of the crosshair.
    void Centre(bool elevation) {
        const int phase = elevation ? 1 : 0;
        if (stage_ != (elevation ? 3 : 1)) {
            stage_ = elevation ? 3 : 1;
            velocity_.reset();
            lastTurn_ = 0;
            previous_.reset();
        }
        if (!Main().cmdNext->isEnabled()) return;
        if (stopInCentring) {
            Click(Main().cmdStop);
            return;
        }
        if (nextWithoutCentring) {
            Click(Main().cmdNext);
            return;
        }
        // The star the program chose is where its line starts; after a slew it is elsewhere.
        std::optional<Pixel> near;
        if (previous_)
            near = Pixel{previous_->first + (velocity_ ? velocity_->first * lastTurn_ : 0),
                         previous_->second + (velocity_ ? velocity_->second * lastTurn_ : 0)};
        else if (bc::dblTargetX != bc::sngBrightestStarX || bc::dblTargetY != bc::sngBrightestStarY)
            near = Pixel{bc::sngBrightestStarX, bc::sngBrightestStarY};
        const auto star = UserSeesStar(near, previous_ ? 60 : 30);
        if (!star) {
            ADD_FAILURE() << "the star left the view";
            Click(Main().cmdStop);  // the user gives up
            return;
        }
        const double tx = bc::dblTargetX, ty = bc::dblTargetY;
        const double ex = tx - star->first, ey = ty - star->second;
        // How far the star moves for an arc minute of the adjuster, learnt from the turns.
        if (previous_ && std::fabs(lastTurn_) >= 0.02) {
            velocity_ = std::make_pair((star->first - previous_->first) / lastTurn_,
                                       (star->second - previous_->second) / lastTurn_);
        }
        const double vv =
            velocity_ ? velocity_->first * velocity_->first + velocity_->second * velocity_->second
                      : 0;
        // The part of the way left that the adjuster moves the star along, in pixels.
        const double along =
            vv > 0 ? (velocity_->first * ex + velocity_->second * ey) / std::sqrt(vv) : NAN;
        // On the crosshair; or as near as this adjuster brings it: the crosshair lies a little
        // beside the star's path when the error was large (the steps' geometry is exact only
        // to first order in the error).
        if (std::hypot(ex, ey) < 1.0 || std::fabs(along) < 0.5 || turns[phase] >= 20) {
            leftAtNextPx[phase] = std::hypot(ex, ey);
            Click(Main().cmdNext);
            return;
        }
        double turn = 0.5;  // a first probe
        if (vv > 0) turn = std::clamp(along / std::sqrt(vv), -90.0, 90.0);
        turn = std::round(turn * 100) / 100;
        if (turn == 0) turn = (ex * (velocity_ ? velocity_->first : 1) > 0) ? 0.01 : -0.01;
        previous_ = star;
        lastTurn_ = turn;
        ++turns[phase];
        elevation ? TurnAltitude(turn) : TurnAzimuth(turn);
    }

    bool stopped_ = false;
    QString picturedText_;
    int pictureCount_ = 0;
    double startMs_ = 0;
    int timer_ = 0;
    uint64_t framesAtAction_ = 0;
    int stage_ = -1;
    int nudges_ = 0;
    std::optional<Pixel> previous_;
    std::optional<Pixel> velocity_;
    double lastTurn_ = 0;
};

// ---- The fixture: the observatory, the program's window and the pieces the correction uses ----

struct World {
    double lat, lon;
    bool tarnwell;  // else ScopeSim and MaxIm DL's camera
    double altErrArcmin, azErrArcmin;
};

class GuidedCorrection : public bctest::BrindlecourtTest {
  protected:
    void SetUp() override {
        BrindlecourtTest::SetUp();
        // The sky of each case is that of the clock's start, whatever ran before it.
        kvtest::StartTestClock();
        bctest::InstallAscomPlatform();
        sim::RegisterComponents();
        vb::DialogScript::Reset();
    }
    void TearDown() override {
        user.Stop();
        bc::ResetGuidedCorrection();
        sim::ResetObservatory();
        BrindlecourtTest::TearDown();
    }

    void MakeWorld(const World& w) {
        sim::WorldConfig c;
        c.site = {w.lat, w.lon, 200};
        // A guide-scope field of 2 degrees by 1.5 at 3.7 arc seconds a pixel: the star must
        // stay in view when a step slews the mount by a correction of up to a degree. The
        // seeing disc is two pixels wide.
        c.camera.widthPx = 2048;
        c.camera.heightPx = 1536;
        c.camera.pixelSizeUm = 9.0;
        c.optics.focalLengthMm = 500;
        c.focus.seeingFwhmArcsec = 7.5;
        c.mount.polarError = {w.altErrArcmin, w.azErrArcmin};
        sim::ResetObservatory(c);
        sim::World& world = sim::World::Instance();
        world.SetTemperatureC(12);
        world.SetFocuserPosition(world.Focus().BestFocus(12));
        sim::MaxIm().autoStretch = false;
        sim::MaxIm().stretchMax = kMarkValue;
        bc::SaveRegSetting(bc::keys::CrossHairWidth, "1");

        strTelescopeProgID = w.tarnwell ? bc::kSimulatorTelescopeProgId : sim::kScopeSimProgId;
        bc::LoadTelescope();
        ASSERT_TRUE(TelescopeIsConnected());
        bc::frmMain& m = Main();
        RestoreWindowSeams();
        m.Show();
        SetUpAsTheUser(m);
        // The window made puts the program's own exposures and solves into the correction.
        const bc::CorrectionServices& s = bc::CorrectionSeams();
        ASSERT_TRUE(s.SimpleShortExpose && s.SetupCameraForSolve && s.SolvePlate);
        ASSERT_FALSE(s.SaveImageToFile || s.WaitForNextOrSkipClick);
    }

    // What the user sets in the main window before a run: the camera program (it starts
    // MaxIm DL), the image folder and the solver's catalogue folder (chosen in their folder
    // dialogs), the solver's scale hint, and the exposure fields.
    void SetUpAsTheUser(bc::frmMain& m) {
        m.optImagingSoftware[1]->SetValue(true);
        ASSERT_EQ(bc::strImagingSoftware, kMaxIm);
        ASSERT_TRUE(sim::MaxIm().program.Running());
        const QString imageFolder = QDir::homePath() + "/images";
        const QString catalogFolder = QDir::homePath() + "/catalog";  // empty: the sky itself
        for (const QString& folder : {imageFolder, catalogFolder}) QDir().mkpath(folder);
        vb::DialogScript::SetScripted(true);
        vb::DialogScript::AnswerText(imageFolder);
        m.Command1->SetValue(true);
        vb::DialogScript::AnswerText(catalogFolder);
        m.cmdSetDir->SetValue(true);
        ASSERT_EQ(bc::ImageFolder(), imageFolder);
        // The scale of the images solved: the simulator telescope's are not binned, the camera
        // program's are binned by the solve's binning setting.
        const int binning =
            bc::boolSimulatorTelescope ? 1 : bc::GetRegSetting(bc::keys::CamBin).toInt();
        const QString scale = QString::number(
            sim::PlateScaleArcsecPerPx(sim::World::Instance().Camera()) * binning, 'f', 4);
        m.txtSolveScaleH->SetText(scale);
        m.txtSolveScaleV->SetText(scale);
        m.txtExposeInterval->SetText("5");
        m.txtContinuousExposeInterval->SetText("2");
        m.txtContinuousExposeDelay->SetText("1");
        // The engine and its catalogue come with the solver's settings, which have no field of
        // their own in this window yet.
        m.intCatalog = 3;
        bc::objPlate = vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId);
        bc::strPlateSolveMethod = "PP";
    }

    static bc::frmMain& Main() { return vb::Form<bc::frmMain>(); }

    // The main window is made once for the whole process, and only then puts the program's
    // exposures and solves into the correction; cases wrap them and each tear-down empties
    // them. Every case starts from what the window put there when it was made.
    static void RestoreWindowSeams() {
        static const bc::CorrectionServices made = bc::CorrectionSeams();
        bc::CorrectionSeams() = made;
    }

    // The run's buttons as the run leaves them at its result prompt, where Next starts the
    // correction. The window outlives the case, so they are not left to the previous case's
    // ending (a step that failed leaves Next and Skip disabled).
    void AsTheRunHandsOver() {
        bc::frmMain& m = Main();
        m.cmdRun->SetEnabled(false);
        m.cmdStop->SetEnabled(true);
        m.cmdNext->SetEnabled(true);
        m.cmdSkip->SetEnabled(true);
        m.cmdExpose->SetEnabled(false);
    }

    // The measurement that precedes the correction: three perfect plates of the mount, the
    // error computed from them, and the mount at a bright star east of the meridian.
    bc::PolarError Measure(double decDeg) {
        const bctest::PerfectRun run = bctest::PerfectPlates(decDeg, -1, 30);
        const bc::PolarError e =
            Main().CalcPolarError(run.plates, run.scopeDecDeg, bctest::SiteOfWorld());
        PlaceAtBrightStar(-3, decDeg, 4.0);
        return e;
    }

    // The mount put at once on the user's bright star (6th to 8th magnitude), the brightest
    // within radiusDeg of the hour angle and declination of date.
    static void PlaceAtBrightStar(double haHours, double decDeg, double radiusDeg) {
        sim::World& w = sim::World::Instance();
        double raDeg = 0, dec = 0;
        sim::HourAngleOfDateToJ2000(w.ObservingSiteNow(), w.JulianDateNow(), haHours, decDeg, false,
                                    raDeg, dec);
        for (const sim::CatalogStar& star : w.Sky().Cone(raDeg, dec, radiusDeg, 8.0)) {
            if (star.mag < 6) continue;
            raDeg = star.raDeg;
            dec = star.decDeg;
            break;
        }
        w.Mount().Place(raDeg / 15, dec);
    }

    double WorldErrorArcmin() {
        const auto e = sim::World::Instance().Mount().PolarError();
        return std::hypot(e.altitudeArcmin, e.azimuthArcmin);
    }

    void RunCorrection(bc::PolarError e) {
        AsTheRunHandsOver();
        user.Start();
        bc::CorrectMisAlignment(e.ErrorAmplitude, e.ErrorAngle);
        user.Stop();
    }

    // Solves the program attempted so far.
    static int Solves() {
        return static_cast<int>(LogMessages().filter("Plate Solve Attempt at").size());
    }

    ScriptedUser user;
};

}  // namespace bctest
