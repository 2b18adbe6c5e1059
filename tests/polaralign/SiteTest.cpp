// The observing site on the main window: shown from the store at start-up, stored when the
// user leaves a field, taken from the telescope when the box asks for it.

#include <gtest/gtest.h>

#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Dialogs.h"
#include "polaralign/frmMainSite.h"
#include "polaralign/modComponentsTelescope.h"
#include "tests/polaralign/BrindlecourtFixture.h"

namespace {

namespace bc = brindlecourt;

// The main window's site frame.
class SiteFrame : public vb::VbForm {
  public:
    // The three controls carry the main window's names and are created before ConnectSiteHandlers
    // is called on this form.
    SiteFrame() : vb::VbForm("frmMain") {
        txtSiteLat = new vb::VbTextBox(this, "txtSiteLat");
        txtSiteLong = new vb::VbTextBox(this, "txtSiteLong");
        chkUseTelescopeLocation =
            new vb::VbCheckBox(this, "chkUseTelescopeLocation", "Use telescope");
        bc::ConnectSiteHandlers(*this);
    }
    vb::VbTextBox* txtSiteLat;
    vb::VbTextBox* txtSiteLong;
    vb::VbCheckBox* chkUseTelescopeLocation;
};

class Site : public bctest::BrindlecourtTest {
  protected:
    // Registers the ASCOM helpers and the simulated components, then creates objAscomUtil. The
    // simulated site is latitude 47.5 and longitude −122.25, which the tests expect back from the
    // telescope.
    void SetUp() override {
        BrindlecourtTest::SetUp();
        ascom::RegisterUtil();
        ascom::RegisterProfile();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::WorldConfig c;
        c.site = {47.5, -122.25, 100};
        sim::ResetObservatory(c);
        frame = std::make_unique<SiteFrame>();
    }
    // The frame is destroyed before the observatory is reset, the reverse of SetUp.
    void TearDown() override {
        frame.reset();
        sim::ResetObservatory();
        BrindlecourtTest::TearDown();
    }
    // A failing ASSERT_TRUE here returns from this helper only; the test body still goes on.
    void ConnectSimulatedTelescope() {
        strTelescopeProgID = sim::kScopeSimProgId;
        bc::LoadTelescope();
        ASSERT_TRUE(TelescopeIsConnected());
    }
    // With an empty default, reading an absent Main value also stores it as empty, so this check
    // writes to the store.
    static QString Stored(const char* key) { return bc::GetMainSetting(key, ""); }

