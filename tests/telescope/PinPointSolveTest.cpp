// The pointing exposure, its solve and the refinement of the telescope's position: with a
// scripted engine and the simulated camera program and telescope, then on the simulated
// observatory with the real engine.

#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <cmath>
#include <random>

#include "common/ProgramState.h"
#include "common/modNovas.h"
#include "common/modUtilityTime.h"
#include "devices/focuser_telescope/PlateEngine.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Platform.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/PinPointSim.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/sim/core/SkyProjection.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/core/VbFormat.h"
#include "telescope/modPinPoint.h"
#include "tests/devices/camera/CameraLinkFixture.h"
#include "tests/polaralign/FakePlateEngine.h"
#include "tests/telescope/WorldSite.h"

namespace {

class Refinement : public cameratest::CameraLinkTest {
  protected:
    void SetUp() override {
        CameraLinkTest::SetUp();
        ascom::RegisterPlatform();
        UseMaxIm();
        telescopetest::UseWorldSite(services);
        strTelescopeProgID = sim::kScopeSimProgId;
        LoadTelescope();
        ASSERT_TRUE(TelescopeIsConnected());
        ra = GetTelescopeRA();
        dec = GetTelescopeDec();
        UseFakeEngine();
        services.log.clear();
    }
    void TearDown() override {
        ResetTelescopeLink();
        ResetNovasState();
        vb::DialogScript::Reset();
        sim::RegisterComponents();
        CameraLinkTest::TearDown();
    }
    void UseFakeEngine() {
        vb::ComponentFactory::Instance().Register(plate::kPinPointProgId,
                                                  [this] { return engine; });
    }
    // The engine solves every field to (solvedRa, solvedDec) J2000.
    void SolvesTo(double solvedRa, double solvedDec) {
        engine->solveDefault = true;
        engine->solvedRa = solvedRa;
        engine->solvedDec = solvedDec;
    }
    // Where the program takes a J2000 solution to be.
    static void Topocentric(double& r, double& d) { ASSERT_TRUE(GetTopocentricPlace(r, d)); }
    int Logged(const QString& line) const { return int(services.log.count(line)); }
    QStringList Starting(const QString& start) const {
        QStringList out;
        for (const QString& l : services.log)
            if (l.startsWith(start)) out << l;
        return out;
    }
    static sim::TelescopeDriverKind& Scope() { return sim::TelescopeDriver(sim::kScopeSimProgId); }

