/*
 * Draws the focus run table into two picture boxes: each sample's best-focus estimate in the upper
 * box, and the running mean from the second sample on in the lower box. A caption is built from
 * the latest mean, the tolerance and the convergence sample count. PlotFocus is the entry point;
 * it runs Draw and turns a VbError into a popup and a log line. Form_Resize enforces the minimum
 * size and replots the shared FocusRunData, so the plot follows the window. The on-top and
 * auto-display states are read from the profile on load and written back on unload or click.
 */
#include "focus/frmFocusPlot.h"

#include <cmath>

#include "common/ProgramServices.h"
#include "common/Resize.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
#include "focus/FocusPlotHelpers.h"
#include "focus/FocusState.h"
#include "focus/core/FocusPlotMath.h"
#include "focus/modFocusSettings.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modGraphics.h"

namespace {

using focusplot::Attempt;
using focusplot::PlaceAtStoredPosition;
using focusplot::PlotColor;
using focusplot::PrintAt;
using focusplot::SettingTrue;
using focusplot::TextHeight;
using focusplot::TextWidth;

constexpr double kDesignWidth = 4800, kDesignHeight = 5400;
// A value this small counts as 0.
constexpr double kTiny = 1e-12;

// Snaps a value within 1e-12 of zero to exactly 0, so a residue such as -3e-15 is plotted and
// labelled as 0.
double Tiny0(double v) {
    return std::fabs(v) < kTiny ? 0 : v;
}

QString Text(double v) {
    return QString::fromStdString(vb::NumberText(v)).trimmed();
}

// The grid lines and labels of one box between low and high.
void DrawGrid(vb::VbPictureBox& box, double low, double high, int32_t step, double labelWidth,
              double xMax) {
    // Each grid value gets a horizontal line from just right of the label column to 2.5 units past
    // xMax, and its label at x = 0. Adding half the label height to y centres the text on its
    // line. The final line drawn is the vertical axis at the label column's edge.
    const int32_t black = PlotColor(1);
    focuscore::ForEachGridValue(low, high, step, [&](double y) {
        box.Line(0.5 + labelWidth, y, xMax + 2.5 + labelWidth, y, black);
        const QString label = Text(y);
        PrintAt(box, 0, y + std::fabs(TextHeight(box, label)) / 2, label);
    });
    box.Line(0.5 + labelWidth, high, 0.5 + labelWidth, low, black);
}

}  // namespace

frmFocusPlot::frmFocusPlot() : vb::VbForm("frmFocusPlot") {
    vb::MoveTwips(this, 0, 0, kDesignWidth, kDesignHeight);
    mnuSet = new vb::VbMenu(this, "mnuSet", "Set");
    mnuSetOnTop = new vb::VbMenu(this, "mnuSetOnTop", "On-Top", mnuSet);
    mnuDisplayFocusPlot = new vb::VbMenu(this, "mnuDisplayFocusPlot", "Auto Display", mnuSet);
    mnuAcceptFocusPosition = new vb::VbMenu(this, "mnuAcceptFocusPosition", "Accept");
    Label1 = new vb::VbLabel(this, "Label1", "Predicted Focus Position");
    Pic1 = new vb::VbPictureBox(this, "Pic1");
    Label2 = new vb::VbLabel(this, "Label2", "Mean Best Focus");
    Pic2 = new vb::VbPictureBox(this, "Pic2");
    lblPlot = new vb::VbLabel(this, "lblPlot", "");
    vb::MoveTwips(Label1, 120, 60, 4500, 255);
    vb::MoveTwips(Pic1, 120, 330, 4560, 2280);
    vb::MoveTwips(Label2, 120, 2700, 4500, 255);
    vb::MoveTwips(Pic2, 120, 2970, 4560, 1980);
    vb::MoveTwips(lblPlot, 120, 5010, 4560, 255);
    FitMenuBar();
    mnuAcceptFocusPosition->OnClick([this] { mnuAcceptFocusPosition_Click(); });
    mnuDisplayFocusPlot->OnClick([this] { mnuDisplayFocusPlot_Click(); });
    mnuSetOnTop->OnClick([this] { mnuSetOnTop_Click(); });
}

void frmFocusPlot::InitializeComponent() {
    setWindowTitle("Focus Plot");
    Label1->SetCaption("Predicted Focus Position");
    Label2->SetCaption("Mean Best Focus");
    lblPlot->SetCaption("");
    lblPlot->SetAlignment(vb::vbLeftJustify);
    mnuSetOnTop->SetChecked(false);
    mnuDisplayFocusPlot->SetChecked(false);
    mnuAcceptFocusPosition->SetEnabled(false);
    SetFormOnTop(*this, false);
}

