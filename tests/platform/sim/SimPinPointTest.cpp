// The simulated plate-solving engine "PinPoint.Plate": editions, catalogue queries and
// their errors, and real solves of the simulated camera's frames, read back by wcslib.

#include <fitsio.h>
#include <gtest/gtest.h>
#include <wcslib/wcs.h>
#include <wcslib/wcshdr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "platform/camera/CCDSoft.h"
#include "platform/plate/PinPoint.h"
#include "platform/sim/PinPointSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/core/FitsFile.h"
#include "platform/vb/Clock.h"
#include "platform/vb/core/CoreLog.h"
#include "tests/platform/sim/ErrorNumber.h"
#include "tests/platform/sim/Separation.h"

using namespace sim;
using plate::IPinPointPlate;
using simtest::ErrorNumberOf;
using simtest::SeparationArcsec;

namespace {

// The world every Engine case starts from: a 1024 by 768 camera pointed at 7.2 hours, 31 degrees.
// 7.2 hours is 07 12 00, so the hint that EngineHostileFrame::Frame writes, 07 12 00 and +31 00
// 00, is this same pointing.
WorldConfig Config() {
    WorldConfig c;
    c.camera.widthPx = 1024;
    c.camera.heightPx = 768;
    c.pointingRaHours = 7.2;
    c.pointingDecDeg = 31.0;
    return c;
}

// Fixture for the engine cases. Each case starts from freshly registered components and a reset
// observatory, focused for 12 degrees, with every core log line captured in `log`. TearDown undoes
// the globals a case may change: the log sink, the stop check, the edition and the observatory. So
// a case that switches the edition or installs a stop check leaves nothing behind for the next
// case.
class Engine : public ::testing::Test {
  protected:
    void SetUp() override {
        // The cases look at the index builds themselves, so they build in their own home.
        setenv("XDG_CACHE_HOME", (std::string(std::getenv("HOME")) + "/.cache").c_str(), 1);
        // The focuser and temperature are set after the reset, so they apply to the world the
        // reset has just built.
        RegisterComponents();
        ResetObservatory(Config());
        // BestFocus is asked for the same 12 degrees the next line sets, so rendered frames are in
        // focus at that temperature.
        World::Instance().SetFocuserPosition(World::Instance().Focus().BestFocus(12));
        World::Instance().SetTemperatureC(12);
        // The sink appends each core log line to `log`; the solve cases read it to count index
        // builds and to find the engine's notes.
        vb::SetCoreLogSink([this](const std::string& s) { log.push_back(s); });
    }
    // The sink captures `this`, so it is cleared first, before the fixture object goes away. After
    // it come the stop check, the edition, the observatory and any clock work still pending.
    void TearDown() override {
        vb::SetCoreLogSink({});
        plate::SetStopCheck({});
        PinPointEngine().edition = PinPointEdition::Full;
        ResetObservatory();
        vb::Clock::Instance().CancelAll();
    }
    // Each call makes a new engine object through the component factory. When the engine is marked
    // not installed, creation itself raises (see the first case).
    static std::shared_ptr<IPinPointPlate> Plate() {
        return vb::CreateObject<IPinPointPlate>("pinpoint.plate");
    }
    // An exposure of the world's camera saved as FITS, as a camera program writes it.
    static std::string Expose(const std::string& name) {
        // Renders a 10 second frame at the full camera size and writes it as 16-bit FITS under
        // HOME. OBJCTRA and OBJCTDEC hold the mount's reported position as sexagesimal text, which
        // the engine reads back at attach as its target.
        FrameParams f;
        const CameraGeometry cam = World::Instance().Camera();
        f.numX = cam.widthPx;
        f.numY = cam.heightPx;
        f.exposureSec = 10;
        const Image img = World::Instance().RenderFrame(f);
        const std::string path = std::string(std::getenv("HOME")) + "/" + name;
        std::string error;
        // A failed write is only a non-fatal expectation carrying the error text; the path is
        // still returned, so the caller's attach is where the case stops.
        EXPECT_TRUE(WriteFits16(
            path, img.width, img.height, img.pixels,
            {{"OBJCTRA", SexagesimalHours(World::Instance().Mount().ReportedRaHours()), ""},
             {"OBJCTDEC", SexagesimalDegrees(World::Instance().Mount().ReportedDecDeg()), ""}},
            &error))
            << error;
        return path;
    }
    // The engine set up as the programs set it for a solve, hint at the mount's position.
    static void SetUpSolve(IPinPointPlate& p, const std::string& path) {
        // An ASSERT inside a void helper returns only from the helper, so the calling case goes on
        // even if this attach failed.
        ASSERT_TRUE(p.AttachFITS(path));
        // Both axes get the camera's exact plate scale, leaving the solve to find the position and
        // the roll.
        const double scale = PlateScaleArcsecPerPx(World::Instance().Camera());
        p.SetCatalog(3);
        p.SetCatalogPath("");
        p.SetSigmaAboveMean(4);
        p.SetMinimumStarSize(2);
        p.SetExclusionBorder(2);
        p.SetMaxSolveTime(120);
        p.SetCatalogExpansion(0.3);
        p.SetArcsecPerPixelHoriz(scale);
        p.SetArcsecPerPixelVert(scale);
        p.SetMinMatchStars(4);
        // The search centre is the target read at attach from OBJCTRA and OBJCTDEC: the mount's
        // reported position, not the true pointing.
        p.SetRightAscension(p.TargetRightAscension());
        p.SetDeclination(p.TargetDeclination());
    }
    // Every core log line since SetUp, in order; cases that want only the lines of one call clear
    // it first.
    std::vector<std::string> log;
};

// The sky position of a FITS image's centre pixel, read by wcslib from the file's header.
bool WcslibImageCentre(const std::string& path, double& raDeg, double& decDeg) {
    fitsfile* f = nullptr;
    int status = 0;
    if (fits_open_diskfile(&f, path.c_str(), READONLY, &status) != 0) return false;
    char* header = nullptr;
    int nkeys = 0;
    // The whole primary header is read into one string of 80-character cards, which is the form
    // wcspih parses.
    fits_hdr2str(f, 1, nullptr, 0, &header, &nkeys, &status);
    long axes[2] = {0, 0};
    fits_get_img_size(f, 2, axes, &status);
    // The file is closed before parsing, since only the header string and the two axis sizes are
    // needed from here on.
    fits_close_file(f, &status);
    int nreject = 0, nwcs = 0;
    struct wcsprm* wcs = nullptr;
    const bool read = wcspih(header, nkeys, WCSHDR_all, 0, &nreject, &nwcs, &wcs) == 0;
    fits_free_memory(header, &status);
    if (!read || nwcs < 1) return false;
    bool ok = wcsset(wcs) == 0;
    // FITS pixel coordinates start at 1, so the centre of an N-pixel axis is (N + 1) / 2: 1024
    // wide gives 512.5, and 768 high gives 384.5.
    double pix[2] = {(axes[0] + 1) / 2.0, (axes[1] + 1) / 2.0}, img[2], phi, theta, world[2];
    int stat = 0;
    ok = ok && wcsp2s(wcs, 1, 2, pix, img, &phi, &theta, world, &stat) == 0;
    raDeg = world[0];
    decDeg = world[1];
    // wcsvfree releases all nwcs structures that wcspih allocated.
    wcsvfree(&nwcs, &wcs);
    return ok;
}

// An n by n array of zeros, indexed 0 to n - 1 on both axes. At 600 arcsec per pixel, Blank(6)
// spans 3600 arcsec, the one-degree square the query cases rely on.
vb::Array2D<int32_t> Blank(int n) {
    return vb::Array2D<int32_t>(0, n - 1, 0, n - 1);
}
}  // namespace

