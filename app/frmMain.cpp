/*
 * Builds the main window in code, every control placed in twips: a row of operation buttons, a
 * message label, three plot boxes, four settings tabs and a two-column block of window buttons.
 * The constructor creates all controls and then wires their handlers; InitializeComponent empties
 * every setting so the System file can fill them. The handlers share boolFormLoaded and
 * boolSystemChanged. Until Form_Activate sets boolFormLoaded, many handlers do nothing; after it,
 * edits mark the System changed, and SSTab1_Click saves it on the next tab change. Values go
 * either to the active System file through PutActiveSystemValue or to the profile store through
 * Services().
 */
#include "app/frmMain.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>

#include "app/modFeatureEntries.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/core/OperationLimits.h"
#include "common/modNightVision.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareChoice.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/EventGuard.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/modHFR.h"

namespace {
// The settings tabs' layout, twips: a row of a group, a caption's and a box's width.
constexpr double kRowHeight = 315, kRowStep = 360, kFirstRow = 360, kMargin = 120;
// With kMargin these give every captioned box in a group the same right edge, 120 + 1215 + 1095 =
// 2430 twips, whatever the caption width.
constexpr double kLabelWidth = 1215, kBoxWidth = 1095;
// The window's height is 2775 + 3900 + 120 = 6795 twips before the menu bar is added.
constexpr double kTabHeight = 3900;
// Interval of both timers, in milliseconds.
constexpr int kTimerMs = 1000;
// The tabs of SSTab1.
constexpr int kFocusTab = 0, kFeaturesTab = 2, kSystemTab = 3;

// Puts a control into a container (a tab page or a group) at a place in twips.
QWidget* NewPage(QTabWidget* tabs, const QString& caption) {
    // The page is a child of the tab widget and is added as its next tab, so call order sets the
    // indexes: Focus 0, Setup 1, Features 2, System 3, which kFocusTab, kFeaturesTab and
    // kSystemTab rely on.
    auto* page = new QWidget(tabs);
    tabs->addTab(page, caption);
    return page;
}

double RowTop(int row) {
    // Rows step by 360 from 360, so row 0 is at 360 and row 3 at 1440.
    return kFirstRow + row * kRowStep;
}

// The height of a group of so many rows.
double GroupHeight(int rows) {
    // The bottom of the last row plus a margin. For four rows that is 1440 + 315 + 120 = 1875,
    // which is rows × 360 + 435 in general.
    return RowTop(rows) - kRowStep + kRowHeight + kMargin;
}

// A caption and its text box on one row of a group.
vb::VbTextBox* CaptionedBox(vb::VbForm* form, QWidget* group, const QString& boxName,
                            const QString& caption, int row, double left = kMargin,
                            double labelWidth = kLabelWidth) {
    // The label is named "lbl" plus the box name after its three-letter prefix, so "txtExposure"
    // gets "lblExposure".
    vb::PlaceTwips(new vb::VbLabel(form, "lbl" + boxName.mid(3), caption), group, left, RowTop(row),
                   labelWidth, kRowHeight);
    // The box narrows as the caption widens so its right edge stays at 2430. With the 1455-twip
    // caption of the settle time, the box is 855 twips wide.
    return vb::PlaceTwips(new vb::VbTextBox(form, boxName), group, left + labelWidth, RowTop(row),
                          kBoxWidth + kLabelWidth - labelWidth, kRowHeight);
}
// A caption wider than its button is shown in a smaller type rather than clipped.
void FitCaptionToWidth(QPushButton& button) {
    // A copy of the button's font is shrunk and set on the button once, after the loop.
    QFont font = button.font();
    const auto needed = [&] {
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        option.fontMetrics = QFontMetrics(font);
        // Measures the caption with the trial font, then asks the style for the full button width
        // that text needs, frame and padding included.
        const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, option.text);
        return button.style()
            ->sizeFromContents(QStyle::CT_PushButton, &option, text, &button)
            .width();
    };
    // Shrinks the font by half a point until the caption fits or the size reaches 6 points. A font
    // sized in pixels reports -1 from pointSizeF, so the loop leaves it alone.
    while (needed() > button.width() && font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    button.setFont(font);
}

}  // namespace

// The build order matters. The tab builders create the controls that the Connect methods wire or
// look up by name, and the tab widget and window widths come from where the button row ends.
frmMain::frmMain() : vb::VbForm("frmMain") {
    cmdExpose2 = new vb::VbCommandButton(this, "cmdExpose2", "Focus");
    cmdFindStar = new vb::VbCommandButton(this, "cmdFindStar", "Find");
    cmdSingleExpose = new vb::VbCommandButton(this, "cmdSingleExpose", "Expose");
    cmdSelectAndFocus = new vb::VbCommandButton(this, "cmdSelectAndFocus", "Select");
    cmdAcquireStar = new vb::VbCommandButton(this, "cmdAcquireStar", "Acquire Star");
    cmdPause = new vb::VbCommandButton(this, "cmdPause", "Pause");
    cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");

    // A row of buttons, 1095 x 495 twips each.
    double left = 120;
    // Each button is 1095 twips wide with a 120-twip gap. After seven buttons, left is 120 + 7 ×
    // 1215 = 8625, which then sizes the tab widget (8505) and the window (8745).
    for (vb::VbCommandButton* b : {cmdExpose2, cmdFindStar, cmdSingleExpose, cmdSelectAndFocus,
                                   cmdAcquireStar, cmdPause, cmdStop}) {
        vb::MoveTwips(b, left, 120, 1095, 495);
        left += 1215;
    }
    // Only the Acquire Star caption, the longest in the row, goes through the fit check.
    FitCaptionToWidth(*cmdAcquireStar);

    // The message label and the three measurement plots below the buttons.
    lblMsg = new vb::VbLabel(this, "lblMsg");
    Picture1 = new vb::VbPictureBox(this, "Picture1");
    picHFRIntegralPlot = new vb::VbPictureBox(this, "picHFRIntegralPlot");
    picStarOnChip = new vb::VbPictureBox(this, "picStarOnChip");
    // The label and the plot boxes sit below the 495-twip button row; the star-on-chip box is
    // smaller than the two plots beside it.
    vb::MoveTwips(lblMsg, 120, 735, 4695, 300);
    vb::MoveTwips(Picture1, 120, 1155, 2400, 1500);
    vb::MoveTwips(picHFRIntegralPlot, 2640, 1155, 2400, 1500);
    vb::MoveTwips(picStarOnChip, 5160, 1155, 1000, 800);

    // The settings, on tabs below the plots.
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    // The tab widget spans exactly the button row, from 120 to the last button's right edge.
    vb::MoveTwips(SSTab1, 120, 2775, left - 120, kTabHeight);
    BuildFocusTab(NewPage(SSTab1, "Focus"));
    BuildSetupTab(NewPage(SSTab1, "Setup"));
    BuildFeaturesTab(NewPage(SSTab1, "Features"));
    BuildSystemTab(NewPage(SSTab1, "System"));
    // The Connect methods run only after all four pages exist. ConnectValidatedEntries finds its
    // boxes by object name, so it needs the Features page built.
    ConnectSystemHandlers();
    ConnectSettingsHandlers();
    ConnectValidatedEntries();
    connect(SSTab1, &QTabWidget::currentChanged, this,
            [this] { vb::RunEventHandler("frmMain.SSTab1_Click", [this] { SSTab1_Click(); }); });
    BuildWindowButtons();
    tmrFocuserConnect = new vb::VbTimer(this, "tmrFocuserConnect", kTimerMs, true);
    tmrMainTimer = new vb::VbTimer(this, "tmrMainTimer", kTimerMs, false);
    ConnectFocuserButtons();
    vb::MoveTwips(this, 0, 0, left + 120, 2775 + kTabHeight + 120);
    BuildMenus();  // the menu bar adds to the height
}