    std::shared_ptr<bctest::FakePlate> engine = std::make_shared<bctest::FakePlate>();
    double ra = 0, dec = 0;
};

TEST(RefinementArithmetic, OffsetSlewsAndSpiralFields) {
    struct Offset {
        double ra, dec, solvedRa, solvedDec, newRa, newDec;
    };
    for (const Offset& o :
         {Offset{10, 89.5, 10, 88.9, 10, 90}, Offset{23.9, 20, 0.1, 20, 23.7, 20},
          Offset{0.1, -89.5, 23.9, -88.9, 0.3, -90}, Offset{5, 10, 4.9, 10.5, 5.1, 9.5}}) {
        const SearchCentre aim = OffsetSlewPosition(o.ra, o.dec, o.solvedRa, o.solvedDec);
        EXPECT_NEAR(aim.raHours, o.newRa, 1e-12) << o.ra << " " << o.dec;
        EXPECT_NEAR(aim.decDeg, o.newDec, 1e-12) << o.ra << " " << o.dec;
    }
    // One spiral field: the base place plus i field widths in RA and j field heights in Dec.
    struct Field {
        double ra0, dec0;
        int i, j;
        double ra, dec;
    };
    // A field of 0.5 h by 1 degree: past the pole reflected over it, every RA folded.
    for (const Field& f : {Field{6, 30, 1, -1, 6.5, 29}, Field{23.9, 10, 1, 0, 0.4, 10},
                           Field{0.2, 10, -1, 1, 23.7, 11}, Field{3, 89.5, 0, 1, 15, 89.5},
                           Field{3, -89.5, -1, -1, 14.5, -89.5}}) {
        // Worked examples with a 0.5 h by 1 degree field. RA 23.9 plus 0.5 gives 24.4, folded to
        // 0.4. Dec 89.5 plus 1 gives 90.5, reflected over the pole to 89.5 with RA turned by 12 h,
        // so 3 becomes 15.
        const SearchCentre c = SpiralFieldCentre(f.ra0, f.dec0, 0.5, 1, f.i, f.j);
        EXPECT_NEAR(c.raHours, f.ra, 1e-12) << f.ra0 << " " << f.dec0;
        EXPECT_NEAR(c.decDeg, f.dec, 1e-12) << f.ra0 << " " << f.dec0;
    }
    // The same pixel size, binning and scale give the same focal length whatever the scale's sign.
    // 1002.162 is also the value the solve test below expects the program to store.
    EXPECT_EQ(LearntFocalLength(9, 2, 3.7), 1002.162);
    EXPECT_EQ(LearntFocalLength(9, 2, -3.7), 1002.162);
}

// No solve succeeds, so no pointing error is ever measured. After the third exposure the pass
// ends, and no final error line is logged.
TEST_F(Refinement, ThreeFailedSolvesEndThePassWithoutAFourthExposure) {
    engine->solveDefault = false;
    EXPECT_FALSE(RefineTelescopePosition(ra, dec));
    EXPECT_EQ(Logged("Plate solve error!"), 3);
    EXPECT_EQ(Logged("Taking 10 sec pointing exposure"), 3);
    EXPECT_EQ(Logged("** Plate not solved **"), 3);
    EXPECT_TRUE(Starting("Final pointing error").isEmpty());
}

// A stored pointing exposure is brought into the range 0.005 to 3600 s before it reaches the
// camera. Only an out-of-range value logs a "Setting" line. The joined list is empty when nothing
// is logged, so a stray line fails the comparison.
TEST_F(Refinement, AStoredPointingExposureOutOfItsRangeReachesTheCameraBroughtIntoIt) {
    // A hand-edited or damaged store: the camera gets a light frame within the exposures it is
    // asked for, and the log says so.
    struct Case {
        const char* stored;
        double cameraSeconds;
        const char* taking;  // the start of the line
        const char* logged;  // nullptr: nothing
    };
    const Case cases[] = {
        {"1e300", 3600, "Taking 3600 sec pointing exposure",
         "Setting AcquireSolveExposure = 1e+300 is out of range (0.005 to 3600): 3600 is used"},
        {"-3", 0.005, "Taking 0.00",  // the single nearest 0.005 s
         "Setting AcquireSolveExposure = -3 is out of range (0.005 to 3600): 0.005 is used"},
        {"12", 12, "Taking 12 sec pointing exposure", nullptr},
    };
    for (const Case& c : cases) {
        services.log.clear();
        services.settings["AcquireSolveExposure"] = c.stored;
        // The image comes from the camera program's last capture. Both its frame type and its
        // exposure length are checked.
        EXPECT_TRUE(TakePointingExposure(PointingImagePath())) << c.stored;
        const std::optional<sim::CapturedImage>& image = sim::MaxIm().exposure.LastImage();
        ASSERT_TRUE(image) << c.stored;
        EXPECT_TRUE(image->frame.light) << c.stored;
        EXPECT_NEAR(image->frame.exposureSec, c.cameraSeconds, 1e-6) << c.stored;
        EXPECT_EQ(Starting(c.taking).size(), 1) << c.stored;
        EXPECT_EQ(Starting("Setting ").join('|'), c.logged ? c.logged : "") << c.stored;
    }
}

// The solve is exactly 0.05 degrees south, so the error is about 3'. AngularDistance is in arc
// seconds, hence the division by 60.
TEST_F(Refinement, TheToleranceAndTheNumberOfPasses) {
    // The engine sees the telescope 3' south of where it is wanted, however it slews. With
    // no site the solve hands back the J2000 place, so the error is known to the last bit.
    services.settings["SiteLatitude"] = "";
    ASSERT_FALSE(CreateNovasSite(objNovasSite));
    const double solvedRa = ra, solvedDec = dec - 0.05;
    const double error = AngularDistance(ra, dec, solvedRa, solvedDec) / 60;
    struct Case {
        QString maxError, attempts;
        bool within;
        int passes;
    };
    // The first case shows that an error equal to the tolerance, at 17 digits, counts as within
    // it. The second shows that a tolerance a hair below it fails. With attempts "0" there is
    // still one measured pass.
    const Case cases[] = {
        {QString::number(error, 'g', 17), "3", true, 1},
        {QString::number(error * (1 - 1e-9), 'g', 17), "0", false, 1},
        {"1", "1", false, 1},
        {"1", "2", false, 2},
    };
    // A "Refining telescope position" line appears once for each pass that ends outside the
    // tolerance, and never when the first pass is within it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxError.toStdString() + " " + c.attempts.toStdString());
        services.log.clear();
        services.settings["AcquirePositionReturnSlewError"] = c.maxError;
        services.settings["AcquireSolveAttempts"] = c.attempts;
        SolvesTo(solvedRa, solvedDec);
        EXPECT_EQ(RefineTelescopePosition(ra, dec), c.within);
        EXPECT_EQ(Starting("Current pointing error = ").size(), c.passes);
        EXPECT_EQ(Starting("Refining telescope position").size(), c.within ? 0 : c.passes);
        // The final line rounds the error to a tenth and then formats it with four decimals, so
        // about 3' shows as "3.0000".
        if (!c.within) {
            EXPECT_EQ(services.log.last(), "Final pointing error = " +
                                               QString::fromStdString(vb::Format(
                                                   std::round(error * 10) / 10, "0.0000")) +
                                               " (arc-min)");
        }
    }
}

