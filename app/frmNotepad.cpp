#include "app/frmNotepad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Resize.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbError.h"
#include "platform/win/FileSave.h"

namespace {
// Design, twips: the text fills the window below its menu bar.
constexpr double kDesignWidth = 6600, kDesignHeight = 5000;

QString Filter(const char* description, const char* pattern) {
    const QChar nul(0);
    return QString(description) + nul + pattern + nul + "All Files (*.*)" + nul + "*.*" + nul;
}
QString NotesFilter() {
    return Filter("Notes (*.txt)", "*.txt");
}
QString SystemFilter() {
    return Filter("System Data (*.ini)", "*.ini");
}

// The text after the last ".", or the whole text without one.
QString Extension(const QString& path) {
    return path.mid(path.lastIndexOf('.') + 1);
}

QString Normalised(const QString& path) {
    return QDir::cleanPath(QFileInfo(ToPosixPath(path)).absoluteFilePath());
}

// Whether path names the active System file itself.
bool IsActiveSystemFile(const QString& path) {
    return !path.isEmpty() && !strSystemFileName.isEmpty() &&
           Normalised(path) == Normalised(strSystemPath + strSystemFileName);
}

void ShowMessage(const QString& text) {
    vb::MsgBox(text, vb::vbOKOnly);
}

bool AskedYes(const QString& question) {
    int16_t answer = 0;
    AskYesNo(question, answer);
    return answer == 1;
}

// The windows that "New" opened; an unloaded one serves the next "New".
std::vector<frmNotepad*>& FurtherEditors() {
    static std::vector<frmNotepad*> editors;
    return editors;
}

// Closes a loaded window of that name; true when it was loaded.
bool CloseIfLoaded(const char* name) {
    vb::VbForm* f = vb::Forms::Find(name);
    if (!f || !f->IsLoaded()) return false;
    f->Unload();
    return true;
}

void ShowWindow(const char* name) {
    if (vb::VbForm* f = vb::Forms::Find(name)) f->Show();
}
}  // namespace

frmNotepad::frmNotepad() : vb::VbForm("frmNotepad") {
    vb::MoveTwips(this, 0, 0, kDesignWidth, kDesignHeight);  // the menu bar adds to it
    mnuFile = new vb::VbMenu(this, "mnuFile", "&File");
    mnuFileNew = new vb::VbMenu(this, "mnuFileNew", "&New", mnuFile);
    mnuFileOpen = new vb::VbMenu(this, "mnuFileOpen", "&Open...", mnuFile);
    mnuFilePrint = new vb::VbMenu(this, "mnuFilePrint", "Print", mnuFile);
    mnuFileSave = new vb::VbMenu(this, "mnuFileSave", "Save...", mnuFile);
    mnuFileSaveAs = new vb::VbMenu(this, "mnuFileSaveAs", "Save As...", mnuFile);
    mnuExit = new vb::VbMenu(this, "mnuExit", "&Exit", mnuFile);
    mnuSet = new vb::VbMenu(this, "mnuSet", "Set");
    mnuSetOnTop = new vb::VbMenu(this, "mnuSetOnTop", "On Top", mnuSet);

    Text1 = new vb::VbMultiLineTextBox(this, "Text1");
    vb::MoveTwips(Text1, 0, 0, kDesignWidth, kDesignHeight);

    Text1->OnChange([this] { boolTextChanged = true; });
    mnuFileNew->OnClick([this] { mnuFileNew_Click(); });
    mnuFileOpen->OnClick([this] { mnuFileOpen_Click(); });
    mnuFilePrint->OnClick([this] { mnuFilePrint_Click(); });
    mnuFileSave->OnClick([this] { mnuFileSave_Click(); });
    mnuFileSaveAs->OnClick([this] { mnuFileSaveAs_Click(); });
    mnuExit->OnClick([this] { mnuExit_Click(); });
    mnuSetOnTop->OnClick([this] { mnuSetOnTop_Click(); });
}

