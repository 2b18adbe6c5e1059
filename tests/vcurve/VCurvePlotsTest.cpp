// The V-curve window's plots (read from the picture's display list) and the fit of a run
// with its branch lines, its boxes and its error report.

#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <random>
#include <vector>

#include "common/ProgramState.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "tests/support/FakeServices.h"
#include "vcurve/frmVCurve.h"

using vb::DrawOp;

namespace {

// Each test gets the form loaded with the night-vision and failure flags cleared, and all forms
// are unloaded after it, so no drawing or field carries over to the next test.
class VCurvePlots : public ::testing::Test {
  protected:
    void SetUp() override {
        f.Load();
        boolNightVision = false;
        boolOperationFailed = false;
    }
    void TearDown() override {
        boolNightVision = false;
        vb::Forms::UnloadAll();
    }
    // Returns pointers to the operations of one kind in the picture's display list, in the order
    // they were drawn; the tests match circle i to point i by this order.
    std::vector<const DrawOp*> Ops(DrawOp::Kind kind) const {
        std::vector<const DrawOp*> out;
        for (const DrawOp& op : f.picVCurve->DisplayList())
            if (op.kind == kind) out.push_back(&op);
        return out;
    }
    // Writes the picture to $KV_VCURVE_SNAPSHOTS/name.png when that folder is given.
    void Snapshot(const char* name) {
        const QString folder = qEnvironmentVariable("KV_VCURVE_SNAPSHOTS");
        if (!folder.isEmpty()) f.grab().save(QDir(folder).filePath(QString(name) + ".png"));
    }
    // Declared before the form, so the fake services exist when the form reference is taken.
    kvtest::FakeServices services;
    frmVCurve& f = vb::Form<frmVCurve>();
};

// Points 1000 to 2000, 100 apart, on a V with its bottom at 1500.
vcurve::VCurvePoints TenStepV() {
    vcurve::VCurvePoints pts;
    // Radius 1 + |x − 1500|/100: 6 at both ends, 1 at 1500.
    for (int32_t x = 1000; x <= 2000; x += 100)
        pts.push_back({x, static_cast<float>(1 + std::abs(x - 1500) / 100.0)});
    return pts;
}

// Radii of the optics the simulated observatory models: HFD0 2.7 px at best focus 5000,
// 0.053 HFD per step far from it; 1 % noise, seeded.
constexpr double kHFD0 = 2.7, kSlopeHFD = 0.053, kBestFocus = 5000;
// At 400 steps from focus, 0.053·400 = 21.2 and √(2.7² + 21.2²) ≈ 21.37 px.
double TrueHFD(double x) {
    return std::sqrt(kHFD0 * kHFD0 + std::pow(kSlopeHFD * (x - kBestFocus), 2));
}
vcurve::VCurvePoints SimulatedOpticsRun(uint32_t seed, double halfWidth, int points) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 0.01);
    vcurve::VCurvePoints pts;
    // Spreads the points evenly over twice the half width: 400 and 33 points give steps of 25 and
    // positions 4600 to 5400.
    const double step = 2 * halfWidth / (points - 1);
    for (int i = 0; i < points; ++i) {
        const double x = kBestFocus - halfWidth + i * step;
        // The radius is half the HFD, scaled by 1 plus the noise; the cast of x drops any
        // fraction.
        pts.push_back(
            {static_cast<int32_t>(x), static_cast<float>(TrueHFD(x) / 2 * (1 + noise(gen)))});
    }
    return pts;
}

}  // namespace

TEST_F(VCurvePlots, PointsAxisAndCentreLine) {
    vcurve::VCurvePoints pts = TenStepV();
    pts[5].hfr = 0;  // 1500 failed
    // 1200 is listed twice; its circle is still just red.
    f.BadVCurvePositions = {1200, 1200};
    double minP = 0, maxP = 0, minH = 0, maxH = 0;
    f.PlotVCurve(pts, minP, maxP, minH, maxH);
    EXPECT_EQ(minP, 1000);
    EXPECT_EQ(maxP, 2000);
    // The failed step's radius 0 sets the lowest radius, the ends' 6 the highest.
    EXPECT_EQ(minH, 0);
    EXPECT_EQ(maxH, 6);
    EXPECT_DOUBLE_EQ(f.picVCurve->ScaleLeft(), 1000);
    // The top of the scale sits 5 % above the highest radius.
    EXPECT_DOUBLE_EQ(f.picVCurve->ScaleTop(), 1.05 * 6);

    const auto lines = Ops(DrawOp::Line);
    // Exactly two lines: the first, in black at radius 0 running to 2000, and a vertical one at
    // 1500.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->y1, 0);
    EXPECT_EQ(lines[0]->x2, 2000);
    EXPECT_EQ(lines[1]->x1, 1500);
    EXPECT_EQ(lines[1]->x2, 1500);
    EXPECT_EQ(lines[0]->color, vb::vbBlack);

    const auto circles = Ops(DrawOp::Circle);
    // One circle per point, radius 25, red for a listed bad position or a failed radius of 0, blue
    // for the rest.
    ASSERT_EQ(circles.size(), pts.size());
    for (size_t i = 0; i < circles.size(); ++i) {
        EXPECT_DOUBLE_EQ(circles[i]->radius, 25);
        const bool bad = pts[i].position == 1200 || pts[i].position == 1500;
        EXPECT_EQ(circles[i]->color, bad ? vb::vbRed : vb::vbBlue) << pts[i].position;
    }
    EXPECT_EQ(circles[5]->y1, 0);  // the failed step lies on the axis
}

