/*
 * Keeps the program's image-folder paths and the helpers that find, make, test and clean its
 * folders, reads, writes, copies and deletes whole files, and opens the file and folder dialogs.
 * Paths are turned to forward slashes and joined with a single '/'. A folder counts as usable only
 * when a probe file can be written into it and removed again; CreateFolderPath builds a path one
 * level at a time and takes back what it made when the result fails that test. LoadImagePath and
 * LoadLogPath read their folder from the profile, falling back under strDataFolder, and set the
 * shared path and its OK flag.
 */
#include "common/modFile_IO.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/FileSave.h"
#include "platform/win/Shell.h"

// Set elsewhere; the load routines and the dialogs use it as their base folder.
QString strDataFolder;
QString strImagePath;
// The folder images are saved to; empty and boolImagePathOK false when SetImagePath found no
// folder.
QString strImageSavePath;
bool boolImagePathOK = false;

namespace {
// The probe of the folder test: the line it writes, and its name pattern.
constexpr const char* kProbeLine = "This is a test.\r\n";
// QTemporaryFile fills the six X's with a unique text, so probes of two folder tests at once do
// not collide.
constexpr const char* kProbeName = ".kestrava-probe-XXXXXX.tmp";
constexpr double kCreateFolderMessageSeconds = 10;
// Default display time of the log-folder message when the System file has none.
constexpr const char* kDefaultLogPathMessageSeconds = "3";

// The program's own log files: "yyyyMMdd_HHmmss.log" and the same with "Temp" in front.
const QRegularExpression& OwnLogName() {
    // Built once on first use and shared by each call.
    static const QRegularExpression re("^(temp)?\\d{8}_\\d{6}\\.log$",
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The calendar days from the file's creation to today. A file restored or copied keeps an
// older modification time than its creation time; the older of the two counts.
qint64 AgeInDays(const QFileInfo& file, const QDate& today) {
    // Starts from the modification time and takes the creation time instead only when the system
    // reports one and it is older.
    QDateTime created = file.lastModified();
    const QDateTime birth = file.birthTime();
    if (birth.isValid() && birth < created) created = birth;
    // Counts calendar days: a file from 23:59 yesterday is 1 day old at 00:01 today.
    return created.date().daysTo(today);
}

[[noreturn]] void RaiseFileError(const char* source, const std::string& description,
                                 const char* ending) {
    // Raised as a file-procedure error whose text is the cause followed by the ending, e.g.
    // "Permission denied. File not deleted".
    vb::Raise(kErrFileProcedure, source, description + ending);
}

// The platform dialog's filter "desc\0pattern\0..." in the dialog service's form.
QString DialogFilter(const QString& filter) {
    // For example "Images\0*.fit;*.fts\0" becomes "Images (*.fit *.fts)", and an empty filter
    // gives "All Files (*.*)".
    QString f = filter.isEmpty() ? QString("All Files") + QChar(0) + "*.*" + QChar(0) : filter;
    const QStringList parts = f.split(QChar(0), Qt::SkipEmptyParts);
    QStringList entries;
    // Parts are taken in pairs; an odd last description with no pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        const QString suffix = "(" + patterns + ")";
        // A description that already ends with its patterns in brackets is not given them twice.
        entries << (parts[i].endsWith(suffix) ? parts[i] : parts[i] + " " + suffix);
    }
    return entries.join("|");
}

QString WithDefaultExtension(const QString& chosen, const QString& defaultExt) {
    // Nothing is added to a cancelled choice (empty), when no extension is asked for, or when the
    // name already has one: "run" with "fit" gives "run.fit", "run.txt" stays.
    if (chosen.isEmpty() || defaultExt.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + "." + defaultExt;
}
}  // namespace

// ---- Paths ----

QString ToPosixPath(const QString& path) {
    QString p = path;
    return p.replace('\\', '/');
}

QString JoinPath(const QString& folder, const QString& name) {
    QString f = ToPosixPath(folder);
    // Adds '/' only when missing: "C:\data" and "C:/data/" both give "C:/data/name".
    if (!f.endsWith('/')) f += '/';
    return f + name;
}

// ---- Folders ----

QString GetDocumentsFolder() {
    const QString home = QDir::homePath();
    // Tried in this order; the first that exists or can be made, and passes the probe, is used.
    for (const QString& candidate :
         {qEnvironmentVariable("XDG_DOCUMENTS_DIR"),
          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
          JoinPath(home, "Documents")}) {
        if (candidate.isEmpty()) continue;
        // The desktop the program was made for always has a documents folder; a fresh
        // Linux account may not have made its own yet.
        if (!QFileInfo(candidate).exists()) QDir().mkpath(candidate);
        if (FolderIsWritable(candidate)) return candidate;
    }
    // With no writable candidate the program's own folder is used.
    return strAppPath;
}

void SetDefaultDataPaths(const QString& base) {
    // The base folder is made when it fails the probe, then stored as "System Path" together with
    // the image and log folders beneath it.
    if (!FolderIsWritable(base)) CreateFolderPath(base);
    Services().SaveProfileValue("System Path", base);
    for (const auto& [folder, setting] :
         {std::pair{kImagesFolder, "ImagePath"}, std::pair{kLogFilesFolder, "LogPath"}}) {
        const QString p = JoinPath(base, folder);
        // Each subfolder is made when needed; its path is stored even when making it failed.
        if (!FolderIsWritable(p)) CreateFolderPath(p);
        Services().SaveProfileValue(setting, p);
    }
}

void SetDataFolder(const QString& folder) {
    Services().SaveProfileValue("System Path", folder);
    // Also points the image and log settings at folders under the new one.
    SetDefaultDataPaths(folder);
}

void SetImagePath(const QString& folder) {
    // A failure is only logged; the check below decides what is kept.
    if (!FolderIsWritable(folder) && !CreateFolderPath(folder))
        Services().AddToLog("Could not create image directory: " + folder);
    // Any existing folder is accepted here, whether or not it passed the probe.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        strImageSavePath = folder;
        boolImagePathOK = true;
    } else {
        strImageSavePath.clear();
        boolImagePathOK = false;
    }
}

void LoadImagePath() {
    try {
        const QString fallback = JoinPath(strDataFolder, kImagesFolder);
        // The stored setting may use backslashes; it is turned to slashes before it is tested.
        const QString folder = ToPosixPath(Services().GetProfileValue("ImagePath", fallback));
        if (!FolderIsWritable(folder) && !CreateFolderPath(folder)) {
            Services().AddToLog("Could not create image path " + fallback);
            boolImagePathOK = false;
            return;
        }
        boolImagePathOK = true;
        strImagePath = folder;
    } catch (const vb::VbError& e) {
        strErrorMessage =
            QString::fromStdString(vb::ErrorReportText(e, "modFile_IO LoadImagePath"));
        vb::MsgBox(strErrorMessage, vb::vbOKOnly);
        Services().AddToLog(strErrorMessage);
    }
}

void LoadLogPath() {
    try {
        const QString fallback = JoinPath(strDataFolder, kLogFilesFolder);
        const QString folder = ToPosixPath(Services().GetProfileValue("LogPath", fallback));
        if (FolderIsWritable(folder) || CreateFolderPath(folder)) {
            boolLogPathOK = true;
            strLogPath = folder;
            return;
        }
        Services().AddToLog("Could not create default log path " + fallback);
        const QString seconds =
            iniGetData("User", "MsgDisplayTime", kDefaultLogPathMessageSeconds, strSystemIniFile);
        Services().ShowPopupMessage(
            "Could not create default log path" + QString(vb::kCrLf) + fallback,
            vb::Val(seconds.toStdString()));
        boolLogPathOK = false;
    } catch (const vb::VbError& e) {
        strErrorMessage = QString::fromStdString(vb::ErrorReportText(e, "modFile_IO LoadLogPath"));
        vb::MsgBox(strErrorMessage, vb::vbOKOnly);
        Services().AddToLog(strErrorMessage);
    }
}

bool FolderIsWritable(const QString& folder) {
    // An empty name is no folder here (it would be the file-system root).
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    QTemporaryFile probe(JoinPath(folder, kProbeName));
    // Not removed automatically, so that the removal below is checked: the folder counts as
    // writable only when the write, the flush and the removal all succeed.
    probe.setAutoRemove(false);
    if (!probe.open()) return false;
    const bool written = probe.write(kProbeLine) > 0 && probe.flush();
    probe.close();
    return QFile::remove(probe.fileName()) && written;
}

bool CreateFolderPath(const QString& path) {
    if (path.isEmpty()) return false;
    QString p = ToPosixPath(path);
    // The trailing '/' makes the loop below visit the last level too.
    if (!p.endsWith('/')) p += '/';
    // The levels made here: a path that cannot be made whole leaves none of them behind.
    QStringList made;
    const auto takeBack = [&made] {
        // Deepest first, since a folder can only be removed once it is empty.
        for (auto level = made.crbegin(); level != made.crend(); ++level) QDir().rmdir(*level);
    };
    // Each '/' ends one level: "D:\A\B" visits "D:/", "D:/A/" and "D:/A/B/", and levels that
    // already exist are skipped.
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        const QString level = p.left(i + 1);
        if (QFileInfo(level).isDir()) continue;
        if (!QDir().mkdir(level)) {
            takeBack();
            return false;
        }
        made << level.chopped(1);  // as made: a name at the path length limit has no room for "/"
    }
    // A path made in full but failing the probe is also taken back, and a popup shows for 10
    // seconds.
    if (FolderIsWritable(p)) return true;
    takeBack();
    Services().ShowPopupMessage("Could not create directory", kCreateFolderMessageSeconds);
    return false;
}

