// The V-curve window's stored settings, its load, activation and unload, and the handling of
// its input fields.

#include <QFile>

#include "app/modNightVisionWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/WindowPlacement.h"
#include "common/modNightVision.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/VCurveFocuser.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmVCurve.h"

namespace {

// The fit's HFD limits: fixed, whatever is typed or stored.
constexpr double kLowHFDLimit = 0.0001;
// Kept as text because the Change and LostFocus handlers write it straight back into the box, and
// StoredDefault returns it for the HighHFDLimit key.
constexpr const char* kHighHFDLimit = "999999";
// The centre shown in simulation mode while no focuser is connected.
constexpr const char* kSimulatedCentre = "10561";
// Key codes as the KeyPress handlers receive them; setting a handler's key to 0 drops that key.
constexpr int kKeyEnter = 13, kKeyBackspace = 8;

QString LowLimitText() {
    return QString::fromStdString(vb::Format(kLowHFDLimit, "0.0000"));
}

// A stored window place: its whole value, or 0 when it is not a number.
int32_t StoredPlace(const QString& name) {
    // A place never stored reads as "0", and so comes back as 0.
    const QString text = Services().GetProfileValue(name, "0");
    try {
        // A text that cannot be converted throws VbError, which is caught below, so a bad stored
        // place never stops the window from loading.
        return vb::CLngText(text.toStdString(), vb::FormatDecimalSeparator());
    } catch (const vb::VbError&) {
        return 0;
    }
}

vb::VbForm* MainWindow() {
    return vb::Forms::Find("frmMain");
}

// Returns the named control of type T on the main window; every caller here checks the result for
// null before using it.
template <typename T>
T* MainControl(const char* name) {
    return vb::FindControl<T>(MainWindow(), name);
}

// Makes the System file exist (from the template) when it cannot be opened.
void EnsureReadable(const QString& path, const QString& name) {
    // strSystemIniFile is shared: LoadVcurveData and SaveVcurveData read and write through it
    // after this call, so this call must come first in each of them.
    strSystemIniFile = path + name;
    QFile f(strSystemIniFile);
    // The read-only open only tests whether the file can be opened; QFile closes it when f goes
    // out of scope. The template copy is made only when that open fails.
    if (!f.open(QIODevice::ReadOnly)) EnsureSystemFile(path, name);
}

// Pairs a Config key with a pointer to the text box that shows it, so one list drives both the
// load and the save.
struct StoredEntry {
    const char* key;
    vb::VbTextBox* frmVCurve::*box;
};

// Load and save walk this same list, so each key written is a key that is read back.
std::vector<StoredEntry> StoredEntries() {
    return {{"SubFrameWidth", &frmVCurve::txtFrameWidth},
            {"HighHFDLimit", &frmVCurve::txtHighHFDLimit},
            {"LowHFDLimit", &frmVCurve::txtLowHFDLimit},
            {"VcurveHalfWidth", &frmVCurve::txtHalfWidth},
            {"VcurveStepIncr", &frmVCurve::txtIncrement},
            {"VcurveImages_Step", &frmVCurve::txtImages_Step}};
}

// Used when a key is absent from the Config section; any key not named here (of the six, only
// VcurveImages_Step) gets "1".
QString StoredDefault(const char* key) {
    const QString k(key);
    if (k == "SubFrameWidth") return "100";
    if (k == "HighHFDLimit") return kHighHFDLimit;
    // Built with the regional separator, so with a comma separator the default reads "0,0001".
    if (k == "LowHFDLimit") return "0" + QString(vb::FormatDecimalSeparator()) + "0001";
    if (k == "VcurveHalfWidth") return "1500";
    if (k == "VcurveStepIncr") return "100";
    return "1";
}

// The number a text begins with, as the spin and Enter handling read it.
double NumberOf(const vb::VbTextBox* box) {
    return vb::Val(box->Text().toStdString());
}

}  // namespace

