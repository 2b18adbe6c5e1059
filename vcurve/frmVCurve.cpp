/*
 * Builds the V-curve window's controls and lays them out in twips, then resets them to their
 * design state. The plot sits top left, the position-control frame to its right, the fit-lines
 * frame below the plot, and the run buttons below the position frame. The constructor creates the
 * controls through the three Build helpers, places the buttons, calls ConnectHandlers once every
 * control exists, and sizes the window around everything. The two hidden frames share the
 * fit-lines frame's rectangle. InitializeComponent sets captions, visibility, text, enabling and
 * locks back to the design state while boolControlsReady is held false.
 */
#include "vcurve/frmVCurve.h"

#include "common/modNightVision.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"

namespace {
// Layout, twips.
constexpr double kMargin = 120, kRowHeight = 315, kRowStep = 360, kFirstRow = 300;
constexpr double kPlotWidth = 6000, kPlotHeight = 4200;
// kFrameLeft works out to 120 + 6000 + 120 = 6240, so the position frame starts one margin to the
// right of the plot.
constexpr double kFrameLeft = kMargin + kPlotWidth + kMargin, kFrameWidth = 3495;
constexpr double kLabelWidth = 1335, kBoxLeft = 1575, kBoxWidth = 1215;
// kLowerTop is 120 + 4200 + 120 = 4440, one margin below the plot; the fit lines, hidden frames
// and buttons all start from it.
constexpr double kLowerTop = kMargin + kPlotHeight + kMargin, kLowerHeight = 1215;
constexpr double kButtonWidth = 1095, kButtonHeight = 435, kButtonStep = 1215;

// Rows are 360 apart and 315 high, leaving a 45-twip gap. For example, row 9 starts at 300 + 9 ×
// 360 = 3540 and ends at 3855, inside the 4200-high frame.
double RowTop(int row) {
    return kFirstRow + row * kRowStep;
}

// A caption on the left of a row of a group.
void RowCaption(vb::VbForm* form, QWidget* group, const QString& name, const QString& caption,
                int row) {
    // The label pointer is not kept, so the window can reach the caption only through its name.
    vb::PlaceTwips(new vb::VbLabel(form, name, caption), group, kMargin, RowTop(row), kLabelWidth,
                   kRowHeight);
}

// The box starts at 1575, which is 120 past the caption's right edge (120 + 1335 = 1455). The
// pointer is returned so the caller can keep the box in its field.
vb::VbTextBox* RowBox(vb::VbForm* form, QWidget* group, const QString& name, const QString& toolTip,
                      int row) {
    auto* box = vb::PlaceTwips(new vb::VbTextBox(form, name), group, kBoxLeft, RowTop(row),
                               kBoxWidth, kRowHeight);
    box->setToolTip(toolTip);
    return box;
}
}  // namespace

frmVCurve::frmVCurve() : vb::VbForm("frmVCurve") {
    cmdExit = new vb::VbCommandButton(this, "cmdExit", "Exit");
    cmdProfile = new vb::VbCommandButton(this, "cmdProfile", "Profile");
    cmdPause = new vb::VbCommandButton(this, "cmdPause", "Pause");
    // BuildFitLines also creates cmdSaveProfileData, so it has to run before that button is moved
    // below.
    BuildFitLines();
    picVCurve = new vb::VbPictureBox(this, "picVCurve");
    vb::MoveTwips(picVCurve, kMargin, kMargin, kPlotWidth, kPlotHeight);
    picVCurve->setToolTip("Vcurve display");
    txtVCurveAlert = new vb::VbTextBox(this, "txtVCurveAlert");
    // The alert box lies over the plot's top-left corner; InitializeComponent hides it.
    vb::MoveTwips(txtVCurveAlert, kMargin, kMargin, 2000, kRowHeight);
    cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");
    BuildPositionControl();
    cmdStartVSequence = new vb::VbCommandButton(this, "cmdStartVSequence", "Run");
    // The hidden frames are built last and take the same rectangle as fraFitLines.
    BuildHiddenFrames();

    // The buttons beside the fit lines: Run, Stop, Pause; Profile below, and the two hidden
    // buttons the program presses.
    const double left = kFrameLeft;
    // row1 is 4440 + 60 = 4500 and row2 is 4500 + 435 + 120 = 5055. The three columns sit at 6240,
    // 7455 and 8670, and the lowest buttons end at 5490.
    const double row1 = kLowerTop + 60, row2 = row1 + kButtonHeight + 120;
    vb::MoveTwips(cmdStartVSequence, left, row1, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdStop, left + kButtonStep, row1, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdPause, left + 2 * kButtonStep, row1, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdProfile, left, row2, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdSaveProfileData, left + kButtonStep, row2, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdExit, left + 2 * kButtonStep, row2, kButtonWidth, kButtonHeight);
    cmdSaveProfileData->setToolTip("Save line fit to Profile database");
    // Runs only after every control field is set, including those made in the Build helpers.
    ConnectHandlers();
    // The window is (6240 + 3495 + 120) × (4440 + 1215 + 120) = 9855 × 5775 twips.
    vb::MoveTwips(this, 0, 0, kFrameLeft + kFrameWidth + kMargin,
                  kLowerTop + kLowerHeight + kMargin);
}

