// Taking an image through each simulated camera program, on virtual time: what is sent,
// how long each wait lasts, every stop exit and failure exit.

#include <cmath>

#include "tests/devices/camera/CameraLinkFixture.h"
#include "tests/support/TestClock.h"

using namespace cameratest;

namespace {

class Exposures : public CameraLinkTest {
  protected:
    void SetUp() override {
        CameraLinkTest::SetUp();
        services.messageTime = 7;  // told apart from the fixed 5 s of the reports
    }
    void Use(const std::string& program) { program == kMaxIm ? UseMaxIm() : UseCCDSoft(); }
    static sim::ExposureEngine& Engine(const std::string& program) {
        return program == kMaxIm ? sim::MaxIm().exposure : sim::CCDSoft().exposure;
    }
    // Exposes and answers how long it took, whole milliseconds.
    long long Expose(double delay, double& exposure, int16_t light = 1, bool calibrate = false) {
        const double start = vb::Clock::Instance().NowMs();
        TakeImage(delay, exposure, light, 0, calibrate);
        return kvtest::MsSince(start);
    }
    bool Logged(const QString& line) const { return services.log.contains(line); }
};

// The download of a 400 x 300 frame: 0.12 megapixels at 1.5 s each.
constexpr double kDownloadSeconds = 0.18;

// The waits poll in 0.1 s passes: one pass may go by before MaxIm is told to download,
// and one before the image is seen.
void ExpectTook(long long tookMs, double exposureAndDownloadSeconds) {
    const long long leastMs = std::llround(exposureAndDownloadSeconds * 1000);
    EXPECT_GE(tookMs, leastMs);
    EXPECT_LE(tookMs, leastMs + 200);
}

}  // namespace

TEST_F(Exposures, ZeroExposureBecomesEachProgramsShortest) {
    struct Case {
        const char* program;
        int16_t light;
        double sent;  // and what the caller's variable holds afterwards
        int32_t ccdsoftFrame;
    };
    for (const Case& c : {Case{kMaxIm, 1, 0.1, 0}, Case{kMaxIm, 0, 0.0, 0},
                          Case{kCCDSoft, 1, 0.11, camera::kCCDSoftLightFrame},
                          Case{kCCDSoft, 0, 0.11, camera::kCCDSoftDarkFrame}}) {
        SCOPED_TRACE(std::string(c.program) + (c.light ? " light" : " dark"));
        sim::ResetObservatory(SmallWorld());
        Use(c.program);
        double exposure = 0;
        const long long tookMs = Expose(-1, exposure, c.light);  // a negative delay waits not
        EXPECT_FALSE(boolOperationFailed);
        EXPECT_DOUBLE_EQ(exposure, c.sent);
        const auto& image = Engine(c.program).LastImage();
        ASSERT_TRUE(image.has_value());
        EXPECT_DOUBLE_EQ(image->frame.exposureSec, c.sent);
        EXPECT_EQ(image->frame.light, c.light == 1);
        ExpectTook(tookMs, c.sent + kDownloadSeconds);
        if (c.ccdsoftFrame) {
            EXPECT_EQ(sim::CCDSoft().settings.frame, c.ccdsoftFrame);
            // The new image is readable through the attached image object.
            ASSERT_NE(objCCDSoftImage, nullptr);
            EXPECT_EQ(objCCDSoftImage->Width(), kSensorWidth);
        }
    }
    EXPECT_TRUE(services.popups.isEmpty()) << services.popups.join("\n").toStdString();
}

TEST_F(Exposures, DelayAndExposureTakeTheirTime) {
    for (const char* program : {kMaxIm, kCCDSoft}) {
        SCOPED_TRACE(program);
        sim::ResetObservatory(SmallWorld());
        Use(program);
        double exposure = 4;
        ExpectTook(Expose(3, exposure), 3 + 4 + kDownloadSeconds);
        EXPECT_FALSE(boolOperationFailed);
    }
}

