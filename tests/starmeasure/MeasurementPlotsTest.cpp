// The measurement plots on picture boxes (read from their display lists), and the
// measurement run through Kestrava's main window: its caption, plots and log lines.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/frmMain.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "starmeasure/core/modGraphics.h"
#include "starmeasure/modFit.h"
#include "starmeasure/modHFR.h"
#include "tests/support/FakeServices.h"
#include "tests/support/SyntheticStars.h"

using namespace starmeasure;
using vb::DrawOp;

namespace {

// Each test gets a fresh form with three picture boxes, installed as the measurement display. The
// chip size is reported through a callback that reads chipX and chipY when the plot asks for it,
// so a test can change the chip between draws.
class Plots : public ::testing::Test {
  protected:
    void SetUp() override {
        window = new vb::VbForm("frmPlotTest");
        profileBox = new vb::VbPictureBox(window, "Picture1");
        integralBox = new vb::VbPictureBox(window, "picHFRIntegralPlot");
        chipBox = new vb::VbPictureBox(window, "picStarOnChip");
        // The chip box starts at 1500 x 1500 twips. The chip test then checks the size the plot
        // gives it.
        vb::MoveTwips(chipBox, 0, 0, 1500, 1500);
        MeasurementDisplay d;
        d.Picture1 = profileBox, d.picHFRIntegralPlot = integralBox, d.picStarOnChip = chipBox;
        // The lambda captures this, not copies of the fields, so each call sees the values the
        // test set last.
        d.ChipSize = [this](int32_t& x, int32_t& y) { x = chipX, y = chipY; };
        SetMeasurementDisplay(d);
    }
    // The display is uninstalled before the window is deleted, so no installed display keeps
    // pointers to the boxes deleted with it.
    void TearDown() override {
        SetMeasurementDisplay({});
        ResetStarMeasureState();
        delete window;
    }
    // The returned pointers point into the box's display list. They stay valid only until the box
    // draws or clears again.
    static std::vector<const DrawOp*> OpsOf(const vb::VbPictureBox* box, DrawOp::Kind kind) {
        std::vector<const DrawOp*> out;
        for (const DrawOp& op : box->DisplayList())
            if (op.kind == kind) out.push_back(&op);
        return out;
    }
    vb::VbForm* window = nullptr;
    vb::VbPictureBox *profileBox = nullptr, *integralBox = nullptr, *chipBox = nullptr;
    // The default chip size the ChipSize callback reports: 1536 x 1024.
    int32_t chipX = 1536, chipY = 1024;
};

// Builds a profile indexed from lb. For example, lb 7 with seven values gives indices 7 to 13.
Array1D<double> ProfileOf(int32_t lb, const std::vector<double>& v) {
    Array1D<double> p(lb, lb + static_cast<int32_t>(v.size()) - 1);
    for (size_t k = 0; k < v.size(); ++k) p(lb + static_cast<int32_t>(k)) = v[k];
    return p;
}

}  // namespace

// Values map to y in -1 to 1 (minimum 10 to -1, peak 110 to 1). Element k maps to x = (k - lb) /
// (n - 1), so the middle of seven sits at 3 / 6 = 0.5. The scale leaves a margin of 0.1 above and
// below: top 1.1, height -2.2.
TEST_F(Plots, StarProfileIsNormalisedWithItsPeakOnTheCentreLine) {
    PlotStarProfile(ProfileOf(7, {10, 30, 70, 110, 70, 30, 10}));
    EXPECT_EQ(profileBox->ScaleLeft(), 0);
    EXPECT_DOUBLE_EQ(profileBox->ScaleTop(), 1.1);
    EXPECT_DOUBLE_EQ(profileBox->ScaleHeight(), -2.2);
    const auto& ops = profileBox->DisplayList();
    ASSERT_EQ(ops.size(), 1u + 2u + 7u);  // clear, base and centre lines, the curve
    EXPECT_EQ(ops[0].kind, DrawOp::Clear);
    EXPECT_EQ((std::vector<double>{ops[1].x1, ops[1].y1, ops[1].x2, ops[1].y2}),
              (std::vector<double>{0, -1, 1, -1}));
    EXPECT_EQ((std::vector<double>{ops[2].x1, ops[2].y1, ops[2].x2, ops[2].y2}),
              (std::vector<double>{0.5, -1.1, 0.5, 1.1}));
    EXPECT_EQ(ops[1].color, vb::vbBlack);
    // Curve op 3 + k ends at element k, so ops[6] is the segment that reaches the peak. The first
    // segment starts and ends at element 0.
    const DrawOp& peak = ops[3 + 3];  // the segment to the middle element
    EXPECT_EQ(peak.color, vb::vbRed);
    EXPECT_DOUBLE_EQ(peak.x2, 0.5);
    EXPECT_DOUBLE_EQ(peak.y2, 1);
    EXPECT_DOUBLE_EQ(ops[3].x1, 0);  // starts at the first element's point, (0, -1)
    EXPECT_DOUBLE_EQ(ops[3].y1, -1);
    EXPECT_DOUBLE_EQ(ops.back().x2, 1);
}