void frmMain::BuildWindowButtons() {
    struct Button {
        // A pointer to a member lets the loop below store each new button in its own frmMain
        // field.
        vb::VbCommandButton* frmMain::*member;
        const char* name;
        const char* caption;
        const char* tip;
    };
    const Button buttons[] = {
        {&frmMain::cmdMini, "cmdMini", "Mini", " Switch to Mini window "},
        {&frmMain::cmdMoveFocuser, "cmdMoveFocuser", "Jog", ""},
        {&frmMain::cmdNotes, "cmdNotes", "Tele- Scope", " Show notes "},
        {&frmMain::cmdPaths, "cmdPaths", "Paths", ""},
        {&frmMain::cmdLog, "cmdLog", "Log ", " Show log "},
        {&frmMain::cmdProfile, "cmdProfile", "Profile", " Show Profile database "},
        {&frmMain::cmdVCurve, "cmdVCurve", "V Curve", ""},
    };
    // Two columns right of the plots.
    for (size_t i = 0; i < std::size(buttons); ++i) {
        const Button& b = buttons[i];
        auto* button = new vb::VbCommandButton(this, b.name, b.caption);
        // An empty tip string leaves the button without a tooltip.
        if (*b.tip) button->setToolTip(b.tip);
        // Column i % 2 and row i / 2, so the seven buttons fill four rows; cmdProfile (i = 5)
        // lands at 7540, 1635 twips.
        vb::MoveTwips(button, 6400 + (i % 2) * 1140, 735 + (i / 2) * 450, 1080, 375);
        this->*b.member = button;
    }
    cmdVCurve->OnClick([this] { cmdVCurve_Click(); });
    // Runs after all seven button fields have been set by the loop.
    ConnectWindowButtons();
    cmdExpose2->setToolTip(" Focus brightest star ");
    cmdStop->setToolTip(" Stop operation ");
    cmdPause->setToolTip(" Pause operation ");
}

void frmMain::BuildFocusTab(QWidget* page) {
    auto* focuser = vb::PlaceTwips(new vb::VbFrame(this, "fraFocuser", "Focuser"), page, kMargin,
                                   kMargin, 2655, GroupHeight(4));
    // Shows the focuser's position; its GotFocus handler moves the focus away, so it takes no
    // typing.
    txtFocuserPosition = CaptionedBox(this, focuser, "txtFocuserPosition", "Position", 0);
    // The focuser's temperature, which the focuser procedures write; nothing to type into.
    txtTemperature = CaptionedBox(this, focuser, "txtTemperature", "Temperature", 1);
    txtTemperature->setReadOnly(true);
    // The move label: "Moving:" and the target while the focuser moves, "Pausing" between the
    // two moves of a backlash take-up.
    lblMoveTo = vb::PlaceTwips(new vb::VbLabel(this, "lblMoveTo"), focuser, kMargin, RowTop(2),
                               2415, 2 * kRowHeight);
}

void frmMain::BuildSetupTab(QWidget* page) {
    auto* autofocus = vb::PlaceTwips(new vb::VbFrame(this, "fraAutofocus", "Autofocus"), page,
                                     kMargin, kMargin, 2655, GroupHeight(4));
    vb::PlaceTwips(new vb::VbLabel(this, "lblAutoFocusBin", "Focus Bin"), autofocus, kMargin,
                   RowTop(0), kLabelWidth, kRowHeight);
    // The bin lists are filled in InitializeComponent, and ConnectSettingsHandlers makes them
    // ignore typing.
    cmbAutoFocusBin = vb::PlaceTwips(new vb::VbComboBox(this, "cmbAutoFocusBin"), autofocus,
                                     kMargin + kLabelWidth, RowTop(0), kBoxWidth, kRowHeight);
    vb::PlaceTwips(new vb::VbLabel(this, "lblTgtStarBin", "Tgt Star Bin"), autofocus, kMargin,
                   RowTop(1), kLabelWidth, kRowHeight);
    cmbTgtStarBin = vb::PlaceTwips(new vb::VbComboBox(this, "cmbTgtStarBin"), autofocus,
                                   kMargin + kLabelWidth, RowTop(1), kBoxWidth, kRowHeight);
    txtExposure = CaptionedBox(this, autofocus, "txtExposure", "Exp (sec)", 2);
    txtSubFrameWidth = CaptionedBox(this, autofocus, "txtSubFrameWidth", "Frame Width", 3);

    auto* move = vb::PlaceTwips(new vb::VbFrame(this, "fraMove", "Move"), page, kMargin,
                                2 * kMargin + GroupHeight(4), 2655, GroupHeight(2));
    // A wider caption for the longer text; CaptionedBox narrows the box to keep its right edge.
    txtSettleTime = CaptionedBox(this, move, "txtSettleTime", "Settle Time sec", 0, kMargin, 1455);
    // The direction option buttons. Clicking either one runs DirectionChanged.
    optIn = vb::PlaceTwips(new vb::VbOptionButton(this, "optIn", "In"), move, kMargin, RowTop(1),
                           1095, kRowHeight);
    optOut = vb::PlaceTwips(new vb::VbOptionButton(this, "optOut", "Out"), move,
                            kMargin + kLabelWidth, RowTop(1), 1095, kRowHeight);

    auto* nearFocus = vb::PlaceTwips(new vb::VbFrame(this, "fraNearFocus", "Near Focus"), page,
                                     2895, kMargin, 2535, GroupHeight(2));
    txtBestFocusSamplesLimit =
        CaptionedBox(this, nearFocus, "txtBestFocusSamplesLimit", "Exposures", 0);
    txtNearFocusHFD = CaptionedBox(this, nearFocus, "txtNearFocusHFD", "HFD", 1);

    auto* focusStart = vb::PlaceTwips(new vb::VbFrame(this, "fraFocusStart", "Focus Start"), page,
                                      5550, kMargin, 2655, GroupHeight(3) + 1380);
    txtInitialFocusHFD = CaptionedBox(this, focusStart, "txtInitialFocusHFD", "HFD", 0);
    txtBestFocus = CaptionedBox(this, focusStart, "txtBestFocus", "Prev. Focus", 1);
    txtInitFocusPosition = CaptionedBox(this, focusStart, "txtInitFocusPosition", "Position", 2);
    // The small buttons beside the previous focus and the start position.
    for (vb::VbTextBox* box : {txtBestFocus, txtInitFocusPosition})
        vb::MoveTwips(box, kMargin + kLabelWidth, vb::TwipsTop(box), kBoxWidth - 360, kRowHeight);
    // The box is shortened to 735 twips so this 300-twip button fits from 2130 to 2430, inside the
    // box column.
    cmdSetFocusPosition =
        vb::PlaceTwips(new vb::VbCommandButton(this, "cmdSetFocusPosition", "<"), focusStart,
                       kMargin + kLabelWidth + kBoxWidth - 300, RowTop(1), 300, kRowHeight);
    cmdUpdatePositionFromHFD =
        vb::PlaceTwips(new vb::VbCommandButton(this, "cmdUpdatePositionFromHFD", "<"), focusStart,
                       kMargin + kLabelWidth + kBoxWidth - 300, RowTop(2), 300, kRowHeight);
    auto* use = vb::PlaceTwips(new vb::VbFrame(this, "fraUse", "Use"), focusStart, kMargin,
                               GroupHeight(3), 2415, 1260);
    const char* starts[] = {"Current Pos.", "Position", "HFD"};
    // All three options share the name "optStart", with indexes 0 to 2. Index 2, "HFD", is the one
    // StartPositionFollowsHFD tests.
    for (int i = 0; i < 3; ++i)
        optStart.Add(vb::PlaceTwips(new vb::VbOptionButton(this, "optStart", starts[i], i), use,
                                    kMargin, kFirstRow - 60 + i * 270, 2175, 255));
}

