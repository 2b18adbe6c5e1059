// The telescope window's "Site" tab: the stored forms of the angles and their signs, the
// telescope's site, and the NOVAS site rebuilt after each accepted change.

#include "tests/telescope/TelescopeWindowFixture.h"

namespace telescopewindowtest {
namespace {

class SiteTab : public TelescopeWindowTest {
  protected:
    void SetUp() override {
        TelescopeWindowTest::SetUp();
        services.settings["MyTelescopeID"] = "Nowhere.Telescope";
        services.settings["SiteLatitude"] = "+ 40 00 00";
        services.settings["SiteLongitude"] = "- 105 00 00";
        Loaded();
        ASSERT_TRUE(boolNovasAvailable);
    }
    frmTelescope& w() { return Window(); }
};

TEST_F(SiteTab, ATypedMinusBecomesTheSouthSign) {
    w().txtSiteLat->SetText("-33 52 00");
    w().txtSiteLat_LostFocus();
    EXPECT_EQ(w().txtSiteLat->Text(), "33 52 00");
    EXPECT_EQ(w().txtLatSign->Text(), "S");
    EXPECT_EQ(services.settings.value("SiteLatitude"), "- 33 52 00");
    EXPECT_NEAR(objNovasSite->Latitude(), -(33 + 52 / 60.0), 1e-9);
    w().txtSiteLong->SetText("+2 21 00");
    w().txtSiteLong_LostFocus();
    EXPECT_EQ(w().txtLongSign->Text(), "E");
    EXPECT_EQ(services.settings.value("SiteLongitude"), "+ 2 21 00");
}

TEST_F(SiteTab, StoredAnglesShowWithTheirSigns) {
    struct Case {
        const char* stored;
        const char* text;
        const char* sign;
    };
    const Case cases[] = {{"- 71 05 30", "71 05 30", "W"}, {"+ 2 21 00", "2 21 00", "E"}};
    for (const Case& c : cases) {
        services.settings["SiteLongitude"] = c.stored;
        w().UpdateSiteTab();
        EXPECT_EQ(w().txtSiteLong->Text(), c.text) << c.stored;
        EXPECT_EQ(w().txtLongSign->Text(), c.sign) << c.stored;
    }
}

TEST_F(SiteTab, LowerCaseSignsCountAsSouthAndWest) {
    w().txtLatSign->SetText("s");
    EXPECT_TRUE(services.settings.value("SiteLatitude").startsWith("- "));
    w().txtLongSign->SetText("w");
    EXPECT_TRUE(services.settings.value("SiteLongitude").startsWith("- "));
    w().txtLatSign_DblClick();  // "s" is not "N": the toggle makes it "N"
    EXPECT_EQ(w().txtLatSign->Text(), "N");
    EXPECT_TRUE(services.settings.value("SiteLatitude").startsWith("+ "));
}

TEST_F(SiteTab, EveryKeystrokeStoresAndRebuildsTheSite) {
    w().txtSiteHt->SetText("1650");
    EXPECT_EQ(services.settings.value("SiteHeight"), "1650");
    EXPECT_EQ(objNovasSite->Height(), 1650);
    w().txtSitePressure->SetText("835");
    EXPECT_EQ(objNovasSite->pressure(), 835);
    w().txtSiteTemp->SetText("-4");
    EXPECT_EQ(objNovasSite->Temperature(), -4);
}

TEST_F(SiteTab, AnAngleThatCannotBeASiteIsReportedAndKept) {
    for (const char* text : {"4x 30", "95 00 00"}) {
        services.log.clear();
        w().txtSiteLat->SetText(text);
        EXPECT_FALSE(boolNovasAvailable) << text;
        EXPECT_TRUE(services.log.contains(
            "Could not create NOVAS Site, check observer site entry for errors!"))
            << text;
        EXPECT_EQ(w().txtSiteLat->Text(), text);
        EXPECT_EQ(services.settings.value("SiteLatitude"), QString("+ ") + text);
    }
}

TEST_F(SiteTab, RefreshKeepsTheCaretAndSelectionOfTheTypingUser) {
    w().txtSiteLat->SetText("40 00 0");
    w().txtSiteLat->setSelection(3, 2);
    w().UpdateSiteTab();
    EXPECT_EQ(w().txtSiteLat->Text(), "40 00 0");
    EXPECT_EQ(w().txtSiteLat->selectionStart(), 3);
    EXPECT_EQ(w().txtSiteLat->selectedText(), "00");
    // A stored text that differs still gets the caret back where it was.
    services.settings["SiteLatitude"] = "+ 41 30 00";
    w().txtSiteLat->setCursorPosition(2);
    w().UpdateSiteTab();
    EXPECT_EQ(w().txtSiteLat->Text(), "41 30 00");
    EXPECT_EQ(w().txtSiteLat->cursorPosition(), 2);
}

TEST_F(SiteTab, UseTelescopeWithoutATelescopeStoresNothing) {
    const auto before = services.settings;
    w().chkUseTelescopeLocation->SetValue(vb::vbChecked);
    EXPECT_EQ(w().chkUseTelescopeLocation->Value(), vb::vbChecked);
    EXPECT_EQ(services.settings, before);
}

TEST_F(TelescopeWindowTest, UseTelescopeCopiesTheMountsSite) {
    services.settings["SiteLatitude"] = "+ 10 00 00";
    services.settings["SiteLongitude"] = "+ 10 00 00";
    frmTelescope& w = Loaded();
    ASSERT_TRUE(TelescopeIsConnected());
    w.chkUseTelescopeLocation->SetValue(vb::vbChecked);
    EXPECT_EQ(services.settings.value("UseTelescopeSiteLocation"), "True");
    const sim::Site& site = sim::World::Instance().Config().site;
    EXPECT_NEAR(objAscomUtil->DMSToDegrees(services.settings.value("SiteLatitude").toStdString()),
                site.latitudeDeg, 1.0 / 3600);
    EXPECT_NEAR(objAscomUtil->DMSToDegrees(services.settings.value("SiteLongitude").toStdString()),
                site.longitudeDeg, 1.0 / 3600);
    // The telescope supplies the latitude: its sign cannot be toggled.
    const QString sign = w.txtLatSign->Text();
    w.txtLatSign_DblClick();
    EXPECT_EQ(w.txtLatSign->Text(), sign);
    // The next refresh shows it, and the site is rebuilt from it.
    w.UpdateSiteTab();
    EXPECT_NEAR(objNovasSite->Latitude(), site.latitudeDeg, 1.0 / 3600);
}

TEST_F(TelescopeWindowTest, FillingTheFieldsMakesTheSiteOnceAndStoresNothingHalfDone) {
    // A new user: no site stored, the telescope connected, the Site tab in view.
    frmTelescope& w = Loaded();
    ASSERT_TRUE(TelescopeIsConnected());
    const auto failures = [&] {
        int n = 0;
        for (const QString& line : services.log)
            n += line.contains("Could not create NOVAS Site") || line.contains("Cannot read");
        return n;
    };
    // The tick shows the (empty) settings: a site that cannot be made is said once, and
    // no half-filled angle ("+ " alone) is stored.
    services.log.clear();
    w.UpdateSiteTab();
    EXPECT_LE(failures(), 2) << services.log.join("\n").toStdString();  // its text and its reason
    EXPECT_TRUE(services.settings.value("SiteLatitude").trimmed().isEmpty());
    EXPECT_TRUE(services.settings.value("SiteLongitude").trimmed().isEmpty());

    // "Use telescope": the mount's site is stored and the fields filled in from it.
    services.log.clear();
    w.chkUseTelescopeLocation->SetValue(vb::vbChecked);
    w.UpdateSiteTab();
    EXPECT_EQ(failures(), 0) << services.log.join("\n").toStdString();
    ASSERT_TRUE(boolNovasAvailable);
    const sim::Site& site = sim::World::Instance().Config().site;
    EXPECT_NEAR(objNovasSite->Latitude(), site.latitudeDeg, 1.0 / 3600);
    EXPECT_NEAR(objNovasSite->Longitude(), site.longitudeDeg, 1.0 / 3600);
    // A refresh that changes no field makes no new site.
    const auto made = objNovasSite;
    w.UpdateSiteTab();
    EXPECT_EQ(objNovasSite, made);
}

}  // namespace
}  // namespace telescopewindowtest
