/*
 * Builds and drives the AcquireStar settings window, with a Setup tab and a PinPoint tab whose
 * controls are placed in twips. Each control is tied to an "Acquire..." profile setting, and the
 * catalogue path is stored per catalogue index. LoadForm fills the controls when the form loads.
 * SaveFormData writes them back on unload, on a tab change and before either test. Lost-focus
 * handlers bring typed values into ranges, and key-press and change handlers warn about bad
 * magnitudes and attempt counts. Two buttons run a catalogue-path test and an expose-and-solve
 * test against the telescope and camera programs.
 */
#include "telescope/frmAcquireStarSetup.h"

#include <QApplication>
#include <cmath>

#include "app/frmSetPixelScale.h"
#include "common/OperationBounds.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/PlateEngine.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusState.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "telescope/modPinPoint.h"

namespace {

// Client size and row height in twips. Label draws its caption 30 twips lower and 30 twips shorter
// than a row, so the caption lines up with the box beside it.
constexpr double kClientWidth = 7320, kClientHeight = 5640;
constexpr double kRow = 285;
// The carriage-return key code. The key-press handlers validate only when this key arrives.
constexpr int kEnterKey = 13;
constexpr int kTabSetup = 0;
// How long, in seconds, the missing-engine popup stays up in Form_Load.
constexpr double kEngineMissingSeconds = 5;
constexpr const char* kEngineAddress = "http://pinpoint.dc3.com/";

// The window's defaults: the values it stores when it is the first reader of a setting.
constexpr const char* kMinTgtStarMagDefault = "4";
constexpr const char* kMaxTgtStarMagDefault = "7";
constexpr const char* kMinStarMagDefault = "-2";
constexpr const char* kMaxNearbyStarMagDefault = "11";
constexpr double kBrightStarSepDefault = 0.75;
constexpr const char* kNearbyStarSepDefault = "120";
constexpr const char* kExposureDefault = "10";
constexpr const char* kReturnSlewErrorDefault = "1";
constexpr const char* kAllowSyncDefault = "0";
constexpr const char* kReturnSlewDefault = "1";
constexpr const char* kSpiralSearchDefault = "0";
constexpr const char* kFinalPointingDefault = "0";
constexpr const char* kMeridianCrossDefault = "0";
constexpr const char* kSettleTimeDefault = "5";
constexpr const char* kZenithDefault = "0";
constexpr const char* kMinAltitudeDefault = "60";
constexpr const char* kMinSlewDefault = "0";
constexpr const char* kCenterStarDefault = "0";
constexpr const char* kSolveAttemptsDefault = "3";
constexpr const char* kMinCatStarMagDefault = "-2.00";
constexpr const char* kMaxCatStarMagDefault = "20.00";
constexpr const char* kCatalogDefault = "3";
// The numeric form of kCatalogDefault. The PinPoint-tab reset uses it for both the combo text and
// currentCatalog_.
constexpr int16_t kDefaultCatalog = 3;
constexpr const char* kCatalogPathDefault = "C:\\";
constexpr const char* kBinningDefault = "2";
// A stored binning above this is replaced by the default on load: a stored "8" shows as 2.
constexpr int kLargestBinning = 4;
// Formatted as "0.0" to serve as the stored default for both plate scales.
constexpr double kPlateScaleDefault = 1.0;
constexpr const char* kMinSizeDefault = "2";
constexpr const char* kMinBrightnessDefault = "200";
constexpr const char* kSigmaAboveMeanDefault = "4";
constexpr const char* kPlateBorderDefault = "4";
constexpr const char* kCatExpansionDefault = "30";
constexpr const char* kMaxSolveTimeDefault = "60";
// Expose & Solve's own readers.
constexpr const char* kSolveCatalogDefault = "999";
// Expose & Solve reads the spiral setting only when return slew is on, and both default to off
// here, so with nothing stored it solves without spiral search.
constexpr const char* kSolveReturnSlewDefault = "0";
constexpr const char* kSolveSpiralDefault = "0";

// The catalogue magnitudes the boxes accept, the solve attempts and the expansion's range.
constexpr double kBrightestCatMag = -2;
constexpr double kFewestSolveAttempts = 1;
constexpr double kLeastExpansion = 0, kMostExpansion = 80;
// The telescope's value for a position it could not read, the same -1000 the sequence checks.
constexpr double kPositionUnknown = -1000;
// A catalogue's path key is this prefix plus its index: catalogue 3 uses "ppCatPath3".
constexpr const char* kCatalogPathPrefix = "ppCatPath";
constexpr const char* kInternet = "Internet";

QString Setting(const QString& name, const QString& defaultValue) {
    return Services().GetProfileValue(name, defaultValue);
}
void Store(const QString& name, const QString& value) {
    Services().SaveProfileValue(name, value);
}
double ValueOf(const QString& text) {
    return vb::Val(text.toStdString());
}
int16_t IntegerOf(const QString& text) {
    return vb::CIntText(text.toStdString());
}
QString Plain(double value) {
    return QString::fromStdString(vb::NumberText(value));
}

// A value typed beyond its range (a pointing exposure or settling time longer than a camera or
// mount is asked for, an angle the sequence cannot use) becomes the nearest end: the sequence
// waits for each time, and only Stop would end such a wait. An empty box stays empty.
void LimitTyped(vb::VbTextBox* box, const kvlimits::Range& range) {
    // An empty box stays empty, so the user can clear a box without having a range end put into
    // it.
    if (box->Text().isEmpty()) return;
    const double value = ValueOf(box->Text());
    // Only an out-of-range value is rewritten; an in-range text keeps its own formatting.
    if (!kvlimits::InRange(range, value)) box->SetText(Plain(kvlimits::IntoRange(range, value)));
}

// A stored value out of its range (a hand-edited or damaged store) is shown brought into it,
// logged, and stored so when the window saves. A text that is no number is left as it stands.
void LimitLoaded(vb::VbTextBox* box, const char* name, const kvlimits::Range& range) {
    const QString held = box->Text();
    // The numeric test comes before CDblText, so text that is not a number is left for the user to
    // see.
    if (!vb::IsNumericText(held.toStdString())) return;
    const double value = vb::CDblText(held.toStdString());
    if (kvlimits::InRange(range, value)) return;
    box->SetText(Plain(kvlimits::IntoRange(range, value)));
    // The log line holds the held text and the replacement, under the name "Setting <name>".
    LogBroughtIntoRange(QString("Setting ") + name, held, range, box->Text());
}

// The hourglass pointer while a test runs.
class BusyPointer {
  public:
    // Qt override cursors stack, so each set must be matched by exactly one restore.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { Restore(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    // Restore may be called early. shown_ makes sure the destructor does not pop a second cursor
    // after that.
    void Restore() {
        if (shown_) QApplication::restoreOverrideCursor();
        shown_ = false;
    }

