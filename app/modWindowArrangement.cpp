/*
 * Saves, restores and lays out window places in twips. Outside programs' windows are found through
 * finder functions, and the program's own windows are found by name. Each stored set goes to the
 * profile as text keys of the form prefix, set word, window name and property, and each window
 * also gets a "...WindowArrangementIsSaved" flag. Capture writes a window's keys first and its
 * flag last; restore checks the flag before it reads any key. The default layout puts the camera
 * program's window at the bottom left, the log above it at the left, and the main, V-curve and
 * compact windows along the top right. Every arrangement ends by uncovering the main window.
 */
#include "app/modWindowArrangement.h"

#include <vector>

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/WindowPlacement.h"
#include "common/modUtility.h"
#include "devices/camera/ProgramWindows.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"

namespace {
// An outside window narrower or lower than this is not worth keeping (a window rolled up
// or hidden at the screen's edge).
constexpr int32_t kMinimumSavedTwips = 20;
constexpr int32_t kMinimumCameraWindowHeight = 4500;
constexpr double kDefaultLogWidth = 5805;
// MaxIm DL 5 and later have no camera dialog of their own.
constexpr float kMaxImWithoutCCDWindow = 5;

// ---- The stored sets ----

enum class Set { My, Launching, Wizard };

// One outside window: its key part, the part its flag names, its finder and its size when
// nothing is stored.
struct External {
    // Key word of the outside program; the same word is shared by all of that program's windows.
    const char* program;  // "RoboFocus", "MaxIm", "CCDSoft"
    const char* part;     // "Main", "CCD", "CameraControl"
    // Empty for the first entry, so that window's flag key has no part word, unlike its property
    // keys.
    const char* flagPart;
    // A 0 handle from the finder means the window was not found, and CaptureExternal stores
    // nothing for it.
    win::HWND (*finder)();
    int32_t defaultWidth, defaultHeight;
};

const External kRoboFocus{"RoboFocus", "Main", "", GetRoboFocusWindow, 4560, 1560};
const External kMaxImMain{"MaxIm", "Main", "Main", GetMaxImMainWindow, 7845, 5550};
const External kMaxImCCD{"MaxIm", "CCD", "CCD", GetMaxImCCDWindow, 5385, 3030};
const External kCCDSoftMain{"CCDSoft", "Main", "Main", GetCCDSoftWindow, 7845, 5550};
const External kCCDSoftControl{
    "CCDSoft", "CameraControl", "CameraControl", GetCCDSoftCameraControlWindow, 7410, 4725};

// The My set contributes an empty word, so its keys read "My" + program + part + property, with no
// set word between.
QString SetWord(Set set) {
    return set == Set::Launching ? "Launching" : set == Set::Wizard ? "Wizard" : "";
}
QString Key(const External& w, Set set, const char* property) {
    return "My" + QString(w.program) + SetWord(set) + w.part + property;
}
// Uses flagPart, not part, so one flag covers whatever the window's property keys are named.
QString Flag(const External& w, Set set) {
    return "My" + QString(w.program) + SetWord(set) + w.flagPart + "WindowArrangementIsSaved";
}

// One of the program's own windows and the properties kept of it, in their order.
enum Property { kLeft, kTop, kHeight, kWidth };
struct Own {
    const char* form;
    const char* shortName;
    std::vector<Property> properties;
    // Taken even when not loaded: Participant loads these hidden, while the others take part only
    // while loaded.
    bool always;  // taken even when not loaded (loaded, hidden, by touching it)
};

// Capture and restore both walk this list in this order.
const std::vector<Own>& OwnWindows() {
    static const std::vector<Own> windows = {
        {"frmMain", "Main", {kLeft, kTop}, true},
        {"frmVCurve", "VCurve", {kLeft, kTop}, false},
        {"frmMini", "Mini", {kLeft, kTop}, false},
        {"frmLog", "Log", {kLeft, kTop, kHeight, kWidth}, false},
        {"frmPopupMsg", "PopupMsg", {kLeft, kTop}, true},
        {"frmProfile", "Profile", {kLeft, kTop, kHeight}, false},
        {"frmTempLog", "TempLog", {kLeft, kTop}, false},
        {"frmFocusPlot", "FocusPlot", {kLeft, kTop, kHeight, kWidth}, false},
        {"frmFocusHistogram", "FocusHistogram", {kLeft, kTop, kHeight, kWidth}, false},
        {"frmTelescope", "Telescope", {kLeft, kTop}, false},
    };
    return windows;
}

// Indexed by the Property values 0 to 3, so this order must match the enum.
const char* PropertyName(Property p) {
    static const char* const names[] = {"Left", "Top", "Height", "Width"};
    return names[p];
}
// Own windows have no Launching keys: both My and Launching map to "My". For example, Key(Log
// entry, Wizard, kWidth) gives "MyWizardLogWidth".
QString OwnPrefix(Set set) {
    return set == Set::Wizard ? "MyWizard" : "My";
}
QString Key(const Own& w, Set set, Property p) {
    return OwnPrefix(set) + w.shortName + PropertyName(p);
}
QString Flag(const Own& w, Set set) {
    return OwnPrefix(set) + w.shortName + "WindowArrangementIsSaved";
}

QString Get(const QString& name, const QString& fallback) {
    return Services().GetProfileValue(name, fallback);
}
void Put(const QString& name, const QString& value) {
    Services().SaveProfileValue(name, value);
}
// Only the exact text "True" counts as saved; a missing flag reads as "False".
bool IsSaved(const QString& flag) {
    return Get(flag, "False") == "True";
}

// The focuser program's window is handled only for these three ProgIDs, and only when
// UsesMaxImRoboFocusDriver reports false.
bool RoboFocusInUse() {
    return (strFocuserProgID == "RoboFocus.Focuser" ||
            strFocuserProgID == "RoboFocusServer.Focuser" ||
            strFocuserProgID == "RoboFocusDummy.Focuser") &&
           !UsesMaxImRoboFocusDriver();
}

bool MaxImHasCCDWindow() {
    return GetMaxImVersion() < kMaxImWithoutCCDWindow;
}

// Does nothing when the window or the menu item is not found.
void SetRestoreMenuEnabled(bool enabled) {
    if (auto* item =
            vb::FindControl<vb::VbMenu>(vb::Forms::Find("frmMain"), "mnuRestoreWindowsPositions"))
        item->SetEnabled(enabled);
}

// ---- Outside windows ----

void CaptureExternal(const External& w, win::HWND found, Set set, bool sizeTest) {
    // Nothing is written, so the set's earlier keys and flag for this window stay as they were.
    if (found == 0) return;
    int32_t left = 0, top = 0, width = 0, height = 0;
    GetWindowRectTwips(found, left, top, width, height);
    // Both sides must exceed 20 twips. A window 15 twips tall is skipped, and its previous values
    // stay.
    if (sizeTest && !(width > kMinimumSavedTwips && height > kMinimumSavedTwips)) return;
    Put(Key(w, set, "Left"), QString::number(left));
    Put(Key(w, set, "Top"), QString::number(top));
    Put(Key(w, set, "Width"), QString::number(width));
    Put(Key(w, set, "Height"), QString::number(height));
    // Written after the four keys, so a set counts as saved only once its values are in place.
    Put(Flag(w, set), "True");
}

int32_t StoredWhole(const QString& key, int32_t fallback) {
    return vb::CLngText(Get(key, QString::number(fallback)).toStdString());
}

void RestoreExternal(const External& w, Set set) {
    // An unsaved window is left where it is. Missing left and top read as 0, and missing sizes
    // read as the entry's defaults.
    if (!IsSaved(Flag(w, set))) return;
    const win::HWND found = w.finder();
    const int32_t left = StoredWhole(Key(w, set, "Left"), 0);
    const int32_t top = StoredWhole(Key(w, set, "Top"), 0);
    const int32_t width = StoredWhole(Key(w, set, "Width"), w.defaultWidth);
    const int32_t height = StoredWhole(Key(w, set, "Height"), w.defaultHeight);
    MoveWindowTwips(found, left, top, width, height);
}

// The outside windows of a set, in their order; the first (the MaxIm main window of the
// user's set) may skip the size test.
void CaptureExternals(Set set, bool sizeTestMaxImMain) {
    // The focuser window first, then the camera program's windows. RestoreExternals follows the
    // same order and conditions.
    if (RoboFocusInUse()) CaptureExternal(kRoboFocus, kRoboFocus.finder(), set, true);
    if (strImagingSoftware == kMaxIm) {
        // False for the My set, so the user's main window is kept even when rolled up or tiny.
        CaptureExternal(kMaxImMain, kMaxImMain.finder(), set, sizeTestMaxImMain);
        const win::HWND dialog = kMaxImCCD.finder();  // looked for whatever the version
        if (MaxImHasCCDWindow()) CaptureExternal(kMaxImCCD, dialog, set, true);
    } else if (strImagingSoftware == kCCDSoft) {
        CaptureExternal(kCCDSoftMain, kCCDSoftMain.finder(), set, true);
        CaptureExternal(kCCDSoftControl, kCCDSoftControl.finder(), set, true);
    }
}

void RestoreExternals(Set set) {
    if (RoboFocusInUse()) RestoreExternal(kRoboFocus, set);
    if (strImagingSoftware == kMaxIm) {
        RestoreExternal(kMaxImMain, set);
        if (MaxImHasCCDWindow()) RestoreExternal(kMaxImCCD, set);
    } else if (strImagingSoftware == kCCDSoft) {
        RestoreExternal(kCCDSoftMain, set);
        RestoreExternal(kCCDSoftControl, set);
    }
}

// ---- Own windows ----

double PropertyOf(const vb::VbForm& f, Property p) {
    switch (p) {
        case kLeft:
            return f.Left();
        case kTop:
            return f.Top();
        case kHeight:
            return f.Height();
        case kWidth:
            return f.Width();
    }
    // Reached only by a value outside the four Property values.
    return 0;
}

// Goes through single precision; RestoreOwn reads the text back through CSng as well.
QString SingleText(double value) {
    return QString::fromStdString(vb::NumberText(vb::CSng(value)));
}

// The window when it takes part: the main and pop-up windows always, the others while loaded.
vb::VbForm* Participant(const Own& w) {
    vb::VbForm* f = vb::Forms::Find(w.form);
    if (!f) return nullptr;
    if (w.always) {
        f->EnsureLoaded();
        return f;
    }
    return f->IsLoaded() ? f : nullptr;
}

void CaptureOwn(const Own& w, Set set) {
    vb::VbForm* f = Participant(w);
    // A minimized window is not captured, and its keys and flag keep their earlier values.
    if (!f || f->isMinimized()) return;
    for (Property p : w.properties) Put(Key(w, set, p), SingleText(PropertyOf(*f, p)));
    Put(Flag(w, set), "True");
}

// Puts a window back from a set's keys, each read with the window's present value as its
// default. The place passes through FitFormOnScreen, so that a window saved on a screen
// that is gone comes back within reach.
void RestoreOwn(vb::VbForm& f, const Own& w, Set set) {
    // Indexed by Property: Left 0, Top 1, Height 2, Width 3. Properties a window does not keep
    // pass back unchanged. For example, the main window restores only Left and Top, so its size
    // stays as it is.
    double values[] = {f.Left(), f.Top(), f.Height(), f.Width()};
    for (Property p : w.properties) {
        // The stored text is parsed with the present decimal separator.
        const char separator = vb::FormatDecimalSeparator();
        values[p] = vb::CSng(
            vb::CDblText(Get(Key(w, set, p), SingleText(values[p])).toStdString(), separator));
    }
    // The size is applied at the present place first; FitFormOnScreen then takes the stored top
    // and left, in that order.
    f.Move(f.Left(), f.Top(), values[kWidth], values[kHeight]);
    int32_t top = vb::CLng(values[kTop]), left = vb::CLng(values[kLeft]);
    FitFormOnScreen(f, top, left);
}

// A name not in OwnWindows raises Subscript out of range.
const Own& OwnNamed(const char* form) {
    for (const Own& w : OwnWindows())
        if (QString(form) == w.form) return w;
    vb::RaiseRuntimeError(vb::kErrSubscript);
}

// ---- Layouts ----

struct WorkArea {
    int32_t left, top, width, height;
};

// Null only when no window of that name exists.
vb::VbForm* Loaded(const char* name) {
    vb::VbForm* f = vb::Forms::Find(name);
    if (f) f->EnsureLoaded();  // reading a window's place loads it, hidden
    return f;
}

void ShowForm(const char* name) {
    if (vb::VbForm* f = vb::Forms::Find(name)) f->Show();
}

void ShowMainOnFirstTab() {
    frmMain& main = vb::Form<frmMain>();
    main.Show();
    main.SSTab1->setCurrentIndex(0);
}

// The RoboFocus window at the screen's top left corner, raised; its height, or 0.
int32_t PlaceRoboFocusAtCorner() {
    BringRoboFocusToFront();
    RefreshRoboFocusWindowFrame();
    return GetRoboFocusWindowRect();
}

// Plain keys outside the sets, rewritten after each layout places the pop-up.
void StorePopupPlace(const vb::VbForm& popup) {
    Put("PopupMsgTop", SingleText(popup.Top()));
    Put("PopupMsgLeft", SingleText(popup.Left()));
}

void PlacePopupBelowMain() {
    frmMain& main = vb::Form<frmMain>();
    if (vb::VbForm* popup = Loaded("frmPopupMsg"))
        popup->Move(main.Left(), main.Top() + main.Height());
}

// Keeps the log's width and leaves room for the camera window below and the focuser window above.
// Example: area top 0, height 12000, half 6000, rfh 1560 gives top 1560 and height 4440. With half
// 0 the log reaches the bottom of the area.
void PlaceLog(const WorkArea& a, int32_t half, int32_t rfh) {
    vb::VbForm* log = Loaded("frmLog");
    if (!log) return;
    log->Move(a.left, a.top + rfh, log->Width(), a.height - half - rfh);
}

// Must run after the V-curve window has been placed, because its left edge bounds the log.
void ApplyLogWidthRule(const WorkArea& a) {
    vb::VbForm* log = Loaded("frmLog");
    vb::VbForm* vcurve = Loaded("frmVCurve");
    if (!log || !vcurve) return;
    log->Move(log->Left(), log->Top(), DefaultLogWidth(log->Width(), a.left, vcurve->Left()),
              log->Height());
}

// 0 for a missing window, so it takes no room in the layout.
double WidthOf(const char* name) {
    vb::VbForm* f = Loaded(name);
    return f ? f->Width() : 0;
}

void MoveFormTo(const char* name, double left, double top) {
    if (vb::VbForm* f = Loaded(name)) f->Move(left, top);
}

// The camera program's main window in the default layout.
int32_t PlaceCameraWindow(const WorkArea& a) {
    const int32_t half = CameraWindowHeight(a.height);
    const double mainW = vb::Form<frmMain>().Width(), vcW = WidthOf("frmVCurve");
    MoveImagingProgramWindow(a.left, a.top + a.height - half, vb::CLng(a.width - mainW - vcW),
                             half);
    return half;
}

void RestoreWizardOwn(const char* form, bool onlyLoaded) {
    const Own& w = OwnNamed(form);
    vb::VbForm* f = vb::Forms::Find(form);
    // With onlyLoaded false, the window is restored whether it is loaded or not.
    if (!f || (onlyLoaded && !f->IsLoaded())) return;
    RestoreOwn(*f, w, Set::Wizard);
}

// An arrangement ends with the main window uncovered: above the program's windows that
// overlap it, and an open wizard (whose place is never stored) beside it, on top.
void UncoverMainWindow() {
    vb::VbForm* main = vb::Forms::Find("frmMain");
    if (!main || !main->IsLoaded()) return;
    main->raise();
    // Each open wizard is moved clear of the main window and raised after it, so the wizard ends
    // up on top.
    for (const char* wizard : {"frmFirstLight", "frmVCurveWizard"}) {
        vb::VbForm* f = vb::Forms::Find(wizard);
        if (!f || !f->IsLoaded()) continue;
        PlaceClearOfMainWindow(*f);
        f->raise();
    }
}
}  // namespace

