/*
 * Provides the shared helpers for waits, INI access, numeric key filtering, random numbers, path
 * splitting, component tests and window placement. INI reads and writes go through the
 * private-profile calls with local 8-bit text. A refused write is counted, and then either
 * reported at once or, while an IniWriteAttempt is alive, queued once per file in refusedFiles and
 * reported when the outermost attempt ends. The five key filters share FilterKey with a KeyRules
 * set. All random helpers draw from one generator, which keeps its default seed until
 * RandomizeFromClock or RandomPercent reseeds it. PlaceLoadedWindowsClearOfMainWindow installs
 * PlaceClearOfMainWindow as the placement applied to each window on load.
 */
#include "common/modUtility.h"

#include "common/WindowPlacement.h"

#include <utility>

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modFile_IO.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormPlacement.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/FileVersion.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/Shell.h"
#include "platform/win/SysInfo.h"

std::shared_ptr<ascom::IUtil> objAscomUtil;
QString strErrorMessage;
QString strMessage;
QString strDecimalSeparator = ".";
QString strSystemIniFile;

namespace {
// Key codes the filters test.
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyPlus = 43;
constexpr int kKeyComma = 44;
constexpr int kKeyMinus = 45;
constexpr int kKeyPeriod = 46;
constexpr int kKeyDigit0 = 48;
constexpr int kKeyDigit9 = 57;

// The identifiers whose creation tells that a component is installed.
constexpr const char* kChooserProgId = "DriverHelper.Chooser";
constexpr const char* kNovasStarProgId = "NOVAS.Star";

// How long an error of the System-file access is shown, seconds.
constexpr double kSettingsErrorSeconds = 5;
constexpr double kOpenFolderMessageSeconds = 5;

// Each flag admits one more class of key on top of Backspace, Enter and the digits, which every
// filter passes.
struct KeyRules {
    bool minus = false;
    bool plus = false;
    bool separator = false;  // "." and "," become the locale's separator
};

// The tests run in order: Backspace and Enter, then the allowed signs, then the separators, then
// the digits; anything left becomes 0. Example: with separator on and a locale separator of ",", a
// typed "." (46) leaves as 44.
void FilterKey(int& keyCode, const KeyRules& rules) {
    if (keyCode == kKeyBackspace || keyCode == kKeyEnter) return;
    if ((rules.minus && keyCode == kKeyMinus) || (rules.plus && keyCode == kKeyPlus)) return;
    if (rules.separator && (keyCode == kKeyPeriod || keyCode == kKeyComma)) {
        keyCode = GetDecimalSeparator().at(0).unicode();
        return;
    }
    if (keyCode >= kKeyDigit0 && keyCode <= kKeyDigit9) return;
    keyCode = 0;
}

// The private-profile calls take narrow strings, so each argument goes through the local 8-bit
// encoding.
std::string Text8(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

// Only a VbError from the factory counts as "not installed"; any other exception passes on to the
// caller.
bool CanCreate(const char* progId) {
    try {
        vb::ComponentFactory::Instance().Create(progId);  // released at once
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}
}  // namespace

// ---- Waits and the window test ----

void WaitSeconds(double seconds) {
    // Example: 1.5 s gives 1500 ms.
    const double ms = seconds * 1000.0;
    // Raises error 91 rather than dereferencing an absent utility object.
    if (!objAscomUtil) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    objAscomUtil->WaitForMilliseconds(ms);
}

void PauseWithDoEvents() {
    for (int i = 1; i <= kPauseCount; ++i)
        if (i % kPausePumpEvery == 0) vb::DoEvents();
}

bool IsFormLoaded(const QString& name) {
    return vb::Forms::IsLoaded(name);
}

// ---- System-file access ----

QString iniGetData(const QString& section, const QString& key, const QString& defaultValue,
                   const QString& file) {
    QString value;
    try {
        // The default is also handed to the call itself, so an absent key and a failed call both
        // end at defaultValue.
        value = QString::fromLocal8Bit(win::GetPrivateProfileString(
            Text8(section), Text8(key), Text8(defaultValue), kIniReadBuffer, Text8(file)));
    } catch (const vb::VbError& e) {
        ReportError("modUtility - iniGetData", e);
    }
    // After a caught error, value is still empty, so the default comes back once the error has
    // been shown.
    return value.isEmpty() ? defaultValue : value;
}

namespace {
// The open save attempts and the files that refused a write during them, in order.
int writeAttemptDepth = 0;
// Files refused during the open attempts, in first-refusal order, each listed once thanks to the
// contains test in iniPutData.
QStringList refusedFiles;
// Counts every refusal, repeats and those inside attempts included, and is never reset;
// RefusedIniWrites exposes it.
uint64_t refusedWrites = 0;

// The same text goes both to the log and to a pop-up.
void TellUnwritable(const QString& file) {
    const QString text = "Could not write to file " + file;
    Services().AddToLog(text);
    Services().ShowPopupMessage(text, kSettingsErrorSeconds);
}
}  // namespace

IniWriteAttempt::IniWriteAttempt() {
    ++writeAttemptDepth;
}

// Only the destructor that brings the depth back to 0 reports. The list is emptied before the
// loop, so the next attempt starts clean. Example: file A refused twice and file B once inside
// nested attempts give one report each for A and B when the outer one ends, and refusedWrites
// grows by 3.
IniWriteAttempt::~IniWriteAttempt() {
    if (--writeAttemptDepth > 0) return;
    const QStringList files = std::exchange(refusedFiles, {});
    for (const QString& file : files) TellUnwritable(file);
}

bool iniPutData(const QString& section, const QString& key, const QString& value,
                const QString& file) {
    // Section, key and value are trimmed, but the file path is not.
    try {
        if (win::WritePrivateProfileString(Text8(section.trimmed()), Text8(key.trimmed()),
                                           Text8(value.trimmed()), Text8(file)))
            return true;
        // Reached only when the call returned false; a thrown VbError skips the count and goes to
        // ReportError instead.
        ++refusedWrites;
        if (writeAttemptDepth == 0)
            TellUnwritable(file);
        else if (!refusedFiles.contains(file))
            refusedFiles << file;
    } catch (const vb::VbError& e) {
        ReportError("CommonModule - iniPutData", e);
    }
    return false;
}

uint64_t RefusedIniWrites() {
    return refusedWrites;
}

void ReportError(const QString& label, const vb::VbError& err) {
    // Stored before the pop-up, so later readers of strErrorMessage see the same text.
    strErrorMessage = QString::fromStdString(vb::SettingsErrorReportText(err, label.toStdString()));
    Services().ShowPopupMessage(strErrorMessage, kSettingsErrorSeconds);
}

QString PadString(const QString& text, int32_t width) {
    // Example: "ab" at width 5 gives "ab   "; a width at or below the length, negative included,
    // returns the text unchanged.
    return text.size() >= width ? text : text + QString(width - text.size(), ' ');
}

// ---- Key filters ----

void KeyPressInteger(int& keyCode) {
    FilterKey(keyCode, {});
}
void KeyPressSignedInteger(int& keyCode) {
    FilterKey(keyCode, {.minus = true});
}
void KeyPressSignedInteger2(int& keyCode) {
    FilterKey(keyCode, {.minus = true, .plus = true});
}
// Takes digits and separators only; no sign can be typed.
void KeyPressDecimal(int& keyCode) {
    FilterKey(keyCode, {.separator = true});
}
void KeyPressSignedDecimal(int& keyCode) {
    FilterKey(keyCode, {.minus = true, .plus = true, .separator = true});
}

// Always exactly one character, which FilterKey's at(0) relies on.
QString GetDecimalSeparator() {
    return QString(QChar(vb::FormatDecimalSeparator()));
}

// ---- Values ----

bool ContainsSign(const QString& text) {
    // Looks anywhere in the text, not only at the start: "1e+5" counts.
    return text.contains('-') || text.contains('+');
}

// Text that is blank or only whitespace never reaches the conversion. Any other text is converted
// with the program's separator and handed to the double overload.
double NonZeroValue(const QString& value) {
    if (value.trimmed().isEmpty()) return kNonZeroSubstitute;
    return NonZeroValue(vb::CDblText(value.toStdString(), vb::FormatDecimalSeparator()));
}

bool IsEven(int32_t n) {
    // C++ remainders keep the sign (-3 % 2 is -1), so the test against 0 also holds for negatives:
    // -4 is even, -3 is not.
    return n % 2 == 0;
}

namespace {
// One function-local generator shared by every random helper; until it is reseeded it starts from
// its default seed, so runs repeat the same sequence.
std::mt19937& Generator() {
    static std::mt19937 g;
    return g;
}
// Values from 0 up to, but not including, 1.
double Uniform() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(Generator());
}
}  // namespace

double RandomUniform() {
    return Uniform();
}

void RandomizeFromClock() {
    // Milliseconds since the epoch, cut to unsigned; two seedings in the same millisecond give the
    // same sequence.
    Generator().seed(static_cast<unsigned>(vb::Clock::Instance().Now().toMSecsSinceEpoch()));
}

double RandomPercent() {
    // Reseeding on every call means two calls in one millisecond return the same value.
    Generator().seed(static_cast<unsigned>(vb::Clock::Instance().Now().toMSecsSinceEpoch()));
    // Uniform()*101 lies in [0, 101), its whole part in 0..100, so the result runs from 0.00 to
    // 1.00. Example: 0.5 → 50.5 → 50 → 0.5.
    return vb::Int(Uniform() * 101) / 100.0;
}

double RandomScaled(int32_t low, int32_t high, double scale) {
    // Example: low 1, high 10, scale 100: 10*u + 1 lies in [1, 11), its whole part in 1..10, and
    // times 100 / 100 gives 1 to 10.
    return vb::Int((high - low + 1) * Uniform() + low) * scale / 100.0;
}

// ---- Names and components ----

namespace {
qsizetype LastSeparator(const QString& path) {
    // Whichever of "\" and "/" comes later; -1 when neither occurs, so callers adding 1 start at 0
    // and keep the whole path.
    return std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
}
}  // namespace

QString GetBaseFileName(const QString& path) {
    const QString name = path.mid(LastSeparator(path) + 1);
    // The dot is looked for in the name only, so "C:/a.b/file" raises. Example: "C:\x\Sys.v2.ini"
    // gives "Sys.v2".
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        vb::Raise(vb::kErrInvalidCall, vb::AppTitle(),
                  "Invalid procedure call or argument: no \".\" in " + name.toStdString());
    return name.left(dot);
}

QString GetPathFolder(const QString& path) {
    const qsizetype at = LastSeparator(path);
    if (at < 0)
        vb::Raise(vb::kErrInvalidCall, vb::AppTitle(),
                  "Invalid procedure call or argument: no folder in " + path.toStdString());
    // Keeps the separator: "C:/x/y.ini" gives "C:/x/".
    return path.left(at + 1);
}

QString GetPathFileName(const QString& path) {
    return path.mid(LastSeparator(path) + 1);
}

QString GetLocalServerPath(const QString& progId) {
    // Two registry reads, both of default values: the identifier's CLSID key gives the class id,
    // and that class's LocalServer32 key gives the program file.
    const QString clsid = GetRegString(win::HKEY_CLASSES_ROOT, progId + "\\CLSID", "", "");
    return GetRegString(win::HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\LocalServer32", "", "");
}

FileVersionStrings GetFileVersionStrings(const QString& fileName) {
    const std::string path = fileName.toStdString();
    // Each of the eight strings is queried on its own, so one missing string yields "?" without
    // affecting the others.
    auto read = [&path](const char* name) {
        std::string value;
        return win::VerQueryString(path, name, value) ? QString::fromStdString(value)
                                                      : QString("?");
    };
    FileVersionStrings v;
    v.companyName = read("CompanyName");
    v.fileDescription = read("FileDescription");
    v.fileVersion = read("FileVersion");
    v.internalName = read("InternalName");
    v.legalCopyright = read("LegalCopyright");
    v.originalFilename = read("OriginalFilename");
    v.productName = read("ProductName");
    v.productVersion = read("ProductVersion");
    return v;
}

void GetVersionPart(const QString& text, QStringList& parts) {
    // "." wins over ",": "1,2.3" splits into "1,2" and "3".
    if (text.contains('.'))
        parts = text.split('.');
    else if (text.contains(','))
        parts = text.split(',');
}

bool AscomPlatformIsInstalled() {
    return CanCreate(kChooserProgId);
}
bool NovasIsInstalled() {
    return CanCreate(kNovasStarProgId);
}

void AskYesNo(const QString& question, int16_t& answer) {
    // Any result other than Yes gives 0.
    answer = vb::MsgBox(question, vb::vbYesNo | vb::vbQuestion) == vb::vbYes ? 1 : 0;
}

// ---- Window placement ----

void FitFormOnScreen(vb::VbForm& window, int32_t& top, int32_t& left) {
    // All values are twips, matching the work area from WorkAreaTwips.
    const win::WorkArea area = win::WorkAreaTwips();
    const double w = window.Width(), h = window.Height();
    // A top above the work area is pulled down to its edge first, before the off-screen test.
    if (top < area.top) top = static_cast<int32_t>(area.top);
    // Horizontally the window's centre must lie within the work area; vertically its centre must
    // not be below the bottom. Example: work area 19200 wide at 0, width 4800, left 17000: the
    // centre at 19400 is off, so the window is centred at left 7200.
    const bool off = left + w / 2 > area.left + area.width || left + w / 2 < area.left ||
                     top + h / 2 > area.top + area.height || top < area.top;
    if (off) {
        window.Move(area.left + area.width / 2 - w / 2, area.top + area.height / 2 - h / 2);
        // After centring, the place is read back from the window so the caller can store what was
        // used.
        top = vb::CLng(window.Top());
        left = vb::CLng(window.Left());
    } else {
        window.Move(left, top);
    }
}

void PlaceClearOfMainWindow(vb::VbForm& window) {
    const vb::VbForm* main = vb::Forms::Find("frmMain");
    // Nothing moves when there is no loaded main window or this window is the main window.
    if (!main || main == &window || !main->IsLoaded()) return;
    const QRect mainRect = main->frameGeometry();
    const QSize size = window.frameGeometry().size();
    // A window that already leaves the main window uncovered keeps its place.
    if (!window.frameGeometry().intersects(mainRect)) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    constexpr int kGap = 8;
    // The program's other shown windows, which a new one should not hide either.
    std::vector<QRect> others;
    // Only visible windows other than the main one and this one count as obstacles.
    for (const vb::VbForm* f : vb::Forms::Loaded())
        if (f != main && f != &window && f->isVisible()) others.push_back(f->frameGeometry());
    // From a start, onwards past the shown windows in the way (down a column or along a row)
    // while the work area holds the window; the first free place, or none.
    const auto firstFree = [&](QPoint at, bool downwards) -> std::optional<QPoint> {
        for (;;) {
            const QRect r(at, size);
            if (!area.contains(r)) return std::nullopt;
            const auto in = std::find_if(others.begin(), others.end(),
                                         [&](const QRect& o) { return o.intersects(r); });
            if (in == others.end()) return at;
            if (downwards)
                at.setY(in->bottom() + 1 + kGap);
            else
                at.setX(in->right() + 1 + kGap);
        }
    };
    // Example: main window spanning x 100..499 gives a right-hand start of 508 (right() 499 + 1 +
    // 8).
    const int right = mainRect.right() + 1 + kGap, left = mainRect.left() - kGap - size.width();
    const int below = mainRect.bottom() + 1 + kGap, above = mainRect.top() - kGap - size.height();
    // Start rows and columns never lie above or left of the work area.
    const int top = std::max(area.top(), mainRect.top());
    const int side = std::max(area.left(), mainRect.left());
    // Tried in order: right of the main window, then left (both stepping down), then below, then
    // above (both stepping right); the first free place wins.
    for (const auto& [start, downwards] :
         {std::pair{QPoint(right, top), true}, std::pair{QPoint(left, top), true},
          std::pair{QPoint(side, below), false}, std::pair{QPoint(side, above), false}}) {
        if (const std::optional<QPoint> at = firstFree(start, downwards)) {
            window.move(*at);
            return;
        }
    }
    // A screen too small for any of them: the window's own size decides; at the screen's
    // right edge, level with the main window, it hides the least of the main window's left,
    // where its buttons are.
    window.move(std::max(area.left(), area.right() + 1 - size.width()), top);
}

void PlaceLoadedWindowsClearOfMainWindow() {
    // Installs the placement for windows loaded from now on.
    vb::SetLoadPlacement(PlaceClearOfMainWindow);
}

bool HasStoredPlace(const QString& topSetting, const QString& leftSetting) {
    // Either stored coordinate alone counts as a stored place.
    return !Services().GetProfileValue(topSetting, "").isEmpty() ||
           !Services().GetProfileValue(leftSetting, "").isEmpty();
}

void SetFormOnTop(vb::VbForm& window, bool onTop) {
    // Returns early when the flag already matches, which avoids a needless hide and re-show.
    if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    const bool shown = window.isVisible();
    const QRect geometry = window.geometry();
    // Changing a window flag in Qt hides the widget, so the geometry saved before is put back and
    // the window is shown again if it was visible.
    window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    window.setGeometry(geometry);
    if (shown) window.show();
}

void ToggleAlwaysOnTop(vb::VbForm& window) {
    auto* item = vb::FindControl<vb::VbMenu>(&window, "mnuSetOnTop");
    if (!item) vb::RaiseRuntimeError(vb::kErrMethodNotSupported);
    // The menu check mark holds the state; the window flag follows it. A window without that item
    // raises error 438.
    const bool on = !item->Checked();
    item->SetChecked(on);
    SetFormOnTop(window, on);
}

void OpenFolder(const QString& name) {
    // The leading "/" makes the name relative to each candidate folder, and the messages show it
    // that way.
    const QString n = "/" + name;
    try {
        // The folders are tried in this order, and the first existing file is opened.
        for (const QString& folder :
             {strAppPath, strAppPath + "/Documents", strAppPath + "/Docs"}) {
            const QString path = folder + n;
            if (FileExists(path)) {
                win::ShellOpenDocument(path.toStdString());
                return;
            }
        }
    } catch (const vb::VbError&) {
        // reported below like a missing document
    }
    // Reached both when no folder holds the file and when a VbError came from the existence test
    // or the opening.
    Services().ShowPopupMessage("Could not open " + n, kOpenFolderMessageSeconds);
    Services().AddToLog("Could not open " + n);
}