// Fills the window's stored settings from the System file's Config section, falling back to
// StoredDefault for each absent key.
void LoadVcurveData(QString& path, QString& name) {
    EnsureReadable(path, name);
    frmVCurve& f = *static_cast<frmVCurve*>(vb::Forms::Find("frmVCurve"));
    // The SetText calls below fire the boxes' Change handlers; the flag keeps range messages quiet
    // while the stored values go in, and is cleared again afterwards.
    boolSuppressVCurveRangeMessages = true;
    for (const StoredEntry& e : StoredEntries())
        (f.*e.box)->SetText(iniGetData("Config", e.key, StoredDefault(e.key), strSystemIniFile));
    // The centre comes from the main window's best focus, not from the System file.
    if (auto* best = MainControl<vb::VbTextBox>("txtBestFocus")) f.txtCenter->SetText(best->Text());
    boolSuppressVCurveRangeMessages = false;
    PauseWithDoEvents();
}

// Writes back exactly the six keys LoadVcurveData reads, taking each value from its box's current
// text.
void SaveVcurveData(QString& path, QString& name) {
    EnsureReadable(path, name);
    frmVCurve& f = *static_cast<frmVCurve*>(vb::Forms::Find("frmVCurve"));
    for (const StoredEntry& e : StoredEntries())
        iniPutData("Config", e.key, (f.*e.box)->Text(), strSystemIniFile);
}

// Each KeyPress handler takes the key by reference, so a handler can change it or drop it by
// setting it to 0.
void frmVCurve::ConnectHandlers() {
    cmdSaveProfileData->OnClick([this] { cmdSaveProfileData_Click(); });
    cmdStartVSequence->OnClick([this] { cmdStartVSequence_Click(); });
    cmdStop->OnClick([this] { cmdStop_Click(); });
    cmdPause->OnClick([this] { cmdPause_Click(); });
    cmdExit->OnClick([this] { cmdExit_Click(); });
    cmdAutoResiduals->OnClick([this] { cmdAutoResiduals_Click(); });
    cmdProfile->OnClick([this] { cmdProfile_Click(); });
    txtCenter->OnChange([this] { txtCenter_Change(); });
    txtCenter->OnKeyPress([this](int& k) { txtCenter_KeyPress(k); });
    txtCenter->OnLostFocus([this] { txtCenter_LostFocus(); });
    txtHalfWidth->OnChange([this] { txtHalfWidth_Change(); });
    txtHalfWidth->OnKeyPress([this](int& k) { txtHalfWidth_KeyPress(k); });
    txtHalfWidth->OnLostFocus([this] { txtHalfWidth_LostFocus(); });
    txtInitialFocusPosition->OnChange([this] { txtInitialFocusPosition_Change(); });
    txtInitialFocusPosition->OnKeyPress([this](int& k) { txtInitialFocusPosition_KeyPress(k); });
    txtFinalFocusPosition->OnChange([this] { txtFinalFocusPosition_Change(); });
    txtFinalFocusPosition->OnKeyPress([this](int& k) { txtFinalFocusPosition_KeyPress(k); });
    txtIncrement->OnChange([this] { txtIncrement_Change(); });
    txtIncrement->OnKeyPress([this](int& k) { txtIncrement_KeyPress(k); });
    txtIncrement->OnLostFocus([this] { txtIncrement_LostFocus(); });
    txtFrameWidth->OnChange([this] { txtFrameWidth_Change(); });
    txtFrameWidth->OnKeyPress([this](int& k) { txtFrameWidth_KeyPress(k); });
    txtFrameWidth->OnLostFocus([this] { txtFrameWidth_LostFocus(); });
    txtFocusPosition->OnKeyPress([this](int& k) { txtFocusPosition_KeyPress(k); });
    optCenterNHalfWidth->OnClick([this] { optCenterNHalfWidth_Click(); });
    optEndPoints->OnClick([this] { optEndPoints_Click(); });
    txtLowHFDLimit->OnChange([this] { txtLowHFDLimit_Change(); });
    txtLowHFDLimit->OnLostFocus([this] { txtLowHFDLimit_LostFocus(); });
    txtLowHFDLimit->OnKeyPress([this](int& k) { txtLowHFDLimit_KeyPress(k); });
    txtHighHFDLimit->OnChange([this] { txtHighHFDLimit_Change(); });
    txtHighHFDLimit->OnLostFocus([this] { txtHighHFDLimit_LostFocus(); });
    txtHighHFDLimit->OnKeyPress([this](int& k) { txtHighHFDLimit_KeyPress(k); });
    txtResidHFRLimit_R->OnLostFocus([this] { txtResidHFRLimit_R_LostFocus(); });
}