// The existing line shows whether the box was touched. A single element leaves it alone, and a
// flat profile only clears it.
TEST_F(Plots, ProfilesThatDrawNothing) {
    profileBox->Line(0, 0, 5, 5);
    PlotStarProfile(ProfileOf(3, {42}));  // one element: the box stays as it was
    EXPECT_EQ(profileBox->DisplayList().size(), 1u);
    PlotStarProfile(ProfileOf(3, {5, 5, 5}));  // flat: cleared, nothing drawn
    ASSERT_EQ(profileBox->DisplayList().size(), 1u);
    EXPECT_EQ(profileBox->DisplayList()[0].kind, DrawOp::Clear);
}

// With 21 elements from index 10, x maps as (x - 10) / 20.00001. The markers at 20 - 15 and 20 +
// 15 land at -0.25 and 1.25, past both sides of the plot. They are still drawn, in blue, over the
// full height.
TEST_F(Plots, ProfileFitMarkersMayLieOutsideTheBox) {
    const auto p = ProfileOf(10, std::vector<double>(21, 1.0));
    PlotProfileFit(p, 15, 20);
    const auto lines = OpsOf(profileBox, DrawOp::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0]->x1, (20.0 - 15 - 10) / 20.00001, 1e-12);
    EXPECT_NEAR(lines[1]->x1, (20.0 + 15 - 10) / 20.00001, 1e-12);
    EXPECT_LT(lines[0]->x1, 0);
    EXPECT_GT(lines[1]->x1, 1);
    EXPECT_EQ(lines[0]->color, vb::vbBlue);
    EXPECT_EQ(lines[0]->y1, -1.1);
    EXPECT_EQ(lines[0]->y2, 1.1);
}

// The scale runs from 0 to the last radius (3) across. Vertically it runs from 1.1 times the
// largest flux down to -0.1 times it, so top 1100 and height -1200.
TEST_F(Plots, CumulativeFluxCurveAndItsScale) {
    Array1D<double> r(0, 4);
    Array1D<int32_t> f(0, 4);
    const double rs[] = {0, 1, 1.5, 2, 3};
    const int32_t fs[] = {0, 400, 700, 900, 1000};
    for (int k = 0; k <= 4; ++k) r(k) = rs[k], f(k) = fs[k];

    integralBox->Line(0, 0, 1, 1);
    // The radius array is 0..4 and the flux array 1..5. With mismatched bounds the plot returns
    // before even clearing.
    PlotHFRIntegral(r, Array1D<int32_t>(1, 5));  // bounds differ: nothing, not even a clear
    EXPECT_EQ(integralBox->DisplayList().size(), 1u);

    PlotHFRIntegral(r, f);
    EXPECT_EQ(integralBox->ScaleLeft(), 0);
    EXPECT_DOUBLE_EQ(integralBox->ScaleTop(), 1100);
    EXPECT_DOUBLE_EQ(integralBox->ScaleWidth(), 3);
    EXPECT_DOUBLE_EQ(integralBox->ScaleHeight(), -100 - 1100);
    const auto lines = OpsOf(integralBox, DrawOp::Line);
    // One zero line along the radius axis plus one segment per point. The last segment ends at (3,
    // 1000).
    ASSERT_EQ(lines.size(), 1u + 5u);
    EXPECT_EQ((std::vector<double>{lines[0]->x1, lines[0]->y1, lines[0]->x2, lines[0]->y2}),
              (std::vector<double>{0, 0, 3, 0}));
    EXPECT_EQ(lines.back()->x2, 3);
    EXPECT_EQ(lines.back()->y2, 1000);
    EXPECT_EQ(lines.back()->color, vb::vbRed);
}

