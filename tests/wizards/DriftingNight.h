#pragma once
// A night on the simulated observatory whose best focus drifts with a falling temperature:
// the focus runs' world (tests/focus/FocusRunWorld.h) with a drift per degree and a
// temperature rate, the telescope on an isolated star, a simulated focuser and MaxIm
// connected and the main window filled for focus runs from the current position. Shared by
// the guided procedures' walks and the focus-drift benchmark.

#include <cmath>
#include <string>

#include "devices/focuser_telescope/FocuserTemperature.h"
#include "platform/sim/FocuserSim.h"
#include "platform/vb/FormInstance.h"
#include "tests/focus/FocusRunWorld.h"

namespace driftnight {

struct NightSetup {
    focusworld::WorldSetup world;
    double driftStepsPerDegree = -12;  // the best focus's move per degree
    double temperatureRate = -0.8;     // degrees per hour
    std::string focuserProgId = sim::kFocusSimProgId;
};

struct Night {
    focusworld::VCurve curve;
    double exposureSec = 1;
    double cfzSteps = 0;
};

// The true best focus (steps) at the temperature now.
inline double TrueBestFocus() {
    sim::World& w = sim::World::Instance();
    return w.Focus().BestFocus(w.TemperatureC());
}

// Starts the world afresh at the clock's present time with the focuser at the true best focus,
// connects the devices and fills the main window.
inline Night StartNight(const NightSetup& setup) {
    Night night;
    sim::WorldConfig config = focusworld::MakeWorld(setup.world, night.curve);
    config.focus.bestFocusStepsPerDegC = setup.driftStepsPerDegree;
    config.tempDriftCPerHour = setup.temperatureRate;
    sim::ResetObservatory(config);
    night.cfzSteps = focusworld::CriticalFocusZoneSteps(setup.world, night.curve);
    night.exposureSec = std::max(0.1, std::round(focusworld::PointAtAnIsolatedStar() * 100) / 100);
    sim::World::Instance().SetFocuserPosition(std::round(TrueBestFocus()));

    focusworld::ConnectSimulatedDevices(setup.focuserProgId.c_str());
    GetFocuserTemperature();

    focusworld::RunSetup run;
    run.exposureSec = night.exposureSec;
    run.startOption = 0;  // the guided procedures focus from the current position
    run.bestFocus = QString::number(std::lround(TrueBestFocus()));
    frmMain& m = vb::Form<frmMain>();
    focusworld::FillMainWindow(m, night.curve, run);
    return night;
}

}  // namespace driftnight
