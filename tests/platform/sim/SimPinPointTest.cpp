// The simulated plate-solving engine "PinPoint.Plate": editions, catalogue queries and
// their errors, and real solves of the simulated camera's frames, read back by wcslib.

#include <fitsio.h>
#include <gtest/gtest.h>
#include <wcslib/wcs.h>
#include <wcslib/wcshdr.h>

#include <cmath>
#include <filesystem>
#include <fstream>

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

WorldConfig Config() {
    WorldConfig c;
    c.camera.widthPx = 1024;
    c.camera.heightPx = 768;
    c.pointingRaHours = 7.2;
    c.pointingDecDeg = 31.0;
    return c;
}

class Engine : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterComponents();
        ResetObservatory(Config());
        World::Instance().SetFocuserPosition(World::Instance().Focus().BestFocus(12));
        World::Instance().SetTemperatureC(12);
        vb::SetCoreLogSink([this](const std::string& s) { log.push_back(s); });
    }
    void TearDown() override {
        vb::SetCoreLogSink({});
        plate::SetStopCheck({});
        PinPointEngine().edition = PinPointEdition::Full;
        ResetObservatory();
        vb::Clock::Instance().CancelAll();
    }
    static std::shared_ptr<IPinPointPlate> Plate() {
        return vb::CreateObject<IPinPointPlate>("pinpoint.plate");
    }
    // An exposure of the world's camera saved as FITS, as a camera program writes it.
    static std::string Expose(const std::string& name) {
        FrameParams f;
        const CameraGeometry cam = World::Instance().Camera();
        f.numX = cam.widthPx;
        f.numY = cam.heightPx;
        f.exposureSec = 10;
        const Image img = World::Instance().RenderFrame(f);
        const std::string path = std::string(std::getenv("HOME")) + "/" + name;
        std::string error;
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
        ASSERT_TRUE(p.AttachFITS(path));
        const double scale = PlateScaleArcsecPerPx(World::Instance().Camera());
        p.SetCatalog(3);
        p.SetCatalogPath("");
        p.SetSigmaAboveMean(4);
        p.SetMinimumStarSize(2);
        p.SetExclusionBorder(2);
        p.SetMaxSolveTime(20);
        p.SetCatalogExpansion(0.3);
        p.SetArcsecPerPixelHoriz(scale);
        p.SetArcsecPerPixelVert(scale);
        p.SetMinMatchStars(4);
        p.SetRightAscension(p.TargetRightAscension());
        p.SetDeclination(p.TargetDeclination());
    }
    std::vector<std::string> log;
};

// The sky position of a FITS image's centre pixel, read by wcslib from the file's header.
bool WcslibImageCentre(const std::string& path, double& raDeg, double& decDeg) {
    fitsfile* f = nullptr;
    int status = 0;
    if (fits_open_diskfile(&f, path.c_str(), READONLY, &status) != 0) return false;
    char* header = nullptr;
    int nkeys = 0;
    fits_hdr2str(f, 1, nullptr, 0, &header, &nkeys, &status);
    long axes[2] = {0, 0};
    fits_get_img_size(f, 2, axes, &status);
    fits_close_file(f, &status);
    int nreject = 0, nwcs = 0;
    struct wcsprm* wcs = nullptr;
    const bool read = wcspih(header, nkeys, WCSHDR_all, 0, &nreject, &nwcs, &wcs) == 0;
    fits_free_memory(header, &status);
    if (!read || nwcs < 1) return false;
    bool ok = wcsset(wcs) == 0;
    double pix[2] = {(axes[0] + 1) / 2.0, (axes[1] + 1) / 2.0}, img[2], phi, theta, world[2];
    int stat = 0;
    ok = ok && wcsp2s(wcs, 1, 2, pix, img, &phi, &theta, world, &stat) == 0;
    raDeg = world[0];
    decDeg = world[1];
    wcsvfree(&nwcs, &wcs);
    return ok;
}

vb::Array2D<int32_t> Blank(int n) {
    return vb::Array2D<int32_t>(0, n - 1, 0, n - 1);
}
}  // namespace