// The disc radius is Width / (20 s) in chip pixels, where s is twips per chip pixel. That is a
// twentieth of the chip width: 1536 / 20 = 76.8 and 1000 / 20 = 50. A star radius larger than this
// (120) is drawn at its own size. The line count is two centre lines and two cross lines, plus
// four for the central square.
TEST_F(Plots, StarOnChipToScale) {
    struct Case {
        int32_t xs, ys;
        double boxW, boxH;
        float radius;
        bool central;
        double disc;
        size_t lines;
    } cases[] = {
        // Disc: a 20th of the chip width (Width / (20 s)) unless the star is larger.
        {1536, 1024, 1000, 666, 3, false, 1000 / (20 * (1000.0f / 1536)), 2 + 2},
        {1536, 1024, 1000, 666, 120, true, 120, 2 + 4 + 2},
        {1000, 2000, 400, 800, 5, false, 400 / (20 * 0.4f), 2 + 2},
    };
    for (const Case& c : cases) {
        chipX = c.xs, chipY = c.ys;
        boolUseCentralRegion = c.central;
        sngCentralRegionFraction = 0.75f;
        DrawStarOnChip(700, 400, c.radius);
        // The box's size in twips, to the nearest pixel.
        EXPECT_NEAR(vb::TwipsWidth(chipBox), c.boxW, vb::TwipsPerPixelX()) << c.xs << "x" << c.ys;
        EXPECT_NEAR(vb::TwipsHeight(chipBox), c.boxH, vb::TwipsPerPixelY()) << c.xs << "x" << c.ys;
        EXPECT_EQ(chipBox->ScaleWidth(), c.xs);
        EXPECT_EQ(chipBox->ScaleHeight(), c.ys);
        const auto circles = OpsOf(chipBox, DrawOp::Circle);
        ASSERT_EQ(circles.size(), 1u);
        EXPECT_NEAR(circles[0]->radius, c.disc, 1e-3) << c.xs << "x" << c.ys;
        EXPECT_TRUE(circles[0]->filled);
        EXPECT_EQ(circles[0]->fillColor, vb::vbRed);
        const auto lines = OpsOf(chipBox, DrawOp::Line);
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[0]->color, vb::vbBlue);  // the chip's centre lines
        EXPECT_EQ(lines[0]->y1, c.ys / 2.0);
        if (c.central) {
            // The central square, 0.75 of the chip width, cut at the chip's top and bottom.
            EXPECT_EQ(lines[2]->x1, 0.125 * c.xs);
            EXPECT_EQ(lines[2]->x2, 0.875 * c.xs);
            EXPECT_EQ(lines[2]->y1, 0);
            EXPECT_EQ(lines[3]->y1, c.ys);
        }
        // The cross arm ends about 1536 / 5 = 307.2 below the star's y of 400.
        const double d = lines.back()->y2 - 400;  // the cross: a 5th of the chip width each way
        EXPECT_NEAR(d, c.xs / 5.0, 1.0) << "cross";
    }
}

// With a zero chip size the call must not throw. The box is still cleared first.
TEST_F(Plots, StarOnChipWithoutAChipSizeReportsNothing) {
    chipX = 0, chipY = 0;
    EXPECT_NO_THROW(DrawStarOnChip(10, 10, 2));
    EXPECT_EQ(chipBox->DisplayList().front().kind, DrawOp::Clear);
}

// The arguments are the left, top, right and bottom corners. Width is right minus left and height
// is bottom minus top, so (0, 10, 5, 0) gives width 5 and height -10.
TEST_F(Plots, SetPlotScaleGivesTheCornersToABoxAndToAWindow) {
    SetPlotScale(*profileBox, 0, 10, 5, 0);
    EXPECT_EQ(profileBox->ScaleLeft(), 0);
    EXPECT_EQ(profileBox->ScaleTop(), 10);
    EXPECT_EQ(profileBox->ScaleWidth(), 5);
    EXPECT_EQ(profileBox->ScaleHeight(), -10);

    // A window that draws on itself (the focus histogram) sets its own scale the same way.
    vb::VbForm window("frmScaleProbe");
    SetPlotScale(window, -1, 12, 9, 0);
    EXPECT_EQ(window.ScaleLeft(), -1);
    EXPECT_EQ(window.ScaleTop(), 12);
    EXPECT_EQ(window.ScaleWidth(), 10);
    EXPECT_EQ(window.ScaleHeight(), -12);
    window.ScaleReset();
    EXPECT_EQ(window.ScaleLeft(), 0);
}

namespace {

// The fixture loads the main window and installs its boxes as the display. The FakeServices member
// records log lines and popups, and holds the stop flag the measurement reads. TearDown unloads
// every form.
class MainWindowMeasurement : public ::testing::Test {
  protected:
    void SetUp() override {
        vb::Form<frmMain>();
        InstallMeasurementDisplay();
    }
    void TearDown() override {
        SetMeasurementDisplay({});
        ResetStarMeasureState();
        vb::Forms::UnloadAll();
    }
    // A 140 x 100 frame indexed from 2 (columns 2 to 141), with sky 900 and read noise 5. The
    // fixed seed makes each render of the same star identical.
    static StarImage Star(double x, double y, double hfr) {
        kvtest::SyntheticFrame f;
        f.lb1 = 2, f.lb2 = 2, f.width = 140, f.height = 100, f.sky = 900, f.readNoise = 5,
        f.seed = 3;
        kvtest::SyntheticStar s;
        s.x = x, s.y = y, s.hfd = 2 * hfr, s.flux = 3e5;
        return kvtest::RenderFrame(f, {s});
    }
    kvtest::FakeServices services;
};

}  // namespace

