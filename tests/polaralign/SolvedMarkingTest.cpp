// A sky position marked on a solved frame of the simulated observatory lands on the star:
// the frame is taken through a camera program, solved (by the engine from the saved file, or
// by CCDSoft's image link from the image's keywords), and a catalogue star in it is placed
// with the matrix that the solve reports, at Dec 0 and 60, with and without a mirror.

#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <filesystem>

#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/camera/CCDSoft.h"
#include "platform/camera/MaxIm.h"
#include "platform/plate/PinPoint.h"
#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/ImageViewer.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/sim/core/FitsFile.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/modComponentsImage.h"
#include "tests/polaralign/BrindlecourtFixture.h"

namespace {

namespace bc = brindlecourt;

struct Case {
    const char* name;
    bool ccdsoft;  // else MaxIm DL and the engine
    double decDeg;
    bool mirrored;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string PrintName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// A solved frame: its centre (J2000), the pixel that centre falls on and the matrix.
struct Solved {
    double raHours = 0, decDeg = 0;
    double refX = 0, refY = 0;
    bc::ScaleMatrix matrix;
};

class SolvedMarking : public bctest::BrindlecourtTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        BrindlecourtTest::SetUp();
        ascom::RegisterUtil();
        ascom::RegisterProfile();
        sim::RegisterComponents();
        sim::WorldConfig c;
        c.camera.widthPx = 1024;
        c.camera.heightPx = 768;
        c.camera.mirrored = GetParam().mirrored;
        c.pointingDecDeg = GetParam().decDeg;
        bctest::ResetObservatoryInFocus(c);
        bc::SaveRegSetting(bc::keys::CrossHairWidth, "1");
    }
    void TearDown() override {
        sim::ResetObservatory();
        BrindlecourtTest::TearDown();
    }
    static double ScaleArcsec() {
        return sim::PlateScaleArcsecPerPx(sim::World::Instance().Camera());
    }
    static std::string Home() { return QDir::homePath().toStdString(); }

    // MaxIm DL exposes and saves; the engine solves the file near the mount's position.
    Solved ThroughMaxImAndTheEngine() {
        sim::MaxIm().program.Start(win::SW_SHOWNORMAL);
        sim::MaxIm().autoStretch = false;
        sim::MaxIm().stretchMax = 60000;
        bc::strImagingSoftware = kMaxIm;
        auto cam = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
        cam->SetLinkEnabled(true);
        EXPECT_TRUE(cam->Expose(10, 1, 0));
        for (int i = 0; i < 600 && !cam->ImageReady(); ++i) AdvanceMs(100);
        EXPECT_TRUE(cam->ImageReady());
        const std::string path = Home() + "/plate.fit";
        EXPECT_TRUE(cam->SaveImage(path));

        auto engine = vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId);
        EXPECT_TRUE(engine->AttachFITS(path));
        engine->SetCatalog(3);
        engine->SetSigmaAboveMean(4);
        engine->SetMinimumStarSize(2);
        engine->SetMaxSolveTime(60);
        engine->SetCatalogExpansion(0.3);
        engine->SetArcsecPerPixelHoriz(ScaleArcsec());
        engine->SetArcsecPerPixelVert(ScaleArcsec());
        engine->SetMinMatchStars(4);
        engine->SetRightAscension(sim::World::Instance().Mount().ReportedRaHours());
        engine->SetDeclination(sim::World::Instance().Mount().ReportedDecDeg());
        EXPECT_TRUE(engine->FindImageStars());
        EXPECT_TRUE(engine->Solve());
        // The roll and scales as the engine reports them, one roll for both axes.
        Solved s;
        s.raHours = engine->RightAscension();
        s.decDeg = engine->Declination();
        s.matrix = bc::ScaleMatrixFromRoll(engine->ArcsecPerPixelHoriz() / 3600,
                                           engine->ArcsecPerPixelVert() / 3600, engine->RollAngle(),
                                           engine->RollAngle());
        s.refX = (engine->Columns() - 1) / 2.0;
        s.refY = (engine->Rows() - 1) / 2.0;
        return s;
    }

    // CCDSoft exposes; its image link solves the active image near the keywords' position.
    Solved ThroughCCDSoftsImageLink() {
        sim::CCDSoft().program.Start(win::SW_SHOWNORMAL);
        bc::strImagingSoftware = kCCDSoft;
        auto cam = vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
        cam->Connect();
        cam->SetExposureTime(10);
        cam->TakeImage();
        auto img = vb::CreateObject<camera::ICCDSoftImage>(camera::kCCDSoftImageProgId);
        img->AttachToActiveImager();
        sim::World& w = sim::World::Instance();
        img->SetFITSKeyword("OBJCTRA", sim::SexagesimalHours(w.Mount().ReportedRaHours()));
        img->SetFITSKeyword("OBJCTDEC", sim::SexagesimalDegrees(w.Mount().ReportedDecDeg()));
        img->SetScaleInArcsecondsPerPixel(ScaleArcsec());
        img->InsertWCS();
        const auto key = [&](const char* name) { return std::get<double>(img->FITSKeyword(name)); };
        Solved s;
        s.raHours = key("CRVAL1") / 15;
        s.decDeg = key("CRVAL2");
        s.refX = key("CRPIX1") - 1;  // the keywords count pixels from 1
        s.refY = key("CRPIX2") - 1;
        s.matrix = {key("CD1_1"), key("CD1_2"), key("CD2_1"), key("CD2_2")};
        return s;
    }
};

