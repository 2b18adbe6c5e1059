// The First Light wizard's window, its screens and its buttons. The System files and the
// other windows' controls are in frmFirstLightSystemFiles.cpp.

#include "wizards/frmFirstLight.h"

#include <QGuiApplication>

#include "app/frmMain.h"
#include "app/frmMoveFocuser.h"
#include "app/frmStartupAlerts.h"
#include "app/modWindowArrangement.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "focus/FocusState.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"

namespace {

// Design, twips.
constexpr double kWindowWidth = 6420, kWindowHeight = 4380;
// Also the gap between neighbouring buttons.
constexpr double kMargin = 120;
constexpr double kTextWidth = 6180, kTextHeight = 3300;
constexpr double kButtonTop = 3540, kButtonWidth = 1215, kButtonHeight = 435;
// The list sits over the text box and is shown only on the System screen.
constexpr double kListLeft = 1200, kListTop = 840, kListWidth = 3975, kListHeight = 2280;

// The simulator's measurement: its fixed range, and the centre when no focuser answers.
constexpr const char* kSimulatorHalfWidth = "200";
constexpr const char* kSimulatorIncrement = "12";
// Used only for an absolute focuser that is not connected in simulation.
constexpr const char* kSimulatorCentreWithoutFocuser = "3500";

frmMain& Main() {
    return vb::Form<frmMain>();
}
frmVCurve& VCurve() {
    return vb::Form<frmVCurve>();
}
bool Loaded(const char* name) {
    return vb::Forms::IsLoaded(name);
}
// Checks IsLoaded first, so Find is asked only for a loaded window.
void UnloadIfLoaded(const char* name) {
    if (Loaded(name)) vb::Forms::Find(name)->Unload();
}
// A missing setting reads as the text "False".
bool SettingIsTrue(const char* name) {
    return vb::CBoolText(Services().GetProfileValue(name, "False").toStdString());
}

}  // namespace

// Creates the controls with this form as their parent, places them in twips and connects the click
// handlers.
frmFirstLight::frmFirstLight() : vb::VbForm("frmFirstLight") {
    Text1 = new vb::VbMultiLineTextBox(this, "Text1");
    Text1->setReadOnly(true);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstSystemNames = new vb::VbListBox(this, "lstSystemNames");
    cmdSave = new vb::VbCommandButton(this, "cmdSave", "Save");
    cmdBack = new vb::VbCommandButton(this, "cmdBack", "Back");
    cmdNext = new vb::VbCommandButton(this, "cmdNext", "Next");
    cmdExit = new vb::VbCommandButton(this, "cmdExit", "Cancel");
    vb::MoveTwips(Text1, kMargin, kMargin, kTextWidth, kTextHeight);
    vb::MoveTwips(lstSystemNames, kListLeft, kListTop, kListWidth, kListHeight);
    vb::MoveTwips(cmdSave, kMargin, kButtonTop, kButtonWidth, kButtonHeight);
    // The buttons line up from the text box's right edge. Cancel sits at 5085, Next at 3750 and
    // Back at 2415, with a 120-twip gap between each.
    const double right = kMargin + kTextWidth;
    vb::MoveTwips(cmdExit, right - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdNext, right - 2 * kButtonWidth - kMargin, kButtonTop, kButtonWidth,
                  kButtonHeight);
    vb::MoveTwips(cmdBack, right - 3 * kButtonWidth - 2 * kMargin, kButtonTop, kButtonWidth,
                  kButtonHeight);
    vb::MoveTwips(this, 0, 0, kWindowWidth, kWindowHeight);
    setWindowTitle("First Light Wizard");

    cmdNext->OnClick([this] { cmdNext_Click(); });
    cmdBack->OnClick([this] { cmdBack_Click(); });
    cmdExit->OnClick([this] { cmdExit_Click(); });
    cmdSave->OnClick([this] { cmdSave_Click(); });
    lstSystemNames->OnClick([this] { lstSystemNames_Click(); });
}

