#include "common/modLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/Desktop.h"

QString strLogText;
QString strLogFileName;
QString strLogPath;
bool boolLogPathOK = false;
bool boolLogFileOpen = false;
bool boolAcpConsole = false;
std::shared_ptr<ascom::IAcpUtil> objAcpUtil;

QString strTempLogText;
QString strTempLogFileName;
bool boolTempLogFileOpen = false;

namespace {
std::unique_ptr<QFile> objLogFile;
std::unique_ptr<QFile> objTempLogFile;

constexpr const char* kCrLf = "\r\n";
constexpr double kLogPathMessageSeconds = 5;

QString TimeText() {
    return vb::Clock::Instance().Now().toString("HH:mm:ss");
}
QString StampText() {
    return vb::Clock::Instance().Now().toString("yyyyMMdd_HHmmss");
}

// Opens a log file for writing at its end, creating it when missing; nullptr when it cannot be
// made. A file of the same name (a folder chosen again within its second) keeps its lines.
std::unique_ptr<QFile> CreateLogFile(const QString& path) {
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append)) return nullptr;
    return f;
}

bool WriteLine(QFile* file, const QString& line) {
    if (!file || !file->isOpen()) return false;
    const QByteArray bytes = (line + kCrLf).toLocal8Bit();
    return file->write(bytes) == bytes.size() && file->flush();
}

// Shows the end of a log text in a window's text box, the caret after the newest entry.
void ShowTail(vb::VbForm* window, const char* boxName, const QString& text) {
    auto* box = vb::FindControl<vb::VbMultiLineTextBox>(window, boxName);
    if (!box) return;
    const QString tail = text.right(kLogWindowChars);
    box->SetText(tail);
    box->SetSelStart(static_cast<int>(tail.size()));
    box->horizontalScrollBar()->setValue(0);  // the lines, times first, from their start
}

QString CleanFolder(const QString& folder) {
    return QDir::cleanPath(QFileInfo(ToPosixPath(folder)).absoluteFilePath());
}

bool LogFileOpenIn(const QString& folder) {
    return objLogFile && objLogFile->isOpen() &&
           QDir::cleanPath(QFileInfo(objLogFile->fileName()).absolutePath()) == CleanFolder(folder);
}

// Whether a window whose title holds part (any letter case) is open: from the foreground
// window (the top one when there is none) down the window order, letting messages run
// before each test.
bool WindowTitleContains(const QString& part) {
    win::HWND h = win::GetForegroundWindow();
    if (h == 0) h = win::GetTopWindow(0);
    for (; h != 0; h = win::GetWindow(h, win::GW_HWNDNEXT)) {
        Services().Pump();
        if (QString::fromStdString(win::GetWindowText(h)).contains(part, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void EchoToConsole(const QString& text) {
    try {
        if (!objAcpUtil) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
        objAcpUtil->Console().PrintLine(("   " + text).toStdString());
    } catch (const vb::VbError& e) {
        boolAcpConsole = false;
        objAcpUtil.reset();
        AddToLog("ACP console echo switched off: " + QString::fromStdString(e.Description()));
    }
}
}  // namespace

void AddToLog(const QString& text) {
    if (lngMainUnloadMode != kMainRunsNormally) return;
    const QString line = TimeText() + "   " + text;
    strLogText += kCrLf + line;
    WriteLine(objLogFile.get(), line);  // a file that fails loses only this copy
    vb::VbForm* window = vb::Forms::Find("frmLog");
    if (window && window->IsLoaded()) ShowTail(window, "txtLog", strLogText);
    if (boolAcpConsole) EchoToConsole(text);
}

void OpenLogFile(const QString& folder) {
    if (!folder.isEmpty()) {
        if (boolLogPathOK && !strLogPath.isEmpty() &&
            CleanFolder(folder) == CleanFolder(strLogPath) && LogFileOpenIn(folder)) {
            boolLogPathOK = boolLogFileOpen = true;
            return;
        }
        const QString name = JoinPath(folder, StampText() + ".log");
        // A new file in the same second has the open file's name: that one goes on, rather
        // than being emptied.
        if (objLogFile && objLogFile->isOpen() &&
            QFileInfo(objLogFile->fileName()).absoluteFilePath() ==
                QFileInfo(name).absoluteFilePath()) {
            strLogFileName = name;
            boolLogPathOK = boolLogFileOpen = true;
            return;
        }
        strLogFileName = name;
        if (!FolderIsWritable(folder) && !CreateFolderPath(folder))
            Services().AddToLog("Could not create log directory: " + folder);
        if (auto file = CreateLogFile(strLogFileName)) {
            objLogFile = std::move(file);
            boolLogPathOK = boolLogFileOpen = true;
            return;
        }
    }
    Services().ShowPopupMessage("Error in Log path!" + QString(kCrLf) + folder,
                                kLogPathMessageSeconds);
    strLogFileName.clear();
    boolLogPathOK = boolLogFileOpen = false;
}

void InitAcpLogging() {
    const bool windowFound = WindowTitleContains("ACP");
    boolAcpConsole = false;
    const double useAcpLog = vb::Val(Services().GetProfileValue("UseACPlog", "0").toStdString());
    if (!windowFound || useAcpLog != 1) return;
    objAcpUtil = vb::CreateObject<ascom::IAcpUtil>(ascom::kAcpUtilProgId);
    if (objAcpUtil->ScriptActive())
        boolAcpConsole = true;
    else
        objAcpUtil.reset();
}

void AddToTempLog(QString& text) {
    const QString t = TimeText();
    if (text.isEmpty()) {
        text = "Log Cleared";
        strTempLogText.clear();
    }
    const QString entry = t + "   " + text;
    strTempLogText =
        strTempLogText.isEmpty() ? entry : strTempLogText.right(kTempLogKeepChars) + kCrLf + entry;
    if (vb::VbForm* window = vb::Forms::Find("frmTempLog")) {
        window->EnsureLoaded();  // asking whether it is visible loads it, hidden
        if (window->Visible()) ShowTail(window, "txtTempLog", strTempLogText);
    }
    if (strTempLogFileName.isEmpty()) {
        boolTempLogFileOpen = false;
        OpenTempLogFile(strLogPath);
    }
    const QString line = t + "  " + text;
    if (!WriteLine(objTempLogFile.get(), line)) {
        boolTempLogFileOpen = false;
        OpenTempLogFile(strLogPath);
        WriteLine(objTempLogFile.get(), line);  // the line that made the file appear goes into it
    }
    text.clear();
}

void OpenTempLogFile(const QString& folder) {
    if (boolTempLogFileOpen) return;
    if (folder.isEmpty()) {
        strTempLogFileName.clear();
        boolTempLogFileOpen = false;
        return;
    }
    strTempLogFileName = JoinPath(folder, "Temp" + StampText() + ".log");
    if (boolTemperatureAvailable) {
        auto file = CreateLogFile(strTempLogFileName);
        if (!file) {
            strTempLogFileName.clear();
            boolTempLogFileOpen = false;
            return;
        }
        objTempLogFile = std::move(file);
    }
    boolTempLogFileOpen = true;
}

void ReleaseLogFiles() {
    objLogFile.reset();
    objTempLogFile.reset();
}

void ResetLogModule() {
    ReleaseLogFiles();
    strLogText.clear();
    strLogFileName.clear();
    strLogPath.clear();
    boolLogPathOK = boolLogFileOpen = boolAcpConsole = false;
    objAcpUtil.reset();
    strTempLogText.clear();
    strTempLogFileName.clear();
    boolTempLogFileOpen = false;
}
