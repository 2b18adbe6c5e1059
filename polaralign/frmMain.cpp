/*
 * Builds and runs the main window: three tabs of controls laid out in twips, its menus, a timer
 * and the handlers wired to them. The tabs hold the alignment run with its step indicators, plate
 * solving, and setup. The tab builders create the controls, so every hook-up in the constructor
 * comes after them; other handlers are connected through ConnectRunControls, InstallPlateSolving,
 * ConnectExposures and ConnectSolverSettings. The handlers here keep text boxes, stored settings
 * and the flags boolSlewEast, boolBadSolution and boolLoading in step. They also pass chosen
 * folders on to the log file and to the catalog callback.
 */
#include "polaralign/frmMain.h"

#include "common/ProgramState.h"
#include "common/frmAbout.h"
#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/EventGuard.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/Shell.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/Registry.h"
#include "polaralign/SmallDialogs.h"
#include "polaralign/SolverSettings.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMainSite.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/frmSetPixelScale.h"
#include "polaralign/frmTelescope.h"
#include "polaralign/modComponentsTelescope.h"

namespace brindlecourt {

namespace {
// Layout, twips: the window's client area, the tab control in it, and rows of the frames.
constexpr double kClientWidth = 7155, kClientHeight = 7400;
// The tab control sits kTabLeft and kTabTop in from the client area, with the same margin on the
// far sides.
constexpr double kTabLeft = 60, kTabTop = 60;
// kRow is the height of a control and kRowStep the pitch between rows, leaving a 60-twip gap.
// kFrameFirstRow is the first row below a frame's caption, and kMargin the left inset inside a
// frame.
constexpr double kRow = 300, kRowStep = 360, kFrameFirstRow = 300, kMargin = 120;
constexpr double kButtonHeight = 375;

QWidget* NewPage(QTabWidget* tabs, const QString& caption) {
    // The page is parented to the tab control, and addTab makes the tab control its owner.
    auto* page = new QWidget(tabs);
    tabs->addTab(page, caption);
    return page;
}

double RowTop(int row) {
    // Row 0 lies at 300 twips, row 1 at 660, row 2 at 1020 and row 3 at 1380.
    return kFrameFirstRow + row * kRowStep;
}

// A caption, its text box and (optionally) a unit after it, on one row of a container.
vb::VbTextBox* LabelledBox(vb::VbForm* form, QWidget* container, const QString& name,
                           const QString& caption, const QString& text, double top, double left,
                           double labelWidth, double boxWidth, const QString& unit = {}) {
    // The label takes the box's name with its three-letter prefix swapped, so "txtDeltaRA" gives
    // "lblDeltaRA". It sits 30 twips lower and is 30 shorter, so its text lines up with the box's
    // text.
    vb::PlaceTwips(new vb::VbLabel(form, "lbl" + name.mid(3), caption), container, left, top + 30,
                   labelWidth, kRow - 30);
    auto* box = vb::PlaceTwips(new vb::VbTextBox(form, name, text), container, left + labelWidth,
                               top, boxWidth, kRow);
    // A unit label follows 60 twips after the box and is 900 twips wide. Its name adds "Unit", for
    // example "lblDeltaRAUnit".
    if (!unit.isEmpty())
        vb::PlaceTwips(new vb::VbLabel(form, "lbl" + name.mid(3) + "Unit", unit), container,
                       left + labelWidth + boxWidth + 60, top + 30, 900, kRow - 30);
    return box;
}

vb::VbLabel* Indicator(vb::VbForm* form, QWidget* page, const QString& name, const QString& caption,
                       double left, double top, double width) {
    // Every indicator has the same 255-twip height and a boxed frame; only its place, width and
    // caption vary.
    auto* label = vb::PlaceTwips(new vb::VbLabel(form, name, caption), page, left, top, width, 255);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);  // design value: nothing loads yet
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    return label;
}
}  // namespace

void FolderFieldKeyDown(int& keyCode) {
    // Key-down filter for the folder fields. End, Home and the left and right arrows keep their
    // code so the caret can move, and every other key code is zeroed. The constructor also zeroes
    // every typed character in these fields.
    switch (keyCode) {
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return;
        default:
            keyCode = 0;
    }
}