// Puts every control and all session state back to the starting values, including forgetting the
// noted control states.
void frmFirstLight::InitializeComponent() {
    setWindowTitle("First Light Wizard");
    Text1->SetText("");
    lstSystemNames->Clear();
    lstSystemNames->setVisible(false);
    cmdSave->setVisible(false);
    cmdNext->setText("Next");
    cmdNext->setEnabled(true);
    cmdBack->setText("Back");
    cmdBack->setEnabled(true);
    cmdExit->setText("Cancel");
    cmdExit->setEnabled(true);
    lngStep = 0;
    lngStartPosition = 0;
    intRepeatCount = 1;
    strWizardSystemName.clear();
    boolWarnMySystem = false;
    controlStates.clear();
    boolMyArrangementSaved = false;
    boolRunStarted = false;
    boolAgainWaiting = false;
    boolCancelDuringWait = false;
}

// ---- Load and unload ----

void frmFirstLight::Form_Load() {
    // Noted before anything else, so that Form_Unload can put the main window's settings back when
    // no run started.
    startSettings.Note();
    // Three separate try blocks: a failure in one part still lets the later parts run, so step 0
    // is shown even if the repeat count cannot be read.
    try {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the pointer when the block is left, whether normally or by a thrown VbError.
        struct PointerBack {
            ~PointerBack() { QGuiApplication::restoreOverrideCursor(); }
        } pointerBack;
        // Paired with switches.PutBack in Form_Unload.
        switches.SwitchOff();
        SetFormOnTop(*this);
        UnloadIfLoaded("frmMissingSlopesAlert");
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub Form_Load");
    }
    try {
        if (Loaded("frmVCurve")) {
            // The V-curve window's repeat count is kept and the box forced to 1 for the wizard.
            // Form_Unload writes the kept value back, so a box showing 3 shows 3 again afterwards.
            intRepeatCount = vb::CInt(vb::CDblText(VCurve().txtRepeatCount->Text().toStdString()));
            VCurve().txtRepeatCount->SetText("1");
        } else {
            intRepeatCount = vb::CInt(
                vb::CDblText(Services().GetProfileValue("VCurveRepeatCount", "1").toStdString()));
        }
        // The profile holds 1 while the wizard is open.
        Services().SaveProfileValue("VCurveRepeatCount", "1");
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub Form_Load");
    }
    try {
        lngStep = 0;
        step0();
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub Form_Load");
    }
}

void frmFirstLight::Form_Unload(int& cancel) {
    (void)cancel;
    try {
        switches.PutBack();
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub Form_Unload");
    }
    // The main window is unloaded last at shut-down; touching it then would load it again.
    if (Loaded("frmMain")) {
        ReActivateAllButtons(Main());
        // Once step5 has run, the run's settings stay and the start settings are not put back.
        if (!boolRunStarted) startSettings.PutBack();
    }
    if (Loaded("frmVCurve")) ReActivateAllButtons(VCurve());
    // Forgotten after both windows are reactivated, so the next session notes the states afresh.
    controlStates.clear();
    try {
        if (Loaded("frmVCurve")) VCurve().txtRepeatCount->SetText(QString::number(intRepeatCount));
        Services().SaveProfileValue("VCurveRepeatCount", QString::number(intRepeatCount));
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub Form_Unload");
    }
}

// ---- Screens ----

void frmFirstLight::ShowScreen(WizardScreen screen, bool backEnabled, const QString& nextCaption) {
    // Every screen re-enables Next and hides Save; the fourth line is computed only for the
    // Windows screen.
    WizardTextValues values;
    values.imagingSoftware = strImagingSoftware;
    values.systemName = strWizardSystemName;
    if (screen == WizardScreen::Windows) values.fourthLine = FourthLine();
    Text1->SetText(WizardText(screen, values));
    cmdBack->SetEnabled(backEnabled);
    cmdNext->SetCaption(nextCaption);
    cmdNext->SetEnabled(true);
    cmdSave->SetVisible(false);
    lstSystemNames->SetVisible(screen == WizardScreen::System);
}