TEST_F(Engine, EditionsDecideWhetherAnImageArrayIsAccepted) {
    EXPECT_EQ(ErrorNumberOf([] { Plate()->SetImageArray(Blank(2)); }), 0);
    PinPointEngine().edition = PinPointEdition::LE;
    EXPECT_EQ(ErrorNumberOf([] { Plate()->SetImageArray(Blank(2)); }),
              plate::kErrImageArrayNotAvailable);
    EXPECT_EQ(ErrorNumberOf([] { Plate()->ImageArray(); }), plate::kErrImageArrayNotAvailable);
    // LE still solves files: only the array is refused.
    EXPECT_EQ(ErrorNumberOf([] { Plate(); }), 0);
    SetInstalled(plate::kPinPointProgId, false);
    EXPECT_EQ(ErrorNumberOf([] { Plate(); }), vb::kErrCannotCreateObject);
    SetInstalled(plate::kPinPointProgId, true);
}

TEST_F(Engine, TheLeEditionIsReadFromThePlatformSetting) {
    const std::string path = vb::ComponentFactory::DefaultInstalledSettingPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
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
    for (const Case& c : {Case{0, 0, 0, -2, 14}, Case{13.5, -62, 0.25, 9, 13}}) {
        auto p = Plate();
        p->SetCatalog(5);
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
        auto stars = p->CatalogStars();
        ASSERT_EQ(stars->Count(), static_cast<int32_t>(cone.size()));
        ASSERT_GT(cone.size(), 10u);
        for (int32_t i = 1; i <= stars->Count(); ++i) {
            EXPECT_DOUBLE_EQ(stars->Item(i).RightAscension * 15, cone[i - 1].raDeg);
            EXPECT_DOUBLE_EQ(stars->Item(i).Declination, cone[i - 1].decDeg);
            EXPECT_FLOAT_EQ(stars->Item(i).Magnitude, cone[i - 1].mag);
        }
        EXPECT_EQ(ErrorNumberOf([&] { stars->Item(0); }), vb::kErrSubscript);
        // Sorted by distance from the centre, nearest first.
        double ra = c.raHours, dec = c.decDeg;
        stars->SORT(3, 0, ra, dec);
        for (int32_t i = 2; i <= stars->Count(); ++i)
            EXPECT_LE(SeparationArcsec(stars->Item(i - 1).RightAscension * 15,
                                       stars->Item(i - 1).Declination, ra * 15, dec),
                      SeparationArcsec(stars->Item(i).RightAscension * 15,
                                       stars->Item(i).Declination, ra * 15, dec) +
                          1e-9);
    }
}

TEST_F(Engine, CatalogErrorsCarryTheirNumbers) {
    auto p = Plate();
    p->SetImageArray(Blank(6));
    p->SetArcsecPerPixelHoriz(600);
    p->SetArcsecPerPixelVert(600);
    // The catalogues read over the Internet fail: there is no network.
    for (int32_t net : {8, 9}) {
        p->SetCatalog(net);
        EXPECT_EQ(p->Catalog(), net);
        try {
            p->FindCatalogStars();
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), plate::kErrCatalogNeedsNetwork);
            EXPECT_NE(e.Description().find("Internet"), std::string::npos);
            EXPECT_EQ(e.Source(), "PinPoint.Plate");
        }
    }
    for (int32_t bad : {-1, 2, 10})
        EXPECT_EQ(ErrorNumberOf([&] { p->SetCatalog(bad); }), plate::kErrInvalidCatalog);
    // A missing folder is reported with the number callers may pass over; the path is kept
    // and the query still answers from the simulated sky.
    p->SetCatalog(4);
    EXPECT_EQ(ErrorNumberOf([&] { p->SetCatalogPath("/no/such/folder"); }),
              plate::kErrCatalogFolderNotFound);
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
    const double trueRa = World::Instance().PointingRaHours(),
                 trueDec = World::Instance().PointingDecDeg();
    auto p = Plate();
    SetUpSolve(*p, path);
    EXPECT_FALSE(p->WCSValid());
    EXPECT_GT(SeparationArcsec(p->RightAscension() * 15, p->Declination(), trueRa * 15, trueDec),
              60);
    ASSERT_TRUE(p->FindImageStars());
    ASSERT_TRUE(p->FindCatalogStars());
    EXPECT_GT(p->ImageStars()->Count(), 20);
    ASSERT_TRUE(p->Solve());
    EXPECT_LT(SeparationArcsec(p->RightAscension() * 15, p->Declination(), trueRa * 15, trueDec),
              2.0);
    const double scale = PlateScaleArcsecPerPx(World::Instance().Camera());
    EXPECT_NEAR(p->ArcsecPerPixelHoriz() / scale, 1, 0.001);
    EXPECT_NEAR(p->ArcsecPerPixelVert() / scale, 1, 0.001);
    EXPECT_NEAR(std::remainder(p->RollAngle() - 180, 360), 0, 0.05);
    EXPECT_GE(p->MatchedStars()->Count(), 10);
    EXPECT_LT(p->MatchAvgResidual(), 1.0);
    EXPECT_EQ(p->MatchFitOrder(), 1);
    // The index of this region was built once, with a note in the log.
    EXPECT_FALSE(log.empty());
    EXPECT_NE(log.front().find("Building the star index"), std::string::npos);
    p->UpdateFITS();
    p->DetachFITS();

    // wcslib reads the file's calibration: the image centre is the solved centre.
    double ra = 0, dec = 0;
    ASSERT_TRUE(WcslibImageCentre(path, ra, dec));
    EXPECT_LT(SeparationArcsec(ra, dec, trueRa * 15, trueDec), 2.0);

    // Attached again, the file's calibration is valid and gives the solution back.
    auto again = Plate();
    ASSERT_TRUE(again->AttachFITS(path));
    EXPECT_TRUE(again->WCSValid());
    EXPECT_LT(
        SeparationArcsec(again->RightAscension() * 15, again->Declination(), trueRa * 15, trueDec),
        2.0);
}

