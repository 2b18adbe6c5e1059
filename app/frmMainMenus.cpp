// The main window's menu bar: the entries, their switches and settings, the windows they
// show and the help documents.

#include <QFileInfo>

#include "app/frmMain.h"
#include "app/frmNotepad.h"
#include "app/modNightVisionWindows.h"
#include "app/modUtilityWindows.h"
#include "app/modWindowArrangement.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "platform/win/Shell.h"

namespace {
// How long the pop-ups of a missing document stay up, seconds.
constexpr double kDocumentMessageSeconds = 5;

// Shows a window by its registered name, modal when asked. A name not registered does nothing.
void ShowForm(const char* name, bool modal = false) {
    if (vb::VbForm* f = vb::Forms::Find(name)) f->Show(modal);
}

// A switch with a program setting written as "True" or "False"; switched on, it may show a
// window.
void FlipSwitch(vb::VbMenu* item, const char* setting, const char* windowToShow = nullptr) {
    // The check mark flips first, and its new state is saved as "True" or "False". A window is
    // shown only when the switch turns on; turning it off hides nothing.
    const bool on = !item->Checked();
    item->SetChecked(on);
    Services().SaveProfileValue(setting, on ? "True" : "False");
    if (on && windowToShow) ShowForm(windowToShow);
}

// Opens the first document of the list found below the program's folder; false when none.
bool OpenFirstFound(std::initializer_list<const char*> places) {
    // Tries the places in order, each joined to strAppPath. The first file that exists is handed
    // to the shell and the rest are never looked at. For example, if "/Kestrava Help.chm" exists,
    // "/Documents/Kestrava Help.chm" is not checked.
    for (const char* place : places) {
        const QString path = strAppPath + place;
        if (!FileExists(path)) continue;
        win::ShellOpenDocument(path.toStdString());
        return true;
    }
    return false;
}
}  // namespace