void frmVCurve::BuildFitLines() {
    fraFitLines = new vb::VbFrame(this, "fraFitLines", "Fit Lines");
    vb::MoveTwips(fraFitLines, kMargin, kLowerTop, kPlotWidth, kLowerHeight);
    // Three data columns in the frame; the Left and Right captions use the margin column at 120.
    const double col1 = 840, col2 = 2280, col3 = 4080, width = 1335;
    const double head = 240, top1 = 540, top2 = 855;
    vb::PlaceTwips(new vb::VbLabel(this, "lblSlope", "Slope"), fraFitLines, col1, head, width, 255);
    vb::PlaceTwips(new vb::VbLabel(this, "lblPositionIntercept", "Position Intercept"), fraFitLines,
                   col2, head, width + 300, 255);
    vb::PlaceTwips(new vb::VbLabel(this, "lblDifference", "Difference"), fraFitLines, col3, head,
                   width, 255);
    vb::PlaceTwips(new vb::VbLabel(this, "lblLeft", "Left"), fraFitLines, kMargin, top1, 615, 255);
    vb::PlaceTwips(new vb::VbLabel(this, "lblRight", "Right"), fraFitLines, kMargin, top2, 615,
                   255);
    // Each box starts 30 above its row caption's top and is 285 high against the caption's 255.
    txtLeftSlope = vb::PlaceTwips(new vb::VbTextBox(this, "txtLeftSlope"), fraFitLines, col1,
                                  top1 - 30, width, 285);
    txtRightSlope = vb::PlaceTwips(new vb::VbTextBox(this, "txtRightSlope"), fraFitLines, col1,
                                   top2 - 30, width, 285);
    txtLeftPositionIntercept = vb::PlaceTwips(new vb::VbTextBox(this, "txtLeftPositionIntercept"),
                                              fraFitLines, col2, top1 - 30, width, 285);
    txtRightPositionIntercept = vb::PlaceTwips(new vb::VbTextBox(this, "txtRightPositionIntercept"),
                                               fraFitLines, col2, top2 - 30, width, 285);
    // The difference box takes only the Left row of the third column; the Right row there stays
    // empty.
    txtPosIntDifference = vb::PlaceTwips(new vb::VbTextBox(this, "txtPosIntDifference"),
                                         fraFitLines, col3, top1 - 30, width, 285);
    txtPosIntDifference->setToolTip("Position Intercept Difference (steps)");
    txtRightPositionIntercept->setToolTip("System right position intercept");
    txtLeftPositionIntercept->setToolTip("System left position intercept");
    txtLeftSlope->setToolTip("System left slope line fit");
    // The button is made here without a place in the frame; the constructor moves it into the
    // button block.
    cmdSaveProfileData = new vb::VbCommandButton(this, "cmdSaveProfileData", "Save");
}

