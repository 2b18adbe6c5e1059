// The main window's exposures outside a run on the simulated observatory: "Expose" once and
// continuously (crosshair, pause, the second click, stops, failures, the run's buttons kept
// as they were), the exposure fields' settings, the guided correction's short exposure, and
// Expose & Solve with the simulator telescope and with MaxIm DL.

#include <QFile>
#include <QFileInfo>

#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/plate/PinPoint.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/core/SkyProjection.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "polaralign/GuidedCorrection.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmMain.h"
#include "polaralign/modComponentsImage.h"
#include "polaralign/modComponentsTelescope.h"
#include "tests/polaralign/CameraFixture.h"

using namespace brindlecourt;

namespace {

constexpr int32_t kMarkValue = 60000;  // the camera program's stretch top: marks are white
constexpr int kWidth = 480;            // the small sky's sensor

class BcExposures : public bctest::CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        bctest::InstallAscomPlatform();
        sim::MaxIm().program.Start(win::SW_SHOWNORMAL);
        sim::MaxIm().autoStretch = false;
        sim::MaxIm().stretchMax = kMarkValue;
        Main().Show();
        Main().txtContinuousExposeInterval->SetText("2");
        Main().txtContinuousExposeDelay->SetText("1");
        Main().txtExposeInterval->SetText("5");
    }
    static frmMain& Main() { return vb::Form<frmMain>(); }

    // The simulator telescope, which takes the images; MaxIm DL runs to show them.
    static void UseSimulatorTelescope() {
        strImagingSoftware = kMaxIm;
        strTelescopeProgID = kSimulatorTelescopeProgId;
        brindlecourt::LoadTelescope();
        ASSERT_TRUE(boolSimulatorTelescope);
    }
    // The plate solver: the engine on the simulated sky, at the camera's scale, with a field
    // of 2 by 1.5 degrees that holds enough stars for it.
    static void UseTheEngine(int binning = 1) {
        sim::WorldConfig c = bctest::SmallSky();
        c.camera.widthPx = 2048;
        c.camera.heightPx = 1536;
        c.optics.focalLengthMm = 500;
        c.focus.seeingFwhmArcsec = 7.5;
        bctest::ResetObservatoryInFocus(c);
        frmMain& m = Main();
        const QString scale = QString::number(
            sim::PlateScaleArcsecPerPx(sim::World::Instance().Camera()) * binning, 'f', 4);
        m.txtSolveScaleH->SetText(scale);
        m.txtSolveScaleV->SetText(scale);
        m.intCatalog = 3;
        objPlate = vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId);
        strPlateSolveMethod = "PP";
    }
    static uint64_t Frames() { return sim::World::Instance().FramesRendered(); }
    static sim::TelescopeDriverKind& Tarnwell() {
        return sim::TelescopeDriver(kSimulatorTelescopeProgId);
    }
    // Whether the camera program's current image has a crosshair of this thickness from its
    // middle column on (looked at near its top, away from the horizontal bar).
    static bool CrossHairOfWidth(int width) {
        const auto& doc = sim::MaxIm().Document();
        if (!doc) return false;
        for (int k = 0; k < width; ++k)
            if (doc->image.At(kWidth / 2 + k, 5) != kMarkValue) return false;
        return doc->image.At(kWidth / 2 + width, 5) != kMarkValue &&
               doc->image.At(kWidth / 2 - 1, 5) != kMarkValue;
    }
    static bool Idle() {
        return Main().cmdExpose->Caption() == "Expose" &&
               Main().cmdExpose->BackColor() == vb::vbButtonFace;
    }
    // Runs at that time of the series, as a user's click or a shut-down would.
    static void At(double seconds, std::function<void()> action) {
        vb::Clock::Instance().CallAfter(seconds * 1000, std::move(action));
    }
};

TEST_F(BcExposures, ExposeOnceWithTheCrosshairAndThePause) {
    UseSimulatorTelescope();
    Main().chkExposeContinuousEnable->SetValue(vb::vbUnchecked);
    Main().chkCrossHairEnable->SetValue(vb::vbChecked);
    Main().cmbCrossHairWidth->SetListIndex(1);  // "3"
    EXPECT_EQ(GetRegSetting(keys::CrossHairWidth), "3");
    Main().txtContinuousExposeDelay->SetText("4");
    boolStopRequested = true;  // left from before: the click starts afresh

    const uint64_t frames = Frames();
    const double start = NowSeconds();
    Main().cmdExpose->SetValue(true);
    EXPECT_EQ(Frames(), frames + 1);
    EXPECT_TRUE(QFileInfo(imageFolder + "/SavedImage.fit").isFile());
    EXPECT_TRUE(CrossHairOfWidth(3));
    EXPECT_GE(NowSeconds() - start, Tarnwell().exposureSec + 4 - 0.01);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(Logged("Aborted"));
}