void frmMain::BuildFeaturesTab(QWidget* page) {
    auto* dimStar = vb::PlaceTwips(new vb::VbFrame(this, "fraDimStar", "Dim Star Detection"), page,
                                   kMargin, kMargin, 2655, GroupHeight(4));
    chkDimStarEnable = vb::PlaceTwips(new vb::VbCheckBox(this, "chkDimStarEnable", "Enable"),
                                      dimStar, kMargin, RowTop(0), 2295, kRowHeight);
    txtMaxDimStarExposure = CaptionedBox(this, dimStar, "txtMaxDimStarExposure", "Max Exp", 1);
    txtMinFlux = CaptionedBox(this, dimStar, "txtMinFlux", "Min Flux", 2);
    txtExposureMultiplier =
        CaptionedBox(this, dimStar, "txtExposureMultiplier", "Exp Multiplier", 3, kMargin, 1335);

    auto* convergence = vb::PlaceTwips(new vb::VbFrame(this, "fraConvergence", "Focus Convergence"),
                                       page, 2895, kMargin, 2535, GroupHeight(4));
    chkFocusConvergenceEnable =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkFocusConvergenceEnable", "Enable"), convergence,
                       kMargin, RowTop(0), 2295, kRowHeight);
    txtConvergenceSteps = CaptionedBox(this, convergence, "txtConvergenceSteps", "Steps", 1);
    txtConvergenceSamples = CaptionedBox(this, convergence, "txtConvergenceSamples", "Samples ", 2);
    txtMaxSkew = CaptionedBox(this, convergence, "txtMaxSkew", "Skew ", 3);

    auto* routine = vb::PlaceTwips(new vb::VbFrame(this, "fraFocusRoutine", "Focus Routine"), page,
                                   5550, kMargin, 2655, GroupHeight(4));
    chkReturnFocusPos =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkReturnFocusPos", "Return to start pos."),
                       routine, kMargin, RowTop(0), 2415, kRowHeight);
    txtFailAttempts = CaptionedBox(this, routine, "txtFailAttempts", "Fail Attempts", 1);
    txtFailTimer = CaptionedBox(this, routine, "txtFailTimer", "Fail Timer", 2);
    txtMaxHFD = CaptionedBox(this, routine, "txtMaxHFD", "Max HFD", 3);

    // The second row of groups starts at 240 + 1875 = 2115 twips, below the four-row groups.
    const double secondRow = 2 * kMargin + GroupHeight(4);
    auto* central = vb::PlaceTwips(new vb::VbFrame(this, "fraCentralRegion", "CCD Central Region"),
                                   page, kMargin, secondRow, 2655, GroupHeight(2));
    chkUseCCDCentralRegion =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkUseCCDCentralRegion", "Enable "), central,
                       kMargin, RowTop(0), 1095, kRowHeight);
    txtCentralRegionWidthPercent =
        CaptionedBox(this, central, "txtCentralRegionWidthPercent", "Percent ", 1);

    auto* acquire = vb::PlaceTwips(new vb::VbFrame(this, "fraAcquireStar", "AcquireStar"), page,
                                   2895, secondRow, 2535, GroupHeight(1));
    chkAcquireEnable = vb::PlaceTwips(new vb::VbCheckBox(this, "chkAcquireEnable", "Enable"),
                                      acquire, kMargin, RowTop(0), 1215, kRowHeight);
    cmdSetupAcquire = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdSetupAcquire", "Setup"),
                                     acquire, 1335, RowTop(0), 1000, kRowHeight);

    auto* calibration = vb::PlaceTwips(new vb::VbFrame(this, "fraImageCal", "Image Calibration"),
                                       page, 5550, secondRow, 2655, GroupHeight(1));
    chkMaximImageCal = vb::PlaceTwips(new vb::VbCheckBox(this, "chkMaximImageCal", "MaxIm"),
                                      calibration, kMargin, RowTop(0), 1095, kRowHeight);
    chkCCDSoftAutoDark = vb::PlaceTwips(new vb::VbCheckBox(this, "chkCCDSoftAutoDark", "CCDSoft"),
                                        calibration, 1335, RowTop(0), 1215, kRowHeight);
}