  private:
    bool shown_ = true;
};

// Shows whatever strMessage holds; each validating handler sets strMessage before it checks
// anything.
void Warn() {
    vb::MsgBox(strMessage, vb::vbOKOnly | vb::vbExclamation);
}

// The page is parented to the tab widget, which owns it from then on.
QWidget* NewPage(QTabWidget* tabs, const QString& caption) {
    auto* page = new QWidget(tabs);
    tabs->addTab(page, caption);
    return page;
}

template <typename T>
T* Put(T* control, QWidget* container, double left, double top, double width,
       double height = kRow) {
    return vb::PlaceTwips(control, container, left, top, width, height);
}

vb::VbLabel* Label(vb::VbForm* form, QWidget* container, const QString& name,
                   const QString& caption, double left, double top, double width) {
    // Label sits 30 twips lower and is 30 twips shorter than a row, so its caption lines up with a
    // box placed at the same top.
    return Put(new vb::VbLabel(form, name, caption), container, left, top + 30, width, kRow - 30);
}

vb::VbTextBox* Box(vb::VbForm* form, QWidget* container, const QString& name, double left,
                   double top, double width, const QString& tip = {}) {
    auto* box = Put(new vb::VbTextBox(form, name), container, left, top, width);
    // A tip is set only when one is given; boxes without one keep none.
    if (!tip.isEmpty()) box->setToolTip(tip);
    return box;
}

vb::VbCheckBox* Check(vb::VbForm* form, QWidget* container, const QString& name,
                      const QString& caption, const QString& tip, double left, double top,
                      double width) {
    auto* box = Put(new vb::VbCheckBox(form, name, caption), container, left, top, width);
    box->setToolTip(tip);
    return box;
}

// A step of the load: a setting it cannot convert leaves its control as it was; the System
// file is made sure of and the load goes on.
template <typename F>
void LoadStep(F&& body) {
    try {
        body();
    } catch (const vb::VbError&) {
        // An error from ensuring the System file is dropped too, so one bad setting never stops
        // the settings after it from loading.
        try {
            EnsureSystemFile(strSystemPath, strSystemFileName);
        } catch (const vb::VbError&) {
        }
    }
}

}  // namespace

frmAcquireStarSetup::frmAcquireStarSetup() : vb::VbForm("frmAcquireStarSetup") {
    // All controls are built before any handler is connected, because the lambdas below use
    // members created by BuildSetupTab and BuildPinPointTab.
    vb::MoveTwips(this, 0, 0, kClientWidth, kClientHeight);
    mnuFiles = new vb::VbMenu(this, "mnuFiles", "Exit");
    mnuSet = new vb::VbMenu(this, "mnuSet", "Set");
    mnuSetDefault = new vb::VbMenu(this, "mnuSetDefault", "Default", mnuSet);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    vb::MoveTwips(SSTab1, 60, 60, kClientWidth - 120, kClientHeight - 120);
    BuildSetupTab(NewPage(SSTab1, "Setup"));
    BuildPinPointTab(NewPage(SSTab1, "PinPoint"));

    connect(SSTab1, &QTabWidget::currentChanged, this, [this] {
        // Saves only on a real tab change of a loaded window outside LoadForm, so a change
        // signalled while building or loading never writes half-filled controls to the store.
        if (IsLoaded() && !loadingForm_) SSTab1_Click();
    });
    mnuFiles->OnClick([this] { mnuFiles_Click(); });
    mnuSetDefault->OnClick([this] { mnuSetDefault_Click(); });
    cmbppCat->OnClick([this] { cmbppCat_Click(); });
    cmdSetppPath->OnClick([this] { cmdSetppPath_Click(); });
    cmdSetScale->OnClick([this] { cmdSetScale_Click(); });
    cmdExpose_Solve->OnClick([this] { cmdExpose_Solve_Click(); });
    cmdTestPinPoint->OnClick([this] { cmdTestPinPoint_Click(); });
    chkReturnSlewEnable->OnClick([this] { chkReturnSlewEnable_Click(); });
    // Both catalogue magnitude boxes share one handler, which is told which box to check and
    // focus.
    txtMinCatStarMag->OnKeyPress([this](int& key) { txtCatMag_KeyPress(txtMinCatStarMag, key); });
    txtMaxCatStarMag->OnKeyPress([this](int& key) { txtCatMag_KeyPress(txtMaxCatStarMag, key); });
    txtSolveAttempts->OnKeyPress([this](int& key) { txtSolveAttempts_KeyPress(key); });
    txtCatExpansion->OnLostFocus([this] { txtCatExpansion_LostFocus(); });
    // Each separation box has its own upper limit, passed in as the handler is connected.
    txtBrightStarSep->OnLostFocus(
        [this] { txtStarSep_LostFocus(txtBrightStarSep, kMostBrightStarSepDeg); });
    txtNearbyStarSep->OnLostFocus(
        [this] { txtStarSep_LostFocus(txtNearbyStarSep, kMostNearbyStarSepArcsec); });
    txtExp->OnLostFocus([this] { txtExp_LostFocus(); });
    txtSettleTime->OnLostFocus([this] { txtSettleTime_LostFocus(); });
    txtMinAltitude->OnLostFocus([this] { txtMinAltitude_LostFocus(); });
    txtPositionReturnSlewError->OnLostFocus([this] { txtPositionReturnSlewError_LostFocus(); });
    // Every edit of the dimmest catalogue magnitude runs the target-magnitude check in
    // txtMaxCatStarMag_Change.
    txtMaxCatStarMag->OnChange([this] { txtMaxCatStarMag_Change(); });
}

