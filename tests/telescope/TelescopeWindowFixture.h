/*
 * Gives each telescope-window test a fresh simulated observatory on the test clock. SetUp
 * registers the platform and simulator components, creates the shared ASCOM utility object and
 * names the simulator's telescope in the in-memory settings. TearDown unloads all forms, drops the
 * telescope link and NOVAS state, resets the observatory, cancels pending clock events and
 * scripted dialogs, releases the utility object and clears the globals that tests set by hand.
 * Tests call StoreWorldSite before loading when they need a NOVAS site, then reach the form
 * through Loaded or Window.
 */
#pragma once
// The telescope window on the simulated observatory, in virtual time, with recorded log
// lines and pop-ups and settings in memory.

#include <gtest/gtest.h>

#include "app/frmMain.h"
#include "common/ProgramState.h"
#include "common/modNovas.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusState.h"
#include "platform/ascom/Platform.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "telescope/frmTelescope.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestClock.h"

namespace telescopewindowtest {

class TelescopeWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kvtest::StartTestClock();
        ascom::RegisterPlatform();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::ResetObservatory();
        services.settings["MyTelescopeID"] = sim::kScopeSimProgId;
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        ResetTelescopeLink();
        ResetNovasState();
        sim::ResetObservatory();
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
        objAscomUtil.reset();
        // These globals are set directly by tests, so they are cleared here so that no start
        // token, internal error or hub client carries over into the next test.
        boolAcquireStarAsyncIsStartingToken = false;
        boolInternalError = false;
        lngTelescopeHubClients = 0;
    }
    // The world's own site in the settings, as the Site tab stores it.
    void StoreWorldSite() {
        const sim::Site& site = sim::World::Instance().Config().site;
        const auto text = [](double deg) {
            const QString dms =
                QString::fromStdString(objAscomUtil->DegreesToDMS(deg, " ", " ", ""));
            // The first character of a negative angle's text is its minus sign, and it is
            // replaced, so the stored value always begins with a sign and a space: "- " or "+ "
            // before the degrees.
            return deg < 0 ? "- " + dms.mid(1) : "+ " + dms;
        };
        services.settings["SiteLatitude"] = text(site.latitudeDeg);
        services.settings["SiteLongitude"] = text(site.longitudeDeg);
        services.settings["SiteHeight"] = QString::number(site.elevationM);
    }
    frmTelescope& Window() { return vb::Form<frmTelescope>(); }
    frmTelescope& Loaded() {
        Window().Load();
        return Window();
    }
    // Tests use this driver kind to plant read faults and connect failures in the simulator's
    // telescope.
    static sim::TelescopeDriverKind& Scope() { return sim::TelescopeDriver(sim::kScopeSimProgId); }

    kvtest::FakeServices services;
};

}  // namespace telescopewindowtest