TEST_F(Engine, EditionsDecideWhetherAnImageArrayIsAccepted) {
    // The full edition, which is in force after SetUp, takes a 2 by 2 array without error.
    EXPECT_EQ(ErrorNumberOf([] { Plate()->SetImageArray(Blank(2)); }), 0);
    PinPointEngine().edition = PinPointEdition::LE;
    EXPECT_EQ(ErrorNumberOf([] { Plate()->SetImageArray(Blank(2)); }),
              plate::kErrImageArrayNotAvailable);
    // Reading the array is refused in LE as well as setting it.
    EXPECT_EQ(ErrorNumberOf([] { Plate()->ImageArray(); }), plate::kErrImageArrayNotAvailable);
    // LE still solves files: only the array is refused.
    EXPECT_EQ(ErrorNumberOf([] { Plate(); }), 0);
    // Marked installed again within the case, so that the rest of the run can create the engine.
    SetInstalled(plate::kPinPointProgId, false);
    EXPECT_EQ(ErrorNumberOf([] { Plate(); }), vb::kErrCannotCreateObject);
    SetInstalled(plate::kPinPointProgId, true);
}

TEST_F(Engine, TheLeEditionIsReadFromThePlatformSetting) {
    // The setting is written at the factory's default path, and each RegisterComponents call reads
    // it again. "LE", with spaces around '=', selects LE; "1" selects the full edition.
    const std::string path = vb::ComponentFactory::DefaultInstalledSettingPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The ofstream is a temporary, so the file is flushed and closed before RegisterComponents
    // reads it.
    std::ofstream(path) << "PinPoint.Plate = LE\n";
    RegisterComponents();
    EXPECT_EQ(PinPointEngine().edition, PinPointEdition::LE);
    std::ofstream(path) << "PinPoint.Plate=1\n";
    RegisterComponents();
    EXPECT_EQ(PinPointEngine().edition, PinPointEdition::Full);
}

TEST_F(Engine, ACatalogQueryOnABlankImageReturnsTheConeOfTheCatalogue) {
    struct Case {
        double raHours, decDeg, expansion, minMag, maxMag;
    };
    // Two centres, one at 0 hours and 0 degrees and one far south with expansion 0.25, each with
    // its own magnitude window.
    for (const Case& c : {Case{0, 0, 0, -2, 14}, Case{13.5, -62, 0.25, 9, 13}}) {
        auto p = Plate();
        p->SetCatalog(5);
        // The path is a single space, and the answer is still compared against the world's
        // simulated sky.
        p->SetCatalogPath(" ");
        p->SetCatalogExpansion(c.expansion);
        p->SetImageArray(Blank(6));
        p->SetArcsecPerPixelHoriz(600);
        p->SetArcsecPerPixelVert(600);
        p->SetCatalogMinimumMagnitude(c.minMag);
        p->SetCatalogMaximumMagnitude(c.maxMag);
        p->SetRightAscension(c.raHours);
        p->SetDeclination(c.decDeg);
        ASSERT_TRUE(p->FindCatalogStars());
        // One degree square: the cone through its corners, widened by the expansion.
        const auto cone = World::Instance().Sky().Cone(
            c.raHours * 15, c.decDeg, std::sqrt(2.0) / 2 * (1 + c.expansion), c.maxMag, c.minMag);
        // The cone radius worked out: 6 pixels at 600 arcsec is 1 degree a side, so the
        // half-diagonal is sqrt(2)/2, about 0.707 degrees. An expansion of 0.25 widens it to about
        // 0.884. Cone takes the faint limit before the bright one, which is why maxMag comes
        // before minMag.
        auto stars = p->CatalogStars();
        // Count and order must match the cone exactly. Items are 1-based, so item i pairs with
        // cone[i - 1].
        ASSERT_EQ(stars->Count(), static_cast<int32_t>(cone.size()));
        // Keeps the comparison from being empty: each centre must have more than ten stars in its
        // window.
        ASSERT_GT(cone.size(), 10u);
        for (int32_t i = 1; i <= stars->Count(); ++i) {
            // RightAscension is in hours and the cone is in degrees, hence the factor 15.
            EXPECT_DOUBLE_EQ(stars->Item(i).RightAscension * 15, cone[i - 1].raDeg);
            EXPECT_DOUBLE_EQ(stars->Item(i).Declination, cone[i - 1].decDeg);
            EXPECT_FLOAT_EQ(stars->Item(i).Magnitude, cone[i - 1].mag);
        }
        // Index 0 is below the 1-based range and raises the subscript error.
        EXPECT_EQ(ErrorNumberOf([&] { stars->Item(0); }), vb::kErrSubscript);
        // Sorted by distance from the centre, nearest first.
        double ra = c.raHours, dec = c.decDeg;
        // SORT(3, 0, ...) orders by distance from the given centre, in hours and degrees. The
        // check allows 1e-9 arcsec for ties.
        stars->SORT(3, 0, ra, dec);
        for (int32_t i = 2; i <= stars->Count(); ++i)
            EXPECT_LE(SeparationArcsec(stars->Item(i - 1).RightAscension * 15,
                                       stars->Item(i - 1).Declination, ra * 15, dec),
                      SeparationArcsec(stars->Item(i).RightAscension * 15,
                                       stars->Item(i).Declination, ra * 15, dec) +
                          1e-9);
    }
}