void frmAcquireStarSetup::BuildSetupTab(QWidget* page) {
    // Coordinates are twips relative to the container, so frames nest: fraTarget's controls are
    // placed relative to fraTarget.
    auto* fraSetup = Put(new vb::VbFrame(this, "fraSetup", "Setup"), page, 120, 120, 3960, 4800);
    chkReturnSlewEnable = Check(this, fraSetup, "chkReturnSlewEnable", "Rtn slew",
                                "Allow return slew", 120, 240, 1200);

    auto* fraTarget = Put(new vb::VbFrame(this, "fraTarget", "Target Star Selection"), fraSetup,
                          120, 600, 3720, 2160);
    Label(this, fraTarget, "lblMinMag", "Min", 960, 240, 600);
    Label(this, fraTarget, "lblMaxMag", "Max", 1620, 240, 600);
    Label(this, fraTarget, "lblTarget", "Target", 120, 540, 800);
    txtMinTgtStarMag =
        Box(this, fraTarget, "txtMinTgtStarMag", 960, 540, 600, "Desired brightest tgt star");
    txtMaxTgtStarMag =
        Box(this, fraTarget, "txtMaxTgtStarMag", 1620, 540, 600, "Desired dimmest tgt star");
    Label(this, fraTarget, "lblExclusion", "Exclusion", 120, 900, 900);
    Label(this, fraTarget, "lblSepDeg", "Sep. (deg) ", 2160, 900, 1400);
    Label(this, fraTarget, "lblBright", "Bright", 120, 1200, 800);
    txtMinStarMag = Box(this, fraTarget, "txtMinStarMag", 960, 1200, 600,
                        "Bright star to Min Tgt Star mag to exclude in CCD frame");
    txtBrightStarSep = Box(this, fraTarget, "txtBrightStarSep", 2400, 1200, 900,
                           "Min sep allowed between Tgt Star and Bright Star");
    Label(this, fraTarget, "lblSepArcsec", "Sep.   (arc sec)", 2160, 1500, 1500);
    Label(this, fraTarget, "lblDim", "Dim", 120, 1800, 800);
    txtMaxNearbyStarMag = Box(this, fraTarget, "txtMaxNearbyStarMag", 960, 1800, 600,
                              "Tgt star to Dim star mag to exclude in CCD frame");
    txtNearbyStarSep = Box(this, fraTarget, "txtNearbyStarSep", 2400, 1800, 900,
                           "Min sep allowed between Tgt Star and Dim Star");

    auto* fraCenter =
        Put(new vb::VbFrame(this, "fraCenterStar", "Center Star"), fraSetup, 120, 2880, 1320, 1200);
    const char* centring[] = {"None", "Auto", "PinPoint"};
    // Built from index 2 down to 0 with top 240 + (2 - i) * 300. PinPoint (i = 2) sits at 240,
    // Auto at 540 and None at 840. The index i is the stored AcquireCenterStarMethod value the
    // sequence switches on: 0 no centring, 1 Center Star, 2 plate-solve refine.
    for (int i = 2; i >= 0; --i)
        optCenterStar.Add(Put(new vb::VbOptionButton(this, "optCenterStar", centring[i], i),
                              fraCenter, 120, 240 + (2 - i) * 300, 1100));

    Label(this, fraSetup, "lblMinSlew", "Min slew", 1620, 2940, 900);
    txtMinSlew = Box(this, fraSetup, "txtMinSlew", 2580, 2940, 600,
                     "Min slew distance from current position");
    Label(this, fraSetup, "lblMinSlewUnit", "deg", 3240, 2940, 500);
    Label(this, fraSetup, "lblMinAlt", "Min Alt.", 1620, 3300, 900);
    txtMinAltitude =
        Box(this, fraSetup, "txtMinAltitude", 2580, 3300, 600, "Min altitude for star selection");
    Label(this, fraSetup, "lblMinAltUnit", "deg", 3240, 3300, 500);
    chkZenith = Check(this, fraSetup, "chkZenith", "Zenith", "Begin star search at zenith", 1620,
                      3660, 1200);
    chkMeridianCross = Check(this, fraSetup, "chkMeridianCross", "Meridian cross",
                             "Allow meridian cross", 120, 4260, 1800);
    Label(this, fraSetup, "lblSettle", "Settle time", 1980, 4260, 1000);
    txtSettleTime = Box(this, fraSetup, "txtSettleTime", 3000, 4260, 450);
    Label(this, fraSetup, "lblSettleUnit", "sec", 3480, 4260, 400);

    auto* fraAuto =
        Put(new vb::VbFrame(this, "fraAutoCenter", "Auto-center"), page, 4200, 120, 2760, 4800);
    Label(this, fraAuto, "lblExp", "Exp sec", 120, 300, 1000);
    txtExp = Box(this, fraAuto, "txtExp", 1200, 300, 600, "Pointing exposure");
    Label(this, fraAuto, "lblMaxError", "Max Error", 120, 700, 1000);
    txtPositionReturnSlewError = Box(this, fraAuto, "txtPositionReturnSlewError", 1200, 700, 600,
                                     "Max allowable pointing error after slew");
    Label(this, fraAuto, "lblMaxErrorUnit", "arc min", 1860, 700, 800);
    chkSpiralSearch = Check(this, fraAuto, "chkSpiralSearch", "Spiral search",
                            "Spiral search to find position", 120, 1140, 2400);
    chkFinalPointingUpdate = Check(this, fraAuto, "chkFinalPointingUpdate", "Final pointing",
                                   "Plate solve positions", 120, 1500, 2400);
    chkAllowSync = Check(this, fraAuto, "chkAllowSync", "Sync", "Sync telescope after plate solve",
                         120, 1860, 2400);
    Label(this, fraAuto, "lblAttempts", "Attempts", 120, 2280, 1000);
    txtSolveAttempts = Box(this, fraAuto, "txtSolveAttempts", 1200, 2280, 600,
                           "Number of attempts to postion telescope");
}

