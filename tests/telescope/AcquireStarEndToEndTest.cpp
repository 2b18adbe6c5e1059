// Star acquisition end to end on the simulated observatory with the real plate-solving
// engine, through the program's own buttons: the telescope connected in the telescope window,
// "Enable" checked (the settings window opens; the centring and the sync chosen; Exit), the
// mount's reported position 8' off, then Acquire Star. The log tells what the program did; the
// world tells where the optical axis truly looked.

#include <QDir>
#include <cmath>
#include <iostream>
#include <optional>

#include "common/modFile_IO.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/modFocusRun.h"
#include "platform/ascom/Platform.h"
#include "platform/vb/Colors.h"
#include "telescope/AcquireStarEntry.h"
#include "telescope/frmAcquireStarSetup.h"
#include "telescope/frmTelescope.h"
#include "tests/focus/StarOnCamera.h"
#include "tests/telescope/AcquireStarWorld.h"
#include "tests/telescope/WorldSite.h"

namespace {

constexpr double kPointingErrorArcmin = 8;
constexpr uint64_t kSeed = 20261215;

class AcquireStarOnTheSky : public focustest::StarOnCameraTest {
  protected:
    void SetUp() override {
        StarOnCameraTest::SetUp();
        ascom::RegisterPlatform();
        boolPinPointUsable = true;
        strImagePath = dir.filePath("Images");
        QDir().mkpath(strImagePath);
    }
    void TearDown() override {
        Main().cmdExpose2->OnClick([] { cmdExpose2_Click(); });
        StarOnCameraTest::TearDown();
        ResetTelescopeLink();
        ResetNovasState();
        ResetImagingSoftwareSettings();
        acquirestar::ResetOutcome();
        boolPinPointUsable = false;
        strImagePath.clear();
    }
    // A fresh world, its devices connected, the main window filled for it and the settings
    // as a user who chose the telescope earlier left them; the telescope window shown and
    // its Connect pressed.
    void Start() {
        ResetFocuserLink();
        ResetCameraLink();
        ResetTelescopeLink();
        services.settings.clear();
        services.log.clear();
        acquirestar::ResetOutcome();
        const sim::WorldConfig config = acquireworld::MakeWorld(kSeed, curve);
        sim::ResetObservatory(config);
        acquireworld::UseMountOfDate();
        field = acquireworld::RandomField(kSeed);
        const bool in = acquireworld::DefocusFromSeed(kSeed, config.focus.bestFocusSteps);
        focusworld::ConnectSimulatedDevices();
        services.settings["MyTelescopeID"] = sim::kScopeSimProgId;
        telescopetest::UseWorldSite(services);
        vb::Form<frmAcquireStarSetup>();  // the program makes it at its start
        Main().Show();
        InstallFocusEngine(Main());
        acquirestar::InstallAcquireStar(Main());
        acquireworld::FillMainWindow(Main(), curve, in);
        Main().chkAcquireEnable->SetEnabled(true);
        Main().chkAcquireEnable->SetValue(vb::vbUnchecked);
        Telescope().Show();
        Telescope().cmdConnectTelescope->Press();
        ASSERT_TRUE(TelescopeIsConnected());
    }
    // "Enable" checked: the settings window opens at the first enabling; the centring and
    // the sync chosen there, then Exit.
    void Enable(int centring, bool sync) {
        std::function<void()> choose = [&, centring, sync] {
            frmAcquireStarSetup& setup = vb::Form<frmAcquireStarSetup>();
            if (!setup.isVisible()) {
                vb::Clock::Instance().CallAfter(500, choose);
                return;
            }
            setup.optCenterStar[centring]->SetValue(true);
            setup.chkAllowSync->SetValue(sync ? vb::vbChecked : vb::vbUnchecked);
            setup.mnuFiles->Click();
        };
        vb::Clock::Instance().CallAfter(500, choose);
        Main().chkAcquireEnable->SetValue(vb::vbChecked);
        EXPECT_FALSE(vb::Form<frmAcquireStarSetup>().isVisible());
        EXPECT_EQ(services.settings.value("AcquireCenterStarMethod"), QString::number(centring));
        EXPECT_EQ(services.settings.value("AcquireAllowSyncEnable"), sync ? "1" : "0");
        EXPECT_TRUE(Main().cmdAcquireStar->Enabled());
    }
    // The calibration trained on a lone star near the start field.
    void Train() {
        ASSERT_TRUE(acquireworld::PointAtALoneStarNear(field));
        Telescope().cmdStartCalibrationTraining->Press();
        ASSERT_TRUE(services.log.contains("Telescope Calibration Training Complete"));
    }
    // Acquire Star pressed with the reported position 8' off; notes the axis and target 1's
    // catalogue star when the first focus run began.
    void Acquire() {
        acquireworld::PointWithError(field, kPointingErrorArcmin, kSeed);
        Main().cmdExpose2->OnClick([this] {
            // Still busy and stoppable after the centring, whose Find gave the buttons back.
            EXPECT_EQ(Main().cmdAcquireStar->BackColor(), vb::kBusyColor);
            EXPECT_TRUE(acquirestar::AcquireStarRunning());
            EXPECT_TRUE(Main().cmdStop->Enabled());
            EXPECT_TRUE(Main().cmdPause->Enabled());
            EXPECT_FALSE(Main().cmdFindStar->Enabled());
            EXPECT_FALSE(Main().cmdExpose2->Enabled());
            // The main window as the user sees it during a run, written to KV_SCREENSHOT_DIR
            // when that is set.
            const QString pictures = qEnvironmentVariable("KV_SCREENSHOT_DIR");
            if (!pictures.isEmpty() && !atFocusStart)
                Main().grab().save(QDir(pictures).filePath(picture));
            if (!atFocusStart) {
                const std::optional<sim::CatalogStar> star = acquireworld::CatalogueStarOf(
                    services.settings.value("AcquireTgtStar_1RA").toDouble(),
                    services.settings.value("AcquireTgtStar_1DEC").toDouble(),
                    services.settings.value("AcquireTgtStar_1Mag").toDouble());
                EXPECT_TRUE(star.has_value());
                const acquireworld::SkyPlace axis = acquireworld::TrueAxis();
                if (star)
                    atFocusStart = acquireworld::TrueAngleArcsec(star->raDeg / 15, star->decDeg,
                                                                 axis.raHours, axis.decDeg);
            }
            cmdExpose2_Click();
        });
        atFocusStart.reset();
        start = acquireworld::TrueAxis();
        services.log.clear();
        Main().cmdAcquireStar->Press();
    }
    double ReturnOffsetArcsec() const {
        const acquireworld::SkyPlace end = acquireworld::TrueAxis();
        return acquireworld::TrueAngleArcsec(start.raHours, start.decDeg, end.raHours, end.decDeg);
    }
    // Lines that begin with the text, in order.
    QStringList Starting(const QString& text) const {
        QStringList out;
        for (const QString& line : services.log)
            if (line.startsWith(text)) out << line;
        return out;
    }
    // The "Using ... mag star at ..." lines of the targets taken.
    QStringList TargetLines() const {
        QStringList out;
        for (const QString& line : Starting("Using "))
            if (line.contains(" mag star at ")) out << line;
        return out;
    }
    // Index of the first line that begins with the text, or -1.
    int At(const QString& text) const {
        for (int i = 0; i < services.log.size(); ++i)
            if (services.log[i].startsWith(text)) return i;
        return -1;
    }
    static frmTelescope& Telescope() { return vb::Form<frmTelescope>(); }