QString frmFirstLight::FourthLine() const {
    const bool roboFocus = strFocuserProgID == "RoboFocusServer.Focuser" ||
                           strFocuserProgID == "RoboFocus.Focuser" ||
                           strFocuserProgID == "RoboFocusDummy.Focuser";
    // The fourth list item appears only for one of the three listed ProgIDs when the driver check
    // is false. Otherwise a single space keeps the line.
    return roboFocus && !UsesMaxImRoboFocusDriver() ? "4. RoboFocus " : " ";
}

void frmFirstLight::step0() {
    ShowScreen(WizardScreen::Introduction, false, "Next");
    BringToFront(*this);
    // Unloading here means the V-curve and profile windows come back with their controls as
    // designed.
    UnloadWindow("frmVCurve");
    UnloadWindow("frmProfile");
    Services().SaveProfileValue("VCurveRepeatCount", "1");
    PauseWithDoEvents();
    // Set last, after the pause.
    lngStep = 0;
}

void frmFirstLight::step1() {
    ShowScreen(WizardScreen::Star, true, "Next");
    BringToFront(*this);
    lngStep = 1;
}

void frmFirstLight::step2() {
    ShowScreen(WizardScreen::System, true, "Next");
    try {
        ListSystemFiles();
        // Set only when listing succeeds; after a failure the step is unchanged, so the buttons
        // act as before.
        lngStep = 2;
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub step2");
    }
}

void frmFirstLight::step3() {
    ShowScreen(WizardScreen::Windows, true, "Next");
    try {
        // The user's own arrangement is the one found on the first arrival here: coming back
        // from step 4 finds the wizard's layout, which is not the user's.
        if (!boolMyArrangementSaved) {
            SaveMyWindowArrangement();
            boolMyArrangementSaved = true;
        }
        const win::WorkArea area = win::WorkAreaTwips();
        // CLng turns the work area's twips into whole numbers for the arrangement.
        int32_t height = vb::CLng(area.height), width = vb::CLng(area.width);
        int32_t top = vb::CLng(area.top), left = vb::CLng(area.left);
        if (SettingIsTrue("DisableWindowArrangementAtStart"))
            BringExternalWindowsToFront();
        else
            ArrangeWizardWindows(height, width, top, left);
        {
            // The position is read while compensation is held off, and On is called before the
            // block ends.
            CompensationHeldOff tcf(TcfTest::IdentifierOnly);
            lngStartPosition = GetFocuserPosition();
            tcf.On();
        }
        // The recorded start becomes the V-curve centre and the main window's position, and the
        // move window's position too when it is open.
        VCurve().txtCenter->SetText(QString::number(lngStartPosition));
        Main().txtFocuserPosition->SetText(QString::number(lngStartPosition));
        if (Loaded("frmMoveFocuser"))
            vb::Form<frmMoveFocuser>().txtFocuserPosition->SetText(
                Main().txtFocuserPosition->Text());
        BringToFront(*this);
        // Notes each control's state the first time it is disabled in this session.
        DeActivateAllButtons(Main());
        DeActivateAllButtons(VCurve());
        // Set on every arrival at step 3. Next shows the warning once, and the following Next goes
        // on to step 4.
        boolWarnMySystem = true;
        lngStep = 3;
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub step3");
    }
}

void frmFirstLight::step4() {
    ShowScreen(WizardScreen::Ready, true, "Next");
    // Selects the third start option on the main window before the run.
    Main().optStart[2]->SetValue(true);
    // Filled from the System file, or 24 when the file has no value, only when the box is empty.
    if (Main().txtInitialFocusHFD->Text().isEmpty())
        Main().txtInitialFocusHFD->SetText(
            iniGetData("Config", "InitialFocusHFD", "24", strSystemIniFile));
    lngStep = 4;
}

void frmFirstLight::step5() {
    // Compensation is held off for the whole run and switched on only after the stop request is
    // cleared.
    CompensationHeldOff tcf;
    Hide();
    SetFormOnTop(Main());
    SetFormOnTop(VCurve());
    PauseWithDoEvents();
    boolOperationFailed = false;
    boolVCurveSequenceDone = false;
    boolVCurveRunOK = false;
    // From here on, Form_Unload keeps the run's settings.
    boolRunStarted = true;
    if (!boolSimulationMode) {
        // MySystem's file is created before the automatic run uses it.
        if (strWizardSystemName == "MySystem") CreateMySystem();
        VCurve().AutoVcurve3();
    } else {
        RunSimulatorMeasurement();
    }
    Services().SetStopRequested(false);
    tcf.On();
    Show();
    BringToFront(*this);
}