void frmAcquireStarSetup::BuildPinPointTab(QWidget* page) {
    auto* fraCat = Put(new vb::VbFrame(this, "fraCatalog", "Catalaog"), page, 120, 120, 6840, 1920);
    Label(this, fraCat, "lblCatalog", "Catalog ", 120, 300, 900);
    cmbppCat = Put(new vb::VbComboBox(this, "cmbppCat"), fraCat, 1080, 300, 1800);
    Label(this, fraCat, "lblPath", "Path ", 120, 660, 900);
    txtppCatPath = Box(this, fraCat, "txtppCatPath", 1080, 660, 5040);
    cmdSetppPath =
        Put(new vb::VbCommandButton(this, "cmdSetppPath", "..."), fraCat, 6180, 660, 480);
    Label(this, fraCat, "lblUseStars", "Use stars from ", 120, 1020, 1500);
    txtMinCatStarMag =
        Box(this, fraCat, "txtMinCatStarMag", 1680, 1020, 700, "Brightest catalog star mag.");
    Label(this, fraCat, "lblTo", "to", 2460, 1020, 300);
    txtMaxCatStarMag =
        Box(this, fraCat, "txtMaxCatStarMag", 2820, 1020, 700, "Dimmest catalog star mag.");
    Label(this, fraCat, "lblExpansion", "Expansion (%) ", 120, 1440, 1500);
    txtCatExpansion = Box(this, fraCat, "txtCatExpansion", 1680, 1440, 700);
    cmdExpose_Solve = Put(new vb::VbCommandButton(this, "cmdExpose_Solve", "Expose && Solve"),
                          fraCat, 4200, 1020, 1800, 360);
    cmdTestPinPoint = Put(new vb::VbCommandButton(this, "cmdTestPinPoint", "Test Path"), fraCat,
                          4200, 1440, 1800, 360);

    auto* fraPlate =
        Put(new vb::VbFrame(this, "fraPlate", "Plate Parameters"), page, 120, 2160, 3960, 2040);
    Label(this, fraPlate, "lblBinning", "Binning", 120, 300, 900);
    // Filled in Form_Load from the camera's offered binnings, not here.
    cmbppBinning = Put(new vb::VbComboBox(this, "cmbppBinning"), fraPlate, 1080, 300, 700);
    Label(this, fraPlate, "lblXScale", "X scale", 120, 660, 900);
    txtPlateScaleHoriz = Box(this, fraPlate, "txtPlateScaleHoriz", 1080, 660, 700);
    Label(this, fraPlate, "lblYScale", "Y scale", 120, 1020, 900);
    txtPlateScaleVert = Box(this, fraPlate, "txtPlateScaleVert", 1080, 1020, 700);
    Label(this, fraPlate, "lblScaleUnit", "\" / pixel (no bin)", 1860, 840, 1560);
    cmdSetScale =
        Put(new vb::VbCommandButton(this, "cmdSetScale", "..."), fraPlate, 3420, 840, 420);
    Label(this, fraPlate, "lblBorder", "Border", 120, 1440, 900);
    txtPlateBorder = Box(this, fraPlate, "txtPlateBorder", 1080, 1440, 700);
    Label(this, fraPlate, "lblBorderUnit", "pixels", 1860, 1440, 800);

    auto* fraDetect = Put(new vb::VbFrame(this, "fraStarDetection", "Star Detection"), page, 4200,
                          2160, 2760, 2040);
    Label(this, fraDetect, "lblMinBrightness", "Min Brightness", 120, 300, 1840);
    txtMinBrightness = Box(this, fraDetect, "txtMinBrightness", 1980, 300, 650);
    Label(this, fraDetect, "lblMinSize", "Min size (pixels) ", 120, 660, 1840);
    txtMinSize = Box(this, fraDetect, "txtMinSize", 1980, 660, 650);
    Label(this, fraDetect, "lblSigma", "Sigma Above Mean", 120, 1020, 1840);
    txtSigmaAboveMean = Box(this, fraDetect, "txtSigmaAboveMean", 1980, 1020, 650);
    Label(this, fraDetect, "lblSolveTime", "Solve time (sec)", 120, 1380, 1840);
    txtMaxSolveTime = Box(this, fraDetect, "txtMaxSolveTime", 1980, 1380, 650);
}

void frmAcquireStarSetup::InitializeComponent() {
    setWindowTitle("AcquireStar");
}