frmMain::frmMain() : vb::VbForm("frmMain") {
    // Menus come first. Each sub-item names its parent menu as its last argument.
    mnuFile = new vb::VbMenu(this, "mnuFile", "File");
    mnuFileExit = new vb::VbMenu(this, "mnuFileExit", "Exit", mnuFile);
    mnuSet = new vb::VbMenu(this, "mnuSet", "Set");
    mnuSetOnTop = new vb::VbMenu(this, "mnuSetOnTop", "OnTop", mnuSet);
    mnuSetOptions = new vb::VbMenu(this, "mnuSetOptions", "Options", mnuSet);
    mnuHelp = new vb::VbMenu(this, "mnuHelp", "Help");
    mnuFormHelp = new vb::VbMenu(this, "mnuFormHelp", "Help", mnuHelp);
    mnuAbout = new vb::VbMenu(this, "mnuAbout", "About", mnuHelp);

    // The window is sized before the tab control, whose size derives from it. For example, 7155 -
    // 2 * 60 = 7035 twips wide and 7400 - 120 = 7280 tall.
    vb::MoveTwips(this, 0, 0, kClientWidth, kClientHeight);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    vb::MoveTwips(SSTab1, kTabLeft, kTabTop, kClientWidth - 2 * kTabLeft,
                  kClientHeight - 2 * kTabTop);
    // The tab builders create every control that the hook-ups below reach, so they must run first.
    // Added in this order, the pages take tab indexes 0, 1 and 2.
    BuildPolarAlignTab(NewPage(SSTab1, "Polar Align"));
    BuildPlateSolveTab(NewPage(SSTab1, "Plate Solve"));
    BuildSetupTab(NewPage(SSTab1, "Setup"));
    FitMenuBar();

    Timer1 = new vb::VbTimer(this, "Timer1", kTimerMs, true);
    Timer1->OnTimer([this] { Timer1_Timer(); });

    cmdLog->OnClick([this] { cmdLog_Click(); });
    cmdTelescope->OnClick([this] { cmdTelescope_Click(); });
    cmdPolarPlot->OnClick([this] { cmdPolarPlot_Click(); });
    mnuFileExit->OnClick([this] { mnuFileExit_Click(); });
    mnuSetOnTop->OnClick([this] { mnuSetOnTop_Click(); });
    mnuSetOptions->OnClick([this] { mnuSetOptions_Click(); });
    mnuFormHelp->OnClick([this] { mnuFormHelp_Click(); });
    mnuAbout->OnClick([this] { mnuAbout_Click(); });
    cmdSetLogPath->OnClick([this] { cmdSetLogPath_Click(); });
    Command1->OnClick([this] { Command1_Click(); });
    cmdSetDir->OnClick([this] { cmdSetDir_Click(); });
    // Indexes 0 and 1 are the two cmdGetImageScale buttons added in BuildPlateSolveTab. Each
    // lambda captures its own index.
    for (int i = 0; i <= 1; ++i)
        cmdGetImageScale[i]->OnClick([this, i] { cmdGetImageScale_Click(i); });
    // The log and image folder boxes share the key filters, and their key-press handler zeroes
    // every character.
    for (vb::VbTextBox* folder : {txtLogPath, txtImagePath}) {
        folder->OnKeyDown(FolderFieldKeyDown);
        folder->OnKeyPress([](int& key) { key = 0; });
    }
    // The RA slew box takes its keys through KeyPressInteger, and every change is stored.
    txtDeltaRA->OnKeyPress(KeyPressInteger);
    txtDeltaRA->OnChange([this] { txtDeltaRA_Change(); });
    txtDelayAfterSlew->OnLostFocus([this] { txtDelayAfterSlew_LostFocus(); });
    txtPostExpDelay->OnLostFocus([this] { txtPostExpDelay_LostFocus(); });
    optSlewEast->OnClick([this] { optSlewEast_Click(); });
    optSlewWest->OnClick([this] { optSlewWest_Click(); });
    ConnectRunControls();
    InstallPlateSolving();
    ConnectExposures();
    ConnectSolverSettings(*this);
}