void frmFocusPlot::Form_Load() {
    // boolActive stays false while the window is placed. The first ResizeForm lays out the
    // controls at design size; the second runs after the stored size and on-top state are applied.
    boolActive = false;
    Attempt([&] { ResizeForm(*this); });
    PlaceAtStoredPosition(*this, "MyFocusPlotTop", "MyFocusPlotLeft", "MyFocusPlotHeight",
                          "MyFocusPlotWidth");
    if (SettingTrue("ShowFocusPlot")) mnuDisplayFocusPlot->SetChecked(true);
    if (SettingTrue("FocusPlotOnTop")) ToggleAlwaysOnTop(*this);
    Attempt([&] { ResizeForm(*this); });
    lblPlot->SetAlignment(vb::vbLeftJustify);
    boolActive = true;
    // Clearing boolScaled makes the next Draw read FocusConvergenceSamples again.
    boolScaled = false;
}

void frmFocusPlot::Form_Activate() {
    boolActive = true;
}

void frmFocusPlot::Form_Resize() {
    try {
        // A minimized window is neither resized nor replotted. A smaller window is grown to at
        // least the minimum and keeps its position: for example, height 3000 and width 5000 become
        // 3810 and 5000.
        if (isMinimized()) return;
        if (Height() < kMinHeight || Width() < kMinWidth)
            Move(Left(), Top(), std::max(Width(), kMinWidth), std::max(Height(), kMinHeight));
        ResizeForm(*this);
        PauseWithDoEvents();
        // Only a run with at least one sample is replotted, and the tolerance is reread each time,
        // defaulting to 2.
        if (FocusRunData.Columns() >= 1) {
            intTolerance = SystemInt("Config", "FocusConvergenceSteps", "2");
            Services().Pump();
            PlotFocus(FocusRunData, intTolerance);
        }
    } catch (const vb::VbError&) {
        // a failed resize ends quietly
    }
}

void frmFocusPlot::Form_Unload(int& cancel) {
    (void)cancel;
    // Only the on-top state is saved here; the auto-display state is saved when its menu is
    // clicked.
    Services().SaveProfileValue("FocusPlotOnTop", mnuSetOnTop->Checked() ? "True" : "False");
}

void frmFocusPlot::mnuAcceptFocusPosition_Click() {
    boolFocusPositionAccepted = true;
}

void frmFocusPlot::mnuDisplayFocusPlot_Click() {
    // The main window's mnuShowFocusPlot is kept in step when it exists, and the state is saved as
    // ShowFocusPlot, which Form_Load reads.
    const bool on = !mnuDisplayFocusPlot->Checked();
    mnuDisplayFocusPlot->SetChecked(on);
    if (auto* m = vb::FindControl<vb::VbMenu>(vb::Forms::Find("frmMain"), "mnuShowFocusPlot"))
        m->SetChecked(on);
    Services().SaveProfileValue("ShowFocusPlot", on ? "True" : "False");
}

void frmFocusPlot::mnuSetOnTop_Click() {
    ToggleAlwaysOnTop(*this);
}

void frmFocusPlot::GetFontMetrics(const focuscore::FocusRunTable& dArray, float& lTxtWd,
                                  float& pTxtWd, float& pTxtHt) {
    // Measures every estimate's label in Pic1's current scale. pTxtWd keeps 1.1 times the widest
    // width, lTxtWd that label's character count, and pTxtHt the tallest height. Draw passes
    // sngLabelLength, sngLabelWidth and sngLabelHeight in that order.
    lTxtWd = pTxtWd = pTxtHt = 0;
    for (int32_t i = 1; i <= dArray.Columns(); ++i) {
        const QString text = Text(dArray.At(i).estimate);
        const double w = TextWidth(*Pic1, text);
        if (w > pTxtWd) {
            pTxtWd = static_cast<float>(1.1 * w);
            lTxtWd = static_cast<float>(text.size());
        }
        const double h = std::fabs(TextHeight(*Pic1, text));
        if (h > pTxtHt) pTxtHt = static_cast<float>(h);
    }
}