// Ten rows, 0 to 9. Row 2 holds the two option buttons instead of a caption and a box.
void frmVCurve::BuildPositionControl() {
    FrameVcurve = new vb::VbFrame(this, "FrameVcurve", "Vcurve Position Control");
    vb::MoveTwips(FrameVcurve, kFrameLeft, kMargin, kFrameWidth, kPlotHeight);
    QWidget* g = FrameVcurve;
    RowCaption(this, g, "lblCenter", "Center", 0);
    txtCenter = RowBox(this, g, "txtCenter", "Vcurve center (focus position)", 0);
    RowCaption(this, g, "lblHalfWidth", "Half Width", 1);
    txtHalfWidth = RowBox(this, g, "txtHalfWidth", "Vcurve display half width range (steps)", 1);
    optCenterNHalfWidth =
        vb::PlaceTwips(new vb::VbOptionButton(this, "optCenterNHalfWidth", " Half Width"), g,
                       kMargin, RowTop(2), 1455, kRowHeight);
    // The second option starts at 120 + 1575 = 1695, the same offset as the row boxes.
    optEndPoints = vb::PlaceTwips(new vb::VbOptionButton(this, "optEndPoints", "End Points"), g,
                                  kMargin + 1575, RowTop(2), 1455, kRowHeight);
    RowCaption(this, g, "lblInitial", "Initial", 3);
    txtInitialFocusPosition =
        RowBox(this, g, "txtInitialFocusPosition", "Inital focus position", 3);
    RowCaption(this, g, "lblFinal", "Final", 4);
    txtFinalFocusPosition = RowBox(this, g, "txtFinalFocusPosition", "Final focus position", 4);
    RowCaption(this, g, "lblIncrement", "Step Incr.", 5);
    txtIncrement = RowBox(this, g, "txtIncrement", "Vcurve step size", 5);
    RowCaption(this, g, "lblNumSteps", "Steps ", 6);
    txtNumSteps = RowBox(this, g, "txtNumSteps", "Vcurve total number of RoboFocus steps", 6);
    RowCaption(this, g, "lblImages_Step", "Images /step", 7);
    // The Images/step and Repeat boxes get empty tooltips.
    txtImages_Step = RowBox(this, g, "txtImages_Step", "", 7);
    RowCaption(this, g, "lblRepeatCount", "Repeat", 8);
    txtRepeatCount = RowBox(this, g, "txtRepeatCount", "", 8);
    RowCaption(this, g, "lblFrameWidth", "Frame Width ", 9);
    txtFrameWidth = RowBox(this, g, "txtFrameWidth", "Sub-frame width", 9);
}

void frmVCurve::BuildHiddenFrames() {
    Frame1 = new vb::VbFrame(this, "Frame1", "Residuals");
    // This frame and fraFitLineLimits below share fraFitLines' rectangle; InitializeComponent
    // keeps both hidden.
    vb::MoveTwips(Frame1, kMargin, kLowerTop, kPlotWidth, kLowerHeight);
    Frame1->setToolTip("Lock Left & Right");
    cmdResiduals = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdResiduals", "Residuals"),
                                  Frame1, kMargin, 240, kButtonWidth, 375);
    cmdAutoResiduals = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdAutoResiduals", "Auto"),
                                      Frame1, kMargin, 660, kButtonWidth, 375);
    vb::PlaceTwips(new vb::VbLabel(this, "lblFocus", "Focus "), Frame1, 1335, 270, 615, 255);
    txtFocusPosition =
        vb::PlaceTwips(new vb::VbTextBox(this, "txtFocusPosition"), Frame1, 1950, 240, 975, 285);
    txtFocusPosition->setToolTip("Focus position estimate based on Vcurve data");
    vb::PlaceTwips(new vb::VbLabel(this, "lblLowLimit", "Low Limit"), Frame1, 3045, 270, 855, 255);
    txtHFDLowLimit =
        vb::PlaceTwips(new vb::VbTextBox(this, "txtHFDLowLimit"), Frame1, 3900, 240, 735, 285);
    vb::PlaceTwips(new vb::VbLabel(this, "lblResidualLimit", "Residual Limit"), Frame1, 3045, 690,
                   1095, 255);
    txtResidHFRLimit_L =
        vb::PlaceTwips(new vb::VbTextBox(this, "txtResidHFRLimit_L"), Frame1, 4140, 660, 615, 285);
    txtResidHFRLimit_R =
        vb::PlaceTwips(new vb::VbTextBox(this, "txtResidHFRLimit_R"), Frame1, 4800, 660, 615, 285);
    chkResidualsLock = vb::PlaceTwips(new vb::VbCheckBox(this, "chkResidualsLock", "Lock"), Frame1,
                                      4800, 240, 855, 285);

    fraFitLineLimits = new vb::VbFrame(this, "fraFitLineLimits", "Fit Line HFD Limits");
    vb::MoveTwips(fraFitLineLimits, kMargin, kLowerTop, kPlotWidth, kLowerHeight);
    vb::PlaceTwips(new vb::VbLabel(this, "lblLowHFD", "Low"), fraFitLineLimits, kMargin, 300, 495,
                   255);
    txtLowHFDLimit = vb::PlaceTwips(new vb::VbTextBox(this, "txtLowHFDLimit"), fraFitLineLimits,
                                    615, 270, 975, 285);
    txtLowHFDLimit->setToolTip("Vcurve low HFR value cutoff");
    vb::PlaceTwips(new vb::VbLabel(this, "lblHighHFD", "High"), fraFitLineLimits, kMargin, 720, 495,
                   255);
    txtHighHFDLimit = vb::PlaceTwips(new vb::VbTextBox(this, "txtHighHFDLimit"), fraFitLineLimits,
                                     615, 690, 975, 285);
    txtHighHFDLimit->setToolTip("Vcurve high HFR value cutoff");
}