void frmMain::BuildPolarAlignTab(QWidget* page) {
    // The run's four buttons stack at a 480-twip pitch (tops at 120, 600, 1080 and 1560), each 375
    // twips tall.
    cmdRun = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdRun", "Run"), page, 120, 120, 1000,
                            kButtonHeight);
    cmdStop = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdStop", "Stop"), page, 120, 600, 1000,
                             kButtonHeight);
    cmdNext = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdNext", "Next"), page, 120, 1080,
                             1000, kButtonHeight);
    cmdSkip = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdSkip", "Skip"), page, 120, 1560,
                             1000, kButtonHeight);
    // The box spans 1815 twips down from 120, so it ends at 1935, level with the bottom of the
    // Skip button (1560 + 375).
    txtInstructions = vb::PlaceTwips(new vb::VbMultiLineTextBox(this, "txtInstructions"), page,
                                     1260, 120, 3300, 1815);
    // The program writes the instructions; the user only reads them.
    txtInstructions->setReadOnly(true);

    // The step indicators of the run and the correction.
    constexpr double kIndLeft = 4740, kIndWidth = 1100;
    // Indicators step down 300 twips. The three frame indicators are 340 wide with 40 between,
    // starting at 4740, 5120 and 5500. The last ends at 5840, the right edge of the wide ones
    // (4740 + 1100). Elv and Az, each 530 wide with 40 between, fill the same width.
    lblSlew = Indicator(this, page, "lblSlew", "Slew", kIndLeft, 120, kIndWidth);
    lblExpose = Indicator(this, page, "lblExpose", "Expose", kIndLeft, 420, kIndWidth);
    lblSolve = Indicator(this, page, "lblSolve", "Solve", kIndLeft, 720, kIndWidth);
    lblFrame1 = Indicator(this, page, "lblFrame1", "1", kIndLeft, 1020, 340);
    lblFrame2 = Indicator(this, page, "lblFrame2", "2", kIndLeft + 380, 1020, 340);
    lblFrame3 = Indicator(this, page, "lblFrame3", "3", kIndLeft + 760, 1020, 340);
    lblMeasure = Indicator(this, page, "lblMeasure", "Measure", kIndLeft, 1320, kIndWidth);
    lblAlt = Indicator(this, page, "lblAlt", "Elv", kIndLeft, 1620, 530);
    lblAz = Indicator(this, page, "lblAz", "Az", kIndLeft + 570, 1620, 530);

    picErrorPlot =
        vb::PlaceTwips(new vb::VbPictureBox(this, "picErrorPlot"), page, 120, 2100, 4440, 2355);
    vb::PlaceTwips(new vb::VbLabel(this, "lblRARange", "RA Range"), page, 4740, 2100, 1500, 255);
    txtRARange = vb::PlaceTwips(new vb::VbTextBox(this, "txtRARange"), page, 4740, 2355, 900, kRow);
    vb::PlaceTwips(new vb::VbLabel(this, "lblRARangeDegrees", "Degrees"), page, 5700, 2385, 900,
                   255);
    vb::PlaceTwips(new vb::VbLabel(this, "lblDecError", "Dec Error Range"), page, 4740, 2760, 1800,
                   255);
    txtDecError =
        vb::PlaceTwips(new vb::VbTextBox(this, "txtDecError"), page, 4740, 3015, 900, kRow);
    vb::PlaceTwips(new vb::VbLabel(this, "lblDecErrorDegrees", "Degrees"), page, 5700, 3045, 900,
                   255);
    cmdPolarPlot = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdPolarPlot", "Polar Plot"), page,
                                  4740, 3480, 1300, kButtonHeight);
    cmdLog =
        vb::PlaceTwips(new vb::VbCommandButton(this, "cmdLog", "Log"), page, 4740, 3960, 560, 555);
    cmdTelescope = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdTelescope", "Tele- scope"),
                                  page, 5370, 3960, 1080, 555);

    Frame9 =
        vb::PlaceTwips(new vb::VbFrame(this, "Frame9", "Centering"), page, 120, 4620, 2340, 900);
    chkExposeContinuousEnable =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkExposeContinuousEnable", "Continuous"), Frame9,
                       90, 360, 1350, kRow);
    cmdExpose = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdExpose", "Expose"), Frame9, 1440,
                               330, 820, kButtonHeight);

    Frame10 =
        vb::PlaceTwips(new vb::VbFrame(this, "Frame10", "Measure"), page, 2520, 4620, 4380, 1440);
    // The rows of Frame10: RA slew at 300 twips, exposure at 660, and the slew direction options
    // 60 below row 2, at 1080.
    txtDeltaRA = LabelledBox(this, Frame10, "txtDeltaRA", "Telescope RA Slew", "5", RowTop(0),
                             kMargin, 1700, 600, "degrees");
    txtExposeInterval = LabelledBox(this, Frame10, "txtExposeInterval", "Exposure", "10", RowTop(1),
                                    kMargin, 1700, 600, "seconds");
    optSlewEast = vb::PlaceTwips(new vb::VbOptionButton(this, "optSlewEast", "Slew East"), Frame10,
                                 kMargin, RowTop(2) + 60, 1400, kRow);
    optSlewWest = vb::PlaceTwips(new vb::VbOptionButton(this, "optSlewWest", "Slew West"), Frame10,
                                 1820, RowTop(2) + 60, 1400, kRow);
}