// What the programs rely on, member by member: the set-up of a solve takes the values they
// write and gives them back; a query on a blank image answers from a catalogue the test
// places, inside the magnitude window (both ends included), ordered by SORT(3, 0) by
// distance, each item with its identification, magnitude and position.
TEST_F(Engine, TheMembersTheProgramsCallKeepTheirContract) {
    // Each table entry writes a value, which must raise no error, and reads it back. EXPECT_EQ on
    // doubles means a value such as 0.3 must come back bit for bit.
    auto p = Plate();
    struct SetUp {
        const char* member;
        std::function<void()> write;
        std::function<double()> read;
        double value;
    };
    // Boundary values are included: magnitude -2, declination -89.5 near the pole, and zero for
    // MinMatchStars, MaxMatchResidual and RollAngle.
    const SetUp setUp[] = {
        {"catalog", [&] { p->SetCatalog(3); }, [&] { return p->Catalog(); }, 3},
        {"MinimumBrightness", [&] { p->SetMinimumBrightness(200); },
         [&] { return p->MinimumBrightness(); }, 200},
        {"SigmaAboveMean", [&] { p->SetSigmaAboveMean(4); }, [&] { return p->SigmaAboveMean(); },
         4},
        {"CatalogMinimumMagnitude", [&] { p->SetCatalogMinimumMagnitude(-2); },
         [&] { return p->CatalogMinimumMagnitude(); }, -2},
        {"CatalogMaximumMagnitude", [&] { p->SetCatalogMaximumMagnitude(20); },
         [&] { return p->CatalogMaximumMagnitude(); }, 20},
        {"MaxSolveTime", [&] { p->SetMaxSolveTime(60); }, [&] { return p->MaxSolveTime(); }, 60},
        {"RollAngle", [&] { p->SetRollAngle(0); }, [&] { return p->RollAngle(); }, 0},
        {"Equinox", [&] { p->SetEquinox(2000); }, [&] { return p->Equinox(); }, 2000},
        {"ProjectionType", [&] { p->SetProjectionType(1); }, [&] { return p->ProjectionType(); },
         1},
        {"CatalogExpansion", [&] { p->SetCatalogExpansion(0.3); },
         [&] { return p->CatalogExpansion(); }, 0.3},
        {"MinimumStarSize", [&] { p->SetMinimumStarSize(2); }, [&] { return p->MinimumStarSize(); },
         2},
        {"ExclusionBorder", [&] { p->SetExclusionBorder(4); }, [&] { return p->ExclusionBorder(); },
         4},
        {"MinMatchStars", [&] { p->SetMinMatchStars(0); }, [&] { return p->MinMatchStars(); }, 0},
        {"MaxMatchResidual", [&] { p->SetMaxMatchResidual(0); },
         [&] { return p->MaxMatchResidual(); }, 0},
        {"ArcsecPerPixelHoriz", [&] { p->SetArcsecPerPixelHoriz(4); },
         [&] { return p->ArcsecPerPixelHoriz(); }, 4},
        {"ArcsecPerPixelVert", [&] { p->SetArcsecPerPixelVert(4); },
         [&] { return p->ArcsecPerPixelVert(); }, 4},
        {"RightAscension", [&] { p->SetRightAscension(23.5); }, [&] { return p->RightAscension(); },
         23.5},
        {"Declination", [&] { p->SetDeclination(-89.5); }, [&] { return p->Declination(); }, -89.5},
    };
    for (const SetUp& s : setUp) {
        EXPECT_EQ(ErrorNumberOf(s.write), 0) << s.member;
        EXPECT_EQ(s.read(), s.value) << s.member;
    }
    // The path is a string, so it sits outside the double-valued table; the single space is kept
    // as written, not trimmed.
    p->SetCatalogPath(" ");
    EXPECT_EQ(p->CatalogPath(), " ");

    // The blank image of a query: its size, and the stars of the catalogue in its field.
    PinPointEngine().fixtureCatalog = std::vector<FixtureStar>{
        {"far", 5, 10.2, 30},    {"near", 4, 10.01, 30.1}, {"bright", 3.99, 10, 30.2},
        {"faint", 7.01, 10, 30}, {"centre", 7, 10, 30},    {"edge", 5.5, 10, 30.7}};
    // The fixture catalogue, set on the shared engine state just above, replaces the simulated sky
    // for this query; the end of the case resets it. Entries are identification, magnitude, RA in
    // hours, Dec in degrees.
    p->SetImageArray(Blank(6));
    EXPECT_EQ(p->Columns(), 6);
    EXPECT_EQ(p->Rows(), 6);
    // With expansion 0 the cone radius is exactly the half-diagonal of the one-degree square,
    // about 0.707 degrees.
    p->SetCatalogExpansion(0);
    p->SetArcsecPerPixelHoriz(600);
    p->SetArcsecPerPixelVert(600);
    // The window is 4 to 7 with both ends included. "bright" at 3.99 and "faint" at 7.01 fall
    // outside it, while "near" at 4 and "centre" at 7 sit on its ends and stay.
    p->SetCatalogMinimumMagnitude(4);
    p->SetCatalogMaximumMagnitude(7);
    p->SetRightAscension(10);
    p->SetDeclination(30);
    p->SetExposureStartTime("2026-03-14T21:00:00");
    EXPECT_EQ(p->ExposureStartTime(), "2026-03-14T21:00:00");
    ASSERT_TRUE(p->FindCatalogStars());
    const plate::StarList stars = p->CatalogStars();
    double ra = 10, dec = 30;
    stars->SORT(3, 0, ra, dec);
    std::vector<std::string> ids;
    // In distance order: "centre" at 0; then "near" at about 0.16 degrees (0.01 hours is 0.15
    // degrees of RA, times cos 30 gives 0.13, combined with 0.1 of declination); then "edge" at
    // 0.7.
    for (int32_t i = 1; i <= stars->Count(); ++i) ids.push_back(stars->Item(i).Identification);
    // "far" is 2.6 degrees off; "edge" 0.7 degrees, inside the cone through the corners.
    EXPECT_EQ(ids, (std::vector<std::string>{"centre", "near", "edge"}));
    // These are exact equalities, so the fixture's values must pass through unchanged, with the RA
    // kept in hours.
    EXPECT_EQ(stars->Item(2).Magnitude, 4);
    EXPECT_EQ(stars->Item(2).RightAscension, 10.01);
    EXPECT_EQ(stars->Item(2).Declination, 30.1);
    // The image stars may be the catalogue stars.
    p->SetImageStars(stars);
    // The catalogue list, set as the image stars, keeps all three of its items.
    EXPECT_EQ(p->ImageStars()->Count(), 3);
    // An empty field raises the number the programs pass over.
    p->SetRightAscension(2);
    // An empty query raises rather than returning false, and the list is left empty rather than
    // still holding the earlier three stars.
    EXPECT_EQ(ErrorNumberOf([&] { p->FindCatalogStars(); }), plate::kErrNoCatalogStars);
    EXPECT_EQ(p->CatalogStars()->Count(), 0);
    // Resets the fixture so that later queries answer from the simulated sky again.
    PinPointEngine().fixtureCatalog.reset();
}

