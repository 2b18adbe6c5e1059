// The camera property layer against the simulated camera programs.

#include <string>

#include "devices/camera/MaxImCCDDialog.h"
#include "tests/devices/camera/CameraLinkFixture.h"

using namespace cameratest;

namespace {
using Props = CameraLinkTest;

// Every operation of the layer, called once; what each answers.
struct Call {
    // The label printed with a failing check.
    const char* name;
    // Runs the operation once and gives its answer as a double. Setters and commands give 0 by the
    // comma operator.
    std::function<double()> run;
};
// A fresh list on each call, so the lambdas read the current strImagingSoftware when run.
std::vector<Call> EveryOperation() {
    return {
        {"camLinkEnabled", [] { return double(camLinkEnabled()); }},
        {"CameraXSize", [] { return double(CameraXSize()); }},
        {"CameraYSize", [] { return double(CameraYSize()); }},
        {"GetCameraXSizeInt", [] { return double(GetCameraXSizeInt()); }},
        {"camBinX", [] { return double(camBinX()); }},
        {"camBinY", [] { return double(camBinY()); }},
        {"camStartX", [] { return double(camStartX()); }},
        {"camStartY", [] { return double(camStartY()); }},
        {"camNumX", [] { return double(camNumX()); }},
        {"camNumY", [] { return double(camNumY()); }},
        {"camExposureTime", [] { return double(camExposureTime()); }},
        {"camXYBinning", [] { return double(camXYBinning()); }},
        {"camFilter", [] { return double(camFilter()); }},
        {"camShutterOpen", [] { return double(camShutterOpen()); }},
        {"CCDSoftIsAsynchronous", [] { return double(CCDSoftIsAsynchronous()); }},
        {"CCDSoftCameraSupportsBinValue", [] { return double(CCDSoftCameraSupportsBinValue(1)); }},
        {"MaxImReadyForDownload", [] { return double(MaxImReadyForDownload()); }},
        {"GetCalibrationEnabled", [] { return double(GetCalibrationEnabled()); }},
        {"SaveCCDSoftImage", [] { return double(SaveCCDSoftImage("/tmp/never.fts")); }},
        // Setters and commands answer nothing; they must change nothing either.
        {"camLinkEnabled = False", [] { return camLinkEnabled(false), 0.0; }},
        {"camBinX = 2", [] { return camBinX(2), 0.0; }},
        {"camBinY = 2", [] { return camBinY(2), 0.0; }},
        {"camStartX = 10", [] { return camStartX(10), 0.0; }},
        {"camStartY = 10", [] { return camStartY(10), 0.0; }},
        {"camNumX = 20", [] { return camNumX(20), 0.0; }},
        {"camNumY = 20", [] { return camNumY(20), 0.0; }},
        {"SetFullFrame", [] { return SetFullFrame(), 0.0; }},
        {"SetCCDSoftSubFrameMode", [] { return SetCCDSoftSubFrameMode(), 0.0; }},
        {"camDisableAutoShutdown", [] { return camDisableAutoShutdown(true), 0.0; }},
        {"camAbortExposure", [] { return camAbortExposure(), 0.0; }},
        {"CCDSoftIsAsynchronous = True", [] { return CCDSoftIsAsynchronous(true), 0.0; }},
        {"DisconnectMaxImCamera", [] { return DisconnectMaxImCamera(), 0.0; }},
        {"DisconnectCCDSoftCamera", [] { return DisconnectCCDSoftCamera(), 0.0; }},
        {"XYcamBin",
         [] {
             // A non-empty start, so the expected size 0 proves XYcamBin emptied the list.
             QString list = "x";
             XYcamBin(list);
             return double(list.size());
         }},
        {"TakeImage",
         [] {
             // Under an unchosen program the exposure must not be marked as failed.
             double exposure = 1;
             TakeImage(0, exposure, 1, 0, false);
             return double(boolOperationFailed);
         }},
    };
}
}  // namespace

