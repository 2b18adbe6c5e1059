// Brindlecourt's plate solving with a scripted engine and image link: the attempts of the
// search and their lines, the solution's lines and values, the ends; and the solve exposure
// on the simulated camera programs.

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <map>

#include "platform/camera/CCDSoft.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "polaralign/GuidedCorrection.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPopupMsg.h"
#include "tests/polaralign/CameraFixture.h"
#include "tests/polaralign/FakePlateEngine.h"
#include "tests/support/TestClock.h"

namespace {

namespace bc = brindlecourt;
using bctest::FakePlate;

// The search centre. With the offsets that Solve adds, RA 1.5 h becomes 1.75 h (01h 45m) and Dec
// 20 becomes 19 in the first test.
constexpr double kTargetRa = 1.5, kTargetDec = 20.0;

// Every test starts from a small file named SavedImage in a temp folder set as the image path, and
// solve fields filled in by hand. The scripted engine is set as objPlate, the method is "PP", and
// the search is allowed.
class SolvePlateTest : public bctest::BrindlecourtTest {
  protected:
    void SetUp() override {
        BrindlecourtTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // SolvePlate joins this folder to the file name it is given; the check of attachedPath
        // later depends on it.
        bc::SaveRegSetting(bc::keys::ImagePath, dir.path());
        QFile file(dir.filePath("SavedImage"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SIMPLE");
        file.close();
        bc::frmMain& m = Main();
        m.Load();
        // A scale of 3.0 arcsec per pixel sets the search step that ImageHeightDeg works out.
        m.txtSolveScaleH->SetText("3.0");
        m.txtSolveScaleV->SetText("3.0");
        m.txtSolveMinStars->SetText("5");
        m.txtMaxSolveStars->SetText("0");
        // The catalog expansion is typed in percent: "30" reaches the engine as 0.3.
        m.txtCatExp->SetText("30");
        m.txtCatMaxMag->SetText("16.5");
        m.txtSolveMinBrt->SetText("200");
        m.txtSolveMinSiz->SetText("2");
        m.txtSolveMinSig->SetText("4.0");
        m.txtSolveMaxRes->SetText("0.0");
        m.txtSolveFilter->SetText("0.0");
        m.txtCatPath->SetText("C:\\");
        m.intCatalog = 3;
        m.chkSpiralSearch->SetValue(vb::vbChecked);
        engine = std::make_shared<FakePlate>();
        bc::objPlate = engine;
        bc::strPlateSolveMethod = "PP";
        bc::dblTargetRA = kTargetRa;
        bc::dblTargetDec = kTargetDec;
        bc::boolAllowSpiralSearch = true;
    }
    static bc::frmMain& Main() { return vb::Form<bc::frmMain>(); }

    // The offsets are added to the target: each attempt is asked at dblTargetRA + raOffset,
    // dblTargetDec + decOffset.
    void Solve(double raOffset = 0, double decOffset = 0) {
        bc::SolvePlate("SavedImage", raOffset, decOffset, ra, dec, cd[0], cd[1], cd[2], cd[3]);
    }
    // The log from the first line that begins with the text.
    static QStringList LogFrom(const QString& first) {
        // Gives an empty list when no line matches, which is why the callers assert the list is
        // not empty before indexing it.
        const QStringList all = LogMessages();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].startsWith(first)) return all.mid(i);
        return {};
    }
    // The image height in degrees with the window's scale and the engine's rows.
    double ImageHeightDeg() const { return engine->rows * 3.0 / 3600; }