TEST_F(Exposures, AStopInEachWaitEndsWithExposureAborted) {
    struct Case {
        const char* wait;
        const char* program;
        double delay, exposure;
        bool stuckDownload;
        float downloadTimeout;
        double stopAt;  // seconds after the start
    };
    const Case cases[] = {
        {"delay", kMaxIm, 10, 5, false, 0, 3},
        {"exposure", kMaxIm, 0, 30, false, 0, 10},
        {"download", kMaxIm, 0, 2, true, 0, 100},
        {"user-defined download time-out", kMaxIm, 0, 2, true, 30, 2 + 210 + 10},
        {"last resort", kMaxIm, 0, 2, true, 0, 2 + 180 + 10},
        {"delay", kCCDSoft, 10, 5, false, 0, 3},
        {"exposure", kCCDSoft, 0, 30, false, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.wait);
        sim::ResetObservatory(SmallWorld());
        Use(c.program);
        services.stop = false;
        services.log.clear();
        services.popups.clear();
        services.popupSeconds.clear();
        Engine(c.program).stuckDownload = c.stuckDownload;
        sngCameraDownloadTimeout = c.downloadTimeout;
        StopAfter(c.stopAt);
        double exposure = c.exposure;
        const long long tookMs = Expose(c.delay, exposure);
        EXPECT_TRUE(boolOperationFailed);
        // Every wait sees the stop within one polling pass.
        EXPECT_GE(tookMs, c.stopAt * 1000);
        EXPECT_LE(tookMs, c.stopAt * 1000 + 200);
        ASSERT_FALSE(services.log.isEmpty());
        EXPECT_EQ(services.log.last(), "Exposure aborted");
        ASSERT_EQ(services.popups.size(), 1);
        EXPECT_EQ(services.popups[0], "Exposure aborted");
        EXPECT_EQ(services.popupSeconds[0], 7);
    }
}

TEST_F(Exposures, ImageThatNeverArrivesIsReportedAfterTheBoundedWaits) {
    struct Case {
        const char* program;
        float downloadTimeout;
        double took;  // seconds, exposure 2 included
        QStringList lines;
    };
    const QString failed =
        "MaxIm.CCDCamera Error 32768: Exposure by MaxIm DL failed after being successfully "
        "started.\r\nModule modComponents sub TakeImage";
    const Case cases[] = {
        {kMaxIm,
         30,
         2 + 210 + 30,
         {"** Image not available (after waiting 210 sec) **",
          "Starting user defined CameraDownloadTimeout", failed}},
        {kMaxIm,
         0,
         2 + 180 + 20,
         {"** Image not available (after waiting 180 sec) **", "Starting last resort 20 sec wait",
          failed}},
        // CCDSoft counts 2 + 60 s down and logs what went beyond the exposure.
        {kCCDSoft,
         0,
         2 + 60,
         {"** Image not available (after waiting 60 sec) **",
          " Error 0: \r\nModule modComponents sub TakeImage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.downloadTimeout));
        sim::ResetObservatory(SmallWorld());
        Use(c.program);
        services.log.clear();
        services.popups.clear();
        Engine(c.program).stuckDownload = true;
        sngCameraDownloadTimeout = c.downloadTimeout;
        double exposure = 2;
        EXPECT_NEAR(Expose(0, exposure), c.took * 1000, 500);
        EXPECT_TRUE(boolOperationFailed);
        EXPECT_EQ(services.log, c.lines);
        ASSERT_EQ(services.popups.size(), 1);
        EXPECT_EQ(services.popups[0], c.lines.last());
        EXPECT_EQ(services.popupSeconds[0], 5);
    }
}

TEST_F(Exposures, AbortedExposureIsExposureAbortedOnMaxImAndPassesOnFromCCDSoft) {
    UseMaxIm();
    sim::MaxIm().exposure.abortNextExposures = 1;
    double exposure = 10;
    Expose(0, exposure);
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_EQ(services.log, QStringList{"Exposure Aborted"});
    EXPECT_EQ(services.popups, QStringList{"Exposure Aborted"});
    EXPECT_EQ(services.popupSeconds[0], 7);

    // CCDSoft's branch has no handler: its caller's handler takes the error.
    UseCCDSoft();
    sim::CCDSoft().exposure.abortNextExposures = 1;
    exposure = 10;
    try {
        Expose(0, exposure);
        ADD_FAILURE() << "no error came out";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), camera::kErrExposureAborted);
    }
}

TEST_F(Exposures, MaxImThatCannotStartPassesTheErrorOn) {
    UseMaxIm();
    sim::MaxIm().exposeFails = true;
    double exposure = 1;
    try {
        Expose(0, exposure);
        ADD_FAILURE() << "no error came out";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 32768);
        EXPECT_EQ(e.Source(), "MaxIm.CCDCamera");
        EXPECT_EQ(e.Description(), "Failed to start the exposure");
    }
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(Exposures, MaxImWithoutDownloadControlWaitsForTheImageOnly) {
    UseMaxIm();
    for (const char* member : {"AutoDownload", "ReadyForDownload", "StartDownload"})
        sim::MaxIm().faults.Throw(member, sim::kErrDriver, "Not supported");
    double exposure = 3;
    // The image downloads by itself; the exposure wait ends at once, the download wait
    // sees the image.
    ExpectTook(Expose(0, exposure), 3 + kDownloadSeconds);
    EXPECT_FALSE(boolOperationFailed);
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_TRUE(services.popups.isEmpty());
}