int32_t CameraWindowHeight(int32_t workAreaHeight) {
    // CLng halves to even, then the floor applies. A height of 12000 gives 6000, and a height of
    // 8000 gives 4000, raised to 4500.
    return std::max(vb::CLng(workAreaHeight / 2.0), kMinimumCameraWindowHeight);
}

double DefaultLogWidth(double logWidth, double workAreaLeft, double vcurveLeft) {
    // Example: work-area left 0, V-curve left 6000. A log 8000 wide is cut to 6000; a log 5000
    // wide becomes 5805.
    return logWidth + workAreaLeft > vcurveLeft ? vcurveLeft - workAreaLeft : kDefaultLogWidth;
}

void SaveMyWindowArrangement() {
    // The set-wide flag and menu are set before any window is captured.
    Put("MyWindowsArrangementIsSaved", "True");
    SetRestoreMenuEnabled(true);
    CaptureExternals(Set::My, false);
    for (const Own& w : OwnWindows()) CaptureOwn(w, Set::My);
}

void RestoreMyExternalWindows() {
    // Without a saved user set nothing moves, and "&Restore" is disabled.
    if (!IsSaved("MyWindowsArrangementIsSaved")) {
        SetRestoreMenuEnabled(false);
        return;
    }
    RestoreExternals(Set::My);
}