void frmAcquireStarSetup::Form_Load() {
    // The catalogue list is filled before LoadForm, so getCatName can show the loaded catalogue's
    // name. The binning list is wrapped in LoadStep so that a failure there does not stop the
    // load.
    LoadComboCat(cmbppCat);
    LoadStep([this] { LoadComboBinning(cmbppBinning); });
    LoadForm();
    // Runs after LoadForm so it sees the catalogue just loaded.
    SetCatPathEnable(currentCatalog_);
    if (!boolPinPointUsable) {
        // Only logs and shows a timed popup. The window still opens when the engine is unusable.
        Services().AddToLog("Requires PinPoint Astrometric Engine (see " + QString(kEngineAddress) +
                            ")");
        Services().ShowPopupMessage(
            "Requires PinPoint Astrometric Engine" + QString(vb::kCrLf) + kEngineAddress,
            kEngineMissingSeconds);
    }
    // Always opens on the Setup tab. loadingForm_ is already false here, so a change of tab at
    // this point saves.
    SSTab1->setCurrentIndex(kTabSetup);
}

void frmAcquireStarSetup::Form_Unload(int& cancel) {
    (void)cancel;
    // cancel is never set, so unloading always goes ahead after the save.
    SaveFormData();
}

void frmAcquireStarSetup::LoadComboCat(vb::VbComboBox* list) {
    list->Clear();
    // Catalogues 1 and 2 are not offered. ItemData keeps each catalogue's index, so list position
    // 1 stands for catalogue 3.
    for (int i : {0, 3, 4, 5, 6, 7, 8, 9}) {
        list->AddItem(ppCatName(i));
        list->SetItemData(list->NewIndex(), i);
    }
}

void frmAcquireStarSetup::LoadComboBinning(vb::VbComboBox* list) {
    list->Clear();
    QString offered;
    XYcamBin(offered);
    // Bins arrive space-separated in one string; SkipEmptyParts keeps doubled spaces from adding
    // empty items.
    for (const QString& bin : offered.split(' ', Qt::SkipEmptyParts)) list->AddItem(bin);
}

void frmAcquireStarSetup::LoadForm() {
    // Keeps the tab-change handler from saving while controls hold a mix of old and newly loaded
    // values.
    loadingForm_ = true;
    // LoadStep runs the body at once, so capturing by reference is good for the call.
    const auto text = [](vb::VbTextBox* box, const char* name, const QString& def) {
        LoadStep([&] { box->SetText(Setting(name, def)); });
    };
    const auto check = [](vb::VbCheckBox* box, const char* name, const char* def) {
        LoadStep([&] { box->SetValue(IntegerOf(Setting(name, def))); });
    };
    const auto scale = [](vb::VbTextBox* box, const char* name) {
        LoadStep([&] {
            const QString def = QString::fromStdString(vb::Format(kPlateScaleDefault, "0.0"));
            // Negative stored scales are shown positive: a stored "-1.2" shows as 1.2 and is
            // stored that way on the next save.
            box->SetText(Plain(std::fabs(vb::CDblText(Setting(name, def).toStdString()))));
        });
    };
    text(txtMinTgtStarMag, "AcquireMinMagTgtStar", kMinTgtStarMagDefault);
    text(txtMinStarMag, "AcquireMinStarMag", kMinStarMagDefault);
    text(txtMaxTgtStarMag, "AcquireMaxMagTgtStar", kMaxTgtStarMagDefault);
    text(txtMaxNearbyStarMag, "AcquireMaxMagNearbyStar", kMaxNearbyStarMagDefault);
    text(txtBrightStarSep, "AcquireBrightStarSep",
         QString::fromStdString(vb::Format(kBrightStarSepDefault, "0.00")));
    text(txtExp, "AcquireSolveExposure", kExposureDefault);
    // Range limits are applied after each box is loaded. The corrected value reaches the store
    // only when SaveFormData runs.
    LimitLoaded(txtExp, "AcquireSolveExposure", kvlimits::kPointingExposure);
    text(txtPositionReturnSlewError, "AcquirePositionReturnSlewError", kReturnSlewErrorDefault);
    LimitLoaded(txtPositionReturnSlewError, "AcquirePositionReturnSlewError",
                kvlimits::kReturnSlewError);
    text(txtNearbyStarSep, "AcquireNearbyStarSep", kNearbyStarSepDefault);
    check(chkAllowSync, "AcquireAllowSyncEnable", kAllowSyncDefault);
    check(chkReturnSlewEnable, "AcquireReturnSlewEnable", kReturnSlewDefault);
    check(chkSpiralSearch, "AcquireSpiralSearchEnable", kSpiralSearchDefault);
    check(chkFinalPointingUpdate, "AcquireFinalPointingUpdate", kFinalPointingDefault);
    check(chkMeridianCross, "AcquireMeridianCrossEnable", kMeridianCrossDefault);
    text(txtSettleTime, "AcquireSettleTime", kSettleTimeDefault);
    LimitLoaded(txtSettleTime, "AcquireSettleTime", kvlimits::kSettleTime);
    check(chkZenith, "AcquireZenithEnable", kZenithDefault);
    text(txtMinAltitude, "AcquireMinAltitude", kMinAltitudeDefault);
    LimitLoaded(txtMinAltitude, "AcquireMinAltitude", kvlimits::kMinAltitude);
    text(txtMinSlew, "AcquireMinSlew", kMinSlewDefault);
    text(txtSolveAttempts, "AcquireSolveAttempts", kSolveAttemptsDefault);
    text(txtMinCatStarMag, "AcquireMinCatStarMag", kMinCatStarMagDefault);
    text(txtMaxCatStarMag, "AcquireMaxCatStarMag", kMaxCatStarMagDefault);
    LoadStep([this] {
        // The stored method indexes the option array directly: "1" selects Auto.
        optCenterStar[IntegerOf(Setting("AcquireCenterStarMethod", kCenterStarDefault))]->SetValue(
            true);
    });
    text(txtMinSize, "AcquireMinSize", kMinSizeDefault);
    text(txtMinBrightness, "AcquireMinBrightness", kMinBrightnessDefault);
    text(txtSigmaAboveMean, "AcquireSigmaAboveMean", kSigmaAboveMeanDefault);
    text(txtPlateBorder, "AcquirePlateBorder", kPlateBorderDefault);
    text(txtCatExpansion, "AcquireCatExpansion", kCatExpansionDefault);
    text(txtMaxSolveTime, "AcquireMaxSolveTime", kMaxSolveTimeDefault);
    scale(txtPlateScaleHoriz, "AcquirePlateScaleHoriz");
    scale(txtPlateScaleVert, "AcquirePlateScaleVert");
    LoadStep([this] {
        int bin = IntegerOf(Setting("AcquireppBinning", kBinningDefault));
        // Only values above the largest binning are replaced; the text is set even when the combo
        // does not list that bin.
        if (bin > kLargestBinning) bin = vb::CIntText(kBinningDefault);
        cmbppBinning->SetText(QString::number(bin));
    });
    LoadStep([this] {
        // Catalogue and path are separate steps: if the name lookup fails, the catalogue index is
        // already set, so the path step still reads the right key.
        currentCatalog_ = IntegerOf(Setting("AcquireTgtStarCatalog", kCatalogDefault));
        getCatName(cmbppCat, currentCatalog_);
    });
    LoadStep([this] {
        txtppCatPath->SetText(
            Setting(kCatalogPathPrefix + QString::number(currentCatalog_), kCatalogPathDefault));
    });
    // Cleared before the pause, so tab changes processed by the pause save again.
    loadingForm_ = false;
    PauseWithDoEvents();
}