// Under any unrecognised program name every operation gives 0 and nothing is logged, popped up,
// linked, unlinked or changed.
TEST_F(Props, AnyOtherProgramNameMakesEveryOperationNeutralAndSilent) {
    // Both programs run, each in turn holding the camera, so a call that went through would
    // answer.
    for (bool maxImHolds : {false, true}) {
        // The program linked second holds the camera, since each UseMaxIm or UseCCDSoft first
        // unlinks the other.
        if (maxImHolds) {
            UseCCDSoft();
            UseMaxIm();
        } else {
            UseMaxIm();
            UseCCDSoft();
        }
        // Snapshot taken so the setters' lack of effect on MaxIm can be checked afterwards.
        sim::MaxImProgram::Settings before = sim::MaxIm().CurrentSettings();
        // Three names, none of them taken as either program.
        for (const char* name : {kNeedToSelect, "Maxim", ""}) {
            strImagingSoftware = name;
            for (const Call& c : EveryOperation())
                EXPECT_EQ(c.run(), 0.0) << name << ": " << c.name;
        }
        EXPECT_TRUE(services.log.isEmpty()) << services.log.join("\n").toStdString();
        EXPECT_TRUE(services.popups.isEmpty());
        // The links are as before, so neither disconnect call went through.
        EXPECT_EQ(sim::MaxIm().Linked(), maxImHolds);
        EXPECT_EQ(sim::CCDSoft().Linked(), !maxImHolds);
        // Both camera objects survive the disconnect calls.
        EXPECT_TRUE(objMaxImCamera && objCCDSoftCamera);
        const sim::MaxImProgram::Settings after = sim::MaxIm().CurrentSettings();
        EXPECT_EQ(after.binX, before.binX);
        EXPECT_EQ(after.startX, before.startX);
        EXPECT_EQ(after.numX, before.numX);
    }
}

// MaxIm holds binned coordinates: left 100, right 100+50=150, top 30, bottom 30+40=70. CCDSoft
// holds unbinned edges: left 100*2=200, right 150*2=300, top 60, bottom 140. On CCDSoft the
// getters answer unbinned values, 200 and 50*2=100.
TEST_F(Props, SubFramesAreBinnedOnMaxImAndUnbinnedEdgesOnCCDSoft) {
    // Binning 2, then StartX 100 and NumX 50 binned pixels; Y likewise with 30 and 40.
    struct Case {
        const char* program;
        int32_t left, right, top, bottom;  // what the camera program then holds
        int16_t startX, numX;              // what the getters answer
    };
    for (const Case& c :
         {Case{kMaxIm, 100, 150, 30, 70, 100, 50}, Case{kCCDSoft, 200, 300, 60, 140, 200, 100}}) {
        SCOPED_TRACE(c.program);
        sim::ResetObservatory(SmallWorld());
        if (std::string(c.program) == kMaxIm)
            UseMaxIm();
        else
            UseCCDSoft();
        // Binning comes first because start and size are given in binned pixels.
        camBinX(2);
        camBinY(2);
        camStartX(100);
        camNumX(50);
        camStartY(30);
        camNumY(40);
        if (std::string(c.program) == kMaxIm) {
            const auto& s = sim::MaxIm().CurrentSettings();
            EXPECT_EQ(s.startX, c.left);
            EXPECT_EQ(s.startX + s.numX, c.right);
            EXPECT_EQ(s.startY, c.top);
            EXPECT_EQ(s.startY + s.numY, c.bottom);
        } else {
            const auto& s = sim::CCDSoft().settings;
            EXPECT_EQ(s.left, c.left);
            EXPECT_EQ(s.right, c.right);
            EXPECT_EQ(s.top, c.top);
            EXPECT_EQ(s.bottom, c.bottom);
        }
        EXPECT_EQ(camStartX(), c.startX);
        EXPECT_EQ(camNumX(), c.numX);
        EXPECT_EQ(camBinX(), 2);
        // The sensor's unbinned size, whatever the binning.
        EXPECT_EQ(CameraXSize(), kSensorWidth);
        EXPECT_EQ(CameraYSize(), kSensorHeight);
        EXPECT_EQ(GetCameraYSizeInt(), kSensorHeight);
    }
    EXPECT_TRUE(services.popups.isEmpty()) << services.popups.join("\n").toStdString();
}

