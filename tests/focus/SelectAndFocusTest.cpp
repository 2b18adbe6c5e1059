// The Select command on the simulated observatory: the rectangle around the user's click or
// the client's centre at binning 1 and 2, the box drawn in the camera dialog, the dim-star
// search, the ends and a whole select-and-focus run.

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/modUtilityWindows.h"
#include "common/frmUserInput.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "focus/FocusEngine.h"
#include "focus/core/FocusMath.h"
#include "focus/modSelectAndFocus.h"
#include "focus/modTargetStar.h"
#include "platform/sim/MaxImSim.h"
#include "platform/vb/Colors.h"
#include "platform/win/Desktop.h"
#include "tests/focus/StarOnCamera.h"

namespace focustest {
namespace {

const QString kBr = "\r\n";

class SelectAndFocusTest : public StarOnCameraTest {
  protected:
    void SetUp() override {
        StarOnCameraTest::SetUp();
        StartObservatory("5.24");
    }
    // The world, the devices connected (MaxIm of that version), the main window and where the
    // star is (a full frame at binning 1).
    void StartObservatory(const std::string& maxImVersion) {
        StarOnCameraTest::StartObservatory(maxImVersion);
        float size = 0, hfr = 0;
        int16_t bin = 1, width = 0;
        int32_t flux = 0;
        double e = 3;
        getTargetStar(e, 0, false, hfr, size, flux, bin, width, starX, starY);
        ASSERT_FALSE(boolStarMeasureError);
        services.log.clear();
        services.popups.clear();
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << services.log.join("\n").toStdString() << "\n";
        vb::Forms::SetModalShowHook(nullptr);
        ResetImagingSoftwareSettings();
        StarOnCameraTest::TearDown();
    }

    // The focus run stood in for: it records what Select handed over and may act in its
    // place.
    struct HandOver {
        bool pressed = false;
        float x = 0, y = 0;
        bool selectRunning = false, scripted = false;
        sim::MaxImProgram::Settings camera;
    };
    void StandInForTheFocusRun(std::function<void()> act = {}) {
        Main().cmdExpose2->OnClick([this, act] {
            handOver = {true,
                        sngStarXCenter,
                        sngStarYCenter,
                        boolSelectAndFocusRunning,
                        boolScriptedFocus,
                        sim::MaxIm().CurrentSettings()};
            if (act) act();
        });
    }
    // The user at the prompt: does what `user` says (click, draw), then presses OK, or
    // Cancel when it answers false. The prompts' captions and labels are kept.
    void AtThePrompt(std::function<bool()> user) {
        vb::Forms::SetModalShowHook([this, user](vb::VbForm& form) {
            if (form.objectName() != "frmUserInput") return;
            auto& prompt = static_cast<frmUserInput&>(form);
            prompts << prompt.windowTitle() + "|" + prompt.lblUserInput->Caption();
            (user() ? prompt.cmdOK : prompt.cmdCancel)->SetValue(true);
        });
    }
    void UserClicksAt(int32_t x, int32_t y) {
        AtThePrompt([x, y] {
            sim::MaxIm().ClickImage(x, y);
            return true;
        });
    }
    void PressSelect() { Main().cmdSelectAndFocus->SetValue(true); }
    bool Logged(const QString& line) const { return services.log.contains(line); }
    static double FocuserPosition() { return sim::World::Instance().FocuserPosition(); }