    acquireworld::SkyPlace field, start;
    std::optional<double> atFocusStart;
    QString picture;  // the file name of the picture during the run
};

TEST_F(AcquireStarOnTheSky, TheStarIsCentredFocusedAndTheTelescopeSlewsBack) {
    struct Case {
        const char* name;
        int centring;  // 1 "Auto", 2 "PinPoint"
        bool sync;
        const char* picture;
    };
    for (const Case& c :
         {Case{"PinPoint centring and sync", 2, true, "acquire-star-running.png"},
          Case{"PinPoint centring without sync", 2, false, "acquire-star-running-unsynced.png"},
          Case{"Auto centring and sync after a training", 1, true,
               "acquire-star-running-auto.png"}}) {
        SCOPED_TRACE(c.name);
        picture = c.picture;
        Start();
        if (c.centring == 1) Train();
        Enable(c.centring, c.sync);
        Acquire();
        const acquirestar::Outcome outcome = acquirestar::LastOutcome();
        EXPECT_EQ(outcome.end, acquirestar::End::Completed);
        EXPECT_FALSE(outcome.internalError);
        EXPECT_EQ(Main().cmdAcquireStar->BackColor(), vb::vbButtonFace);

        // The log: the start solved (and synced), the targets, the slew, the centring, the
        // focus run, the return slew and the end, in that order.
        const int solved = At("** Plate solved **");
        const int identified = At("Identified target stars:");
        const QStringList targets = TargetLines();
        const int using1 = targets.isEmpty() ? -1 : int(services.log.indexOf(targets.first()));
        const int slewing = At("Slewing ");
        const int focused = At("Focusing Completed");
        const int back = At("Performing return slew of ");
        const int done = At("AcquireStar completed");
        EXPECT_GE(solved, 0);
        EXPECT_EQ(At("Initial telescope position not plate solved!"), -1);
        EXPECT_EQ(Starting("Sync Telescope to RA = ").size(), c.sync ? 1 : 0);
        EXPECT_LT(solved, identified);
        EXPECT_LT(identified, using1);
        EXPECT_LT(using1, slewing);
        EXPECT_TRUE(services.log.value(slewing).endsWith(" degrees to target star"));
        EXPECT_LT(slewing, focused);
        if (c.centring == 2) {
            EXPECT_GT(At("Using plate solve to center star"), slewing);
            const QStringList errors = Starting("Current pointing error = ");
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_LE(errors.last().section("= ", 1).section(" ", 0, 0).toDouble(), 1);
        } else {
            EXPECT_EQ(At("Using plate solve to center star"), -1);
            EXPECT_GT(At("Starting Star Centering"), slewing);
        }
        EXPECT_LT(focused, back);
        EXPECT_LT(back, done);
        EXPECT_EQ(targets.size(), 1);  // target 1 focused at the first try

        // The world: the axis on target 1 when its focus run began, and back at the start;
        // unsynced, the mount still carries its error and lands that far off.
        ASSERT_TRUE(atFocusStart.has_value());
        EXPECT_LE(*atFocusStart, 60);
        if (c.sync)
            EXPECT_LE(ReturnOffsetArcsec(), 60);
        else
            EXPECT_NEAR(ReturnOffsetArcsec(), kPointingErrorArcmin * 60, 60);
        if (HasFailure()) std::cerr << services.log.join("\n").toStdString() << "\n";
        Telescope().Unload();
    }
}

}  // namespace