TEST_F(Exposures, CalibrationFailureIsLoggedOncePerOperation) {
    UseMaxIm();
    sim::MaxIm().faults.Throw("Calibrate", sim::kErrDriver, "No calibration frames");
    const QString line = "Could not calibrate image - check MaxIm Set Calibration window";
    double exposure = 1;
    for (int i = 0; i < 3; ++i) {
        Expose(0, exposure, 1, true);
        EXPECT_FALSE(boolOperationFailed);  // the image is there, uncalibrated
    }
    EXPECT_EQ(services.log.count(line), 1);
    EXPECT_TRUE(boolCalibrationFailed);

    // The next operation clears the flag and tries again; a search pressed by another
    // window says nothing.
    boolCalibrationFailed = false;
    boolScriptedFindStar = true;
    Expose(0, exposure, 1, true);
    EXPECT_EQ(services.log.count(line), 1);
    EXPECT_TRUE(boolCalibrationFailed);
    boolScriptedFindStar = false;

    // A calibration that works says nothing either.
    sim::MaxIm().faults.ClearAll();
    boolCalibrationFailed = false;
    Expose(0, exposure, 1, true);
    EXPECT_FALSE(boolCalibrationFailed);
    EXPECT_EQ(services.log.count(line), 1);
}

TEST_F(Exposures, CCDSoftWithoutAsynchronousModeTakesTheBlockingExposure) {
    UseCCDSoft();
    sim::CCDSoft().asyncUnsupported = true;
    double exposure = 5;
    ExpectTook(Expose(0, exposure), 5 + kDownloadSeconds);
    EXPECT_FALSE(boolOperationFailed);
    ASSERT_NE(objCCDSoftImage, nullptr);
    EXPECT_EQ(objCCDSoftImage->DataArray().UBound(2), kSensorHeight - 1);
    // The failed switch is noted, not shown or logged.
    EXPECT_TRUE(strMessage.endsWith("modComponents Property Get CCDSoftIsAsynchronous"))
        << strMessage.toStdString();
    EXPECT_TRUE(services.popups.isEmpty());
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(Exposures, CalibrationSwitchesComeFromTheSystemFile) {
    iniPutData("Config", "MaximImageCal", "1", strSystemIniFile);
    iniPutData("Config", "CCDSoftAutoDark", "0", strSystemIniFile);
    strImagingSoftware = kMaxIm;
    EXPECT_TRUE(GetCalibrationEnabled());
    strImagingSoftware = kCCDSoft;
    EXPECT_FALSE(GetCalibrationEnabled());
    iniPutData("Config", "CCDSoftAutoDark", "yes", strSystemIniFile);
    EXPECT_THROW(GetCalibrationEnabled(), vb::VbError);
}

TEST_F(Exposures, FlushTakesZeroSecondDarkFrames) {
    UseMaxIm();
    int frames = 0;
    std::function<void()> complete = sim::MaxIm().exposure.onComplete;
    // The program keeps its hook beyond the case: it gets the one it had back at the end,
    // since this one counts into the case's own variables.
    struct RestoreHook {
        std::function<void()>& hook;
        std::function<void()> saved;
        ~RestoreHook() { hook = saved; }
    } restore{sim::MaxIm().exposure.onComplete, complete};
    sim::MaxIm().exposure.onComplete = [&] {
        ++frames;
        complete();
    };
    struct Case {
        const char* setting;
        int frames;
    };
    for (const Case& c : {Case{"0", 1}, Case{"1", 1}, Case{"3", 3}}) {
        frames = 0;
        services.settings["FlushCameraFrames"] = c.setting;
        FlushCamera();
        EXPECT_EQ(frames, c.frames) << c.setting;
        const auto& image = sim::MaxIm().exposure.LastImage();
        EXPECT_FALSE(image->frame.light);
        EXPECT_EQ(image->frame.exposureSec, 0.0);
    }
    EXPECT_EQ(services.log.count("* Camera Flush *"), 3);
    EXPECT_FALSE(boolOperationFailed);
}