TEST_F(BcExposures, ASecondClickEndsTheSeriesAfterItsPass) {
    UseSimulatorTelescope();
    Main().chkExposeContinuousEnable->SetValue(vb::vbChecked);
    Main().chkCrossHairEnable->SetValue(vb::vbUnchecked);
    const uint64_t frames = Frames();
    // Each pass: the 5 s exposure and the 1 s pause. The click comes in the third exposure.
    QString captionRunning, captionStopping;
    At(13, [&] {
        captionRunning = Main().cmdExpose->Caption();
        EXPECT_TRUE(IsActiveColor(Main().cmdExpose->BackColor()));
        Main().cmdExpose->SetValue(true);
        captionStopping = Main().cmdExpose->Caption();
    });
    Main().cmdExpose->SetValue(true);
    EXPECT_EQ(captionRunning, "Stop Expose");
    EXPECT_EQ(captionStopping, "Stoping Exp.");
    EXPECT_EQ(Frames(), frames + 3);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(Logged("Aborted"));
}

TEST_F(BcExposures, OnlyACheckedContinuousOptionRepeats) {
    UseSimulatorTelescope();
    for (int value : {vb::vbUnchecked, vb::vbGrayed}) {
        SCOPED_TRACE(value);
        Main().chkExposeContinuousEnable->SetValue(value);
        EXPECT_EQ(GetRegSetting(keys::ExposeContinuousEnable), QString::number(value));
        const uint64_t frames = Frames();
        Main().cmdExpose->SetValue(true);
        EXPECT_EQ(Frames(), frames + 1);
        EXPECT_TRUE(Idle());
    }
}

TEST_F(BcExposures, TheRunButtonsGetBackTheStatesTheyHad) {
    UseSimulatorTelescope();
    Main().chkExposeContinuousEnable->SetValue(vb::vbUnchecked);
    for (bool stopEnabled : {false, true}) {
        SCOPED_TRACE(stopEnabled);
        Main().cmdRun->SetEnabled(true);
        Main().cmdStop->SetEnabled(stopEnabled);
        Main().cmdNext->SetEnabled(false);
        Main().cmdSkip->SetEnabled(true);
        bool anyEnabledDuring = true;
        At(1, [&] {
            anyEnabledDuring = Main().cmdRun->Enabled() || Main().cmdStop->Enabled() ||
                               Main().cmdNext->Enabled() || Main().cmdSkip->Enabled();
        });
        Main().cmdExpose->SetValue(true);
        EXPECT_FALSE(anyEnabledDuring);
        EXPECT_TRUE(Main().cmdRun->Enabled());
        EXPECT_EQ(Main().cmdStop->Enabled(), stopEnabled);
        EXPECT_FALSE(Main().cmdNext->Enabled());
        EXPECT_TRUE(Main().cmdSkip->Enabled());
    }
}

TEST_F(BcExposures, AStopRequestOrAFailedExposureEndsTheSeries) {
    UseSimulatorTelescope();
    Main().chkExposeContinuousEnable->SetValue(vb::vbChecked);

    // A stop request (the program closing) during the second exposure.
    uint64_t frames = Frames();
    At(7, [] { boolStopRequested = true; });
    Main().cmdExpose->SetValue(true);
    EXPECT_EQ(Frames(), frames + 2);
    EXPECT_TRUE(Logged("Aborted"));
    EXPECT_TRUE(Idle());

    // An exposure that fails is reported once and ends the series.
    Tarnwell().faults.Throw("Expose", 1, "The camera is not responding", 1);
    frames = Frames();
    Main().cmdExpose->SetValue(true);
    EXPECT_EQ(Frames(), frames);
    EXPECT_TRUE(Idle());
    int reports = 0;
    for (const QString& line : LogMessages())
        if (line.contains("The camera is not responding")) ++reports;
    EXPECT_EQ(reports, 1);
}

TEST_F(BcExposures, ACameraThatCannotBeLinkedEndsTheSeries) {
    UseMaxIm();
    objMaxImCamera->SetLinkEnabled(false);
    sim::MaxIm().cannotLink = true;
    Main().chkExposeContinuousEnable->SetValue(vb::vbChecked);
    const uint64_t frames = Frames();
    Main().cmdExpose->SetValue(true);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Frames(), frames);
    EXPECT_EQ(strLogText.count("Failed to start camera!"), 1) << strLogText.toStdString();

    // Linked again, the camera's exposures run; its image is not saved.
    sim::MaxIm().cannotLink = false;
    objMaxImCamera->SetLinkEnabled(true);
    Main().chkExposeContinuousEnable->SetValue(vb::vbUnchecked);
    Main().cmdExpose->SetValue(true);
    EXPECT_EQ(Frames(), frames + 1);
    EXPECT_FALSE(QFileInfo::exists(imageFolder + "/SavedImage"));
}