void frmMain::BuildPlateSolveTab(QWidget* page) {
    Frame8 =
        vb::PlaceTwips(new vb::VbFrame(this, "Frame8", "Plate Solve"), page, 120, 120, 3300, 660);
    // The two options form the optPlateSolveMethod array, with index 0 and 1 given as the last
    // constructor argument.
    optPlateSolveMethod.Add(
        vb::PlaceTwips(new vb::VbOptionButton(this, "optPlateSolveMethod", "PinPoint", 0), Frame8,
                       kMargin, 300, 1300, kRow));
    optPlateSolveMethod.Add(
        vb::PlaceTwips(new vb::VbOptionButton(this, "optPlateSolveMethod", "AutoAstrometry", 1),
                       Frame8, 1500, 300, 1700, kRow));
    // In the caption, "&&" shows a single "&", since a lone "&" marks an accelerator key.
    cmdExposeSolve =
        vb::PlaceTwips(new vb::VbCommandButton(this, "cmdExposeSolve", "Expose && Solve"), page,
                       3600, 270, 1600, kButtonHeight);

    framePP = vb::PlaceTwips(new vb::VbFrame(this, "framePP", "PinPoint Plate Solve"), page, 120,
                             900, 6780, 3780);
    // Two columns of sub-frames, each kHalf wide: the left one at kMargin and the right one at
    // 3420. That leaves 60 twips between them (120 + 3240 = 3360).
    constexpr double kHalf = 3240, kRightLeft = 3420, kSubHeight = 1740;
    frameObjectDetection =
        vb::PlaceTwips(new vb::VbFrame(this, "frameObjectDetection", "Object Detection"), framePP,
                       kMargin, 270, kHalf, kSubHeight);
    txtSolveMinBrt = LabelledBox(this, frameObjectDetection, "txtSolveMinBrt", "Min brightness",
                                 "200", RowTop(0), kMargin, 1700, 900);
    txtSolveMinSiz = LabelledBox(this, frameObjectDetection, "txtSolveMinSiz", "Min size (pixels)",
                                 "2", RowTop(1), kMargin, 1700, 900);
    txtSolveMinSig = LabelledBox(this, frameObjectDetection, "txtSolveMinSig", "Min sigma", "4.0",
                                 RowTop(2), kMargin, 1700, 900);
    txtSolveFilter = LabelledBox(this, frameObjectDetection, "txtSolveFilter", "Filter (arcsec)",
                                 "0.0", RowTop(3), kMargin, 1700, 900);

    framePlateParameters =
        vb::PlaceTwips(new vb::VbFrame(this, "framePlateParameters", "Plate Parameters"), framePP,
                       kRightLeft, 270, kHalf, kSubHeight);
    txtSolveScaleH = LabelledBox(this, framePlateParameters, "txtSolveScaleH",
                                 "Scale H (arcsec/pixel)", "", RowTop(0), kMargin, 2100, 800);
    txtSolveScaleV = LabelledBox(this, framePlateParameters, "txtSolveScaleV",
                                 "Scale V (arcsec/pixel)", "", RowTop(1), kMargin, 2100, 800);
    // Index 0 of cmdGetImageScale. Index 1 sits in the TheSky frame, and both open the same
    // window.
    cmdGetImageScale.Add(vb::PlaceTwips(
        new vb::VbCommandButton(this, "cmdGetImageScale", "Change Scale && Binning", 0),
        framePlateParameters, kMargin, RowTop(2) + 120, 2400, kButtonHeight));

    frameSolveParameters =
        vb::PlaceTwips(new vb::VbFrame(this, "frameSolveParameters", "Solve Parameters (advanced)"),
                       framePP, kMargin, 1920, kHalf, kSubHeight);
    txtSolveMaxRes = LabelledBox(this, frameSolveParameters, "txtSolveMaxRes",
                                 "Max residual (arcsec)", "0.0", RowTop(0), kMargin, 1900, 900);
    txtSolveMinStars = LabelledBox(this, frameSolveParameters, "txtSolveMinStars", "Min stars", "0",
                                   RowTop(1), kMargin, 1900, 900);
    txtMaxSolveStars = LabelledBox(this, frameSolveParameters, "txtMaxSolveStars",
                                   "Max stars (0 = all)", "0", RowTop(2), kMargin, 1900, 900);
    chkSpiralSearch = vb::PlaceTwips(new vb::VbCheckBox(this, "chkSpiralSearch", "Spiral search"),
                                     frameSolveParameters, kMargin, RowTop(3), 1900, kRow);

    frameReferenceCatalog =
        vb::PlaceTwips(new vb::VbFrame(this, "frameReferenceCatalog", "Reference Catalog"), framePP,
                       kRightLeft, 1920, kHalf, kSubHeight);
    cmbppCat = vb::PlaceTwips(new vb::VbComboBox(this, "cmbppCat"), frameReferenceCatalog, kMargin,
                              RowTop(0), 1500, kRow);
    // Raised 30 twips and 60 taller than a row, so it is centred on the catalog combo box beside
    // it.
    cmdTestCatPath = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdTestCatPath", "Test Path"),
                                    frameReferenceCatalog, 1740, RowTop(0) - 30, 1000, kRow + 60);
    txtCatPath = vb::PlaceTwips(new vb::VbTextBox(this, "txtCatPath"), frameReferenceCatalog,
                                kMargin, RowTop(1), 2500, kRow);
    cmdSetDir = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdSetDir", "..."),
                               frameReferenceCatalog, 2700, RowTop(1), 420, kRow);
    txtCatExp = LabelledBox(this, frameReferenceCatalog, "txtCatExp", "Expansion (%)", "30",
                            RowTop(2), kMargin, 1400, 560);
    txtCatMaxMag = LabelledBox(this, frameReferenceCatalog, "txtCatMaxMag", "Max magnitude", "20.0",
                               RowTop(3), kMargin, 1400, 560);
    // The test's two lines ("Test passed", "(see log)") beside the two boxes.
    lblCatTest = vb::PlaceTwips(new vb::VbLabel(this, "lblCatTest", ""), frameReferenceCatalog,
                                2160, RowTop(2) + 30, 1040, 2 * kRow);

    frameTheSky = vb::PlaceTwips(new vb::VbFrame(this, "frameTheSky", "TheSky Image Link"), page,
                                 120, 4800, 6780, 1380);
    optImageLinkCCDSoft =
        vb::PlaceTwips(new vb::VbOptionButton(this, "optImageLinkCCDSoft", "CCDSoft"), frameTheSky,
                       kMargin, RowTop(0), 1300, kRow);
    optImageLinkTheSky =
        vb::PlaceTwips(new vb::VbOptionButton(this, "optImageLinkTheSky", "TheSky"), frameTheSky,
                       kMargin, RowTop(1), 1300, kRow);
    txtTheSkyScreenFOV = LabelledBox(this, frameTheSky, "txtTheSkyScreenFOV", "Screen FOV (deg)",
                                     "", RowTop(0), 1440, 2250, 700);
    txtTheSkyImageScale = LabelledBox(this, frameTheSky, "txtTheSkyImageScale",
                                      "Image scale (arcsec/pixel)", "", RowTop(1), 1440, 2250, 700);
    cmdGetImageScale.Add(vb::PlaceTwips(
        new vb::VbCommandButton(this, "cmdGetImageScale", "Change Scale && Binning", 1),
        frameTheSky, 4500, RowTop(0), 2160, kButtonHeight));
}