// The tolerance is brought into the range 0 to 10800 arc minutes. Held at 0, the 3' error is
// outside it; held at 10800, the error is within it.
TEST_F(Refinement, AStoredToleranceOutOfItsRangeIsUsedBroughtIntoIt) {
    // The telescope 3' south of where it is wanted. No error is below none, and none is wider
    // than half the sky's circle.
    services.settings["SiteLatitude"] = "";
    ASSERT_FALSE(CreateNovasSite(objNovasSite));
    struct Case {
        const char* stored;
        const char* used;
        bool within;
        const char* logged;  // nullptr: nothing
    };
    const Case cases[] = {
        {"-7", "0", false,
         "Setting AcquirePositionReturnSlewError = -7 is out of range (0 to 10800): 0 is used"},
        {"1e300", "10800", true,
         "Setting AcquirePositionReturnSlewError = 1e+300 is out of range (0 to 10800): 10800 "
         "is used"},
        {"10800", "10800", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        services.log.clear();
        services.settings["AcquirePositionReturnSlewError"] = c.stored;
        services.settings["AcquireSolveAttempts"] = "1";
        SolvesTo(ra, dec - 0.05);
        EXPECT_EQ(RefineTelescopePosition(ra, dec), c.within);
        // Exactly one "Max pointing error" line is logged, and it shows the value in use, not the
        // stored one.
        EXPECT_EQ(Starting("Max pointing error = "),
                  QStringList{"Max pointing error = " + QString(c.used) + " (arc-min)"});
        EXPECT_EQ(Starting("Setting ").join('|'), c.logged ? c.logged : "");
    }
}

// Sync is allowed in the settings, and the driver's canSync decides whether it happens. Either way
// there are two passes, no offset slew (no "RA : " line), and a reported Dec back on the wanted
// place.
TEST_F(Refinement, SyncIsUsedOnlyWhereTheDriverTakesIt) {
    services.settings["AcquireAllowSyncEnable"] = "1";
    services.settings["AcquireSolveAttempts"] = "2";
    SolvesTo(ra, dec - 0.05);
    sim::World& world = sim::World::Instance();
    for (bool canSync : {false, true}) {
        SCOPED_TRACE(canSync);
        services.log.clear();
        Scope().canSync = canSync;
        // The axis is read each time round, so the second case is measured from wherever the first
        // case left it.
        const double axisDecBefore = world.PointingDecDeg();
        EXPECT_FALSE(RefineTelescopePosition(ra, dec));
        // Slewed back to the wanted place each pass and measured again.
        EXPECT_EQ(Starting("Current pointing error = ").size(), 2);
        EXPECT_TRUE(Starting("RA : ").isEmpty());
        EXPECT_NEAR(GetTelescopeDec(), dec, 1e-6);
        // Synced to the solve 3' south, the slews back take the optical axis north; without a
        // sync they go nowhere.
        const double moved = world.PointingDecDeg() - axisDecBefore;
        // With a sync the mount believes it is 3' south, so the slew back moves the true axis
        // about 3' north. The bound of 2' leaves room for that.
        if (canSync) {
            EXPECT_GT(moved, 2.0 / 60);
        } else {
            EXPECT_NEAR(moved, 0, 1e-4);
        }
    }
}

// Sync is not enabled here, so after the single pass the program slews to the offset position. The
// test works that position out from the solve's topocentric place, as the program does, and
// expects the mount to end there.
TEST_F(Refinement, WithoutSyncTheTelescopeAimsBeyondByTheError) {
    services.settings["AcquireSolveAttempts"] = "1";
    SolvesTo(ra, dec - 0.05);
    double topoRa = ra, topoDec = dec - 0.05;
    Topocentric(topoRa, topoDec);
    const SearchCentre aim = OffsetSlewPosition(ra, dec, topoRa, topoDec);
    EXPECT_FALSE(RefineTelescopePosition(ra, dec));
    EXPECT_EQ(Starting("RA : ").size(), 1);
    EXPECT_NEAR(GetTelescopeRA(), aim.raHours, 1e-4);
    EXPECT_NEAR(GetTelescopeDec(), aim.decDeg, 1e-4);
}

// Every slew start fails, so the refinement stops after the first measurement, with one exposure
// and a final error line.
TEST_F(Refinement, ASlewThatDidNotHappenEndsTheRefinement) {
    services.settings["AcquireSolveAttempts"] = "3";
    SolvesTo(ra, dec - 0.05);
    Scope().slewStartFailures = 1000;
    EXPECT_FALSE(RefineTelescopePosition(ra, dec));
    EXPECT_EQ(Starting("Current pointing error = ").size(), 1);
    EXPECT_EQ(Logged("Taking 10 sec pointing exposure"), 1);
    EXPECT_TRUE(services.log.last().startsWith("Final pointing error = "));
    // The failure count is set back, since the driver's settings outlive this test.
    Scope().slewStartFailures = 0;
}

// The seven scripted results are the direct solve and then the spiral fields in order. The direct
// failure logs the spiral start, not "Solution failed at", so there are five such lines before the
// sixth field, (1, -1), solves.
TEST_F(Refinement, TheSpiralSearchSolvesANeighbouringField) {
    // The direct solve fails, the sixth field (1, -1) solves.
    engine->solves = {false, false, false, false, false, false, true};
    engine->solvedRa = ra + 0.1;
    engine->solvedDec = dec - 0.3;
    // Zero scales make the engine's attempts reflect the scales the program sets from its own
    // settings.
    engine->scaleH = engine->scaleV = 0;  // set up by the program
    double r = ra, d = dec;
    ASSERT_TRUE(SolvePlate(r, d, true));
    EXPECT_EQ(Logged("Plate not solved - starting spiral search"), 1);
    EXPECT_EQ(Logged("Plate solved at 1,-1"), 1);
    EXPECT_EQ(Starting("Solution failed at ").size(), 5);
    double topoRa = ra + 0.1, topoDec = dec - 0.3;
    Topocentric(topoRa, topoDec);
    // The answer is the topocentric place of the J2000 solution, bit for bit.
    EXPECT_EQ(r, topoRa);
    EXPECT_EQ(d, topoDec);
    // The sixth field's hint: one field east and one south of the hint.
    ASSERT_EQ(engine->attempts.size(), 7u);
    // One field is the engine's columns and rows times the arc seconds of a binned pixel. Columns
    // go to hours by dividing by 54000 and by cos Dec, and rows go to degrees by dividing by 3600.
    const double scale = 2 * 2;  // the default plate scale at the default binning
    const SearchCentre field =
        SpiralFieldCentre(ra, dec, engine->columns * scale / 54000 / std::cos(dec * M_PI / 180),
                          engine->rows * scale / 3600, 1, -1);
    // Each recorded attempt is the RA and Dec hint sent to the engine for that solve. Index 6 is
    // the seventh solve, the one that succeeds.
    EXPECT_NEAR(engine->attempts[6].first, field.raHours, 1e-9);
    EXPECT_NEAR(engine->attempts[6].second, field.decDeg, 1e-9);
}

// A 9 µm pixel at binning 2 with a solved 3.7"/px gives the stored focal length, the same figure
// as in the arithmetic test.
TEST_F(Refinement, ASolveLearnsTheFocalLengthAndWithoutASiteAnswersJ2000) {
    services.settings["CameraPixelXSize"] = "9";
    services.settings["AcquireppBinning"] = "2";
    SolvesTo(ra + 0.01, dec);
    engine->solvedScaleV = 3.7;
    double r = ra, d = dec;
    ASSERT_TRUE(SolvePlate(r, d, false));
    EXPECT_EQ(services.settings["TelescopeFL"], "1002.162");
    EXPECT_EQ(Logged("** Plate solved **"), 1);

    // Without a site the conversion fails: the J2000 place, still a success.
    services.settings["SiteLatitude"] = "";
    EXPECT_FALSE(CreateNovasSite(objNovasSite));
    services.log.clear();
    r = ra;
    d = dec;
    ASSERT_TRUE(SolvePlate(r, d, false));
    EXPECT_EQ(r, ra + 0.01);
    EXPECT_EQ(d, dec);
    EXPECT_EQ(services.log.mid(services.log.size() - 2),
              (QStringList{"Error converting to topocentric coordinates (modSolvePlate)",
                           "Verify your Site information"}));
}

// The simulated engine replaces the fake here and refuses catalogue 999. The failure is logged
// after a blank line, followed by every set-up value in a fixed order, then the engine's message,
// then the final line. It also sets the stop flag.
TEST_F(Refinement, ACatalogueTheEngineRefusesEndsTheSetUpAndStopsTheRun) {
    sim::RegisterComponents();  // the simulated engine
    services.settings["AcquireTgtStarCatalog"] = "999";
    double r = ra, d = dec;
    EXPECT_FALSE(SolvePlate(r, d, true));
    const int at = int(services.log.indexOf("PinPoint error modPinPoint sub ppSetup"));
    ASSERT_GT(at, 0);
    EXPECT_EQ(services.log[at - 1], " ");
    const QStringList labels = {"Catalog = ",
                                "Catalog path = ",
                                "Minimum brightness = ",
                                "Sigma above mean = ",
                                "Catalog min mag = ",
                                "Catalog max mag = ",
                                "Max solve time = ",
                                "Catalog expansion = ",
                                "Min star size = ",
                                "Exclusion border = ",
                                "Min match stars = ",
                                "Arcsec/pixel horizontal = ",
                                "Arcsec/pixel vertical = ",
                                "RA = ",
                                "Dec = "};
    // This makes sure every index read below lies inside the log.
    ASSERT_GE(services.log.size(), at + 1 + labels.size() + 2);
    for (int k = 0; k < labels.size(); ++k)
        EXPECT_TRUE(services.log[at + 1 + k].startsWith(labels[k])) << labels[k].toStdString();
    EXPECT_TRUE(services.log[at + 1 + labels.size()].contains("Invalid catalog number 999"));
    EXPECT_EQ(services.log.last(), "Could not setup PinPoint");
    EXPECT_TRUE(services.stop);
}

// A file at the image path stands for an earlier image. Both ways must delete it and never call
// the engine.
TEST_F(Refinement, NoStaleImageIsSolved) {
    // An image of an earlier solve is there; the exposure fails, or no camera program is
    // chosen: nothing is solved and the old image is gone.
    const QString path = PointingImagePath();
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        services.log.clear();
        services.stop = false;
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("SIMPLE");
        old.close();
        // Way 0 makes the camera program abort the next exposure; way 1 leaves no camera program
        // chosen.
        if (way == 0) {
            sim::MaxIm().exposure.abortNextExposures = 1;
        } else {
            strImagingSoftware = kNeedToSelect;
        }
        double r = ra, d = dec;
        EXPECT_FALSE(SolvePlate(r, d, true));
        EXPECT_EQ(Logged("Could not save image"), 1);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(engine->calls.empty());
        // The camera program is chosen again so the next way and the tear-down start from it.
        strImagingSoftware = kMaxIm;
    }
}

}  // namespace

