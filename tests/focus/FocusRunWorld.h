#pragma once
// The simulated observatory set up for focus runs, shared by the focus engine's tests and
// the focus-run benchmark: a world whose optics give the V-curve asked for, the telescope on
// an isolated bright star, the simulated focuser and MaxIm connected, and the main window
// holding a System whose V-curve figures match the optics.

#include <QString>
#include <cmath>
#include <string>

#include "app/frmMain.h"
#include "common/ProgramState.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/core/CreateObject.h"

namespace focusworld {

struct WorldSetup {
    uint64_t seed = 20260314;
    double focalRatio = 2000.0 / 254.0;
    // HFD per step on the two sides; NaN: the optics' own (left negative).
    double slopeLeft = NAN;
    double slopeRight = NAN;
    double bestFocus = 5000;
    double backlash = 30;
    // Seeing disc (HFD, pixels) and its frame-to-frame variation (fraction, rms).
    double seeingPx = 2.7;
    double seeingJitter = 0.08;
    // The focuser's travel centred on the best focus, as the observatory's own focuser is
    // (5000 in 10000): the world of simulation mode, where the program puts a connected
    // focuser's simulated best focus at the centre of its travel and drives the focuser
    // there, while the real star it still measures in every image must be in focus about
    // there. Otherwise the travel leaves 2000 steps beyond the focus runs' farthest starts.
    bool travelCentredOnFocus = false;
};

// The sensor and optics every world shares: 1536 x 1024 pixels of 9 um at 2000 mm.
inline constexpr double kFocalLengthMm = 2000;
inline constexpr double kPixelUm = 9;
inline constexpr double kArcsecPerRad = 206264.806;

struct VCurve {
    double leftSlope = 0, rightSlope = 0, pid = 0;  // HFD per step; steps
    double stepSizeUm = 5;
    double hfd0Px = 0;
};

// The world for a worldSetup, and the V-curve its optics have.
inline sim::WorldConfig MakeWorld(const WorldSetup& worldSetup, VCurve& curve) {
    sim::WorldConfig c;
    c.seed = worldSetup.seed;
    c.optics.focalLengthMm = kFocalLengthMm;
    c.optics.apertureMm = kFocalLengthMm / worldSetup.focalRatio;
    c.camera.pixelSizeUm = kPixelUm;
    c.focus.bestFocusSteps = worldSetup.bestFocus;
    c.focus.bestFocusStepsPerDegC = 0;  // the best focus stays put during a run
    c.startTempC = c.focus.referenceTempC;
    c.tempDriftCPerHour = 0;
    c.focus.seeingFwhmArcsec =
        worldSetup.seeingPx * kPixelUm * 1e-3 / kFocalLengthMm * kArcsecPerRad;
    c.focus.seeingJitter = worldSetup.seeingJitter;
    c.focuser.backlashSteps = worldSetup.backlash;
    c.focuser.maxStep = 2 * worldSetup.bestFocus + (worldSetup.travelCentredOnFocus ? 0 : 4000);
    if (!std::isnan(worldSetup.slopeLeft) && !std::isnan(worldSetup.slopeRight)) {
        // Slopes asked for: the step size and the asymmetry that give them.
        sim::FocusParams unit = c.focus;
        unit.stepSizeUm = 1;
        unit.slopeAsymmetry = 0;
        const double perUm = sim::FocusModel(unit, c.optics, kPixelUm).OuterSlopePxPerStep();
        const double s = (std::fabs(worldSetup.slopeLeft) + worldSetup.slopeRight) / 2;
        c.focus.stepSizeUm = s / perUm;
        c.focus.slopeAsymmetry =
            (worldSetup.slopeRight - std::fabs(worldSetup.slopeLeft)) / (2 * s);
    }
    const sim::FocusModel model(c.focus, c.optics, kPixelUm);
    curve.leftSlope = -model.InnerSlopePxPerStep();
    curve.rightSlope = model.OuterSlopePxPerStep();
    curve.stepSizeUm = c.focus.stepSizeUm;
    curve.hfd0Px = model.Hfd0Px();
    return c;
}

// The PID of lines through the hyperbola's branches where they reach hfd, with the
// asymptotes' slopes: what a V-curve run fitting lines near that HFD would learn.
inline double PidAt(const VCurve& curve, double hfd) {
    const double lift = hfd - std::sqrt(hfd * hfd - curve.hfd0Px * curve.hfd0Px);
    return lift * (1 / std::fabs(curve.leftSlope) + 1 / curve.rightSlope);
}

// The critical focus zone in focuser steps: 4.88 x 0.55 um x F^2.
inline double CriticalFocusZoneSteps(const WorldSetup& worldSetup, const VCurve& curve) {
    return 4.88 * 0.55 * worldSetup.focalRatio * worldSetup.focalRatio / curve.stepSizeUm;
}

// Points the telescope at a star of magnitude 8 to 10 with no star within 2.5 magnitudes of
// it nearby; answers the exposure (seconds) that gives it about 200000 electrons.
inline double PointAtAnIsolatedStar() {
    sim::World& world = sim::World::Instance();
    const sim::StarCatalog& sky = world.Sky();
    for (double dec : {22.0, 35.0, 50.0, 10.0}) {
        for (const sim::CatalogStar& star : sky.Cone(90, dec, 4, 10, 8)) {
            if (sky.Cone(star.raDeg, star.decDeg, 0.15, star.mag + 2.5).size() != 1) continue;
            world.SetPointing(star.raDeg / 15, star.decDeg);
            return 2e5 / (world.Mag0EPerSec() * std::pow(10.0, -0.4 * star.mag));
        }
    }
    return 1;
}

// The simulated focuser (of that identifier) and MaxIm connected as their connections would.
inline void ConnectSimulatedDevices(const char* focuserProgId = sim::kFocusSimProgId) {
    strFocuserProgID = focuserProgId;
    auto focuser = vb::CreateObject<ascom::IFocuser>(focuserProgId);
    focuser->SetLink(true);
    objFocuserDriver = focuser;
    boolFocuserConnected = true;
    strImagingSoftware = kMaxIm;
    objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
    objMaxImApplication =
        vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
    objMaxImCamera->SetLinkEnabled(true);
    vb::Clock::Instance().Advance(2000);
}

// The main window's focusing fields for a run on this world.
struct RunSetup {
    double exposureSec = 1;
    double nearFocusHFD = 12;
    int samples = 5;
    int subFrameWidth = 60;
    bool in = true;
    int startOption = 0;  // 0 current position, 1 position, 2 HFD
    QString startPosition;
    QString startHFD = "40";
    QString bestFocus;
};

inline void FillMainWindow(frmMain& m, const VCurve& curve, const RunSetup& run) {
    m.txtSystemName->SetText("BenchSystem");
    m.txtExposure->SetText(QString::number(run.exposureSec, 'f', 2));
    m.txtSubFrameWidth->SetText(QString::number(run.subFrameWidth));
    m.txtBestFocusSamplesLimit->SetText(QString::number(run.samples));
    m.txtNearFocusHFD->SetText(QString::number(run.nearFocusHFD));
    m.txtLeftSlope->SetText(QString::number(curve.leftSlope, 'f', 6));
    m.txtRightSlope->SetText(QString::number(curve.rightSlope, 'f', 6));
    m.txtPosInt->SetText(QString::number(PidAt(curve, run.nearFocusHFD), 'f', 2));
    m.txtMsgDisplayTime->SetText("2");
    m.txtBestFocus->SetText(run.bestFocus);
    m.txtInitFocusPosition->SetText(run.startPosition);
    m.txtInitialFocusHFD->SetText(run.startHFD);
    (run.in ? m.optIn : m.optOut)->SetValue(true);
    m.optStart[run.startOption]->SetValue(true);
    m.txtSettleTime->SetText("0");
    if (m.cmbTgtStarBin->ListCount() == 0)
        for (const char* bin : {"1", "2", "3", "4"}) m.cmbTgtStarBin->AddItem(bin);
    m.cmbTgtStarBin->SetText("1");
}

}  // namespace focusworld
