// The "Plate Solve" tab's settings: the catalog list and folders, the fields stored as they
// change, the expansion's limits, the method choice and "Test Path" with a scripted engine.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFocusEvent>
#include <QTemporaryDir>

#include "platform/vb/FormInstance.h"
#include "platform/vb/core/CreateObject.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/SolverSettings.h"
#include "polaralign/frmMain.h"
#include "tests/polaralign/BrindlecourtFixture.h"
#include "tests/polaralign/FakePlateEngine.h"

namespace {

namespace bc = brindlecourt;
using bctest::FakePlate;

// Each case starts with the image folder set to a fresh temporary directory, a scripted engine
// registered as installed, and the main window loaded with its catalog list filled.
class SolverSettingsTest : public bctest::BrindlecourtTest {
  protected:
    void SetUp() override {
        BrindlecourtTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The image folder is stored before the window loads, and the LE test builds its test
        // image path from this directory.
        bc::SaveRegSetting(bc::keys::ImagePath, dir.path());
        engine = std::make_shared<FakePlate>();
        // Install runs before Load, so the factory already answers with the scripted engine while
        // the window loads.
        Install(true);
        Main().Load();
        bc::LoadComboCat(*Main().cmbppCat);
    }
    void TearDown() override {
        // The component factory is one shared instance and some cases mark the engine as not
        // installed, so the flag is restored here or later cases would find no engine.
        vb::ComponentFactory::Instance().SetInstalled(plate::kPinPointProgId, true);
        BrindlecourtTest::TearDown();
    }
    static bc::frmMain& Main() { return vb::Form<bc::frmMain>(); }
    static QString Solve(const char* key) {
        // The "(none)" default keeps a key that was never stored apart from one stored empty; the
        // MinSiz check relies on it.
        return bc::GetRegSetting(bc::kSectionSolve, key, "(none)");
    }
    // The engine: each creation gives the test's scripted one.
    void Install(bool installed) {
        // The lambda returns the current engine member, so a case that replaces engine changes
        // what the next creation gives without registering again.
        vb::ComponentFactory::Instance().Register(plate::kPinPointProgId,
                                                  [this] { return engine; });
        vb::ComponentFactory::Instance().SetInstalled(plate::kPinPointProgId, installed);
    }
    // A focus-out event runs the field's leave handling; the expansion's clamp is checked after
    // this event.
    static void LeaveField(vb::VbTextBox* field) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &out);
    }
    QStringList TestPath() {
        // The log text is cleared first, so the returned list holds only the messages of this one
        // Test Path click.
        bc::strLogText.clear();
        Main().cmdTestCatPath->SetValue(true);
        return LogMessages();
    }

    QTemporaryDir dir;
    std::shared_ptr<FakePlate> engine;
};