  public:  // the case tables arrange them
    // These are public so the case lambdas can delete the file or script the new engine. ra, dec
    // and cd start at -1 so a test can tell whether SolvePlate wrote them.
    QTemporaryDir dir;
    std::shared_ptr<FakePlate> engine;
    double ra = -1, dec = -1;
    double cd[4] = {-1, -1, -1, -1};
};

TEST_F(SolvePlateTest, TheSearchMakesOneAttemptUnlessAllowedAndCheckedAndStepsAlongDec) {
    struct Case {
        const char* name;
        bool checked, allowed;
        int attempts;
    };
    // A search needs both the checkbox and the global allow flag; otherwise only the first attempt
    // is made. The search makes 1 + 10 attempts.
    for (const Case& c : {Case{"search off", false, true, 1}, Case{"not allowed", true, false, 1},
                          Case{"search", true, true, 11}}) {
        SCOPED_TRACE(c.name);
        bc::strLogText.clear();
        engine = std::make_shared<FakePlate>();
        bc::objPlate = engine;
        Main().chkSpiralSearch->SetValue(c.checked ? vb::vbChecked : vb::vbUnchecked);
        bc::boolAllowSpiralSearch = c.allowed;
        // The flag is set beforehand so the check after the call shows that SolvePlate cleared it.
        bc::boolPlateSolved = true;
        Solve(0.25, -1.0);
        EXPECT_FALSE(bc::boolPlateSolved);
        EXPECT_FALSE(engine->attached);
        EXPECT_EQ(ra, -1) << "the centre is written only when solved";
        ASSERT_EQ(engine->attempts.size(), static_cast<size_t>(c.attempts));
        // Dec0, +h, -h, +2h, ... -5h, all at RA0.
        const int factors[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
        // The log line at log[6] shows the step h: 19d 10m minus 19d is 10 arc minutes, so rows ×
        // 3 / 3600 = 1/6 degree.
        for (int i = 0; i < c.attempts; ++i) {
            EXPECT_DOUBLE_EQ(engine->attempts[i].first, kTargetRa + 0.25) << i;
            EXPECT_NEAR(engine->attempts[i].second,
                        kTargetDec - 1.0 + factors[i] * ImageHeightDeg(), 1e-12)
                << i;
        }
        const QStringList log = LogFrom("Step 1");
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log[0], "Step 1: Found 42 objects in image.");
        EXPECT_EQ(log[1], "Plate Solve Attempt at RA = 01h 45m 00s  Dec = 19d 00m 00s");
        EXPECT_EQ(log[2], "Step 2: Look up catalog stars for area...");
        EXPECT_EQ(log[3], "Step 2: Found 17 catalog stars in area.");
        EXPECT_EQ(log[4], "Step 3: Solve the plate...");
        // With one attempt the log stops at Step 3, with no search or failure lines.
        if (c.attempts == 1) {
            EXPECT_EQ(log.size(), 5)
                << "nothing after the one attempt: " << log.join(" | ").toStdString();
            continue;
        }
        EXPECT_EQ(log[5], " Initiating spiral search ");
        EXPECT_EQ(log[6], "Plate Solve Attempt at RA = 01h 45m 00s  Dec = 19d 10m 00s");
        // QStringList::filter is case-sensitive by default, so only the ten "attempt n of 10
        // failed" lines are counted, not the "Plate Solve Attempt at" lines.
        EXPECT_EQ(log.filter("Plate solve attempt").size(), 10);
        for (int i = 1; i <= 10; ++i)
            EXPECT_TRUE(log.contains(QString("  Plate solve attempt %1 of 10 failed").arg(i))) << i;
        EXPECT_EQ(log.last(), "  Plate solve attempt 10 of 10 failed");
    }
}

// Attempts whose Dec would pass ±90 are moved over the pole instead.
TEST_F(SolvePlateTest, NearThePoleTheAttemptsAreReflectedOverIt) {
    for (const double dec0 : {89.7, -89.7}) {
        SCOPED_TRACE(dec0);
        engine = std::make_shared<FakePlate>();
        bc::objPlate = engine;
        bc::dblTargetDec = dec0;
        Solve();
        ASSERT_EQ(engine->attempts.size(), 11u);
        const double h = ImageHeightDeg();
        const int factors[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
        for (int i = 0; i < 11; ++i) {
            const double asked = dec0 + factors[i] * h;
            const auto [aRa, aDec] = engine->attempts[i];
            EXPECT_LE(std::fabs(aDec), 90.0) << i;
            // For dec0 89.7, factor 2 asks 89.7 + 2/6 ≈ 90.033. That becomes 180 − 90.033 ≈ 89.967
            // at RA 1.5 + 12 = 13.5 h, while factor 1 (≈ 89.867) stays as asked.
            if (std::fabs(asked) <= 90) {
                EXPECT_NEAR(aDec, asked, 1e-12) << i;
                EXPECT_DOUBLE_EQ(aRa, kTargetRa) << i;
            } else {
                // The same great circle beyond the pole: the other side, 12 h round.
                EXPECT_NEAR(aDec, (asked > 0 ? 180 : -180) - asked, 1e-12) << i;
                EXPECT_DOUBLE_EQ(aRa, kTargetRa + 12) << i;
            }
        }
    }
}

TEST_F(SolvePlateTest, ASolutionLogsItsLinesFoldsTheRaErrorOnlyInTheLogAndGivesTheMatrix) {
    // Index 2 is the third attempt overall: the centre, then the first search attempt, then the
    // second.
    engine->solves = {false, false, true};  // the second search attempt solves
    engine->solvedRa = 1.4;                 // 0.1 h west of the target: 23.9 h
    engine->solvedDec = 20.5;
    engine->solvedRoll = 30;
    engine->solvedScaleH = -2.5;  // a mirrored image
    engine->solvedScaleV = 2.75;
    const double start = vb::Clock::Instance().NowMs();
    Solve();
    ASSERT_TRUE(bc::boolPlateSolved);
    EXPECT_EQ(engine->attempts.size(), 3u);
    EXPECT_DOUBLE_EQ(ra, 1.4);
    EXPECT_DOUBLE_EQ(dec, 20.5);
    // 1.4 − 1.5 = −0.1 h is kept as 23.9 in the global, while the log line below prints −0.100000.
    EXPECT_NEAR(bc::dblErrorRA, 23.9, 1e-12);
    EXPECT_NEAR(bc::dblDecError, 0.5, 1e-12);
    // The header's convention: (east, north) = (H cos r dx - V sin r dy, H sin r dx + V cos r
    // dy) / 3600.
    const double r = 30 * M_PI / 180;
    // With H = −2.5, V = 2.75 and r = 30°, cd[0] = −2.5·cos30°/3600 ≈ −6.01e-4 degrees per pixel.
    // The negative H (a mirrored image) carries into the east terms.
    EXPECT_NEAR(cd[0], -2.5 * std::cos(r) / 3600, 1e-15);
    EXPECT_NEAR(cd[1], -2.75 * std::sin(r) / 3600, 1e-15);
    EXPECT_NEAR(cd[2], -2.5 * std::sin(r) / 3600, 1e-15);
    EXPECT_NEAR(cd[3], 2.75 * std::cos(r) / 3600, 1e-15);
    // Written into the file, then detached; a second's pause for the user to read.
    ASSERT_GE(engine->calls.size(), 2u);
    EXPECT_EQ(engine->calls[engine->calls.size() - 2], "UpdateFITS");
    EXPECT_EQ(engine->calls.back(), "DetachFITS");
    // The pause after the solution is measured on the test clock, not in real time.
    EXPECT_GE(kvtest::MsSince(start), 1000);

    // mid(5) skips the first failure line and the four lines of the next attempt (its position
    // line, two Step 2 lines and Step 3). Step 1 is not logged again.
    const QStringList log = LogFrom("  Plate solve attempt 1 of 10 failed");
    ASSERT_GE(log.size(), 12) << log.join(" | ").toStdString();
    EXPECT_EQ(log.mid(5),
              (QStringList{" Solved using 12 stars, average residual is 0.46 arcsec, order =3",
                           " Solution took 0.0 seconds", " RA = 01h 24m 00.000s  1.40000000",
                           " Dec = 20° 30' 00.00\"  20.500000",
                           " Roll = 30.000 HScale = -2.500 VScale = 2.750 Binning = 3",
                           " RA Error = -0.100000", " Dec Error = 0.500000"}));
    EXPECT_FALSE(LogMessages().filter("attempt 2 of 10").size());
}

// A file that already has a calibration keeps its own scale and match count. The residual and
// filter from the window still go in, and the search starts at the target and steps by 1.5 arcsec
// per pixel.
TEST_F(SolvePlateTest, AFileWithItsOwnCalibrationKeepsItsScaleButTheSearchCentreIsSet) {
    engine->wcsValid = true;
    engine->scaleH = engine->scaleV = 1.5;
    engine->minMatch = 7;
    engine->ra = 5;
    engine->dec = 50;
    Main().txtSolveMaxRes->SetText("2.5");
    Main().txtSolveFilter->SetText("1.5");
    Solve();
    EXPECT_EQ(engine->scaleV, 1.5);
    EXPECT_EQ(engine->minMatch, 7);
    EXPECT_EQ(engine->maxResidual, 2.5);
    EXPECT_EQ(engine->convolveWidth, 1.5);
    ASSERT_FALSE(engine->attempts.empty());
    EXPECT_EQ(engine->attempts[0], std::make_pair(kTargetRa, kTargetDec));
    // The search steps by the image's own scale.
    EXPECT_NEAR(engine->attempts[1].second - kTargetDec, engine->rows * 1.5 / 3600, 1e-12);
    // Without a calibration the window's values and the settings go in.
    engine = std::make_shared<FakePlate>();
    bc::objPlate = engine;
    Main().txtSolveMaxRes->SetText("0.0");
    Solve();
    EXPECT_EQ(engine->scaleH, 3.0);
    EXPECT_EQ(engine->minMatch, 5);
    EXPECT_EQ(engine->catalog, 3);
    // "30" from the window's catalog expansion, divided by 100.
    EXPECT_DOUBLE_EQ(engine->expansion, 0.3);
    EXPECT_EQ(engine->maxMag, 16.5);
    EXPECT_EQ(engine->catalogPath, "C:\\");
    EXPECT_EQ(engine->border, 2);
    // The window's "0.0" is passed as 0, and the expected message reads 0 as leaving the engine's
    // own residual.
    EXPECT_EQ(engine->maxResidual, 0) << "0 leaves the engine's own";
    EXPECT_EQ(engine->attachedPath, (dir.path() + "/SavedImage").toStdString());
}

// Each case scripts one way the engine method can end. It checks the last log lines, whether the
// engine was left detached, and whether AttachFITS was the first call. A stop before the start
// never tries to attach. Closing the program during the look-up is expected to leave the engine
// attached and to log no failure line.
TEST_F(SolvePlateTest, TheEndsOfTheEngineMethod) {
    struct Case {
        const char* name;
        std::function<void(SolvePlateTest&)> arrange;
        QStringList lastLines;  // the log's end
        bool detached;
        bool attachTried;
    };
    const QString path = dir.path() + "/SavedImage";
    const Case cases[] = {
        {"missing file",
         [](SolvePlateTest& t) { QFile::remove(t.dir.filePath("SavedImage")); },
         {"Could not attach to " + path, "Failed to Solve Plate!!"},
         true,
         false},
        {"attach retried",
         [](SolvePlateTest& t) { t.engine->attachFailures = 1; },
         {"Step 3: Solve the plate..."},
         true,
         true},
        {"attach fails twice",
         [](SolvePlateTest& t) { t.engine->attachFailures = 2; },
         {"AttachFITS Failed", "Failed to Solve Plate!!"},
         true,
         true},
        {"no image stars",
         [](SolvePlateTest& t) { t.engine->imageStarsFound = false; },
         {"Brindlecourt"},
         true,
         true},
        {"no catalog stars",
         [](SolvePlateTest& t) { t.engine->catalogStarsFound = false; },
         {"Step 2: Look up catalog stars for area..."},
         true,
         true},
        {"stopped before",
         [](SolvePlateTest&) { bc::boolStopRequested = true; },
         {"Failed to Solve Plate!!"},
         true,
         false},
        {"stopped in the look-up",
         [](SolvePlateTest& t) {
             t.engine->onFindCatalogStars = [] { bc::boolStopRequested = true; };
         },
         {"Step 2: Found 17 catalog stars in area.", "Failed to Solve Plate!!"},
         true,
         true},
        {"closing in the look-up",
         [](SolvePlateTest& t) {
             t.engine->onFindCatalogStars = [] { bc::boolAppClosing = true; };
         },
         {"Step 2: Found 17 catalog stars in area."},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written again for each case because the "missing file" case deletes it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        bc::strLogText.clear();
        // A known line, so a case that logs nothing more can be seen: "no image stars" ends on it.
        bc::AddToLog("Brindlecourt");
        bc::boolStopRequested = bc::boolAppClosing = false;
        Main().chkSpiralSearch->SetValue(vb::vbUnchecked);
        engine = std::make_shared<FakePlate>();
        // The engine starts attached, so detached = true shows that SolvePlate itself detached it.
        engine->attached = true;  // as a failed earlier call may have left it
        bc::objPlate = engine;
        c.arrange(*this);
        bc::boolPlateSolved = true;
        Solve();
        EXPECT_FALSE(bc::boolPlateSolved);
        const QStringList log = LogMessages();
        EXPECT_EQ(log.mid(log.size() - c.lastLines.size()), c.lastLines)
            << log.join(" | ").toStdString();
        EXPECT_EQ(!engine->attached, c.detached);
        EXPECT_EQ(engine->calls.size() > 0 && engine->calls[0] == "AttachFITS", c.attachTried);
    }
    // The stop and closing flags are globals; clearing them keeps them from leaking into later
    // tests.
    bc::boolStopRequested = bc::boolAppClosing = false;
}

// "many" cannot be read as a number, so setting up the engine fails with "Type mismatch". The
// report then pairs each window value with the engine's ("pp"), detaches nothing and makes no
// attempt. "25" shows up as 0.25.
TEST_F(SolvePlateTest, ASetUpFailureLogsTheSettingsReportAndLeavesTheEngineAttached) {
    Main().txtMaxSolveStars->SetText("many");
    Main().txtCatExp->SetText("25");
    engine->attached = true;
    Solve();
    EXPECT_FALSE(bc::boolPlateSolved);
    EXPECT_TRUE(engine->attached) << "not detached";
    EXPECT_TRUE(engine->attempts.empty());
    EXPECT_EQ(
        LogFrom("** PinPoint"),
        (QStringList{"** PinPoint Error - Please Verify Settngs **", "Type mismatch",
                     "Catalog = 3  pp = 3", "CatalogExpansion = 0.25  pp = 0.25",
                     "CatalogMaximumMagnitude = 16.5  pp = 16.5", "CatalogPath = C:\\  pp = C:\\",
                     "MinimumBrightness = 200  pp = 200", "MinimumStarSize = 2  pp = 2",
                     "SigmaAboveMean = 4 pp = 4", "SetMaxSolveStars =  pp = 0",
                     "ArcsecPerPixelHoriz = 3  pp = 0", "ArcsecPerPixelVert = 3 pp = 0",
                     "MinMatchStars = 5  pp = 0", "camBin = 3"}));
    // No engine at all (the method never chosen): the same report, its values empty.
    bc::strLogText.clear();
    // With no engine the same 14-line report is logged, now with the error from using an unset
    // object.
    bc::objPlate.reset();
    Main().txtMaxSolveStars->SetText("0");
    Solve();
    const QStringList log = LogFrom("** PinPoint");
    ASSERT_EQ(log.size(), 14);
    EXPECT_EQ(log[1], "Object variable or With block variable not set");
    EXPECT_TRUE(log[2].startsWith("Catalog = 3  pp =")) << log[2].toStdString();
}

// The engine's own message for a missing catalog folder is logged second. The CatalogPath line of
// the report then shows the folder as typed.
TEST_F(SolvePlateTest, AMissingCatalogFolderIsNamedBesideTheSettingsReport) {
    Main().txtCatPath->SetText("/no/such/folder");
    engine->catalogPathError = bctest::EngineError{plate::kErrCatalogFolderNotFound,
                                                   "Catalog folder not found: /no/such/folder"};
    Solve();
    EXPECT_FALSE(bc::boolPlateSolved);
    const QStringList log = LogFrom("** PinPoint");
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[1], "Catalog folder not found: /no/such/folder");
    EXPECT_EQ(log[5], "CatalogPath = /no/such/folder  pp = /no/such/folder");
}

// With no method chosen SolvePlate makes no engine call at all, yet still clears the solved flag.
TEST_F(SolvePlateTest, AnUnknownMethodDoesNothing) {
    bc::strPlateSolveMethod = "";
    bc::boolPlateSolved = true;
    Solve();
    EXPECT_FALSE(bc::boolPlateSolved);
    EXPECT_TRUE(engine->calls.empty());
}

// ---- The image link ----

class FakeImage : public camera::ICCDSoftImage {
  public:
    // Keywords written by SetFITSKeyword. FITSKeyword raises error 1000 for a name it does not
    // hold.
    std::map<std::string, camera::FitsValue> keys;
    double scale = 0;
    bool insertFails = false;
    void AttachToActiveImager() override {}
    void AttachToActive() override {}
    void SetActive() override {}
    camera::PixelArray DataArray() override { return {}; }
    void SetDataArray(const camera::PixelArray&) override {}
    int32_t Width() override { return 0; }
    int32_t Height() override { return 0; }
    bool ModifiedFlag() override { return false; }
    void SetModifiedFlag(bool) override {}
    std::string Path() override { return ""; }
    void SetPath(const std::string&) override {}
    void Save() override {}
    camera::FitsValue FITSKeyword(const std::string& name) override {
        auto it = keys.find(name);
        if (it == keys.end()) vb::Raise(1000, "CCDSoft.Image", "No keyword " + name);
        return it->second;
    }
    void SetFITSKeyword(const std::string& name, const camera::FitsValue& v) override {
        keys[name] = v;
    }
    double ScaleInArcsecondsPerPixel() override { return scale; }
    void SetScaleInArcsecondsPerPixel(double v) override { scale = v; }
    // Fills the centre (CRVAL, in degrees: 1.6 × 15 = 24) and the CD matrix that SolvePlate reads
    // back. With insertFails it raises 1001 before writing any key.
    void InsertWCS() override {
        if (insertFails) vb::Raise(1001, "CCDSoft.Image", "Image link failed");
        keys["CRVAL1"] = 1.6 * 15;
        keys["CRVAL2"] = 19.75;
        keys["CD1_1"] = -0.001;
        keys["CD1_2"] = 0.0002;
        keys["CD2_1"] = 0.0003;
        keys["CD2_2"] = 0.0009;
    }
};

// The image link is given the target plus the offsets as its keywords: 1.5 − 0.5 h is "01 00 00",
// and 20 + 0.25 is "+20 15 00 ". The errors come from the solution minus the target: 1.6 − 1.5 =
// 0.1 h and 19.75 − 20 = −0.25.
TEST_F(SolvePlateTest, TheImageLinkSolvesTheCurrentImageAndReadsItsKeywords) {
    auto image = std::make_shared<FakeImage>();
    objCCDSoftImage = image;
    bc::strPlateSolveMethod = "TheSky";
    Main().txtTheSkyImageScale->SetText("2.8");
    Solve(-0.5, 0.25);
    ASSERT_TRUE(bc::boolPlateSolved);
    EXPECT_EQ(std::get<std::string>(image->keys["OBJCTRA"]), "01 00 00");
    EXPECT_EQ(std::get<std::string>(image->keys["OBJCTDEC"]), "+20 15 00 ");
    EXPECT_EQ(image->scale, 2.8);
    EXPECT_NEAR(ra, 1.6, 1e-12);
    EXPECT_EQ(dec, 19.75);
    EXPECT_NEAR(bc::dblErrorRA, 0.1, 1e-12);
    EXPECT_NEAR(bc::dblDecError, -0.25, 1e-12);
    EXPECT_EQ(cd[0], -0.001);
    EXPECT_EQ(cd[1], 0.0002);
    EXPECT_EQ(cd[2], 0.0003);
    EXPECT_EQ(cd[3], 0.0009);
    EXPECT_EQ(LogFrom("Plate Solve Attempt"),
              (QStringList{"Plate Solve Attempt at RA = 01h 00m 00s  Dec = 20d 15m 00s",
                           " RA = 01h 36m 00.000s", " Dec = 19° 45' 00.00\"",
                           " RA Error = 0.100000", " Dec Error = -0.250000"}));

    // A south position, a link that fails, a scale that is no number.
    struct Case {
        const char* scale;
        bool insertFails;
        QString line;
    };
    for (const Case& c :
         {Case{"2.8", true, "Error when performing image link"}, Case{"abc", false, ""}}) {
        SCOPED_TRACE(c.scale);
        bc::strLogText.clear();
        image->keys.clear();
        image->insertFails = c.insertFails;
        Main().txtTheSkyImageScale->SetText(c.scale);
        bc::boolPlateSolved = true;
        // A Dec offset of −40.5 puts the search at −20.5, written as "-20 30 00 ", in both cases
        // before the link or the scale fails.
        Solve(0, -40.5);
        EXPECT_FALSE(bc::boolPlateSolved);
        EXPECT_EQ(std::get<std::string>(image->keys["OBJCTDEC"]), "-20 30 00 ");
        const QStringList all = bc::strLogText.split("\r\n");
        // The last log line is compared after its first 11 characters. A scale that is not a
        // number is expected to leave that part empty.
        EXPECT_EQ(all.last().mid(11), c.line);
    }
}

// ---- The solve exposure ----

class SolveExposureTest : public bctest::CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        Main().Load();
    }
    static bc::frmMain& Main() { return vb::Form<bc::frmMain>(); }
};