    float starX = 0, starY = 0;
    HandOver handOver;
    QStringList prompts;
};

TEST_F(SelectAndFocusTest, TheRectangleAroundAClickOrAClientCentreFindsTheStar) {
    struct Case {
        const char* name;
        bool client;      // a FocusAtStarCenter request, else the user's click
        const char* bin;  // the find-star binning and the minimum binning
        int frames;       // exposures taken
    };
    const Case cases[] = {
        {"click, bin 1", false, "1", 2},
        {"click, bin 2", false, "2", 2},
        {"client centre, bin 1", true, "1", 1},
        {"client centre, bin 2", true, "2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handOver = {};
        prompts.clear();
        StandInForTheFocusRun();
        Main().cmbTgtStarBin->SetText(c.bin);
        services.settings["MinimumCameraBin"] = c.bin;
        const int16_t bin = static_cast<int16_t>(QString(c.bin).toInt());
        // A few pixels off the star, as a user's click or a client's catalogue place would be.
        const float px = starX + 7, py = starY - 5;
        focuscore::Rectangle want;
        if (c.client) {
            boolFocusAtStarCenterRunning = true;
            sngStarXCenter = px;
            sngStarYCenter = py;
            want = focuscore::RectangleAround(px / bin, py / bin, 100, bin);
        } else {
            const auto x = static_cast<int32_t>(std::lround(px / bin));
            const auto y = static_cast<int32_t>(std::lround(py / bin));
            UserClicksAt(x, y);
            want = focuscore::RectangleAround(x, y, 100, bin);
        }
        const uint64_t frames = sim::World::Instance().FramesRendered();
        PressSelect();
        boolFocusAtStarCenterRunning = false;
        EXPECT_EQ(sim::World::Instance().FramesRendered() - frames, uint64_t(c.frames));
        EXPECT_EQ(prompts.size(), c.client ? 0 : 1);
        if (!c.client) {
            EXPECT_EQ(prompts.value(0),
                      "Select Star|" + kBr + "Click on Target Star" + kBr + "then press OK");
        }
        ASSERT_TRUE(handOver.pressed);
        EXPECT_EQ(handOver.camera.binX, bin);
        EXPECT_EQ(handOver.camera.startX, want.left);
        EXPECT_EQ(handOver.camera.startY, want.top);
        EXPECT_EQ(handOver.camera.numX, want.width);
        EXPECT_EQ(handOver.camera.numY, want.height);
        EXPECT_NEAR(handOver.x, starX, 1.5);
        EXPECT_NEAR(handOver.y, starY, 1.5);
        EXPECT_TRUE(handOver.selectRunning);
        EXPECT_TRUE(handOver.scripted);
        EXPECT_TRUE(Logged("Target star found"));
        EXPECT_TRUE(boolTargetStarFound);
        EXPECT_FALSE(boolSelectAndFocusRunning);
        EXPECT_EQ(Main().cmdSelectAndFocus->BackColor(), vb::vbButtonFace);
    }
}

TEST_F(SelectAndFocusTest, TheDimStarSearch) {
    struct Case {
        const char* name;
        double minimumFluxSeconds;  // the minimum flux as the star's counts in that time
        const char* multiplier;
        QStringList exposures;
        bool found;
    };
    const Case cases[] = {
        {"found at 6 s", 4.5, "2", {"6.00 sec"}, true},
        {"a multiplier of 0.5 is used as 2", 4.5, "0.5", {"6.00 sec"}, true},
        {"never bright enough: 48 s is capped at 32 s",
         100,
         "2",
         {"6.00 sec", "12.00 sec", "24.00 sec", "32.00 sec"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.log.clear();
        handOver = {};
        boolCannotMeasureHFD = false;
        StandInForTheFocusRun();
        Main().txtExposure->SetText("3.00");
        MinimumFluxAt(c.minimumFluxSeconds);
        iniPutData("Config", "DimStarDetectionExposureMultiplier", c.multiplier, strSystemIniFile);
        UserClicksAt(std::lround(starX), std::lround(starY));
        PressSelect();
        EXPECT_EQ(NextExposures(), c.exposures);
        EXPECT_TRUE(Logged("Starting exposures with Extended Time"));
        EXPECT_EQ(handOver.pressed, c.found);
        EXPECT_EQ(boolTargetStarFound, c.found);
        if (c.found) {
            EXPECT_TRUE(Logged("Target star found."));
            EXPECT_TRUE(Logged("Focus exposures will be 6 sec"));
            EXPECT_EQ(Main().txtExposure->Text(), "6.00");  // as the run left it
            EXPECT_DOUBLE_EQ(dblFinalExposure, 6);
        } else {
            EXPECT_TRUE(Logged("Exposure set to dim star max setting = 32"));
            EXPECT_TRUE(Logged("Could not detect a target star!"));
            EXPECT_TRUE(Logged("Select Star can not find target star"));
            EXPECT_TRUE(boolCannotMeasureHFD);  // an automation client sees the failure
            EXPECT_EQ(Main().txtExposure->Text(), "3.00");
        }
    }
}

TEST_F(SelectAndFocusTest, AHandEditedDimStarSettingLengthensNoExposureBeyondTheRange) {
    // A star too faint for anything up to an hour: the search ends, the camera is never asked
    // for an exposure outside the exposures it is asked for, and the log says what was used.
    struct Case {
        const char* maximum;
        const char* multiplier;
        double lastSeconds;  // the longest exposure, the last the camera gets
        const char* logged;
    };
    const Case cases[] = {
        {"1e308", "2", 3600,
         "System file DimStarDetectionMaximumExposure = 1e308 is out of range (0.005 to 3600): "
         "3600 is used"},
        {"-3", "2", 0.005,
         "System file DimStarDetectionMaximumExposure = -3 is out of range (0.005 to 3600): "
         "0.005 is used"},
        {"NaN", "2", 32,
         "System file DimStarDetectionMaximumExposure = NaN is out of range (0.005 to 3600): 32 "
         "is used"},
        {"32", "1e308", 32,
         "System file DimStarDetectionExposureMultiplier = 1e308 is out of range (1 to 720000): "
         "720000 is used"},
        {"32", "NaN", 32,
         "System file DimStarDetectionExposureMultiplier = NaN is out of range (1 to 720000): 2 "
         "is used"},
    };
    std::vector<double> exposures;
    const std::function<void()> complete = sim::MaxIm().exposure.onComplete;
    const struct Restore {
        const std::function<void()>& complete;
        ~Restore() { sim::MaxIm().exposure.onComplete = complete; }
    } restore{complete};
    sim::MaxIm().exposure.onComplete = [&] {
        complete();
        const auto& image = sim::MaxIm().exposure.LastImage();
        if (!image) return;
        exposures.push_back(image->frame.exposureSec);
        // A search that lengthens beyond the range might never end: it is stopped.
        if (!(image->frame.exposureSec <= 3600)) Services().SetStopRequested(true);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.maximum) + " " + c.multiplier);
        services.log.clear();
        exposures.clear();
        Services().SetStopRequested(false);
        handOver = {};
        StandInForTheFocusRun();
        Main().txtExposure->SetText("3.00");
        MinimumFluxAt(5000);  // without a bound, found at 6144 s
        iniPutData("Config", "DimStarDetectionMaximumExposure", c.maximum, strSystemIniFile);
        iniPutData("Config", "DimStarDetectionExposureMultiplier", c.multiplier, strSystemIniFile);
        UserClicksAt(std::lround(starX), std::lround(starY));
        PressSelect();
        ASSERT_FALSE(exposures.empty());
        for (const double seconds : exposures) {
            EXPECT_GE(seconds, 0.005);
            EXPECT_LE(seconds, 3600);
        }
        EXPECT_NEAR(exposures.back(), c.lastSeconds, 1e-6);
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_TRUE(Logged("Could not detect a target star!"));
        EXPECT_FALSE(handOver.pressed);
    }
}

TEST_F(SelectAndFocusTest, AStarThatCannotBeMeasuredIsExposedAgainABoundedNumberOfTimes) {
    StandInForTheFocusRun();
    // No minimum, and a click so far off that the star lies on the rectangle's edge: bright
    // enough, but it cannot be measured there, however often it is exposed.
    iniPutData("Config", "DimStarDetectionMinimumFlux", "0", strSystemIniFile);
    UserClicksAt(std::lround(starX) + 49, std::lround(starY));
    PressSelect();
    EXPECT_EQ(NextExposures(), QStringList(5, "3.00 sec"));
    EXPECT_TRUE(Logged("Star could not be measured in 5 exposures of 3.00 sec"));
    EXPECT_FALSE(handOver.pressed);
    EXPECT_FALSE(boolTargetStarFound);
    EXPECT_TRUE(Logged("Select Star can not find target star"));
}

// Select shows the temperature as the single it read: 11.92, not 11.9200000762939.
TEST_F(SelectAndFocusTest, TheTemperatureShowsTheDigitsOfTheSingleRead) {
    sim::World::Instance().SetTemperatureC(11.92);
    StandInForTheFocusRun();
    AtThePrompt([] { return false; });
    PressSelect();
    EXPECT_EQ(Main().txtTemperature->Text(), "11.92");
}

TEST_F(SelectAndFocusTest, CancelEndsNormallyAndGivesTheUserTheirCameraSettingsBack) {
    StandInForTheFocusRun();
    objMaxImCamera->SetBinX(1);
    objMaxImCamera->SetStartX(7);
    AtThePrompt([] { return false; });
    PressSelect();
    EXPECT_TRUE(Logged("Select Star operation terminated by operator"));
    EXPECT_FALSE(handOver.pressed);
    EXPECT_TRUE(boolTargetStarFound);
    EXPECT_EQ(objMaxImCamera->StartX(), 7);
    // The bracket is closed, so the next operation saves the settings afresh.
    EXPECT_FALSE(SavedMaxImSettings.IsSaved);
    EXPECT_EQ(Main().cmdSelectAndFocus->BackColor(), vb::vbButtonFace);
    EXPECT_FALSE(boolAutofocusRunning);
}

TEST_F(SelectAndFocusTest, CCDSoftIsRefusedUnlessAClientAsks) {
    strImagingSoftware = kCCDSoft;
    const uint64_t frames = sim::World::Instance().FramesRendered();
    const double start = vb::Clock::Instance().NowMs();
    PressSelect();
    EXPECT_TRUE(Logged("Select Star Feature is not supported by CCDSoft"));
    EXPECT_EQ(services.popups.value(0),
              "Select Star Feature" + kBr + "is not supported by" + kBr + "CCDSoft");
    EXPECT_NEAR((vb::Clock::Instance().NowMs() - start) / 1000, 3, 0.5);
    EXPECT_EQ(sim::World::Instance().FramesRendered(), frames);
    EXPECT_FALSE(boolTargetStarFound);
    EXPECT_TRUE(Logged("Select Star can not find target star"));
    // A FocusAtStarCenter request goes on and measures its star through CCDSoft.
    objCCDSoftCamera = vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
    AdvanceSeconds(2);     // its windows come up
    camLinkEnabled(true);  // MaxIm lets the camera go first
    AdvanceSeconds(2);
    services.log.clear();
    StandInForTheFocusRun();
    boolFocusAtStarCenterRunning = true;
    sngStarXCenter = starX + 6;
    sngStarYCenter = starY + 4;
    PressSelect();
    boolFocusAtStarCenterRunning = false;
    EXPECT_FALSE(Logged("Select Star Feature is not supported by CCDSoft"));
    ASSERT_TRUE(handOver.pressed);
    EXPECT_NEAR(handOver.x, starX, 1.5);
    EXPECT_NEAR(handOver.y, starY, 1.5);
    EXPECT_TRUE(boolTargetStarFound);
}

TEST_F(SelectAndFocusTest, TheBoxDrawnInTheCameraDialogWhenTheClickCannotBeRead) {
    StartObservatory("4.62");
    struct Case {
        const char* name;
        const char* width;  // the Width field as the user leaves it
        bool handedOver;
    };
    const Case cases[] = {
        {"a box around the star", nullptr, true},
        {"an empty width: the error report", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handOver = {};
        prompts.clear();
        services.log.clear();
        StandInForTheFocusRun();
        // The camera program has no document to read the click from.
        sim::MaxIm().faults.Throw("Document", 1, "No document");
        sim::MaxImProgram::Settings box;
        box.startX = static_cast<int32_t>(starX) - 40;
        box.startY = static_cast<int32_t>(starY) - 30;
        box.numX = 90;
        box.numY = 80;
        AtThePrompt([box, c] {
            sim::MaxIm().SetSettings(box);
            if (c.width)
                win::Desktop::Instance().SetControlText(sim::MaxIm().FieldEdit("Width"), c.width);
            return true;
        });
        PressSelect();
        EXPECT_EQ(prompts, QStringList{"Select Star|" + kBr + "Draw a box around Target Star"});
        EXPECT_EQ(handOver.pressed, c.handedOver);
        if (c.handedOver) {
            // Taken as it stands, with no binning arithmetic.
            EXPECT_EQ(handOver.camera.startX, box.startX);
            EXPECT_EQ(handOver.camera.startY, box.startY);
            EXPECT_EQ(handOver.camera.numX, box.numX);
            EXPECT_EQ(handOver.camera.numY, box.numY);
            EXPECT_NEAR(handOver.x, starX, 1.5);
            EXPECT_NEAR(handOver.y, starY, 1.5);
        } else {
            EXPECT_TRUE(Logged("Error 13: Type mismatch" + kBr + "frmMain sub cmdSelectAndFocus"));
            EXPECT_FALSE(boolTargetStarFound);
            EXPECT_EQ(Main().cmdSelectAndFocus->BackColor(), vb::vbButtonFace);
        }
        sim::MaxIm().faults.ClearAll();
    }
}

// A failure that is not the program's own (an allocation, another library's error) is
// reported as any error of the command is, and the buttons come back.
TEST_F(SelectAndFocusTest, AnyOtherFailureIsReportedAndGivesTheButtonsBack) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString report;
    };
    const Case cases[] = {
        {"an allocation", [] { throw std::bad_alloc(); }, "Error 7: Out of memory"},
        {"a library's error", [] { throw std::out_of_range("Position past the end"); },
         "Error 51: Position past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.log.clear();
        handOver = {};
        StandInForTheFocusRun(c.fail);
        UserClicksAt(std::lround(starX), std::lround(starY));
        EXPECT_NO_THROW(PressSelect());
        ASSERT_TRUE(handOver.pressed);
        EXPECT_TRUE(Logged(c.report + kBr + "frmMain sub cmdSelectAndFocus"));
        frmMain& m = Main();
        EXPECT_EQ(m.cmdSelectAndFocus->BackColor(), vb::vbButtonFace);
        for (vb::VbCommandButton* b :
             {m.cmdExpose2, m.cmdFindStar, m.cmdSingleExpose, m.cmdSelectAndFocus})
            EXPECT_TRUE(b->Enabled()) << b->objectName().toStdString();
        EXPECT_FALSE(m.cmdStop->Enabled());
        EXPECT_FALSE(boolTargetStarFound);
        EXPECT_FALSE(boolSelectAndFocusRunning);
        EXPECT_FALSE(boolOperationRunning);
        EXPECT_FALSE(boolAutofocusRunning);
    }
}

TEST_F(SelectAndFocusTest, TheFocuserGoesBackOnlyWhenTheRunHasMovedIt) {
    Main().txtBestFocus->SetText(QString::number(worldSetup.bestFocus - 200));
    const double start = FocuserPosition();
    // A star lost by the focus run after it moved the focuser: back to the best focus.
    StandInForTheFocusRun([start] {
        MoveFocuser(static_cast<int32_t>(start) + 300, false, false);
        boolStarMeasureError = true;
    });
    UserClicksAt(std::lround(starX), std::lround(starY));
    PressSelect();
    ASSERT_TRUE(handOver.pressed);
    EXPECT_TRUE(Logged("Select Star can not find target star"));
    EXPECT_NEAR(FocuserPosition(), worldSetup.bestFocus - 200, 1);
    // No star before the run: the focuser stays where it is.
    sim::World::Instance().SetFocuserPosition(start);
    handOver = {};
    MinimumFluxAt(1000);
    iniPutData("Config", "DimStarDetectionMaximumExposure", "6", strSystemIniFile);
    PressSelect();
    EXPECT_FALSE(handOver.pressed);
    EXPECT_TRUE(Logged("Could not detect a target star!"));
    EXPECT_NEAR(FocuserPosition(), start, 1);
}

TEST_F(SelectAndFocusTest, ASimulatedSelectAndFocusRunEndsInFocusingCompleted) {
    const double trueBest =
        sim::World::Instance().Focus().BestFocus(sim::World::Instance().TemperatureC());
    sim::World::Instance().SetFocuserPosition(trueBest + 600);
    Main().txtBestFocus->SetText(QString::number(std::lround(trueBest + 600)));
    objMaxImCamera->SetBinX(1);
    objMaxImCamera->SetStartX(7);
    UserClicksAt(std::lround(starX), std::lround(starY));
    PressSelect();
    ASSERT_TRUE(Logged("Focusing Completed"));
    EXPECT_TRUE(Logged("Target star found"));
    EXPECT_NEAR(Main().txtBestFocus->Text().toDouble(), trueBest,
                focusworld::CriticalFocusZoneSteps(worldSetup, curve) / 2);
    EXPECT_TRUE(boolTargetStarFound);
    EXPECT_FALSE(boolInternalError);
    EXPECT_FALSE(boolCannotMeasureHFD);
    EXPECT_FALSE(boolSelectAndFocusRunning);
    EXPECT_FALSE(boolAutofocusRunning);
    EXPECT_EQ(Main().cmdSelectAndFocus->BackColor(), vb::vbButtonFace);
    EXPECT_EQ(Main().cmdExpose2->BackColor(), vb::vbButtonFace);
    EXPECT_EQ(objMaxImCamera->StartX(), 7);  // the user's settings are back
}

}  // namespace
}  // namespace focustest