TEST_F(SolverSettingsTest, TheCatalogListAndItsFolders) {
    bc::frmMain& m = Main();
    // The list skips catalog number 2, so from list index 2 on the item data runs one ahead of the
    // index: index 3 is Tycho-2, catalog 4.
    const QStringList names = {"GSC-1.1", "USNO-SA2.0", "GSC-ACT",    "Tycho-2",  "USNO-A2.0",
                               "UCAC2",   "USNO-B",     "USNO-B-Net", "NOMAD-Net"};
    const int numbers[] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(m.cmbppCat->ListCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m.cmbppCat->List(i), names[i]);
        EXPECT_EQ(m.cmbppCat->ItemData(i), numbers[i]);
    }
    // Numbers that are not listed, the gap 2 and 10 past the end, have no name.
    EXPECT_EQ(bc::ppCatName(2), "");
    EXPECT_EQ(bc::ppCatName(10), "");
    // Loading the list again must not add the names a second time.
    bc::LoadComboCat(*m.cmbppCat);
    EXPECT_EQ(m.cmbppCat->ListCount(), 9) << "listed once";

    // A catalog with a stored folder, one never stored, and the two read over the Internet.
    bc::SaveRegSetting(bc::kSectionSolve, "ppCatPath4", "/data/tycho");
    struct Case {
        int listIndex;
        int16_t catalog;
        QString folder;
    };
    for (const Case& c : {Case{3, 4, "/data/tycho"}, Case{5, 6, "C:\\"}, Case{7, 8, "Internet"},
                          Case{8, 9, "Internet"}}) {
        SCOPED_TRACE(c.catalog);
        // The caption is set first so that clearing it on a new choice can be seen.
        m.lblCatTest->SetCaption("Test passed");
        m.cmbppCat->SetListIndex(c.listIndex);
        EXPECT_EQ(m.intCatalog, c.catalog);
        EXPECT_EQ(m.cmbppCat->Text(), bc::ppCatName(c.catalog));
        EXPECT_EQ(m.txtCatPath->Text(), c.folder);
        EXPECT_EQ(Solve(("ppCatPath" + std::to_string(c.catalog)).c_str()), c.folder);
        EXPECT_EQ(m.lblCatTest->Caption(), "");
    }
    // The folder button stores through the same procedure.
    m.cmbppCat->SetListIndex(3);
    // The scripted dialog answers the folder browser with the temporary directory, which is then
    // stored for catalog 4.
    vb::DialogScript::AnswerText(dir.path());
    m.cmdSetDir->SetValue(true);
    EXPECT_EQ(Solve("ppCatPath4"), dir.path());
}

// Each field is stored on every text change, before it is left; text such as "7.1 x" is not a
// number and is stored unchanged.
TEST_F(SolverSettingsTest, EachFieldIsStoredUnderItsKeyAsItChanges) {
    bc::frmMain& m = Main();
    const std::pair<vb::VbTextBox*, const char*> fields[] = {
        {m.txtCatExp, "CatExp"},
        {m.txtCatMaxMag, "MaxMag"},
        {m.txtSolveMinBrt, "MinBrt"},
        {m.txtSolveMinSiz, "MinSize"},
        {m.txtSolveMinSig, "MinSig"},
        {m.txtSolveMinStars, "MinStars"},
        {m.txtSolveMaxRes, "MaxRes"},
        {m.txtSolveFilter, "Filter"},
        {m.txtSolveScaleH, "ScaleH"},
        {m.txtSolveScaleV, "ScaleV"},
        {m.txtTheSkyImageScale, "TheSkyImageScale"},
        {m.txtTheSkyScreenFOV, "TheSkyScreenFOV"}};
    int n = 0;
    for (const auto& [field, key] : fields) {
        // Each field gets a different text, 7.1 up to 7.12, so a field that writes another field's
        // key shows as a mismatch.
        const QString text = QString("7.%1 x").arg(++n);  // stored as typed
        field->SetText(text);
        EXPECT_EQ(Solve(key), text) << key;
    }
    // The minimum size field is stored under MinSize, not MinSiz.
    EXPECT_EQ(Solve("MinSiz"), "(none)");
}

// On leaving the field the value is clamped: 95 becomes 80, -5 becomes 0, 30 stays, and 80.5,
// being above 80, becomes 80; the store then holds the clamped text.
TEST_F(SolverSettingsTest, TheExpansionIsKeptFromZeroToEighty) {
    bc::frmMain& m = Main();
    for (const auto& [typed, kept] :
         {std::pair{"95", "80"}, {"-5", "0"}, {"30", "30"}, {"80.5", "80"}}) {
        m.txtCatExp->SetText(typed);
        LeaveField(m.txtCatExp);
        EXPECT_EQ(m.txtCatExp->Text(), kept) << typed;
        EXPECT_EQ(Solve("CatExp"), kept) << typed;
    }
}