void frmVCurve::InitializeComponent() {
    // The design state raises no change handling: the window-level flag that gates it
    // outlives unloads, so it is held off while the controls are reset.
    const bool ready = boolControlsReady;
    boolControlsReady = false;
    setWindowTitle("Vcurve Sequence");
    // Every button is first reset to face colour, enabled and visible, so the two hides below must
    // come after this loop.
    for (vb::VbCommandButton* b : {cmdExit, cmdProfile, cmdPause, cmdSaveProfileData, cmdStop,
                                   cmdStartVSequence, cmdResiduals, cmdAutoResiduals}) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
        b->SetVisible(true);
    }
    cmdExit->SetVisible(false);
    cmdSaveProfileData->SetVisible(false);
    txtVCurveAlert->SetVisible(false);
    Frame1->setVisible(false);
    fraFitLineLimits->setVisible(false);
    // Every text box is enabled and emptied here, the alert included. The steps that follow build
    // on this clean state.
    for (vb::VbTextBox* t : {txtPosIntDifference,
                             txtRightPositionIntercept,
                             txtLeftPositionIntercept,
                             txtLeftSlope,
                             txtRightSlope,
                             txtImages_Step,
                             txtRepeatCount,
                             txtFrameWidth,
                             txtNumSteps,
                             txtHalfWidth,
                             txtCenter,
                             txtInitialFocusPosition,
                             txtFinalFocusPosition,
                             txtIncrement,
                             txtFocusPosition,
                             txtHFDLowLimit,
                             txtResidHFRLimit_L,
                             txtResidHFRLimit_R,
                             txtLowHFDLimit,
                             txtHighHFDLimit,
                             txtVCurveAlert}) {
        t->SetEnabled(true);
        t->SetText("");
    }
    // The fit outputs and the focus estimate are locked against typing; the code still writes
    // them.
    for (vb::VbTextBox* t :
         {txtPosIntDifference, txtRightPositionIntercept, txtLeftPositionIntercept, txtLeftSlope,
          txtRightSlope, txtFocusPosition})
        t->SetLocked(true);
    // The repeat count gets its default of 1 only after the loop above has emptied it.
    txtRepeatCount->SetText("1");
    // The step count is disabled after the loop enabled it, so this line has to stay after the
    // loop.
    txtNumSteps->SetEnabled(false);
    optCenterNHalfWidth->SetValue(true);
    chkResidualsLock->SetValue(1);
    // Cls clears the plot after its background colour is set.
    picVCurve->SetBackColor(kPlotBackColor);
    picVCurve->Cls();
    // Drops any style sheet set on the centre box earlier, giving it back the default look.
    txtCenter->setStyleSheet("");
    // The flag goes back to the value it had on entry rather than to true, so a reset before the
    // window is ready leaves change handling off.
    boolControlsReady = ready;
}