void frmMain::BuildSystemTab(QWidget* page) {
    auto* system = vb::PlaceTwips(new vb::VbFrame(this, "fraSystem", "System"), page, kMargin,
                                  kMargin, 3855, GroupHeight(2));
    // The name box is shortened by 420 twips to leave room for the 360-twip "..." button at its
    // right.
    txtSystemName = vb::PlaceTwips(new vb::VbTextBox(this, "txtSystemName"), system, kMargin,
                                   RowTop(0), 3615 - 420, kRowHeight);
    cmdEdit = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdEdit", "..."), system,
                             kMargin + 3615 - 360, RowTop(0), 360, kRowHeight);
    cmdEdit->setToolTip("Create / edit system");
    // The message display time that KestravaServices::MessageDisplayTime reads.
    txtMsgDisplayTime = CaptionedBox(this, system, "txtMsgDisplayTime", "Msg Timer ", 1);

    auto* profile = vb::PlaceTwips(new vb::VbFrame(this, "fraProfile", "Profile"), page, 4095,
                                   kMargin, 4110, GroupHeight(2));
    txtLeftSlope = CaptionedBox(this, profile, "txtLeftSlope", "Slope  L ", 0);
    // The right slope box and its label are placed by hand, so both slopes share row 0 of the
    // group.
    txtRightSlope = vb::PlaceTwips(new vb::VbTextBox(this, "txtRightSlope"), profile, 2895,
                                   RowTop(0), kBoxWidth, kRowHeight);
    vb::PlaceTwips(new vb::VbLabel(this, "lblRightSlope", "R "), profile, 2535, RowTop(0), 360,
                   kRowHeight);
    vb::PlaceTwips(new vb::VbLabel(this, "lblPosInt", "Position Int. Diff."), profile, kMargin,
                   RowTop(1), 1695, kRowHeight);
    // Position intercept difference: the first of the three figures that CheckFocusPrerequisites
    // requires.
    txtPosInt = vb::PlaceTwips(new vb::VbTextBox(this, "txtPosInt"), profile, kMargin + 1695,
                               RowTop(1), kBoxWidth, kRowHeight);

    // Here the second row starts at 240 + 1155 = 1395 twips, below the two-row groups.
    const double secondRow = 2 * kMargin + GroupHeight(2);
    auto* imaging = vb::PlaceTwips(new vb::VbFrame(this, "fraImagingSW", "Imaging SW"), page,
                                   kMargin, secondRow, 2655, GroupHeight(2));
    optMaxIm = vb::PlaceTwips(new vb::VbOptionButton(this, "optMaxIm", "MaxIm DL"), imaging,
                              kMargin, RowTop(0), 2295, kRowHeight);
    optCCDSoft = vb::PlaceTwips(new vb::VbOptionButton(this, "optCCDSoft", "CCDSoft"), imaging,
                                kMargin, RowTop(1), 2295, kRowHeight);

    auto* backlash = vb::PlaceTwips(new vb::VbFrame(this, "fraBacklash", "Backlash Comp."), page,
                                    2895, secondRow, 2535, GroupHeight(3));
    chkBacklashEnabled = vb::PlaceTwips(new vb::VbCheckBox(this, "chkBacklashEnabled", "Enabled"),
                                        backlash, kMargin, RowTop(0), 2295, kRowHeight);
    cmbBacklashDirection = vb::PlaceTwips(new vb::VbComboBox(this, "cmbBacklashDirection"),
                                          backlash, kMargin, RowTop(1), kBoxWidth, kRowHeight);
    txtBacklashSteps = CaptionedBox(this, backlash, "txtBacklashSteps", "Steps", 2);

    auto* focuser = vb::PlaceTwips(new vb::VbFrame(this, "fraFocuserName", "Focuser"), page, 5550,
                                   secondRow, 2655, GroupHeight(4));
    txtFocuserName = vb::PlaceTwips(new vb::VbTextBox(this, "txtFocuserName"), focuser, kMargin,
                                    RowTop(0), 2415, kRowHeight);
    txtFocuserSelectionStatus = vb::PlaceTwips(new vb::VbTextBox(this, "txtFocuserSelectionStatus"),
                                               focuser, kMargin, RowTop(1), 2415, kRowHeight);
    // The selection status is only written by code.
    txtFocuserSelectionStatus->setReadOnly(true);
    cmdConnectFocuser =
        vb::PlaceTwips(new vb::VbCommandButton(this, "cmdConnectFocuser", "Connect"), focuser,
                       kMargin, RowTop(2), 1155, kRowHeight);
    cmdDisconnectFocuser =
        vb::PlaceTwips(new vb::VbCommandButton(this, "cmdDisconnectFocuser", "Disconnect"), focuser,
                       kMargin + 1260, RowTop(2), 1155, kRowHeight);
    cmdPickFocuser = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdPickFocuser", "Select"),
                                    focuser, kMargin, RowTop(3), 1155, kRowHeight);
    cmdFocuserSetup = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdFocuserSetup", "Setup"),
                                     focuser, kMargin + 1260, RowTop(3), 1155, kRowHeight);
}

void frmMain::InitializeComponent() {
    setWindowTitle("Kestrava");
    for (vb::VbCommandButton* b : {cmdExpose2, cmdFindStar, cmdSingleExpose, cmdSelectAndFocus,
                                   cmdAcquireStar, cmdPause, cmdStop}) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
    }
    // All seven buttons are first reset to enabled; Pause and Stop are then disabled again.
    cmdPause->SetEnabled(false);
    cmdStop->SetEnabled(false);
    lblMsg->SetCaption("");
    // The day colour of plots, the one night vision gives back when it goes off.
    for (vb::VbPictureBox* p : {Picture1, picHFRIntegralPlot, picStarOnChip})
        p->SetBackColor(kPlotBackColor);

    // The settings start empty; the System file fills them. Set without their handlers.
    boolFormLoaded = false;
    // boolFormLoaded is cleared first, so the handlers that check it ignore the resets below.
    boolSystemChanged = false;
    SSTab1->setCurrentIndex(0);
    for (vb::VbTextBox* box : {txtExposure,
                               txtSubFrameWidth,
                               txtSettleTime,
                               txtBestFocusSamplesLimit,
                               txtNearFocusHFD,
                               txtInitialFocusHFD,
                               txtBestFocus,
                               txtInitFocusPosition,
                               txtMaxDimStarExposure,
                               txtMinFlux,
                               txtExposureMultiplier,
                               txtConvergenceSteps,
                               txtConvergenceSamples,
                               txtMaxSkew,
                               txtFailAttempts,
                               txtFailTimer,
                               txtMaxHFD,
                               txtCentralRegionWidthPercent,
                               txtSystemName,
                               txtMsgDisplayTime,
                               txtLeftSlope,
                               txtRightSlope,
                               txtPosInt,
                               txtBacklashSteps,
                               txtFocuserName,
                               txtFocuserPosition,
                               txtFocuserSelectionStatus})
        box->setText("");
    lblMoveTo->SetCaption("");
    lblMoveTo->SetVisible(false);
    for (vb::VbCheckBox* box :
         {chkDimStarEnable, chkFocusConvergenceEnable, chkReturnFocusPos, chkUseCCDCentralRegion,
          chkMaximImageCal, chkCCDSoftAutoDark, chkAcquireEnable, chkBacklashEnabled}) {
        box->SetValue(vb::vbUnchecked);
        box->SetEnabled(true);
    }
    for (vb::VbOptionButton* option : {optIn, optOut, optMaxIm, optCCDSoft})
        option->SetValue(false);
    for (const auto& [index, option] : optStart.Items()) option->SetValue(false);
    cmbTgtStarBin->Clear();
    // Target-star bins are 1 to 4 and autofocus bins 1 to 2; the edit text is emptied so no bin is
    // shown until the System sets one.
    for (const char* bin : {"1", "2", "3", "4"}) cmbTgtStarBin->AddItem(bin);
    cmbTgtStarBin->setEditText("");
    cmbAutoFocusBin->Clear();
    for (const char* bin : {"1", "2"}) cmbAutoFocusBin->AddItem(bin);
    cmbAutoFocusBin->setEditText("");
    cmbBacklashDirection->Clear();
    // "In" is list index 0 and "Out" index 1, the numbers cmbBacklashDirection_Click stores.
    for (const char* direction : {"In", "Out"}) cmbBacklashDirection->AddItem(direction);
    cmbBacklashDirection->setEditText("");
    txtBacklashSteps->SetEnabled(true);
    cmbBacklashDirection->SetEnabled(true);
    strSavedFocuserPosition.clear();
    lastPassedEntry.clear();
    for (vb::VbCommandButton* b : {cmdMini, cmdMoveFocuser, cmdNotes, cmdPaths, cmdLog, cmdProfile,
                                   cmdVCurve, cmdSetupAcquire, cmdEdit})
        b->SetEnabled(true);
    InitializeMenus();
}