void frmAcquireStarSetup::SaveFormData() {
    // Boxes are stored as their raw text, unchecked, so any range corrections must already have
    // been made in the box.
    const auto text = [](const char* name, vb::VbTextBox* box) { Store(name, box->Text()); };
    const auto check = [](const char* name, vb::VbCheckBox* box) {
        Store(name, QString::number(box->Value()));
    };
    text("AcquireMinMagTgtStar", txtMinTgtStarMag);
    text("AcquireMinStarMag", txtMinStarMag);
    text("AcquireMaxMagTgtStar", txtMaxTgtStarMag);
    check("AcquireReturnSlewEnable", chkReturnSlewEnable);
    text("AcquireMaxMagNearbyStar", txtMaxNearbyStarMag);
    text("AcquireNearbyStarSep", txtNearbyStarSep);
    text("AcquireBrightStarSep", txtBrightStarSep);
    text("AcquireSolveExposure", txtExp);
    check("AcquireSpiralSearchEnable", chkSpiralSearch);
    text("AcquirePositionReturnSlewError", txtPositionReturnSlewError);
    check("AcquireAllowSyncEnable", chkAllowSync);
    check("AcquireFinalPointingUpdate", chkFinalPointingUpdate);
    check("AcquireMeridianCrossEnable", chkMeridianCross);
    text("AcquireSettleTime", txtSettleTime);
    check("AcquireZenithEnable", chkZenith);
    text("AcquireMinAltitude", txtMinAltitude);
    text("AcquireMinSlew", txtMinSlew);
    text("AcquireSolveAttempts", txtSolveAttempts);
    // Empty catalogue magnitude boxes are refilled with their defaults before storing, so these
    // two settings are never stored empty: an empty dimmest box stores "20.00".
    if (txtMaxCatStarMag->Text().isEmpty()) txtMaxCatStarMag->SetText(kMaxCatStarMagDefault);
    if (txtMinCatStarMag->Text().isEmpty()) txtMinCatStarMag->SetText(kMinCatStarMagDefault);
    text("AcquireMinCatStarMag", txtMinCatStarMag);
    text("AcquireMaxCatStarMag", txtMaxCatStarMag);
    // 0 when None is selected, else 1 when Auto is, else 2, so when no option is set "2" is
    // stored.
    Store("AcquireCenterStarMethod", optCenterStar[0]->Value()   ? "0"
                                     : optCenterStar[1]->Value() ? "1"
                                                                 : "2");
    Store("AcquireTgtStarCatalog", QString::number(currentCatalog_));
    text("AcquirePlateScaleHoriz", txtPlateScaleHoriz);
    text("AcquirePlateScaleVert", txtPlateScaleVert);
    text("AcquireMinSize", txtMinSize);
    text("AcquireMinBrightness", txtMinBrightness);
    text("AcquireSigmaAboveMean", txtSigmaAboveMean);
    text("AcquirePlateBorder", txtPlateBorder);
    text("AcquireCatExpansion", txtCatExpansion);
    text("AcquireMaxSolveTime", txtMaxSolveTime);
    Store("AcquireppBinning", cmbppBinning->Text());
    // The path goes to the current catalogue's key, through setCatpath's index filter.
    setCatpath(txtppCatPath, currentCatalog_);
    vb::DoEvents();
}

void frmAcquireStarSetup::getCatName(vb::VbComboBox* list, int index) {
    list->SetText(ppCatName(index));
}

void frmAcquireStarSetup::setCatpath(vb::VbTextBox* box, int index) {
    // Indices outside 0 to 9, and index 2, are not stored at all.
    if (index < 0 || index > 9 || index == 2) return;
    Store(kCatalogPathPrefix + QString::number(index), box->Text());
}

void frmAcquireStarSetup::GetPath(vb::VbTextBox* box) {
    const QString chosen = BrowseForFolder("Catalog folder", this);
    if (!chosen.isEmpty()) box->SetText(chosen);
}

void frmAcquireStarSetup::SetCatPathEnable(int index) {
    // Catalogues 0 to 7 take a folder. 8 and 9 show "Internet" and lock the box; any other index
    // leaves the box as it was.
    if (index >= 0 && index <= 7) {
        txtppCatPath->SetEnabled(true);
    } else if (index == 8 || index == 9) {
        txtppCatPath->SetText(kInternet);
        txtppCatPath->SetEnabled(false);
    }
}

void frmAcquireStarSetup::SSTab1_Click() {
    SaveFormData();
}

