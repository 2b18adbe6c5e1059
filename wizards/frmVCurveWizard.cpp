/*
 * Drives the V-curve wizard as a step machine: lngStep records the screen on show, and
 * cmdNext_Click and cmdBack_Click dispatch on it to step0 through step6, each of which fills the
 * text through ShowScreen and then sets lngStep. Loading notes the main window's start settings
 * and switches the wizard's switches off; unloading puts the switches back and, if no run has
 * started and the main window is still loaded, the start settings too. Next on step 3 runs the
 * V-curve window's automatic run through step4 and then shows success (step5) or failure (step6).
 * From failure, "Again" moves the focuser back to the position recorded in step 1.
 */
#include "wizards/frmVCurveWizard.h"

#include "app/frmMain.h"
#include "app/frmMoveFocuser.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "focus/FocusState.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"

namespace {

// Design, twips: the First Light wizard's window without its Save button.
constexpr double kWindowWidth = 6420, kWindowHeight = 4380;
constexpr double kMargin = 120;
constexpr double kTextWidth = 6180, kTextHeight = 3300;
constexpr double kButtonTop = 3540, kButtonWidth = 1215, kButtonHeight = 435;
constexpr double kListLeft = 1200, kListTop = 840, kListWidth = 3975, kListHeight = 2280;

frmMain& Main() {
    return vb::Form<frmMain>();
}
frmVCurve& VCurve() {
    return vb::Form<frmVCurve>();
}
bool Loaded(const char* name) {
    return vb::Forms::IsLoaded(name);
}

// Whether the window is on the screen; a window that is not loaded is not.
bool OnScreen(const char* name) {
    vb::VbForm* window = vb::Forms::Find(name);
    return window && window->IsLoaded() && window->Visible();
}

}  // namespace

// Builds the controls, places them in twips and wires the click handlers once; InitializeComponent
// resets the state they show.
frmVCurveWizard::frmVCurveWizard() : vb::VbForm("frmVCurveWizard") {
    Text1 = new vb::VbMultiLineTextBox(this, "Text1");
    Text1->setReadOnly(true);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstSystemNames = new vb::VbListBox(this, "lstSystemNames");
    cmdBack = new vb::VbCommandButton(this, "cmdBack", "Back");
    cmdNext = new vb::VbCommandButton(this, "cmdNext", "Next");
    cmdExit = new vb::VbCommandButton(this, "cmdExit", "Cancel");
    vb::MoveTwips(Text1, kMargin, kMargin, kTextWidth, kTextHeight);
    vb::MoveTwips(lstSystemNames, kListLeft, kListTop, kListWidth, kListHeight);
    // The buttons are right-aligned to the text box's right edge, one margin apart: right is 120 +
    // 6180 = 6300, so Cancel starts at 5085, Next at 3750 and Back at 2415.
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
    lstSystemNames->OnClick([this] { lstSystemNames_Click(); });
}

// Returns the window to step 0's defaults with the list hidden and every wait flag cleared, so a
// reused instance starts fresh.
void frmVCurveWizard::InitializeComponent() {
    setWindowTitle("First Light Wizard");
    Text1->SetText("");
    lstSystemNames->Clear();
    lstSystemNames->setVisible(false);
    cmdNext->setText("Next");
    cmdNext->setEnabled(true);
    cmdBack->setEnabled(true);
    cmdExit->setEnabled(true);
    lngStep = 0;
    lngStartPosition = 0;
    strWizardSystemName.clear();
    boolRunStarted = false;
    boolAgainWaiting = false;
    boolCancelDuringWait = false;
}

// ---- Load and unload ----

void frmVCurveWizard::Form_Load() {
    // Noted before the first try block so that unload has settings to restore even if showing the
    // V-curve window fails.
    startSettings.Note();
    try {
        PauseWithDoEvents();
        if (!Loaded("frmVCurve")) VCurve().Show();
        PauseWithDoEvents();
        SetOnTop();
        switches.SwitchOff();
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmVCurveWizard sub Form_Load");
    }
    // A separate try block, so the introduction is still shown when the preparation above fails.
    try {
        lngStep = 0;
        step0();
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmVCurveWizard sub Form_Load");
    }
}

// Unloading is never cancelled.
void frmVCurveWizard::Form_Unload(int& cancel) {
    (void)cancel;
    try {
        switches.PutBack();
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmVCurveWizard sub Form_Unload");
    }
    // The main window is unloaded last at shut-down; touching it then would load it again.
    if (!boolRunStarted && Loaded("frmMain")) startSettings.PutBack();
}

void frmVCurveWizard::SetOnTop() {
    SetFormOnTop(*this);
}

// ---- Screens ----

void frmVCurveWizard::ShowScreen(WizardScreen screen, bool backEnabled,
                                 const QString& nextCaption) {
    // Only the system name is passed to the screen text; Next is re-enabled on every screen,
    // whatever disabled it before.
    WizardTextValues values;
    values.systemName = strWizardSystemName;
    Text1->SetText(WizardText(screen, values));
    cmdBack->SetEnabled(backEnabled);
    cmdNext->SetCaption(nextCaption);
    cmdNext->SetEnabled(true);
}