void frmNotepad::InitializeComponent() {
    setWindowTitle("Edit File");
    Text1->SetText("");
    Text1->SetTag("");
    mnuSetOnTop->SetChecked(false);
    SetFormOnTop(*this, false);
    strEditFilePath.clear();
    boolProfileWasClosed = false;
    boolVCurveWasClosed = false;
    readFrom_ = FileStamp{};
    readFailed_ = false;
}

void frmNotepad::Form_Load() {
    boolTextChanged = false;
    ResizeForm(*this);
    if (boolAutoFocusOnTop) {
        SetFormOnTop(*this);
        mnuSetOnTop->SetChecked(true);
    }
}

void frmNotepad::Form_Activate() {
    strEditFilePath = Text1->Tag();
    // Unsaved edits of the file shown are kept; the file is read again when nothing was
    // changed or when the window now names another file. When the file itself changed on
    // disk (the program's own System writes included), the user decides: reload and lose
    // the edits, or keep them (and not be asked again for this change).
    if (askingToReload_) return;  // the question's box gives the activation back
    if (boolTextChanged) {
        const FileStamp now = Stamp(Text1->Tag());
        if (now == readFrom_) return;
        if (now.path == readFrom_.path) {
            askingToReload_ = true;
            const bool reload = AskedYes(kChangedOnDiskQuestion);
            askingToReload_ = false;
            if (!reload) {
                readFrom_ = now;
                return;
            }
        }
    }
    GetFileText(Text1->Tag());
}

void frmNotepad::Form_Resize() {
    if (isMinimized()) return;
    if (Height() < kMinHeight || Width() < kMinWidth)
        Move(Left(), Top(), std::max(Width(), kMinWidth), std::max(Height(), kMinHeight));
    ResizeForm(*this);
}

void frmNotepad::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    if (boolTextChanged) {
        if (!AskedYes("Save file?")) return;  // closes unsaved; the other windows stay closed
        // A save that failed keeps the window and its text.
        if (!SaveFileData()) {
            cancel = 1;
            return;
        }
    }
    ShowSystemWindowsAgain();
    vb::Form<frmMain>().AutoFocusOnTop();
}

frmNotepad::FileStamp frmNotepad::Stamp(const QString& path) {
    const QFileInfo info(ToPosixPath(path));
    FileStamp s;
    s.path = path;
    // Present at all: a file this user may not read still counts as there.
    s.exists = !path.isEmpty() && info.exists();
    if (s.exists) {
        s.modified = info.lastModified();
        s.size = info.size();
    }
    return s;
}

void frmNotepad::GetFileText(const QString& path) {
    Text1->SetText("");
    readFrom_ = Stamp(path);
    readFailed_ = false;
    if (!readFrom_.exists) return;
    QFile f(ToPosixPath(path));
    if (!f.open(QIODevice::ReadOnly)) {
        readFailed_ = true;
        return;
    }
    Text1->SetText(QString::fromLocal8Bit(f.readAll()));
    boolTextChanged = false;
}

void frmNotepad::CloseSystemWindows() {
    if (CloseIfLoaded("frmProfile")) boolProfileWasClosed = true;
    if (CloseIfLoaded("frmVCurve")) boolVCurveWasClosed = true;
}

void frmNotepad::ShowSystemWindowsAgain() {
    if (boolProfileWasClosed) ShowWindow("frmProfile");
    if (boolVCurveWasClosed) ShowWindow("frmVCurve");
}

