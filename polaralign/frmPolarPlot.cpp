/*
 * Builds the "Polar Plot" window and keeps its place and blinking state. The constructor lays out
 * every control in twips: two frames of value rows, a square picture box and two caption lines. It
 * also wires Timer1 to Timer1_Timer. InitializeComponent then sets the captions, empties the boxes
 * and resets the picture. Form_Load takes the stored place, or a place beside the loaded main
 * window when none was ever stored, and keeps it on screen. Form_Unload stores the place again
 * unless the window is minimized, and stops the timer.
 */
#include "polaralign/frmPolarPlot.h"

#include <algorithm>

#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"

namespace brindlecourt {

namespace {
// Layout, twips. The client area (a little wider than first designed, so that the rows'
// texts fit), the two frames of value rows, the square plot below them
// and the two caption lines at the bottom.
constexpr double kClientWidth = 4740, kClientHeight = 6675;
constexpr double kFrameLeft = 90, kFrameWidth = 4560, kFrameHeight = 1020;
constexpr double kFrame1Top = 60, kFrame2Top = 1140;
constexpr double kPlotTop = 2250, kPlotSize = 3855;
constexpr double kRowTop = 270, kRowStep = 360, kRowHeight = 300;
constexpr double kCaptionLeft = 90, kCaptionWidth = 1260;
constexpr double kBoxLeft = 1350, kBoxWidth = 720;
constexpr double kUnitLeft = 2110, kUnitWidth = 680;
constexpr double kSuffixLeft = 2790;
// The window's text, small enough for its rows.
constexpr int kPointSize = 8;
// The out-of-view rows: below the bottom of their frame, or of the client area.
constexpr double kHiddenRowTop = kFrameHeight + 120;
constexpr double kHiddenLabelTop = kClientHeight + 240;

// Rows are a fixed step apart inside their frame, e.g. row 1 starts at 270 + 1 * 360 = 630 twips.
double RowTop(int row) {
    return kRowTop + row * kRowStep;
}

// A step of the unload that may fail on its own; the window closes all the same.
template <typename F>
void Quietly(F&& body) {
    try {
        body();
    } catch (const vb::VbError&) {
    }
}
// The gap between the main window and the plot window beside it, twips.
constexpr double kBesideGap = 120;

}  // namespace

// Worked example: work area left 0, width 10000; main window Left 1000, Width 5000; this window
// 4800 wide. The right side gives x = 1000 + 5000 + 120 = 6120, but 6120 + 4800 passes 10000. The
// left side gives 1000 - 120 - 4800 = -3920, which is left of the area. So x = max(0, 10000 -
// 4800) = 5200.
void frmPolarPlot::PlaceBesideMainWindow(int32_t& top, int32_t& left) const {
    const vb::VbForm* main = vb::Forms::Find("frmMain");
    // Without a loaded main window, top and left keep the values the caller passed in.
    if (!main || !main->IsLoaded()) return;
    const win::WorkArea area = win::WorkAreaTwips();
    // To the right of the main window, else to its left; on a screen too narrow for either,
    // at the screen's right edge, over the main window's right part but never over the run
    // buttons at its left.
    const double right = area.left + area.width;
    double x = main->Left() + main->Width() + kBesideGap;
    if (x + Width() > right) x = main->Left() - kBesideGap - Width();
    if (x < area.left) x = std::max(area.left, right - Width());
    // The top is always the main window's top; only the horizontal place is chosen.
    top = vb::CLng(main->Top());
    left = vb::CLng(x);
}

// Only builds and places the controls. Captions, colours and empty boxes come from
// InitializeComponent.
frmPolarPlot::frmPolarPlot() : vb::VbForm("frmPolarPlot") {
    vb::MoveTwips(this, 0, 0, kClientWidth, kClientHeight);
    QFont small = font();
    small.setPointSize(kPointSize);
    setFont(small);

    Frame1 = vb::PlaceTwips(new vb::VbFrame(this, "Frame1", "Position of Telescope RA Drive Axis"),
                            this, kFrameLeft, kFrame1Top, kFrameWidth, kFrameHeight);
    // A caption, a box, a unit (when named) and a suffix on one row of a frame.
    auto row = [this](QWidget* frame, double top, vb::VbLabel*& caption, const char* captionName,
                      vb::VbTextBox*& box, const char* boxName, vb::VbLabel** unit,
                      const char* unitName, vb::VbLabel*& suffix, const char* suffixName) {
        // The caption, unit and suffix start 30 twips lower and are 30 twips shorter than the box,
        // so all end at the same bottom, top + 300.
        caption = vb::PlaceTwips(new vb::VbLabel(this, captionName), frame, kCaptionLeft, top + 30,
                                 kCaptionWidth, kRowHeight - 30);
        box = vb::PlaceTwips(new vb::VbTextBox(this, boxName), frame, kBoxLeft, top, kBoxWidth,
                             kRowHeight);
        // With no unit label, the suffix moves into the unit's column. Either way it stretches to
        // the client area's right edge.
        double suffixLeft = kUnitLeft;
        if (unit) {
            *unit = vb::PlaceTwips(new vb::VbLabel(this, unitName), frame, kUnitLeft, top + 30,
                                   kUnitWidth, kRowHeight - 30);
            suffixLeft = kSuffixLeft;
        }
        suffix = vb::PlaceTwips(new vb::VbLabel(this, suffixName), frame, suffixLeft, top + 30,
                                kClientWidth - suffixLeft, kRowHeight - 30);
    };
    row(Frame1, RowTop(0), Label1, "Label1", txtErrorMagnitude, "txtErrorMagnitude", &lblDec_Unit,
        "lblDec_Unit", lblDec_Error, "lblDec_Error");
    row(Frame1, RowTop(1), Label2, "Label2", txtErrorAngle, "txtErrorAngle", &lblRA_Unit,
        "lblRA_Unit", lblRA_Error, "lblRA_Error");
    // kHiddenRowTop is 1020 + 120 = 1140 twips, below the frame's 1020-twip height. The frame
    // clips these two rows, yet their boxes still exist to be written.
    row(Frame1, kHiddenRowTop, Label8, "Label8", txtPositionEastWest, "txtPositionEastWest",
        nullptr, nullptr, Label6, "Label6");
    row(Frame1, kHiddenRowTop + kRowStep, Label9, "Label9", txtPositionUpDown, "txtPositionUpDown",
        nullptr, nullptr, Label7, "Label7");

    Frame2 = vb::PlaceTwips(new vb::VbFrame(this, "Frame2", "Telescope Alignment Error"), this,
                            kFrameLeft, kFrame2Top, kFrameWidth, kFrameHeight);
    row(Frame2, RowTop(0), Label12, "Label12", txtAltitudeError, "txtAltitudeError",
        &lblElevation_Unit, "lblElevation_Unit", lblElevation_Error, "lblElevation_Error");
    row(Frame2, RowTop(1), Label13, "Label13", txtAzimuthError, "txtAzimuthError", &lblAzimuth_Unit,
        "lblAzimuth_Unit", lblAzimuth_Error, "lblAzimuth_Error");
    // These offset boxes sit in Frame2's clipped region, below its visible rows, and have no
    // caption or unit of their own there.
    txtOffsetRA = vb::PlaceTwips(new vb::VbTextBox(this, "txtOffsetRA"), Frame2, kBoxLeft,
                                 kHiddenRowTop, kBoxWidth, kRowHeight);
    txtOffsetDec = vb::PlaceTwips(new vb::VbTextBox(this, "txtOffsetDec"), Frame2, kBoxLeft,
                                  kHiddenRowTop + kRowStep, kBoxWidth, kRowHeight);
    // kHiddenLabelTop is 6675 + 240 = 6915 twips, below the client area's bottom, so these
    // captions are out of view.
    Label10 = vb::PlaceTwips(new vb::VbLabel(this, "Label10"), this, kCaptionLeft, kHiddenLabelTop,
                             kCaptionWidth, kRowHeight);
    Label11 = vb::PlaceTwips(new vb::VbLabel(this, "Label11"), this, kCaptionLeft,
                             kHiddenLabelTop + kRowStep, kCaptionWidth, kRowHeight);

    // Centred horizontally: (4740 - 3855) / 2 = 442.5 twips from the left.
    picPolarPlot = vb::PlaceTwips(new vb::VbPictureBox(this, "picPolarPlot"), this,
                                  (kClientWidth - kPlotSize) / 2, kPlotTop, kPlotSize, kPlotSize);
    // The two caption lines start at 2250 + 3855 + 45 = 6150 and 6405 twips. The lower one ends at
    // 6660, within the 6675-twip client area.
    Label5 = vb::PlaceTwips(new vb::VbLabel(this, "Label5"), this, kFrameLeft,
                            kPlotTop + kPlotSize + 45, kFrameWidth, 255);
    Label16 = vb::PlaceTwips(new vb::VbLabel(this, "Label16"), this, kFrameLeft,
                             kPlotTop + kPlotSize + 300, kFrameWidth, 255);
    for (vb::VbLabel* caption : {Label5, Label16}) caption->setAlignment(Qt::AlignHCenter);

    // Created disabled. Form_Load and InitializeComponent also leave it off, and nothing here
    // enables it.
    Timer1 = new vb::VbTimer(this, "Timer1", kBlinkMs, false);
    Timer1->OnTimer([this] { Timer1_Timer(); });
}

void frmPolarPlot::InitializeComponent() {
    setWindowTitle("Polar Plot");
    const struct {
        vb::VbLabel* label;
        const char* caption;
    } captions[] = {
        {Label1, "Dec Error"},
        {lblDec_Unit, "degrees"},
        {lblDec_Error, " from pole"},
        {Label2, "RA Error"},
        {lblRA_Unit, "degrees"},
        {lblRA_Error, " CW from Up"},
        {Label12, "Elevation Error"},
        {lblElevation_Unit, "degrees "},
        {lblElevation_Error, "Up from pole"},
        {Label13, "Azimuth Error"},
        {lblAzimuth_Unit, "degrees"},
        {lblAzimuth_Error, "Right of pole"},
        {Label8, "X Error"},
        {Label6, "degrees East of pole"},
        {Label9, "Y Error"},
        {Label7, "degrees Up from pole"},
        {Label10, "RA Offset"},
        {Label11, "Dec Offset"},
        {Label5, "Refracted Equatorial Pole Region viewed facing Pole"},
        {Label16, "Green Circle Marks Telescope RA Drive Axis Position"},
    };
    // Every label in the table is made visible, including the out-of-view ones; their position,
    // not their visibility, keeps them hidden.
    for (const auto& c : captions) {
        c.label->SetCaption(c.caption);
        c.label->SetForeColor(vb::vbWindowText);
        c.label->SetVisible(true);
    }
    for (vb::VbTextBox* box :
         {txtErrorMagnitude, txtErrorAngle, txtPositionEastWest, txtPositionUpDown,
          txtAltitudeError, txtAzimuthError, txtOffsetRA, txtOffsetDec})
        box->SetText("");
    // A white background with transparent fill, and reset scaling with a cleared surface, give the
    // plot drawing a blank start.
    picPolarPlot->SetBackColor(vb::vbWhite);
    picPolarPlot->SetFillStyle(vb::vbFSTransparent);
    picPolarPlot->ScaleReset();
    picPolarPlot->Cls();
    Timer1->SetInterval(kBlinkMs);
    Timer1->SetEnabled(false);
}

void frmPolarPlot::Form_Load() {
    // Never placed by the user: beside the main window, not over its run buttons.
    const bool placed = !GetRegSetting(kSectionMain, keys::PolarPlotTop.name, "").isEmpty() ||
                        !GetRegSetting(kSectionMain, keys::PolarPlotLeft.name, "").isEmpty();
    int32_t top = StoredWindowPlace(keys::PolarPlotTop);
    int32_t left = StoredWindowPlace(keys::PolarPlotLeft);
    // The stored place is read first, so it remains in use when the main window is not loaded.
    if (!placed) PlaceBesideMainWindow(top, left);
    KeepFormOnScreen(*this, top, left);
    Timer1->SetInterval(kBlinkMs);
    Timer1->SetEnabled(false);
}

void frmPolarPlot::Form_Unload(int& cancel) {
    (void)cancel;
    Quietly([this] {
        // A minimized window's coordinates are never stored, so the last normal place is kept.
        if (isMinimized()) return;
        SaveMainSetting(keys::PolarPlotTop.name, static_cast<double>(vb::RoundHalfEven(Top())));
        SaveMainSetting(keys::PolarPlotLeft.name, static_cast<double>(vb::RoundHalfEven(Left())));
    });
    Quietly([this] { Timer1->SetEnabled(false); });
}

void frmPolarPlot::Timer1_Timer() {
    // The elevation unit's visibility decides the new state for all four units, so they end up in
    // step even if they differed before. For example, if it is visible, all four are hidden.
    const bool show = !lblElevation_Unit->Visible();
    for (vb::VbLabel* unit : {lblDec_Unit, lblRA_Unit, lblElevation_Unit, lblAzimuth_Unit})
        unit->SetVisible(show);
}

}  // namespace brindlecourt
