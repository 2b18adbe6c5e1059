// With the simulator telescope the marks and the star search work on the image it took,
// which the running camera program holds as its current image.

#include <gtest/gtest.h>

#include "common/modUtility.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Telescope.h"
#include "platform/ascom/Util.h"
#include "platform/sim/ImageViewer.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/win/Desktop.h"
#include "polaralign/ProgramState.h"
#include "polaralign/modComponentsImage.h"
#include "polaralign/modComponentsTelescope.h"
#include "tests/polaralign/BrindlecourtFixture.h"

namespace {

namespace bc = brindlecourt;

class TarnwellMarking : public bctest::BrindlecourtTest {
  protected:
    void SetUp() override {
        BrindlecourtTest::SetUp();
        bctest::InstallAscomPlatform();
        sim::RegisterComponents();
        sim::WorldConfig c;
        c.camera.widthPx = 480;
        c.camera.heightPx = 360;
        bctest::ResetObservatoryInFocus(c);
    }
    void TearDown() override {
        sim::ResetObservatory();
        BrindlecourtTest::TearDown();
    }
};

TEST_F(TarnwellMarking, MarksAndStarSearchWorkOnTheSimulatorTelescopesImage) {
    sim::MaxIm().program.Start(win::SW_SHOWNORMAL);
    sim::MaxIm().autoStretch = false;
    sim::MaxIm().stretchMax = 60000;
    bc::strImagingSoftware = kMaxIm;
    strTelescopeProgID = bc::kSimulatorTelescopeProgId;
    bc::LoadTelescope();
    ASSERT_TRUE(TelescopeIsConnected());
    EXPECT_TRUE(bc::boolSimulatorTelescope);

    auto scope = std::dynamic_pointer_cast<ascom::IImagingTelescope>(objTelescopeDriver);
    ASSERT_TRUE(scope);
    scope->Expose();

    const bc::StarOnImage star = bc::FindBrightestStar();
    ASSERT_TRUE(star.found);
    EXPECT_GT(star.x, 0);
    EXPECT_GT(star.y, 0);

    bc::CrossHair();
    const auto& doc = sim::MaxIm().Document();
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->image.At(240, 5), 60000);
    EXPECT_EQ(doc->image.At(5, 180), 60000);
}

TEST_F(TarnwellMarking, TheMarksShowWhiteInBothImageWindows) {
    // The camera program as the user starts it: each new image gets its display stretch.
    sim::MaxIm().program.Start(win::SW_SHOWNORMAL);
    bc::strImagingSoftware = kMaxIm;
    strTelescopeProgID = bc::kSimulatorTelescopeProgId;
    bc::LoadTelescope();
    ASSERT_TRUE(TelescopeIsConnected());
    auto scope = std::dynamic_pointer_cast<ascom::IImagingTelescope>(objTelescopeDriver);
    ASSERT_TRUE(scope);

    // Two exposures: the second must be marked as well as the first.
    for (int exposure = 0; exposure < 2; ++exposure) {
        scope->Expose();
        bc::CrossHair();
        sim::UpdateCameraImageWindows();
        for (sim::ImageViewer::Program p :
             {sim::ImageViewer::Program::MaxIm, sim::ImageViewer::Program::Tarnwell}) {
            sim::ImageViewer& window = sim::CameraImageWindow(p);
            ASSERT_TRUE(window.isVisible()) << window.windowTitle().toStdString();
            const QImage shown = window.pixmap().toImage();
            ASSERT_EQ(shown.size(), QSize(480, 360));
            // The cross hair's lines through the middle, away from any star.
            EXPECT_EQ(qGray(shown.pixel(240, 5)), 255)
                << window.windowTitle().toStdString() << ", exposure " << exposure;
            EXPECT_EQ(qGray(shown.pixel(5, 180)), 255)
                << window.windowTitle().toStdString() << ", exposure " << exposure;
        }
    }
}

}  // namespace