TEST_F(Engine, CatalogErrorsCarryTheirNumbers) {
    auto p = Plate();
    p->SetImageArray(Blank(6));
    p->SetArcsecPerPixelHoriz(600);
    p->SetArcsecPerPixelVert(600);
    // The catalogues read over the Internet fail: there is no network.
    for (int32_t net : {8, 9}) {
        // The catalogue number is stored even though the query on it then fails, as Catalog()
        // reads it back.
        p->SetCatalog(net);
        EXPECT_EQ(p->Catalog(), net);
        // The error is caught so its number, description and source can be checked; if nothing is
        // thrown, that is itself a failure.
        try {
            p->FindCatalogStars();
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), plate::kErrCatalogNeedsNetwork);
            EXPECT_NE(e.Description().find("Internet"), std::string::npos);
            EXPECT_EQ(e.Source(), "PinPoint.Plate");
        }
    }
    // Each of -1, 2 and 10 is refused when set. 3, 4, 5, 8 and 9 are accepted elsewhere in this
    // file.
    for (int32_t bad : {-1, 2, 10})
        EXPECT_EQ(ErrorNumberOf([&] { p->SetCatalog(bad); }), plate::kErrInvalidCatalog);
    // A missing folder is reported with the number callers may pass over; the path is kept
    // and the query still answers from the simulated sky.
    p->SetCatalog(4);
    EXPECT_EQ(ErrorNumberOf([&] { p->SetCatalogPath("/no/such/folder"); }),
              plate::kErrCatalogFolderNotFound);
    // Its text names the folder and nothing else: a test of the path fails after it.
    try {
        // Set a second time only to read the error's text. The stored path is checked just after.
        p->SetCatalogPath("/no/such/folder");
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Description(), "Catalog folder not found: /no/such/folder");
    }
    // The path is kept despite the error, so a caller that passes over the number still reads back
    // the value it wrote.
    EXPECT_EQ(p->CatalogPath(), "/no/such/folder");
    EXPECT_TRUE(p->FindCatalogStars());
    EXPECT_GT(p->CatalogStars()->Count(), 0);
    // A Windows drive path names no folder here: the simulated sky, without an error.
    EXPECT_EQ(ErrorNumberOf([&] { p->SetCatalogPath("C:\\"); }), 0);
    // No image yet: the work raises.
    auto fresh = Plate();
    EXPECT_EQ(ErrorNumberOf([&] { fresh->FindImageStars(); }), plate::kErrNoImage);
    EXPECT_EQ(ErrorNumberOf([&] { fresh->AttachFITS("/no/such.fit"); }),
              plate::kErrCannotOpenImage);
}