void frmMain::BuildSetupTab(QWidget* page) {
    Frame3 = vb::PlaceTwips(new vb::VbFrame(this, "Frame3", "Site"), page, 120, 120, 3300, 1500);
    chkUseTelescopeLocation =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkUseTelescopeLocation", "Use telescope"), Frame3,
                       kMargin, RowTop(0), 2000, kRow);
    chkUseTelescopeLocation->setToolTip("Use telescope if available");
    // The site tooltips show the expected degrees-minutes-seconds text and its sign rule: + for
    // north and east, - for south and west.
    txtSiteLat =
        LabelledBox(this, Frame3, "txtSiteLat", "Latitude", "", RowTop(1), kMargin, 1000, 1980);
    txtSiteLat->setToolTip(" xxd xxm xx.xs  N = + / S = -");
    txtSiteLong =
        LabelledBox(this, Frame3, "txtSiteLong", "Longitude", "", RowTop(2), kMargin, 1000, 1980);
    txtSiteLong->setToolTip(" xxd xxm xx.xs  E =+ / W= -");

    Frame4 =
        vb::PlaceTwips(new vb::VbFrame(this, "Frame4", "Centering"), page, 3540, 120, 3360, 1500);
    chkCrossHairEnable =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkCrossHairEnable", "Cross hair"), Frame4,
                       kMargin, RowTop(0), 1300, kRow);
    vb::PlaceTwips(new vb::VbLabel(this, "lblCrossHairWidth", "Line width"), Frame4, 1500,
                   RowTop(0) + 30, 1000, kRow - 30);
    cmbCrossHairWidth = vb::PlaceTwips(new vb::VbComboBox(this, "cmbCrossHairWidth"), Frame4, 2500,
                                       RowTop(0), 700, kRow);
    txtContinuousExposeDelay = LabelledBox(this, Frame4, "txtContinuousExposeDelay", "Delay ", "",
                                           RowTop(1), kMargin, 1300, 700, "seconds");
    txtContinuousExposeInterval =
        LabelledBox(this, Frame4, "txtContinuousExposeInterval", "Exposure ", "", RowTop(2),
                    kMargin, 1300, 700, "seconds");

    Frame5 =
        vb::PlaceTwips(new vb::VbFrame(this, "Frame5", "Imaging SW"), page, 120, 1740, 6780, 1140);
    // optImagingSoftware takes indexes 0 and 1, like the plate-solve options.
    optImagingSoftware.Add(
        vb::PlaceTwips(new vb::VbOptionButton(this, "optImagingSoftware", "CCDSoft", 0), Frame5,
                       kMargin, RowTop(0), 1400, kRow));
    optImagingSoftware.Add(
        vb::PlaceTwips(new vb::VbOptionButton(this, "optImagingSoftware", "MaxIm DL", 1), Frame5,
                       kMargin, RowTop(1), 1400, kRow));
    chkSaveImages = vb::PlaceTwips(new vb::VbCheckBox(this, "chkSaveImages", "Save images"), Frame5,
                                   1620, RowTop(0), 1900, kRow);
    chkSaveImages->setToolTip("Save polar measurement images to file");
    chkUseCCDSoftSubFrame =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkUseCCDSoftSubFrame", "CCDSoft Subframe"),
                       Frame5, 1620, RowTop(1), 2100, kRow);
    txtPostExpDelay = LabelledBox(this, Frame5, "txtPostExpDelay", "Post-exp delay (sec)", "0",
                                  RowTop(0), 3780, 2100, 700);
    txtDelayAfterSlew = LabelledBox(this, Frame5, "txtDelayAfterSlew", "Delay after slew (sec)", "",
                                    RowTop(1), 3780, 2100, 700);

    // These rows lie on the page itself, below Frame5, which ends at 1740 + 1140 = 2880.
    txtMsgDisplayTime = LabelledBox(this, page, "txtMsgDisplayTime", "Message Display (sec) ", "3",
                                    3060, 240, 2200, 700);
    // The path boxes end at 240 + 1100 + 4900 = 6240, just left of their "..." buttons at 6300.
    txtLogPath = LabelledBox(this, page, "txtLogPath", "Log path ", "", 3540, 240, 1100, 4900);
    cmdSetLogPath = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdSetLogPath", "..."), page,
                                   6300, 3540, 450, kRow);
    txtImagePath = LabelledBox(this, page, "txtImagePath", "Image path", "", 3960, 240, 1100, 4900);
    Command1 = vb::PlaceTwips(new vb::VbCommandButton(this, "Command1", "..."), page, 6300, 3960,
                              450, kRow);
}