void frmFirstLight::RunSimulatorMeasurement() {
    frmVCurve& v = VCurve();
    QString centre;
    // An absolute focuser that is connected takes its centre from the focuser. A relative one
    // always uses the main window's position box.
    if (boolFocuserConnected)
        centre = FocuserIsAbsolute() ? QString::number(GetFocuserCenterPosition())
                                     : Main().txtFocuserPosition->Text();
    else
        centre = FocuserIsAbsolute() ? QString(kSimulatorCentreWithoutFocuser)
                                     : Main().txtFocuserPosition->Text();
    {
        // The three boxes are one new range: the range control, which would clamp the new
        // half width about the old centre one write at a time, sees them together.
        const bool ready = v.boolControlsReady;
        v.boolControlsReady = false;
        struct ReadyBack {
            frmVCurve& v;
            bool ready;
            ~ReadyBack() { v.boolControlsReady = ready; }
        } readyBack{v, ready};
        v.txtHalfWidth->SetText(kSimulatorHalfWidth);
        v.txtIncrement->SetText(kSimulatorIncrement);
        v.txtCenter->SetText(centre);
    }
    // Marks the settings changed and updates the position control once, with all three values in
    // place.
    v.boolVCurveSettingsChanged = true;
    v.UpdatePositionControl();
    // Presses Start; after the pause, boolVCurveRunOK tells whether the sequence worked.
    v.cmdStartVSequence->SetValue(true);
    PauseWithDoEvents();
    if (boolVCurveRunOK) {
        // Moves to the centre read back from the box after the run.
        MoveFocuser(vb::CLngText(v.txtCenter->Text().toStdString()), false, false);
        Main().cmdExpose2->SetValue(true);
    } else {
        // Cleared so that RunAndShowOutcome shows the failure screen.
        boolVCurveSequenceDone = false;
    }
}

void frmFirstLight::step6() {
    ShowScreen(WizardScreen::Success, false, "Next");
    frmProfile& profile = vb::Form<frmProfile>();
    // The profile window is shown only when not already loaded, and then placed behind the wizard.
    if (!profile.IsLoaded()) profile.Show();
    Show();
    BringToFront(profile);
    BringToFront(*this);
    // On the success screen, Cancel becomes End; the exit path is the same.
    cmdExit->SetCaption("End");
    lngStep = 6;
}

void frmFirstLight::step7() {
    // Next becomes Again, which the Next handler sends to the Again procedure.
    ShowScreen(WizardScreen::Failure, false, "Again");
    SwitchCompensationOn();
    Show();
    vb::DoEvents();
    BringToFront(*this);
    lngStep = 7;
}

void frmFirstLight::step8() {
    ShowScreen(WizardScreen::NoFocuser, false, "Again");
    // Opens the missing-focuser alert beside the screen; Again there returns to step 0.
    vb::Form<frmMissingFocuserAlert>().Show();
    lngStep = 8;
}

// ---- Buttons ----

void frmFirstLight::cmdNext_Click() {
    try {
        // Step 5 is never stored, so a run is started from case 4. Steps without a case do
        // nothing.
        switch (lngStep) {
            case 0:
                // Without simulation or a connected focuser, the wizard skips to the no-focuser
                // screen.
                if (boolSimulationMode || boolFocuserConnected)
                    step1();
                else
                    step8();
                break;
            case 1:
                step2();
                break;
            case 2:
                if (boolSimulationMode || boolFocuserConnected) {
                    step3();
                } else {
                    Services().AddToLog("Focuser is not connected!");
                    step8();
                }
                break;
            case 3:
                // All three conditions are needed; WarningMessage clears the way for the next Next
                // by resetting the flag.
                if (strWizardSystemName == "MySystem" && MySystemIniHasData() && boolWarnMySystem) {
                    WarningMessage();
                    boolWarnMySystem = false;
                } else {
                    step4();
                }
                break;
            case 4:
                RunAndShowOutcome();
                break;
            case 6:
                AdditionalVCurve();
                break;
            case 7:
                Again();
                break;
            case 8:
                cmdNext->SetEnabled(true);
                step0();
                break;
            default:
                break;
        }
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub cmdNext");
    }
}