TEST_F(SolverSettingsTest, TheMethodChoiceMakesTheEngineOrGoesBackWhenItIsMissing) {
    bc::frmMain& m = Main();
    // Choosing TheSky, option 1, shows its frame, hides the PinPoint frame and stores "1".
    m.optPlateSolveMethod[1]->SetValue(true);
    EXPECT_EQ(bc::strPlateSolveMethod, "TheSky");
    EXPECT_FALSE(m.frameTheSky->isHidden());
    EXPECT_TRUE(m.framePP->isHidden());
    EXPECT_EQ(bc::GetRegSetting(bc::keys::PlateSolveMethod), "1");

    // With the engine marked missing, choosing PinPoint logs both errors, puts the option back on
    // TheSky, stores nothing new and leaves objPlate empty.
    Install(false);
    bc::strLogText.clear();
    m.optPlateSolveMethod[0]->SetValue(true);
    EXPECT_EQ(LogMessages(),
              (QStringList{"PinPoint is not connected", "Error creating PinPoint.Plate"}));
    EXPECT_EQ(bc::strPlateSolveMethod, "TheSky");
    EXPECT_TRUE(m.optPlateSolveMethod[1]->Value()) << "back to the choice in use";
    EXPECT_FALSE(m.optPlateSolveMethod[0]->Value());
    EXPECT_EQ(bc::GetRegSetting(bc::keys::PlateSolveMethod), "1");
    EXPECT_FALSE(bc::objPlate);

    Install(true);
    // Once installed again, the same choice makes objPlate the scripted engine and stores "0".
    m.optPlateSolveMethod[0]->SetValue(true);
    EXPECT_EQ(bc::strPlateSolveMethod, "PP");
    EXPECT_EQ(bc::objPlate, engine);
    EXPECT_FALSE(m.framePP->isHidden());
    EXPECT_TRUE(m.frameTheSky->isHidden());
    EXPECT_EQ(bc::GetRegSetting(bc::keys::PlateSolveMethod), "0");

    // The image link choice is stored as the text "False" or "True".
    m.optImageLinkTheSky->SetValue(true);
    EXPECT_FALSE(bc::boolPlateSolveThroughCCDSoft);
    EXPECT_EQ(bc::GetRegSetting(bc::keys::PlateSolveThroughCCDSoft), "False");
    m.optImageLinkCCDSoft->SetValue(true);
    EXPECT_TRUE(bc::boolPlateSolveThroughCCDSoft);
    EXPECT_EQ(bc::GetRegSetting(bc::keys::PlateSolveThroughCCDSoft), "True");
}

