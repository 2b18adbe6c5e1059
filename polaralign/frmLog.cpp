/*
 * Keeps the program's message log in three places at once: the text in memory, the log window and
 * a file that is appended to. AddToLog time-stamps each message and feeds all three. OpenLogFile
 * picks the file once a folder is known, and ResetLog forgets both file and text. The window's
 * size, place and on-top choice are held in stored settings. They are read on load and written
 * back on resize, on unload and from the menu.
 */
#include "polaralign/frmLog.h"

#include <QDir>
#include <QScrollBar>

#include "common/Resize.h"
#include "common/WindowPlacement.h"
#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"

namespace brindlecourt {

QString strLogText;
QString strLogPath;
std::unique_ptr<QFile> objLogFile;

namespace {
// A stored whole number of twips; the default when it is not a number.
double StoredTwips(const SettingKey& key) {
    // A setting that does not read as a number falls back to the key's default text. If that is
    // not a number either, the result is 0.
    double v = 0;
    if (ReadStoredNumber(GetMainSetting(key).trimmed(), v)) return v;
    double fallback = 0;
    ReadStoredNumber(key.defaultValue, fallback);
    return fallback;
}

void StoreTwips(const SettingKey& key, double value) {
    // Rounded half to even before storing, so 1500.5 twips are stored as 1500.
    SaveMainSetting(key.name, static_cast<double>(vb::RoundHalfEven(value)));
}

bool StoredTrue(const SettingKey& key) {
    // A setting that is not a boolean text reads as false instead of raising.
    try {
        return vb::CBoolText(GetRegSetting(key).trimmed().toStdString());
    } catch (const vb::VbError&) {
        return false;
    }
}
}  // namespace

void AddToLog(const QString& text) {
    try {
        const QString t = vb::Clock::Instance().Now().toString("HH:mm:ss");
        strLogText += "\r\n" + t + "   " + text;
        auto& log = vb::Form<frmLog>();
        // The window shows only the last kLogWindowChars characters, while strLogText keeps all of
        // it. The caret goes to the end so the newest line comes into view, and then the view
        // scrolls back to the start of the lines.
        log.txtLog->SetText(strLogText.right(kLogWindowChars));
        log.txtLog->SetSelStart(static_cast<int>(log.txtLog->Text().size()));
        log.ScrollToLineStarts();
        // The file gets the same line with its CR LF after it. It is flushed after each message,
        // so the file is complete up to the last one.
        if (objLogFile && objLogFile->isOpen()) {
            objLogFile->write((t + "   " + text + "\r\n").toLocal8Bit());
            objLogFile->flush();
        }
    } catch (const vb::VbError&) {
        // the log never fails its caller
    }
}

void OpenLogFile(const QString& folder) {
    if (folder.isEmpty()) return;
    try {
        // A folder that cannot be written to is created before any file is opened in it.
        if (!TestFolderWritable(folder)) CreateFolderPath(folder);
        // The folder already in use keeps its open file. Only a different folder starts a new
        // file, named from the current time.
        if (folder != strLogPath) {
            const QString name =
                vb::Clock::Instance().Now().toString("yyyyMMdd_HHmmss") + QStringLiteral(".log");
            auto file = std::make_unique<QFile>(JoinPath(ToPosixPath(folder), name));
            // Two starts within one second share the name: the second adds to the file.
            if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) return;
            objLogFile = std::move(file);
        }
        // Reached only when the folder matches or the new file opened. A failed open returns
        // before this line, so the old file and folder stay and the next call tries again.
        strLogPath = folder;
    } catch (const vb::VbError&) {
        // the log never fails its caller
    }
}

void ResetLog() {
    objLogFile.reset();
    strLogText.clear();
    strLogPath.clear();
}

frmLog::frmLog() : LogWindowBase("OnTop") {
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    mnuFilesClear->OnClick([this] { mnuFilesClear_Click(); });
    mnuSetOnTop->OnClick([this] { mnuSetOnTop_Click(); });
}

void frmLog::ScrollToLineStarts() {
    txtLog->horizontalScrollBar()->setValue(0);
}

void frmLog::showEvent(QShowEvent* event) {
    LogWindowBase::showEvent(event);
    // The text box brings its caret, at the end of the newest line, into view when first
    // shown; the lines are read from their start.
    ScrollToLineStarts();
}

namespace {

bool HasStoredPlace() {
    return !brindlecourt::GetRegSetting(kSectionMain, keys::LogTop.name, "").isEmpty() ||
           !brindlecourt::GetRegSetting(kSectionMain, keys::LogLeft.name, "").isEmpty();
}

}  // namespace

void frmLog::KeepClearOfMainWindow() {
    if (IsLoaded() && !HasStoredPlace()) PlaceClearOfMainWindow(*this);
}

void frmLog::InitializeComponent() {
    setWindowTitle("Log");
    txtLog->SetText("");
    mnuSetOnTop->SetChecked(false);
    SetFormOnTop(*this, false);
}

void frmLog::Form_Load() {
    ResizeForm(*this);
    // Never placed by the user: where it opened, clear of the main window.
    const bool placed = HasStoredPlace();
    // The stored size is applied before the window is placed clear of the main window, so that
    // placing works with the final size.
    const double height = StoredTwips(keys::LogHeight);
    const double width = StoredTwips(keys::LogWidth);
    Move(Left(), Top(), width, height);
    if (!placed) PlaceClearOfMainWindow(*this);  // at its stored size
    // A window the user placed goes to its stored place; otherwise it stays where the placing left
    // it. KeepFormOnScreen gets the last word either way.
    int32_t top = placed ? vb::CLng(StoredTwips(keys::LogTop)) : vb::CLng(Top());
    int32_t left = placed ? vb::CLng(StoredTwips(keys::LogLeft)) : vb::CLng(Left());
    KeepFormOnScreen(*this, top, left);
    mnuSetOnTop->SetChecked(StoredTrue(keys::frmLogOnTop));
    SetLogOnTop();
}

void frmLog::Form_Resize() {
    if (isMinimized() || resizing_) return;
    resizing_ = true;  // the snap back below resizes again
    // A window that is too small grows back to at least kMinWidth by kMinHeight, keeping any side
    // that was already larger.
    if (Height() < kMinHeight || Width() < kMinWidth)
        Move(Left(), Top(), std::max(Width(), kMinWidth), std::max(Height(), kMinHeight));
    ResizeForm(*this);
    // Every resize, the snap back included, stores the size in twips.
    StoreTwips(keys::LogHeight, Height());
    StoreTwips(keys::LogWidth, Width());
    resizing_ = false;
}

void frmLog::Form_Unload(int& cancel) {
    (void)cancel;
    // The place of a minimized window is not saved, so the last normal place survives.
    if (isMinimized()) return;
    SaveWindowPlace();
}

void frmLog::mnuFilesClear_Click() {
    // The menu item adds an empty time-stamped line. The log text and the file keep every earlier
    // line.
    AddToLog("");
}

void frmLog::mnuSetOnTop_Click() {
    // The stored choice is flipped, not the menu check. An unreadable stored value counts as off,
    // so the first click turns it on.
    if (StoredTrue(keys::frmLogOnTop)) {
        SaveRegSetting(keys::frmLogOnTop, "False");
        mnuSetOnTop->SetChecked(false);
    } else {
        SaveRegSetting(keys::frmLogOnTop, "True");
        mnuSetOnTop->SetChecked(true);
    }
    SetLogOnTop();
    SetMainOnTop();
}

}  // namespace brindlecourt
