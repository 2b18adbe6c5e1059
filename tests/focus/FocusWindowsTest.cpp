// The focus plot and focus histogram windows: their ranges, steps and labels as pure
// functions, what they draw for 1, 2 and 12 samples, the histogram's growing count axis, and
// their settings.

#include <QDir>

#include "app/modNightVisionWindows.h"
#include "common/modNightVision.h"
#include "focus/FocusWindows.h"
#include "focus/core/FocusPlotMath.h"
#include "focus/frmFocusHistogram.h"
#include "focus/frmFocusPlot.h"
#include "platform/vb/Colors.h"
#include "tests/focus/FocusFixture.h"

namespace focustest {
namespace {

using focuscore::FocusRunTable;

// Builds a run table from (estimate, mean) pairs, each sample with HFD 1.5; the mean is taken as
// given, not computed, so a case can set whatever mean it needs.
FocusRunTable Table(std::initializer_list<std::pair<double, double>> estimateAndMean) {
    FocusRunTable t;
    for (const auto& [estimate, mean] : estimateAndMean) t.Append(1.5f, estimate, mean);
    return t;
}

// Twelve samples settling on 5004.
FocusRunTable TwelveSamples() {
    FocusRunTable t;
    const double estimates[] = {5010, 4996, 5007, 5003, 5001, 5006,
                                5004, 5002, 5005, 5003, 5004, 5004};
    focuscore::RunningMean mean;
    // Each column's mean is the running mean after adding its estimate, so column k averages
    // estimates 1 to k.
    for (double e : estimates) t.Append(1.5f, e, mean.Add(e));
    return t;
}

TEST(FocusPlotMath, RangesFollowTheSamples) {
    struct Case {
        const char* name;
        FocusRunTable table;
        focuscore::FocusPlotRanges want;
    };
    // The wanted ranges are {xMin, xMax, y1Min, y1Max, y2Min, y2Max}. For two samples, y1 is the
    // estimates' span widened by 2 each way (5000 - 2 to 5020 + 2), and y2 is the second mean 5010
    // ± 2. For twelve, y1 runs from 4996 - 2 to 5010 + 2 and xMax is 13, one past the last column.
    const Case cases[] = {
        {"one sample", Table({{5000, 5000}}), {0, 10, 4998, 5002, -2, 2}},
        {"two samples: the first mean is left out",
         Table({{5000, 5000}, {5020, 5010}}),
         {0, 10, 4998, 5022, 5008, 5012}},
        {"twelve samples", TwelveSamples(), {0, 13, 4994, 5012, 0, 0}},
    };
    for (const Case& c : cases) {
        const focuscore::FocusPlotRanges r = focuscore::PlotRanges(c.table);
        EXPECT_EQ(r.xMin, c.want.xMin) << c.name;
        EXPECT_EQ(r.xMax, c.want.xMax) << c.name;
        EXPECT_EQ(r.y1Min, c.want.y1Min) << c.name;
        EXPECT_EQ(r.y1Max, c.want.y1Max) << c.name;
        // The twelve-sample case has placeholder zeros for y2, so its y2 bounds are checked
        // separately below.
        if (c.table.Columns() < 12) {
            EXPECT_EQ(r.y2Min, c.want.y2Min) << c.name;
            EXPECT_EQ(r.y2Max, c.want.y2Max) << c.name;
        }
    }
    // Twelve: the means of samples 2 to 12 span 5003 to 5004.
    const focuscore::FocusPlotRanges r = focuscore::PlotRanges(TwelveSamples());
    // The expected bounds are that span widened by 2 each way, the same margin as with one and two
    // samples.
    EXPECT_EQ(r.y2Min, 5001);
    EXPECT_EQ(r.y2Max, 5006);
}

TEST(FocusPlotMath, StepsLabelsAndCaption) {
    EXPECT_EQ(focuscore::LabelStep(4, 1.5, 0.2, -4), 1);    // 0.3 rounds to 0: becomes 1
    EXPECT_EQ(focuscore::LabelStep(100, 1.5, 5, -100), 8);  // 7.5 rounds to 8
    EXPECT_EQ(focuscore::LabelStep(100, 1.25, 5, 100), 6);  // 6.25
    std::vector<double> grid;
    // The range here is 4998 to 5002 with a step of 1; the callback collects each value the
    // function reports.
    focuscore::ForEachGridValue(4998, 5002, 1, [&](double y) { grid.push_back(y); });
    EXPECT_EQ(grid, (std::vector<double>{4999, 5000, 5001}));  // strictly inside
    EXPECT_EQ(focuscore::FocusPlotCaption(12345, 2, 5), "12345 (2 Step, 5 Samples)");
    // Single-digit counts are padded to two characters, so labels 0 to 9 line up with 10.
    EXPECT_EQ(focuscore::CountLabel(0), " 0");
    EXPECT_EQ(focuscore::CountLabel(9), " 9");
    EXPECT_EQ(focuscore::CountLabel(10), "10");
}

// Trace: starting from 0, one sample gives the floor of 4; eight samples with a largest bin of 6
// grow the axis to 6; nine samples with a largest bin of 3 keep it at 6; ten samples with 7 grow
// it to 7. A table of one sample again starts a new run and drops the axis back to 4.
TEST(FocusPlotMath, HistogramCountAxisOnlyGrowsWithinARun) {
    struct Step {
        int32_t samples, largest, want;
    };
    int32_t max = 0;
    const Step run[] = {{1, 1, 4}, {2, 1, 4},  {8, 6, 6},
                        {9, 3, 6}, {10, 7, 7}, {1, 1, 4}};  // the next run starts again
    for (const Step& s : run) {
        max = focuscore::NextMaxCount(max, s.samples, s.largest);
        EXPECT_EQ(max, s.want) << s.samples << " samples";
    }
}

class FocusWindowsTest : public FocusWindowTest {
  protected:
    void TearDown() override {
        // FocusRunData is global, so it is cleared here so that no test sees another test's
        // samples.
        FocusRunData.Clear();
        FocusWindowTest::TearDown();
    }
    static int Count(const vb::VbPictureBox& box, vb::DrawOp::Kind kind) {
        int n = 0;
        // Adds the comparison result (true counts as 1) for each drawing operation in the box's
        // display list.
        for (const vb::DrawOp& op : box.DisplayList()) n += op.kind == kind;
        return n;
    }
    static std::vector<vb::DrawOp> Ops(const vb::VbPictureBox& box, vb::DrawOp::Kind kind) {
        std::vector<vb::DrawOp> out;
        for (const vb::DrawOp& op : box.DisplayList())
            if (op.kind == kind) out.push_back(op);
        return out;
    }
    // Writes the window to a PNG when KV_RENDER_DIR names a folder (for looking at them).
    static void Render(QWidget& w, const QString& name) {
        const QString dir = qEnvironmentVariable("KV_RENDER_DIR");
        // This does nothing unless the variable is set, so ordinary runs write no files.
        if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(name + ".png"));
    }
};

TEST_F(FocusWindowsTest, PlotOfOneTwoAndTwelveSamples) {
    frmFocusPlot& w = vb::Form<frmFocusPlot>();
    ShowFocusPlotWindow();
    struct Case {
        const char* name;
        FocusRunTable table;
        int upperMarkers, lowerMarkers, lowerLines;
    };
    const Case cases[] = {
        {"1", Table({{5000, 5000}}), 1, 0, 0},
        {"2", Table({{5000, 5000}, {5010, 5005}}), 2, 1, 0},
        {"12", TwelveSamples(), 12, 11, 10},
    };
    for (const Case& c : cases) {
        // A marker caption is set before plotting, so a one-sample plot can be seen to leave the
        // caption untouched.
        w.lblPlot->SetCaption("previous");
        // The 2 passed here is the step that shows up in the caption as "2 Step".
        PlotFocus(c.table, 2);
        EXPECT_EQ(Count(*w.Pic1, vb::DrawOp::Circle), c.upperMarkers) << c.name;
        EXPECT_EQ(Count(*w.Pic2, vb::DrawOp::Circle), c.lowerMarkers) << c.name;
        // Lower box lines: the grid, the axis and the joins; joins are the blue ones.
        int joins = 0;
        for (const vb::DrawOp& op : Ops(*w.Pic2, vb::DrawOp::Line))
            joins += op.color == w.Pic2->FillColor();
        EXPECT_EQ(joins, c.lowerLines) << c.name;
        const auto circles = Ops(*w.Pic1, vb::DrawOp::Circle);
        // The last marker sits half a column before its sample number, shifted right by the label
        // gutter. For example, twelve samples put it at 11.5 + sngLabelWidth.
        EXPECT_DOUBLE_EQ(circles.back().x1, c.upperMarkers - 0.5 + w.sngLabelWidth) << c.name;
        // Grid labels only strictly inside the range.
        const focuscore::FocusPlotRanges r = focuscore::PlotRanges(c.table);
        for (const vb::DrawOp& op : Ops(*w.Pic1, vb::DrawOp::Print)) {
            const double y = op.text.toDouble();
            EXPECT_GT(y, r.y1Min) << c.name;
            EXPECT_LT(y, r.y1Max) << c.name;
        }
        if (c.table.Columns() == 1)
            EXPECT_EQ(w.lblPlot->Caption(), "previous");  // one sample keeps the caption
        else
            EXPECT_EQ(w.lblPlot->Caption(),
                      QString::number(c.table.At(c.table.Columns()).mean) + " (2 Step, 5 Samples)");
        Render(w, QString("focus_plot_%1").arg(c.name));
    }
    // With night vision on, every upper marker must be drawn in red. The flag is reset afterwards
    // so later tests start in day colours.
    boolNightVision = true;
    NightVisionOn();
    PlotFocus(TwelveSamples(), 2);
    for (const vb::DrawOp& op : Ops(*w.Pic1, vb::DrawOp::Circle)) EXPECT_EQ(op.color, vb::vbRed);
    Render(w, "focus_plot_12_night");
    boolNightVision = false;
    NightVisionOff();
}

TEST_F(FocusWindowsTest, HistogramBinsAndItsGrowingAxis) {
    frmFocusHistogram& w = vb::Form<frmFocusHistogram>();
    ShowFocusHistogramWindow();
    FocusRunTable one = Table({{5000, 5000}});
    FocusHistogramPlot(one);
    // One sample: three bins of width 1 around it, counts 0, 1, 0.
    const auto bars = Ops(*w.picPlot, vb::DrawOp::Box);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_DOUBLE_EQ(bars[1].y2 - bars[1].y1, 1);
    EXPECT_DOUBLE_EQ(bars[0].y2 - bars[0].y1, 0);
    // The bar holding the sample is the one drawn hatched.
    EXPECT_TRUE(bars[1].hatched);
    // One sample sets the count axis at its floor of 4.
    EXPECT_EQ(w.intMaxCount, 4);
    Render(w, "focus_histogram_1");

    // A run whose estimates pile up, then spread: the axis keeps its highest count.
    FocusRunTable many;
    // Seven identical estimates fall into one bin, so the largest count and the axis are both 7.
    for (int k = 0; k < 7; ++k) many.Append(1.5f, 5004, 5004);
    FocusHistogramPlot(many);
    EXPECT_EQ(w.intMaxCount, 7);
    Render(w, "focus_histogram_7");
    FocusRunTable spread = TwelveSamples();
    FocusHistogramPlot(spread);
    // In TwelveSamples no bin holds more than 3 estimates. That is not a new run, so the axis
    // keeps 7.
    EXPECT_EQ(w.intMaxCount, 7);
    Render(w, "focus_histogram_12");
    FocusHistogramPlot(one);  // a new run starts the axis again
    EXPECT_EQ(w.intMaxCount, 4);
    // This table is plotted only to render the two-sample picture.
    FocusHistogramPlot(Table({{5000, 5000}, {5010, 5005}}));
    Render(w, "focus_histogram_2");
    boolNightVision = true;
    NightVisionOn();
    FocusHistogramPlot(spread);
    for (const vb::DrawOp& op : Ops(*w.picPlot, vb::DrawOp::Box)) EXPECT_EQ(op.color, vb::vbRed);
    Render(w, "focus_histogram_12_night");
    boolNightVision = false;
    NightVisionOff();
}

TEST_F(FocusWindowsTest, SettingsRoundTripAndAccept) {
    services.settings["FocusPlotOnTop"] = "True";
    services.settings["ShowFocusPlot"] = "True";
    frmFocusPlot& w = vb::Form<frmFocusPlot>();
    ShowFocusPlotWindow();
    EXPECT_TRUE(w.mnuSetOnTop->Checked());
    EXPECT_TRUE(w.mnuDisplayFocusPlot->Checked());
    // Each click toggles its menu item. ShowFocusPlot is written at once, but FocusPlotOnTop is
    // written only when the window unloads.
    w.mnuSetOnTop_Click();
    w.mnuDisplayFocusPlot_Click();
    EXPECT_EQ(services.settings["ShowFocusPlot"], "False");
    w.Unload();
    EXPECT_EQ(services.settings["FocusPlotOnTop"], "False");
    ShowFocusPlotWindow();
    EXPECT_FALSE(w.mnuSetOnTop->Checked());
    EXPECT_FALSE(w.mnuDisplayFocusPlot->Checked());
    // The window keeps its place and size through the settings.
    services.settings["MyFocusPlotHeight"] = "2000";  // below the minimum: held at 3810
    w.Unload();
    ShowFocusPlotWindow();
    EXPECT_GE(w.Height(), frmFocusPlot::kMinHeight - 15);

    boolFocusPositionAccepted = false;
    // The accept menu item sets the global flag that is cleared just before it.
    w.mnuAcceptFocusPosition_Click();
    EXPECT_TRUE(boolFocusPositionAccepted);

    services.settings["FocusHistogramOnTop"] = "True";
    frmFocusHistogram& h = vb::Form<frmFocusHistogram>();
    ShowFocusHistogramWindow();
    EXPECT_TRUE(h.mnuSetOnTop->Checked());
    h.mnuSetOnTop_Click();
    h.mnuDisplayHistogram_Click();
    // After one click on the display item the setting reads "True", and again the on-top state
    // reaches the settings only at Unload.
    EXPECT_EQ(services.settings["ShowFocusHistogram"], "True");
    h.Unload();
    EXPECT_EQ(services.settings["FocusHistogramOnTop"], "False");
}

}  // namespace
}  // namespace focustest
