// The Find command on the simulated observatory: the dim-star sequence, the nested Expose,
// and its ends.

#include "app/modUtilityWindows.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "focus/FocusEngine.h"
#include "focus/modFindStar.h"
#include "focus/modTargetStar.h"
#include "platform/vb/Colors.h"
#include "tests/focus/StarOnCamera.h"

namespace focustest {
namespace {

class FindStarTest : public StarOnCameraTest {
  protected:
    void SetUp() override {
        StarOnCameraTest::SetUp();
        worldSetup.seeingJitter = 0;
        StartObservatory();
    }
    void PressFind() { Main().cmdFindStar->SetValue(true); }
};

TEST_F(FindStarTest, DimStarSequenceFindsTheStarAtSixSeconds) {
    MinimumFluxAt(4.5);  // 3 s is too faint, 6 s is enough
    PressFind();
    EXPECT_EQ(NextExposures(), (QStringList{"3.00 sec", "6.00 sec"}));
    EXPECT_TRUE(services.log.contains("Starting exposures with Extended Time"));
    EXPECT_FALSE(services.log.filter("Target star found at  X = ").isEmpty());
    EXPECT_DOUBLE_EQ(dblFinalExposure, 6);
    EXPECT_EQ(Main().txtExposure->Text(), "3.00");  // the start exposure again at the end
    EXPECT_TRUE(boolTargetStarFound);
    EXPECT_FALSE(services.log.filter("Single Exp. HFD: ").isEmpty());  // Expose ran nested
    EXPECT_EQ(Main().cmdFindStar->BackColor(), vb::vbButtonFace);
}

TEST_F(FindStarTest, ShortStartExposureBecomesOneSecond) {
    Main().txtExposure->SetText("0.50");
    MinimumFluxAt(1.5);
    PressFind();
    ASSERT_FALSE(NextExposures().isEmpty());
    EXPECT_EQ(NextExposures().first(), "1.00 sec");
    EXPECT_TRUE(boolTargetStarFound);
}

TEST_F(FindStarTest, AStarThatStaysTooFaintIsNotFound) {
    iniPutData("Config", "DimStarDetectionMaximumExposure", "12", strSystemIniFile);
    MinimumFluxAt(100);
    PressFind();
    EXPECT_EQ(NextExposures(), (QStringList{"3.00 sec", "6.00 sec", "12.00 sec"}));
    EXPECT_TRUE(services.log.contains("Exposure set to dim star max setting = 12"));
    EXPECT_TRUE(services.log.contains("Could not detect a target star!"));
    EXPECT_TRUE(services.log.contains("Can not find target star"));
    EXPECT_FALSE(boolTargetStarFound);
    EXPECT_EQ(Main().txtExposure->Text(), "3.00");
}

TEST_F(FindStarTest, TheNestedExposeLeavesTheCameraSettingsToFind) {
    MinimumFluxAt(1);
    objMaxImCamera->SetBinX(1);
    objMaxImCamera->SetStartX(7);
    PressFind();
    EXPECT_TRUE(boolTargetStarFound);
    EXPECT_FALSE(boolScriptedSingleExpose);
    EXPECT_FALSE(boolScriptedFindStar);
    EXPECT_EQ(objMaxImCamera->StartX(), 7);  // restored once, by Find
    // Pressed by another operation, Find leaves them too.
    objMaxImCamera->SetStartX(7);
    PressFindStar();
    EXPECT_NE(objMaxImCamera->StartX(), 7);
    EXPECT_FALSE(boolScriptedFindStar);
}

TEST_F(FindStarTest, Ends) {
    // No frame width: the failure end before any exposure.
    Main().txtSubFrameWidth->SetText("");
    const uint64_t frames = sim::World::Instance().FramesRendered();
    PressFind();
    EXPECT_EQ(sim::World::Instance().FramesRendered(), frames);
    EXPECT_EQ(services.popups.first(), "Enter Frame Width");
    EXPECT_FALSE(boolTargetStarFound);
    // A stop during the first exposure: the normal end, the star still counted as found.
    Main().txtSubFrameWidth->SetText("100");
    vb::Clock::Instance().CallAfter(1000, [] { Services().SetStopRequested(true); });
    PressFind();
    EXPECT_TRUE(boolTargetStarFound);
    EXPECT_FALSE(boolAutofocusRunning);
    EXPECT_TRUE(services.log.filter("Single Exp. HFD: ").isEmpty());
}

}  // namespace
}  // namespace focustest