TEST_F(Engine, AFrameSolvesToWhereTheTelescopeLooksAndTheFileCarriesTheSolution) {
    // A small polar error and refraction: the camera does not look quite where the mount
    // reports; the solve finds where it does look.
    World::Instance().Mount().SetPolarError({20, -15});
    const std::string path = Expose("frame.fit");
    // The true pointing is read after the exposure, from the world that rendered the frame.
    const double trueRa = World::Instance().PointingRaHours(),
                 trueDec = World::Instance().PointingDecDeg();
    auto p = Plate();
    SetUpSolve(*p, path);
    // The exposure carries no WCS cards, so it attaches with no valid calibration.
    EXPECT_FALSE(p->WCSValid());
    EXPECT_GT(SeparationArcsec(p->RightAscension() * 15, p->Declination(), trueRa * 15, trueDec),
              60);
    ASSERT_TRUE(p->FindImageStars());
    ASSERT_TRUE(p->FindCatalogStars());
    EXPECT_GT(p->ImageStars()->Count(), 20);
    // A successful Solve replaces RightAscension, Declination, both scales and the roll with the
    // fitted values, which the checks below compare to the truth.
    ASSERT_TRUE(p->Solve());
    EXPECT_LT(SeparationArcsec(p->RightAscension() * 15, p->Declination(), trueRa * 15, trueDec),
              2.0);
    const double scale = PlateScaleArcsecPerPx(World::Instance().Camera());
    // Both fitted scales must match the camera's plate scale to within 0.1 percent.
    EXPECT_NEAR(p->ArcsecPerPixelHoriz() / scale, 1, 0.001);
    EXPECT_NEAR(p->ArcsecPerPixelVert() / scale, 1, 0.001);
    // std::remainder folds the difference into [-180, 180], so a roll of 180 or of -180 passes, to
    // within 0.05 degrees.
    EXPECT_NEAR(std::remainder(p->RollAngle() - 180, 360), 0, 0.05);
    EXPECT_GE(p->MatchedStars()->Count(), 10);
    EXPECT_LT(p->MatchAvgResidual(), 1.0);
    // Fit order 1: the solution is fitted to first order.
    EXPECT_EQ(p->MatchFitOrder(), 1);
    // The index of this region was built once, with a note in the log.
    EXPECT_FALSE(log.empty());
    EXPECT_NE(log.front().find("Building the star index"), std::string::npos);
    // UpdateFITS writes the solution into the attached file. DetachFITS releases it before wcslib
    // opens the same path.
    p->UpdateFITS();
    p->DetachFITS();

    // wcslib reads the file's calibration: the image centre is the solved centre.
    double ra = 0, dec = 0;
    ASSERT_TRUE(WcslibImageCentre(path, ra, dec));
    EXPECT_LT(SeparationArcsec(ra, dec, trueRa * 15, trueDec), 2.0);

    // Attached again, the file's calibration is valid and gives the solution back.
    auto again = Plate();
    // A new engine reads the written WCS at attach, so WCSValid is true and the position comes
    // from the calibration rather than from the OBJCTRA hint.
    ASSERT_TRUE(again->AttachFITS(path));
    EXPECT_TRUE(again->WCSValid());
    EXPECT_LT(
        SeparationArcsec(again->RightAscension() * 15, again->Declination(), trueRa * 15, trueDec),
        2.0);
}

// Both ways of stopping are tried, each on a fresh engine. Each is then undone on the same engine,
// and a second Solve must succeed, which shows that a stopped solve leaves the engine usable.
TEST_F(Engine, AStopRequestOrAFalseCheckpointEndsTheSolveUnsolved) {
    const std::string path = Expose("stop.fit");
    for (int way = 0; way < 2; ++way) {
        auto p = Plate();
        SetUpSolve(*p, path);
        ASSERT_TRUE(p->FindImageStars());
        if (way == 0) {
            p->SetCheckpoint(false);
        } else {
            // The stop check is global, not per engine, and this one answers true at every check.
            plate::SetStopCheck([] { return true; });
        }
        EXPECT_FALSE(p->Solve());
        // Cleared before the second solve; TearDown clears it as well in case this line is never
        // reached.
        plate::SetStopCheck({});
        p->SetCheckpoint(true);
        EXPECT_TRUE(p->Solve());
    }
}

TEST_F(Engine, TheCameraProgramsImageLinkInsertsTheSolutionIntoTheImage) {
    World::Instance().Mount().SetPolarError({-25, 10});
    // The camera program's objects: the camera takes the exposure, and the image object attached
    // to the active imager solves it in InsertWCS and writes the WCS cards.
    auto cam = vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
    cam->Connect();
    cam->SetExposureTime(10);
    cam->TakeImage();
    const double trueRa = World::Instance().PointingRaHours(),
                 trueDec = World::Instance().PointingDecDeg();
    auto img = vb::CreateObject<camera::ICCDSoftImage>(camera::kCCDSoftImageProgId);
    img->AttachToActiveImager();
    // The position to search near, as text, as the polar-alignment program writes it.
    img->SetFITSKeyword("OBJCTRA", SexagesimalHours(World::Instance().Mount().ReportedRaHours()));
    img->SetFITSKeyword("OBJCTDEC", SexagesimalDegrees(World::Instance().Mount().ReportedDecDeg()));
    // Without a scale, InsertWCS raises. Only that the number is nonzero is checked.
    EXPECT_NE(ErrorNumberOf([&] { img->InsertWCS(); }), 0);  // no scale yet
    img->SetScaleInArcsecondsPerPixel(PlateScaleArcsecPerPx(World::Instance().Camera()));
    img->InsertWCS();
    const double ra = std::get<double>(img->FITSKeyword("CRVAL1"));
    // A lower-case name finds the same card, as the double read back shows.
    const double dec = std::get<double>(img->FITSKeyword("crval2"));
    // The reference pixel is the centre, so CRVAL is the centre.
    EXPECT_DOUBLE_EQ(std::get<double>(img->FITSKeyword("CRPIX1")), (img->Width() + 1) / 2.0);
    EXPECT_LT(SeparationArcsec(ra, dec, trueRa * 15, trueDec), 2.0);
    // CD values are in degrees per pixel, so the arcsec scale is divided by 3600.
    const double scale = PlateScaleArcsecPerPx(World::Instance().Camera()) / 3600;
    const double cd11 = std::get<double>(img->FITSKeyword("CD1_1"));
    const double cd22 = std::get<double>(img->FITSKeyword("CD2_2"));
    // North up, east left, unmirrored: both negative, at the plate scale.
    EXPECT_NEAR(cd11 / scale, -1, 0.002);
    EXPECT_NEAR(cd22 / scale, -1, 0.002);
    // A keyword the image does not hold raises kErrDriver.
    EXPECT_EQ(ErrorNumberOf([&] { img->FITSKeyword("NOSUCHKEY"); }), kErrDriver);

    // Saved, the file carries the solution for any WCS reader.
    const std::string path = std::string(std::getenv("HOME")) + "/linked.fit";
    // Saved to a new path under HOME, and read back by wcslib independently of the image object.
    img->SetPath(path);
    img->Save();
    double fra = 0, fdec = 0;
    ASSERT_TRUE(WcslibImageCentre(path, fra, fdec));
    EXPECT_LT(SeparationArcsec(fra, fdec, trueRa * 15, trueDec), 2.0);

    // A frame the hint does not reach fails with an error.
    auto other = vb::CreateObject<camera::ICCDSoftImage>(camera::kCCDSoftImageProgId);
    // A second image of the same frame, with its declination hint 3 degrees south of the reported
    // one. The search does not reach the true field, so InsertWCS raises kErrDriver.
    other->AttachToActiveImager();
    other->SetScaleInArcsecondsPerPixel(PlateScaleArcsecPerPx(World::Instance().Camera()));
    other->SetFITSKeyword("OBJCTRA", SexagesimalHours(World::Instance().Mount().ReportedRaHours()));
    other->SetFITSKeyword("OBJCTDEC",
                          SexagesimalDegrees(World::Instance().Mount().ReportedDecDeg() - 3));
    EXPECT_EQ(ErrorNumberOf([&] { other->InsertWCS(); }), kErrDriver);
}

