// The camera-settings bracket: the user's settings of each simulated camera program come back
// after the program's own exposures.

#include "devices/camera/ImagingSoftwareSettings.h"
#include "tests/devices/camera/CameraLinkFixture.h"

using namespace cameratest;

namespace {

// Tests of the bracket that GetImagingSoftwareSettings opens and RestoreImagingSoftwareSettings
// closes. The open records the simulated program's settings in SavedMaxImSettings or
// SavedCCDSoftSettings, the program then changes the camera through its own calls, and the close
// writes the record back and marks it unsaved. UserMaxIm and ProgramChangesMaxIm give two sets of
// MaxIm values that differ in every field, so ExpectMaxIm catches a restore that misses one. Tests
// also check that failures are logged and what happens to a half-read or half-written record.
class Bracket : public CameraLinkTest {
  protected:
    // The saved records are reset before the base fixture's teardown, so a record left open by a
    // test is not carried forward.
    void TearDown() override {
        ResetImagingSoftwareSettings();
        CameraLinkTest::TearDown();
    }
    // The user's MaxIm settings, and the program's own ones for its exposures.
    static sim::MaxImProgram::Settings UserMaxIm(double exposureSec) {
        return {1, 1, 10, 20, 100, 80, exposureSec};
    }
    static void ProgramChangesMaxIm() {
        camBinX(2);
        camBinY(2);
        camStartX(40);
        camStartY(30);
        camNumX(25);
        camNumY(25);
        // The exposure is set on the camera object, while the other six values go through the cam
        // helpers.
        objMaxImCamera->SetExposureTime(3);
    }
    static void ExpectMaxIm(const sim::MaxImProgram::Settings& want) {
        const sim::MaxImProgram::Settings& s = sim::MaxIm().CurrentSettings();
        EXPECT_EQ(s.binX, want.binX);
        EXPECT_EQ(s.binY, want.binY);
        EXPECT_EQ(s.startX, want.startX);
        EXPECT_EQ(s.startY, want.startY);
        EXPECT_EQ(s.numX, want.numX);
        EXPECT_EQ(s.numY, want.numY);
        EXPECT_EQ(s.exposureSec, want.exposureSec);
    }
};

}  // namespace

TEST_F(Bracket, NestedOpensSaveOnceAndTheFirstCloseRestores) {
    UseMaxIm();
    // A close without an open changes nothing.
    sim::MaxIm().SetSettings(UserMaxIm(90));
    RestoreImagingSoftwareSettings();
    ExpectMaxIm(UserMaxIm(90));

    // The inner open must not record again. If it did, the close would bring back the program's
    // values, such as startX 40, not the user's 10.
    GetImagingSoftwareSettings();
    ProgramChangesMaxIm();
    GetImagingSoftwareSettings();  // an operation inside the operation
    RestoreImagingSoftwareSettings();
    ExpectMaxIm(UserMaxIm(90));
    // The second close (the Stop button after the operation) does nothing.
    ProgramChangesMaxIm();
    RestoreImagingSoftwareSettings();
    EXPECT_EQ(sim::MaxIm().CurrentSettings().startX, 40);
    EXPECT_TRUE(services.log.isEmpty());
}

// For every exposure, 90 s included, version 5 records minutes as 0 and the whole time in seconds.
TEST_F(Bracket, MaxIm5GivesTheUsersExposureBackUnrounded) {
    for (double exposure : {90.0, 0.5, 2.5}) {
        SCOPED_TRACE(exposure);
        sim::ResetObservatory(SmallWorld());
        UseMaxIm("5.24");
        sim::MaxIm().SetSettings(UserMaxIm(exposure));
        GetImagingSoftwareSettings();
        EXPECT_EQ(SavedMaxImSettings.ExposureMinutes, 0);
        EXPECT_FLOAT_EQ(SavedMaxImSettings.ExposureSeconds, static_cast<float>(exposure));
        ProgramChangesMaxIm();
        // Without MaxIm's own copy the properties alone bring the settings back.
        sim::MaxIm().cachedSettings.reset();
        RestoreImagingSoftwareSettings();
        ExpectMaxIm(UserMaxIm(exposure));
        EXPECT_FALSE(SavedMaxImSettings.IsSaved);
    }
}