void RestoreMyFormArrangement() {
    for (const Own& w : OwnWindows()) {
        vb::VbForm* f = Participant(w);
        // Each window needs its own flag too, so a window captured in no earlier save keeps its
        // place.
        if (f && IsSaved(Flag(w, Set::My))) RestoreOwn(*f, w, Set::My);
    }
    UncoverMainWindow();
}

void SaveLaunchingWindowArrangement() {
    CaptureExternals(Set::Launching, true);
}

void RestoreLaunchingWindowArrangement() {
    RestoreExternals(Set::Launching);
}

void SaveWizardWindowArrangement() {
    // In the wizard set, every outside window, the main camera window included, must pass the size
    // test.
    CaptureExternals(Set::Wizard, true);
    for (const Own& w : OwnWindows()) CaptureOwn(w, Set::Wizard);
}

void ArrangeWindows() {
    try {
        // The work area comes from the system itself; no window needs loading for it.
        const win::WorkArea area = win::WorkAreaTwips();
        const WorkArea a{vb::CLng(area.left), vb::CLng(area.top), vb::CLng(area.width),
                         vb::CLng(area.height)};
        // Computed even without a camera program, so the log leaves the same room at the bottom.
        int32_t half = CameraWindowHeight(a.height);
        if (strImagingSoftware == kMaxIm || strImagingSoftware == kCCDSoft)
            half = PlaceCameraWindow(a);
        BringImagingProgramToFront();
        ShowForm("frmLog");
        // 0 when the focuser program is not in use, so the log starts at the work area's top.
        const int32_t rfh = RoboFocusInUse() ? PlaceRoboFocusAtCorner() : 0;
        PlaceLog(a, half, rfh);

        ShowMainOnFirstTab();
        frmMain& main = vb::Form<frmMain>();
        const double mainW = main.Width(), vcW = WidthOf("frmVCurve");
        // Right-aligned at the top; mainW is read before this move and reused for the V-curve
        // window.
        main.Move(a.width + a.left - mainW, a.top);
        PlacePopupBelowMain();
        if (vb::VbForm* popup = Loaded("frmPopupMsg")) StorePopupPlace(*popup);
        MoveFormTo("frmMini", a.width + a.left - WidthOf("frmMini"), a.top);
        MoveFormTo("frmVCurve", a.width + a.left - mainW - vcW, a.top);
        if (vb::VbForm* telescope = Loaded("frmTelescope"))
            telescope->Move(a.width - telescope->Width(), a.height - telescope->Height());
        // After the V-curve move, because the rule reads its new left edge.
        ApplyLogWidthRule(a);
        if (vb::VbForm* firstLight = vb::Forms::Find("frmFirstLight")) firstLight->raise();
        UncoverMainWindow();
    } catch (const vb::VbError& e) {
        Services().ShowPopupMessage(
            QString::fromStdString(vb::ErrorReportText(e, "modUtility sub ArrangeWindows")),
            Services().MessageDisplayTime());
    }
}