TEST_F(SolverSettingsTest, TestPathWithTheFullEditionQueriesTheCatalogForOneSquareDegree) {
    bc::frmMain& m = Main();
    m.cmbppCat->SetListIndex(3);  // Tycho-2
    m.txtCatPath->SetText("/data/tycho");
    m.txtCatMaxMag->SetText("12.5");
    engine->catalogStarCount = 23;
    // The stop flag is set beforehand to show that the command clears it.
    bc::boolStopRequested = true;  // the command starts afresh
    const QStringList header = {"",
                                "** PinPoint test **",
                                "Catalog: Tycho-2",
                                "Path: /data/tycho",
                                "Position:  RA 00h 00m 00.0s Dec 00d 00m 00.0s",
                                "Field search = 1.0 x 1.0 (degrees)"};
    EXPECT_EQ(TestPath(), header + QStringList{"PinPoint test passed with 23 stars found"});
    EXPECT_EQ(m.lblCatTest->Caption(), "Test passed\r\n(see log)");
    EXPECT_FALSE(bc::boolStopRequested);
    // The values the command passed to the engine are read back: a 6-wide image array, a vertical
    // scale of 600, the maximum magnitude from the field, a minimum of -2 and one attempt at (0,
    // 0).
    EXPECT_EQ(engine->imageArray.Count1(), 6);
    EXPECT_EQ(engine->scaleV, 600);
    EXPECT_EQ(engine->maxMag, 12.5);
    EXPECT_EQ(engine->minMag, -2);
    EXPECT_EQ(engine->attempts, (std::vector<std::pair<double, double>>{{0, 0}}));

    struct Case {
        const char* name;
        std::function<void(FakePlate&)> arrange;
        QStringList before;  // the lines before the header
    };
    // Each case uses a fresh engine; a failure with no stars logs nothing before the header, the
    // no-stars error adds a blank line, and another engine error logs its message and code before
    // the blank line.
    const Case cases[] = {
        {"no stars", [](FakePlate& e) { e.catalogStarCount = 0; }, {}},
        {"no stars in the field (the engine's error)",
         [](FakePlate& e) {
             e.catalogStarCount = 0;
             e.catalogError = bctest::EngineError{plate::kErrNoCatalogStars, "No catalog stars"};
         },
         {"  "}},
        {"the catalog cannot be read",
         [](FakePlate& e) {
             e.catalogError = bctest::EngineError{plate::kErrCatalogNeedsNetwork, "No network"};
         },
         {"PinPoint.Plate error: No network (-2147220431)", "  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<FakePlate>();
        c.arrange(*engine);
        EXPECT_EQ(TestPath(), c.before + header + QStringList{"PinPoint test failed"});
        EXPECT_EQ(m.lblCatTest->Caption(), "Test failed\r\n(see log)");
    }
    // A magnitude that is no number: its conversion error, and the test fails.
    engine = std::make_shared<FakePlate>();
    // A maximum magnitude that is not a number makes the first log line a type mismatch error, and
    // the test still ends as failed.
    m.txtCatMaxMag->SetText("faint");
    const QStringList log = TestPath();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log[0].contains("error: Type mismatch (13)")) << log[0].toStdString();
    EXPECT_EQ(log.last(), "PinPoint test failed");
}

TEST_F(SolverSettingsTest, TestPathWithTheLEEditionSolvesTheTestImageAndWithoutTheEngineFails) {
    bc::frmMain& m = Main();
    m.cmbppCat->SetListIndex(2);  // GSC-ACT
    engine->le = true;
    // The LE edition opens this file from the stored image folder; it does not exist yet, so the
    // first click logs that it could not be opened and fails.
    const QString image = dir.filePath(bc::kTestImageName);
    // No test image.
    EXPECT_EQ(TestPath(), (QStringList{"", "Could not open " + image, "(mod TestCatPathPPLE)"}));
    EXPECT_EQ(m.lblCatTest->Caption(), "Test failed\r\n(see log)");

    QFile file(image);
    // An empty file is enough to get past the open step; the result comes from the scripted
    // engine.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // RA 5.5 hours is logged as 05h 30m 00.000s, and Dec -20 as -20° 00' 00.00".
    engine->targetRa = 5.5;
    engine->targetDec = -20;
    engine->solveDefault = true;
    engine->solvedRoll = 1.5;
    engine->solvedScaleH = engine->solvedScaleV = 1.2;
    EXPECT_EQ(TestPath(),
              (QStringList{"", "", "** PinPoint LE test **", "Catalog: GSC-ACT", "Path: C:\\",
                           "Test image solved using 12 stars, average residual is 0.46 arcsec, "
                           "order =3",
                           " RA = 05h 30m 00.000s", " Dec = -20° 00' 00.00\"",
                           " Roll = 1.500 HScale = 1.200 VScale = 1.200"}));
    EXPECT_EQ(m.lblCatTest->Caption(), "Test passed\r\n(see log)");
    EXPECT_EQ(engine->attachedPath, image.toStdString());
    // The maximum magnitude passed to the LE engine is 20, not the field's value.
    EXPECT_EQ(engine->maxMag, 20);

    // A fresh LE engine without a scripted solve fails, and its log adds a " " line before the
    // catalog line.
    engine = std::make_shared<FakePlate>();
    engine->le = true;
    EXPECT_EQ(TestPath(), (QStringList{"", "", "** PinPoint LE test **", " ", "Catalog: GSC-ACT",
                                       "Path: C:\\", "PinPoint LE test failed"}));
    EXPECT_EQ(m.lblCatTest->Caption(), "Test failed\r\n(see log)");

    // With the engine marked missing the log holds only a blank line and the not-installed line.
    Install(false);
    EXPECT_EQ(TestPath(), (QStringList{"", "PinPoint is not installed"}));
    EXPECT_EQ(m.lblCatTest->Caption(), "Test failed\r\n(see log)");
}

}  // namespace