void frmMain::BuildMenus() {
    // Each entry is created on this window under its parent. Entries without a parent are the
    // top-level menus. Entries captioned "-" are separators and keep no member.
    auto menu = [this](const char* name, const char* caption, vb::VbMenu* parent = nullptr) {
        return new vb::VbMenu(this, name, caption, parent);
    };
    mnuExit = menu("mnuExit", "&File");
    mnuSystem = menu("mnuSystem", "&System", mnuExit);
    mnuFileOpen = menu("mnuFileOpen", "&Open", mnuSystem);
    mnuFileSystemBackup = menu("mnuFileSystemBackup", "&Backup", mnuSystem);
    mnuSystemDelete = menu("mnuSystemDelete", "&Delete", mnuSystem);
    mnuFileSystemEdit = menu("mnuFileSystemEdit", "&Edit", mnuSystem);
    mnuFileSystemNew = menu("mnuFileSystemNew", "&New", mnuSystem);
    mnuFileSaveAs = menu("mnuFileSaveAs", "&Save As", mnuSystem);
    mnuFileSystemPrint = menu("mnuFileSystemPrint", "Print", mnuSystem);
    menu("mnuFileSep2", "-", mnuExit);
    mnuFileSaveImages = menu("mnuFileSaveImages", "&Save Images", mnuExit);
    mnuFileSaveImagesAll = menu("mnuFileSaveImagesAll", "All", mnuFileSaveImages);
    mnuFileSaveImagesAutofocus = menu("mnuFileSaveImagesAutofocus", "Autofocus", mnuFileSaveImages);
    mnuFileSaveImagesVCurve = menu("mnuFileSaveImagesVCurve", "VCurve", mnuFileSaveImages);
    menu("mnuFileSep3", "-", mnuExit);
    mnuAppExit = menu("mnuAppExit", "&Exit", mnuExit);

    mnuApps = menu("mnuApps", "&Open");
    mnuOpenGraphs = menu("mnuOpenGraphs", "Graphs", mnuApps);
    mnuOpenAll = menu("mnuOpenAll", "All", mnuOpenGraphs);
    mnuOpenGraphsConvergence = menu("mnuOpenGraphsConvergence", "Convergence", mnuOpenGraphs);
    mnuOpenGraphsFocusPlot = menu("mnuOpenGraphsFocusPlot", "Focus Plot", mnuOpenGraphs);
    mnuOpenGraphsHistogram = menu("mnuOpenGraphsHistogram", "Histogram", mnuOpenGraphs);
    menu("mnuSepApp4", "-", mnuApps);
    mnufrmLog = menu("mnufrmLog", "&Log", mnuApps);
    menu("mnuSepApp1", "-", mnuApps);
    mnufrmNotes = menu("mnufrmNotes", "&Notes", mnuApps);
    // F2 opens the notes editor without the menu.
    mnufrmNotes->Action()->setShortcut(Qt::Key_F2);
    menu("mnuSepApp5", "-", mnuApps);
    mnufrmProfile = menu("mnufrmProfile", "&Profile", mnuApps);
    menu("mnuSepApp2", "-", mnuApps);
    mnuTempLog = menu("mnuTempLog", "&Temperature Log", mnuApps);
    menu("mnuSepApp3", "-", mnuApps);
    mnufrmVcurve = menu("mnufrmVcurve", "&Vcurve", mnuApps);
    menu("mnuSepAp6", "-", mnuApps);
    mnuTelescope = menu("mnuTelescope", "Telescope", mnuApps);
    menu("mnuSepAp5", "-", mnuApps);
    mnuOpenOptions = menu("mnuOpenOptions", "Options", mnuApps);

    mnuWizard = menu("mnuWizard", "Wi&zard");
    mnuFirstLight = menu("mnuFirstLight", "&First Light", mnuWizard);
    mnuAutoVcurve = menu("mnuAutoVcurve", "&V Curve", mnuWizard);
    mnuWizardMonitorFocus = menu("mnuWizardMonitorFocus", "&Monitor Focus", mnuWizard);
    mnuTempComp = menu("mnuTempComp", "&Temp. Comp. Data", mnuWizard);

    mnuSet = menu("mnuSet", "&Set");
    mnuSetOnTop = menu("mnuSetOnTop", "On Top", mnuSet);
    mnuSetPaths = menu("mnuSetPaths", "Paths", mnuSet);
    mnuSetNightVision = menu("mnuSetNightVision", "Night Vision", mnuSet);
    mnuStartUpWindows = menu("mnuStartUpWindows", "Start Up Windows", mnuSet);
    mnuLoadTelescopeAtStart =
        menu("mnuLoadTelescopeAtStart", "Connect Telescope", mnuStartUpWindows);
    mnuShowFocus = menu("mnuShowFocus", "Show Graphs", mnuStartUpWindows);
    mnuShowFocusPlot = menu("mnuShowFocusPlot", "Focus Plot", mnuShowFocus);
    mnuShowFocusHistogram = menu("mnuShowFocusHistogram", "Focus Histogram", mnuShowFocus);
    mnuShowLogAtStart = menu("mnuShowLogAtStart", "Show Log", mnuStartUpWindows);
    mnuSHowTempLogAtStart = menu("mnuSHowTempLogAtStart", "Show Temp Log", mnuStartUpWindows);
    mnuSetWindow = menu("mnuSetWindow", "Window Arrangement", mnuSet);
    mnuDisableWindowArrangement = menu("mnuDisableWindowArrangement", "&Disable", mnuSetWindow);
    mnuArrangeWindows = menu("mnuArrangeWindows", "&Default", mnuSetWindow);
    mnuSaveWindowsPositions = menu("mnuSaveWindowsPositions", "&Save", mnuSetWindow);
    mnuRestoreWindowsPositions = menu("mnuRestoreWindowsPositions", "&Restore", mnuSetWindow);

    mnuHelp = menu("mnuHelp", "&Help");
    mnuFrmHelp = menu("mnuFrmHelp", "&Help", mnuHelp);
    // F1 opens the help document.
    mnuFrmHelp->Action()->setShortcut(Qt::Key_F1);
    mnuHelpRevisionHistory = menu("mnuHelpRevisionHistory", "Revision History", mnuHelp);
    mnuHelpTechPaper = menu("mnuHelpTechPaper", "&Technical Paper", mnuHelp);
    menu("mnuSepHelp2", "-", mnuHelp);
    mnuFrmAbout = menu("mnuFrmAbout", "&About", mnuHelp);

    // Connections.
    mnuFileOpen->OnClick([this] { mnuFileOpen_Click(); });
    // Entries with their own handler call the member. The simple ones further down show their
    // window directly through ShowForm.
    mnuFileSystemBackup->OnClick([this] { mnuFileSystemBackup_Click(); });
    mnuSystemDelete->OnClick([this] { mnuSystemDelete_Click(); });
    mnuFileSystemEdit->OnClick([this] { mnuFileSystemEdit_Click(); });
    mnuFileSystemNew->OnClick([this] { mnuFileSystemNew_Click(); });
    mnuFileSaveAs->OnClick([this] { mnuFileSaveAs_Click(); });
    mnuFileSystemPrint->OnClick([this] { mnuFileSystemPrint_Click(); });
    mnuFileSaveImagesAutofocus->OnClick([this] { mnuFileSaveImagesAutofocus_Click(); });
    mnuFileSaveImagesVCurve->OnClick([this] { mnuFileSaveImagesVCurve_Click(); });
    mnuAppExit->OnClick([this] { mnuAppExit_Click(); });
    mnuOpenAll->OnClick([this] { mnuOpenAll_Click(); });
    mnuOpenGraphsFocusPlot->OnClick([] { ShowForm("frmFocusPlot"); });
    mnuOpenGraphsHistogram->OnClick([] { ShowForm("frmFocusHistogram"); });
    mnufrmLog->OnClick([] { ShowForm("frmLog"); });
    mnufrmNotes->OnClick([this] { mnufrmNotes_Click(); });
    mnufrmProfile->OnClick([this] { mnufrmProfile_Click(); });
    mnuTempLog->OnClick([this] { mnuTempLog_Click(); });
    mnufrmVcurve->OnClick([this] { mnufrmVcurve_Click(); });
    mnuTelescope->OnClick([] { ShowForm("frmTelescope"); });
    mnuOpenOptions->OnClick([] { ShowForm("frmOptions_LogImage"); });
    mnuFirstLight->OnClick([] { ShowForm("frmFirstLight"); });
    // Shows the V-curve window and lets it paint before the wizard, which comes second.
    mnuAutoVcurve->OnClick([] {
        ShowForm("frmVCurve");
        PauseWithDoEvents();
        ShowForm("frmVCurveWizard");
    });
    mnuWizardMonitorFocus->OnClick([] { ShowForm("frmMonitorFocusWizard"); });
    mnuTempComp->OnClick([this] { mnuTempComp_Click(); });
    mnuSetOnTop->OnClick([this] { mnuSetOnTop_Click(); });
    mnuSetPaths->OnClick([] { ShowForm("frmSetPaths", true); });
    mnuSetNightVision->OnClick([this] { mnuSetNightVision_Click(); });
    // Each start-up switch saves its setting through FlipSwitch. The graph and log switches also
    // show their window when turned on. Connect Telescope and Disable only save.
    mnuLoadTelescopeAtStart->OnClick(
        [this] { FlipSwitch(mnuLoadTelescopeAtStart, "LoadTelescopeAtStart"); });
    mnuShowFocusPlot->OnClick(
        [this] { FlipSwitch(mnuShowFocusPlot, "ShowFocusPlot", "frmFocusPlot"); });
    mnuShowFocusHistogram->OnClick(
        [this] { FlipSwitch(mnuShowFocusHistogram, "ShowFocusHistogram", "frmFocusHistogram"); });
    mnuShowLogAtStart->OnClick(
        [this] { FlipSwitch(mnuShowLogAtStart, "ShowLogAtStart", "frmLog"); });
    mnuSHowTempLogAtStart->OnClick(
        [this] { FlipSwitch(mnuSHowTempLogAtStart, "ShowTempLogAtStart", "frmTempLog"); });
    mnuDisableWindowArrangement->OnClick(
        [this] { FlipSwitch(mnuDisableWindowArrangement, "DisableWindowArrangementAtStart"); });
    mnuArrangeWindows->OnClick([] { ArrangeWindows(); });
    mnuSaveWindowsPositions->OnClick([] { SaveMyWindowArrangement(); });
    // Restores the positions of the external windows first, then the program's own windows.
    mnuRestoreWindowsPositions->OnClick([] {
        RestoreMyExternalWindows();
        RestoreMyFormArrangement();
    });
    mnuFrmHelp->OnClick([this] { mnuFrmHelp_Click(); });
    // The revision history is opened through OpenFolder with the bare file name, not through
    // OpenFirstFound.
    mnuHelpRevisionHistory->OnClick([] { OpenFolder("Kestrava_Revision_History.MHT"); });
    mnuHelpTechPaper->OnClick([this] { mnuHelpTechPaper_Click(); });
    mnuFrmAbout->OnClick([] { ShowForm("frmAbout"); });
}