// ---- Hostile files and settings ----

// A FITS file written card by card, so that its header may claim what its data does not
// hold: the header's cards, END, blanks to the block, then `dataBytes` zeros to the block.
std::string HandMadeFits(const std::string& name, const std::vector<std::string>& cards,
                         size_t dataBytes) {
    // Each card is padded or cut to 80 characters. The header, with END, is padded with blanks to
    // a multiple of 2880 bytes, the FITS block size: five cards plus END make 480 bytes, padded to
    // 2880.
    std::string header;
    for (std::string c : cards) {
        c.resize(80, ' ');
        header += c;
    }
    header += std::string("END").append(77, ' ');
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    const std::string path = std::string(std::getenv("HOME")) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    // The data is zeros rounded up to whole blocks: 2880 bytes make one block, 40000 make 14
    // blocks (40320 bytes), and 0 makes none.
    out << header << std::string((dataBytes + 2879) / 2880 * 2880, '\0');
    return path;
}

std::vector<std::string> ImageCards(const std::string& naxis1, const std::string& naxis2,
                                    const std::string& bitpix = "16",
                                    const std::string& naxis = "2") {
    // The mandatory image cards, with the sizes passed as text, so that a value no integer type
    // holds can still be written.
    return {"SIMPLE  =                    T", "BITPIX  = " + bitpix, "NAXIS   = " + naxis,
            "NAXIS1  = " + naxis1, "NAXIS2  = " + naxis2};
}

// Each header claims more data than the file's blocks hold, a size the engine does not read, or a
// shape it does not take. Worked: 64 by 64 floats need 16384 bytes, six blocks, against the one
// written. Every case must raise kErrCannotOpenImage as a VbError and leave no image.
TEST_F(Engine, AHeaderThatClaimsMoreThanTheFileHoldsCannotBeOpened) {
    struct Case {
        const char* what;
        std::vector<std::string> cards;
        size_t dataBytes;
    } cases[] = {
        {"100000 x 100000 in one block", ImageCards("100000", "100000"), 2880},
        {"a width of 2^31", ImageCards("2147483648", "1"), 2880},
        {"a width of 2^32 + 1 (one pixel if cut to 32 bits)", ImageCards("4294967297", "1"), 2880},
        {"a side over 32767", ImageCards("40000", "1", "8"), 40000},
        {"a width of 0", ImageCards("0", "16"), 2880},
        {"a negative height", ImageCards("16", "-16"), 2880},
        {"three axes",
         {"SIMPLE  =                    T", "BITPIX  = 16", "NAXIS   = 3", "NAXIS1  = 16",
          "NAXIS2  = 16", "NAXIS3  = 2"},
         2880},
        {"64 x 64 floats in one block", ImageCards("64", "64", "-32"), 2880},
    };
    auto p = Plate();
    // One engine for every case, and the same file rewritten each time; after each refused attach,
    // Columns() must be 0.
    for (const Case& c : cases) {
        const std::string path = HandMadeFits("bad.fit", c.cards, c.dataBytes);
        int32_t number = 0;
        try {
            p->AttachFITS(path);
        } catch (const vb::VbError& e) {
            number = e.Number();
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": " << e.what() << " left the engine";
        }
        EXPECT_EQ(number, plate::kErrCannotOpenImage) << c.what;
        EXPECT_EQ(p->Columns(), 0) << c.what;
    }
    // The same header with its data whole is read.
    ASSERT_TRUE(
        p->AttachFITS(HandMadeFits("good.fit", ImageCards("64", "64", "-32"), 64 * 64 * 4)));
    // 64 by 64 by 4 bytes is 16384, six whole blocks: the float header refused above is read once
    // its data is complete.
    EXPECT_EQ(p->Columns(), 64);
    EXPECT_EQ(p->Rows(), 64);
}