void ArrangeWizardWindows(int32_t& height, int32_t& width, int32_t& top, int32_t& left) {
    // Built from the reference parameters, which are only read here.
    const WorkArea a{left, top, width, height};
    // Step 1: RoboFocus.
    int32_t rfh = 0;
    if (RoboFocusInUse()) {
        // Restored from the wizard set when it has one, otherwise only the frame is refreshed.
        // Either way, the height is read after the window is raised.
        if (IsSaved(Flag(kRoboFocus, Set::Wizard)))
            RestoreExternal(kRoboFocus, Set::Wizard);
        else
            RefreshRoboFocusWindowFrame();
        BringRoboFocusToFront();
        rfh = GetRoboFocusWindowRect();
    }
    // Step 2: the camera program.
    int32_t half = 0;
    if (strImagingSoftware == kMaxIm || strImagingSoftware == kCCDSoft) {
        const bool maxim = strImagingSoftware == kMaxIm;
        const External& main = maxim ? kMaxImMain : kCCDSoftMain;
        // half stays 0 when the window comes from the set, so a log placed by default then reaches
        // the work area's bottom.
        if (IsSaved(Flag(main, Set::Wizard)))
            RestoreExternal(main, Set::Wizard);
        else
            half = PlaceCameraWindow(a);
        // The camera dialogs come only from the wizard set; they have no default place.
        if (maxim && MaxImHasCCDWindow()) RestoreExternal(kMaxImCCD, Set::Wizard);
        if (!maxim) RestoreExternal(kCCDSoftControl, Set::Wizard);
    }
    BringImagingProgramToFront();

    // Steps 4 to 8: the main, V-curve, compact, log and pop-up windows.
    ShowMainOnFirstTab();
    frmMain& main = vb::Form<frmMain>();
    // Widths are read before any move, and the default places below use them.
    const double mainW = main.Width(), vcW = WidthOf("frmVCurve");
    if (IsSaved(Flag(OwnNamed("frmMain"), Set::Wizard)))
        RestoreWizardOwn("frmMain", false);
    else
        main.Move(a.width + a.left - mainW, a.top);
    ShowForm("frmVCurve");
    if (IsSaved(Flag(OwnNamed("frmVCurve"), Set::Wizard)))
        RestoreWizardOwn("frmVCurve", false);
    else
        MoveFormTo("frmVCurve", a.width + a.left - mainW - vcW, a.top);
    // Restored from the set only while loaded.
    if (IsSaved(Flag(OwnNamed("frmMini"), Set::Wizard)))
        RestoreWizardOwn("frmMini", true);
    else
        MoveFormTo("frmMini", a.width + a.left - WidthOf("frmMini"), a.top);
    ShowForm("frmLog");
    if (IsSaved(Flag(OwnNamed("frmLog"), Set::Wizard))) {
        RestoreWizardOwn("frmLog", false);
    } else {
        PlaceLog(a, half, rfh);
        // The width rule runs after the V-curve window has been placed, as in ArrangeWindows.
        ApplyLogWidthRule(a);
    }
    if (IsSaved(Flag(OwnNamed("frmPopupMsg"), Set::Wizard)))
        RestoreWizardOwn("frmPopupMsg", false);
    else
        PlacePopupBelowMain();
    // The pop-up's plain keys are rewritten whether its place came from the set or the default.
    if (vb::VbForm* popup = Loaded("frmPopupMsg")) StorePopupPlace(*popup);

    // Step 9: the other windows only from the wizard set, and only while loaded.
    for (const char* form :
         {"frmProfile", "frmTempLog", "frmFocusPlot", "frmFocusHistogram", "frmTelescope"})
        if (IsSaved(Flag(OwnNamed(form), Set::Wizard))) RestoreWizardOwn(form, true);
    UncoverMainWindow();
}

void BringExternalWindowsToFront() {
    // The outside windows are raised first, then the main and V-curve windows are shown, so the
    // program's windows end above them.
    if (RoboFocusInUse()) BringRoboFocusToFront();
    BringImagingProgramToFront();
    ShowMainOnFirstTab();
    ShowForm("frmVCurve");
}