TEST_F(Bracket, AMaxIm5RecordWithAFailedReadIsNeverRestored) {
    // One read of the six that fails would leave 0 in the record: written back, the 0 is
    // refused again at every later restore and the user's settings never come back. Such a
    // record is not kept; its failure is reported once, by the read.
    for (const char* member : {"StartX", "NumY", "BinX"}) {
        SCOPED_TRACE(member);
        sim::ResetObservatory(SmallWorld());
        services.log.clear();
        UseMaxIm("5.24");
        sim::MaxIm().SetSettings(UserMaxIm(90));
        // The fault is thrown once, on the first access of the named property.
        sim::MaxIm().faults.Throw(member, sim::kErrDriver, "Camera busy", 1);
        GetImagingSoftwareSettings();
        EXPECT_FALSE(SavedMaxImSettings.IsSaved);
        EXPECT_EQ(services.log.size(), 1) << services.log.join("\n").toStdString();
        ProgramChangesMaxIm();
        EXPECT_NO_THROW(RestoreImagingSoftwareSettings());
        // Both the 40 here and the 40 below come from ProgramChangesMaxIm. Since nothing was
        // restored, the next bracket records 40 as the user's value.
        EXPECT_EQ(sim::MaxIm().CurrentSettings().startX, 40);  // nothing was written back
        EXPECT_EQ(services.log.size(), 1);
        // The next bracket reads afresh and works.
        GetImagingSoftwareSettings();
        EXPECT_TRUE(SavedMaxImSettings.IsSaved);
        RestoreImagingSoftwareSettings();
        EXPECT_EQ(sim::MaxIm().CurrentSettings().startX, 40);
    }
}

TEST_F(Bracket, OlderMaxImIsReadAndWrittenThroughItsDialog) {
    using Style = sim::MaxImProgram::LabelStyle;
    struct Case {
        Style style;
        bool xyBinning;
        bool leftTop, ampersand;
    };
    for (const Case& c :
         {Case{Style::Offsets, true, false, false}, Case{Style::LeftTop, false, true, false},
          Case{Style::Ampersand, true, false, true}, Case{Style::Ampersand, false, false, true}}) {
        // Style × 10 + binning flag tells apart the two Ampersand cases, which differ only in the
        // binning flag.
        SCOPED_TRACE(static_cast<int>(c.style) * 10 + c.xyBinning);
        sim::ResetObservatory(SmallWorld());
        ResetImagingSoftwareSettings();
        sim::MaxIm().labelStyle = c.style;
        sim::MaxIm().xyBinning = c.xyBinning;
        UseMaxIm("4.62");
        sim::MaxImProgram::Settings user = {2, 2, 10, 20, 100, 80, 75};
        sim::MaxIm().SetSettings(user);
        GetImagingSoftwareSettings();
        EXPECT_TRUE(SavedMaxImSettings.IsSaved);
        // The open records which label style it met, so the close can write through the same
        // labels.
        EXPECT_EQ(SavedMaxImSettings.UsesLeftTopLabels, c.leftTop);
        EXPECT_EQ(SavedMaxImSettings.UsesAmpersandLabels, c.ampersand);
        // The dialog is left on tab 4.
        EXPECT_EQ(win::Desktop::Instance().TabSelection(sim::MaxIm().TabControl()), 4);
        ProgramChangesMaxIm();
        // The user's binning is 2 × 2, the same as the program's, so binning is set to 1 to make
        // its restore show.
        camBinX(1);
        camBinY(1);
        RestoreImagingSoftwareSettings();
        ExpectMaxIm(user);
        EXPECT_TRUE(services.popups.isEmpty()) << services.popups.join("\n").toStdString();
    }
}

TEST_F(Bracket, AnEmptyHeightFieldIsLoggedAndNothingIsRestored) {
    UseMaxIm("4.62");
    sim::MaxIm().SetSettings(UserMaxIm(60));
    win::Desktop::Instance().SetControlText(sim::MaxIm().FieldEdit("Height"), "");
    GetImagingSoftwareSettings();
    EXPECT_FALSE(SavedMaxImSettings.IsSaved);
    // An empty Height gives a VB type-mismatch error, which is logged but not popped up, and the
    // record is not kept.
    EXPECT_EQ(services.log, QStringList{"Error 13: Type mismatch\r\nfrmMain sub GetMaxImSettings"});
    EXPECT_TRUE(services.popups.isEmpty());
    ProgramChangesMaxIm();
    RestoreImagingSoftwareSettings();
    EXPECT_EQ(sim::MaxIm().CurrentSettings().startX, 40);
}

TEST_F(Bracket, AFailedMaxImRestoreIsTheCallersAndIsTriedAgain) {
    UseMaxIm();
    sim::MaxIm().SetSettings(UserMaxIm(30));
    GetImagingSoftwareSettings();
    ProgramChangesMaxIm();
    sim::MaxIm().faults.Throw("StartX", sim::kErrDriver, "Camera busy", 1);
    // The restore's error reaches the caller, and the record stays saved, so the next close tries
    // again and succeeds.
    EXPECT_THROW(RestoreImagingSoftwareSettings(), vb::VbError);
    EXPECT_TRUE(SavedMaxImSettings.IsSaved);
    RestoreImagingSoftwareSettings();
    ExpectMaxIm(UserMaxIm(30));
}