TEST(EngineSexagesimal, ReadsPositionsAndRefusesAnythingElseWithoutThrowing) {
    struct Case {
        std::string text;
        bool read;
        double value;
    } cases[] = {
        {"12 30 36", true, 12.51},
        {"-05:15:00.0", true, -5.25},
        {" +01h30m00s ", true, 1.5},
        {"12 30 36.", true, 12.51},
        {"12 60 00", false, 0},
        {"12 30 60", false, 0},
        {"12 30 59.9999", true, 12 + 30 / 60.0 + 59.9999 / 3600},
        {"12 30", false, 0},
        {"12 30 36 extra", false, 0},
        {std::string(400, '9') + " 00 00", false, 0},
        {"12 00 " + std::string(400, '9'), false, 0},
        {std::string(50000, '1'), false, 0},
        {"1 " + std::string(50000, ' ') + "2 3", false, 0},
        {std::string("12\0 30 00", 9), false, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        // Only the first 40 characters go into the failure message, since some of the texts run to
        // 50000.
        EXPECT_EQ(ParseSexagesimal(c.text, v), c.read) << c.text.substr(0, 40);
        if (c.read) {
            EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        }
    }
}

// Each pair is off the sky (RA 25 or negative, Dec beyond 90) or has 61 minutes or 60 seconds. The
// attach still succeeds, both targets stay 0, and the log gets exactly two lines, the first
// quoting the RA text and naming the file.
TEST_F(Engine, AHeaderTargetOffTheSkyIsNoHint) {
    for (const auto& [ra, dec] : std::vector<std::pair<std::string, std::string>>{
             {"25 00 00", "+95 00 00"}, {"07 61 00", "+31 00 60"}, {"-1 00 00", "-91 00 00"}}) {
        const std::string path = HandMadeFits(
            "target.fit",
            {"SIMPLE  =                    T", "BITPIX  = 8", "NAXIS   = 2", "NAXIS1  = 16",
             "NAXIS2  = 16", "OBJCTRA = '" + ra + "'", "OBJCTDEC= '" + dec + "'"},
            256);
        auto p = Plate();
        // Cleared for each file, so the count covers this attach alone.
        log.clear();
        ASSERT_TRUE(p->AttachFITS(path));
        EXPECT_EQ(p->TargetRightAscension(), 0) << ra;
        EXPECT_EQ(p->TargetDeclination(), 0) << dec;
        ASSERT_EQ(log.size(), 2u) << ra;
        EXPECT_NE(log[0].find("OBJCTRA \"" + ra + "\" of " + path), std::string::npos) << log[0];
    }
}

// Frames that hold no pattern of stars: each run ends well inside the engine's time limit.
class EngineHostileFrame : public Engine {
  protected:
    // Serves both as the engine's maximum solve time and as the wall-clock bound a failed solve is
    // checked against.
    static constexpr double kLimitSeconds = 20;
    // A frame of 16-bit pixels saved with a target near the simulated pointing.
    static std::string Frame(const std::string& name, int w, int h,
                             const std::vector<uint16_t>& pixels) {
        // The hint 07 12 00, +31 00 00 is 7.2 hours, 31 degrees, the fixture's pointing, so each
        // case changes only the value it names.
        const std::string path = std::string(std::getenv("HOME")) + "/" + name;
        std::string error;
        EXPECT_TRUE(WriteFits16(
            path, w, h, pixels,
            {{"OBJCTRA", std::string("07 12 00"), ""}, {"OBJCTDEC", std::string("+31 00 00"), ""}},
            &error))
            << error;
        return path;
    }
    // Spots where no catalogue has stars: each a small square, seeded.
    static std::vector<uint16_t> FalseStars(int w, int h, int count) {
        // A background of 1000, with count spots of 2 by 2 pixels. Spot k is 20000 + 500k, so each
        // is brighter than the one before. x runs from 8 to w - 9, so every spot stays at least 7
        // pixels from the edges. Seed 7 gives the same frame on every run.
        std::vector<uint16_t> px(static_cast<size_t>(w) * h, 1000);
        std::mt19937 random(7);
        for (int k = 0; k < count; ++k) {
            const int x = 8 + static_cast<int>(random() % (w - 16));
            const int y = 8 + static_cast<int>(random() % (h - 16));
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    px[static_cast<size_t>(y + dy) * w + x + dx] =
                        static_cast<uint16_t>(20000 + 500 * k);
        }
        return px;
    }
    // Like SetUpSolve, but the scale comes from the case and the time limit from the class. The
    // catalogue path, star size, border and match count are not set here.
    static void SetUpFor(IPinPointPlate& p, const std::string& path, double scale) {
        ASSERT_TRUE(p.AttachFITS(path));
        p.SetCatalog(3);
        p.SetSigmaAboveMean(4);
        p.SetMaxSolveTime(kLimitSeconds);
        p.SetCatalogExpansion(0.3);
        p.SetArcsecPerPixelHoriz(scale);
        p.SetArcsecPerPixelVert(scale);
        p.SetRightAscension(p.TargetRightAscension());
        p.SetDeclination(p.TargetDeclination());
    }
    // Counts the index-build notes in the log, which shows whether a solve got as far as building
    // an index.
    size_t Builds() const {
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const std::string& s) {
            return s.find("Building the star index") != std::string::npos;
        }));
    }
};

TEST_F(EngineHostileFrame, FramesWithoutStarsEndAtOnceWithNoIndexBuilt) {
    // 64 by 64 frames, 16-bit, saved with the hint at the fixture's pointing.
    constexpr int kSide = 64;
    std::vector<uint16_t> blank(kSide * kSide, 1000);
    std::vector<uint16_t> hot = blank;
    // A single pixel of 65000 at row 30, column 30: a hot pixel, not a star.
    hot[kSide * 30 + 30] = 65000;
    std::vector<uint16_t> noise(kSide * kSide);
    std::mt19937 random(11);
    // Gaussian noise with sigma 30 around 1000. After lround, values stay far inside the uint16_t
    // range.
    std::normal_distribution<double> gauss(1000, 30);
    for (uint16_t& v : noise) v = static_cast<uint16_t>(std::lround(gauss(random)));
    const std::pair<const char*, std::vector<uint16_t>*> frames[] = {
        {"blank", &blank}, {"hot pixel", &hot}, {"noise", &noise}};
    for (const auto& [what, pixels] : frames) {
        auto p = Plate();
        SetUpFor(*p, Frame("empty.fit", kSide, kSide, *pixels), 1.0);
        log.clear();
        const auto start = std::chrono::steady_clock::now();
        // Solve returns false rather than raising. It must take less than the limit, build no
        // index, and end the log with a line saying there are no stars.
        EXPECT_FALSE(p->Solve()) << what;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, kLimitSeconds) << what;
        EXPECT_EQ(Builds(), 0u) << what;
        ASSERT_FALSE(log.empty()) << what;
        EXPECT_NE(log.back().find("no stars"), std::string::npos) << what << ": " << log.back();
    }
}

