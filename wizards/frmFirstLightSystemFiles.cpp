// The First Light wizard's System files (the list of step 2, the MySystem warning and its
// Save, the fresh MySystem.ini of the run) and the other windows' controls, which it holds
// disabled from step 3 to its end.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "wizards/frmFirstLight.h"

namespace {

// The fresh MySystem.ini is made under this name beside it, and renamed over it once sound.
constexpr const char* kFreshMySystemFileName = "MySystem.ini.fresh";

// The hourglass for a scope.
class Hourglass {
  public:
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

// Next and Back off for a scope, on again at its end however it ends.
class NextAndBackHeld {
  public:
    explicit NextAndBackHeld(frmFirstLight& w) : w_(w) {
        w_.cmdNext->SetEnabled(false);
        w_.cmdBack->SetEnabled(false);
    }
    ~NextAndBackHeld() {
        w_.cmdNext->SetEnabled(true);
        w_.cmdBack->SetEnabled(true);
    }
    NextAndBackHeld(const NextAndBackHeld&) = delete;
    NextAndBackHeld& operator=(const NextAndBackHeld&) = delete;

  private:
    frmFirstLight& w_;
};

void ShowByName(const char* name) {
    if (vb::VbForm* window = vb::Forms::Find(name)) window->Show();
}

// Asking an unloaded window whether it is visible loads it, hidden.
bool VisibleLoading(const char* name) {
    vb::VbForm* window = vb::Forms::Find(name);
    if (!window) return false;
    window->EnsureLoaded();
    return window->Visible();
}

bool SameFile(const QString& a, const QString& b) {
    return QDir::cleanPath(QFileInfo(ToPosixPath(a)).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(ToPosixPath(b)).absoluteFilePath());
}

// The active System's name: its file name up to the last ".".
QString ActiveSystemName() {
    const qsizetype dot = strSystemFileName.lastIndexOf('.');
    return dot < 0 ? strSystemFileName : strSystemFileName.left(dot);
}

void StoreActiveSystem() {
    Services().SaveProfileValue("System Name", strSystemFileName);
    Services().SaveProfileValue("System Path", strSystemPath);
}

[[noreturn]] void RaiseTemplateProblem(const QString& problem) {
    throw vb::VbError(
        vb::kErrPathFileAccess, "CreateMySystem",
        ("The System file template " + JoinPath(strDataFolder, kDefaultSystemFileName) + " " +
         problem + "; MySystem.ini is unchanged")
            .toStdString());
}

}  // namespace

// ---- The list of step 2 ----

void frmFirstLight::ListSystemFiles() {
    lstSystemNames->Clear();
    const Hourglass hourglass;
    const NextAndBackHeld held(*this);
    const SystemFileNames list = ListSystemFileNames(strSystemPath, strSystemFileName);
    for (const QString& name : list.names) lstSystemNames->AddItem(name);
    lstSystemNames->SetListIndex(list.activePosition - 1);
    strWizardSystemName = lstSystemNames->Text();
}

void frmFirstLight::lstSystemNames_Click() {
    const QString chosen = lstSystemNames->Text();
    // No entry chosen (an empty folder's list): there is no system to change to.
    if (chosen.isEmpty()) return;
    if (chosen.compare(ActiveSystemName(), Qt::CaseInsensitive) == 0) return;
    try {
        const Hourglass hourglass;
        const NextAndBackHeld held(*this);
        ActivateChosenSystem(chosen);
    } catch (const vb::VbError& e) {
        ReportWizardError(e, "frmFirstLight sub lstSystemNames_Click");
    }
}

void frmFirstLight::ActivateChosenSystem(const QString& chosen) {
    const bool profileOpen = UnloadWindow("frmProfile");
    const bool vcurveOpen = UnloadWindow("frmVCurve");
    strWizardSystemName = chosen;
    strSystemFileName = chosen + ".ini";
    strSystemName = chosen;
    StoreActiveSystem();
    boolSimulationMode =
        strSystemFileName.compare(kSimulatorSystemFileName, Qt::CaseInsensitive) == 0;
    GetSystemData(strSystemPath, strSystemFileName);
    NoteLoadedSystem();
    if (profileOpen) ShowByName("frmProfile");
    if (vcurveOpen) ShowByName("frmVCurve");
}

void frmFirstLight::NoteLoadedSystem() {
    switches.SwitchOffConvergenceIn(strSystemIniFile);
    // The main window now shows what the file holds: nothing waits to be saved into it.
    vb::Form<frmMain>().boolSystemChanged = false;
    startSettings.Note();
}

// ---- The MySystem warning and Save ----

void frmFirstLight::WarningMessage() {
    Text1->SetText(WizardText(WizardScreen::MySystemWarning));
    vb::Beep();
    lngStep = 3;
    cmdBack->SetEnabled(true);
    cmdSave->SetVisible(true);
    BringToFront(*this);
}

void frmFirstLight::cmdSave_Click() {
    try {
        strSystemFileName = kMySystemFileName;
        // Saving onto MySystem.ini itself keeps nothing apart: the warning stays.
        if (SaveSystemFile() == SaveOutcome::SameFile) {
            WarningMessage();
            return;
        }
        step4();
    } catch (const vb::VbError& e) {
        // The copy failed: the active system is unchanged and the warning stays.
        ReportWizardError(e, "frmFirstLight sub cmdSave");
        WarningMessage();
    }
}

frmFirstLight::SaveOutcome frmFirstLight::SaveSystemFile() {
    const bool profileVisible = VisibleLoading("frmProfile");
    const bool vcurveVisible = VisibleLoading("frmVCurve");
    int32_t filterIndex = 0;
    const QString filter = QString("System Data (*.ini)") + QChar(0) + "*.ini" + QChar(0);
    const QString chosen =
        ShowSaveFileDialog("Save System As", strSystemPath, "ini", filter, filterIndex, this);
    if (chosen.isEmpty()) return SaveOutcome::NotSaved;
    const QString source = strSystemPath + strSystemFileName;
    if (SameFile(chosen, source)) return SaveOutcome::SameFile;

    const bool profileClosed = UnloadWindow("frmProfile", true);
    const bool vcurveClosed = UnloadWindow("frmVCurve", true);
    struct ShowAgain {
        bool profile, vcurve;
        ~ShowAgain() {
            if (profile) ShowByName("frmProfile");
            if (vcurve) ShowByName("frmVCurve");
        }
    } showAgain{profileClosed && profileVisible, vcurveClosed && vcurveVisible};

    if (FileExists(chosen)) {
        int16_t answer = 0;
        AskYesNo("File exists - overwrite file?", answer);
        if (answer != 1) return SaveOutcome::NotSaved;
    }
    const QString sourceFile = strSystemIniFile;
    FileSaveAs(source, chosen);
    PauseWithDoEvents();
    SetNewSystem(chosen);
    switches.CopyMade(sourceFile, strSystemIniFile);
    startSettings.Note();
    return SaveOutcome::Saved;
}

void frmFirstLight::SetNewSystem(const QString& path) {
    const QString posix = ToPosixPath(path);
    strSystemPath = GetPathFolder(posix);
    strSystemFileName = GetPathFileName(posix);
    strWizardSystemName = GetBaseFileName(strSystemFileName);
    strSystemName = strWizardSystemName;
    vb::Form<frmMain>().txtSystemName->SetText(strWizardSystemName);
    StoreActiveSystem();
    GetSystemData(strSystemPath, strSystemFileName);
}

// ---- The fresh MySystem.ini of the run ----

void frmFirstLight::CreateMySystem() {
    try {
        strSystemFileName = kMySystemFileName;
        const QString target = strSystemPath + kMySystemFileName;
        const QString fresh = strSystemPath + kFreshMySystemFileName;
        // The fresh copy is made beside the old file, which is replaced only by a sound copy:
        // a template that cannot be used loses none of the user's records.
        QFile::remove(fresh);
        EnsureSystemFile(strSystemPath, kFreshMySystemFileName);
        if (!FileExists(fresh)) RaiseTemplateProblem("could not be copied");
        const QString problem = SystemFileProblem(fresh);
        if (!problem.isEmpty()) {
            QFile::remove(fresh);
            RaiseTemplateProblem("cannot be used: " + problem);
        }
        if (std::rename(QFile::encodeName(fresh).constData(),
                        QFile::encodeName(target).constData()) != 0) {
            QFile::remove(fresh);
            vb::RaiseRuntimeError(vb::kErrPathFileAccess);
        }
        switches.Forget(target);
        StoreActiveSystem();
        strWizardSystemName = GetBaseFileName(strSystemFileName);
        strSystemName = strWizardSystemName;
        GetSystemData(strSystemPath, strSystemFileName);
        vb::Form<frmMain>().txtSystemName->SetText(strWizardSystemName);
        switches.SwitchOffConvergenceIn(strSystemIniFile);
    } catch (const vb::VbError& e) {
        const QString text =
            QString::fromStdString(vb::ErrorReportText(e, "frmFirstLightWizard sub CreatMySystem"));
        strErrorMessage = text;
        vb::MsgBox(text, vb::vbOKOnly);
        Services().AddToLog(text);
    }
}

// ---- The other windows' controls ----

namespace {
// The controls the wizard holds disabled: text boxes, check boxes, option buttons and
// command buttons.
std::vector<QWidget*> InputControls(vb::VbForm& window) {
    std::vector<QWidget*> controls;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (qobject_cast<vb::VbTextBox*>(w) || qobject_cast<vb::VbMultiLineTextBox*>(w) ||
            qobject_cast<vb::VbCheckBox*>(w) || qobject_cast<vb::VbOptionButton*>(w) ||
            qobject_cast<vb::VbCommandButton*>(w))
            controls.push_back(w);
    }
    return controls;
}
}  // namespace

bool frmFirstLight::UnloadWindow(const char* name, bool pause) {
    if (!vb::Forms::IsLoaded(name)) return false;
    vb::Forms::Find(name)->Unload();
    controlStates.erase(name);
    if (pause) PauseWithDoEvents();
    return true;
}

void frmFirstLight::DeActivateAllButtons(vb::VbForm& window) {
    window.EnsureLoaded();
    std::map<QWidget*, bool>& states = controlStates[window.Name()];
    for (QWidget* control : InputControls(window)) {
        states.try_emplace(control, control->isEnabled());
        control->setEnabled(false);
    }
}

void frmFirstLight::ReActivateAllButtons(vb::VbForm& window) {
    const auto it = controlStates.find(window.Name());
    if (it == controlStates.end()) return;
    if (window.IsLoaded())
        for (const auto& [control, enabled] : it->second) control->setEnabled(enabled);
    controlStates.erase(it);
}