QString UserRuntimeFolder(const QString& runtimeFolder) {
    // A folder the caller gives is returned as it is, neither made nor checked.
    if (!runtimeFolder.isEmpty()) return runtimeFolder;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           "/observatory-runtime";
    QDir().mkpath(folder);
    // Readable, writable and enterable by its owner only; whether making it succeeded is not
    // checked.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

void PurgeOldLogs(const QString& folder) {
    // Both ages are read before the folder is checked, and both default to 180 days.
    const int32_t logDays =
        vb::CLngText(Services().GetProfileValue("PurgeOldLogFiles", "180").toStdString());
    const int32_t tempDays =
        vb::CLngText(Services().GetProfileValue("PurgeOldTempLogFiles", "180").toStdString());
    const QDir dir(ToPosixPath(folder));
    if (folder.isEmpty() || !dir.exists()) return;
    const QDate today = vb::Clock::Instance().Now().date();
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = file.fileName();
        // Only names like "20240101_120000.log" or "Temp20240101_120000.log", in any case, are
        // touched; other files stay.
        if (!OwnLogName().match(name).hasMatch()) continue;
        const qint64 age = AgeInDays(file, today);
        // A temperature log keeps to its own setting, whatever the program logs' one says; a
        // negative age keeps every log of its kind.
        const int32_t days = name.startsWith("temp", Qt::CaseInsensitive) ? tempDays : logDays;
        // With 180 days a file 181 days old is deleted and one 180 days old stays; FileDelete
        // raises on a file it cannot delete, which leaves the rest of the folder unvisited.
        if (days >= 0 && age > days) FileDelete(file.filePath());
    }
}

