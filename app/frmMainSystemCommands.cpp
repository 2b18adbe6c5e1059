// The main window's System-file commands: choosing another System file, Save As, Backup,
// Edit, Print and Delete, and the two image-saving switches.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include "app/frmMain.h"
#include "app/frmNotepad.h"
#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"

namespace {
QString Filter(std::initializer_list<const char*> parts) {
    QString filter;
    // Each part, the last included, is followed by a NUL, with descriptions and patterns in turn.
    // For example, {"System Data (*.ini)", "*.ini"} gives "System Data (*.ini)\0*.ini\0".
    for (const char* p : parts) filter += QString(p) + QChar(0);
    return filter;
}
const QString& SystemFilter() {
    // Built once, on first use, and kept for the program's life as a function-local static.
    static const QString f = Filter({"System Data (*.ini)", "*.ini"});
    return f;
}

QString OpenDialog(const char* title, const QString& filter, const char* extension) {
    // Every dialog opens in strSystemPath. The filter index the dialog returns is dropped.
    int32_t index = 0;
    return ShowOpenFileDialog(title, strSystemPath, extension, filter, index);
}
QString SaveDialog(const char* title, const QString& filter, const char* extension) {
    int32_t index = 0;
    return ShowSaveFileDialog(title, strSystemPath, extension, filter, index);
}

void Message(const QString& text) {
    vb::MsgBox(text, vb::vbOKOnly);
}

bool AskedYes(const QString& question) {
    int16_t answer = 0;
    AskYesNo(question, answer);
    // Only an answer of 1 counts as yes. The answer starts at 0, so if AskYesNo leaves it unset,
    // the result is no.
    return answer == 1;
}

QString ActiveSystemFile() {
    // The folder and the name are joined with nothing between them.
    return strSystemPath + strSystemFileName;
}

bool SamePath(const QString& a, const QString& b) {
    // Both paths go through ToPosixPath, are made absolute and are cleaned, so "dir/./a.ini" and
    // "dir/a.ini" compare equal. The comparison is case-sensitive.
    return QDir::cleanPath(QFileInfo(ToPosixPath(a)).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(ToPosixPath(b)).absoluteFilePath());
}

// The System Profile and V-curve windows show data of the active System file: they close
// while it changes and come back when they were on the screen.
struct SystemWindows {
    bool profileVisible = false, vcurveVisible = false;
    // Set by Close only for a window that was loaded. ShowAgain also needs the visible flag, so a
    // loaded but hidden window stays closed.
    bool profileClosed = false, vcurveClosed = false;

