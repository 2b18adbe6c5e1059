/*
 * A window that draws a histogram of the run's best-focus estimates into one picture box, scaled
 * with the window. Draw turns row 2 of the sample table into bins through starmeasure's
 * MakeHistogram, keeps a count-axis top in intMaxCount across calls, sets the scale twice so label
 * sizes are measured in plot units, then prints count labels, hatched bars, axes and bin labels.
 * Form_Load records the size and font that Form_Resize scales the font from, and boolLoaded keeps
 * resizes during loading from replotting. The display setting is saved on each click, the on-top
 * setting at unload.
 */
#include "focus/frmFocusHistogram.h"

#include <cmath>

#include "common/ProgramServices.h"
#include "common/Resize.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
#include "focus/FocusPlotHelpers.h"
#include "focus/FocusState.h"
#include "focus/core/FocusPlotMath.h"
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

// Design size in twips, as MoveTwips takes it.
constexpr double kDesignWidth = 4800, kDesignHeight = 3600;
constexpr float kDesignFontSize = 8;

// The sample table's estimates as the histogram procedure reads them (row 2, columns 1..n).
vb::Array2D<double> EstimateRows(const focuscore::FocusRunTable& table) {
    // Rows 0 to 4 and columns 0 to n are made, but only row 2 of columns 1 to n is filled.
    vb::Array2D<double> rows(0, 4, 0, table.Columns());
    for (int32_t k = 1; k <= table.Columns(); ++k) rows(2, k) = table.At(k).estimate;
    return rows;
}

}  // namespace

frmFocusHistogram::frmFocusHistogram() : vb::VbForm("frmFocusHistogram") {
    vb::MoveTwips(this, 0, 0, kDesignWidth, kDesignHeight);
    mnuSet = new vb::VbMenu(this, "mnuSet", "Set");
    mnuSetOnTop = new vb::VbMenu(this, "mnuSetOnTop", "On-Top", mnuSet);
    mnuDisplayHistogram = new vb::VbMenu(this, "mnuDisplayHistogram", "Auto Display", mnuSet);
    picPlot = new vb::VbPictureBox(this, "picPlot");
    vb::MoveTwips(picPlot, 0, 0, kDesignWidth, kDesignHeight);
    FitMenuBar();
    mnuDisplayHistogram->OnClick([this] { mnuDisplayHistogram_Click(); });
    mnuSetOnTop->OnClick([this] { mnuSetOnTop_Click(); });
}

void frmFocusHistogram::InitializeComponent() {
    setWindowTitle("Focus Histogram");
    mnuSetOnTop->SetChecked(false);
    mnuDisplayHistogram->SetChecked(false);
    SetFormOnTop(*this, false);
}

float frmFocusHistogram::FontSize() const {
    return static_cast<float>(picPlot->font().pointSizeF());
}

void frmFocusHistogram::GetRawFormDims() {
    // The baseline Form_Resize divides by when it scales the font.
    sngRawHeight = static_cast<float>(Height());
    sngRawWidth = static_cast<float>(Width());
    sngRawFontSize = FontSize();
}

void frmFocusHistogram::Form_Load() {
    // Kept false while loading so the resizes below do not replot; Form_Resize checks it.
    boolLoaded = false;
    Attempt([&] { ResizeForm(*this); });
    QFont f = picPlot->font();
    f.setPointSizeF(kDesignFontSize);
    picPlot->setFont(f);
    GetRawFormDims();
    PlaceAtStoredPosition(*this, "MyFocusHistogramTop", "MyFocusHistogramLeft",
                          "MyFocusHistogramHeight", "MyFocusHistogramWidth");
    if (SettingTrue("ShowFocusHistogram")) mnuDisplayHistogram->SetChecked(true);
    if (SettingTrue("FocusHistogramOnTop")) ToggleAlwaysOnTop(*this);
    Attempt([&] { ResizeForm(*this); });
    boolLoaded = true;
}