TEST_F(Engine, AStopRequestOrAFalseCheckpointEndsTheSolveUnsolved) {
    const std::string path = Expose("stop.fit");
    for (int way = 0; way < 2; ++way) {
        auto p = Plate();
        SetUpSolve(*p, path);
        ASSERT_TRUE(p->FindImageStars());
        if (way == 0) {
            p->SetCheckpoint(false);
        } else {
            plate::SetStopCheck([] { return true; });
        }
        EXPECT_FALSE(p->Solve());
        plate::SetStopCheck({});
        p->SetCheckpoint(true);
        EXPECT_TRUE(p->Solve());
    }
}

TEST_F(Engine, TheCameraProgramsImageLinkInsertsTheSolutionIntoTheImage) {
    World::Instance().Mount().SetPolarError({-25, 10});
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
    EXPECT_NE(ErrorNumberOf([&] { img->InsertWCS(); }), 0);  // no scale yet
    img->SetScaleInArcsecondsPerPixel(PlateScaleArcsecPerPx(World::Instance().Camera()));
    img->InsertWCS();
    const double ra = std::get<double>(img->FITSKeyword("CRVAL1"));
    const double dec = std::get<double>(img->FITSKeyword("crval2"));
    // The reference pixel is the centre, so CRVAL is the centre.
    EXPECT_DOUBLE_EQ(std::get<double>(img->FITSKeyword("CRPIX1")), (img->Width() + 1) / 2.0);
    EXPECT_LT(SeparationArcsec(ra, dec, trueRa * 15, trueDec), 2.0);
    const double scale = PlateScaleArcsecPerPx(World::Instance().Camera()) / 3600;
    const double cd11 = std::get<double>(img->FITSKeyword("CD1_1"));
    const double cd22 = std::get<double>(img->FITSKeyword("CD2_2"));
    // North up, east left, unmirrored: both negative, at the plate scale.
    EXPECT_NEAR(cd11 / scale, -1, 0.002);
    EXPECT_NEAR(cd22 / scale, -1, 0.002);
    EXPECT_EQ(ErrorNumberOf([&] { img->FITSKeyword("NOSUCHKEY"); }), kErrDriver);

    // Saved, the file carries the solution for any WCS reader.
    const std::string path = std::string(std::getenv("HOME")) + "/linked.fit";
    img->SetPath(path);
    img->Save();
    double fra = 0, fdec = 0;
    ASSERT_TRUE(WcslibImageCentre(path, fra, fdec));
    EXPECT_LT(SeparationArcsec(fra, fdec, trueRa * 15, trueDec), 2.0);

    // A frame the hint does not reach fails with an error.
    auto other = vb::CreateObject<camera::ICCDSoftImage>(camera::kCCDSoftImageProgId);
    other->AttachToActiveImager();
    other->SetScaleInArcsecondsPerPixel(PlateScaleArcsecPerPx(World::Instance().Camera()));
    other->SetFITSKeyword("OBJCTRA", SexagesimalHours(World::Instance().Mount().ReportedRaHours()));
    other->SetFITSKeyword("OBJCTDEC",
                          SexagesimalDegrees(World::Instance().Mount().ReportedDecDeg() - 3));
    EXPECT_EQ(ErrorNumberOf([&] { other->InsertWCS(); }), kErrDriver);
}