// At the stored binning of 2 the whole sensor is read out, so the image is half the camera's
// pixels in each direction. MaxIm's current filter is recorded in intMaxImFilter.
TEST_F(SolveExposureTest, MaxImExposesTheFullFrameAtTheStoredBinningWithItsFilter) {
    UseMaxIm();
    sim::MaxIm().SetSettings({2, 2, 10, 10, 40, 30, 1.0});
    sim::MaxIm().filter = 2;
    bc::SaveRegSetting(bc::keys::CamBin, "2");
    bc::sngPreExposureDelay = 0;
    double exposure = 1.5;
    bc::SetupCameraForSolve(exposure);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_EQ(bc::intMaxImFilter, 2);
    const auto& s = sim::MaxIm().CurrentSettings();
    EXPECT_EQ(s.binX, 2);
    EXPECT_EQ(s.binY, 2);
    ASSERT_TRUE(sim::MaxIm().Document());
    const sim::World& w = sim::World::Instance();
    EXPECT_EQ(sim::MaxIm().Document()->image.width, w.Camera().widthPx / 2);
    EXPECT_EQ(sim::MaxIm().Document()->image.height, w.Camera().heightPx / 2);
}

TEST_F(SolveExposureTest, CCDSoftSetsItsOptionsAndBinningAndTheDelayOfThePostExposureField) {
    UseCCDSoft();
    sim::CCDSoft().settings.autoSaveOn = 1;
    // The delay comes from the post-exposure field: "00" gives 0, "5" gives 5, and ".5" gives 0.
    // Each run also sets binning 3, a light frame, and auto-save off.
    for (const auto& [text, delay] : {std::pair{"00", 0.0f}, {"5", 5.0f}, {".5", 0.0f}}) {
        SCOPED_TRACE(text);
        Main().txtPostExpDelay->SetText(text);
        double exposure = 1;
        bc::SetupCameraForSolve(exposure);
        EXPECT_FALSE(boolOperationFailed);
        EXPECT_EQ(bc::sngPreExposureDelay, delay);
        EXPECT_EQ(sim::CCDSoft().settings.binX, 3);
        EXPECT_EQ(sim::CCDSoft().settings.binY, 3);
        EXPECT_EQ(sim::CCDSoft().settings.autoSaveOn, 0);
        EXPECT_EQ(sim::CCDSoft().settings.frame, camera::kCCDSoftLightFrame);
    }
}