TEST_F(VCurvePlots, NightVisionTurnsAllButTheAutomaticAxesRed) {
    // With night vision every operation but the clear is red on the manual plot, while the
    // automatic plot keeps its lines black and its circles red.
    boolNightVision = true;
    double a, b, c, d;
    vcurve::VCurvePoints pts = TenStepV();
    pts[2].hfr = 0;
    f.PlotVCurve(pts, a, b, c, d);
    for (const DrawOp& op : f.picVCurve->DisplayList())
        EXPECT_TRUE(op.kind == DrawOp::Clear || op.color == vb::vbRed) << op.kind;

    f.PlotAutoVCurve(TenStepV(), a, b, c, d);
    for (const DrawOp* op : Ops(DrawOp::Line)) EXPECT_EQ(op->color, vb::vbBlack);
    for (const DrawOp* op : Ops(DrawOp::Circle)) EXPECT_EQ(op->color, vb::vbRed);
}

TEST_F(VCurvePlots, AutomaticPlotJudgesPointsByTheHFDLimitsEndsIncluded) {
    // The low limit is written as "0.0001" through the program's own format.
    f.txtLowHFDLimit->SetText(QString::fromStdString(vb::Format(0.0001, "0.0000")));
    f.txtHighHFDLimit->SetText("999999");
    const vcurve::VCurvePoints pts = {
        {100, 0.00005f}, {200, 0.00004f}, {300, 3}, {400, 499999.5f}, {500, 500000}};
    double a, b, c, d;
    f.PlotAutoVCurve(pts, a, b, c, d);
    const auto circles = Ops(DrawOp::Circle);
    ASSERT_EQ(circles.size(), 5u);
    // The limits are HFD and the points radii, so each radius counts doubled with both limits
    // included: 0.00005 gives 0.0001 and passes, 0.00004 gives 0.00008 and fails, 499999.5 gives
    // 999999 and passes, 500000 gives 1000000 and fails.
    const int32_t want[] = {vb::vbBlue, vb::vbRed, vb::vbBlue, vb::vbBlue, vb::vbRed};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(circles[i]->color, want[i]) << pts[i].hfr;
    // Points outside the limits are only coloured; no message comes up.
    EXPECT_TRUE(services.popups.isEmpty());
}

TEST_F(VCurvePlots, OnePointChangesNothingAndFarPositionsAreScaledToThePoints) {
    double minP = 0, maxP = 0, minH = 0, maxH = 0;
    vcurve::VCurvePoints far;
    // Five points 50 apart from 3000000 with radii 1, 2, 3, 1, 2.
    for (int i = 0; i < 5; ++i) far.push_back({3000000 + 50 * i, static_cast<float>(1 + i % 3)});
    f.PlotVCurve(far, minP, maxP, minH, maxH);
    EXPECT_EQ(minP, 3000000);
    EXPECT_EQ(maxP, 3000200);
    // The scale spans exactly the points' positions rather than starting from 0.
    EXPECT_DOUBLE_EQ(f.picVCurve->ScaleLeft(), 3000000);
    EXPECT_DOUBLE_EQ(f.picVCurve->ScaleWidth(), 200);
    const size_t drawn = f.picVCurve->DisplayList().size();

    double one[4] = {-1, -1, -1, -1};
    // A single point leaves the picture and all four outputs untouched, as the -1 values show.
    f.PlotVCurve({{10, 2}}, one[0], one[1], one[2], one[3]);
    EXPECT_EQ(f.picVCurve->DisplayList().size(), drawn);
    EXPECT_EQ(one[0], -1);
    EXPECT_EQ(one[3], -1);

    // All at one position: cleared, nothing drawn.
    f.PlotVCurve({{10, 2}, {10, 3}}, minP, maxP, minH, maxH);
    EXPECT_EQ(f.picVCurve->DisplayList().size(), 1u);
    EXPECT_EQ(minP, 10);
    EXPECT_EQ(maxP, 10);
}