    std::unique_ptr<SiteFrame> frame;
};

// With a connected telescope, checking the box shows the telescope's site as whole-second d/m/s
// text. It stores decimal degrees and "True", after which CheckSite succeeds.
TEST_F(Site, TheTelescopesSiteIsTakenAndStored) {
    ConnectSimulatedTelescope();
    frame->chkUseTelescopeLocation->SetValue(1);
    EXPECT_EQ(frame->txtSiteLat->Text(), "47d 30m 00s");
    EXPECT_EQ(frame->txtSiteLong->Text(), "-122d 15m 00s");
    EXPECT_EQ(Stored("SiteLatitude"), "47.5");
    EXPECT_EQ(Stored("SiteLongitude"), "-122.25");
    EXPECT_EQ(Stored("UseTelescopeSiteLocation"), "True");
    EXPECT_TRUE(bc::CheckSite());

    // Unchecking stores only the choice.
    frame->chkUseTelescopeLocation->SetValue(0);
    EXPECT_EQ(Stored("UseTelescopeSiteLocation"), "False");
    EXPECT_EQ(Stored("SiteLatitude"), "47.5");
    EXPECT_EQ(frame->txtSiteLat->Text(), "47d 30m 00.0s") << "as CheckSite showed it";
}

// With no telescope connected, checking the box reverts it to 0 and disables it; "False" is stored
// and CheckSite fails.
TEST_F(Site, ATelescopeWithoutASiteUnchecksAndDisablesTheBox) {
    frame->chkUseTelescopeLocation->SetValue(1);
    EXPECT_EQ(frame->chkUseTelescopeLocation->Value(), 0);
    EXPECT_FALSE(frame->chkUseTelescopeLocation->Enabled());
    EXPECT_EQ(Stored("UseTelescopeSiteLocation"), "False");
    EXPECT_FALSE(bc::CheckSite());
}

// CheckSite reads both stored values, accepting a decimal comma. −33.8675 gives 52.05 minutes,
// which is 52m 03.0s. A blank or non-numeric latitude shows nothing and logs the site error. A
// missing longitude still shows the latitude.
TEST_F(Site, CheckSiteShowsTheStoredSiteOrSaysWhatIsMissing) {
    struct Case {
        const char* name;
        QString lat, lon;
        bool ok;
        QString latText, lonText;
    };
    const Case cases[] = {
        {"both stored", "-33.8675", "151.2", true, "-33d 52m 03.0s", "151d 12m 00.0s"},
        {"a decimal comma", "12,5", "8", true, "12d 30m 00.0s", "08d 00m 00.0s"},
        {"blank latitude", "   ", "151.2", false, "", ""},
        {"no longitude: the latitude is shown all the same", "10", "", false, "10d 00m 00.0s", ""},
        {"not a number", "north", "3", false, "", ""},
    };
    for (const auto& c : cases) {
        // The fields and the log are cleared each time, so every case is judged only on what
        // CheckSite did for it.
        frame->txtSiteLat->SetText("");
        frame->txtSiteLong->SetText("");
        bc::strLogText.clear();
        bc::SaveMainSetting("SiteLatitude", c.lat);
        bc::SaveMainSetting("SiteLongitude", c.lon);
        EXPECT_EQ(bc::CheckSite(), c.ok) << c.name;
        EXPECT_EQ(frame->txtSiteLat->Text(), c.latText) << c.name;
        EXPECT_EQ(frame->txtSiteLong->Text(), c.lonText) << c.name;
        if (!c.ok) {
            EXPECT_EQ(LogMessages().last(),
                      "Error setting site position, check observer site entry for errors!")
                << c.name;
        }
    }
    // An empty latitude makes the first log line read " error:  (0)".
    bc::strLogText.clear();
    bc::SaveMainSetting("SiteLatitude", "");
    EXPECT_FALSE(bc::CheckSite());
    EXPECT_EQ(LogMessages().first(), " error:  (0)");
}

// Leaving the longitude field stores both fields as decimal degrees, and no dialog is shown.
TEST_F(Site, LeavingAFieldStoresBothAndRefusesWhatIsNoAngle) {
    frame->txtSiteLat->SetText("-33d 52m 03.0s");
    frame->txtSiteLong->SetText("151d 12m 00.0s");
    bc::txtSiteLong_LostFocus();
    EXPECT_EQ(Stored("SiteLatitude").toDouble(), -33.8675);
    EXPECT_EQ(Stored("SiteLongitude").toDouble(), 151.2);
    EXPECT_TRUE(vb::DialogScript::Shown().empty());

    struct Case {
        const char* name;
        QString lat, lon;
        const char* field;  // the one refused
    };
    // Each refused case shows one dialog whose prompt starts with the refused field's name. That
    // field keeps its earlier stored value, while the other, valid field is still stored. For
    // example, a latitude of 95 leaves "1" stored and stores the longitude "10".
    const Case refused[] = {
        {"latitude beyond the pole", "95", "10", "Site latitude"},
        {"longitude beyond 180", "10", "190d 00m", "Site longitude"},
        {"not an angle", "forty", "10", "Site latitude"},
        {"empty", "", "10", "Site latitude"},
    };
    // Stored values and the dialog record are reset before every case, so the old values "1" and
    // "2" are known.
    for (const auto& c : refused) {
        bc::SaveMainSetting("SiteLatitude", "1");
        bc::SaveMainSetting("SiteLongitude", "2");
        vb::DialogScript::Reset();
        frame->txtSiteLat->SetText(c.lat);
        frame->txtSiteLong->SetText(c.lon);
        bc::txtSiteLat_LostFocus();
        ASSERT_EQ(vb::DialogScript::Shown().size(), 1u) << c.name;
        EXPECT_TRUE(vb::DialogScript::Shown()[0].prompt.startsWith(c.field))
            << vb::DialogScript::Shown()[0].prompt.toStdString();
        const bool latRefused = QString(c.field) == "Site latitude";
        EXPECT_EQ(Stored("SiteLatitude"), latRefused ? "1" : "10") << c.name;
        EXPECT_EQ(Stored("SiteLongitude"), latRefused ? "10" : "2") << c.name;
    }
}

}  // namespace
