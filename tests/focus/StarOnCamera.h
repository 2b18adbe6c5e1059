#pragma once
// The fixture of the focus commands that expose the simulated camera: an isolated star in
// view 100 steps outside best focus, the simulated focuser and MaxIm connected, and the main
// window shown with the focus engine installed (100-pixel sub-frames).

#include <QString>
#include <QStringList>
#include <cmath>
#include <string>

#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "focus/FocusEngine.h"
#include "focus/modTargetStar.h"
#include "platform/sim/MaxImSim.h"
#include "tests/focus/FocusFixture.h"
#include "tests/focus/FocusRunWorld.h"

namespace focustest {

class StarOnCameraTest : public FocusWindowTest {
  protected:
    void SetUp() override {
        FocusWindowTest::SetUp();
        sim::RegisterComponents();
    }
    void TearDown() override {
        ResetFocuserLink();
        ResetCameraLink();
        ResetTargetStarMembers();
        sim::ResetObservatory();
        FocusWindowTest::TearDown();
    }
    // The world of worldSetup with MaxIm of that version and the main window filled for
    // 3-second exposures; a later call starts afresh.
    void StartObservatory(const std::string& maxImVersion = "5.24") {
        StartWorld(maxImVersion);
        FillMainWindow(3);
    }
    // The world, the devices connected and the main window shown with the focus engine.
    void StartWorld(const std::string& maxImVersion = "5.24") {
        ResetFocuserLink();
        ResetCameraLink();
        sim::ResetObservatory(focusworld::MakeWorld(worldSetup, curve));
        sim::MaxIm().version = maxImVersion;
        // Seconds for 200000 electrons: 133333 counts at the camera's gain of 1.5.
        secondsFor2e5 = focusworld::PointAtAnIsolatedStar();
        countsPerSecond = 2e5 / 1.5 / secondsFor2e5;
        sim::World::Instance().SetFocuserPosition(worldSetup.bestFocus + 100);
        focusworld::ConnectSimulatedDevices();
        Main().Show();
        InstallFocusEngine(Main());
    }
    void FillMainWindow(double exposureSec) {
        focusworld::RunSetup run;
        run.exposureSec = exposureSec;
        run.subFrameWidth = 100;
        focusworld::FillMainWindow(Main(), curve, run);
    }
    // The minimum flux: the star's counts in the given seconds.
    void MinimumFluxAt(double seconds) {
        iniPutData("Config", "DimStarDetectionMinimumFlux",
                   QString::number(std::lround(countsPerSecond * seconds)), strSystemIniFile);
    }
    // The exposure times the dim-star search logged, in order.
    QStringList NextExposures() const {
        QStringList out;
        for (const QString& line : services.log)
            if (line.contains("Next exposure = ")) out << line.section("Next exposure = ", 1);
        return out;
    }

    focusworld::WorldSetup worldSetup;
    focusworld::VCurve curve;
    double secondsFor2e5 = 0;
    double countsPerSecond = 0;
};

}  // namespace focustest