void frmMain::AutoFocusOnTop() {
    bool onTop = false;
    try {
        // Setting "AutoFocusOnTop" has default "0", which converts to false.
        onTop = vb::CBoolText(Services().GetProfileValue("AutoFocusOnTop", "0").toStdString());
    } catch (const vb::VbError&) {
        onTop = false;  // a setting that is no Boolean keeps the window in its place
    }
    boolAutoFocusOnTop = onTop;
    // Applied on every call, whichever way it goes, and recorded in boolAutoFocusOnTop, which the
    // log window reads when it loads.
    SetFormOnTop(*this, onTop);
}

void frmMain::UpdateInitialFocusPosition() {
    // Does nothing until UpdateInitialFocusPositionBody has been installed.
    if (UpdateInitialFocusPositionBody) UpdateInitialFocusPositionBody();
}

namespace {
// Runs one step of a handler whose steps each go on when the one before failed.
template <typename F>
void IgnoringErrors(F&& step) {
    try {
        step();
    } catch (const vb::VbError&) {
        // the next step runs
    }
}

// A window of a higher part of the program, when it is loaded.
vb::VbForm* LoadedForm(const char* name) {
    // Null when the window is not loaded; the lookup runs only after IsFormLoaded says it is.
    return IsFormLoaded(name) ? vb::Forms::Find(name) : nullptr;
}

// Copies a value into a text box of the V-curve window while that window is loaded.
void CopyToVCurveWindow(const char* boxName, const QString& text) {
    if (auto* box = vb::FindControl<vb::VbTextBox>(LoadedForm("frmVCurve"), boxName))
        box->SetText(text);
}

// A V-curve figure is stored as soon as it changes, so a new one survives an unsaved System.
void StoreProfileFigure(frmMain& f, const char* key, const vb::VbTextBox* box) {
    // Nothing is stored before the window has loaded. A store that fails is skipped, but the
    // System is still marked changed.
    if (!f.boolFormLoaded) return;
    IgnoringErrors([&] { PutActiveSystemValue("System", key, box->Text()); });
    f.boolSystemChanged = true;
}

void StoreCheckBox(const frmMain& f, const char* key, const vb::VbCheckBox* box) {
    // The check state is stored as its number text in the Config section, and only after the
    // window has loaded.
    if (f.boolFormLoaded) PutActiveSystemValue("Config", key, QString::number(box->Value()));
}

void SwallowKey(int& key) {
    key = 0;
}

void ApplyFilter(EntryFilter filter, int& key) {
    // Any other filter passes the key unchanged.
    if (filter == EntryFilter::Integer) KeyPressInteger(key);
    if (filter == EntryFilter::Decimal) KeyPressDecimal(key);
}

// ASCII carriage return.
constexpr int kEnterKey = 13;
}  // namespace

// ---- The window's activation and its tabs ----

void frmMain::Form_Activate() {
    try {
        // These defaults are set only on the first activation; later activations only pump events
        // and reapply the on-top setting.
        if (!boolFormLoaded) {
            SSTab1->setCurrentIndex(kFocusTab);
            cmdStop->SetEnabled(false);
            // The mini window's Stop button is disabled too when that window is loaded.
            if (auto* mini = vb::FindControl<vb::VbCommandButton>(LoadedForm("frmMini"), "cmdStop"))
                mini->SetEnabled(false);
            cmdPause->SetEnabled(false);
            boolOperationFailed = false;
            // From here on, edits count as user changes and mark the System changed.
            boolFormLoaded = true;
            boolPauseRequested = false;
            boolTempLogScheduled = false;
        }
        // Events are pumped and a pause taken before the on-top setting is applied.
        vb::DoEvents();
        PauseWithDoEvents();
        AutoFocusOnTop();
    } catch (const vb::VbError&) {
        // If any step fails, the System tab is shown and the operation is flagged as failed.
        // boolFormLoaded is still set, so the handlers work afterwards.
        SSTab1->setCurrentIndex(kSystemTab);
        boolFormLoaded = true;
        boolOperationFailed = true;
    }
}

void frmMain::SSTab1_Click() {
    // The System tab shows the focuser's state at once.
    tmrFocuserConnect_Timer();
    tmrFocuserConnect->SetEnabled(true);
    // Any tab change saves a changed System. The flag is cleared only after SaveSystemData
    // returns, so an error thrown by the save leaves it set.
    if (boolFormLoaded && boolSystemChanged) {
        SaveSystemData(strSystemPath, strSystemFileName);
        boolSystemChanged = false;
    }
}

void frmMain::MarkSystemChanged() {
    // Changes made while the window loads or resets do not mark the System.
    if (boolFormLoaded) boolSystemChanged = true;
}

// ---- Setup tab ----

void frmMain::cmbAutoFocusBin_Click() {
    // The autofocus bin goes to the profile store and the target-star bin to the System file;
    // neither handler checks boolFormLoaded.
    Services().SaveProfileValue("MinimumCameraBin", cmbAutoFocusBin->Text());
}

void frmMain::cmbTgtStarBin_Click() {
    PutActiveSystemValue("Config", "TgtStarBin", cmbTgtStarBin->Text());
}

void frmMain::txtSubFrameWidth_Change() {
    if (!boolFormLoaded) return;
    boolSystemChanged = true;
    // Also copied to the V-curve window's txtFrameWidth while that window is loaded.
    CopyToVCurveWindow("txtFrameWidth", txtSubFrameWidth->Text());
}