// With CCDSoft, camXYBinning and camLinkEnabled answer without calling the camera object.
TEST_F(Props, CCDSoftAnswersFromItsOwnState) {
    UseCCDSoft();
    // Separate binning is taken for granted: no call is made (there is no object to call).
    auto camera = objCCDSoftCamera;
    objCCDSoftCamera.reset();
    EXPECT_TRUE(camXYBinning());
    // The link is what this layer last set, not what CCDSoft says.
    EXPECT_TRUE(sim::CCDSoft().Linked());
    // False even though CCDSoft is linked, because this layer has not set the link yet.
    EXPECT_FALSE(camLinkEnabled());
    EXPECT_TRUE(services.popups.isEmpty());
    // Without an object every other labelled call reports and gives its neutral value.
    EXPECT_EQ(camBinX(), 0);
    ASSERT_EQ(services.popups.size(), 1);
    EXPECT_EQ(services.popups[0].toStdString(),
              "Kestrava Error 91: Object variable or With block variable not set\r\n"
              "Module modComponents Property Get camBinX");
    EXPECT_EQ(services.popupSeconds[0], 5);
    EXPECT_EQ(services.log, services.popups);

    // After the object is restored, the link reads back what was last set, and setting it false
    // unlinks CCDSoft itself.
    objCCDSoftCamera = camera;
    camLinkEnabled(true);
    EXPECT_TRUE(camLinkEnabled());
    camLinkEnabled(false);
    EXPECT_FALSE(camLinkEnabled());
    EXPECT_FALSE(sim::CCDSoft().Linked());
}

TEST_F(Props, ShutterIsOpenWhileTheStatusBeginsWithExposing) {
    for (const char* program : {kMaxIm, kCCDSoft}) {
        SCOPED_TRACE(program);
        sim::ResetObservatory(SmallWorld());
        std::string(program) == kMaxIm ? UseMaxIm() : UseCCDSoft();
        EXPECT_FALSE(camShutterOpen());
        if (std::string(program) == kMaxIm) {
            // A 10-second MaxIm exposure starts, so after 5 virtual seconds it is still exposing.
            objMaxImCamera->Expose(10, 1, 0);
        } else {
            // Asynchronous mode lets TakeImage return while the exposure runs on the virtual
            // clock.
            CCDSoftIsAsynchronous(true);
            objCCDSoftCamera->SetExposureTime(10);
            objCCDSoftCamera->TakeImage();
            // "Exposing Light Frame (... seconds left)": more than the 8 characters.
            EXPECT_GT(objCCDSoftCamera->ExposureStatus().size(), 8u);
        }
        AdvanceSeconds(5);
        EXPECT_TRUE(camShutterOpen());
        // Aborting ends the exposure, and the status no longer reads as open.
        camAbortExposure();
        EXPECT_FALSE(camShutterOpen());
    }
}

TEST_F(Props, LinkingOneProgramDisconnectsTheOther) {
    // CCDSoft holds the camera; MaxIm runs unlinked and is the program in use.
    UseMaxIm();
    UseCCDSoft();
    // Choosing MaxIm by name alone leaves CCDSoft holding the camera.
    strImagingSoftware = kMaxIm;
    ASSERT_TRUE(sim::CCDSoft().Linked());
    // MaxIm: CCDSoft's window is open, so its camera is disconnected and released first.
    camLinkEnabled(true);
    EXPECT_TRUE(sim::MaxIm().Linked());
    EXPECT_FALSE(sim::CCDSoft().Linked());
    EXPECT_EQ(objCCDSoftCamera, nullptr);

    // CCDSoft: MaxIm runs and shows its camera connected, so MaxIm's link goes up and down.
    strImagingSoftware = kCCDSoft;
    // The object is made again because the step before cleared it.
    objCCDSoftCamera = vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
    camLinkEnabled(true);
    EXPECT_TRUE(sim::CCDSoft().Linked());
    EXPECT_FALSE(sim::MaxIm().Linked());
    EXPECT_EQ(objMaxImCamera, nullptr);
    // Linking does not change which program is chosen.
    EXPECT_EQ(strImagingSoftware, kCCDSoft);
    EXPECT_TRUE(services.popups.isEmpty()) << services.popups.join("\n").toStdString();
}

