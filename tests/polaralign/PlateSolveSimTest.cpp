// Plate solving with the engine on the simulated observatory, at the program's default
// settings: the simulator telescope's and the camera programs' images solve where the
// telescope really looks, CCDSoft's through its image link, and the LE edition's "Test Path"
// solves the test image.

#include <gtest/gtest.h>

#include <erfa.h>

#include <QDir>

#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Telescope.h"
#include "platform/sim/PinPointSim.h"
#include "platform/sim/PlateTestImage.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/vb/FormInstance.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/SolverSettings.h"
#include "polaralign/frmMain.h"
#include "polaralign/modComponentsCamera.h"
#include "tests/polaralign/CameraFixture.h"

namespace {

namespace bc = brindlecourt;

constexpr double kDeg = M_PI / 180;
constexpr double kFieldRaHours = 5.9, kFieldDecDeg = 22.0;

double SeparationArcsec(double ra1Hours, double dec1Deg, double ra2Hours, double dec2Deg) {
    return eraSeps(ra1Hours * 15 * kDeg, dec1Deg * kDeg, ra2Hours * 15 * kDeg, dec2Deg * kDeg) /
           kDeg * 3600;
}

class EngineSolve : public bctest::CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        // The simulated camera as it comes, looking at a field of the winter Milky Way.
        sim::WorldConfig c;
        c.pointingRaHours = kFieldRaHours;
        c.pointingDecDeg = kFieldDecDeg;
        bctest::ResetObservatoryInFocus(c);
        // The main window with the settings of a fresh start.
        bc::frmMain& m = Main();
        m.Load();
        const std::pair<vb::VbTextBox*, bc::SettingKey> fields[] = {
            {m.txtSolveMinSiz, bc::keys::MinSize},
            {m.txtSolveMinBrt, bc::keys::MinBrt},
            {m.txtSolveMinSig, bc::keys::MinSig},
            {m.txtSolveFilter, bc::keys::Filter},
            {m.txtMaxSolveStars, bc::keys::MaxSolveStars},
            {m.txtSolveScaleH, bc::keys::ScaleH},
            {m.txtSolveScaleV, bc::keys::ScaleV},
            {m.txtSolveMaxRes, bc::keys::MaxRes},
            {m.txtSolveMinStars, bc::keys::MinStars},
            {m.txtCatExp, bc::keys::CatExp},
            {m.txtCatMaxMag, bc::keys::MaxMag},
            {m.txtTheSkyImageScale, bc::keys::TheSkyImageScale}};
        for (const auto& [field, key] : fields) field->SetText(bc::GetRegSetting(key));
        m.txtCatPath->SetText(bc::keys::kCatalogPathDefault);
        m.intCatalog = 3;
        m.chkSpiralSearch->SetValue(vb::vbChecked);
        m.optPlateSolveMethod[0]->SetValue(true);
        ASSERT_EQ(bc::strPlateSolveMethod, "PP");
        bc::boolAllowSpiralSearch = false;
    }
    void TearDown() override {
        sim::PinPointEngine().edition = sim::PinPointEdition::Full;
        CameraTest::TearDown();
    }
    static bc::frmMain& Main() { return vb::Form<bc::frmMain>(); }

    // Solves the image and gives how far the solution lies from where the telescope looks.
    double SolveAndMiss(const QString& fileName) {
        const double trueRa = sim::World::Instance().PointingRaHours();
        const double trueDec = sim::World::Instance().PointingDecDeg();
        double ra = 0, dec = 0, cd[4] = {};
        bc::SolvePlate(fileName, 0, 0, ra, dec, cd[0], cd[1], cd[2], cd[3]);
        if (!bc::boolPlateSolved) return 1e9;
        // The matrix: 3 arc seconds per binned pixel, the sensor square to the sky.
        EXPECT_NEAR(std::hypot(cd[2], cd[3]) * 3600, 3.0, 0.05);
        EXPECT_NEAR(std::fabs(cd[3]) * 3600, 3.0, 0.05);
        return SeparationArcsec(ra, dec, trueRa, trueDec);
    }
    // The mount aimed so that the camera looks at the field, and the run's target set.
    void AimAtTheField() {
        bc::dblTargetRA = sim::World::Instance().Mount().ReportedRaHours();
        bc::dblTargetDec = sim::World::Instance().Mount().ReportedDecDeg();
    }
};

TEST_F(EngineSolve, TheSimulatorTelescopesImageSolvesAtTheDefaultSettings) {
    // As the program sets it up: the simulator telescope at the default binning.
    sim::TelescopeDriver(sim::kTarnwellProgId).bin = 3;
    auto scope = vb::CreateObject<ascom::IImagingTelescope>(sim::kTarnwellProgId);
    scope->SetConnected(true);
    scope->Expose();
    scope->SaveImageToFile((imageFolder + "/SavedImage.fit").toStdString());
    AimAtTheField();
    EXPECT_LT(SolveAndMiss("SavedImage.fit"), 2.0) << LogMessages().join("\n").toStdString();
    EXPECT_TRUE(Logged("Step 3: Solve the plate..."));
}

TEST_F(EngineSolve, AMaxImImageSolvesAndACCDSoftImageSolvesThroughItsLink) {
    UseMaxIm();
    double exposure = 10;
    bc::SetupCameraForSolve(exposure);
    ASSERT_FALSE(boolOperationFailed);
    ASSERT_TRUE(bc::SaveImageToFile("SavedImage"));
    AimAtTheField();
    EXPECT_LT(SolveAndMiss("SavedImage"), 2.0) << LogMessages().join("\n").toStdString();

    // CCDSoft: its image link solves the image it holds.
    objMaxImCamera->SetLinkEnabled(false);
    UseCCDSoft();
    Main().optPlateSolveMethod[1]->SetValue(true);
    bc::SetupCameraForSolve(exposure);
    ASSERT_FALSE(boolOperationFailed);
    EXPECT_LT(SolveAndMiss(""), 2.0) << LogMessages().join("\n").toStdString();
}

TEST_F(EngineSolve, TheLEEditionsTestPathSolvesTheTestImage) {
    sim::PinPointEngine().edition = sim::PinPointEdition::LE;
    std::string why;
    ASSERT_TRUE(
        sim::WritePlateTestImage((imageFolder + "/" + bc::kTestImageName).toStdString(), &why))
        << why;
    Main().cmdTestCatPath->SetValue(true);
    EXPECT_EQ(Main().lblCatTest->Caption(), "Test passed\r\n(see log)")
        << LogMessages().join("\n").toStdString();
    EXPECT_EQ(LogMessages().filter(" HScale = 1.200 VScale = 1.200").size(), 1);
}

}  // namespace