void frmVCurveWizard::step0() {
    ShowScreen(WizardScreen::Introduction, false, "Next");
    BringToFront(*this);
    lngStep = 0;
}

void frmVCurveWizard::step1() {
    ShowScreen(WizardScreen::Star, true, "Next");
    BringToFront(*this);
    lstSystemNames->SetVisible(false);
    // The range control shows no messages for the program's own writes meanwhile.
    boolSuppressVCurveRangeMessages = true;
    // The destructor clears the flag on every exit from step1, including an error thrown while
    // reading the focuser.
    struct MessagesBack {
        ~MessagesBack() { boolSuppressVCurveRangeMessages = false; }
    } messagesBack;
    // Tested while the wizard's step is still unchanged; the Optec TCF path only skips the V-curve
    // centre below.
    const bool tcf = strFocuserProgID == kOptecTcfProgId;
    CompensationHeldOff compensation(TcfTest::IdentifierOnly);
    // Read with compensation held off, then copied to the main window, to the move-focuser window
    // if it is loaded, and to the V-curve centre.
    lngStartPosition = GetFocuserPosition();
    Main().txtFocuserPosition->SetText(QString::number(lngStartPosition));
    if (Loaded("frmMoveFocuser"))
        vb::Form<frmMoveFocuser>().txtFocuserPosition->SetText(QString::number(lngStartPosition));
    // The Optec TCF keeps the V-curve window's centre as it is.
    if (!tcf) VCurve().txtCenter->SetText(QString::number(lngStartPosition));
    compensation.On();
    // Set last, so an error above leaves the previous step in place and Next repeats this step.
    lngStep = 1;
}

void frmVCurveWizard::step2() {
    ShowScreen(WizardScreen::System, true, "Next");
    try {
        lstSystemNames->SetVisible(true);
        // If listing fails, lngStep stays at 1, so the next Next calls step2 again.
        ListSystemFiles();
        BringToFront(*this);
        lngStep = 2;
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmVcurveWizard sub step2");
    }
}

void frmVCurveWizard::step3() {
    ShowScreen(WizardScreen::Ready, true, "Next");
    lstSystemNames->SetVisible(false);
    // Selects the third start option in the main window; the initial focus HFD is filled from the
    // System file's Config section (default "24") only when the box is empty.
    Main().optStart[2]->SetValue(true);
    if (Main().txtInitialFocusHFD->Text().isEmpty())
        Main().txtInitialFocusHFD->SetText(
            iniGetData("Config", "InitialFocusHFD", "24", strSystemIniFile));
    BringToFront(*this);
    lngStep = 3;
}

void frmVCurveWizard::step4() {
    // The run may throw; RunAndShowOutcome catches it and shows the failure screen. lngStep is not
    // changed here and stays 3.
    CompensationHeldOff tcf(TcfTest::IdentifierOnly);
    // A V-curve window the user has closed is shown again: the run needs it.
    if (!OnScreen("frmVCurve")) VCurve().Show();
    BringToFront(VCurve());
    BringToFront(Main());
    boolOperationFailed = false;
    // The wizard is hidden during the run and shown again only if AutoVcurve3 returns normally.
    Hide();
    // Cleared before the run; RunAndShowOutcome reads it afterwards to choose between success and
    // failure.
    boolVCurveSequenceDone = false;
    // From here on, Form_Unload leaves the start settings as the run left them.
    boolRunStarted = true;
    VCurve().AutoVcurve3();
    Services().SetStopRequested(false);
    tcf.On();
    Show();
    SetOnTop();
    BringToFront(*this);
}

// Success screen: Back is off, and Next (case 5) ends the wizard with a popup.
void frmVCurveWizard::step5() {
    ShowScreen(WizardScreen::VCurveSuccess, false, "Next");
    frmProfile& profile = vb::Form<frmProfile>();
    if (!profile.IsLoaded()) profile.Show();
    Show();
    BringToFront(*this);
    lngStep = 5;
}

// Failure screen: Next reads "Again" and case 5 is not reached; case 6 calls Again.
void frmVCurveWizard::step6() {
    ShowScreen(WizardScreen::Failure, false, "Again");
    SwitchCompensationOn(TcfTest::IdentifierOnly);
    Show();
    BringToFront(*this);
    lngStep = 6;
}

// ---- Buttons ----

void frmVCurveWizard::cmdNext_Click() {
    try {
        switch (lngStep) {
            case 0:
                step1();
                break;
            case 1:
                step2();
                break;
            case 2:
                // The message only informs; the wizard still moves on to step 3 with no System
                // file.
                if (strSystemFileName.isEmpty())
                    vb::MsgBox("Please enter system configuration", vb::vbOKOnly);
                step3();
                break;
            case 3:
                RunAndShowOutcome();
                break;
            case 5:
                BringToFront(*this);
                Services().ShowPopupMessage("VCurve Wizard completed",
                                            Services().MessageDisplayTime());
                Unload();
                break;
            case 6:
                Again();
                break;
            default:
                break;
        }
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmVCurveWizard sub cmdNext");
    }
}

