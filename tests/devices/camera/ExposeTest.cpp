// Sub-frame, rectangle and full-frame exposures through the simulated camera programs, and
// the array routines that go with them.

#include "devices/camera/MaxImCCDDialog.h"
#include "platform/vb/Wait.h"
#include "tests/devices/camera/CameraLinkFixture.h"
#include "tests/support/TestClock.h"

using namespace cameratest;

namespace {

// Each test here starts with popups set to last 7 seconds and the beep count at zero. The shared
// image member receives the arrays that the routines under test return.
class Expose : public CameraLinkTest {
  protected:
    void SetUp() override {
        CameraLinkTest::SetUp();
        // Popups raised through services then last 7 seconds. The retry and abort checks below
        // expect exactly 7, while the subscript error report uses its own 5.
        services.messageTime = 7;
        // Zeroing here lets BeepCount in a test count only the beeps of that test.
        vb::ResetBeepCount();
    }
    // Any name other than kMaxIm selects kCCDSoft, so the loops over both programs need only this
    // one call.
    void Use(const std::string& program) { program == kMaxIm ? UseMaxIm() : UseCCDSoft(); }
    // The camera program's own pixel of the last image.
    static int32_t CameraPixel(int x, int y) {
        // Which array is read depends on strImagingSoftware, so this works only after Use,
        // UseMaxIm or UseCCDSoft has chosen the program and an exposure has filled it.
        return strImagingSoftware == kMaxIm ? objMaxImCamera->ImageArray()(x, y)
                                            : objCCDSoftImage->DataArray()(x, y);
    }
    // Dimension 1 of a PixelArray holds x and dimension 2 holds y, as the image(x, y) reads in the
    // tests rely on.
    static void ExpectBounds(const camera::PixelArray& a, int x0, int x1, int y0, int y1) {
        EXPECT_EQ(a.LBound(1), x0);
        EXPECT_EQ(a.UBound(1), x1);
        EXPECT_EQ(a.LBound(2), y0);
        EXPECT_EQ(a.UBound(2), y1);
    }
    // This is reused across loop cases. Tests that must tell a new image from an old one reset it
    // to an empty PixelArray first.
    camera::PixelArray image;
};

}  // namespace

// A 50-pixel square centred on (100.5, 80) starts at half the size before the centre, which gives
// 76 and 80 - 25 = 55. The returned array drops two pixels at each edge, and its indexes equal the
// camera's own.
TEST_F(Expose, SubFrameIsASquareAroundTheCentreTrimmedByTwo) {
    for (const char* program : {kMaxIm, kCCDSoft}) {
        SCOPED_TRACE(program);
        // Each program starts from the same reset world, so the camera state left by the first
        // program cannot affect the second.
        sim::ResetObservatory(SmallWorld());
        Use(program);
        double exposure = 1;
        ExposeSubFrame(exposure, 100.5f, 80, 50, image);
        ASSERT_FALSE(boolOperationFailed);
        // 100.5 - 25 = 75.5 goes to the even 76 (binning 1: CCDSoft's edges read the same).
        EXPECT_EQ(camStartX(), 76);
        EXPECT_EQ(camStartY(), 55);
        EXPECT_EQ(camNumX(), 50);
        EXPECT_EQ(camNumY(), 50);
        // The camera reads columns 0..49. Trimming two from each side leaves 2..47, and the same
        // applies to rows.
        ExpectBounds(image, 2, 47, 2, 47);
        for (auto [x, y] : {std::pair{2, 2}, {47, 47}, {20, 33}})
            EXPECT_EQ(image(x, y), CameraPixel(x, y)) << x << "," << y;
    }
    // This is checked once after both programs, so neither run may have raised any popup.
    EXPECT_TRUE(services.popups.isEmpty()) << services.popups.join("\n").toStdString();
}

// Size 5 gives indexes 0..4, and trimming two at each end leaves only index 2. Size 4 gives 0..3,
// which would trim to 2..1, and that case is reported as a subscript error.
TEST_F(Expose, FiveByFiveKeepsOnePixelAndFourCannotBeTrimmed) {
    UseMaxIm();
    double exposure = 1;
    ExposeSubFrame(exposure, 100, 100, 5, image);
    ASSERT_FALSE(boolOperationFailed);
    ExpectBounds(image, 2, 2, 2, 2);
    EXPECT_EQ(image(2, 2), CameraPixel(2, 2));

    // The start time is taken before the second exposure, so the elapsed time covers its 1 s
    // exposure plus the 5 s that the error report stays up.
    const double start = vb::Clock::Instance().NowMs();
    ExposeSubFrame(exposure, 100, 100, 4, image);
    EXPECT_TRUE(boolOperationFailed);
    ASSERT_EQ(services.popups.size(), 1);
    EXPECT_EQ(
        services.popups[0],
        "Kestrava Error 9: Subscript out of range\r\nModule modComponents sub ExposeSubFrame");
    EXPECT_EQ(services.popupSeconds[0], 5);
    // The error report goes to the log with the same text as the popup.
    EXPECT_EQ(services.log, services.popups);
    // The report stays up 5 s before the routine returns.
    EXPECT_GE(kvtest::MsSince(start), (1 + 5) * 1000);
}

