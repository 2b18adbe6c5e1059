// Which binnings are used and offered, and CCDSoft's preparation for the program's images.

#include "platform/vb/FormInstance.h"
#include "tests/devices/camera/CameraLinkFixture.h"

using namespace cameratest;

namespace {

// One simulated camera program set-up per test case. powerOfTwo and maxBin go to the MaxIm
// simulator and modes to the CCDSoft simulator, whichever program is named, so unused fields keep
// their defaults.
struct Camera {
    const char* program;
    bool powerOfTwo = false;                                 // MaxIm
    int16_t maxBin = 4;                                      // MaxIm
    std::vector<std::string> modes = {"1x1", "2x2", "3x3"};  // CCDSoft
};

class Binning : public CameraLinkTest {
  protected:
    // Each case first resets the observatory to the small world so no binning or link from an
    // earlier case carries over. Then it sets both simulators' binning abilities and links the
    // named program. Any other name only sets strImagingSoftware, so no camera is linked under it.
    void Use(const Camera& c) {
        sim::ResetObservatory(SmallWorld());
        sim::MaxIm().powerOfTwoBinning = c.powerOfTwo;
        sim::MaxIm().maxBin = c.maxBin;
        sim::CCDSoft().binModes = c.modes;
        if (std::string(c.program) == kMaxIm)
            UseMaxIm();
        else if (std::string(c.program) == kCCDSoft)
            UseCCDSoft();
        else
            strImagingSoftware = c.program;
    }
    MainWindowStandIn& mainWindow = vb::Form<MainWindowStandIn>();
};

// Power-of-two MaxIm up to 8, MaxIm with any binning up to 3, and CCDSoft offering only 1x1 and
// 2x2 or only 1x1; maxBin 4 on the CCDSoft ones is only the MaxIm simulator's value.
const Camera kMaxImPowerOfTwo{kMaxIm, true, 8};
const Camera kMaxImAnyBin{kMaxIm, false, 3};
const Camera kCCDSoft12{kCCDSoft, false, 4, {"1x1", "2x2"}};
const Camera kCCDSoft1{kCCDSoft, false, 4, {"1x1"}};

}  // namespace

// The box value is fitted to what the camera can do. On the power-of-two camera a box of 3 gives
// 2. On the 1x1 and 2x2 CCDSoft camera a box of 3 gives 2. With no program chosen the box value 3
// passes through unchanged.
TEST_F(Binning, FullFrameBinningIsTheBoxValueFittedToTheCamera) {
    struct Case {
        Camera camera;
        const char* box;
        const char* minimumSetting;
        int16_t want;
    };
    const Case cases[] = {
        {kMaxImPowerOfTwo, "3", "1", 2},
        {kMaxImPowerOfTwo, "4", "1", 2},
        {kMaxImPowerOfTwo, "1", "1", 1},
        {kMaxImAnyBin, "3", "1", 3},
        {kCCDSoft12, "3", "1", 2},
        {kCCDSoft12, "1", "1", 1},
        // Neither 3x3 nor 2x2: the smallest binning the user allows.
        {kCCDSoft1, "3", "1", 1},
        {kCCDSoft1, "3", "-2", 1},
        {Camera{kNeedToSelect}, "3", "1", 3},
    };
    for (const Case& c : cases) {
        // Labels each failure with the program and box value, since every case runs in the same
        // loop.
        SCOPED_TRACE(std::string(c.camera.program) + " box " + c.box);
        Use(c.camera);
        mainWindow.cmbTgtStarBin->SetText(c.box);
        // The minimum-bin setting matters only where neither 3x3 nor 2x2 exists; even a setting of
        // -2 then gives 1.
        services.settings["MinimumCameraBin"] = c.minimumSetting;
        // Starting from -7 makes a call that never writes bin fail the check instead of passing on
        // a leftover value.
        int16_t bin = -7;
        GetFullFrameCameraBin(bin);
        EXPECT_EQ(bin, c.want);
    }
    // None of the legal cases may log or pop anything up.
    EXPECT_TRUE(services.log.isEmpty()) << services.log.join("\n").toStdString();
    EXPECT_TRUE(services.popups.isEmpty());

    // A box at 0 keeps 0 and says so; a box that is not a number is reported.
    Use(kMaxImAnyBin);
    // A box of 0 is passed through but logged, naming the Sub.
    mainWindow.cmbTgtStarBin->SetText("0");
    int16_t bin = -7;
    GetFullFrameCameraBin(bin);
    EXPECT_EQ(bin, 0);
    EXPECT_EQ(services.log,
              QStringList{"Illegal value of cambin = 0 in Sub GetFullFrameCameraBin"});
    // The text box leaves bin at the 0 from the step before and raises one pop-up ending with the
    // module and Sub name.
    mainWindow.cmbTgtStarBin->SetText("two");
    GetFullFrameCameraBin(bin);
    EXPECT_EQ(bin, 0);
    ASSERT_EQ(services.popups.size(), 1);
    EXPECT_TRUE(services.popups[0].endsWith("\r\nModule modComponents Sub GetFullFrameCameraBin"));
}