void frmNotepad::OpenFile() {
    boolProfileWasClosed = false;
    boolVCurveWasClosed = false;
    try {
        int32_t filterIndex = 0;
        if (Extension(strEditFilePath).compare("TXT", Qt::CaseInsensitive) == 0)
            strEditFilePath = ShowOpenFileDialog("Open a File", strDataFolder, "txt", NotesFilter(),
                                                 filterIndex, this);
        else
            strEditFilePath = ShowOpenFileDialog("Open a File", strSystemPath, "", SystemFilter(),
                                                 filterIndex, this);
        const QString path = strEditFilePath;
        if (path.isEmpty()) return;
        if (!FileExists(path)) {
            ShowMessage("File does not exist");
            return;
        }
        if (IsActiveSystemFile(path)) {
            if (!AskedYes("Edit current active System?")) {
                boolTextChanged = false;
                strEditFilePath = Text1->Tag();
                return;
            }
            // Closing the V-curve or profile window under a running command would pull
            // the window from under it.
            if (IsActionInProgress()) {
                Services().ShowPopupMessage("Command is still running",
                                            Services().MessageDisplayTime());
                boolTextChanged = false;
                strEditFilePath = Text1->Tag();
                return;
            }
            // The file takes the main window's values before it is edited.
            CloseSystemWindows();
            SaveSystemData(strSystemPath, strSystemFileName);
            PauseWithDoEvents();
        }
        Text1->SetTag(path);
        GetFileText(path);
        boolTextChanged = false;
    } catch (const vb::VbError&) {
        ShowMessage("Could not open file" + QString(vb::kCrLf) + strEditFilePath);
    }
}

bool frmNotepad::SaveFileData() {
    if (strEditFilePath.isEmpty()) strEditFilePath = Text1->Tag();
    const QString text = Text1->Text();
    const bool overUnread =
        readFailed_ && Normalised(strEditFilePath) == Normalised(readFrom_.path);
    if ((overUnread && text.isEmpty()) || strEditFilePath.isEmpty() ||
        !win::SaveWholeFile(ToPosixPath(strEditFilePath), text.toLocal8Bit())) {
        ShowMessage("Could not save file" + QString(vb::kCrLf) + strEditFilePath);
        return false;
    }
    boolTextChanged = false;
    if (Normalised(strEditFilePath) == Normalised(readFrom_.path)) {
        readFrom_ = Stamp(readFrom_.path);
        readFailed_ = false;
    }
    // The main window follows the active System file.
    if (IsActiveSystemFile(strEditFilePath)) GetSystemData(strSystemPath, strSystemFileName);
    return true;
}

void frmNotepad::mnuFileNew_Click() {
    frmNotepad* editor = nullptr;
    for (frmNotepad* e : FurtherEditors())
        if (!e->IsLoaded()) editor = e;
    if (!editor) {
        editor = new frmNotepad();  // lives for the process, as every window object
        FurtherEditors().push_back(editor);
    }
    editor->Show();
}

void frmNotepad::mnuFileOpen_Click() {
    if (boolTextChanged) SaveFileData();
    strEditFilePath = Text1->Tag();
    OpenFile();
}

void frmNotepad::mnuFilePrint_Click() {
    if (strEditFilePath.isEmpty()) strEditFilePath = Text1->Tag();
    if (!FileExists(strEditFilePath)) {
        ShowMessage("Please save file");
        return;
    }
    // What is printed is the file on disk.
    const QFileInfo file(ToPosixPath(strEditFilePath));
    ShowMessage(PrintFile(file.fileName(), file.path()) ? "File print successful"
                                                        : "File print failed!");
}

void frmNotepad::mnuFileSave_Click() {
    SaveFileData();  // a failed save keeps the changed flag, so closing still asks
}

void frmNotepad::mnuFileSaveAs_Click() {
    if (strEditFilePath.isEmpty()) strEditFilePath = Text1->Tag();
    const QString filter = Extension(strEditFilePath) == "txt" ? NotesFilter() : SystemFilter();
    int32_t filterIndex = 0;
    strEditFilePath =
        ShowSaveFileDialog("Save As", strSystemPath, "ini", filter, filterIndex, this);
    if (strEditFilePath.isEmpty()) return;
    if (FileExists(strEditFilePath) && !AskedYes("File exists - overwrite file?")) return;
    if (WriteTextFile(ToPosixPath(strEditFilePath), Text1->Text())) PauseWithDoEvents();
}

void frmNotepad::mnuExit_Click() {
    if (boolTextChanged && !AskedYes("Save file?")) return;
    SaveFileData();  // after a failed save, closing asks again
    ShowSystemWindowsAgain();
    Unload();
}

void frmNotepad::mnuSetOnTop_Click() {
    ToggleAlwaysOnTop(*this);
}