// ---- On the simulated observatory: the camera program's exposures and the real engine ----

class RefinementOnTheSky : public cameratest::CameraLinkTest {
  protected:
    // The real simulated engine runs on a small world's sky, seen through a 1024 x 768 camera at
    // 1000 mm. The plate scale is stored at 17 digits from the world's own camera, so the engine
    // is given the scale the images really have. Each test loads the telescope itself.
    void SetUp() override {
        CameraLinkTest::SetUp();
        ascom::RegisterPlatform();
        sim::WorldConfig c = cameratest::SmallWorld();
        c.camera.widthPx = 1024;  // 2" a pixel: a field of 34' x 26'
        c.camera.heightPx = 768;
        c.camera.focalLengthMm = 1000;
        sim::ResetObservatory(c);
        UseMaxIm();
        telescopetest::UseWorldSite(services);
        const QString scale =
            QString::number(sim::PlateScaleArcsecPerPx(sim::World::Instance().Camera()), 'g', 17);
        services.settings["AcquirePlateScaleHoriz"] = scale;
        services.settings["AcquirePlateScaleVert"] = scale;
        services.settings["AcquireppBinning"] = "2";
        strTelescopeProgID = sim::kScopeSimProgId;
    }
    void TearDown() override {
        ResetTelescopeLink();
        ResetNovasState();
        CameraLinkTest::TearDown();
    }
    // A star of the catalogue near where the world's telescope points (J2000).
    static sim::CatalogStar TargetStar() {
        // Cone takes a centre in degrees, a radius and a magnitude range. This asks for stars
        // within 0.3 degrees of the world's pointing, brighter than 9.
        const auto stars = sim::World::Instance().Sky().Cone(5.9 * 15, 22, 0.3, 9, 0);
        EXPECT_FALSE(stars.empty());
        // On an empty cone the test has already failed; a default star keeps front() from being
        // called on an empty list.
        return stars.empty() ? sim::CatalogStar{} : stars.front();
    }
    // The mount on the star's topocentric place, then its reported position put 6' off in a
    // seeded direction, as a sync on a wrong star leaves it.
    void PointNearTheStar(double wantedRa, double wantedDec, uint32_t seed) {
        // The first slew puts the axis on the star. The sync then moves only the reported
        // position: an RA offset of off degrees is divided by 15 and cos Dec to give hours. The
        // second slew sends the axis 6' away from the star while the mount reports the wanted
        // place.
        ASSERT_TRUE(SlewToCoordinates(wantedRa, wantedDec));
        sim::Mount& mount = sim::World::Instance().Mount();
        std::mt19937 random(seed);
        const double angle = std::uniform_real_distribution<double>(0, 2 * M_PI)(random);
        const double off = 6.0 / 60;
        mount.Sync(mount.ReportedRaHours() +
                       off * std::cos(angle) / 15 / std::cos(mount.ReportedDecDeg() * M_PI / 180),
                   mount.ReportedDecDeg() + off * std::sin(angle));
        ASSERT_TRUE(SlewToCoordinates(wantedRa, wantedDec));
    }
    // The distance is in arc seconds, from the world's true axis, J2000, to the star's catalogue
    // place.
    static double AxisErrorArcsec(const sim::CatalogStar& star) {
        return AngularDistance(sim::World::Instance().PointingRaHours(),
                               sim::World::Instance().PointingDecDeg(), star.raDeg / 15,
                               star.decDeg);
    }
    static sim::TelescopeDriverKind& Scope() { return sim::TelescopeDriver(sim::kScopeSimProgId); }
};