// ---- Load, activation, unload ----

void frmVCurve::Form_Load() {
    // While this is false the Change handlers return at once, so the boxes filled during the load
    // do not mark settings changed or move the range.
    boolControlsReady = false;
    LoadVcurveData(strSystemPath, strSystemFileName);
    txtRepeatCount->SetText(Services().GetProfileValue("VCurveRepeatCount", "1"));
    // Never placed: where it loaded, clear of the main window.
    const bool placed = HasStoredPlace("VCurveTop", "VCurveLeft");
    // With no stored place the window keeps its load position; StoredPlace yields 0 for a stored
    // text that is not a number.
    int32_t top = placed ? StoredPlace("VCurveTop") : vb::CLng(Top());
    int32_t left = placed ? StoredPlace("VCurveLeft") : vb::CLng(Left());
    FitFormOnScreen(*this, top, left);
    // A missing-slopes alert still open is closed when this window loads, and again on each
    // activation.
    if (IsFormLoaded("frmMissingSlopesAlert")) vb::Forms::Find("frmMissingSlopesAlert")->Unload();
    // Centre mode: the end points are derived.
    txtInitialFocusPosition->SetEnabled(false);
    txtFinalFocusPosition->SetEnabled(false);
    // Stop, Pause, Save and both residual buttons start disabled, and boolVCurveDataSaved is
    // cleared below, so a fresh window has no result to save.
    for (vb::VbCommandButton* b :
         {cmdStop, cmdPause, cmdSaveProfileData, cmdResiduals, cmdAutoResiduals})
        b->SetEnabled(false);
    if (auto* mainPause = MainControl<vb::VbCommandButton>("cmdPause"))
        mainPause->SetEnabled(false);
    Services().SetStopRequested(false);
    boolVCurveDataSaved = false;
    // Set before UpdatePositionControl runs below, so the Change handlers it triggers are no
    // longer skipped.
    boolControlsReady = true;

    boolSuppressVCurveRangeMessages = true;
    if (VCurveFocuser().FocuserConnected()) UpdatePositionControl();
    boolSuppressVCurveRangeMessages = false;
    boolVCurveRunning = false;

    if (boolSimulationMode) {
        boolSuppressVCurveRangeMessages = true;
        if (VCurveFocuser().FocuserConnected()) {
            // For that one ProgID, temperature compensation is switched off around the position
            // read and switched on again after it.
            const bool optec = strFocuserProgID == kOptecFocuserProgId;
            if (optec) VCurveFocuser().FocuserTempCompOff();
            txtCenter->SetText(QString::number(VCurveFocuser().GetFocuserPosition()));
            if (optec) VCurveFocuser().FocuserTempCompOn();
        } else {
            // With no focuser connected, simulation mode shows a fixed centre.
            txtCenter->SetText(kSimulatedCentre);
        }
        boolSuppressVCurveRangeMessages = false;
    }
    if (boolNightVision) NightVisionOn();
}

void frmVCurve::Form_Activate() {
    if (boolAutoFocusOnTop) SetFormOnTop(*this);
    // Refreshes the range only when Form_Load did not get as far as marking the controls ready.
    if (!boolControlsReady) UpdatePositionControl();
    boolControlsReady = true;
    // Cleared on every activation.
    boolVCurveInputsOK = false;
    if (IsFormLoaded("frmMissingSlopesAlert")) vb::Forms::Find("frmMissingSlopesAlert")->Unload();
}

void frmVCurve::StoreWindowPlace() {
    // Saved as a float text; StoredPlace reads it back as a whole number. This runs on
    // deactivation and again on unload.
    Services().SaveProfileValue("VCurveTop", QString::number(static_cast<float>(Top())));
    Services().SaveProfileValue("VCurveLeft", QString::number(static_cast<float>(Left())));
}

void frmVCurve::Form_Deactivate() {
    StoreWindowPlace();
}

bool frmVCurve::RunInProgress() const {
    // A run counts as in progress while either start button is painted red, or while
    // boolVCurveRunning is set.
    return cmdStartVSequence->BackColor() == vb::vbRed ||
           cmdAutoResiduals->BackColor() == vb::vbRed || boolVCurveRunning;
}