void frmFocusHistogram::Form_Activate() {
    boolLoaded = true;
}

void frmFocusHistogram::Form_Resize() {
    try {
        if (isMinimized()) return;
        // A window below the minimum is grown back to it in place.
        if (Height() < kMinHeight || Width() < kMinWidth)
            Move(Left(), Top(), std::max(Width(), kMinWidth), std::max(Height(), kMinHeight));
        vb::MoveTwips(picPlot, 0, 0, ScaleWidth(), ScaleHeight());
        if (sngRawHeight > 0 && sngRawWidth > 0) {
            // The font follows the smaller size ratio, at least 1 pt: raw 8 pt and a window twice
            // as high and 1.5 times as wide give 12 pt.
            const double ratio = std::min(Height() / sngRawHeight, Width() / sngRawWidth);
            QFont f = picPlot->font();
            f.setPointSizeF(std::max(1.0, sngRawFontSize * ratio));
            picPlot->setFont(f);
        }
        PauseWithDoEvents();
        // Replots only after loading and with at least one sample.
        if (boolLoaded && FocusRunData.Columns() >= 1) FocusHistogramPlot(FocusRunData);
    } catch (const vb::VbError&) {
        // a failed resize ends quietly
    }
}

void frmFocusHistogram::Form_Unload(int& cancel) {
    (void)cancel;
    Services().SaveProfileValue("FocusHistogramOnTop", mnuSetOnTop->Checked() ? "True" : "False");
}

void frmFocusHistogram::mnuDisplayHistogram_Click() {
    const bool on = !mnuDisplayHistogram->Checked();
    mnuDisplayHistogram->SetChecked(on);
    // Keeps the main window's matching menu item in step when it is found.
    if (auto* m = vb::FindControl<vb::VbMenu>(vb::Forms::Find("frmMain"), "mnuShowFocusHistogram"))
        m->SetChecked(on);
    Services().SaveProfileValue("ShowFocusHistogram", on ? "True" : "False");
}

void frmFocusHistogram::mnuSetOnTop_Click() {
    ToggleAlwaysOnTop(*this);
}

void frmFocusHistogram::GetTextMetrics(const vb::Array2D<double>& bins, float& pTxtWd,
                                       float& pTxtHt, float& lTxtWd) {
    // Starting far below any measure lets the first bin set all three; with no bins they stay at
    // -1000000. lTxtWd counts characters, not width.
    pTxtWd = pTxtHt = lTxtWd = -1000000;
    for (int32_t j = 1; j <= bins.UBound(2); ++j) {
        const QString text = QString::fromStdString(vb::NumberText(bins(2, j)));
        const double w = TextWidth(*picPlot, text);
        if (w > pTxtWd) pTxtWd = static_cast<float>(w);
        if (text.size() > lTxtWd) lTxtWd = static_cast<float>(text.size());
        const double h = std::fabs(TextHeight(*picPlot, text));
        if (h > pTxtHt) pTxtHt = static_cast<float>(h);
    }
}

void frmFocusHistogram::FocusHistogramPlot(const focuscore::FocusRunTable& fArray) {
    try {
        Draw(fArray);
    } catch (const vb::VbError&) {
        strErrorMessage =
            "Error in Histogram plot" + QString(vb::kCrLf) + "frmFocusHistogram sub PlotData";
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Services().AddToLog(strErrorMessage);
    }
}

