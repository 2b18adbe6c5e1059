// Brindlecourt's camera link against the simulated camera programs: the link state, the
// exposures of either program with their time-outs, stops and failures, saving the image,
// and a saved exposure that shows the sky where the mount points.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>

#include "platform/plate/PinPoint.h"
#include "platform/sim/core/SkyProjection.h"
#include "polaralign/ProgramState.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/modComponentsCamera.h"
#include "tests/polaralign/CameraFixture.h"
#include "tests/support/TestClock.h"

namespace {

namespace bc = brindlecourt;
using bctest::CameraTest;
using bctest::MainFieldsStandIn;

using CameraLink = CameraTest;

// The suffix that TakePicture adds to every report it makes; the failure tests expect
// strErrorMessage and the end of the log to be the report followed by this label.
const QString kTakePictureLabel = "\r\nModule modComponents sub TakePicture";

// A negative time asks for a dark frame. TakePicture writes the magnitude back through the
// reference, so -5 becomes 5, and the simulated MaxIm DL records an unlit 5 s frame.
TEST_F(CameraLink, MaxImDarkFrameOfANegativeTime) {
    UseMaxIm();
    double exposure = -5;
    const double start = vb::Clock::Instance().NowMs();
    bc::TakePicture(exposure);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_EQ(exposure, 5);
    // LastImage is empty when no exposure reached the simulated program, so the frame checks below
    // are guarded by the assertion.
    const auto& image = sim::MaxIm().exposure.LastImage();
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(image->frame.light);
    EXPECT_EQ(image->frame.exposureSec, 5);
    // The exposure, its download and at most one poll more.
    EXPECT_GE(kvtest::MsSince(start), 5000);
    // The 7000 ms bound is the 5000 ms exposure plus the download and at most one more poll; a
    // link that waits longer fails here.
    EXPECT_LT(kvtest::MsSince(start), 7000);
}

TEST_F(CameraLink, MaxImFailuresAreReportedAndMarkTheExposureFailed) {
    struct Case {
        const char* name;
        bool refuses;           // Expose answers False
        const char* postDelay;  // the main window's post-exposure delay
        QString report;
        double seconds;  // how long it took
    };
    // For the time-outs the exposure is 1 s. Delay "0" gives 1 + 60 + 2 = 63 s. Delay "4" replaces
    // the 2 s, giving 1 + 60 + 4 = 65 s.
    const Case cases[] = {
        {"refused", true, "0", "Error 32768: MaxIm DL Failed to start the exposure", 0},
        // No image: 60 s beyond the exposure, then 2 s more, or the post-exposure delay.
        {"time-out", false, "0",
         "Error 32768: Exposure by MaxIm DL failed after being successfully started.", 63},
        {"time-out with delay", false, "4",
         "Error 32768: Exposure by MaxIm DL failed after being successfully started.", 65},
        // ".5" sorts before "0" as text: no delay.
        {"time-out with .5", false, ".5",
         "Error 32768: Exposure by MaxIm DL failed after being successfully started.", 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& main = *new MainFieldsStandIn;
        main.txtPostExpDelay->SetText(c.postDelay);
        UseMaxIm();
        // In the refused case Expose answers False. In every other case the exposure starts, but
        // its download never finishes, and that is what drives the time-out.
        sim::MaxIm().exposeFails = c.refuses;
        sim::MaxIm().exposure.stuckDownload = !c.refuses;
        double exposure = 1;
        const double start = NowSeconds();
        bc::TakePicture(exposure);
        EXPECT_TRUE(boolOperationFailed);
        EXPECT_EQ(strErrorMessage, c.report + kTakePictureLabel);
        EXPECT_TRUE(bc::strLogText.endsWith(c.report + kTakePictureLabel));
        // The elapsed virtual time must match the table's seconds to within half a second.
        EXPECT_NEAR(NowSeconds() - start, c.seconds, 0.5);
        main.Unload();
        delete &main;
        // The reset uses SmallSky so that the next case again gets the 480 x 360 sensor.
        sim::ResetObservatory(bctest::SmallSky());
    }
}

// SetAfter schedules the stop 2 s in on the virtual clock, so it fires inside TakePicture's wait.
// An elapsed time under 2.5 s shows that the 30 s exposure did not run to its end.
TEST_F(CameraLink, StopAbortsTheMaxImExposureAndMarksItFailed) {
    UseMaxIm();
    SetAfter(2, bc::boolStopRequested);
    double exposure = 30;
    const double start = NowSeconds();
    bc::TakePicture(exposure);
    EXPECT_LT(NowSeconds() - start, 2.5);
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_EQ(sim::MaxIm().exposure.GetPhase(), sim::ExposureEngine::Phase::Aborted);
    EXPECT_TRUE(Logged("Exposure aborted"));

    // A stop already set: nothing is started, and the last image is not taken for a new one.
    boolOperationFailed = false;
    // boolStopRequested is still true from the scheduled callback, so this call must fail without
    // starting an exposure.
    bc::TakePicture(exposure);
    EXPECT_TRUE(boolOperationFailed);
}

TEST_F(CameraLink, CCDSoftExposureIsPolledAndZeroBecomesShortest) {
    auto& main = *new MainFieldsStandIn;
    main.chkUseCCDSoftSubFrame->SetValue(1);
    UseCCDSoft();
    double exposure = 0;
    float postDelay = 0;
    // The third argument picks the frame: 0 gives a dark frame, 1 a light frame, as the
    // settings.frame checks show. An exposure of 0 is raised to 0.11 s and written back through
    // the reference.
    bc::TakeCCDSoftImage(postDelay, exposure, 0);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_DOUBLE_EQ(exposure, 0.11);
    EXPECT_DOUBLE_EQ(sim::CCDSoft().settings.exposureSec, 0.11);
    EXPECT_EQ(sim::CCDSoft().settings.frame, camera::kCCDSoftDarkFrame);
    EXPECT_TRUE(sim::CCDSoft().settings.subframe);
    EXPECT_TRUE(sim::CCDSoft().settings.asynchronous);
    // The new image is attached for saving and solving.
    ASSERT_TRUE(objCCDSoftImage);
    EXPECT_EQ(objCCDSoftImage->Width(), 480);

    // Light frame; CCDSoft that cannot expose asynchronously takes it blocking.
    sim::CCDSoft().asyncUnsupported = true;
    // The setting left over from the previous call is cleared, so the check covers only the
    // blocking path.
    sim::CCDSoft().settings.asynchronous = false;
    exposure = 2;
    bc::TakeCCDSoftImage(postDelay, exposure, 1);
    // On failure the joined log is printed, to show which step refused.
    EXPECT_FALSE(boolOperationFailed) << LogMessages().join(" | ").toStdString();
    EXPECT_EQ(sim::CCDSoft().settings.frame, camera::kCCDSoftLightFrame);
    main.Unload();
    delete &main;
}

// A stop and a closing both abort the running exposure. Only the stop marks the call failed and
// logs "Exposure aborted"; a closing leaves boolOperationFailed false and adds no log line.
TEST_F(CameraLink, CCDSoftStopAbortsLoudlyAndClosingSilently) {
    UseCCDSoft();
    double exposure = 30;
    float postDelay = 0;
    SetAfter(3, bc::boolStopRequested);
    bc::TakeCCDSoftImage(postDelay, exposure, 1);
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_EQ(sim::CCDSoft().exposure.GetPhase(), sim::ExposureEngine::Phase::Aborted);
    EXPECT_EQ(LogMessages().last(), "Exposure aborted");

    // The stop must be cleared first, or the second call would end on the stop flag instead of the
    // closing flag.
    bc::boolStopRequested = false;
    // The log size is counted before the closing run; the same count afterwards shows the abort
    // wrote nothing.
    const int lines = LogMessages().size();
    SetAfter(3, bc::boolAppClosing);
    bc::TakeCCDSoftImage(postDelay, exposure, 1);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_EQ(sim::CCDSoft().exposure.GetPhase(), sim::ExposureEngine::Phase::Aborted);
    EXPECT_EQ(LogMessages().size(), lines);
}

TEST_F(CameraLink, CCDSoftImageThatNeverComesIsReportedWithNumberZero) {
    UseCCDSoft();
    // The image never arrives, so the link gives up after its 60 s wait. It logs its own message
    // followed by the routine's name, and reports error number 0.
    sim::CCDSoft().exposure.stuckDownload = true;
    double exposure = 1;
    float postDelay = 0;
    bc::TakeCCDSoftImage(postDelay, exposure, 1);
    EXPECT_TRUE(boolOperationFailed);
    const QStringList log = LogMessages();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[log.size() - 4], "** CCD Soft Image not available (after waiting 60 sec) **");
    EXPECT_EQ(log[log.size() - 3], "mod TakeCCDImage");
    EXPECT_EQ(strErrorMessage, " Error 0: \r\nModule modComponents sub TakeCCDSoftImage");
}

// The simulated settings start as a user might leave them: auto-save on and a series of 5. Setup
// must reset each option, and a fault thrown by ScreenShutter must not stop the options that
// follow.
TEST_F(CameraLink, SetupGivesCCDSoftItsFixedOptions) {
    UseCCDSoft();
    sim::CCDSoft().settings.autoSaveOn = 1;
    sim::CCDSoft().settings.series = 5;
    sim::CCDSoft().faults.Throw("ScreenShutter", sim::kErrDriver,
                                "Refused");  // a refusal is passed over
    bc::SetupCCDSoftCamera();
    const auto& s = sim::CCDSoft().settings;
    EXPECT_EQ(s.autoSaveOn, 0);
    EXPECT_EQ(s.series, 1);
    EXPECT_EQ(s.imageReduction, 1);
    EXPECT_EQ(s.toNewWindow, 0);
    EXPECT_FALSE(s.subframe);
}

// UseCCDSoft followed by UseMaxIm leaves both programs linked. Enabling the link for the chosen
// program must release the other program's camera.
TEST_F(CameraLink, LinkingOneProgramReleasesTheOthersCamera) {
    // MaxIm DL before version 5 shows its link on the Connect button of "MaxIm CCD", from
    // 5 on on that of "Camera Control"; CCDSoft has a "Camera Control" of its own.
    for (const char* version : {"4.62", "5.24"}) {
        SCOPED_TRACE(version);
        sim::ResetObservatory(bctest::SmallSky());
        UseCCDSoft();
        UseMaxIm(version);
        ASSERT_TRUE(sim::CCDSoft().Linked());
        bc::camLinkEnabled(true);
        EXPECT_TRUE(sim::MaxIm().Linked());
        EXPECT_FALSE(sim::CCDSoft().Linked());
        EXPECT_EQ(bc::strImagingSoftware, kMaxIm);
        EXPECT_TRUE(bc::camLinkEnabled());

        bc::strImagingSoftware = kCCDSoft;
        // Switching back to CCDSoft needs a new camera object before its link is enabled.
        objCCDSoftCamera = vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
        bc::camLinkEnabled(true);
        EXPECT_TRUE(sim::CCDSoft().Linked());
        EXPECT_FALSE(sim::MaxIm().Linked());
        EXPECT_EQ(bc::strImagingSoftware, kCCDSoft);
        EXPECT_TRUE(bc::camLinkEnabled());
        bc::camLinkEnabled(false);
        EXPECT_FALSE(bc::camLinkEnabled());
    }
}

// With no program selected, both the link query and the save fail and report error number 0.
TEST_F(CameraLink, NeitherProgramReportsNumberZero) {
    bc::strImagingSoftware = kNeedToSelect;
    EXPECT_FALSE(bc::camLinkEnabled());
    EXPECT_EQ(strErrorMessage, " Error 0: \r\nModule modComponents Property Get camLinkEnabled");
    EXPECT_FALSE(bc::SaveImageToFile("SavedImage"));
    EXPECT_TRUE(bc::strLogText.endsWith(" Error 0: \r\nmodUtilities Sub SaveImageToFile"));
}

// The file is written under the name exactly as given; no ".fit" is added.
TEST_F(CameraLink, SaveWritesFolderSlashNameAndTellsWhetherItWrote) {
    UseMaxIm();
    double exposure = 1;
    bc::TakePicture(exposure);
    ASSERT_FALSE(boolOperationFailed);
    EXPECT_TRUE(bc::SaveImageToFile("SavedImage"));
    EXPECT_TRUE(QFileInfo(imageFolder + "/SavedImage").isFile());
    EXPECT_FALSE(QFileInfo(imageFolder + "/SavedImage.fit").exists());
    EXPECT_EQ(bc::strImageName, "SavedImage");

    // A folder that is not there: logged, nothing pretended, the last name kept.
    bc::SaveRegSetting(bc::keys::ImagePath, dir.filePath("missing"));
    EXPECT_FALSE(bc::SaveImageToFile("Other.fit"));
    EXPECT_TRUE(bc::strLogText.endsWith("\r\nmodUtilities Sub SaveImageToFile"));
    EXPECT_EQ(bc::strImageName, "SavedImage");
}

TEST_F(CameraLink, ImageFolderDefaultsToTheProgramsDocumentsFolder) {
    // An empty ImagePath, reread after the registry reset, falls back to a folder whose path ends
    // in "/Brindlecourt".
    bc::SaveRegSetting(bc::keys::ImagePath, "");
    bc::ResetRegistry();
    EXPECT_TRUE(bc::ImageFolder().endsWith("/Brindlecourt"));
}

// The angular separation by the spherical law of cosines. std::min keeps rounding above 1 away
// from acos, which would return NaN. Example: two points at the same RA and 1 degree apart in
// declination give c = cos 1 degree, which yields 3600 arcsec.
double SeparationArcsec(double ra1Deg, double dec1Deg, double ra2Deg, double dec2Deg) {
    const double d = M_PI / 180;
    const double c =
        std::sin(dec1Deg * d) * std::sin(dec2Deg * d) +
        std::cos(dec1Deg * d) * std::cos(dec2Deg * d) * std::cos((ra1Deg - ra2Deg) * d);
    return std::acos(std::min(1.0, c)) / d * 3600;
}

TEST_F(CameraLink, ExposureSavedThroughEitherProgramShowsTheSkyWhereTheMountPoints) {
    for (const char* program : {kMaxIm, kCCDSoft}) {
        SCOPED_TRACE(program);
        // A field wide enough to hold stars to solve by.
        sim::WorldConfig sky = bctest::SmallSky();
        // The default CameraGeometry replaces the 480 x 360 sensor, so the field holds enough
        // stars to solve.
        sky.camera = sim::CameraGeometry{};
        bctest::ResetObservatoryInFocus(sky);
        sim::World& w = sim::World::Instance();
        double exposure = 5;
        if (std::string(program) == kMaxIm) {
            UseMaxIm();
            bc::TakePicture(exposure);
        } else {
            UseCCDSoft();
            float postDelay = 0;
            bc::TakeCCDSoftImage(postDelay, exposure, 1);
        }
        ASSERT_FALSE(boolOperationFailed);
        ASSERT_TRUE(bc::SaveImageToFile("SavedImage.fit"));

        auto plate = vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId);
        ASSERT_TRUE(plate->AttachFITS((imageFolder + "/SavedImage.fit").toStdString()));
        // The plate scale is taken from the world's camera and given to both axes.
        const double scale = sim::PlateScaleArcsecPerPx(w.Camera());
        plate->SetArcsecPerPixelHoriz(scale);
        plate->SetArcsecPerPixelVert(scale);
        plate->SetCatalogExpansion(0.8);
        // Solved near where the mount says it points.
        plate->SetRightAscension(bctest::SmallSky().pointingRaHours);
        plate->SetDeclination(bctest::SmallSky().pointingDecDeg);
        ASSERT_TRUE(plate->FindImageStars());
        ASSERT_TRUE(plate->Solve());
        // The solver's RA in hours is multiplied by 15 to get degrees, and the solution must lie
        // within 10 arcsec of the world's true pointing.
        EXPECT_LT(SeparationArcsec(plate->RightAscension() * 15, plate->Declination(),
                                   w.PointingRaHours() * 15, w.PointingDecDeg()),
                  10.0);
    }
}

}  // namespace