void frmVCurve::Form_QueryUnload(int& cancel, int unloadMode) {
    // Closing the window under its own run would leave the run writing into an unloaded
    // window: the close box asks the run to stop instead, and the window stays.
    if (unloadMode == vb::vbFormControlMenu && RunInProgress()) {
        // Only the close box is refused; an unload started in any other way goes ahead even during
        // a run.
        RequestStop();
        cancel = 1;
    }
}

void frmVCurve::Form_Unload(int& cancel) {
    (void)cancel;
    StoreWindowPlace();
    Services().SaveProfileValue("VCurveRepeatCount", txtRepeatCount->Text());
    // The System file is written only when an input handler has marked a setting changed since the
    // last save.
    if (boolVCurveSettingsChanged) SaveVcurveData(strSystemPath, strSystemFileName);
    // The main window's V-curve button is enabled again once this window closes.
    if (auto* vcurve = MainControl<vb::VbCommandButton>("cmdVCurve")) vcurve->SetEnabled(true);
}

// ---- Input handling ----

void frmVCurve::RangeKeyFilter(int& keyAscii) {
    // An absolute focuser accepts only unsigned integers; any other focuser goes through
    // KeyPressSignedInteger2.
    if (VCurveFocuser().FocuserIsAbsolute())
        KeyPressInteger(keyAscii);
    else
        KeyPressSignedInteger2(keyAscii);
}

void frmVCurve::txtCenter_Change() {
    if (!boolControlsReady) return;
    boolOperationFailed = false;
    boolVCurveSettingsChanged = true;
    // The range is recomputed from the centre only while a focuser is connected.
    if (VCurveFocuser().FocuserConnected()) UpdatePositionControl();
}
void frmVCurve::txtCenter_KeyPress(int& keyAscii) {
    RangeKeyFilter(keyAscii);
}
void frmVCurve::txtCenter_LostFocus() {
    // A failed operation leaves the settings unmarked; any later Change clears
    // boolOperationFailed.
    if (!boolOperationFailed) boolVCurveSettingsChanged = true;
}

void frmVCurve::txtHalfWidth_Change() {
    if (!boolControlsReady) return;
    boolOperationFailed = false;
    boolVCurveSettingsChanged = true;
    UpdatePositionControl();
}
void frmVCurve::txtHalfWidth_KeyPress(int& keyAscii) {
    KeyPressInteger(keyAscii);
}
void frmVCurve::txtHalfWidth_LostFocus() {
    boolVCurveSettingsChanged = true;
}

void frmVCurve::txtInitialFocusPosition_Change() {
    if (!boolControlsReady) return;
    boolOperationFailed = false;
    UpdatePositionControl();
}
void frmVCurve::txtInitialFocusPosition_KeyPress(int& keyAscii) {
    RangeKeyFilter(keyAscii);
}

void frmVCurve::txtFinalFocusPosition_Change() {
    if (!boolControlsReady) return;
    boolOperationFailed = false;
    boolVCurveSettingsChanged = true;
    UpdatePositionControl();
}
void frmVCurve::txtFinalFocusPosition_KeyPress(int& keyAscii) {
    RangeKeyFilter(keyAscii);
}

void frmVCurve::txtIncrement_Change() {
    if (!boolControlsReady) return;
    boolOperationFailed = false;
    // An empty increment, as while it is being retyped, leaves the range as it was.
    if (!txtIncrement->Text().isEmpty()) UpdatePositionControl();
}
void frmVCurve::txtIncrement_KeyPress(int& keyAscii) {
    // Only the size: the range control gives it the direction's sign.
    KeyPressInteger(keyAscii);
}
void frmVCurve::txtIncrement_LostFocus() {
    if (!boolOperationFailed) boolVCurveSettingsChanged = true;
}

void frmVCurve::txtFrameWidth_Change() {
    if (!boolControlsReady) return;
    // The frame width is mirrored into the main window's sub-frame width as it is typed.
    if (auto* width = MainControl<vb::VbTextBox>("txtSubFrameWidth"))
        width->SetText(txtFrameWidth->Text());
    boolVCurveSettingsChanged = true;
}
void frmVCurve::txtFrameWidth_KeyPress(int& keyAscii) {
    KeyPressInteger(keyAscii);
}
void frmVCurve::txtFrameWidth_LostFocus() {
    boolVCurveSettingsChanged = true;
}