void frmMain::InitializeComponent() {
    // boolLoading is true only while the defaults below are set.
    boolLoading = true;
    setWindowTitle("Brindlecourt");
    txtInstructions->SetText("Click Run Button to start\r\n");
    // Before the first run the run's buttons stand as every run leaves them.
    cmdStop->SetEnabled(false);
    cmdNext->SetEnabled(false);
    cmdSkip->SetEnabled(false);
    txtDeltaRA->SetText("5");
    txtExposeInterval->SetText("10");
    txtPostExpDelay->SetText("0");
    txtMsgDisplayTime->SetText("3");
    // Cleared first, so a second initialisation does not add the widths twice.
    cmbCrossHairWidth->Clear();
    for (const char* width : {"1", "3", "5"}) cmbCrossHairWidth->AddItem(width);
    mnuSetOnTop->SetChecked(false);
    picErrorPlot->SetBackColor(vb::vbWhite);
    picErrorPlot->SetFillStyle(vb::vbFSSolid);
    SSTab1->setCurrentIndex(kPolarAlignTab);
    SwitchAllIndicatorsOff();
    boolLoading = false;
}

void frmMain::cmdLog_Click() {
    vb::Form<frmLog>().Show();
}

void frmMain::cmdTelescope_Click() {
    // The window is shown and put on top before any wait, so it is up while
    // WaitForTelescopeConnection runs. The wait starts only if no telescope is connected.
    auto& window = vb::Form<frmTelescope>();
    window.Show();
    SetFormOnTop(window);
    PauseWithDoEvents();
    if (!::TelescopeIsConnected()) WaitForTelescopeConnection();
}