TEST_F(Bracket, CCDSoftGetsEveryPropertyBackAndItsLinkOn) {
    UseCCDSoft();
    sim::CCDSoftProgram::Settings& s = sim::CCDSoft().settings;
    const sim::CCDSoftProgram::Settings user = [] {
        sim::CCDSoftProgram::Settings u;
        u.binX = u.binY = 2;
        u.left = 10, u.top = 20, u.right = 110, u.bottom = 220;
        u.subframe = true;
        u.exposureSec = 7.5;
        u.frame = camera::kCCDSoftDarkFrame;
        u.delay = 2;
        u.autoSaveOn = 1, u.autoSaveFileFormat = 2, u.screenShutter = 1, u.toNewWindow = 1;
        u.series = 4;
        u.imageReduction = 2;
        return u;
    }();
    s = user;
    // The open runs with CCDSoftAutoDark set to 1 in the system ini file.
    iniPutData("Config", "CCDSoftAutoDark", "1", strSystemIniFile);
    GetImagingSoftwareSettings();
    EXPECT_TRUE(SavedCCDSoftSettings.IsSaved);
    // The open also prepares CCDSoft for the program's images.
    EXPECT_EQ(s.autoSaveOn, 0);
    EXPECT_EQ(s.series, 1);
    EXPECT_EQ(s.imageReduction, 1);
    double exposure = 1;
    camera::PixelArray image;
    ExposeSubFrame(exposure, 100, 100, 40, image);
    // The link is turned off before the close, so the check that it is on afterwards shows the
    // close turned it on.
    camLinkEnabled(false);
    RestoreImagingSoftwareSettings();
    EXPECT_FALSE(SavedCCDSoftSettings.IsSaved);
    EXPECT_EQ(s.binX, user.binX);
    EXPECT_EQ(s.binY, user.binY);
    EXPECT_EQ(s.left, user.left);
    EXPECT_EQ(s.top, user.top);
    EXPECT_EQ(s.right, user.right);
    EXPECT_EQ(s.bottom, user.bottom);
    EXPECT_EQ(s.subframe, user.subframe);
    EXPECT_EQ(s.exposureSec, user.exposureSec);
    EXPECT_EQ(s.frame, user.frame);
    EXPECT_EQ(s.delay, user.delay);
    EXPECT_EQ(s.autoSaveOn, user.autoSaveOn);
    EXPECT_EQ(s.autoSaveFileFormat, user.autoSaveFileFormat);
    EXPECT_EQ(s.screenShutter, user.screenShutter);
    EXPECT_EQ(s.toNewWindow, user.toNewWindow);
    EXPECT_EQ(s.series, user.series);
    EXPECT_EQ(s.imageReduction, user.imageReduction);
    EXPECT_TRUE(camLinkEnabled());
    EXPECT_TRUE(sim::CCDSoft().Linked());
    EXPECT_TRUE(services.log.isEmpty()) << services.log.join("\n").toStdString();
}

TEST_F(Bracket, CCDSoftFailuresEmptyTheRecord) {
    UseCCDSoft();
    // A failed read of Series is logged with the routine's name, and the record is not kept.
    sim::CCDSoft().faults.Throw("Series", sim::kErrDriver, "Not now", 1);
    GetCCDSoftSettings();
    EXPECT_FALSE(SavedCCDSoftSettings.IsSaved);
    EXPECT_EQ(services.log,
              QStringList{"Error -2147352567: Not now\r\nfrmMain sub GetCCDSoftSettings"});

    // A restore stops at the property that fails, and the record is emptied all the same.
    sim::CCDSoft().settings.binX = 3;
    sim::CCDSoft().settings.imageReduction = 2;
    GetCCDSoftSettings();
    sim::CCDSoft().settings.binX = 1;
    sim::CCDSoft().settings.imageReduction = 0;
    // The restore writes binning before the exposure time and image reduction after it. When
    // ExposureTime fails, binX is already back at 3, while imageReduction keeps the 0 set above.
    sim::CCDSoft().faults.Throw("ExposureTime", sim::kErrDriver, "Not now", 1);
    RestoreCCDSoftSettings();
    EXPECT_FALSE(SavedCCDSoftSettings.IsSaved);
    EXPECT_EQ(sim::CCDSoft().settings.binX, 3);            // before the failure
    EXPECT_EQ(sim::CCDSoft().settings.imageReduction, 0);  // after it
    EXPECT_EQ(services.log.last(),
              "CCDsoft.Camera Error -2147352567: Not now\r\nfrmMain sub RestoreCCDSoftSettings");
}
