// The AcquireStar settings window: its load and save, the catalogue list, the input checks
// and "Default" on their own; Test Path and Expose & Solve on the simulated observatory with
// the real engine.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <cmath>

#include "common/ProgramState.h"
#include "common/modNovas.h"
#include "common/modUtilityTime.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusState.h"
#include "platform/ascom/Platform.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/PinPointSim.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/sim/core/SkyProjection.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "telescope/frmAcquireStarSetup.h"
#include "telescope/modPinPoint.h"
#include "tests/devices/camera/CameraLinkFixture.h"
#include "tests/polaralign/FakePlateEngine.h"
#include "tests/telescope/WorldSite.h"

namespace {

// Each test works on the one shared settings window that Opened loads. The dialog script is reset
// on both sides of a test, so no scripted answer and no recorded dialog carries from one test into
// the next.
class AcquireStarSetup : public cameratest::CameraLinkTest {
  protected:
    void SetUp() override {
        CameraLinkTest::SetUp();
        UseMaxIm();
        // With this flag false, the load posts a five-second popup and a log line, as
        // TheBinningListOffersTheCamerasBinningsAndTheEngineIsAskedFor shows. Setting it true
        // keeps services.popups empty for the tests that check it.
        boolPinPointUsable = true;
        vb::DialogScript::Reset();
    }
    void TearDown() override {
        vb::DialogScript::Reset();
        // Cleared again so the usable engine does not carry into tests of other fixtures.
        boolPinPointUsable = false;
        CameraLinkTest::TearDown();
    }
    // vb::Form hands back the same instance on every call, and Load reads the store into its
    // controls each time. A test can therefore Unload, change the store and call Opened again
    // while still using the reference it got first.
    frmAcquireStarSetup& Opened() {
        frmAcquireStarSetup& w = vb::Form<frmAcquireStarSetup>();
        w.Load();
        return w;
    }
    // Keeps only MsgBox prompts, in the order shown. Other dialog kinds, such as the folder prompt
    // answered by AnswerText, are left out.
    static QStringList Messages() {
        QStringList out;
        for (const vb::ShownDialog& d : vb::DialogScript::Shown())
            if (d.kind == "MsgBox") out << d.prompt;
        return out;
    }
    // Chooses the catalogue of this number in the list, as a click does.
    static void Choose(frmAcquireStarSetup& w, int catalog) {
        // Matches on ItemData, the catalogue number, not on the list position. Choosing 8, for
        // example, gives "USNO-B-Net". SetListIndex fires the change handler as a click would.
        // ADD_FAILURE does not stop the test.
        for (int i = 0; i < w.cmbppCat->ListCount(); ++i)
            if (w.cmbppCat->ItemData(i) == catalog) return w.cmbppCat->SetListIndex(i);
        ADD_FAILURE() << "no catalogue " << catalog;
    }
    // What the store holds right now. It changes only when the window saves, so comparing it
    // before and after a step shows whether that step saved.
    QString Stored(const char* name) const { return services.settings.value(name); }
};

// Every setting the window reads, with the default its first reading stores.
const std::pair<const char*, const char*> kWindowDefaults[] = {
    {"AcquireMinMagTgtStar", "4"},
    {"AcquireMaxMagTgtStar", "7"},
    {"AcquireMinStarMag", "-2"},
    {"AcquireMaxMagNearbyStar", "11"},
    {"AcquireBrightStarSep", "0.75"},
    {"AcquireNearbyStarSep", "120"},
    {"AcquireSolveExposure", "10"},
    {"AcquirePositionReturnSlewError", "1"},
    {"AcquireAllowSyncEnable", "0"},
    {"AcquireReturnSlewEnable", "1"},
    {"AcquireSpiralSearchEnable", "0"},
    {"AcquireFinalPointingUpdate", "0"},
    {"AcquireMeridianCrossEnable", "0"},
    {"AcquireSettleTime", "5"},
    {"AcquireZenithEnable", "0"},
    {"AcquireMinAltitude", "60"},
    {"AcquireMinSlew", "0"},
    {"AcquireCenterStarMethod", "0"},
    {"AcquireSolveAttempts", "3"},
    {"AcquireMinCatStarMag", "-2.00"},
    {"AcquireMaxCatStarMag", "20.00"},
    {"AcquireTgtStarCatalog", "3"},
    {"ppCatPath3", "C:\\"},
    {"AcquireppBinning", "2"},
    {"AcquirePlateScaleHoriz", "1.0"},
    {"AcquirePlateScaleVert", "1.0"},
    {"AcquireMinSize", "2"},
    {"AcquireMinBrightness", "200"},
    {"AcquireSigmaAboveMean", "4"},
    {"AcquirePlateBorder", "4"},
    {"AcquireCatExpansion", "30"},
    {"AcquireMaxSolveTime", "60"},
};

// On an empty store the first load writes every default. The controls may show a stored value in
// another form: AcquirePlateScaleHoriz is stored as "1.0" and shown as "1".
TEST_F(AcquireStarSetup, TheFirstOpeningStoresTheDefaultsAndTheSecondShowsWhatWasStored) {
    frmAcquireStarSetup& w = Opened();
    for (const auto& [name, value] : kWindowDefaults) EXPECT_EQ(Stored(name), value) << name;
    EXPECT_EQ(w.windowTitle(), "AcquireStar");
    EXPECT_EQ(w.cmbppCat->Text(), "GSC-ACT");
    EXPECT_EQ(w.txtppCatPath->Text(), "C:\\");
    EXPECT_TRUE(w.txtppCatPath->Enabled());
    EXPECT_EQ(w.txtBrightStarSep->Text(), "0.75");
    EXPECT_EQ(w.txtPlateScaleHoriz->Text(), "1");
    EXPECT_EQ(w.cmbppBinning->Text(), "2");
    EXPECT_TRUE(w.optCenterStar[0]->Value());
    EXPECT_EQ(w.chkReturnSlewEnable->Value(), vb::vbChecked);
    // No popup appears, because SetUp marked the engine usable.
    EXPECT_TRUE(services.popups.isEmpty());
    ASSERT_TRUE(w.Unload());

    // Values for the second load. The negative plate scale and the binning 6 come back changed,
    // and the changed forms reach the store only when Unload saves.
    services.settings["AcquireMinMagTgtStar"] = "5";
    services.settings["AcquireCenterStarMethod"] = "2";
    services.settings["AcquireTgtStarCatalog"] = "4";
    services.settings["ppCatPath4"] = "/cat/tycho";
    services.settings["AcquireZenithEnable"] = "1";
    services.settings["AcquirePlateScaleHoriz"] = "-1.5";
    services.settings["AcquireppBinning"] = "6";
    // The returned reference is not needed; w is the same instance.
    Opened();
    EXPECT_EQ(w.txtMinTgtStarMag->Text(), "5");
    EXPECT_TRUE(w.optCenterStar[2]->Value());
    EXPECT_FALSE(w.optCenterStar[0]->Value());
    EXPECT_EQ(w.cmbppCat->Text(), "Tycho-2");
    EXPECT_EQ(w.txtppCatPath->Text(), "/cat/tycho");
    EXPECT_EQ(w.chkZenith->Value(), vb::vbChecked);
    EXPECT_EQ(w.txtPlateScaleHoriz->Text(), "1.5");
    EXPECT_EQ(w.cmbppBinning->Text(), "2");
    EXPECT_EQ(Stored("AcquireppBinning"), "6");  // until the next save
    ASSERT_TRUE(w.Unload());
    // Unload saves what the controls show, so the store now holds 2 for the binning and 1.5 for
    // the plate scale in place of 6 and -1.5.
    EXPECT_EQ(Stored("AcquireppBinning"), "2");
    EXPECT_EQ(Stored("AcquirePlateScaleHoriz"), "1.5");
    EXPECT_EQ(Stored("AcquireCenterStarMethod"), "2");
    EXPECT_EQ(Stored("AcquireTgtStarCatalog"), "4");
}

// A value that cannot be converted leaves its control as it is and does not stop the load: later
// settings such as AcquireMaxSolveTime still arrive. No save happens here, so the store keeps
// "two".
TEST_F(AcquireStarSetup, ASettingTheLoadCannotConvertLeavesItsControlAndTheLoadGoesOn) {
    frmAcquireStarSetup& w = Opened();
    ASSERT_TRUE(w.Unload());
    services.settings["AcquireppBinning"] = "two";
    services.settings["AcquireZenithEnable"] = "yes";
    services.settings["AcquireMaxSolveTime"] = "90";
    Opened();
    EXPECT_EQ(w.cmbppBinning->Text(), "");  // as a fresh window has it
    EXPECT_EQ(w.chkZenith->Value(), vb::vbUnchecked);
    EXPECT_EQ(w.txtMaxSolveTime->Text(), "90");
    EXPECT_EQ(Stored("AcquireppBinning"), "two");
}

TEST_F(AcquireStarSetup, TheBinningListOffersTheCamerasBinningsAndTheEngineIsAskedFor) {
    frmAcquireStarSetup& w = Opened();
    QString offered;
    // XYcamBin fills offered with the camera's binnings, separated by spaces, and the list must
    // hold the same entries in the same order.
    XYcamBin(offered);
    ASSERT_FALSE(offered.isEmpty());
    QStringList shown;
    for (int i = 0; i < w.cmbppBinning->ListCount(); ++i) shown << w.cmbppBinning->List(i);
    EXPECT_EQ(shown.join(' '), offered.trimmed());
    ASSERT_TRUE(w.Unload());

    // With the engine unusable, the load gives exactly one popup, shown for five seconds, plus a
    // log line.
    boolPinPointUsable = false;
    Opened();
    ASSERT_EQ(services.popups.size(), 1);
    EXPECT_TRUE(services.popups[0].startsWith("Requires PinPoint Astrometric Engine\r\n"));
    EXPECT_EQ(services.popupSeconds[0], 5);
    EXPECT_TRUE(services.log.last().startsWith("Requires PinPoint Astrometric Engine (see "));
}

// ppCatPath0 is stored first so the last steps can check that returning to catalogue 0 brings its
// folder back.
TEST_F(AcquireStarSetup, InternetCataloguesHaveNoFolder) {
    services.settings["ppCatPath0"] = "/cat/gsc";
    frmAcquireStarSetup& w = Opened();
    Choose(w, 8);
    EXPECT_EQ(w.cmbppCat->Text(), "USNO-B-Net");
    EXPECT_EQ(w.txtppCatPath->Text(), "Internet");
    EXPECT_FALSE(w.txtppCatPath->Enabled());
    EXPECT_EQ(Stored("AcquireTgtStarCatalog"), "3");  // nothing but the folder until a save
    // SaveFormData writes the catalogue number and also "Internet" as that catalogue's folder,
    // under ppCatPath8.
    w.SaveFormData();
    EXPECT_EQ(Stored("ppCatPath8"), "Internet");
    EXPECT_EQ(Stored("AcquireTgtStarCatalog"), "8");

    // Stepping through 9 and back to 0 re-enables the folder box and shows the folder stored for
    // 0. CurrentCatalog reports the catalogue number, not the list index.
    Choose(w, 9);
    Choose(w, 0);
    EXPECT_EQ(w.cmbppCat->Text(), "GSC-1.1");
    EXPECT_TRUE(w.txtppCatPath->Enabled());
    EXPECT_EQ(w.txtppCatPath->Text(), "/cat/gsc");
    EXPECT_EQ(w.CurrentCatalog(), 0);
}

TEST_F(AcquireStarSetup, TheCatalogueFolderButtonPutsAChosenFolderIntoTheBox) {
    frmAcquireStarSetup& w = Opened();
    // Only one answer is scripted. The second click finds none and counts as cancelled, so the box
    // keeps the folder from the first.
    vb::DialogScript::AnswerText("/cat/ucac");
    w.cmdSetppPath_Click();
    EXPECT_EQ(w.txtppCatPath->Text(), "/cat/ucac");
    w.cmdSetppPath_Click();  // cancelled
    EXPECT_EQ(w.txtppCatPath->Text(), "/cat/ucac");
}

TEST_F(AcquireStarSetup, TheInputChecks) {
    frmAcquireStarSetup& w = Opened();
    // Shown so that the later checks of focusWidget see real focus changes.
    w.show();
    // The catalogue expansion is held between 0 and 80: 95 becomes 80, -5 becomes 0, and 45 stays.
    for (const auto& [typed, left] : {std::pair{"95", "80"}, {"-5", "0"}, {"45", "45"}}) {
        w.txtCatExpansion->SetText(typed);
        w.txtCatExpansion_LostFocus();
        EXPECT_EQ(w.txtCatExpansion->Text(), left) << typed;
    }
    // The separations: degrees up to 10, arc seconds up to 1800, none below 0.
    struct Separation {
        vb::VbTextBox* box;
        const char* typed;
        const char* left;
    };
    // The bright-star separation is in degrees, capped at 10; the nearby-star separation is in arc
    // seconds, capped at 1800. Both are floored at 0.
    for (const Separation& s :
         {Separation{w.txtBrightStarSep, "2700", "10"}, Separation{w.txtBrightStarSep, "-1", "0"},
          Separation{w.txtBrightStarSep, "0.75", "0.75"},
          Separation{w.txtNearbyStarSep, "99999", "1800"},
          Separation{w.txtNearbyStarSep, "120", "120"}}) {
        SCOPED_TRACE(s.box->objectName().toStdString() + " " + s.typed);
        s.box->SetText(s.typed);
        // One handler serves both boxes. It is told which box lost focus and which cap applies.
        w.txtStarSep_LostFocus(
            s.box, s.box == w.txtBrightStarSep ? kMostBrightStarSepDeg : kMostNearbyStarSepArcsec);
        EXPECT_EQ(s.box->Text(), s.left);
    }
    // The pointing exposure and the settling time: no longer than an hour and ten minutes, no
    // exposure shorter than the least, no settling below none.
    for (const auto& [typed, left] : {std::pair{"1e300", "3600"},
                                      {"3601", "3600"},
                                      {"3600", "3600"},
                                      {"15", "15"},
                                      {"0", "0.005"},
                                      {"0.001", "0.005"},
                                      {"", ""}}) {
        // The pointing exposure is held between 0.005 and 3600 seconds: 1e300 and 3601 become
        // 3600, 0 and 0.001 become 0.005. An empty box is left empty, not clamped.
        w.txtExp->SetText(typed);
        w.txtExp_LostFocus();
        EXPECT_EQ(w.txtExp->Text(), left) << typed;
    }
    for (const auto& [typed, left] : {std::pair{"32767", "600"},
                                      {"601", "600"},
                                      {"600", "600"},
                                      {"5", "5"},
                                      {"0", "0"},
                                      {"", ""}}) {
        // The settling time is held between 0 and 600 seconds; 32767 becomes 600, and empty stays
        // empty.
        w.txtSettleTime->SetText(typed);
        w.txtSettleTime_LostFocus();
        EXPECT_EQ(w.txtSettleTime->Text(), left) << typed;
    }
    // The search's lowest altitude between the horizon and the zenith; the largest pointing
    // error between none and half the sky's circle.
    for (const auto& [typed, left] : {std::pair{"1e300", "90"},
                                      {"90.5", "90"},
                                      {"90", "90"},
                                      {"45.5", "45.5"},
                                      {"-5", "0"},
                                      {"", ""}}) {
        // The lowest altitude is held between 0 and 90 degrees; 90.5 becomes 90, and -5 becomes 0.
        w.txtMinAltitude->SetText(typed);
        w.txtMinAltitude_LostFocus();
        EXPECT_EQ(w.txtMinAltitude->Text(), left) << typed;
    }
    for (const auto& [typed, left] :
         {std::pair{"1e300", "10800"}, {"10801", "10800"}, {"1.5", "1.5"}, {"-7", "0"}, {"", ""}}) {
        // The return-slew error is held between 0 and 10800 arc minutes, which is 180 degrees.
        w.txtPositionReturnSlewError->SetText(typed);
        w.txtPositionReturnSlewError_LostFocus();
        EXPECT_EQ(w.txtPositionReturnSlewError->Text(), left) << typed;
    }

    struct Attempt {
        const char* text;
        bool refused;
    };
    // Enter (key 13) in the attempts box checks the value. Zero or empty brings the message and
    // puts focus back on the box; "1" passes and leaves focus where it was.
    for (const Attempt& a : {Attempt{"0", true}, Attempt{"", true}, Attempt{"1", false}}) {
        vb::DialogScript::Reset();
        // Focus starts elsewhere so that a refusal is seen as focus moving back to
        // txtSolveAttempts.
        w.txtMinSize->setFocus();
        w.txtSolveAttempts->SetText(a.text);
        // Passed by reference; the handler may change the key it is given.
        int key = 13;
        w.txtSolveAttempts_KeyPress(key);
        EXPECT_EQ(Messages(),
                  a.refused ? QStringList{"PinPoint solve attempts > 0"} : QStringList{})
            << a.text;
        EXPECT_EQ(w.focusWidget() == w.txtSolveAttempts, a.refused) << a.text;
    }
    vb::DialogScript::Reset();
    w.txtMinCatStarMag->SetText("-3");
    int enter = 13;
    // -3 with Enter brings the digits message.
    w.txtCatMag_KeyPress(w.txtMinCatStarMag, enter);
    EXPECT_EQ(Messages(), QStringList{"Value must be digits "});
    // A letter is swallowed: the handler sets the key to 0.
    int letter = 'a';
    w.txtCatMag_KeyPress(w.txtMaxCatStarMag, letter);
    EXPECT_EQ(letter, 0);

    vb::DialogScript::Reset();
    // Starting on the second tab, a target maximum below the minimum (7 under 8) brings one
    // message. The window then returns to the first tab and puts focus on the maximum box. The
    // test sends no key or focus event to start this check.
    w.SSTab1->setCurrentIndex(1);
    w.txtMinTgtStarMag->SetText("8");
    w.txtMaxTgtStarMag->SetText("7");
    w.txtMaxCatStarMag->SetText("19");
    EXPECT_EQ(Messages(), QStringList{"Mag must be > 8"});
    EXPECT_EQ(w.SSTab1->currentIndex(), 0);
    EXPECT_EQ(w.focusWidget(), w.txtMaxTgtStarMag);
}

// Each stored value outside its range loads clamped into its box, logs one "Setting ..." line
// naming the range and the value used, and is then saved in its clamped form. Values inside the
// range load as they are and log nothing.
TEST_F(AcquireStarSetup, StoredValuesOutOfTheirRangeLoadBroughtIntoItAndAreSavedSo) {
    // A hand-edited or damaged store: the window shows what the sequence will use (a pointing
    // exposure or settling time no camera or mount is asked for, an angle the search or the
    // refinement cannot use), logs it and stores it at its next save.
    using Box = vb::VbTextBox* frmAcquireStarSetup::*;
    const struct Case {
        const char* setting;
        Box box;
        const char* stored;
        const char* shown;
        const char* logged;  // nullptr: nothing
    } cases[] = {
        {"AcquireSolveExposure", &frmAcquireStarSetup::txtExp, "1e300", "3600",
         "Setting AcquireSolveExposure = 1e300 is out of range (0.005 to 3600): 3600 is used"},
        {"AcquireSolveExposure", &frmAcquireStarSetup::txtExp, "-3", "0.005",
         "Setting AcquireSolveExposure = -3 is out of range (0.005 to 3600): 0.005 is used"},
        {"AcquireSolveExposure", &frmAcquireStarSetup::txtExp, "12", "12", nullptr},
        {"AcquireSettleTime", &frmAcquireStarSetup::txtSettleTime, "700", "600",
         "Setting AcquireSettleTime = 700 is out of range (0 to 600): 600 is used"},
        {"AcquireSettleTime", &frmAcquireStarSetup::txtSettleTime, "-1", "0",
         "Setting AcquireSettleTime = -1 is out of range (0 to 600): 0 is used"},
        {"AcquireSettleTime", &frmAcquireStarSetup::txtSettleTime, "0", "0", nullptr},
        {"AcquireMinAltitude", &frmAcquireStarSetup::txtMinAltitude, "1e300", "90",
         "Setting AcquireMinAltitude = 1e300 is out of range (0 to 90): 90 is used"},
        {"AcquireMinAltitude", &frmAcquireStarSetup::txtMinAltitude, "-5", "0",
         "Setting AcquireMinAltitude = -5 is out of range (0 to 90): 0 is used"},
        {"AcquireMinAltitude", &frmAcquireStarSetup::txtMinAltitude, "30", "30", nullptr},
        {"AcquirePositionReturnSlewError", &frmAcquireStarSetup::txtPositionReturnSlewError,
         "1e300", "10800",
         "Setting AcquirePositionReturnSlewError = 1e300 is out of range (0 to 10800): 10800 is "
         "used"},
        {"AcquirePositionReturnSlewError", &frmAcquireStarSetup::txtPositionReturnSlewError, "-7",
         "0",
         "Setting AcquirePositionReturnSlewError = -7 is out of range (0 to 10800): 0 is used"},
        {"AcquirePositionReturnSlewError", &frmAcquireStarSetup::txtPositionReturnSlewError, "2.5",
         "2.5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " = " + c.stored);
        // Cleared so that the filter below sees only the lines from this load.
        services.log.clear();
        services.settings[c.setting] = c.stored;
        frmAcquireStarSetup& w = Opened();
        // c.box is a pointer to a member, so one table can check four different text boxes.
        EXPECT_EQ((w.*c.box)->Text(), c.shown);
        EXPECT_EQ(services.log.filter("Setting Acquire"),
                  c.logged ? QStringList{c.logged} : QStringList{});
        w.Unload();
        EXPECT_EQ(Stored(c.setting), c.shown);
    }
}

// Typing alone stores nothing: the exposure is still 10 until the tab changes. The tab change
// saves, and empty catalogue magnitude limits are stored and shown as -2.00 and 20.00.
TEST_F(AcquireStarSetup, ATabChangeSavesAndEmptyCatalogueLimitsGetTheirDefaults) {
    frmAcquireStarSetup& w = Opened();
    w.txtExp->SetText("30");
    w.txtMinCatStarMag->SetText("");
    w.txtMaxCatStarMag->SetText("");
    EXPECT_EQ(Stored("AcquireSolveExposure"), "10");
    w.SSTab1->setCurrentIndex(1);
    EXPECT_EQ(Stored("AcquireSolveExposure"), "30");
    EXPECT_EQ(Stored("AcquireMinCatStarMag"), "-2.00");
    EXPECT_EQ(Stored("AcquireMaxCatStarMag"), "20.00");
    EXPECT_EQ(w.txtMaxCatStarMag->Text(), "20.00");
}

// With return slew off, the final pointing update is both disabled and unchecked. Turning return
// slew back on enables the box again.
TEST_F(AcquireStarSetup, ReturnSlewOffDisablesAndClearsFinalPointing) {
    frmAcquireStarSetup& w = Opened();
    w.chkFinalPointingUpdate->SetValue(vb::vbChecked);
    w.chkReturnSlewEnable->SetValue(vb::vbUnchecked);
    EXPECT_FALSE(w.chkFinalPointingUpdate->Enabled());
    EXPECT_EQ(w.chkFinalPointingUpdate->Value(), vb::vbUnchecked);
    w.chkReturnSlewEnable->SetValue(vb::vbChecked);
    EXPECT_TRUE(w.chkFinalPointingUpdate->Enabled());
}

// Only non-default values are stored, so any reset shows up. Catalogue 8 is an internet catalogue,
// which is why the folder box starts disabled.
TEST_F(AcquireStarSetup, DefaultResetsTheShownTabOnlyAndStoresNothing) {
    services.settings["AcquireMinMagTgtStar"] = "2";
    services.settings["AcquireCenterStarMethod"] = "1";
    services.settings["AcquireReturnSlewEnable"] = "0";
    services.settings["AcquireSolveAttempts"] = "5";
    services.settings["AcquireMinSize"] = "6";
    services.settings["AcquireTgtStarCatalog"] = "8";
    services.settings["AcquireMaxCatStarMag"] = "15";
    services.settings["AcquireppBinning"] = "1";
    services.settings["AcquirePlateScaleVert"] = "2.5";
    services.settings["ppCatPath3"] = "/cat/act";
    frmAcquireStarSetup& w = Opened();
    ASSERT_FALSE(w.txtppCatPath->Enabled());

    // Answering No leaves every box as it is. Answering Yes resets only the shown tab. On the
    // first tab that resets the target magnitude, the centring choice and both return checks,
    // while the second tab's solve attempts and minimum size keep 5 and 6. The store is not
    // touched.
    vb::DialogScript::AnswerButton(vb::vbNo);
    w.mnuSetDefault_Click();
    EXPECT_EQ(w.txtMinTgtStarMag->Text(), "2");
    vb::DialogScript::AnswerButton(vb::vbYes);
    w.mnuSetDefault_Click();
    EXPECT_EQ(Messages(), QStringList(2, "Reset AcquireStar to default settings?"));
    EXPECT_EQ(w.txtMinTgtStarMag->Text(), "4");
    EXPECT_TRUE(w.optCenterStar[0]->Value());
    EXPECT_EQ(w.chkReturnSlewEnable->Value(), vb::vbChecked);
    EXPECT_EQ(w.chkFinalPointingUpdate->Value(), vb::vbChecked);
    EXPECT_EQ(w.txtSolveAttempts->Text(), "5");
    EXPECT_EQ(w.txtMinSize->Text(), "6");
    EXPECT_EQ(Stored("AcquireMinMagTgtStar"), "2");

    vb::DialogScript::Reset();
    // The tab change at this point saves as well, but the boxes still hold their loaded values, so
    // AcquireMinSize remains 6.
    w.SSTab1->setCurrentIndex(1);
    w.txtMinTgtStarMag->SetText("3");
    vb::DialogScript::AnswerButton(vb::vbYes);
    // On the second tab, Default sets the minimum size to 2 and the catalogue to 3, with the
    // folder from ppCatPath3, and the folder box stays disabled. The solve attempts, the catalogue
    // maximum, the binning and the vertical plate scale keep their values, as does the first tab's
    // target magnitude of 3.
    w.mnuSetDefault_Click();
    EXPECT_EQ(Messages(), QStringList{"Reset PinPoint to default settings?"});
    EXPECT_EQ(w.txtMinSize->Text(), "2");
    EXPECT_EQ(w.cmbppCat->Text(), "GSC-ACT");
    EXPECT_EQ(w.CurrentCatalog(), 3);
    EXPECT_EQ(w.txtppCatPath->Text(), "/cat/act");
    EXPECT_FALSE(w.txtppCatPath->Enabled());  // keeps its state
    EXPECT_EQ(w.txtMinTgtStarMag->Text(), "3");
    EXPECT_EQ(w.txtSolveAttempts->Text(), "5");
    EXPECT_EQ(w.txtMaxCatStarMag->Text(), "15");
    EXPECT_EQ(w.cmbppBinning->Text(), "1");
    EXPECT_EQ(w.txtPlateScaleVert->Text(), "2.5");
    EXPECT_EQ(Stored("AcquireMinSize"), "6");
}

// ---- On the simulated observatory with the real engine ----

// "05h 54m 01.2s" as 5.9003 (hours or degrees alike).
double Sexagesimal(const QString& text) {
    // The regular expression captures only digits and dots, so the sign is taken from a leading
    // '-' and units such as h, m and s are skipped. For example, "05h 54m 01.2s" gives 5 + 54/60 +
    // 1.2/3600 = 5.9003.
    QStringList numbers;
    auto it = QRegularExpression("[0-9.]+").globalMatch(text);
    while (it.hasNext()) numbers << it.next().captured();
    // Any count other than three returns 1000, far from any real RA or Dec, so the distance check
    // in the caller fails instead of passing by accident.
    if (numbers.size() != 3) return 1000;
    const double value =
        numbers[0].toDouble() + numbers[1].toDouble() / 60 + numbers[2].toDouble() / 3600;
    return text.trimmed().startsWith('-') ? -value : value;
}

class AcquireStarSetupOnTheSky : public AcquireStarSetup {
  protected:
    // Calls CameraLinkTest::SetUp directly and repeats AcquireStarSetup's own steps around a reset
    // of the world. That world has a 1024×768 camera behind a 1000 mm focal length.
    void SetUp() override {
        CameraLinkTest::SetUp();
        ascom::RegisterPlatform();
        sim::WorldConfig c = cameratest::SmallWorld();
        c.camera.widthPx = 1024;
        c.camera.heightPx = 768;
        c.camera.focalLengthMm = 1000;
        sim::ResetObservatory(c);
        UseMaxIm();
        telescopetest::UseWorldSite(services);
        boolPinPointUsable = true;
        vb::DialogScript::Reset();
        // 17 significant digits make the stored text turn back into exactly the double the world
        // computes, so the window's plate scale matches the simulated camera.
        const QString scale =
            QString::number(sim::PlateScaleArcsecPerPx(sim::World::Instance().Camera()), 'g', 17);
        services.settings["AcquirePlateScaleHoriz"] = scale;
        services.settings["AcquirePlateScaleVert"] = scale;
        // The simulated mount is chosen and connected. Expose & Solve reads its position from
        // there.
        strTelescopeProgID = sim::kScopeSimProgId;
        LoadTelescope();
        ASSERT_TRUE(TelescopeIsConnected());
    }
    void TearDown() override {
        ResetTelescopeLink();
        ResetNovasState();
        // Re-registers the real components because a test puts a fake engine under the engine's
        // ProgID.
        sim::RegisterComponents();  // the real engine again
        AcquireStarSetup::TearDown();
    }
    QStringList Starting(const QString& start) const {
        QStringList out;
        for (const QString& l : services.log)
            if (l.startsWith(start)) out << l;
        return out;
    }
    // The simulated driver behind the mount, used to make its properties throw.
    static sim::TelescopeDriverKind& Scope() { return sim::TelescopeDriver(sim::kScopeSimProgId); }
};

TEST_F(AcquireStarSetupOnTheSky, TestPathQueriesTheCatalogueOfTheWindow) {
    frmAcquireStarSetup& w = Opened();
    // The first test uses the folder and catalogue from the window's defaults, and the log must
    // hold exactly one line that starts "PinPoint test passed with ".
    w.cmdTestPinPoint_Click();
    const QStringList passed = Starting("PinPoint test passed with ");
    ASSERT_EQ(passed.size(), 1) << services.log.join('\n').toStdString();
    EXPECT_TRUE(passed[0].endsWith(" stars found"));

    // A missing folder brings the catalogue error. Before that, the window's values are saved,
    // including the folder and the exposure typed here.
    w.txtppCatPath->SetText("/no/such/folder");
    w.txtExp->SetText("12");
    services.log.clear();
    w.cmdTestPinPoint_Click();
    EXPECT_TRUE(services.log.contains("PinPoint catalog error"))
        << services.log.join('\n').toStdString();
    EXPECT_EQ(Stored("ppCatPath3"), "/no/such/folder");  // saved first
    EXPECT_EQ(Stored("AcquireSolveExposure"), "12");
    const auto before = services.settings;
    services.log.clear();
    // With the lesser edition, the run logs only that the full edition is missing and leaves the
    // store exactly as it was, so this check comes before any save.
    sim::PinPointEngine().edition = sim::PinPointEdition::LE;
    w.cmdTestPinPoint_Click();
    sim::PinPointEngine().edition = sim::PinPointEdition::Full;
    EXPECT_EQ(services.log, QStringList{"PinPoint Full is not installed"});
    EXPECT_EQ(services.settings, before);
}

TEST_F(AcquireStarSetupOnTheSky, ExposeAndSolveSolvesWhereTheTelescopePointsWithoutMovingIt) {
    frmAcquireStarSetup& w = Opened();
    // Unload stores the defaults, so the run below reads a complete set of settings.
    ASSERT_TRUE(w.Unload());
    const double ra0 = GetTelescopeRA(), dec0 = GetTelescopeDec();
    // With "Rtn slew" on, a spiral setting other than "1" solves without the search.
    services.settings["AcquireSpiralSearchEnable"] = "2";
    services.log.clear();
    w.cmdExpose_Solve_Click();
    ASSERT_TRUE(services.log.contains("** Plate solve test was successful **"))
        << services.log.join('\n').toStdString();
    EXPECT_EQ(services.log.first(), "** Take image & PinPoint plate solve **");
    EXPECT_EQ(services.log[1], "Catalog: GSC-ACT");
    EXPECT_EQ(Starting("Plate(Topo) RA : ").size(), 1);
    const QStringList solvedAt = Starting("Plate(J2000) RA : ");
    ASSERT_EQ(solvedAt.size(), 1);
    // 18 is the length of "Plate(J2000) RA : "; what follows splits into the RA and Dec texts.
    const QStringList parts = solvedAt[0].mid(18).split("  Dec: ");
    ASSERT_EQ(parts.size(), 2);
    sim::World& world = sim::World::Instance();
    EXPECT_LT(AngularDistance(world.PointingRaHours(), world.PointingDecDeg(),
                              Sexagesimal(parts[0]), Sexagesimal(parts[1])),
              5.0)
        << solvedAt[0].toStdString();
    // Exact equality: solving neither slews nor syncs the mount.
    EXPECT_EQ(GetTelescopeRA(), ra0);
    EXPECT_EQ(GetTelescopeDec(), dec0);

    services.log.clear();
    // One aborted exposure ends the run as not successful and leaves no operation marked as
    // running.
    sim::MaxIm().exposure.abortNextExposures = 1;
    w.cmdExpose_Solve_Click();
    EXPECT_EQ(services.log.last(), "** Plate solve test not successful **")
        << services.log.join('\n').toStdString();
    EXPECT_FALSE(boolOperationRunning);
    // An exposure the camera program refuses stops the run through the camera link.
    services.log.clear();
    // A refused exposure ends the run as not completed instead. The stop flag is cleared
    // afterwards so it does not carry into later tests.
    sim::MaxIm().exposeFails = true;
    w.cmdExpose_Solve_Click();
    sim::MaxIm().exposeFails = false;
    EXPECT_EQ(services.log.last(), "** Plate solve test not completed **");
    services.stop = false;
}

TEST_F(AcquireStarSetupOnTheSky, APositionTheTelescopeCannotGiveIsHandedToNoEngine) {
    // The mount cannot give its RA, so no engine is asked to solve: no Topo line is logged and no
    // pointing image is written.
    Scope().faults.Throw("RightAscension", sim::kErrDriver, "Not available");
    services.log.clear();
    vb::Form<frmAcquireStarSetup>().cmdExpose_Solve_Click();
    EXPECT_EQ(services.log.last(), "** Plate solve test not successful **");
    EXPECT_TRUE(Starting("Plate(Topo)").isEmpty());
    EXPECT_FALSE(QFile::exists(PointingImagePath()));
}

TEST_F(AcquireStarSetupOnTheSky, TheSpiralSearchOnlyWithReturnSlewAndSpiralOne) {
    // A fake engine that never solves, registered under the engine's ProgID so the run uses it in
    // place of the real one.
    auto engine = std::make_shared<bctest::FakePlate>();  // solves nothing
    vb::ComponentFactory::Instance().Register(plate::kPinPointProgId, [engine] { return engine; });
    struct Case {
        const char* returnSlew;
        const char* spiral;
        bool searched;
    };
    // Of these three cases, only return slew on with the spiral setting "1" starts the search, and
    // every case still ends as not successful.
    for (const Case& c : {Case{"0", "1", false}, Case{"1", "1", true}, Case{"1", "0", false}}) {
        services.settings["AcquireReturnSlewEnable"] = c.returnSlew;
        services.settings["AcquireSpiralSearchEnable"] = c.spiral;
        services.log.clear();
        // Reset each round so that a stop left by the previous failed run does not cut this one
        // short.
        services.stop = false;
        vb::Form<frmAcquireStarSetup>().cmdExpose_Solve_Click();
        EXPECT_EQ(services.log.contains("Plate not solved - starting spiral search"), c.searched)
            << c.returnSlew << c.spiral;
        EXPECT_EQ(services.log.last(), "** Plate solve test not successful **")
            << c.returnSlew << c.spiral;
    }
}

}  // namespace
