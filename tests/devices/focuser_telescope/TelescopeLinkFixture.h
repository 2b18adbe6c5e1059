#pragma once
// What the telescope link's tests share: the simulated observatory on virtual time, recorded
// log lines and pop-ups, and a stand-in of the telescope window's controls that the link
// writes and reads by name.

#include <gtest/gtest.h>

#include <QStringList>

#include "common/ProgramState.h"
#include "common/modNovas.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/VbForm.h"
#include "starmeasure/core/modHFR.h"
#include "tests/support/FakeServices.h"

// gtest uses these overloads to print QString values quoted and QStringList values joined by " | "
// in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "{" << list.join(" | ").toStdString() << "}";
}

namespace telescopetest {

class TelescopeWindowStandIn : public vb::VbForm {
  public:
    TelescopeWindowStandIn() : vb::VbForm("frmTelescope") {
        // The control names must match those the link looks up. The buttons are kept in a list so
        // tests can check that all of them are on or off together.
        for (const char* name :
             {"txtTelescopeName", "txtRA", "txtDec", "txtLMHA", "txtLST", "txtAlt", "txtAz",
              "txtTelescopeSelectionStatus", "txtSlewDeadBandX", "txtSlewDeadBandY"})
            new vb::VbTextBox(this, name);
        for (const char* name :
             {"cmdEast", "cmdNorth", "cmdSouth", "cmdWest", "cmdSlewToCenterStar",
              "cmdStartCalibrationTraining", "cmdPark", "cmdUnPark"})
            buttons << new vb::VbCommandButton(this, name, name);
    }
    vb::VbTextBox* Box(const char* name) { return vb::FindControl<vb::VbTextBox>(this, name); }
    QList<vb::VbCommandButton*> buttons;
};

// Pointing at 5.9 h and 22° gives the real values that PositionReadingsAreReReadWhileOutOfRange
// expects from the mount.
inline sim::WorldConfig TestWorld() {
    sim::WorldConfig c;
    c.seed = 20260314;
    c.camera.widthPx = 400;
    c.camera.heightPx = 300;
    c.pointingRaHours = 5.9;
    c.pointingDecDeg = 22.0;
    return c;
}

class TelescopeLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ascom::RegisterPlatform();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::ResetObservatory(TestWorld());
        strTelescopeProgID = sim::kScopeSimProgId;
        window = std::make_unique<TelescopeWindowStandIn>();
        window->Box("txtSlewDeadBandX")->SetText("5");
        window->Box("txtSlewDeadBandY")->SetText("5");
    }
    void TearDown() override {
        ResetTelescopeLink();
        window.reset();
        vb::Forms::UnloadAll();
        sim::ResetObservatory();
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
        objAscomUtil.reset();
        ResetNovasState();
        sngHFR = 0;
        sngStarXCenter = sngStarYCenter = 0;
    }

    // Asserts that the link is up, then clears the log and pop-ups, so a test sees only what
    // follows the connection.
    void Connect(const char* progId = sim::kScopeSimProgId) {
        strTelescopeProgID = progId;
        LoadTelescope();
        ASSERT_TRUE(TelescopeIsConnected());
        services.log.clear();
        services.popups.clear();
    }
    // The simulated world's site as the program's site (objNovasSite), as the telescope
    // window makes it from the site settings.
    void UseWorldSite() {
        const sim::Site& site = sim::World::Instance().Config().site;
        // Latitude and longitude are stored in space-separated DMS form and the height as a plain
        // number. CreateNovasSite must accept them.
        services.settings["SiteLatitude"] =
            QString::fromStdString(objAscomUtil->DegreesToDMS(site.latitudeDeg, " ", " ", ""));
        services.settings["SiteLongitude"] =
            QString::fromStdString(objAscomUtil->DegreesToDMS(site.longitudeDeg, " ", " ", ""));
        services.settings["SiteHeight"] = QString::number(site.elevationM);
        ASSERT_TRUE(CreateNovasSite(objNovasSite));
    }
    static sim::TelescopeDriverKind& Scope() { return sim::TelescopeDriver(sim::kScopeSimProgId); }
    static double NowSeconds() { return vb::Clock::Instance().NowMs() / 1000; }
    void StopAfter(double seconds) {
        // The stop request goes on the virtual clock, so a loop that checks services.stop sees it
        // once that much virtual time has passed.
        vb::Clock::Instance().CallAfter(seconds * 1000, [this] { services.stop = true; });
    }
    // Counts exact matches of a whole log line.
    int LogCount(const QString& line) const { return int(services.log.count(line)); }

    kvtest::FakeServices services;
    std::unique_ptr<TelescopeWindowStandIn> window;
};

}  // namespace telescopetest