// Four entries are hidden and disabled. The ten switch entries below all start with their check
// marks cleared.
void frmMain::InitializeMenus() {
    // Hidden entries: nothing in the program shows them.
    for (vb::VbMenu* hidden :
         {mnuFileSaveImagesAll, mnuOpenGraphsConvergence, mnuAutoVcurve, mnuWizardMonitorFocus}) {
        hidden->SetVisible(false);
        hidden->SetEnabled(false);
    }
    for (vb::VbMenu* item :
         {mnuFileSaveImagesAutofocus, mnuFileSaveImagesVCurve, mnuSetOnTop, mnuSetNightVision,
          mnuLoadTelescopeAtStart, mnuShowFocusPlot, mnuShowFocusHistogram, mnuShowLogAtStart,
          mnuSHowTempLogAtStart, mnuDisableWindowArrangement})
        item->SetChecked(false);
    mnuRestoreWindowsPositions->SetEnabled(true);
}

// Exit passes through gates in order. An automation client blocks it silently. The operator must
// answer 1 to the question. A running operation refuses it. Only after all three does the System
// get saved if changed, night vision turned off, and the shut-down run.
void frmMain::mnuAppExit_Click() {
    if (ClientIsUsingKestrava()) return;
    int16_t answer = 0;
    AskYesNo("Exit Kestrava?", answer);
    if (answer != 1) return;
    // While an operation runs the exit is refused, and nothing of the shut-down is done.
    if (IsActionInProgress()) {
        RefuseCloseWhileRunning();
        return;
    }
    SaveIfChanged();
    if (boolNightVision) NightVisionOff();
    UnloadKestrava();
}