// The exposure is passed by reference. A value of -2 comes back as 2, and the frame taken is dark
// (light false) and 2 s long.
TEST_F(Expose, NegativeExposureIsADarkFrameOfThatLength) {
    UseMaxIm();
    double exposure = -2;
    ExposeSubFrame(exposure, 100, 100, 20, image);
    EXPECT_EQ(exposure, 2);
    const auto& taken = sim::MaxIm().exposure.LastImage();
    EXPECT_FALSE(taken->frame.light);
    EXPECT_EQ(taken->frame.exposureSec, 2);
}

// Each case pairs the FocusRoutineFailAttempts setting with the number of aborts in a row. With
// "3" and 4 aborts, the first try and three announced retries all abort, so "Exposure Aborted"
// follows. With "0", no retry is announced at all. With "2" and 2 aborts, the third exposure
// succeeds.
TEST_F(Expose, AbortedSubFramesAreTriedAgainAFewTimes) {
    struct Case {
        const char* failAttempts;
        int abortsInARow;
        int announced;  // attempts announced
        bool succeeds;
    };
    for (const Case& c : {Case{"3", 1, 1, true}, Case{"3", 4, 3, false}, Case{"0", 1, 0, false},
                          Case{"2", 2, 2, true}}) {
        SCOPED_TRACE(std::string(c.failAttempts) + " attempts, aborts " +
                     std::to_string(c.abortsInARow));
        sim::ResetObservatory(SmallWorld());
        UseCCDSoft();
        // The log, popups and beeps are shared with earlier cases and are cleared so each case's
        // expected lists start empty.
        services.log.clear();
        services.popups.clear();
        services.popupSeconds.clear();
        vb::ResetBeepCount();
        // The retry limit is set through the system ini file, not the services settings map.
        iniPutData("User", "FocusRoutineFailAttempts", c.failAttempts, strSystemIniFile);
        sim::CCDSoft().exposure.abortNextExposures = c.abortsInARow;
        // An empty array here means the bounds check below can only pass on an image filled by
        // this call.
        image = camera::PixelArray();
        double exposure = 4;
        const double start = vb::Clock::Instance().NowMs();
        ExposeSubFrame(exposure, 100, 100, 30, image);

        QStringList popups, lines;
        for (int k = 1; k <= c.announced; ++k) {
            const QString of = QString::number(k) + " of " + c.failAttempts;
            popups << "Exposure failed!\r\nStarting attempt " + of;
            lines << "Exposure failed!  Starting attempt " + of;
        }
        // The comma operator appends the abort message to both expected lists.
        if (!c.succeeds) popups << "Exposure Aborted", lines << "Exposure Aborted";
        EXPECT_EQ(services.popups, popups);
        EXPECT_EQ(services.log, lines);
        for (double seconds : services.popupSeconds) EXPECT_EQ(seconds, 7);
        // Each announced retry beeps three times, and the final abort adds no beeps.
        EXPECT_EQ(vb::BeepCount(), 3 * c.announced);
        EXPECT_EQ(boolOperationFailed, !c.succeeds);
        if (c.succeeds) {
            // The new image: aborted exposures end half way, then 3 beeps of 1 s, 2 s more
            // (no camera delay), and the good exposure.
            ExpectBounds(image, 2, 27, 2, 27);
            EXPECT_EQ(image(5, 5), CameraPixel(5, 5));
            // Each announced retry costs 2 s (the aborted 4 s exposure ends halfway), 3 s of beeps
            // and 2 s more, and then comes the good 4 s exposure. One retry therefore takes at
            // least 11 s and two take at least 18 s.
            EXPECT_GE(kvtest::MsSince(start), (c.announced * (2 + 3 + 2) + 4) * 1000);
        }
    }
}