void frmVCurve::txtFocusPosition_KeyPress(int& keyAscii) {
    // Every key is dropped, so the focus position cannot be typed into.
    keyAscii = 0;
}

// Centre mode: only the centre and half-width can be edited; optEndPoints_Click reverses this.
void frmVCurve::optCenterNHalfWidth_Click() {
    txtInitialFocusPosition->SetEnabled(false);
    txtFinalFocusPosition->SetEnabled(false);
    txtCenter->SetEnabled(true);
    txtHalfWidth->SetEnabled(true);
}

void frmVCurve::optEndPoints_Click() {
    txtInitialFocusPosition->SetEnabled(true);
    txtFinalFocusPosition->SetEnabled(true);
    txtCenter->SetEnabled(false);
    txtHalfWidth->SetEnabled(false);
}

void frmVCurve::txtLowHFDLimit_Change() {
    // Any edit is undone at once: the box always shows LowLimitText().
    txtLowHFDLimit->SetText(LowLimitText());
}
void frmVCurve::txtLowHFDLimit_LostFocus() {
    txtLowHFDLimit->SetText(LowLimitText());
}
void frmVCurve::txtHighHFDLimit_Change() {
    // Like the low limit, the high limit always reads kHighHFDLimit, whatever is typed.
    txtHighHFDLimit->SetText(kHighHFDLimit);
}
void frmVCurve::txtHighHFDLimit_LostFocus() {
    txtHighHFDLimit->SetText(kHighHFDLimit);
}

namespace {
// Enter formats the text again with "0.0" (a text that is not a number stays); Backspace,
// the regional decimal separator and the digits pass; any other key is dropped.
void LimitKeyPress(vb::VbTextBox* box, int& keyAscii) {
    if (keyAscii == kKeyEnter) {
        const std::string text = box->Text().toStdString();
        // Enter rewrites a number with one decimal, so "12" becomes "12.0".
        if (vb::IsNumericText(text, vb::FormatDecimalSeparator()))
            box->SetText(QString::fromStdString(
                vb::Format(vb::CDblText(text, vb::FormatDecimalSeparator()), "0.0")));
        return;
    }
    const bool digit = keyAscii >= '0' && keyAscii <= '9';
    // The separator is compared as a character code, so only the regional separator passes, not
    // the other one.
    if (!digit && keyAscii != kKeyBackspace && keyAscii != vb::FormatDecimalSeparator())
        keyAscii = 0;
}
}  // namespace

void frmVCurve::txtLowHFDLimit_KeyPress(int& keyAscii) {
    LimitKeyPress(txtLowHFDLimit, keyAscii);
}
void frmVCurve::txtHighHFDLimit_KeyPress(int& keyAscii) {
    LimitKeyPress(txtHighHFDLimit, keyAscii);
}

void frmVCurve::updLowHFRLimit_DownClick() {
    // Steps by the spin's Increment: "2.0" with an Increment of 1 becomes "1.0".
    txtLowHFDLimit->SetText(QString::fromStdString(
        vb::Format(NumberOf(txtLowHFDLimit) - updLowHFRLimit.Increment, "0.0")));
}
void frmVCurve::updLowHFRLimit_UpClick() {
    txtLowHFDLimit->SetText(QString::fromStdString(
        vb::Format(NumberOf(txtLowHFDLimit) + updLowHFRLimit.Increment, "0.0")));
}
void frmVCurve::updHighHFRLimit_DownClick() {
    // The high limit moves by twice the Increment: "10.0" with an Increment of 1 becomes "8.0"
    // going down.
    txtHighHFDLimit->SetText(QString::fromStdString(
        vb::Format(NumberOf(txtHighHFDLimit) - 2 * updHighHFRLimit.Increment, "0.0")));
}
void frmVCurve::updHighHFRLimit_UpClick() {
    txtHighHFDLimit->SetText(QString::fromStdString(
        vb::Format(NumberOf(txtHighHFDLimit) + 2 * updHighHFRLimit.Increment, "0.0")));
}

// Losing focus on the right residual limit does nothing.
void frmVCurve::txtResidHFRLimit_R_LostFocus() {}

// ---- Retired input routines ----

void frmVCurve::txtDecimal_KeyPress(int& keyAscii) {
    // KeyPressDecimal decides which keys this box accepts.
    KeyPressDecimal(keyAscii);
}