TEST_F(RefinementOnTheSky, TheOpticalAxisIsBroughtOntoTheStarWithAndWithoutSync) {
    const sim::CatalogStar star = TargetStar();
    double wantedRa = star.raDeg / 15, wantedDec = star.decDeg;
    // The wanted place is made topocentric, the form the program's positions take.
    ASSERT_TRUE(GetTopocentricPlace(wantedRa, wantedDec));
    struct Case {
        int32_t equatorialSystem;
        const char* sync;
        const char* expansion;  // a mount of J2000 sent places of date is 20' off besides
    };
    uint32_t seed = 7;
    LoadTelescope();
    ASSERT_TRUE(TelescopeIsConnected());
    // The mount of J2000 needs the wider catalogue expansion, because it is sent places of date
    // and so is a further 20' off.
    for (const Case& c : {Case{ascom::kEquOfDate, "1", "30"}, Case{ascom::kEquOfDate, "0", "30"},
                          Case{ascom::kEquJ2000, "1", "100"}}) {
        SCOPED_TRACE(std::to_string(c.equatorialSystem) + " sync " + c.sync);
        Scope().equatorialSystem = c.equatorialSystem;
        services.settings["AcquireAllowSyncEnable"] = c.sync;
        services.settings["AcquireCatExpansion"] = c.expansion;
        // The seed rises each case, so every case gets a different direction for its 6' error.
        PointNearTheStar(wantedRa, wantedDec, ++seed);
        EXPECT_GT(AxisErrorArcsec(star), 5 * 60.0);
        services.log.clear();
        EXPECT_TRUE(RefineTelescopePosition(wantedRa, wantedDec));
        // A "Desired RA" line is logged once per pass, so this bounds the refinement at three
        // passes.
        EXPECT_LE(
            services.log.count(
                "Desired RA : " +
                QString::fromStdString(objAscomUtil->HoursToHMS(wantedRa, "h ", "m ", "s", 2)) +
                "  Dec: " +
                QString::fromStdString(objAscomUtil->DegreesToDMS(wantedDec, "d ", "m ", "s", 2))),
            3);
        // Whatever the sync or equatorial system, the true axis ends within 1' of the star after
        // starting more than 5' off.
        EXPECT_LT(AxisErrorArcsec(star), 60.0);
    }
}