// Shows both graph windows, pausing after each so that it paints before the next one opens.
void frmMain::mnuOpenAll_Click() {
    ShowForm("frmFocusPlot");
    PauseWithDoEvents();
    ShowForm("frmFocusHistogram");
    PauseWithDoEvents();
}

void frmMain::mnufrmNotes_Click() {
    // The editor learns its file from the text box's tag: notes.txt in the data folder, set before
    // the window is shown.
    frmNotepad& editor = vb::Form<frmNotepad>();
    editor.Text1->SetTag(JoinPath(strDataFolder, "notes.txt"));
    editor.Show();
}

// The Profile button stays disabled while the profile window is shown from the menu.
void frmMain::mnufrmProfile_Click() {
    cmdProfile->SetEnabled(false);
    ShowForm("frmProfile");
}

// The V-curve button is disabled when its window is shown. The button itself also runs this
// handler.
void frmMain::mnufrmVcurve_Click() {
    cmdVCurve->SetEnabled(false);
    ShowForm("frmVCurve");
}

void frmMain::cmdVCurve_Click() {
    mnufrmVcurve_Click();
}

void frmMain::mnuTempLog_Click() {
    // Without a temperature reading nothing happens. A loaded log window toggles its visibility;
    // an unloaded one is shown. Either way boolTempLogScheduled is set.
    if (!boolTemperatureAvailable) return;
    vb::VbForm* tempLog = vb::Forms::Find("frmTempLog");
    if (!tempLog) return;
    if (tempLog->IsLoaded()) {
        tempLog->SetVisible(!tempLog->Visible());
    } else {
        tempLog->Show();
        tempLog->SetVisible(true);
    }
    boolTempLogScheduled = true;
}

void frmMain::mnuTempComp_Click() {
    // While autofocus images are being saved, both save-image switches are cleared, with a pop-up,
    // before the wizard opens. The VCurve switch alone does not trigger this.
    if (mnuFileSaveImagesAutofocus->Checked()) {
        Services().ShowPopupMessage("Turning save images", Services().MessageDisplayTime());
        mnuFileSaveImagesAutofocus->SetChecked(false);
        mnuFileSaveImagesVCurve->SetChecked(false);
    }
    ShowForm("frmTempCompWizard");
}

// Unlike FlipSwitch, "AutoFocusOnTop" is saved as "1" or "0". AutoFocusOnTop then applies the
// saved value to the window.
void frmMain::mnuSetOnTop_Click() {
    const bool on = !mnuSetOnTop->Checked();
    Services().SaveProfileValue("AutoFocusOnTop", on ? "1" : "0");
    mnuSetOnTop->SetChecked(on);
    AutoFocusOnTop();
}

// The flag, the window colours and the check mark switch together, so the menu always shows the
// current night-vision state.
void frmMain::mnuSetNightVision_Click() {
    if (boolNightVision) {
        boolNightVision = false;
        NightVisionOff();
        mnuSetNightVision->SetChecked(false);
    } else {
        boolNightVision = true;
        NightVisionOn();
        mnuSetNightVision->SetChecked(true);
    }
}

void frmMain::mnuFrmHelp_Click() {
    // Six places are tried: the spaced name first in the program's folder, Documents and Docs,
    // then the underscored name in the same three.
    if (OpenFirstFound({"/Kestrava Help.chm", "/Documents/Kestrava Help.chm",
                        "/Docs/Kestrava Help.chm", "/Kestrava_Help.chm",
                        "/Documents/Kestrava_Help.chm", "/Docs/Kestrava_Help.chm"}))
        return;
    Services().ShowPopupMessage("Could not open Help file!", kDocumentMessageSeconds);
    Services().AddToLog("Could not open Help file!");
}

void frmMain::mnuHelpTechPaper_Click() {
    if (OpenFirstFound({"/NDR Paper.mht", "/Documents/NDR Paper.mht", "/Docs/NDR Paper.mht"}))
        return;
    // The pop-up and the log entry both report the missing paper, each in its own wording.
    Services().ShowPopupMessage("Could not open Technical Paper file!", kDocumentMessageSeconds);
    Services().AddToLog("Could not find Technical Paper file!");
}
