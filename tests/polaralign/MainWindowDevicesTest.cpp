// The main window's ties to the devices and the maths: the Telescope button, the site
// fields, and the polar-error computation with its flag and log lines.

#include <gtest/gtest.h>

#include <QApplication>

#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/vb/FormInstance.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmTelescope.h"
#include "polaralign/modComponentsTelescope.h"
#include "tests/polaralign/BrindlecourtFixture.h"
#include "tests/polaralign/PerfectPlates.h"

namespace {

namespace bc = brindlecourt;

class MainWindowDevices : public bctest::BrindlecourtTest {
  protected:
    // Each case starts with the simulator platform registered and the simulated observatory placed
    // at latitude 47.5 and longitude -122.25; those values come back in the site-field case.
    void SetUp() override {
        BrindlecourtTest::SetUp();
        bctest::InstallAscomPlatform();
        sim::RegisterComponents();
        sim::WorldConfig c;
        c.site = {47.5, -122.25, 100};
        sim::ResetObservatory(c);
        Main().Show();
    }
    void TearDown() override {
        // Called without a configuration, so the next case does not inherit this site.
        sim::ResetObservatory();
        BrindlecourtTest::TearDown();
    }
    static bc::frmMain& Main() { return vb::Form<bc::frmMain>(); }
    static void Save(QWidget& w, const QString& name) {
        w.grab().save(QString::fromStdString(::testing::TempDir()) + name);
    }
};

TEST_F(MainWindowDevices, TheTelescopeButtonShowsTheWindowOnTopAndConnects) {
    bc::SaveMainSetting("MyTelescopeID", bc::kSimulatorTelescopeProgId);  // the user's choice
    // With a choice stored, the button loads the telescope window on top and connects that
    // choice's driver.
    Main().cmdTelescope->SetValue(true);
    auto& window = vb::Form<bc::frmTelescope>();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(TelescopeIsConnected());
    EXPECT_TRUE(bc::boolSimulatorTelescope);
    EXPECT_TRUE(window.txtTelescopeName->Text().startsWith("Tarnwell"));
    // The status text is read after 1.5 s of fixture clock, one polling tick.
    AdvanceMs(1500);  // a polling tick
    EXPECT_EQ(window.txtTelescopeSelectionStatus->Text(), " Connected");
    Save(window, "bc_telescope_window_tarnwell.png");

    // Pressed again while connected: the window comes up, nothing is connected again.
    const auto driver = objTelescopeDriver;
    // The driver object is kept to show the second press reuses it; hiding the window first shows
    // that the press brings it back.
    window.Hide();
    Main().cmdTelescope->SetValue(true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(objTelescopeDriver, driver);
}

TEST_F(MainWindowDevices, TheSiteFrameTakesTheTelescopesSiteAndStoresWhatTheUserLeaves) {
    strTelescopeProgID = sim::kScopeSimProgId;
    bc::LoadTelescope();
    ASSERT_TRUE(TelescopeIsConnected());
    Main().SSTab1->setCurrentIndex(bc::frmMain::kSetupTab);
    Main().chkUseTelescopeLocation->SetValue(1);
    // 47.5° is 47° 30′ 00″ and -122.25° is -122° 15′ 00″; the decimal latitude is stored under
    // SiteLatitude as well.
    EXPECT_EQ(Main().txtSiteLat->Text(), "47d 30m 00s");
    EXPECT_EQ(Main().txtSiteLong->Text(), "-122d 15m 00s");
    EXPECT_EQ(bc::GetMainSetting("SiteLatitude", ""), "47.5");
    Save(Main(), "bc_setup_tab_site.png");

    // The user types a site and leaves the field: both fields are stored.
    Main().chkUseTelescopeLocation->SetValue(0);
    // The main window is made active so the focus change below reaches the latitude field as a
    // real leave.
    QApplication::setActiveWindow(&Main());
    Main().txtSiteLat->setFocus();
    Main().txtSiteLat->SetText("-33d 52m 03s");
    Main().txtSiteLong->SetText("151d 12m");
    Main().txtSiteLong->setFocus();  // leaving the latitude
    // -33° 52′ 03″ is -(33 + 52/60 + 3/3600) = -33.8675, and 151° 12′ is 151.2; leaving the
    // latitude field alone stores the longitude too.
    EXPECT_EQ(bc::GetMainSetting("SiteLatitude", "").toDouble(), -33.8675);
    EXPECT_EQ(bc::GetMainSetting("SiteLongitude", "").toDouble(), 151.2);
}

TEST_F(MainWindowDevices, CalcPolarErrorSetsTheFlagAndLogsTheComputation) {
    auto& w = sim::World::Instance();
    // The injected error, compared below in arcminutes against the computed degrees × 60.
    w.Mount().SetPolarError({20, -10});
    bctest::PerfectRun run = bctest::PerfectPlates(50, -1, 30);
    const bc::ObservingSite site = bctest::SiteOfWorld();

    // Set beforehand so the next check shows that a good solution clears it.
    Main().boolBadSolution = true;
    bc::PolarError e = Main().CalcPolarError(run.plates, run.scopeDecDeg, site);
    EXPECT_FALSE(Main().boolBadSolution);
    EXPECT_NEAR(e.altitudeErrorDeg * 60, 20, 0.5);
    EXPECT_NEAR(e.azimuthErrorDeg * 60, -10, 0.5);
    QStringList log = LogMessages();
    // A good solution logs exactly two lines, "A = …" followed by "Gamma = …".
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("A = ")) << log[0].toStdString();
    EXPECT_TRUE(log[1].startsWith("Gamma = ")) << log[1].toStdString();

    // Three plates at one hour angle: a bad solution that says why.
    bc::strLogText.clear();
    // The log is cleared first so the next LogMessages holds only this computation's lines; all
    // three plates, copied from the first, share one hour angle.
    run.plates[1] = run.plates[2] = run.plates[0];
    e = Main().CalcPolarError(run.plates, run.scopeDecDeg, site);
    EXPECT_TRUE(Main().boolBadSolution);
    // A bad solution returns a zero amplitude and logs one line that carries the
    // HourAnglesTooClose reason text.
    EXPECT_EQ(e.ErrorAmplitude, 0);
    log = LogMessages();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(
        QString::fromStdString(bc::PolarErrorReasonText(bc::PolarErrorReason::HourAnglesTooClose))))
        << log[0].toStdString();
}

}  // namespace