TEST_F(EngineHostileFrame, FramesTooSmallOrTooNarrowAreRefusedByName) {
    // Refused: 20000 by 1, 15 by 15, 400 by 16 and 16 by 330. Each sits just past a shape tried at
    // the end: 15 per side against 16, and 400 wide or 330 high against 320 by 16.
    const std::pair<int, int> sizes[] = {{20000, 1}, {15, 15}, {400, 16}, {16, 330}};
    for (const auto& [w, h] : sizes) {
        auto p = Plate();
        SetUpFor(*p, Frame("strip.fit", w, h, std::vector<uint16_t>(size_t(w) * h, 1000)), 1.0);
        log.clear();
        try {
            p->Solve();
            ADD_FAILURE() << w << " x " << h << " was tried";
        } catch (const vb::VbError& e) {
            // The refusal is kErrInvalidCall, and its text names the frame as "w x h".
            EXPECT_EQ(e.Number(), vb::kErrInvalidCall);
            EXPECT_NE(e.Description().find(std::to_string(w) + " x " + std::to_string(h)),
                      std::string::npos)
                << e.Description();
        }
        EXPECT_EQ(Builds(), 0u);
    }
    // The shapes at the limits are tried.
    for (const auto& [w, h] : {std::pair{16, 16}, std::pair{320, 16}}) {
        auto p = Plate();
        SetUpFor(*p, Frame("edge.fit", w, h, std::vector<uint16_t>(size_t(w) * h, 1000)), 1.0);
        // At the limits the solve may well find nothing, but it must not raise.
        EXPECT_EQ(ErrorNumberOf([&] { p->Solve(); }), 0) << w << " x " << h;
    }
}

TEST_F(EngineHostileFrame, HintsAndScalesOffTheSkyAreRefusedBeforeAnyIndexIsBuilt) {
    const std::string path = Frame("dots.fit", 128, 128, FalseStars(128, 128, 12));
    // Every case must be refused with kErrInvalidCall before any index is built, and its text must
    // hold the name given. The names follow the engine's own formatting: -1e300 appears as
    // -1e+300, and the span is the width times the scale, so 128 pixels at 3600 arcsec is 128
    // degrees, and at 3200 is 113.778.
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        double raHours, decDeg, scale;
        const char* named;
    } cases[] = {
        {nan, 31, 1, "right ascension hint nan"},
        {7.2, inf, 1, "declination hint inf"},
        {25, 31, 1, "right ascension hint 25"},
        {-0.5, 31, 1, "right ascension hint -0.5"},
        {7.2, 90.5, 1, "declination hint 90.5"},
        {7.2, -1e300, 1, "declination hint -1e+300"},
        {7.2, 31, 0, "scale 0"},
        {7.2, 31, 3601, "scale 3601"},
        {7.2, 31, 1e12, "scale 1e+12"},
        {7.2, 31, nan, "scale nan"},
        // A field wider than any star index serves.
        {7.2, 31, 3600, "image spans 128 degrees"},
        {7.2, 31, 3200, "image spans 113.778 degrees"},
    };
    for (const Case& c : cases) {
        auto p = Plate();
        // SetUpFor brings in the case's scale and sets the hint from the file; the next two lines
        // then override the hint.
        SetUpFor(*p, path, c.scale);
        p->SetRightAscension(c.raHours);
        p->SetDeclination(c.decDeg);
        log.clear();
        try {
            p->Solve();
            ADD_FAILURE() << c.named << " was tried";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), vb::kErrInvalidCall) << c.named;
            EXPECT_NE(e.Description().find(c.named), std::string::npos) << e.Description();
        }
        EXPECT_EQ(Builds(), 0u) << c.named;
    }
}

// An index file of the catalogue folder that cannot be read is reported through the
// engine's error, naming it, by the solve and by the catalogue query.
TEST_F(EngineHostileFrame, AnUnreadableIndexFileIsReportedByTheEngine) {
    // The folder holds one file with an index-style name, whose content is a single truncated
    // header card rather than a FITS block.
    const std::string folder = std::string(std::getenv("HOME")) + "/indexes";
    std::filesystem::create_directories(folder);
    const std::string broken = folder + "/index-4107.fits";
    std::ofstream(broken) << "SIMPLE  =                    T / not an index, cut short";
    const std::string path = Frame("dots.fit", 128, 128, FalseStars(128, 128, 12));
    auto p = Plate();
    SetUpFor(*p, path, 1.0);
    // Set after SetUpFor. Both the solve and the catalogue query must then raise
    // kErrCatalogIndexUnreadable, naming the file, rather than pass over it.
    p->SetCatalogPath(folder);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"Solve", [&] { p->Solve(); }}, {"FindCatalogStars", [&] { p->FindCatalogStars(); }}};
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " passed over the file";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), plate::kErrCatalogIndexUnreadable) << name;
            EXPECT_NE(e.Description().find("Cannot read the star index " + broken),
                      std::string::npos)
                << name << ": " << e.Description();
            EXPECT_EQ(e.Source(), "PinPoint.Plate") << name;
        }
    }
}

TEST_F(EngineHostileFrame, TheStopRequestAndTheTimeLimitEndTheSolveBetweenIndexBuilds) {
    // Twelve false stars at 10 arc seconds a pixel: a search over many tiles, none of which
    // the cache holds yet.
    const std::string path = Frame("dots.fit", 256, 256, FalseStars(256, 256, 12));
    {
        auto p = Plate();
        SetUpFor(*p, path, 10.0);
        // An expansion of 3 widens the catalogue area, so the search spans many tiles.
        p->SetCatalogExpansion(3);
        // The check reads the log, so it turns true just after the first build note. Exactly one
        // build afterwards shows that the stop is checked between builds.
        plate::SetStopCheck([this] { return Builds() > 0; });
        log.clear();
        EXPECT_FALSE(p->Solve());
        plate::SetStopCheck({});
        EXPECT_EQ(Builds(), 1u);
    }
    {
        auto p = Plate();
        SetUpFor(*p, path, 10.0);
        p->SetCatalogExpansion(3);
        // A 1 ms limit expires almost at once, allowing at most the one build already under way
        // before the solve ends unsolved.
        p->SetMaxSolveTime(0.001);
        log.clear();
        EXPECT_FALSE(p->Solve());
        EXPECT_LE(Builds(), 1u);
    }
}
