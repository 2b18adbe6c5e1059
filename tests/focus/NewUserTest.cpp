// A new user's first night on the simulated observatory, as the program starts it: a fresh
// account, no focuser chosen, MaxIm in the choice window, the alert's Simulator, then Focus.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/frmLog.h"
#include "app/frmMain.h"
#include "app/frmPopupMsg.h"
#include "app/frmStartupAlerts.h"
#include "app/modGlobal.h"
#include "automation/frmEvents.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "devices/camera/frmSelectCCSoftware.h"
#include "devices/camera/modComponents.h"
#include "focus/FocusEngine.h"
#include "focus/FocusState.h"
#include "focus/frmFocusPlot.h"
#include "focus/modTargetStar.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "tests/support/KestravaStart.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmVCurve.h"

using vb::Form;

namespace {

class NewUser : public kvtest::KestravaStart {
  protected:
    void SetUp() override {
        KestravaStart::SetUp();
        SetWindowObjectMaker("frmEvents", [] { return &Form<frmEvents>(); });
        SetWindowObjectMaker("frmFocusPlot", [] { return &Form<frmFocusPlot>(); });
        SetWindowObjectMaker("frmVCurve", [] { return &Form<frmVCurve>(); });
        AnotherInstanceIsRunning = [] { return false; };
        InstallMeasurementDisplay();
        InstallFocusEngine(Form<frmMain>());
    }
    void TearDown() override {
        ResetTargetStarMembers();
        ResetFocusState();
        KestravaStart::TearDown();
    }
};

TEST_F(NewUser, StartsOnTheSimulatorSystemAndFocuses) {
    // The chooser cancelled: no focuser yet. The choice window: MaxIm.
    vb::DialogScript::AnswerText("");
    std::function<void()> chooseMaxIm = [&] {
        frmSelectCCSoftware& choice = Form<frmSelectCCSoftware>();
        if (!choice.isVisible()) return At(0.5, chooseMaxIm);
        choice.optMaxIm->SetValue(true);
        choice.cmdImagingSoftwareOK->SetValue(true);
    };
    At(0.5, chooseMaxIm);
    Main();
    frmMain& main = Form<frmMain>();
    ASSERT_TRUE(main.isVisible());
    EXPECT_EQ(strImagingSoftware, kMaxIm);
    // The alert offers the simulator.
    ASSERT_TRUE(vb::Forms::IsLoaded("frmMissingFocuserAlert"));
    Form<frmMissingFocuserAlert>().cmdSimulator->SetValue(true);
    EXPECT_TRUE(boolSimulationMode);
    // The Simulator System has its V-curve figures: its load reports none missing.
    EXPECT_FALSE(strLogText.contains("No slopes values entered"));
    // The simulated focuser shows where it stands.
    EXPECT_FALSE(main.txtFocuserPosition->Text().isEmpty());
    main.grab().save(QString(::testing::TempDir().c_str()) + "new-user-simulator.png");

    main.cmdExpose2->SetValue(true);
    main.grab().save(QString(::testing::TempDir().c_str()) + "new-user-focused.png");
    EXPECT_TRUE(strLogText.contains("Focusing Completed"));
    EXPECT_TRUE(QRegularExpression("Current position = \\d+").match(strLogText).hasMatch())
        << qPrintable(strLogText);
    // Every exposure of the star in the middle of its sub-frame is measured: none retaken
    // wider (the first sub-frame after the search at binning 2 once was).
    EXPECT_FALSE(strLogText.contains("Star is too close to frame edge")) << qPrintable(strLogText);
    EXPECT_FALSE(strLogText.contains("Increasing")) << qPrintable(strLogText);
    // The built-in simulator's best focus, with no focuser connected.
    EXPECT_NEAR(main.txtBestFocus->Text().toDouble(), 3500, 10);
    EXPECT_EQ(main.cmdExpose2->BackColor(), vb::vbButtonFace);
}

TEST_F(NewUser, LearnsAFirstVCurveOnTheSimulatorSystemAsTheReadmeSays) {
    vb::DialogScript::AnswerText("");
    std::function<void()> chooseMaxIm = [&] {
        frmSelectCCSoftware& choice = Form<frmSelectCCSoftware>();
        if (!choice.isVisible()) return At(0.5, chooseMaxIm);
        choice.optMaxIm->SetValue(true);
        choice.cmdImagingSoftwareOK->SetValue(true);
    };
    At(0.5, chooseMaxIm);
    Main();
    Form<frmMissingFocuserAlert>().cmdSimulator->SetValue(true);
    ASSERT_TRUE(boolSimulationMode);

    // The README's steps: "V Curve", then the range, then Run.
    Form<frmMain>().cmdVCurve->SetValue(true);
    frmVCurve& v = Form<frmVCurve>();
    ASSERT_TRUE(v.isVisible());
    v.txtCenter->SetText("5000");
    v.txtHalfWidth->SetText("1000");
    v.txtIncrement->SetText("50");
    EXPECT_EQ(v.txtNumSteps->Text(), "40");
    v.cmdStartVSequence->SetValue(true);
    v.grab().save(QString(::testing::TempDir().c_str()) + "new-user-vcurve.png");
    EXPECT_FALSE(strLogText.contains("VCurve Steps = 0"));
    EXPECT_TRUE(strLogText.contains("VCurve Sequence Complete"));
    bool ok = false;
    EXPECT_LT(v.txtLeftSlope->Text().toDouble(&ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_GT(v.txtRightSlope->Text().toDouble(&ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(v.txtFocusPosition->Text().toDouble(), 5000, 50);
}

}  // namespace