namespace {
// Unlike LimitKeyPress, Enter passes through here unchanged instead of reformatting the text.
void DigitsKeyPress(int& keyAscii) {
    const bool digit = keyAscii >= '0' && keyAscii <= '9';
    if (!digit && keyAscii != kKeyEnter && keyAscii != kKeyBackspace &&
        keyAscii != vb::FormatDecimalSeparator())
        keyAscii = 0;
}

// Steps a residual limit by a tenth of its spin control's increment, not below 0.1 going
// down, written "0.0".
void StepResidualLimit(vb::VbTextBox* box, const VCurveUpDown& spin, bool up) {
    // With an Increment of 1 each click moves 0.1: going down, 1.0 becomes 0.9, and 0.15 would
    // give 0.05, which is raised to 0.1.
    constexpr double kSpinShare = 0.1, kLowest = 0.1;
    double v = NumberOf(box) + (up ? 1 : -1) * kSpinShare * spin.Increment;
    if (!up && v < kLowest) v = kLowest;
    box->SetText(QString::fromStdString(vb::Format(v, "0.0")));
}
}  // namespace

void frmVCurve::txtDigits_KeyPress(int& keyAscii) {
    DigitsKeyPress(keyAscii);
}
void frmVCurve::txtDigits2_KeyPress(int& keyAscii) {
    DigitsKeyPress(keyAscii);
}
void frmVCurve::EmptyInputRoutine() {}

void frmVCurve::UpDownLowLimitHFR_DownClick() {
    // The box shows an HFD; the step works on the HFR, not below the last plot's smallest.
    double hfr = NumberOf(txtHFDLowLimit) / 2;
    // The floor applies before the step, so the result can sit one step below sngPlotMinHFR: with
    // a floor of 1.2 and an Increment of 1, a box showing "2.0" (HFR 1.0) is raised to 1.2,
    // stepped to 1.1, and shown as "2.2".
    if (hfr < sngPlotMinHFR) hfr = sngPlotMinHFR;
    hfr -= 0.1 * UpDownLowLimitHFR.Increment;
    txtHFDLowLimit->SetText(QString::fromStdString(vb::Format(2 * hfr, "0.0")));
}
void frmVCurve::UpDownLowLimitHFR_UpClick() {
    // Going up has no ceiling: "3.0" with an Increment of 1 gives HFR 1.6, shown as "3.2".
    const double hfr = NumberOf(txtHFDLowLimit) / 2 + 0.1 * UpDownLowLimitHFR.Increment;
    txtHFDLowLimit->SetText(QString::fromStdString(vb::Format(2 * hfr, "0.0")));
}

namespace {
void StepLockedPair(vb::VbCheckBox* lock, vb::VbTextBox* own, const VCurveUpDown& ownSpin,
                    vb::VbTextBox* other, const VCurveUpDown& otherSpin, bool up) {
    // 0 steps only this limit, 1 steps both limits in the same direction, and any other check-box
    // value steps neither.
    const int locked = lock->Value();
    if (locked != 0 && locked != 1) return;
    StepResidualLimit(own, ownSpin, up);
    if (locked == 1) StepResidualLimit(other, otherSpin, up);
}
}  // namespace

void frmVCurve::UpDownResidHFRLimt_L_DownClick() {
    StepLockedPair(chkResidualsLock, txtResidHFRLimit_L, UpDownResidHFRLimt_L, txtResidHFRLimit_R,
                   UpDownResidHFRLimt_R, false);
}
void frmVCurve::UpDownResidHFRLimt_L_UpClick() {
    StepLockedPair(chkResidualsLock, txtResidHFRLimit_L, UpDownResidHFRLimt_L, txtResidHFRLimit_R,
                   UpDownResidHFRLimt_R, true);
}
void frmVCurve::UpDownResidHFRLimt_R_DownClick() {
    StepLockedPair(chkResidualsLock, txtResidHFRLimit_R, UpDownResidHFRLimt_R, txtResidHFRLimit_L,
                   UpDownResidHFRLimt_L, false);
}
void frmVCurve::UpDownResidHFRLimt_R_UpClick() {
    StepLockedPair(chkResidualsLock, txtResidHFRLimit_R, UpDownResidHFRLimt_R, txtResidHFRLimit_L,
                   UpDownResidHFRLimt_L, true);
}