PolarError frmMain::CalcPolarError(const std::array<PlateMeasurement, 3>& plates,
                                   double scopeDecDeg, const ObservingSite& site) {
    // Cleared before the calculation and set from error.Bad() only after the log lines are
    // written, so it reads false while the call runs.
    boolBadSolution = false;
    const PolarError error =
        PolarErrorFromPlates(plates, scopeDecDeg, site, StandardAtmosphere(site.heightM));
    // Every line of the result goes to the log, whether the solution is good or bad.
    for (const std::string& line : PolarErrorLogLines(error))
        brindlecourt::AddToLog(QString::fromStdString(line));
    boolBadSolution = error.Bad();
    return error;
}

void frmMain::mnuFileExit_Click() {
    Unload();
}

void frmMain::mnuSetOnTop_Click() {
    bool onTop = false;
    try {
        // An unreadable stored value counts as off, so the click stores "True". The menu check
        // then shows the new state.
        onTop = vb::CBoolText(GetRegSetting(keys::frmMainOnTop).trimmed().toStdString());
    } catch (const vb::VbError&) {
        onTop = false;
    }
    SaveRegSetting(keys::frmMainOnTop, onTop ? "False" : "True");
    mnuSetOnTop->SetChecked(!onTop);
    SetMainOnTop();
}

void frmMain::mnuSetOptions_Click() {
    vb::Form<frmOptions>().Show(true);
}