TEST_F(VCurvePlots, FitOfTheSimulatedOpticsAgainstTheTrueCurve) {
    const double halfWidth = 400;
    // c = 2.7/0.053 ≈ 50.9 steps, and the true PID 2c²/400 ≈ 13.0.
    const double c = kHFD0 / kSlopeHFD;
    const double truePid = 2 * c * c / halfWidth;
    // Derivative of TrueHFD; at 5400 it is 0.053²·400/21.37 ≈ 0.0526.
    auto trueSlope = [](double x) { return kSlopeHFD * kSlopeHFD * (x - kBestFocus) / TrueHFD(x); };
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        // Each seed gets a fresh run with its bad positions cleared, so no fit inherits the last
        // one's rejections.
        f.VCurveData = SimulatedOpticsRun(seed, halfWidth, 33);
        f.BadVCurvePositions.clear();
        f.UpdateFitLines2();
        ASSERT_TRUE(services.popups.isEmpty()) << services.popups.join("|").toStdString();
        const double left = f.txtLeftSlope->Text().toDouble();
        const double right = f.txtRightSlope->Text().toDouble();
        EXPECT_NEAR(f.txtFocusPosition->Text().toDouble(), kBestFocus, 6) << "seed " << seed;
        // Slopes must lie within 3 % of the true tangents at the run's ends, the focus within 6
        // steps and the PID within 3.
        EXPECT_NEAR(left, trueSlope(4600), 0.03 * std::fabs(trueSlope(4600))) << "seed " << seed;
        EXPECT_NEAR(right, trueSlope(5400), 0.03 * trueSlope(5400)) << "seed " << seed;
        EXPECT_NEAR(f.txtPosIntDifference->Text().toDouble(), truePid, 3) << "seed " << seed;
        // The stored PID differs from its text only by the two-decimal rounding.
        EXPECT_NEAR(f.sngPosIntDifference, f.txtPosIntDifference->Text().toDouble(), 0.005);
        const double iL = f.txtLeftPositionIntercept->Text().toDouble();
        const double iR = f.txtRightPositionIntercept->Text().toDouble();
        // Each intercept lies inside the range, the focus between them.
        EXPECT_TRUE(4600 < iL && iL < 5400 && 4600 < iR && iR < 5400) << iL << " " << iR;
        const double focus = f.txtFocusPosition->Text().toDouble();
        EXPECT_TRUE(std::min(iL, iR) <= focus && focus <= std::max(iL, iR)) << focus;
    }
    // The run is sorted, drawn with its curve (kind 3) and its two lines (kind 2).
    EXPECT_EQ(f.VCurveData.front().position, 4600);
    size_t curve = 0, fitLines = 0;
    // Red line segments trace the fitted curve and the two blue ones are the branch lines.
    for (const DrawOp* op : Ops(DrawOp::Line)) {
        if (op->color == vb::vbRed) ++curve;
        if (op->color == vb::vbBlue) ++fitLines;
    }
    EXPECT_GE(curve, 50u);
    EXPECT_EQ(fitLines, 2u);
    Snapshot("vcurve-fit-day");
    boolNightVision = true;
    // The same fit is redrawn in night vision for the second picture.
    f.UpdateFitLines2();
    Snapshot("vcurve-fit-night");
}

TEST_F(VCurvePlots, AFlatFitEmptiesTheSlopesAndKeepsFocusAndPid) {
    f.txtFocusPosition->SetText("4321");
    f.txtPosIntDifference->SetText("12.34");
    f.txtLeftSlope->SetText("-0.1");
    f.txtRightPositionIntercept->SetText("99");
    // A model with slope 0 has no branch lines.
    f.ShowBranchLines({5000, 1.3, 0}, 4600, 5400, 4600, 5400, 10);
    for (vb::VbTextBox* box :
         {f.txtLeftSlope, f.txtRightSlope, f.txtLeftPositionIntercept, f.txtRightPositionIntercept})
        EXPECT_EQ(box->Text(), "") << box->objectName().toStdString();
    // Focus and PID keep what was written before the call.
    EXPECT_EQ(f.txtFocusPosition->Text(), "4321");
    EXPECT_EQ(f.txtPosIntDifference->Text(), "12.34");
}

TEST_F(VCurvePlots, AFailedFitIsReportedAndWhatWasDrawnStays) {
    struct Case {
        const char* name;
        vcurve::VCurvePoints points;
        QString report;
    };
    const Case cases[] = {
        {"equal radii",
         {{0, 2}, {10, 2}, {20, 2}, {30, 2}, {40, 2}},
         "Error 11: Division by zero\r\n frmVCurve sub UpdateFitLines2"},
        {"fewer than three usable points",
         {{0, 0}, {10, 2}, {20, 0}, {30, 3}},
         "Error 9: Subscript out of range\r\n frmVCurve sub UpdateFitLines2"},
    };
    for (const Case& c : cases) {
        // Logs, popups and flags are reset per case so each report is checked on its own.
        services.popups.clear();
        services.log.clear();
        boolOperationFailed = false;
        f.boolVCurveInputsOK = true;
        f.VCurveData = c.points;
        f.BadVCurvePositions.clear();
        f.UpdateFitLines2();
        // The same text goes to the popup and the log, and the failure marks the operation as
        // failed and the inputs as not OK.
        EXPECT_EQ(services.popups, QStringList{c.report}) << c.name;
        EXPECT_EQ(services.log, QStringList{c.report}) << c.name;
        EXPECT_TRUE(boolOperationFailed) << c.name;
        EXPECT_FALSE(f.boolVCurveInputsOK) << c.name;
        // The points drawn before the fit failed stay in the picture.
        EXPECT_FALSE(Ops(DrawOp::Circle).empty()) << c.name;
    }
}