TEST_F(Expose, AStopEndsTheSubFrameFlaggedAndSilent) {
    UseCCDSoft();
    // Stopped during the beeps: no repeat, no "Exposure Aborted".
    sim::CCDSoft().exposure.abortNextExposures = 1;
    double exposure = 4;
    // The abort lands at 2 s, halfway through the 4 s exposure. The stop then comes 1.5 s into the
    // three 1 s beeps.
    StopAfter(2 + 1.5);
    ExposeSubFrame(exposure, 100, 100, 30, image);
    EXPECT_TRUE(boolOperationFailed);
    EXPECT_EQ(services.log, QStringList{"Exposure failed!  Starting attempt 1 of 3"});
    // The engine is still in the aborted phase, which shows that no retry exposure was started
    // after the stop.
    EXPECT_EQ(sim::CCDSoft().exposure.GetPhase(), sim::ExposureEngine::Phase::Aborted);

    // Already stopped: nothing is exposed, and the last image is not taken for a new one.
    boolOperationFailed = false;
    services.log.clear();
    ExposeSubFrame(exposure, 100, 100, 30, image);
    EXPECT_TRUE(boolOperationFailed);
    boolOperationFailed = false;
    ExposeRectangle(exposure, 10, 10, 30, 30, image);
    EXPECT_TRUE(boolOperationFailed);
    // Refusing to start because of the stop writes nothing to the log.
    EXPECT_TRUE(services.log.isEmpty());
}

// With a 400 x 300 sensor, the last column is 399 and the last row is 299. So 350 + 50 = 400 is
// off the sensor while 349 + 50 = 399 fits, and 260 + 40 = 300 is off while 259 + 40 = 299 fits.
TEST_F(Expose, ImplausibleRectanglesAreLoggedAndExposedAllTheSame) {
    // MaxIm keeps the frame it had when a start is refused (the property layer reports
    // that), so every one of these is exposed.
    UseMaxIm();
    struct Case {
        int32_t left, top, width, height;
        QStringList lines;
    };
    const Case cases[] = {
        {10, 10, 50, 40, {}},
        {-1, 10, 50, 40, {"Sub ExposeRectangle Left < 0"}},
        {10, -2, 50, 40, {"Sub ExposeRectangle Top < 0"}},
        {350, 10, 50, 40, {"Sub ExposeRectangle right edge off CCD"}},  // ends at 400
        {349, 259, 50, 40, {}},                                         // ends at 399, 299
        {10, 260, 50, 40, {"Sub ExposeRectangle bottom edge off CCD"}},
        {0,
         0,
         401,
         301,
         {"Sub ExposeRectangle Width too wide", "Sub ExposeRectangle Height too high",
          "Sub ExposeRectangle right edge off CCD", "Sub ExposeRectangle bottom edge off CCD"}},
    };
    for (const Case& c : cases) {
        services.log.clear();
        double exposure = 1;
        image = camera::PixelArray();
        ExposeRectangle(exposure, c.left, c.top, c.width, c.height, image);
        // Only lines starting with the routine's prefix are compared, so other logging during the
        // exposure does not matter.
        EXPECT_EQ(services.log.filter("Sub ExposeRectangle"), c.lines)
            << c.left << " " << c.top << " " << c.width;
        EXPECT_FALSE(boolOperationFailed);
        // Even the rectangles logged as implausible return a dimensioned image and leave the
        // failure flag clear.
        EXPECT_TRUE(image.IsDimensioned());
    }
}

// One abort is retried once without any log or popup. The 40 x 20 rectangle comes back as 2..37 by
// 2..17 after the two-pixel trim.
TEST_F(Expose, AFailedRectangleIsRepeatedOnceSilently) {
    UseCCDSoft();
    sim::CCDSoft().exposure.abortNextExposures = 1;
    double exposure = 2;
    ExposeRectangle(exposure, 100, 100, 40, 20, image);
    EXPECT_FALSE(boolOperationFailed);
    ExpectBounds(image, 2, 37, 2, 17);
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_TRUE(services.popups.isEmpty());

    // A second failure is the caller's.
    sim::CCDSoft().exposure.abortNextExposures = 2;
    // With two aborts the retry also fails, and the error propagates as a VbError instead of
    // setting boolOperationFailed.
    EXPECT_THROW(ExposeRectangle(exposure, 100, 100, 40, 20, image), vb::VbError);
}

// At binning 2 the 400 x 300 sensor reads 200 x 150, that is 0..199 by 0..149. Trimming two per
// side gives 2..197 by 2..147, which is kSensorWidth / 2 - 3 and kSensorHeight / 2 - 3.
TEST_F(Expose, FullFrameAtTheBinningWithTheFilterInUse) {
    UseMaxIm();
    sim::MaxIm().filter = 3;
    double exposure = 1;
    TakePicture(exposure, 2);
    EXPECT_FALSE(boolOperationFailed);
    // The filter set in the simulated program is copied into intCameraFilter and recorded on the
    // frame taken.
    EXPECT_EQ(intCameraFilter, 3);
    EXPECT_EQ(sim::MaxIm().exposure.LastImage()->filter, 3);
    GetCCDImage(image);
    ExpectBounds(image, 2, kSensorWidth / 2 - 3, 2, kSensorHeight / 2 - 3);
    EXPECT_EQ(camBinX(), 2);
    EXPECT_EQ(camBinY(), 2);
}