TEST_F(BcExposures, AnExposureTimeThatIsNoNumberIsReported) {
    UseSimulatorTelescope();
    Main().txtContinuousExposeInterval->SetText("two");
    Main().cmdExpose->SetValue(true);
    EXPECT_TRUE(strLogText.contains("Error 13: Type mismatch\r\nmod cmdExpose"))
        << strLogText.toStdString();
    EXPECT_TRUE(Idle());
}

TEST_F(BcExposures, TheFieldsAreStoredAsTheyChange) {
    Main().txtContinuousExposeInterval->SetText("3.5");
    Main().txtContinuousExposeDelay->SetText("");
    Main().txtExposeInterval->SetText("12");
    EXPECT_EQ(GetRegSetting(keys::ContinuousExposeInterval), "3.5");
    EXPECT_EQ(GetRegSetting(keys::ContinuousExposeDelay), "");
    EXPECT_EQ(GetRegSetting(keys::ExposeInterval), "12");
    Main().cmbCrossHairWidth->SetEnabled(false);
    Main().chkCrossHairEnable->SetValue(vb::vbChecked);
    Main().chkCrossHairEnable->SetValue(vb::vbUnchecked);
    EXPECT_TRUE(Main().cmbCrossHairWidth->Enabled());
    Main().cmbCrossHairWidth->SetListIndex(2);
    EXPECT_EQ(GetRegSetting(keys::CrossHairWidth), "5");
}

TEST_F(BcExposures, TheCorrectionsShortExposureTellsOfAStop) {
    UseSimulatorTelescope();
    ASSERT_TRUE(CorrectionSeams().SimpleShortExpose);
    bool stop = true;
    const uint64_t frames = Frames();
    CorrectionSeams().SimpleShortExpose(stop);
    EXPECT_FALSE(stop);
    EXPECT_EQ(Frames(), frames + 1);
    At(2, [] { boolStopRequested = true; });
    CorrectionSeams().SimpleShortExpose(stop);
    EXPECT_TRUE(stop);
}

}  // namespace

// ---- Expose & Solve (needs the plate solving) ----
namespace {

TEST_F(BcExposures, ExposeAndSolveWithTheSimulatorTelescope) {
    UseTheEngine();
    UseSimulatorTelescope();
    boolStopRequested = true;  // left from before: the command starts afresh
    Main().cmdExposeSolve->SetValue(true);
    EXPECT_TRUE(Logged("** Expose & Plate Solve **"));
    EXPECT_TRUE(boolPlateSolved) << LogMessages().join("\n").toStdString();
    EXPECT_TRUE(QFileInfo(imageFolder + "/SavedImage.fit").isFile());
    EXPECT_FALSE(Logged("Plate Solve failed"));
}

TEST_F(BcExposures, ExposeAndSolveWithMaxImDL) {
    UseTheEngine();
    strTelescopeProgID = sim::kScopeSimProgId;
    brindlecourt::LoadTelescope();
    ASSERT_FALSE(boolSimulatorTelescope);
    UseMaxIm();
    SaveRegSetting(keys::CamBin, "1");
    // An image left from before is removed, and the new one solved.
    QFile stale(imageFolder + "/SavedImage");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("not an image");
    stale.close();
    Main().cmdExposeSolve->SetValue(true);
    EXPECT_TRUE(boolPlateSolved) << LogMessages().join("\n").toStdString();
    EXPECT_GT(QFileInfo(imageFolder + "/SavedImage").size(), 1000);

    // A failed exposure solves nothing, and no image from before.
    sim::MaxIm().exposeFails = true;
    boolPlateSolved = true;
    Main().cmdExposeSolve->SetValue(true);
    EXPECT_FALSE(QFileInfo(imageFolder + "/SavedImage").exists());
}

TEST_F(BcExposures, ExposeAndSolveNeedsTheMountsPosition) {
    // No telescope connected: nothing is exposed or solved around a wrong hint.
    const uint64_t frames = Frames();
    Main().cmdExposeSolve->SetValue(true);
    EXPECT_TRUE(Logged("Could not read the telescope position"));
    EXPECT_EQ(Frames(), frames);
}

}  // namespace