namespace {
// Whether a change of direction or start HFD moves the start position: only with the start
// option HFD, and not while a System loads. A load sets both before its V-curve figures, and
// keeps the start position its file holds.
bool StartPositionFollowsHFD(const frmMain& f) {
    // optStart[2] is the "HFD" start option.
    return f.optStart[2]->Value() && !SystemIsLoading();
}

// After a change of direction: the start position follows, and so do the V-curve window's
// position controls. The direction is a System value either way.
void DirectionChanged(frmMain& f) {
    // Each step runs in IgnoringErrors, so a failure in one step does not stop the ones after it.
    IgnoringErrors([] { vb::DoEvents(); });
    IgnoringErrors([&] {
        if (StartPositionFollowsHFD(f)) f.UpdateInitialFocusPosition();
    });
    IgnoringErrors([] {
        if (vb::VbForm* vcurve = LoadedForm("frmVCurve"))
            QMetaObject::invokeMethod(vcurve, "UpdatePositionControl", Qt::DirectConnection);
    });
    // Becomes true once the window has loaded, and stays true if it already was.
    f.boolSystemChanged = f.boolSystemChanged || f.boolFormLoaded;
}
}  // namespace

std::optional<double> frmMain::BoundExposureBox() {
    // Returns the typed value only when it was out of range and has been replaced. Text that is no
    // number, or an in-range value, gives nullopt and leaves the box as it is.
    const std::optional<double> seconds = EntryNumber(txtExposure->Text());
    if (!seconds || kvlimits::InRange(kvlimits::kFocusExposure, *seconds)) return std::nullopt;
    const double used = kvlimits::IntoRange(kvlimits::kFocusExposure, *seconds);
    // The bound is written back with two decimals, as the "0.00" format gives.
    txtExposure->SetText(QString::fromStdString(vb::Format(used, "0.00")));
    return seconds;
}

// An exposure typed longer than the camera is ever asked for becomes the longest, and one
// below the least the least: the operations wait for their exposure, and only Stop would end
// such a wait.
void frmMain::txtExposure_LostFocus() {
    // The return value is not used here; the System is marked changed after the box holds its
    // final value.
    BoundExposureBox();
    MarkSystemChanged();
}

void frmMain::optIn_Click() {
    // In and Out share the same handling; each option's click runs it.
    DirectionChanged(*this);
}

void frmMain::optOut_Click() {
    DirectionChanged(*this);
}

void frmMain::txtInitialFocusHFD_Change() {
    if (!boolFormLoaded) return;
    boolSystemChanged = true;
    IgnoringErrors([this] {
        // Changing the start HFD moves the start position only under the HFD start option and
        // outside a System load.
        if (StartPositionFollowsHFD(*this)) UpdateInitialFocusPosition();
    });
}

void frmMain::txtInitialFocusHFD_LostFocus() {
    // A box that holds no number fails the check, like a start HFD that is too small.
    const std::optional<double> nearHfd = EntryNumber(txtNearFocusHFD->Text());
    const std::optional<double> startHfd = EntryNumber(txtInitialFocusHFD->Text());
    // With a near-focus HFD of 5, a start HFD of 8 passes, while 5 (equal) or a blank box fails.
    if (nearHfd && startHfd && *startHfd > *nearHfd) return;
    vb::MsgBox("Start HFD must be > Near Focus HFD!", vb::vbOKOnly);
    // The focus returns to the box so the value can be corrected.
    txtInitialFocusHFD->setFocus();
}

void frmMain::txtBestFocus_Change() {
    if (!boolFormLoaded) return;
    // The previous focus is also the V-curve window's centre (txtCenter) while that window is
    // loaded.
    CopyToVCurveWindow("txtCenter", txtBestFocus->Text());
    boolSystemChanged = true;
}

void frmMain::txtInitFocusPosition_KeyPress(int& keyAscii) {
    // A relative focuser's start position may carry one sign, typed anywhere in the text.
    if (FocuserIsAbsolute() || ContainsSign(txtInitFocusPosition->Text()))
        KeyPressInteger(keyAscii);
    else
        KeyPressSignedInteger2(keyAscii);
}

void frmMain::txtFocuserPosition_GotFocus() {
    // The box shows the focuser; it takes no typing.
    Picture1->setFocus();
}

void frmMain::txtFocuserPosition_DblClick() {
    // An empty saved position becomes "0", so a restore before any zeroing shows 0.
    if (strSavedFocuserPosition.isEmpty()) strSavedFocuserPosition = "0";
    // The position of an absolute focuser is never zeroed.
    if (FocuserIsAbsolute()) return;
    // A box that holds no whole number is left as it is.
    const std::optional<double> shown = EntryNumber(txtFocuserPosition->Text());
    if (!shown) return;
    auto* jog = vb::FindControl<vb::VbTextBox>(LoadedForm("frmMoveFocuser"), "txtFocuserPosition");
    // A display of 1500 is saved and zeroed, with relative position 0. A second double-click,
    // seeing 0, restores 1500, sets the relative position to 1500 and resets the saved text to
    // "0".
    if (vb::CLng(*shown) != 0) {
        // The position shown becomes the new zero.
        strSavedFocuserPosition = txtFocuserPosition->Text();
        txtFocuserPosition->SetText("0");
        if (jog) jog->SetText("0");
        lngRelativeFocuserPosition = 0;
        return;
    }
    // Back to the counting before the zero.
    txtFocuserPosition->SetText(strSavedFocuserPosition);
    if (jog) jog->SetText(txtFocuserPosition->Text());
    const std::optional<double> saved = EntryNumber(strSavedFocuserPosition);
    // If the saved text is no number, the relative position becomes 0.
    lngRelativeFocuserPosition = saved ? vb::CLng(*saved) : 0;
    strSavedFocuserPosition = "0";
}

void frmMain::optStart_Click(int index) {
    (void)index;
    // The index is not used; choosing any start option marks the System changed.
    MarkSystemChanged();
}

// ---- Features tab ----

void frmMain::txtMaxSkew_LostFocus() {
    // No filter and no range: only a text that is a number is stored.
    if (const std::optional<double> v = EntryNumber(txtMaxSkew->Text()))
        PutActiveSystemValue("Config", "FocusConvergenceMaxSkew",
                             QString::fromStdString(vb::NumberText(*v)));
}

void frmMain::chkAcquireEnable_Click() {
    if (!boolFormLoaded) return;
    // The check state goes to the profile store before the button is enabled or disabled.
    Services().SaveProfileValue("AcquireStarEnable", QString::number(chkAcquireEnable->Value()));
    if (chkAcquireEnable->Value() != vb::vbChecked) {
        cmdAcquireStar->SetEnabled(false);
        return;
    }
    cmdAcquireStar->SetEnabled(true);
    // The first enabling leads the user through the AcquireStar settings.
    if (Services().GetProfileValue("AcquireMinMagTgtStar", "").isEmpty())
        if (vb::VbForm* setup = vb::Forms::Find("frmAcquireStarSetup"))
            setup->Show(!acquireSetupWithoutWait_);
}

void frmMain::SetAcquireEnableWithoutWait(bool checked) {
    acquireSetupWithoutWait_ = true;
    // The flag lives only for the SetValue call; the scope guard clears it on every exit, an
    // exception included.
    const auto reset = qScopeGuard([this] { acquireSetupWithoutWait_ = false; });
    chkAcquireEnable->SetValue(checked ? vb::vbChecked : vb::vbUnchecked);
}