// A stop request set before the call stays set and no frame is rendered. A MaxIm that cannot link
// sets boolOperationFailed and logs that the camera failed to start.
TEST_F(SolveExposureTest, AStopRequestIsKeptAndACameraThatCannotLinkFailsTheExposure) {
    UseMaxIm();
    const uint64_t frames = sim::World::Instance().FramesRendered();
    bc::boolStopRequested = true;
    double exposure = 1;
    bc::SetupCameraForSolve(exposure);
    EXPECT_TRUE(bc::boolStopRequested) << "the user command clears it, not the exposure";
    EXPECT_EQ(sim::World::Instance().FramesRendered(), frames);
    bc::boolStopRequested = false;

    objMaxImCamera->SetLinkEnabled(false);
    sim::MaxIm().cannotLink = true;
    boolOperationFailed = false;
    bc::SetupCameraForSolve(exposure);
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_TRUE(Logged("Failed to start camera!\r\nVerify camera model in Imaging Software") ||
                bc::strLogText.contains("Failed to start camera!"));
    EXPECT_EQ(sim::World::Instance().FramesRendered(), frames);
}

// Calling through the seam with no method chosen clears the solved flag, as calling SolvePlate
// directly does.
TEST_F(SolveExposureTest, TheMainWindowPutsTheSolverIntoTheGuidedCorrection) {
    // The window made in SetUp has put them there.
    ASSERT_TRUE(bc::CorrectionSeams().SolvePlate);
    ASSERT_TRUE(bc::CorrectionSeams().SetupCameraForSolve);
    bc::strPlateSolveMethod = "";
    bc::boolPlateSolved = true;
    double ra = 0, dec = 0, a = 0, b = 0, c = 0, d = 0;
    bc::CorrectionSeams().SolvePlate("SavedImage", 0, 0, ra, dec, a, b, c, d);
    EXPECT_FALSE(bc::boolPlateSolved);
}

}  // namespace