void frmAcquireStarSetup::cmbppCat_Click() {
    const int item = cmbppCat->ListIndex();
    if (item < 0) return;
    // ItemData, not the list position, gives the catalogue index.
    currentCatalog_ = static_cast<int16_t>(cmbppCat->ItemData(item));
    getCatName(cmbppCat, currentCatalog_);
    txtppCatPath->SetText("");
    // The new catalogue's stored path replaces the box text, or the default path when none is
    // stored.
    txtppCatPath->SetText(
        Setting(kCatalogPathPrefix + QString::number(currentCatalog_), kCatalogPathDefault));
    // Writes the path straight back, so the catalogue's path key exists once it has been chosen.
    setCatpath(txtppCatPath, currentCatalog_);
    SetCatPathEnable(currentCatalog_);
}

void frmAcquireStarSetup::cmdSetppPath_Click() {
    GetPath(txtppCatPath);
}

void frmAcquireStarSetup::cmdSetScale_Click() {
    vb::Form<frmSetPixelScale>().Show(true);
}

void frmAcquireStarSetup::chkReturnSlewEnable_Click() {
    // Final pointing is tied to the return slew, as the sequence only reads it during the return
    // slew. Unchecking return slew also unchecks it, so a hidden checked value is never saved.
    if (chkReturnSlewEnable->Value() == vb::vbChecked) {
        chkFinalPointingUpdate->SetEnabled(true);
    } else {
        chkFinalPointingUpdate->SetEnabled(false);
        chkFinalPointingUpdate->SetValue(vb::vbUnchecked);
    }
}

void frmAcquireStarSetup::mnuFiles_Click() {
    Unload();
}

void frmAcquireStarSetup::mnuSetDefault_Click() {
    // Only the tab being shown is reset.
    const bool setupTab = SSTab1->currentIndex() == kTabSetup;
    int16_t answer = 0;
    AskYesNo(
        setupTab ? "Reset AcquireStar to default settings?" : "Reset PinPoint to default settings?",
        answer);
    // Any answer other than 1 leaves every control untouched.
    if (answer != 1) return;
    if (setupTab) {
        txtMinTgtStarMag->SetText(kMinTgtStarMagDefault);
        txtMinStarMag->SetText(kMinStarMagDefault);
        txtMaxTgtStarMag->SetText(kMaxTgtStarMagDefault);
        txtMaxNearbyStarMag->SetText(kMaxNearbyStarMagDefault);
        txtBrightStarSep->SetText(Plain(kBrightStarSepDefault));
        txtExp->SetText(kExposureDefault);
        txtPositionReturnSlewError->SetText(kReturnSlewErrorDefault);
        txtNearbyStarSep->SetText(kNearbyStarSepDefault);
        chkAllowSync->SetValue(vb::vbUnchecked);
        chkReturnSlewEnable->SetValue(vb::vbChecked);
        chkSpiralSearch->SetValue(vb::vbUnchecked);
        chkFinalPointingUpdate->SetValue(vb::vbChecked);
        chkMeridianCross->SetValue(vb::vbUnchecked);
        txtSettleTime->SetText(kSettleTimeDefault);
        chkZenith->SetValue(vb::vbUnchecked);
        txtMinAltitude->SetText(kMinAltitudeDefault);
        txtMinSlew->SetText(kMinSlewDefault);
        optCenterStar[0]->SetValue(true);
    } else {
        txtMinSize->SetText(kMinSizeDefault);
        txtMinBrightness->SetText(kMinBrightnessDefault);
        txtSigmaAboveMean->SetText(kSigmaAboveMeanDefault);
        txtPlateBorder->SetText(kPlateBorderDefault);
        txtCatExpansion->SetText(kCatExpansionDefault);
        txtMaxSolveTime->SetText(kMaxSolveTimeDefault);
        cmbppCat->SetText(ppCatName(kDefaultCatalog));
        currentCatalog_ = kDefaultCatalog;
        // The path comes from the store for the default catalogue, not from a fixed default.
        txtppCatPath->SetText(
            Setting(kCatalogPathPrefix + QString::number(kDefaultCatalog), kCatalogPathDefault));
    }
    // The reset values reach the store only with the next SaveFormData.
    PauseWithDoEvents();
}

void frmAcquireStarSetup::txtCatMag_KeyPress(vb::VbTextBox* box, int& keyAscii) {
    strMessage = "Value must be digits ";
    // The filter receives keyAscii by reference and may change it, so the Enter test sees the key
    // as the filter left it.
    KeyPressSignedDecimal(keyAscii);
    if (keyAscii != kEnterKey) return;
    // On Enter, an empty box or a magnitude brighter than -2 keeps the focus and warns: "-3"
    // warns, "-2" passes.
    if (box->Text().isEmpty() || ValueOf(box->Text()) < kBrightestCatMag) {
        box->setFocus();
        Warn();
    }
}

void frmAcquireStarSetup::txtSolveAttempts_KeyPress(int& keyAscii) {
    strMessage = "PinPoint solve attempts > 0";
    KeyPressDecimal(keyAscii);
    if (keyAscii != kEnterKey) return;
    bool refused = true;
    // When the conversion raises, refused stays true, so unreadable text is refused like an empty
    // box or "0".
    try {
        refused = txtSolveAttempts->Text().isEmpty() ||
                  vb::CDblText(txtSolveAttempts->Text().toStdString()) < kFewestSolveAttempts;
    } catch (const vb::VbError&) {
    }
    if (!refused) return;
    txtSolveAttempts->setFocus();
    Warn();
}

void frmAcquireStarSetup::txtCatExpansion_LostFocus() {
    const double value = ValueOf(txtCatExpansion->Text());
    // Clamped into 0 to 80 percent: "95" becomes 80 and "-5" becomes 0.
    if (value < kLeastExpansion) txtCatExpansion->SetText(Plain(kLeastExpansion));
    if (value > kMostExpansion) txtCatExpansion->SetText(Plain(kMostExpansion));
}