void frmMain::chkDimStarEnable_Click() {
    StoreCheckBox(*this, "DimStarDetectionEnable", chkDimStarEnable);
}
void frmMain::chkFocusConvergenceEnable_Click() {
    StoreCheckBox(*this, "FocusConvergenceEnable", chkFocusConvergenceEnable);
}
void frmMain::chkReturnFocusPos_Click() {
    StoreCheckBox(*this, "FocusRoutineReturnToStartPositionEnable", chkReturnFocusPos);
}
void frmMain::chkUseCCDCentralRegion_Click() {
    StoreCheckBox(*this, "CCDCentralRegionEnable", chkUseCCDCentralRegion);
}
void frmMain::chkMaximImageCal_Click() {
    StoreCheckBox(*this, "MaximImageCal", chkMaximImageCal);
}
void frmMain::chkCCDSoftAutoDark_Click() {
    StoreCheckBox(*this, "CCDSoftAutoDark", chkCCDSoftAutoDark);
}

// ---- The validated Features boxes ----

void frmMain::ValidatedEntry_KeyPress(vb::VbTextBox* box, int& keyAscii) {
    const EntryRule* rule = FindEntryRule(box->objectName());
    if (!rule) return;
    // A rule with an enter message loads it into strMessage on every key, not just on Enter.
    if (rule->enterMessage) strMessage = rule->enterMessage;
    ApplyFilter(rule->filter, keyAscii);
    // The Enter check sees the key as the filter left it. The message appears only for Enter on a
    // rule that has an enter message and a failing check.
    if (keyAscii != kEnterKey || !rule->enterMessage || !EnterCheckFails(*rule, box->Text()))
        return;
    // TabAndFocusBack also brings the Features tab forward. Any reaction other than MessageOnly
    // returns the focus to the box before the message.
    if (rule->enterReaction == EnterReaction::TabAndFocusBack)
        SSTab1->setCurrentIndex(kFeaturesTab);
    if (rule->enterReaction != EnterReaction::MessageOnly) box->setFocus();
    vb::MsgBox(strMessage, vb::vbExclamation);
}

void frmMain::ValidatedEntry_LostFocus(vb::VbTextBox* box) {
    const EntryRule* rule = FindEntryRule(box->objectName());
    if (!rule) return;
    strMessage = rule->focusMessage;
    // A passing value is stored under the rule's section and key, and recorded in lastPassedEntry
    // under the box name.
    if (const std::optional<QString> value = PassedEntryValue(*rule, box->Text())) {
        PutActiveSystemValue(rule->section, rule->key, *value);
        lastPassedEntry[rule->box] = *value;
        return;
    }
    // A failing value brings the Features tab forward, returns the focus to the box and shows the
    // rule's focus message.
    SSTab1->setCurrentIndex(kFeaturesTab);
    box->setFocus();
    vb::MsgBox(strMessage, vb::vbExclamation);
}

void frmMain::CheckFocusedEntry() {
    static const char* const kChecked[] = {
        "txtCentralRegionWidthPercent", "txtFailAttempts",       "txtMaxHFD", "txtFailTimer",
        "txtMaxDimStarExposure",        "txtExposureMultiplier", "txtMinFlux"};
    // Only a text box that still holds the focus, and so has not yet run its lost-focus check, is
    // checked here.
    auto* box = qobject_cast<vb::VbTextBox*>(focusWidget());
    if (!box) return;
    // Only the seven listed boxes are checked; any other focused box is left alone.
    for (const char* name : kChecked)
        if (box->objectName() == name) ValidatedEntry_LostFocus(box);
}

void frmMain::ConnectValidatedEntries() {
    for (const EntryRule& rule : FeatureEntryRules()) {
        // Each rule names a box built by BuildFeaturesTab. The key handler is wired only when the
        // rule asks for one, but every rule gets the lost-focus check.
        auto* box = findChild<vb::VbTextBox*>(rule.box);
        if (rule.hasKeyHandler)
            box->OnKeyPress([this, box](int& key) { ValidatedEntry_KeyPress(box, key); });
        box->OnLostFocus([this, box] { ValidatedEntry_LostFocus(box); });
    }
}

// ---- System tab ----

void frmMain::txtSystemName_Change() {
    // The System named "Simulator" runs the simulated focuser and camera.
    boolSimulationMode = txtSystemName->Text().toUpper() == "SIMULATOR";
    // The match ignores case, so "simulator" also switches to simulation; any other name turns
    // simulation mode off.
    if (boolFormLoaded) boolSystemChanged = true;
}

void frmMain::txtLeftSlope_Change() {
    StoreProfileFigure(*this, "LeftSlope", txtLeftSlope);
}
void frmMain::txtLeftSlope_KeyPress(int& keyAscii) {
    // A minus sign passes unfiltered, so a left slope may be negative; every other key goes
    // through the decimal filter.
    if (keyAscii != '-') KeyPressDecimal(keyAscii);
}
void frmMain::txtRightSlope_Change() {
    StoreProfileFigure(*this, "RightSlope", txtRightSlope);
}
void frmMain::txtPosInt_Change() {
    StoreProfileFigure(*this, "PosIntercept", txtPosInt);
}

void frmMain::SetImagingSoftware(const QString& software, void (*launch)()) {
    // The choice is recorded in the global and the profile store before the program is launched,
    // and calibration settings are loaded after the launch.
    strImagingSoftware = software;
    Services().SaveProfileValue("ImagingSoftware", software);
    launch();
    LoadImageCalibrationSettings();
}

void frmMain::optMaxIm_Click() {
    SetImagingSoftware(kMaxIm, LaunchMaxIm);
}

void frmMain::optCCDSoft_Click() {
    SetImagingSoftware(kCCDSoft, LaunchCCDSoft);
}

void frmMain::chkBacklashEnabled_Click() {
    if (!boolFormLoaded) return;
    // The steps box and the direction list are enabled only while backlash is checked.
    const bool enabled = chkBacklashEnabled->Value() == vb::vbChecked;
    txtBacklashSteps->SetEnabled(enabled);
    cmbBacklashDirection->SetEnabled(enabled);
    Services().SaveProfileValue("FocuserBacklashEnabled", enabled ? "1" : "0");
}

void frmMain::cmbBacklashDirection_Click() {
    // The list index is stored, 0 for "In" and 1 for "Out".
    if (boolFormLoaded)
        Services().SaveProfileValue("FocuserBacklashDirection",
                                    QString::number(cmbBacklashDirection->ListIndex()));
}

void frmMain::txtBacklashSteps_Change() {
    // The text is stored as typed, and only after the window has loaded.
    if (boolFormLoaded)
        Services().SaveProfileValue("FocuserBacklashSteps", txtBacklashSteps->Text());
}