// When already stopped, TakePicture still applies the binning before giving up, and the simulated
// camera records no image.
TEST_F(Expose, AStoppedOrFailedFullFrame) {
    UseCCDSoft();
    // Already stopped: frame and binning set, nothing exposed, the image flagged as old.
    services.stop = true;
    double exposure = 1;
    TakePicture(exposure, 2);
    EXPECT_EQ(camBinX(), 2);
    EXPECT_FALSE(sim::CCDSoft().exposure.LastImage().has_value());
    EXPECT_TRUE(boolOperationFailed);

    // A failure also stops the whole operation.
    services.stop = false;
    sim::CCDSoft().exposure.abortNextExposures = 1;
    TakePicture(exposure, 1);
    EXPECT_TRUE(boolOperationFailed);
    // A failed full frame sets services.stop, so later steps of the operation see the stop.
    EXPECT_TRUE(services.stop);
    EXPECT_EQ(services.log, QStringList{"Exposure Aborted"});
    // The single abort message uses the fixture's 7 s popup time.
    EXPECT_EQ(services.popupSeconds, QList<double>{7});
}

// The exposure succeeds, but reading the array fails. GetCCDImage then leaves a one-element array
// (0..0 by 0..0) holding 0 and reports the driver's message in both the popup and the log.
TEST_F(Expose, AnImageThatCannotBeReadLeavesOneElement) {
    UseMaxIm();
    double exposure = 1;
    TakePicture(exposure, 1);
    sim::MaxIm().faults.Throw("ImageArray", sim::kErrDriver, "Busy");
    GetCCDImage(image);
    ExpectBounds(image, 0, 0, 0, 0);
    EXPECT_EQ(image(0, 0), 0);
    ASSERT_EQ(services.popups.size(), 1);
    EXPECT_EQ(services.popups[0],
              "MaxIm.CCDCamera Error -2147352567: Busy\r\nModule modComponents Sub GetCCDImage");
    EXPECT_EQ(services.log, services.popups);
}

// In the first case, three cells tie at 900. (3, 4) is expected because scanning x in the outer
// loop and y in the inner loop reaches it before (3, 7) and (5, 1). With no cells set, every value
// is 0 and the first element (-3, 0) is returned.
TEST_F(Expose, ArrayMaximumKeepsTheFirstInColumnOrder) {
    struct Case {
        std::vector<std::tuple<int, int, int32_t>> set;
        float x, y;
        int32_t value;
    };
    const Case cases[] = {
        {{{5, 1, 900}, {3, 7, 900}, {3, 4, 900}}, 3, 4, 900},
        {{{2, 9, 70}, {6, 2, 71}}, 6, 2, 71},
        {{}, -3, 0, 0},  // all zero: the first element
    };
    for (const Case& c : cases) {
        camera::PixelArray a(-3, 8, 0, 12);
        for (auto [x, y, v] : c.set) a(x, y) = v;
        // The 99 starting values show that the outputs are always overwritten, including when
        // every value is 0.
        float x = 99, y = 99;
        int32_t value = 0;
        FindArrayMaximum(a, x, y, value);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(value, c.value);
    }
    // Bounds beyond 16 bits overflow.
    camera::PixelArray wide(40000, 40001, 0, 0);
    float x = 0, y = 0;
    int32_t value = 0;
    try {
        FindArrayMaximum(wide, x, y, value);
        ADD_FAILURE() << "no overflow";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), vb::kErrOverflow);
    }
}

// GetMaxImFilter first reads the program's Filter property. When that throws, it reads the stored
// value from the registry. When the stored value is empty, it throws.
TEST_F(Expose, FilterFallsBackToMaxImsStoredValue) {
    UseMaxIm("4.62");
    sim::MaxIm().filter = 2;
    EXPECT_EQ(GetMaxImFilter(), 2);
    // From here on, the Filter property throws, so the following results come from the registry
    // value written next.
    sim::MaxIm().faults.Throw("Filter", sim::kErrDriver, "No filter wheel");
    win::RegSetString(win::HKEY_CURRENT_USER,
                      "Software\\Diffraction Limited\\MaxIm CCD\\CurrentVersion",
                      "D3130_EXP_FILTER", "5");
    EXPECT_EQ(GetMaxImFilter(), 5);
    // On its way it leaves the old dialog on tab 4.
    EXPECT_EQ(win::Desktop::Instance().TabSelection(sim::MaxIm().TabControl()), 4);
    win::RegSetString(win::HKEY_CURRENT_USER,
                      "Software\\Diffraction Limited\\MaxIm CCD\\CurrentVersion",
                      "D3130_EXP_FILTER", "");
    // An empty stored value cannot be used, so the call throws a VbError.
    EXPECT_THROW(GetMaxImFilter(), vb::VbError);
}
