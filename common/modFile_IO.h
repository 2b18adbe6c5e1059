#pragma once
// Files and folders (module modFile_IO): the data, image and log folders with their
// settings, the two folder tests, the purge of old logs, the file procedures with their
// own error texts, and the Open, Save and folder dialogs with the program's defaults.
//
// Paths: stored and typed paths may use "\" or "/"; they are read with both (ToPosixPath)
// and joined with "/".

#include <QDate>
#include <QFileInfo>
#include <QString>
#include <cstdint>

class QWidget;

// ---- Folders ----

extern QString strDataFolder;     // the data folder: default of "System Path"
extern QString strImagePath;      // the image folder read from "ImagePath"
extern QString strImageSavePath;  // the folder images are saved in (SetImagePath)
extern bool boolImagePathOK;      // the image folder is usable

// Below the data folder.
inline constexpr const char* kImagesFolder = "Images";
inline constexpr const char* kLogFilesFolder = "LogFiles";
// The data folder's name below the documents folder.
inline constexpr const char* kDataFolderName = "Kestrava";

// "\" read as "/".
QString ToPosixPath(const QString& path);
// folder, one "/", name (folder may end with "/" or "\" already).
QString JoinPath(const QString& folder, const QString& name);

// The user's documents folder (the XDG documents folder, else HOME/Documents) when it is
// writable, else the program's folder.
QString GetDocumentsFolder();
// Creates base and its "Images" and "LogFiles" as needed and stores them as "System Path",
// "ImagePath" and "LogPath".
void SetDefaultDataPaths(const QString& base);
// Stores "System Path" and sets up the default folders below it.
void SetDataFolder(const QString& folder);
// Makes folder the folder images are saved in (boolImagePathOK tells whether it is usable).
void SetImagePath(const QString& folder);
// Read and prepare the image and log folders from their settings.
void LoadImagePath();
void LoadLogPath();
// True when a file can be created, written and deleted in folder. The probe is a new file
// of a unique name, so no file of the user's is ever touched.
bool FolderIsWritable(const QString& folder);
// Where a program keeps its single-instance lock or channel: runtimeFolder (the user's
// runtime folder, as QStandardPaths finds it), else "observatory-runtime" in the user's
// cache folder, made readable by the user alone. Never the shared temporary folder, where
// another user's lock would stop this user's start.
QString UserRuntimeFolder(const QString& runtimeFolder);
// Creates the missing levels of a folder path; false (and the pop-up "Could not create
// directory") when the folder is not writable afterwards.
bool CreateFolderPath(const QString& path);
// Deletes the program's own log files in folder ("yyyyMMdd_HHmmss.log", older than
// "PurgeOldLogFiles" days, and the temperature logs "TempyyyyMMdd_HHmmss.log", older than
// "PurgeOldTempLogFiles" days, whatever the first setting says); any other file is kept; a
// negative limit keeps every log of its kind. A file that cannot be deleted raises.
void PurgeOldLogs(const QString& folder);
// A name of the program's own log files: "yyyyMMdd_HHmmss.log" or "TempyyyyMMdd_HHmmss.log"
// (any letter case).
bool IsOwnLogFileName(const QString& name);
// A log file's age in calendar days on the given day, from the older of its creation and
// modification times.
qint64 LogFileAgeInDays(const QFileInfo& file, const QDate& today);

// ---- Files ----

// The error number of FileSaveAs and FileDelete: the user-defined base 0x80040000 + 6000.
inline constexpr int32_t kErrFileProcedure = static_cast<int32_t>(0x80041770);

bool FileExists(const QString& path);
// Copies source over destination; raises kErrFileProcedure ("... File not written").
void FileSaveAs(const QString& source, const QString& destination);
// Deletes a file (a read-only one is not forced); raises kErrFileProcedure
// ("... File not deleted").
void FileDelete(const QString& path);
// The whole text of the file; "" when it cannot be read.
QString ReadTextFile(const QString& path);
// Replaces the file's content with text (no line end added); on failure the message box
// "Could not write to file" and the path, and false.
bool WriteTextFile(const QString& path, const QString& text);
// Prints a document through the desktop; false when printing could not be started.
bool PrintFile(const QString& file, const QString& folder);

// ---- Dialogs ----

// filter: (description, pattern) pairs, each text followed by a NUL character; "" gives
// "All Files" for "*.*". Empty title, folder and extension take the defaults ("Open" or
// "Save", the data folder, none). filterIndex is the filter shown first (from 1) and
// receives the one chosen; owner, when given, is the window the dialog belongs to. The
// chosen full name, or "" when cancelled.
QString ShowOpenFileDialog(const QString& title, const QString& initialFolder,
                           const QString& defaultExt, const QString& filter, int32_t& filterIndex,
                           QWidget* owner = nullptr);
QString ShowSaveFileDialog(const QString& title, const QString& initialFolder,
                           const QString& defaultExt, const QString& filter, int32_t& filterIndex,
                           QWidget* owner = nullptr);
// The chosen folder, or "" when cancelled; "" title gives "Select a Folder".
QString BrowseForFolder(const QString& title, QWidget* owner = nullptr);