// The result is the setting raised to at least 1 and lowered to at most the box value. For
// example, setting -3 with box 3 gives 1, and setting 3 with box 2 gives 2.
TEST_F(Binning, SubFramesAreNeverBinnedCoarserThanFullFrames) {
    struct Case {
        const char* setting;
        const char* box;
        int16_t want;
    };
    Use(kMaxImAnyBin);
    for (const Case& c : {Case{"0", "1", 1}, Case{"-3", "3", 1}, Case{"1", "3", 1},
                          Case{"3", "2", 2}, Case{"2", "3", 2}}) {
        services.settings["MinimumCameraBin"] = c.setting;
        mainWindow.cmbTgtStarBin->SetText(c.box);
        EXPECT_EQ(GetMinimumCameraBin(), c.want) << c.setting << " with " << c.box;
    }
    EXPECT_TRUE(services.log.isEmpty());
    // A full-frame binning of 0 pulls the sub-frame binning down with it.
    mainWindow.cmbTgtStarBin->SetText("0");
    services.settings["MinimumCameraBin"] = "2";
    // With the box at 0 the cap wins over the setting of 2, and the 0 is logged as illegal.
    EXPECT_EQ(GetMinimumCameraBin(), 0);
    EXPECT_EQ(services.log.last(),
              "Illegal value of GetMinimumCameraBin = 0 in Function GetMinimumCameraBin");
    services.settings["MinimumCameraBin"] = "many";
    // A setting that is not a number is not reported here but thrown to the caller as a VbError.
    EXPECT_THROW(GetMinimumCameraBin(), vb::VbError);
}

// The offered list is space separated and capped at 4. Power-of-two up to 8 gives 1 2 4. Any
// binning up to 16 gives 1 2 3 4, as do six CCDSoft modes. With no program chosen the list is
// empty.
TEST_F(Binning, OfferedBinningsGoUpToFour) {
    struct Case {
        Camera camera;
        const char* want;
    };
    const Case cases[] = {
        {kMaxImPowerOfTwo, "1 2 4"},
        {Camera{kMaxIm, true, 1}, "1"},
        {kMaxImAnyBin, "1 2 3"},
        {Camera{kMaxIm, false, 16}, "1 2 3 4"},
        {Camera{kCCDSoft, false, 4, {"1x1", "2x2", "3x3", "4x4", "5x5", "6x6"}}, "1 2 3 4"},
        {kCCDSoft12, "1 2"},
        {Camera{kNeedToSelect}, ""},
    };
    for (const Case& c : cases) {
        Use(c.camera);
        // Starting from "stale" shows that the list is overwritten, not appended to.
        QString list = "stale";
        XYcamBin(list);
        EXPECT_EQ(list, c.want) << c.camera.program << " " << c.camera.maxBin;
    }
    EXPECT_TRUE(services.popups.isEmpty());
}

TEST_F(Binning, CCDSoftBinModesAreLookedUpByNameWithinItsCount) {
    Use(kCCDSoft12);
    EXPECT_TRUE(CCDSoftCameraSupportsBinValue(2));
    // Not there: every index of the count is asked, none beyond it, and nothing is reported.
    EXPECT_FALSE(CCDSoftCameraSupportsBinValue(3));
    // An index CCDSoft cannot name is not a match; the search goes on.
    sim::CCDSoft().faults.Throw("szBinModeFromIndex", sim::kErrDriver, "Bad index", 1);
    EXPECT_TRUE(CCDSoftCameraSupportsBinValue(2));
    EXPECT_TRUE(services.popups.isEmpty());
    EXPECT_TRUE(services.log.isEmpty());
    // A camera that cannot count its modes is reported.
    sim::CCDSoft().faults.Throw("lnumberbins", sim::kErrDriver, "No camera");
    EXPECT_FALSE(CCDSoftCameraSupportsBinValue(1));
    ASSERT_EQ(services.popups.size(), 1);
    EXPECT_EQ(services.popups[0].toStdString(),
              "CCDsoft.Camera Error -2147352567: No camera\r\n"
              "Module modComponents Function CCDSoftCameraSupportsBinValue");
    // With MaxIm chosen the answer is false without asking CCDSoft.
    strImagingSoftware = kMaxIm;
    EXPECT_FALSE(CCDSoftCameraSupportsBinValue(1));
}

TEST_F(Binning, CCDSoftIsPreparedForTheProgramsImages) {
    // Without a CCDSoft camera object (the usual case under MaxIm) nothing is reported.
    Use(kMaxImAnyBin);
    // Under MaxIm no CCDSoft camera object is created, and the preparation must stay silent.
    PrepareCCDSoftForFocusImages();
    EXPECT_TRUE(services.popups.isEmpty());
    EXPECT_TRUE(services.log.isEmpty());

    for (const char* autoDark : {"0", "1"}) {
        Use(kCCDSoft12);
        sim::CCDSoftProgram::Settings& s = sim::CCDSoft().settings;
        // Every setting starts at a non-default value so each reset the preparation makes is
        // visible.
        s.autoSaveOn = s.screenShutter = s.toNewWindow = s.autoSaveFileFormat = 1;
        s.subframe = true;
        s.series = 5;
        s.delay = 3;
        // CCDSoftAutoDark in the System file's Config section decides imageReduction: "1" gives 1,
        // otherwise 0.
        iniPutData("Config", "CCDSoftAutoDark", autoDark, strSystemIniFile);
        // A refused step is skipped and the others still run.
        sim::CCDSoft().faults.Throw("ScreenShutter", sim::kErrDriver, "Read only");
        PrepareCCDSoftForFocusImages();
        EXPECT_EQ(s.autoSaveOn, 0);
        EXPECT_EQ(s.screenShutter, 1);
        EXPECT_EQ(s.toNewWindow, 0);
        EXPECT_FALSE(s.subframe);
        EXPECT_EQ(s.autoSaveFileFormat, 0);
        EXPECT_EQ(s.series, 1);
        EXPECT_EQ(s.delay, 0);
        EXPECT_EQ(s.imageReduction, std::string(autoDark) == "1" ? 1 : 0);
    }
    EXPECT_TRUE(services.popups.isEmpty());
}