// Compensation is switched on before the run; its result decides the next screen, and an error
// counts as an incomplete sequence.
void frmVCurveWizard::RunAndShowOutcome() {
    lstSystemNames->SetVisible(false);
    SwitchCompensationOn(TcfTest::IdentifierOnly);
    try {
        step4();
    } catch (const vb::VbError& e) {
        // The run's own bracket has switched compensation on; the user sees the failure.
        ReportWizardError(e, "frmVCurveWizard sub cmdNext");
        Services().AddToLog("First Light Sequence not complete");
        step6();
        return;
    }
    if (boolVCurveSequenceDone) {
        Services().AddToLog("First Light Sequence completed");
        cmdBack->SetEnabled(false);
        step5();
    } else {
        Services().AddToLog("First Light Sequence not complete");
        step6();
    }
}

// MoveBackToStart shows the wait text, moves the focuser back to lngStartPosition and reports how
// the wait ended; boolAgainWaiting and boolCancelDuringWait are shared with cmdExit_Click through
// the references.
void frmVCurveWizard::Again() {
    BringToFront(*this);
    CompensationHeldOff tcf(TcfTest::IdentifierOnly);
    const AgainEnd end =
        MoveBackToStart(*this, *Text1, *cmdNext, WizardText(WizardScreen::VCurveAgainWait),
                        lngStartPosition, boolAgainWaiting, boolCancelDuringWait);
    // The window is already closed, so nothing more on it is touched.
    if (end == AgainEnd::WindowClosed) return;
    if (end == AgainEnd::Cancelled) {
        tcf.On();
        SwitchCompensationOn(TcfTest::IdentifierOnly);
        Unload();
        return;
    }
    // Restarts at step 1, which records the focuser position again as the new start.
    step1();
    tcf.On();
}

// Steps 0, 5 and 6 have no Back; step 0's Back button is disabled, and so are step 5's and step
// 6's.
void frmVCurveWizard::cmdBack_Click() {
    try {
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
            default:
                break;
        }
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmVCurveWizard sub cmdBack");
    }
}

void frmVCurveWizard::cmdExit_Click() {
    try {
        int16_t answer = 0;
        // Only an answer of 1 goes on to cancel; any other value keeps the wizard open.
        AskYesNo("Cancel wizard operation?", answer);
        if (answer != 1) return;
        if (boolAgainWaiting) {
            // The Next handler is waiting for the focuser: it ends the wizard after its wait.
            boolCancelDuringWait = true;
            return;
        }
        // If this throws, the error is reported and the window is still unloaded below.
        SwitchCompensationOn(TcfTest::IdentifierOnly);
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmVCurveWizard sub cmdExit");
    }
    Unload();
}

// ---- The list of System files ----

void frmVCurveWizard::ListSystemFiles() {
    // activePosition counts from 1, so an active file in third place selects index 2; the wizard's
    // system name then takes the selected text.
    lstSystemNames->Clear();
    const SystemFileNames list = ListSystemFileNames(strSystemPath, strSystemFileName);
    for (const QString& name : list.names) lstSystemNames->AddItem(name);
    lstSystemNames->SetListIndex(list.activePosition - 1);
    strWizardSystemName = lstSystemNames->Text();
}

void frmVCurveWizard::lstSystemNames_Click() {
    const QString chosen = lstSystemNames->Text();
    // No entry chosen (an empty folder's list): there is no system to change to.
    if (chosen.isEmpty()) return;
    // The active name without its extension: "MySystem.ini" compares as "MySystem". Choosing the
    // active system again does nothing.
    const qsizetype dot = strSystemFileName.lastIndexOf('.');
    const QString active = dot < 0 ? strSystemFileName : strSystemFileName.left(dot);
    if (chosen == active) return;
    try {
        // Visibility is recorded before the windows are closed; each window is reopened only if it
        // was on the screen and its Unload reported that it closed.
        const bool profileVisible = OnScreen("frmProfile");
        const bool vcurveVisible = OnScreen("frmVCurve");
        // Loaded is tested first, so Find is dereferenced only for a loaded window.
        const bool profileClosed = Loaded("frmProfile") && vb::Forms::Find("frmProfile")->Unload();
        const bool vcurveClosed = Loaded("frmVCurve") && vb::Forms::Find("frmVCurve")->Unload();
        strWizardSystemName = chosen;
        strSystemFileName = chosen + ".ini";
        strSystemName = chosen;
        Services().SaveProfileValue("System Name", strSystemFileName);
        Services().SaveProfileValue("System Path", strSystemPath);
        GetSystemData(strSystemPath, strSystemFileName);
        // The new System file gets its convergence switched off as the old one was at load.
        switches.SwitchOffConvergenceIn(strSystemIniFile);
        // The main window now shows what the file holds: nothing waits to be saved into it.
        Main().boolSystemChanged = false;
        // Noted again, so that unload restores the settings of the newly chosen system.
        startSettings.Note();
        if (profileClosed && profileVisible) vb::Form<frmProfile>().Show();
        if (vcurveClosed && vcurveVisible) VCurve().Show();
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmVCurveWizard sub lstSystemNames_Click");
    }
}