    void Note() {
        profileVisible = Visible("frmProfile");
        vcurveVisible = Visible("frmVCurve");
    }
    void Close(bool pause = false) {
        profileClosed = CloseIfLoaded("frmProfile", pause);
        vcurveClosed = CloseIfLoaded("frmVCurve", pause);
    }
    void ShowAgain() const {
        if (profileClosed && profileVisible) Show("frmProfile");
        if (vcurveClosed && vcurveVisible) Show("frmVCurve");
    }
    static bool Visible(const char* name) {
        vb::VbForm* f = vb::Forms::Find(name);
        return f && f->IsLoaded() && f->Visible();
    }
    static bool CloseIfLoaded(const char* name, bool pause) {
        vb::VbForm* f = vb::Forms::Find(name);
        if (!f || !f->IsLoaded()) return false;
        f->Unload();
        // With pause set, events are processed after each unload before the next step goes on.
        if (pause) PauseWithDoEvents();
        return true;
    }
    static void Show(const char* name) {
        if (vb::VbForm* f = vb::Forms::Find(name)) f->Show();
    }
};

// The hourglass for the length of a command.
class BusyPointer {
  public:
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// Makes the settled path and name the active System and loads it.
void ActivateSystem(frmMain& f) {
    // The choice is stored as the program setting before the data are read, so the stored setting
    // names the new System even if GetSystemData throws.
    Services().SaveProfileValue("System Name", strSystemFileName);
    Services().SaveProfileValue("System Path", strSystemPath);
    strSystemName = GetBaseFileName(strSystemFileName);
    f.ShowSystemName();
    GetSystemData(strSystemPath, strSystemFileName);
}

void SplitSystemPath(const QString& fullPath) {
    strSystemPath = GetPathFolder(fullPath);
    strSystemFileName = GetPathFileName(fullPath);
}
}  // namespace

void frmMain::ShowSystemName() {
    txtSystemName->SetText(strSystemName);
    SetCaption(QString::fromStdString(vb::AppTitle()) + "   " + strSystemName);
}

// Logs and pops up the refusal, then returns true so the command ends before it changes anything.
bool frmMain::RefusedWhileRunning() {
    if (!IsActionInProgress()) return false;
    Services().AddToLog("Command is still running");
    Services().ShowPopupMessage("Command is still running", Services().MessageDisplayTime());
    return true;
}

void frmMain::SaveIfChanged() {
    if (boolSystemChanged) SaveSystemData(strSystemPath, strSystemFileName);
}

void frmMain::SetNewSystem(const QString& fullPath) {
    // Does what SplitSystemPath followed by ActivateSystem does, with the name shown a second
    // time.
    SplitSystemPath(fullPath);
    strSystemName = GetBaseFileName(strSystemFileName);
    ShowSystemName();
    Services().SaveProfileValue("System Name", strSystemFileName);
    Services().SaveProfileValue("System Path", strSystemPath);
    ShowSystemName();
    GetSystemData(strSystemPath, strSystemFileName);
}

void frmMain::OpenSystemFile() {
    if (RefusedWhileRunning()) return;
    // Its destructor runs on every way out, including the early return and the catch, so the
    // pointer always comes back.
    const BusyPointer hourglass;
    try {
        // Unsaved changes to the current System are written before another file can replace it.
        SaveIfChanged();
        SystemWindows windows;
        windows.Note();
        windows.Close();
        const QString chosen = OpenDialog("System", SystemFilter(), "ini");
        // A cancelled dialog ends the command here, and the closed windows stay closed.
        if (chosen.isEmpty()) return;
        SplitSystemPath(chosen);
        // A chosen name that does not exist yet is created through EnsureSystemFile, which is why
        // New runs this same command.
        if (!FileExists(chosen)) EnsureSystemFile(strSystemPath, strSystemFileName);
        ActivateSystem(*this);
        windows.ShowAgain();
    } catch (const vb::VbError&) {
        // the command ends; the pointer comes back
    }
}

void frmMain::mnuFileOpen_Click() {
    OpenSystemFile();
}

void frmMain::mnuFileSystemNew_Click() {
    OpenSystemFile();
}

void frmMain::mnuFileSaveAs_Click() {
    if (RefusedWhileRunning()) return;
    SaveIfChanged();
    SystemWindows windows;
    windows.Note();
    const QString chosen = SaveDialog("Save System As", SystemFilter(), "ini");
    if (chosen.isEmpty()) return;
    // The windows close only once a name has been chosen, with a pause after each unload.
    windows.Close(true);
    // Saving onto the active file itself is a save: there is nothing to copy.
    if (SamePath(chosen, ActiveSystemFile())) {
        SaveSystemData(strSystemPath, strSystemFileName);
    } else if (!FileExists(chosen) || AskedYes("File exists - overwrite file?")) {
        FileSaveAs(ActiveSystemFile(), chosen);
        PauseWithDoEvents();
        SetNewSystem(chosen);
    }
    windows.ShowAgain();
}

namespace {
// A backup takes the chosen name with its last three characters replaced by "bak".
QString BackupFileName(const QString& chosen) {
    // For example, "C:/x/rig.ini" gives "C:/x/rig.bak".
    return chosen.left(chosen.size() - 3) + "bak";
}
}  // namespace

void frmMain::mnuFileSystemBackup_Click() {
    try {
        SaveIfChanged();
        const QString chosen =
            SaveDialog("Backup a Data Set",
                       Filter({"System Data (*.ini)", "*.ini", "All Files (*.*)", "*.*"}), "bak");
        if (chosen.isEmpty()) return;
        const QString backup = BackupFileName(chosen);
        // A backup with the active System's base name is first saved from memory, after a reload
        // of a loaded profile window, so the copy holds the current data.
        if (GetBaseFileName(backup) == strSystemName) {
            if (vb::VbForm* profile = vb::Forms::Find("frmProfile");
                profile && profile->IsLoaded()) {
                profile->Unload();
                PauseWithDoEvents();
                profile->Show();
            }
            PauseWithDoEvents();
            SaveSystemData(strSystemPath, strSystemFileName);
            PauseWithDoEvents();
        }
        // Declining the overwrite ends the command without a message.
        if (FileExists(backup) && !AskedYes("File exists - overwrite file?")) return;
        FileSaveAs(ActiveSystemFile(), backup);
        PauseWithDoEvents();
    } catch (const vb::VbError&) {
        Message("Could not backup file" + QString(vb::kCrLf) + ActiveSystemFile());
    }
}

void frmMain::mnuFileSystemEdit_Click() {
    SystemWindows windows;
    windows.Close();
    SaveIfChanged();
    const QString chosen = OpenDialog("Edit a Data Set", SystemFilter(), "ini");
    if (!FileExists(chosen)) {
        Message("File does not exist");
        return;
    }
    frmNotepad& editor = vb::Form<frmNotepad>();
    if (SamePath(chosen, ActiveSystemFile())) {
        // The editor rewrites the active System: not under a running operation.
        if (RefusedWhileRunning()) return;
        if (!AskedYes("Edit current active System?")) return;
        SaveSystemData(strSystemPath, strSystemFileName);
        PauseWithDoEvents();
    } else {
        editor.GetFileText(chosen);
    }
    // The chosen path travels to the editor in the text box's tag.
    editor.Text1->SetTag(chosen);
    editor.Show();
}

void frmMain::mnuFileSystemPrint_Click() {
    if (!FileExists(ActiveSystemFile())) {
        Message("Please save file");
        return;
    }
    Message(PrintFile(ActiveSystemFile(), strSystemPath) ? "File print successful"
                                                         : "File print failed!");
}

void frmMain::mnuSystemDelete_Click() {
    if (RefusedWhileRunning()) return;
    QString chosen;
    try {
        SaveIfChanged();
        chosen = OpenDialog("Delete System File",
                            Filter({"System Data (*.ini)", "*.ini", "Backup System Data (*.bak)",
                                    "*.bak", "All Files (*.*)", "*.*"}),
                            "ini");
        if (chosen.isEmpty()) return;
        if (!FileExists(chosen)) {
            Message("File does not exist");
            return;
        }
        const QString name = GetBaseFileName(chosen);
        // Compared by base name only. A file of that name in another folder, or a .bak of the
        // active System, is refused as well.
        if (name == strSystemName) {
            Message("Can not delete, system file is in use!");
            return;
        }
        if (AskedYes("Delete system: " + name + "?")) FileDelete(chosen);
    } catch (const vb::VbError&) {
        Message("Could not delete file" + QString(vb::kCrLf) + chosen);
    }
}

namespace {
void SwitchImageSaving(vb::VbMenu* item, const char* kind) {
    // A checked item is cleared without asking. An unchecked one is checked only after a yes.
    if (item->Checked()) {
        item->SetChecked(false);
        return;
    }
    if (AskedYes(QString(" This will save all ") + kind + vb::kCrLf + "images to your images path"))
        item->SetChecked(true);
}
}  // namespace

void frmMain::mnuFileSaveImagesAutofocus_Click() {
    SwitchImageSaving(mnuFileSaveImagesAutofocus, "autofocus");
}

void frmMain::mnuFileSaveImagesVCurve_Click() {
    SwitchImageSaving(mnuFileSaveImagesVCurve, "VCurve");
}

void frmMain::CreateNewSystem() {
    if (RefusedWhileRunning()) return;
    SaveIfChanged();
    SystemWindows windows;
    windows.Close();
    const QString chosen = SaveDialog("Create New System", SystemFilter(), "ini");
    if (chosen.isEmpty()) return;
    // An existing file is refused, and the windows closed above stay closed.
    if (FileExists(chosen)) {
        Message("File exits");
        return;
    }
    SplitSystemPath(chosen);
    EnsureSystemFile(strSystemPath, strSystemFileName);
    ActivateSystem(*this);
}