TEST_P(SolvedMarking, ACatalogueStarIsMarkedWhereTheStarIs) {
    sim::World& w = sim::World::Instance();
    // Where the optical axis looks while the frame is taken (the mount tracks).
    const double axisRa = w.PointingRaHours() * 15, axisDec = w.PointingDecDeg();
    const Solved s = GetParam().ccdsoft ? ThroughCCDSoftsImageLink() : ThroughMaxImAndTheEngine();

    // A bright catalogue star inside the marking band, and where the camera put it.
    const sim::CameraGeometry cam = w.Camera();
    bool found = false;
    sim::CatalogStar star;
    double trueX = 0, trueY = 0;
    for (const sim::CatalogStar& c : w.Sky().Cone(axisRa, axisDec, 0.15, 14.0)) {
        double x = 0, y = 0;
        if (!sim::SkyToPixel(cam, axisRa, axisDec, c.raDeg, c.decDeg, x, y)) continue;
        if (x < 0.2 * cam.widthPx || x > 0.8 * cam.widthPx || y < 0.2 * cam.heightPx ||
            y > 0.8 * cam.heightPx)
            continue;
        star = c;
        trueX = x;
        trueY = y;
        found = true;
        break;
    }
    ASSERT_TRUE(found);

    const bool off =
        bc::MarkTargetOnImage(star.raDeg / 15, star.decDeg, s.raHours, s.decDeg,
                              static_cast<float>(s.refX), static_cast<float>(s.refY), s.matrix);
    EXPECT_FALSE(off);
    EXPECT_LT(std::hypot(bc::dblTargetX - trueX, bc::dblTargetY - trueY), 2.0)
        << "marked at (" << bc::dblTargetX << ", " << bc::dblTargetY << "), star at (" << trueX
        << ", " << trueY << ")";

    // The crosshair is in the program's current image, as its window shows it.
    const sim::CapturedImage& shown =
        GetParam().ccdsoft ? *sim::CCDSoft().activeImage : *sim::MaxIm().Document();
    const int col = static_cast<int>(std::lround(bc::dblTargetX));
    EXPECT_EQ(shown.image.At(col, 3), GetParam().ccdsoft ? 65535 : 60000);
    double fraction = 0.2;
    bc::DrawCenteredRectangles(fraction);
    bc::DrawLineOnImage(static_cast<int32_t>(s.refX), static_cast<int32_t>(s.refY), col,
                        static_cast<int32_t>(std::lround(bc::dblTargetY)));
    sim::ImageViewer viewer(GetParam().ccdsoft ? sim::ImageViewer::Program::CCDSoft
                                               : sim::ImageViewer::Program::MaxIm);
    viewer.grab().save(QString::fromStdString(::testing::TempDir()) + "bc_marked_" +
                       GetParam().name + ".png");
}

// The field at Dec 0 is a sparse one at a corner of four of the star index's sky tiles, where
// a mirrored frame through either program once failed to solve.
INSTANTIATE_TEST_SUITE_P(Frames, SolvedMarking,
                         ::testing::Values(Case{"MaxImDec0", false, 0, false},
                                           Case{"MaxImDec60", false, 60, false},
                                           Case{"MaxImDec60Mirrored", false, 60, true},
                                           Case{"MaxImDec0Mirrored", false, 0, true},
                                           Case{"CCDSoftDec0", true, 0, false},
                                           Case{"CCDSoftDec60", true, 60, false},
                                           Case{"CCDSoftDec60Mirrored", true, 60, true},
                                           Case{"CCDSoftDec0Mirrored", true, 0, true}),
                         PrintName);

}  // namespace
