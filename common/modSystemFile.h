#pragma once
// System files (module modUtility): the built-in template "DefaultSystem.ini", the rule that
// makes a missing System file from it, the active System's folder and name as the settings
// keep them, the question whether "MySystem.ini" holds System Profile records, and the few
// checks every reader of a System file shares.
//
// A System file is an INI file with the sections [Config], [User] and [System], then a line
// "[Data]" followed by the System Profile records. Folders are kept ending in "/"; stored
// settings may use "\" or "/".

#include <QString>

// The active System as loaded: its folder (ending in "/"), its file name, and its name
// without folder and extension (as the main window shows it).
extern QString strSystemPath;
extern QString strSystemFileName;
extern QString strSystemName;

inline constexpr const char* kDefaultSystemFileName = "DefaultSystem.ini";
inline constexpr const char* kMySystemFileName = "MySystem.ini";
inline constexpr const char* kSimulatorSystemFileName = "Simulator.ini";
// The focuser whose users start from the template's second [Config] variant.
inline constexpr const char* kOptecFocuserProgId = "OptecTCF.Focuser";
// The line that ends the settings and starts the System Profile records.
inline constexpr const char* kDataSectionLine = "[Data]";

// The template's text: its lines joined and ended by CR LF, the [Config] variant of the
// Optec focuser or the other one, decimals written with decimalSeparator.
QString DefaultSystemTemplateText(bool optecFocuser, const QString& decimalSeparator);

// Writes the template (the variant of strFocuserProgID, the separator strDecimalSeparator)
// followed by one line break to folder + name, unless that file exists. Reports nothing.
void WriteDefaultSystemTemplate(const QString& folder, const QString& name);
// Creates folder + name as a copy of the data folder's template plus one line break when the
// file does not exist and the folder does. Reports nothing; never replaces a file.
void EnsureSystemFile(const QString& folder, const QString& name);
// The active System's folder ("System Path", default the data folder, kept ending in "/")
// and file name ("System Name", kept without a folder part) from the settings.
void GetSystemNameAndPath(QString& path, QString& name);
// True when "MySystem.ini" in the System folder has a non-empty line after the first line
// that holds "[Data]" (a file too large to be a System file has none).
bool MySystemIniHasData();

// A number written in a System file, with "." or "," as its decimal separator (files move
// between machines of different locales). False when the text is not a number.
bool SystemFileNumber(const QString& text, double& value);

// Why a System file cannot be trusted as it stands (larger than win::kMaxProfileFileBytes,
// which is not read, unreadable, binary data, an overlong line, a missing section), or ""
// when it is sound or absent.
QString SystemFileProblem(const QString& file);
// The longest line a sound System file has, characters (records included).
inline constexpr qsizetype kMaxSystemFileLine = 65536;
