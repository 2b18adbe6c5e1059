// The V-curve window's retained routines that nothing in the program calls: the residuals
// search behind the hidden Auto button, the earlier fits drawn on the plot, the earlier
// branch-line display and the test curves drawn point by point. These tests are their callers.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbMath.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FreshSystem.h"
#include "tests/support/TestClock.h"
#include "vcurve/VCurveState.h"
#include "vcurve/core/TestCurves.h"
#include "vcurve/frmVCurve.h"

namespace {

class RetainedRoutines : public ::testing::Test {
  protected:
    // Each test starts with a fresh System file, a registered utility object and the V-curve
    // window shown.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        kvtest::UseFreshSystemFile(home.path());
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        f.Show();
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        // The V-curve state is reset so data set by one test does not reach the next.
        ResetVCurveState();
    }
    kvtest::FakeServices services;
    QTemporaryDir home;
    frmVCurve& f = vb::Form<frmVCurve>();
};

// The three heading lines the residuals search logs before any result row.
const QStringList kHeader = {"Auto Residuals - (minimum Position Intercept Diference)",
                             "LowLimit     Residual     Min Pos.          Points",
                             "   HFD           Limit        Intercept           L     R"};

TEST_F(RetainedRoutines, TheResidualsSearchWithoutAPointTable) {
    // With no points the search logs only its heading. It disables the three buttons and restores
    // the button face colour.
    f.VCurveData.clear();
    f.cmdAutoResiduals_Click();
    EXPECT_EQ(services.log, kHeader);
    EXPECT_FALSE(f.cmdAutoResiduals->Enabled());
    EXPECT_FALSE(f.cmdResiduals->Enabled());
    EXPECT_FALSE(f.cmdSaveProfileData->Enabled());
    EXPECT_EQ(f.cmdAutoResiduals->BackColor(), vb::vbButtonFace);
}

TEST_F(RetainedRoutines, TheResidualsSearchStepsThroughTheDistinctLowLimits) {
    f.VCurveData = vcurve::MakeTestVCurveArray2();
    // Half of 17.3693 rounds to 8.7, the upper limit for the candidate HFRs.
    f.sngPlotMaxHFR = 17.3693f;
    QStringList written;
    // Records each value the search writes into the low limit box.
    f.txtHFDLowLimit->OnChange([&] { written << f.txtHFDLowLimit->Text(); });
    f.cmdAutoResiduals_Click();
    // The HFRs rounded to 0.1, distinct, up to half the largest (8.7), doubled.
    QStringList want;
    double previous = 0;
    std::vector<float> hfrs;
    for (const vcurve::VCurvePoint& p : f.VCurveData) hfrs.push_back(p.hfr);
    std::sort(hfrs.begin(), hfrs.end());
    for (float h : hfrs) {
        // Each HFR is rounded to 0.1 with halves to even and written doubled with one decimal.
        // Repeats are skipped, and the list stops above 8.7.
        const double r = vb::RoundHalfEven(static_cast<double>(h) * 10) / 10;
        if (r > 8.7) break;
        if (r == previous) continue;
        want << QString::number(2 * r, 'f', 1);
        previous = r;
    }
    // The search ends by writing 0 into the box.
    want << "0";
    // The handler is detached so later changes to the box are not recorded.
    f.txtHFDLowLimit->OnChange(nullptr);
    EXPECT_EQ(written, want);
    EXPECT_EQ(services.log, kHeader);
    EXPECT_TRUE(f.cmdSaveProfileData->Enabled());
    EXPECT_EQ(f.cmdAutoResiduals->BackColor(), vb::vbButtonFace);
}

TEST_F(RetainedRoutines, SkippingPastTheLastCandidateEndsWithTheSearchsReport) {
    // All three points round to the same HFR, 1.0, so there is one candidate. The box shows "2.0"
    // when stepping past it ends in the error report.
    f.VCurveData = {{5000, 1.0f}, {5100, 1.0f}, {5200, 1.0f}};
    f.sngPlotMaxHFR = 10;
    f.cmdAutoResiduals_Click();
    EXPECT_EQ(strErrorMessage,
              "Error 9: Subscript out of range\r\nfrmVCurve sub cmdAutoResiduals_Click");
    // The same error text is shown as a popup.
    EXPECT_EQ(services.popups.last(), strErrorMessage);
    EXPECT_EQ(f.txtHFDLowLimit->Text(), "2.0");
    EXPECT_EQ(f.cmdAutoResiduals->BackColor(), vb::vbButtonFace);
}

TEST_F(RetainedRoutines, EarlierFitsAndLines) {
    double apex = 0, apexHFR = 0, slope = 0;
    f.FitHyperbolaToVCurveOld({{4800, 4.0f}, {5000, 2.0f}}, apex, apexHFR, slope);
    EXPECT_NE(slope, 0);
    // The offset for arguments 5 and 3 is expected to be exactly 4.
    EXPECT_DOUBLE_EQ(f.HyperbolaPositionOffset(5, 3), 4);

    // The earlier display of branch lines on the fixed 61-point curve.
    f.VCurveData = vcurve::MakeTestVCurveArray2();
    f.UpdateFitLines();
    EXPECT_FALSE(f.txtLeftSlope->Text().isEmpty());
    EXPECT_FALSE(f.txtRightSlope->Text().isEmpty());
    EXPECT_LT(f.txtLeftSlope->Text().toDouble(), 0);
    EXPECT_GT(f.txtRightSlope->Text().toDouble(), 0);
    EXPECT_NEAR(f.txtFocusPosition->Text().toDouble(), 10560, 30);

    // A one-row table is passed; the call records error 9 in strErrorMessage.
    vcurve::BranchTable none = {{1, 1, 0, 3}}, result;
    f.GetTempDatapoints(none, result);
    EXPECT_EQ(strErrorMessage,
              "Error 9: Subscript out of range\r\nfrmVCurve sub GetTempDatapoints");
}

TEST_F(RetainedRoutines, TestCurvesDrawnPointByPoint) {
    const double start = vb::Clock::Instance().NowMs();
    // The curve is filled with real pauses, so the clock's elapsed time bounds the duration from
    // below.
    f.MakeTestVCurveArrayIn(f.VCurveData);
    const size_t n = f.VCurveData.size();
    ASSERT_GE(n, 31u);
    ASSERT_LE(n, 101u);
    // A pause of 0.01 s after each of the branch rows (all but the seven fixed ones).
    EXPECT_GE(kvtest::MsSince(start), static_cast<long long>(10 * (n - 7)));
    // Rows 0 to n - 1: the centre row is floor((n - 1) / 2) + 1.
    EXPECT_EQ(f.VCurveData[(n - 1) / 2 + 1].position, vcurve::kTestCurveCentrePosition);
    // This overload fills the same fixed 61-point curve into the array passed in.
    f.MakeTestVCurveArray2(f.VCurveData);
    EXPECT_EQ(f.VCurveData.size(), 61u);
}

}  // namespace