// The engine's set-up fails on the missing folder. That happens before any slew, so the reported
// position stays exactly the same, and the run is stopped.
TEST_F(RefinementOnTheSky, ACatalogueFolderThatDoesNotExistStopsBeforeTheTelescopeMoves) {
    LoadTelescope();
    ASSERT_TRUE(TelescopeIsConnected());
    services.settings["AcquireTgtStarCatalog"] = "3";
    services.settings["ppCatPath3"] = "/no/such/folder";
    const double ra0 = GetTelescopeRA(), dec0 = GetTelescopeDec();
    EXPECT_FALSE(RefineTelescopePosition(ra0 + 0.1, dec0));
    EXPECT_TRUE(services.log.contains("PinPoint error modPinPoint sub ppSetup"));
    EXPECT_TRUE(services.log.contains("Catalog path = /no/such/folder"));
    EXPECT_TRUE(services.log.contains("Could not setup PinPoint"));
    EXPECT_TRUE(services.stop);
    EXPECT_EQ(GetTelescopeRA(), ra0);
    EXPECT_EQ(GetTelescopeDec(), dec0);
}

// With no catalogue expansion and a hint five fields east, the direct solve and the eight
// neighbours that follow all fail. The run is not stopped, unlike a set-up failure.
TEST_F(RefinementOnTheSky, AHintFiveFieldsOffFailsCleanlyWithinTheSolveTime) {
    LoadTelescope();
    ASSERT_TRUE(TelescopeIsConnected());
    services.settings["AcquireCatExpansion"] = "0";
    services.settings["AcquireMaxSolveTime"] = "20";
    const double trueRa = sim::World::Instance().PointingRaHours(),
                 trueDec = sim::World::Instance().PointingDecDeg();
    // One field: the binned image's width at the plate scale, in hours.
    const double scale = sim::PlateScaleArcsecPerPx(sim::World::Instance().Camera()) * 2;
    const double fieldRa = 512 * scale / 54000 / std::cos(trueDec * M_PI / 180);
    // The clock is wall time, which bounds the nine solves by their 20 s limit each.
    const auto start = std::chrono::steady_clock::now();
    double r = trueRa + 5 * fieldRa, d = trueDec;
    EXPECT_FALSE(SolvePlate(r, d, true));
    EXPECT_EQ(services.log.count("Plate not solved - starting spiral search"), 1);
    EXPECT_EQ(services.log.filter("Solution failed at ").size(), 8);
    EXPECT_EQ(services.log.last(), "SpiralSolve failed to solve the pointing exposure");
    EXPECT_FALSE(services.stop);
    // Nine solves, each within its limit.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              9 * 20.0);
}