void frmFirstLight::RunAndShowOutcome() {
    lstSystemNames->SetVisible(false);
    // Compensation is switched on before step5 holds it off for the run.
    SwitchCompensationOn();
    Hide();
    try {
        step5();
    } catch (const vb::VbError& e) {
        // The run's own bracket has switched compensation on; the user sees the failure.
        ReportWizardError(e, "frmFirstLight sub cmdNext");
        Show();
        Services().AddToLog("First Light Sequence not complete");
        step7();
        return;
    }
    Show();
    // boolVCurveSequenceDone, set by the run, chooses between the success and the failure screen.
    if (boolVCurveSequenceDone) {
        Services().AddToLog("First Light Sequence completed");
        cmdBack->SetEnabled(false);
        step6();
        // The step is stored again after step6, which also stores it.
        lngStep = 6;
    } else {
        Services().AddToLog("First Light Sequence not complete");
        step7();
    }
}

void frmFirstLight::AdditionalVCurve() {
    BringToFront(*this);
    // The wizard is hidden while the extra V-curve runs; the step stays at 6, so Next offers
    // another.
    Hide();
    VCurve().cmdStartVSequence->SetValue(true);
    Show();
    BringToFront(*this);
}

void frmFirstLight::Again() {
    BringToFront(*this);
    // Compensation is held off while the focuser returns to the start position recorded in step 3.
    CompensationHeldOff tcf;
    const AgainEnd end =
        MoveBackToStart(*this, *Text1, *cmdNext, WizardText(WizardScreen::AgainWait),
                        lngStartPosition, boolAgainWaiting, boolCancelDuringWait);
    // The window closed during the wait: nothing on it is touched.
    if (end == AgainEnd::WindowClosed) return;
    if (end == AgainEnd::Cancelled) {
        // Cancel during the wait ends the wizard after the wait, as Cancel would.
        tcf.On();
        ExitSteps();
        Unload();
        return;
    }
    // Otherwise the wizard starts again from the star screen.
    step1();
    tcf.On();
}

void frmFirstLight::cmdBack_Click() {
    try {
        // Only steps 1 to 4 go back; the other screens show Back disabled.
        switch (lngStep) {
            case 1:
                step0();
                break;
            case 2:
                step1();
                break;
            case 3:
                step2();
                break;
            case 4:
                step3();
                break;
            default:
                break;
        }
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub cmdBack");
    }
}

void frmFirstLight::cmdExit_Click() {
    if (boolAgainWaiting) {
        // The Next handler is waiting for the focuser: it ends the wizard once its wait ends.
        boolCancelDuringWait = true;
        return;
    }
    // Runs the exit steps before the unload, so Form_Unload finds the windows already restored.
    ExitSteps();
    Unload();
}

void frmFirstLight::ExitSteps() {
    try {
        // Compensation is switched on before anything that might fail.
        SwitchCompensationOn();
        SaveWizardWindowArrangement();
        ReActivateAllButtons(Main());
        if (Loaded("frmVCurve")) ReActivateAllButtons(VCurve());
        frmMain& main = Main();
        // Without a saved arrangement, the restore menu is disabled. With arrangement at start
        // turned off, only the menu is checked. Otherwise the user's own windows are put back and
        // the menu unchecked.
        if (Services().GetProfileValue("MyWindowsArrangementIsSaved", "False") != "True") {
            main.mnuRestoreWindowsPositions->SetEnabled(false);
        } else if (SettingIsTrue("DisableWindowArrangementAtStart")) {
            main.mnuDisableWindowArrangement->SetChecked(true);
        } else {
            RestoreMyExternalWindows();
            RestoreMyFormArrangement();
            main.mnuDisableWindowArrangement->SetChecked(false);
        }
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub cmdExit");
    }
}