void frmMain::txtFocuserName_Change() {
    // A change of focuser name refreshes the on-top menu check from the profile store.
    SetMnuItemFormOnTop();
}

void frmMain::SetMnuItemFormOnTop() {
    auto* onTop = vb::FindControl<vb::VbMenu>(this, "mnuSetOnTop");
    try {
        // Any stored value other than "0" checks the menu item.
        const bool checked = Services().GetProfileValue("AutoFocusOnTop", "0") != "0";
        if (onTop) onTop->SetChecked(checked);
    } catch (const vb::VbError& e) {
        // An object-not-set error is reported as a failed focuser link and points the user to the
        // System tab; every other error is logged and shown with its number and description.
        if (e.Number() == vb::kErrObjectNotSet) {
            Services().AddToLog("Focuser link failed: Sub SetMnuItemFormOnTop");
            Services().ShowPopupMessage(
                "Focuser link failed" + QString(vb::kCrLf) + "Check System tab",
                Services().MessageDisplayTime());
            return;
        }
        const QString report = "Error " + QString::number(e.Number()) + ": " +
                               QString::fromStdString(e.Description()) + vb::kCrLf +
                               "frmMain Sub SetMnuItemFormOnTop";
        Services().AddToLog(report);
        Services().ShowPopupMessage(report, Services().MessageDisplayTime());
    }
}

// ---- Connections ----

void frmMain::ConnectSystemHandlers() {
    cmbTgtStarBin->OnClick([this] { cmbTgtStarBin_Click(); });
    txtSystemName->OnChange([this] { txtSystemName_Change(); });
    txtLeftSlope->OnChange([this] { txtLeftSlope_Change(); });
    txtRightSlope->OnChange([this] { txtRightSlope_Change(); });
    txtPosInt->OnChange([this] { txtPosInt_Change(); });
    chkDimStarEnable->OnClick([this] { chkDimStarEnable_Click(); });
    chkFocusConvergenceEnable->OnClick([this] { chkFocusConvergenceEnable_Click(); });
    chkReturnFocusPos->OnClick([this] { chkReturnFocusPos_Click(); });
    chkUseCCDCentralRegion->OnClick([this] { chkUseCCDCentralRegion_Click(); });
    chkMaximImageCal->OnClick([this] { chkMaximImageCal_Click(); });
    chkCCDSoftAutoDark->OnClick([this] { chkCCDSoftAutoDark_Click(); });
}

void frmMain::ConnectSettingsHandlers() {
    // The bin lists take no typing: only their lists choose.
    for (vb::VbComboBox* list : {cmbAutoFocusBin, cmbTgtStarBin}) {
        // Both key-down and key-press are swallowed, so only a pick from the list changes a bin.
        list->OnKeyDown(SwallowKey);
        list->OnKeyPress(SwallowKey);
    }
    cmbAutoFocusBin->OnClick([this] { cmbAutoFocusBin_Click(); });

    // Values saved with the System: a change only marks it.
    for (vb::VbTextBox* box : {txtExposure, txtSettleTime, txtBestFocusSamplesLimit,
                               txtNearFocusHFD, txtInitFocusPosition, txtMsgDisplayTime}) {
        // Both a change and losing the focus mark the System changed, and both only after the
        // window has loaded.
        box->OnChange([this] { MarkSystemChanged(); });
        box->OnLostFocus([this] { MarkSystemChanged(); });
    }
    // Registers the range bound for txtExposure's lost focus, in addition to its registration in
    // the loop above.
    txtExposure->OnLostFocus([this] { txtExposure_LostFocus(); });
    txtSubFrameWidth->OnChange([this] { txtSubFrameWidth_Change(); });
    txtInitialFocusHFD->OnChange([this] { txtInitialFocusHFD_Change(); });
    txtInitialFocusHFD->OnLostFocus([this] { txtInitialFocusHFD_LostFocus(); });
    txtBestFocus->OnChange([this] { txtBestFocus_Change(); });
    // The previous focus is copied on both change and lost focus.
    txtBestFocus->OnLostFocus([this] { txtBestFocus_Change(); });
    for (vb::VbTextBox* box : {txtExposure, txtSettleTime, txtNearFocusHFD, txtInitialFocusHFD,
                               txtRightSlope, txtPosInt, txtBacklashSteps})
        box->OnKeyPress(KeyPressDecimal);
    for (vb::VbTextBox* box : {txtSubFrameWidth, txtBestFocusSamplesLimit, txtMsgDisplayTime})
        box->OnKeyPress(KeyPressInteger);
    txtInitFocusPosition->OnKeyPress([this](int& key) { txtInitFocusPosition_KeyPress(key); });
    txtLeftSlope->OnKeyPress([this](int& key) { txtLeftSlope_KeyPress(key); });
    optIn->OnClick([this] { optIn_Click(); });
    optOut->OnClick([this] { optOut_Click(); });
    for (const auto& [index, option] : optStart.Items())
        option->OnClick([this, i = index] { optStart_Click(i); });

    txtMaxSkew->OnLostFocus([this] { txtMaxSkew_LostFocus(); });
    chkAcquireEnable->OnClick([this] { chkAcquireEnable_Click(); });

    optMaxIm->OnClick([this] { optMaxIm_Click(); });
    optCCDSoft->OnClick([this] { optCCDSoft_Click(); });
    chkBacklashEnabled->OnClick([this] { chkBacklashEnabled_Click(); });
    cmbBacklashDirection->OnClick([this] { cmbBacklashDirection_Click(); });
    txtBacklashSteps->OnChange([this] { txtBacklashSteps_Change(); });
    // The focuser name takes no typing.
    txtFocuserName->OnKeyPress(SwallowKey);
    txtFocuserPosition->OnGotFocus([this] { txtFocuserPosition_GotFocus(); });
    txtFocuserPosition->OnDblClick([this] { txtFocuserPosition_DblClick(); });
    txtFocuserName->OnChange([this] { txtFocuserName_Change(); });
}

void InstallMeasurementDisplay() {
    // The lambdas below capture this window by reference.
    frmMain& f = vb::Form<frmMain>();
    starmeasure::MeasurementDisplay d;
    d.Picture1 = f.Picture1;
    d.picHFRIntegralPlot = f.picHFRIntegralPlot;
    d.picStarOnChip = f.picStarOnChip;
    d.SetMessageCaption = [&f](const QString& caption) { f.lblMsg->SetCaption(caption); };
    d.PlotColor = [](int16_t kind) {
        // Starts as black, which is returned if GetPlotColor leaves the colour unchanged.
        int32_t colour = vb::vbBlack;
        GetPlotColor(kind, colour);
        return colour;
    };
    d.ChipSize = [](int32_t& xSize, int32_t& ySize) {
        xSize = CameraXSize();
        ySize = CameraYSize();
    };
    // The filled structure is moved into the measurement module.
    starmeasure::SetMeasurementDisplay(std::move(d));
}