void frmAcquireStarSetup::txtStarSep_LostFocus(vb::VbTextBox* box, double most) {
    const double value = ValueOf(box->Text());
    // Negative separations become 0, and values above the box's own limit become that limit.
    if (value < 0) box->SetText(Plain(0));
    if (value > most) box->SetText(Plain(most));
}

void frmAcquireStarSetup::txtExp_LostFocus() {
    LimitTyped(txtExp, kvlimits::kPointingExposure);
}

void frmAcquireStarSetup::txtSettleTime_LostFocus() {
    LimitTyped(txtSettleTime, kvlimits::kSettleTime);
}

void frmAcquireStarSetup::txtMinAltitude_LostFocus() {
    LimitTyped(txtMinAltitude, kvlimits::kMinAltitude);
}

void frmAcquireStarSetup::txtPositionReturnSlewError_LostFocus() {
    LimitTyped(txtPositionReturnSlewError, kvlimits::kReturnSlewError);
}

void frmAcquireStarSetup::txtMaxCatStarMag_Change() {
    // strMessage names the brightest target magnitude as the bound.
    strMessage = "Mag must be > " + txtMinTgtStarMag->Text();
    const QString dimmest = txtMaxTgtStarMag->Text();
    // The dimmest target magnitude passes only when non-empty, above -2, numeric and greater than
    // the brightest: minimum 7 with maximum 4 fails. On failure the Setup tab is shown with the
    // dimmest box focused.
    const bool passes = !dimmest.isEmpty() && ValueOf(dimmest) > kBrightestCatMag &&
                        vb::IsNumericText(dimmest.toStdString()) &&
                        ValueOf(txtMinTgtStarMag->Text()) < ValueOf(dimmest);
    if (passes) return;
    txtMaxTgtStarMag->setFocus();
    SSTab1->setCurrentIndex(kTabSetup);
    Warn();
}

void frmAcquireStarSetup::cmdTestPinPoint_Click() {
    // Clears any earlier stop, which would otherwise stop the test before it starts.
    Services().SetStopRequested(false);
    if (!IsFormLoaded("frmLog"))
        if (vb::VbForm* log = vb::Forms::Find("frmLog")) log->Show();
    // Saved first, so the test reads the window's current values from the store.
    SaveFormData();
    vb::DoEvents();
    // The pointer stays busy until the function returns, when the destructor restores it.
    BusyPointer busy;
    // Without PinPoint Full, the test only logs that it is missing.
    if (PinPointFullIsInstalled())
        TestCatPath();
    else
        Services().AddToLog("PinPoint Full is not installed");
}

void frmAcquireStarSetup::cmdExpose_Solve_Click() {
    ProgramServices& s = Services();
    const auto stopped = [&s] { return s.StopRequested(); };
    // Each end logs its line and restores the camera program's settings. A restore error is
    // logged, not raised.
    const auto end = [&](const QString& line) {
        strMessage = line;
        s.AddToLog(strMessage);
        try {
            RestoreImagingSoftwareSettings();
        } catch (const vb::VbError& e) {
            s.AddToLog(QString::fromStdString(e.Description()));
        }
    };
    // stoppedEnd also clears boolOperationRunning, so a stopped test leaves nothing marked as
    // running.
    const auto stoppedEnd = [&] {
        vb::DoEvents();
        end("** Plate solve test not completed **");
        boolOperationRunning = false;
    };

    PauseWithDoEvents();
    // A stop is checked between every step, so Stop takes effect before the next telescope or
    // camera call.
    if (stopped()) return stoppedEnd();
    if (strTelescopeProgID.isEmpty())
        if (vb::VbForm* telescope = vb::Forms::Find("frmTelescope")) telescope->Show();
    if (!TelescopeIsConnected()) WaitForTelescopeConnection();
    if (stopped()) return stoppedEnd();
    PauseWithDoEvents();
    boolAcquireStarAsyncIsStartingToken = false;
    try {
        // The camera settings are read before the solve, so end can put them back whatever the
        // outcome.
        GetImagingSoftwareSettings();
    } catch (const vb::VbError& e) {
        s.AddToLog(QString::fromStdString(e.Description()));
    }
    if (stopped()) return stoppedEnd();
    double ra = GetTelescopeRA();
    double dec = GetTelescopeDec();
    if (stopped()) return stoppedEnd();

    bool solved = false;
    {
        BusyPointer busy;
        s.AddToLog("** Take image & PinPoint plate solve **");
        try {
            s.AddToLog("Catalog: " + ppCatName(IntegerOf(
                                         Setting("AcquireTgtStarCatalog", kSolveCatalogDefault))));
            // A position the telescope could not give is no hint for the engine.
            if (ra != kPositionUnknown && dec != kPositionUnknown) {
                bool spiral = false;
                // Spiral search is used only when return slew is on and the spiral setting is
                // exactly "1".
                if (vb::CBoolText(
                        Setting("AcquireReturnSlewEnable", kSolveReturnSlewDefault).toStdString()))
                    spiral = Setting("AcquireSpiralSearchEnable", kSolveSpiralDefault) == "1";
                // With an unreadable position, solved stays false and the test ends as not
                // successful.
                solved = SolvePlate(ra, dec, spiral);
            }
        } catch (const vb::VbError& e) {
            s.AddToLog(QString::fromStdString(e.Description()));
        }
    }
    // On success the test ends without checking for a stop. On failure a stop is checked first, so
    // a stopped solve reads as not completed rather than not successful.
    if (solved) return end("** Plate solve test was successful **");
    if (stopped()) return stoppedEnd();
    end("** Plate solve test not successful **");
    boolOperationRunning = false;
}
