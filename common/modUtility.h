#pragma once
// Small procedures every part of the programs uses: the waits and the window test, the
// System-file access, the key filters of the numeric text boxes, value and name helpers,
// presence tests of outside components, window placement and the document opener.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "common/core/NonZeroValue.h"
#include "platform/ascom/Util.h"
#include "platform/vb/core/Array2D.h"
#include "platform/vb/core/VbError.h"

namespace vb {
class VbForm;
}

// The platform's utility object; created by the main window's load, released at shut-down.
// WaitSeconds waits through it.
extern std::shared_ptr<ascom::IUtil> objAscomUtil;

// The text of the last error report (ReportError and the error handlers).
extern QString strErrorMessage;
// A scratch message text; the prompt window returns the typed text in it.
extern QString strMessage;
// The locale's decimal separator, stored by the main window's load.
extern QString strDecimalSeparator;
// The full path of the active System file (set when a System is loaded).
extern QString strSystemIniFile;

// ---- Waits and the window test ----

// Timed wait that lets messages run: seconds * 1000 milliseconds through objAscomUtil.
// Raises "Object variable or With block variable not set" (91) while there is no utility
// object.
void WaitSeconds(double seconds);

// Short pause: counts to 150000 and lets pending messages run at every 1000th count
// (150 times); reads no clock.
void PauseWithDoEvents();

// True when a window of exactly this name (case-sensitive) is loaded.
bool IsFormLoaded(const QString& name);

// How many times PauseWithDoEvents lets messages run.
inline constexpr int kPauseCount = 150000;
inline constexpr int kPausePumpEvery = 1000;

// ---- System-file access ----

// Values are read into a buffer of this many characters: at most 255 come back.
inline constexpr int kIniReadBuffer = 256;

// The value of key in section of an INI file; an absent or empty value gives defaultValue.
// Failures are reported (ReportError) and give the default.
QString iniGetData(const QString& section, const QString& key, const QString& defaultValue,
                   const QString& file);
// Writes key=value (all three trimmed) into section of an INI file and reaches the disk at
// once. A value with a line break is refused and reported (ReportError); a file the file
// system refuses is logged and shown ("Could not write to file " and its path) once per
// attempt: each call outside an IniWriteAttempt is an attempt of its own. Raises nothing;
// false when the value was not written (the file is then as it was).
bool iniPutData(const QString& section, const QString& key, const QString& value,
                const QString& file);
// How many writes iniPutData has refused since the program started: a caller whose write a
// window's handler makes compares the count before and after to learn whether it was stored.
uint64_t RefusedIniWrites();

// One save of many keys (a System file's settings): the files that refused a write while it
// lasts are logged and shown once each when it ends. Attempts may nest; the outermost tells.
class IniWriteAttempt {
  public:
    IniWriteAttempt();
    ~IniWriteAttempt();
    IniWriteAttempt(const IniWriteAttempt&) = delete;
    IniWriteAttempt& operator=(const IniWriteAttempt&) = delete;
};
// strErrorMessage = label, CR LF, ": Error Number ", number, ": ", description,
// " - Unknown Error"; shown as a pop-up for 5 s (not logged).
void ReportError(const QString& label, const vb::VbError& err);
// text followed by blanks up to width characters; a longer text is never cut.
QString PadString(const QString& text, int32_t width);

// ---- Key filters of numeric text boxes ----
// keyCode: the typed character's code (8 Backspace, 13 Enter); set to 0 to swallow the key.
// All pass Backspace, Enter and the digits; "." and "," become the locale's separator in the
// decimal filters. Everything else, the number sign "#" included, is swallowed.

void KeyPressInteger(int& keyCode);
void KeyPressSignedInteger(int& keyCode);   // also "-"
void KeyPressSignedInteger2(int& keyCode);  // also "-" and "+"
void KeyPressDecimal(int& keyCode);
void KeyPressSignedDecimal(int& keyCode);  // also "+" and "-"

// The separator the program's own number-to-text conversion uses ("." or ",").
QString GetDecimalSeparator();

// ---- Values ----

bool ContainsSign(const QString& text);
// a if a > b, else b (a tie gives b).
template <typename T>
T MaxOf(T a, T b) {
    return a > b ? a : b;
}
// a if a < b, else b (a tie gives b).
template <typename T>
T MinOf(T a, T b) {
    return a < b ? a : b;
}
using common::kNonZeroSubstitute;
// The text as a number (empty counts as 0); a text that is not a number raises 13.
double NonZeroValue(const QString& value);
bool IsEven(int32_t n);

// new(j, i) = old(i, j); the bounds move with their dimension.
template <typename T>
void TransposeArray(vb::Array2D<T>& array) {
    vb::Array2D<T> t(array.LBound(2), array.UBound(2), array.LBound(1), array.UBound(1));
    for (int32_t i = array.LBound(1); i <= array.UBound(1); ++i)
        for (int32_t j = array.LBound(2); j <= array.UBound(2); ++j) t(j, i) = array(i, j);
    array = std::move(t);
}

// RandomPercent: 0 to 1 in steps of 0.01, reseeded from the clock. RandomScaled: a whole
// number from low to high, times scale, divided by 100.
double RandomPercent();
double RandomScaled(int32_t low, int32_t high, double scale);
// The program's generator as it stands (0 included, 1 excluded), and its re-seeding from the
// clock.
double RandomUniform();
void RandomizeFromClock();

// ---- Names and components ----

// The file name after the last "\" or "/", without its last dot and what follows; a name
// without a dot raises 5.
QString GetBaseFileName(const QString& path);
// The folder part of a full path with its closing separator ("\" or "/", whichever comes
// last); a path without a separator raises 5.
QString GetPathFolder(const QString& path);
// The part after the last separator; the whole path when it has none.
QString GetPathFileName(const QString& path);
// The program file registered for an automation identifier ("" when not registered).
QString GetLocalServerPath(const QString& progId);
// The eight standard strings of a program file's version resource, "?" for each one the
// file lacks.
struct FileVersionStrings {
    QString companyName, fileDescription, fileVersion, internalName, legalCopyright,
        originalFilename, productName, productVersion;
};
FileVersionStrings GetFileVersionStrings(const QString& fileName);
// parts becomes text split at "." when it has one, else at "," when it has one; otherwise
// parts is left as it was.
void GetVersionPart(const QString& text, QStringList& parts);
// Whether the platform's chooser, or the NOVAS engine, can be created.
bool AscomPlatformIsInstalled();
bool NovasIsInstalled();
// A Yes/No question with the question-mark icon; answer = 1 for Yes, else 0.
void AskYesNo(const QString& question, int16_t& answer);

// ---- Window placement ----

// Puts the window at (left, top), twips, or centres it in the screen's work area when that
// place is off the screen; top and left then hold the place used.
void FitFormOnScreen(vb::VbForm& window, int32_t& top, int32_t& left);
// Toggles the window's menu item mnuSetOnTop and its always-on-top state together.
void ToggleAlwaysOnTop(vb::VbForm& window);
// Makes the window topmost (or not) without moving or sizing it.
void SetFormOnTop(vb::VbForm& window, bool onTop = true);

// Opens a document of the program's folder (or its "Documents" or "Docs" folder) with the
// desktop; shows and logs "Could not open " and the name when there is none.
void OpenFolder(const QString& name);