// The caption shows the diameter 2 x HFR to two decimals. On the cumulative flux plot the HFR
// marker is a vertical blue line, checked to lie between 2 and 4 around the true radius of 3.
TEST_F(MainWindowMeasurement, CaptionPlotsAndResults) {
    frmMain& f = vb::Form<frmMain>();
    StarMeasurement m;
    BrightestStar3(Star(70.4, 52.2, 3), 1, m);
    ASSERT_FALSE(m.boolCannotMeasure);
    EXPECT_EQ(f.lblMsg->Caption(),
              QString::fromStdString(" Half Flux Diameter = " + vb::Format(2.0 * m.HFR, "0.00")));
    EXPECT_EQ(sngMeasuredHFD, 2 * m.HFR);
    EXPECT_TRUE(services.log.isEmpty());

    // The profile with its two extent markers, the cumulative flux with its radius marker.
    const auto& profileOps = f.Picture1->DisplayList();
    ASSERT_FALSE(profileOps.empty());
    EXPECT_EQ(profileOps.front().kind, DrawOp::Clear);
    int markers = 0;
    for (const DrawOp& op : profileOps)
        markers += op.kind == DrawOp::Line && op.color == vb::vbBlue;
    EXPECT_EQ(markers, 2);
    bool hfrMarker = false;
    for (const DrawOp& op : f.picHFRIntegralPlot->DisplayList())
        if (op.kind == DrawOp::Line && op.color == vb::vbBlue && op.x1 == op.x2 && op.x1 > 2 &&
            op.x1 < 4)
            hfrMarker = true;
    EXPECT_TRUE(hfrMarker);
}

// x 141.2 lies on the last column of a frame ending at 141, so the star is off frame. That gives a
// log line and no popup. With stop set, the measurement leaves HFR 0, clears both flags and does
// not touch the caption or the log.
TEST_F(MainWindowMeasurement, EdgeAndStopExits) {
    frmMain& f = vb::Form<frmMain>();
    StarMeasurement m;
    BrightestStar3(Star(141.2, 50.3, 3), 1, m);
    EXPECT_TRUE(m.boolCannotMeasure);
    EXPECT_TRUE(m.boolOffFrame);
    EXPECT_EQ(f.lblMsg->Caption(), " Off frame or too weak");
    EXPECT_EQ(services.log, QStringList{"Star is too close to frame edge or is too weak"});
    EXPECT_TRUE(services.popups.isEmpty());

    services.stop = true;
    f.lblMsg->SetCaption("before");
    BrightestStar3(Star(70.4, 52.2, 3), 1, m);
    EXPECT_FALSE(m.boolCannotMeasure);
    EXPECT_FALSE(m.boolOffFrame);
    EXPECT_EQ(m.HFR, 0);
    EXPECT_EQ(f.lblMsg->Caption(), "before");
    EXPECT_EQ(services.log.size(), 1);
}

// y = 7 - 2x is perfectly anticorrelated. The result matches -1 only to 1e-6 because the sums are
// single precision. With n 0 the coefficient is left as it was, and the same error report goes to
// strErrorMessage, to a 3-second popup and to the log.
TEST(PearsonCorrelation, CoefficientAndItsErrorReport) {
    kvtest::FakeServices services;
    vb::Array2D<double> t(0, 4, 1, 2);
    for (int i = 0; i <= 4; ++i) t(i, 1) = i, t(i, 2) = 7 - 2 * i;
    double r = 5;
    PearsonCorrelation(t, 5, r);
    EXPECT_NEAR(r, -1, 1e-6);  // single-precision sums
    t(2, 2) = 7 - 2 * 2 + 1;   // off the line: sxy -20, sxx 10, syy 40.8 by hand
    PearsonCorrelation(t, 5, r);
    EXPECT_NEAR(r, -20 / std::sqrt(10 * 40.8), 1e-6);
    EXPECT_TRUE(services.log.isEmpty());

    // No rows: the means divide 0 by 0. The report, and r untouched.
    r = 5;
    PearsonCorrelation(t, 0, r);
    EXPECT_EQ(r, 5);
    const QString report = "Error 6: Overflow\r\nModule PEARSN";
    EXPECT_EQ(strErrorMessage, report);
    EXPECT_EQ(services.popups, QStringList{report});
    EXPECT_EQ(services.popupSeconds, QList<double>{3});
    EXPECT_EQ(services.log, QStringList{report});
}