void frmMain::mnuFormHelp_Click() {
    try {
        // The help file is looked for in the program's folder. If it is missing, a popup and a log
        // line are shown instead.
        const QString path = JoinPath(strAppPath, kHelpFileName);
        if (FileExists(path)) {
            win::ShellOpenDocument(path.toStdString());
            return;
        }
        brindlecourt::ShowPopupMessage("Could not open Help file!", 5);
        brindlecourt::AddToLog("Could not open Help file!");
    } catch (const vb::VbError&) {
        // a help page that cannot be opened is no error of the program
    }
}

void frmMain::mnuAbout_Click() {
    vb::Form<frmAbout>().Show();
}

void frmMain::cmdSetLogPath_Click() {
    // A cancelled chooser returns an empty folder, which changes nothing. A new folder is shown,
    // stored under LogPath and then opened for logging; choosing the folder already in use keeps
    // its open file.
    const QString folder = BrowseForFolder("Set Log Path");
    if (folder.isEmpty()) return;
    txtLogPath->SetText(folder);
    SaveRegSetting(keys::LogPath, folder);
    OpenLogFile(folder);
}

void frmMain::Command1_Click() {
    const QString folder = BrowseForFolder("Set Image Path");
    if (folder.isEmpty()) return;
    // The image folder is only shown and stored; no file is opened here.
    txtImagePath->SetText(folder);
    SaveRegSetting(keys::ImagePath, folder);
}

void frmMain::cmdSetDir_Click() {
    // A cancelled chooser leaves the catalog folder as it was.
    const QString folder = BrowseForFolder("Set PinPoint path");
    if (folder.isEmpty()) return;
    txtCatPath->SetText(folder);
    // The catalog folder is passed on through the setCatpath callback only when one is installed;
    // it is not stored here.
    if (setCatpath) setCatpath();
}

void frmMain::cmdGetImageScale_Click(int index) {
    (void)index;  // both buttons open the same window
    auto& window = vb::Form<frmSetPixelScale>();
    window.Show();
    SetFormOnTop(window);
}

void frmMain::Timer1_Timer() {
    // The window is checked by name before vb::Form is called, so the timer deals only with an
    // already loaded pixel-scale window. A loaded but hidden window is not updated.
    if (!IsFormLoaded("frmSetPixelScale")) return;
    auto& window = vb::Form<frmSetPixelScale>();
    if (window.isVisible()) window.UpdatePixelScale();
}

void frmMain::txtDeltaRA_Change() {
    if (txtDeltaRA->Text().isEmpty()) txtDeltaRA->SetText("0");  // runs this handler again
    // Stored on every change, so the setting follows each key press. After the box is emptied,
    // both the inner call and the outer one store "0".
    SaveRegSetting(keys::DeltaRA, txtDeltaRA->Text());
}

void frmMain::txtDelayAfterSlew_LostFocus() {
    double seconds = 0;
    // Text that is not a number is replaced by 0 and logged. The box's text, corrected or not, is
    // then stored under DelayAfterSlew.
    if (!ReadStoredNumber(txtDelayAfterSlew->Text().trimmed(), seconds)) {
        brindlecourt::AddToLog("Delay after slew is not numeric, setting to 0");
        txtDelayAfterSlew->SetText("0");
    }
    SaveRegSetting(keys::DelayAfterSlew, txtDelayAfterSlew->Text());
}

void frmMain::txtPostExpDelay_LostFocus() {
    double seconds = 0;
    // Same check as the slew delay, but this handler only corrects the text and stores nothing.
    if (!ReadStoredNumber(txtPostExpDelay->Text().trimmed(), seconds)) {
        brindlecourt::AddToLog("Post exposure delay is not numeric, setting to 0");
        txtPostExpDelay->SetText("0");
    }
}

void frmMain::optSlewEast_Click() {
    // The flag and the stored "SlewEast" setting always change together.
    boolSlewEast = true;
    SaveMainSetting("SlewEast", true);
}

void frmMain::optSlewWest_Click() {
    boolSlewEast = false;
    SaveMainSetting("SlewEast", false);
}

}  // namespace brindlecourt