void frmFocusPlot::PlotFocus(const focuscore::FocusRunTable& dArray, int16_t tolerance) {
    try {
        Draw(dArray, tolerance);
    } catch (const vb::VbError&) {
        strErrorMessage = "Error in Focus Plot" + QString(vb::kCrLf) + "frmFocusPlot sub PlotData";
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Services().AddToLog(strErrorMessage);
    }
}

void frmFocusPlot::Draw(const focuscore::FocusRunTable& dArray, int16_t tolerance) {
    // Both boxes are cleared before the minimized and empty checks, so either case leaves blank
    // boxes.
    Pic1->Cls();
    Pic2->Cls();
    if (isMinimized()) return;
    const int32_t n = dArray.Columns();
    if (n < 1) return;
    const focuscore::FocusPlotRanges r = focuscore::PlotRanges(dArray);
    // Scales: every plot rescales to the current ranges, so later samples are never clipped.
    starmeasure::SetPlotScale(*Pic1, r.xMin, r.y1Max, r.xMax, r.y1Min);
    starmeasure::SetPlotScale(*Pic2, r.xMin, r.y2Max, r.xMax, r.y2Min);
    if (!boolScaled) {
        intConvergenceSamples = SystemInt("Config", "FocusConvergenceSamples", "5");
        boolScaled = true;
    }
    // Labels are measured in the plain scale, and the right edge is widened by 1.25 label widths.
    // They are then measured again, because the wider scale changes how many user units a label
    // spans.
    GetFontMetrics(dArray, sngLabelLength, sngLabelWidth, sngLabelHeight);
    const double right = r.xMax + 1.25 * sngLabelWidth;
    starmeasure::SetPlotScale(*Pic1, r.xMin, r.y1Max, right, r.y1Min);
    starmeasure::SetPlotScale(*Pic2, r.xMin, r.y2Max, right, r.y2Min);
    GetFontMetrics(dArray, sngLabelLength, sngLabelWidth, sngLabelHeight);

    // Upper box: the estimates.
    const int32_t black = PlotColor(1), blue = PlotColor(2);
    Pic1->SetForeColor(black);
    Pic1->SetFillColor(black);
    const int32_t s1 =
        focuscore::LabelStep(r.y1Max - r.y1Min, 1.5, sngLabelHeight, Pic1->ScaleHeight());
    DrawGrid(*Pic1, r.y1Min, r.y1Max, s1, sngLabelWidth, r.xMax);
    // The marker radius is 1/120 of the x range, e.g. 0.1 for a range of 12.
    const double radius = (r.xMax - r.xMin) / 120;
    auto marker = [&](vb::VbPictureBox& box, int32_t i, double y, bool joinPrevious, double prevY) {
        // Sample i sits one unit right of sample i-1, starting 0.5 past the label column, so x - 1
        // is the previous marker.
        const double x = 0.5 + sngLabelWidth + (i - 1);
        box.SetForeColor(blue);
        box.SetFillColor(blue);
        box.SetFillStyle(vb::vbFSSolid);
        box.Circle(x, y, radius, blue);
        if (joinPrevious) box.Line(x - 1, prevY, x, y, blue);
    };
    for (int32_t i = 1; i <= n; ++i)
        marker(*Pic1, i, Tiny0(dArray.At(i).estimate), i > 1,
               i > 1 ? Tiny0(dArray.At(i - 1).estimate) : 0);
    // With a single sample the lower box stays blank and lblPlot keeps its previous caption.
    if (n == 1) return;

    // Lower box: the running means from the second sample on.
    Pic2->SetForeColor(black);
    Pic2->SetFillColor(black);
    // The lower box's label step uses the first estimate's text height in Pic2's scale, with a
    // factor of 1.25 instead of the upper box's 1.5.
    const double h = TextHeight(*Pic2, Text(dArray.At(1).estimate));
    const int32_t s2 =
        focuscore::LabelStep(r.y2Max - r.y2Min, 1.25, std::fabs(h), Pic2->ScaleHeight());
    DrawGrid(*Pic2, r.y2Min, r.y2Max, s2, sngLabelWidth, r.xMax);
    lblPlot->SetCaption(QString::fromStdString(
        focuscore::FocusPlotCaption(dArray.At(n).mean, tolerance, intConvergenceSamples)));
    // Means start at sample 2 and are joined from sample 3 on, so no line reaches back to the
    // empty first slot.
    for (int32_t i = 2; i <= n; ++i)
        marker(*Pic2, i, Tiny0(dArray.At(i).mean), i > 2, i > 2 ? Tiny0(dArray.At(i - 1).mean) : 0);
}