TEST_F(Props, LinkingWithTheOtherProgramClosedTouchesNothingOfIt) {
    // Neither program's other half runs: no object of it is made (which would start it).
    UseMaxIm();
    camLinkEnabled(true);
    // Linking MaxIm while CCDSoft is closed must not start CCDSoft.
    EXPECT_FALSE(sim::CCDSoft().program.Running());
    sim::ResetObservatory(SmallWorld());
    // Clears the link layer's remembered state so the CCDSoft half starts fresh.
    ResetCameraLink();
    UseCCDSoft();
    camLinkEnabled(true);
    EXPECT_FALSE(sim::MaxIm().program.Running());
    EXPECT_TRUE(boolCCDSoftLinked);
}

// Version 3.1 has neither dialog, so the answer is false and the message goes both to a pop-up and
// to strMessage.
TEST_F(Props, MaxImConnectionIsReadFromItsDialogsConnectButton) {
    // Version 4 has the "MaxIm CCD" dialog, 5 "Camera Control"; later majors keep 5's.
    struct Case {
        const char* version;
        bool linked;
        bool connected;
        const char* report;
    };
    for (const Case& c : {Case{"4.62", true, true, nullptr}, Case{"5.24", false, false, nullptr},
                          Case{"6.13", true, true, nullptr},
                          Case{"3.1", true, false, "Could not find MaxIm CCD Window"}}) {
        SCOPED_TRACE(c.version);
        sim::ResetObservatory(SmallWorld());
        // Cleared for each case so the count of 1 refers only to this version.
        services.popups.clear();
        UseMaxIm(c.version);
        objMaxImCamera->SetLinkEnabled(c.linked);
        EXPECT_EQ(MaxImCameraIsConnected(), c.connected);
        if (c.report) {
            ASSERT_EQ(services.popups.size(), 1);
            EXPECT_EQ(services.popups[0], c.report);
            EXPECT_EQ(strMessage, c.report);
        } else {
            EXPECT_TRUE(services.popups.isEmpty());
        }
    }
}

TEST_F(Props, FullFrameAndSettingsReadBack) {
    UseMaxIm();
    objMaxImCamera->SetExposureTime(2.5);
    EXPECT_EQ(camExposureTime(), 2);  // halves to the even neighbour
    objMaxImCamera->SetExposureTime(3.5);
    // 3.5 goes up to 4 because 4 is the even neighbour.
    EXPECT_EQ(camExposureTime(), 4);
    // A sub-frame is set first, so SetFullFrame visibly brings start back to 0 and size to the
    // whole sensor.
    camStartX(17);
    camNumX(33);
    SetFullFrame();
    EXPECT_EQ(camStartX(), 0);
    EXPECT_EQ(camNumX(), kSensorWidth);
    EXPECT_EQ(camNumY(), kSensorHeight);
    camDisableAutoShutdown(true);
    EXPECT_TRUE(sim::MaxIm().disableAutoShutdown);
}

TEST_F(Props, MaxImVersionIsANumberAndZeroWithoutAnApplication) {
    struct Case {
        const char* version;
        float want;
    };
    for (const Case& c : {Case{"4.62", 4.62f}, Case{"5.0", 5.0f}, Case{"5.24", 5.24f}}) {
        sim::MaxIm().version = c.version;
        objMaxImApplication =
            vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
        EXPECT_FLOAT_EQ(GetMaxImVersion(), c.want) << c.version;
    }
    // Without an application object the version is 0, and nothing is reported.
    objMaxImApplication.reset();
    EXPECT_EQ(GetMaxImVersion(), 0.0f);
    EXPECT_TRUE(services.popups.isEmpty());
}

TEST_F(Props, CreateMaxImCameraFailsSilently) {
    // A refused DisableAutoShutdown during creation makes creation fail. The object stays null and
    // no pop-up appears, and once faults are cleared creation succeeds.
    sim::MaxIm().faults.Throw("DisableAutoShutdown", sim::kErrDriver, "No scripting");
    EXPECT_FALSE(CreateMaxImCamera());
    EXPECT_EQ(objMaxImCamera, nullptr);
    sim::MaxIm().faults.ClearAll();
    EXPECT_TRUE(CreateMaxImCamera());
    EXPECT_NE(objMaxImCamera, nullptr);
    EXPECT_TRUE(services.popups.isEmpty());
}