bool IsOwnLogFileName(const QString& name) {
    return OwnLogName().match(name).hasMatch();
}

qint64 LogFileAgeInDays(const QFileInfo& file, const QDate& today) {
    return AgeInDays(file, today);
}

// ---- Files ----

bool FileExists(const QString& path) {
    // False for an empty path and for a folder.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void FileSaveAs(const QString& source, const QString& destination) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        RaiseFileError("FileSaveAs", in.errorString().toStdString(), ". File not written");
    // The whole source is read into memory before the destination is touched.
    const QByteArray bytes = in.readAll();
    // Written beside the destination and renamed over it, so a failed copy leaves it whole.
    QString why;
    if (!win::SaveWholeFile(destination, bytes, &why))
        RaiseFileError("FileSaveAs", why.toStdString(), ". File not written");
}

void FileDelete(const QString& path) {
    namespace fs = std::filesystem;
    const fs::path p = path.toStdString();
    std::error_code ec;
    // The error code keeps status from throwing; a missing file has no regular status and is
    // reported as "File not found".
    const fs::file_status status = fs::status(p, ec);
    if (!fs::is_regular_file(status))
        RaiseFileError("FileDelete", "File not found", ". File not deleted");
    // A file its owner may not write is refused before the removal is tried.
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
        RaiseFileError("FileDelete", "Permission denied", ". File not deleted");
    if (!fs::remove(p, ec) || ec) RaiseFileError("FileDelete", ec.message(), ". File not deleted");
}

QString ReadTextFile(const QString& path) {
    QFile f(path);
    // An unreadable file gives the same empty text as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll());
}

bool WriteTextFile(const QString& path, const QString& text) {
    // On failure the user sees a message box and the caller gets false.
    if (win::SaveWholeFile(path, text.toLocal8Bit())) return true;
    vb::MsgBox("Could not write to file" + QString(vb::kCrLf) + path, vb::vbOKOnly);
    return false;
}

bool PrintFile(const QString& file, const QString& folder) {
    return win::ShellPrintDocument(file.toStdString(), folder.toStdString());
}

// ---- Dialogs ----

QString ShowOpenFileDialog(const QString& title, const QString& initialFolder,
                           const QString& defaultExt, const QString& filter, int32_t& filterIndex,
                           QWidget* owner) {
    // The dialog may change the chosen filter; its index is copied back to the caller.
    int index = filterIndex;
    const QString chosen =
        vb::GetOpenFileName(title.isEmpty() ? "Open" : title, DialogFilter(filter),
                            initialFolder.isEmpty() ? strDataFolder : initialFolder, &index, owner);
    filterIndex = index;
    return WithDefaultExtension(chosen, defaultExt);
}

QString ShowSaveFileDialog(const QString& title, const QString& initialFolder,
                           const QString& defaultExt, const QString& filter, int32_t& filterIndex,
                           QWidget* owner) {
    int index = filterIndex;
    const QString chosen = vb::GetSaveFileName(
        title.isEmpty() ? "Save" : title, DialogFilter(filter),
        initialFolder.isEmpty() ? strDataFolder : initialFolder, {}, &index, owner);
    filterIndex = index;
    return WithDefaultExtension(chosen, defaultExt);
}

QString BrowseForFolder(const QString& title, QWidget* owner) {
    // Empty when the user cancels, as the dialog service returns it.
    return vb::BrowseForFolder(title.isEmpty() ? "Select a Folder" : title, {}, owner);
}