void frmFocusHistogram::Draw(const focuscore::FocusRunTable& fArray) {
    // The drawing surface takes the window's own background (the text colour at night).
    const int32_t back = boolNightVision ? vb::vbWindowText : vb::vbButtonFace;
    if (picPlot->BackColor() != back) picPlot->SetBackColor(back);
    picPlot->Cls();
    // The box is cleared before this, so a minimized window is left empty.
    if (isMinimized()) return;
    const int32_t n = fArray.Columns();
    if (n < 1) return;
    const vb::Array2D<double> rows = EstimateRows(fArray);
    double smallest = 0, largest = 0;
    // Only row 2 is read; M, one past the largest estimate, bounds the baseline's length below.
    starmeasure::GetMinMax(rows, 2, smallest, largest);
    const double M = largest + 1;
    vb::Array2D<double> bins;
    int32_t largestCount = 0;
    double binWidth = 0;
    starmeasure::MakeHistogram(rows, bins, largestCount, binWidth);
    // intMaxCount persists between calls: it restarts at the run's first sample and otherwise only
    // grows.
    intMaxCount = static_cast<int16_t>(focuscore::NextMaxCount(intMaxCount, n, largestCount));

    // Scale: bins across, counts upwards, with room for two label rows below the bars. The
    // labels are measured before the scale is set, so the first plot has its margin too.
    const int32_t m = bins.UBound(2);
    // A first scale, so the label sizes are measured in plot units.
    starmeasure::SetPlotScale(*picPlot, 0, static_cast<float>(intMaxCount),
                              static_cast<float>(m + 1), 0);
    GetTextMetrics(bins, sngLabelWidth, sngLabelHeight, sngLabelLength);
    // Example: label height 0.5, intMaxCount 10 and scale height 10 give 0.75, which rounds to t =
    // 1.
    const int32_t t =
        vb::CLng(sngLabelHeight * 1.5 * intMaxCount / std::fabs(picPlot->ScaleHeight()));
    // The top leaves room for the label rows below the bars and the highest count label.
    const double top = std::max<double>(4 * t + intMaxCount, intMaxCount + 3 * sngLabelHeight + 2);
    starmeasure::SetPlotScale(*picPlot, 0, static_cast<float>(top), static_cast<float>(m + 1), 0);
    // The first draw replaces the height Form_Load recorded, once per window instance.
    if (!boolRawHeightTaken) {
        sngRawHeight = static_cast<float>(Height());
        boolRawHeightTaken = true;
    }
    // Measured again under the final scale, which W and H below rely on.
    GetTextMetrics(bins, sngLabelWidth, sngLabelHeight, sngLabelLength);
    // W and H shift bars, axes and labels right and up by two label widths and two label heights.
    const double W = 2.0 * sngLabelWidth, H = 2.0 * sngLabelHeight;

    // Count labels.
    const int32_t black = PlotColor(1), blue = PlotColor(2);
    picPlot->SetForeColor(black);
    picPlot->SetFillColor(black);
    picPlot->SetFillStyle(vb::vbFSSolid);
    const int32_t s =
        focuscore::LabelStep(intMaxCount, 1.5, sngLabelHeight, picPlot->ScaleHeight());
    // Labels run from 0 to one past intMaxCount in steps of s, each lifted by H plus half a label
    // height.
    for (int32_t k = 0; k <= intMaxCount + 1; k += s)
        PrintAt(*picPlot, 0, k + H + sngLabelHeight / 2.0,
                QString::fromStdString(focuscore::CountLabel(k)));
    // Bars, hatched.
    picPlot->SetForeColor(blue);
    picPlot->SetFillColor(blue);
    picPlot->SetFillStyle(vb::vbDownwardDiagonal);
    for (int32_t j = 1; j <= m; ++j)
        picPlot->BoxLine(j - 1 + W, H, j + W, H + bins(2, j), blue, false);
    picPlot->SetFillStyle(vb::vbFSSolid);
    // Axes; the baseline is cut at the right edge.
    picPlot->SetForeColor(black);
    picPlot->Line(W, H, std::min(W + M, picPlot->ScaleLeft() + picPlot->ScaleWidth()), H, black);
    picPlot->Line(W, H, W, intMaxCount + H + 2, black);
    // Bin labels, alternating between two rows.
    for (int32_t j = 1; j <= m; ++j)
        PrintAt(*picPlot, j - 1 + W, (j % 2 == 1) ? H : H / 2,
                QString::fromStdString(vb::NumberText(bins(1, j))).trimmed());
}
