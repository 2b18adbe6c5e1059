// Other programs' windows.

#include "devices/camera/ProgramWindows.h"

#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "platform/camera/CCDSoft.h"
#include "platform/camera/MaxIm.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/Processes.h"

using namespace cameralink;

// These hold the results of the searches. The callbacks write them, and the Find functions return
// them after enumeration.
int32_t lngMaxImThreadID = 0;
int32_t lngCCDSoftThreadID = 0;
int32_t lngCCDSoftProcessID = 0;
int32_t lngCCDSoftWindow = 0;
int32_t lngRoboFocusThreadID = 0;

namespace {
// The title as GetWindowTextLength and GetWindowText read it.
QString TitleOf(win::HWND hwnd) {
    // An untitled window gives "" without a second call to read the text.
    if (win::GetWindowTextLength(hwnd) == 0) return {};
    return QString::fromStdString(win::GetWindowText(hwnd));
}

int32_t OwningThread(win::HWND hwnd, int32_t* processId = nullptr) {
    uint32_t pid = 0;
    const uint32_t thread = win::GetWindowThreadProcessId(hwnd, &pid);
    if (processId) *processId = static_cast<int32_t>(pid);
    return static_cast<int32_t>(thread);
}

template <typename Proc>
void EnumWith(Proc proc) {
    // Every callback receives an lParam of 0, and a nonzero return keeps the enumeration going.
    win::EnumWindows([proc](win::HWND hwnd) { return proc(hwnd, 0) != 0; });
}
}  // namespace

int32_t FindMaxImWindowProc(win::HWND hwnd, win::LPARAM) {
    const QString title = TitleOf(hwnd);
    // The comparison is case-sensitive, and because 1 is always returned, a later matching window
    // overwrites an earlier one.
    if (title.left(8) == "MaxIm DL") lngMaxImThreadID = OwningThread(hwnd);
    return 1;
}

int32_t FindCCDSoftWindowProc(win::HWND hwnd, win::LPARAM) {
    const QString title = TitleOf(hwnd);
    auto has = [&title](const char* part) { return title.contains(part, Qt::CaseInsensitive); };
    // Untitled windows, titles without "CCDSoft", and titles that also contain "App" or "Server"
    // are skipped.
    if (title.isEmpty() || !has("CCDSoft") || has("App") || has("Server")) return 1;
    auto record = [hwnd] {
        lngCCDSoftThreadID = OwningThread(hwnd, &lngCCDSoftProcessID);
        lngCCDSoftWindow = hwnd;
    };
    // An "Imager" title is recorded and returning 0 ends the enumeration, so no later window can
    // overwrite it.
    if (has("Imager")) {
        record();
        return 0;
    }
    // For example, the title "CCDSoft5" has no space and 8 characters, so it is passed over.
    const bool oneWordOfEight = !title.contains(' ') && title.size() == 8;
    if (oneWordOfEight || has("Program Files") || has("Help")) return 1;
    // Any other candidate is recorded but the search goes on, so a later candidate or an "Imager"
    // window replaces it.
    record();
    return 1;
}

int32_t FindRoboFocusWindowProc(win::HWND hwnd, win::LPARAM) {
    const QString title = TitleOf(hwnd);
    if (title.left(9) == "RoboFocus") lngRoboFocusThreadID = OwningThread(hwnd);
    return 1;
}

int32_t FindMaxImProcess() {
    // The reset comes before enumeration, so a return of 0 means no window matched in this search.
    lngMaxImThreadID = 0;
    EnumWith(FindMaxImWindowProc);
    return lngMaxImThreadID;
}

int32_t FindCCDSoftWindow() {
    // A window found by an earlier search may be gone: forget it before looking again.
    lngCCDSoftThreadID = 0;
    lngCCDSoftProcessID = 0;
    lngCCDSoftWindow = 0;
    EnumWith(FindCCDSoftWindowProc);
    return lngCCDSoftThreadID;
}

int32_t FindRoboFocusWindow() {
    lngRoboFocusThreadID = 0;
    EnumWith(FindRoboFocusWindowProc);
    return lngRoboFocusThreadID;
}

namespace {
constexpr const char* kDialogClass = "#32770";
constexpr const char* kRoboFocusClass = "ThunderRT6FormDC";
constexpr const char* kRoboFocusConfiguration = "RoboFocus Configuration";

// Calls visit for each window from the foreground one down the z-order, letting messages
// run at each, until visit answers true; the window it stopped at, or 0.
template <typename F>
win::HWND WalkFromForeground(F visit) {
    win::HWND h = win::GetForegroundWindow();
    // With no foreground window, the walk starts at the top of the z-order.
    if (h == 0) h = win::GetTopWindow(0);
    for (; h != 0; h = win::GetWindow(h, win::GW_HWNDNEXT)) {
        // Messages are pumped at every window visited, so other handlers can run in the middle of
        // a search.
        Services().Pump();
        if (visit(h)) return h;
    }
    return 0;
}

bool RoboFocusDrivenDirectly() {
    // The window is only touched for one of these three ProgIDs, and only when MaxIm's RoboFocus
    // driver is not in use.
    return (strFocuserProgID == "RoboFocusServer.Focuser" ||
            strFocuserProgID == "RoboFocus.Focuser" ||
            strFocuserProgID == "RoboFocusDummy.Focuser") &&
           !UsesMaxImRoboFocusDriver();
}

// The camera program's main window, as the raising and the moves take it.
win::HWND ImagingProgramWindow() {
    switch (ActiveCameraProgram()) {
        case CameraProgram::MaxIm:
            return InstalledCameraWindowFinders().getMaxImMainWindow();
        case CameraProgram::CCDSoft:
            return GetCCDSoftWindow();
        default:
            return 0;
    }
}

// A maximised window is left as it is; a minimised one is restored; then it goes on top.
void Raise(win::HWND hwnd) {
    // A maximised window is not even brought to the top.
    if (win::IsZoomed(hwnd)) return;
    if (win::IsIconic(hwnd)) win::ShowWindow(hwnd, win::SW_RESTORE);
    win::BringWindowToTop(hwnd);
}

int32_t Twips(double pixels, double twipsPerPixel) {
    // Twips and Pixels convert by multiplying or dividing by the per-axis factor, rounded through
    // CLng. For example, 100 pixels at 15 twips per pixel gives 1500, and 1500 twips gives back
    // 100.
    return vb::CLng(pixels * twipsPerPixel);
}
int Pixels(int32_t twips, double twipsPerPixel) {
    return vb::CLng(twips / twipsPerPixel);
}
}  // namespace

bool FindOpenWindowTitle(const QString& text, int16_t& matchCount, bool partialMatch,
                         bool caseSensitive) {
    matchCount = 0;
    const Qt::CaseSensitivity wholeTitleCase =
        caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The visitor always returns false, so the whole z-order below the foreground window is
    // counted. In partial mode caseSensitive has no effect.
    WalkFromForeground([&](win::HWND h) {
        const QString title = TitleOf(h);
        if (title.isEmpty()) return false;
        const bool match = partialMatch ? title.contains(text, Qt::CaseInsensitive)
                                        : title.compare(text, wholeTitleCase) == 0;
        if (match) ++matchCount;
        return false;
    });
    return matchCount > 0;
}

// The second parameter is ignored.
win::HWND FindWindowByTitlePart(const QString& text, bool) {
    return WalkFromForeground(
        [&text](win::HWND h) { return TitleOf(h).contains(text, Qt::CaseInsensitive); });
}

win::HWND FindProgramDialog(const char* title, const char* progId) {
    const QString program = GetLocalServerPath(progId);
    // With no registered server path, the first dialog of the title is taken whatever process owns
    // it.
    if (program.isEmpty()) return win::FindWindow(kDialogClass, title);
    for (win::HWND h = win::FindWindowEx(0, 0, kDialogClass, title); h != 0;
         h = win::FindWindowEx(0, h, kDialogClass, title)) {
        int32_t processId = 0;
        OwningThread(h, &processId);
        const win::ProcessInfo* process =
            win::Processes::Instance().Find(static_cast<uint32_t>(processId));
        // The owning process's executable path must equal the registered path exactly, letter case
        // included.
        if (process && QString::fromStdString(process->exePath) == program) return h;
    }
    return 0;
}

win::HWND GetMaxImCCDWindow() {
    const char* title = GetMaxImVersion() >= 5 ? "Camera Control" : "MaxIm CCD";
    const win::HWND dialog = FindProgramDialog(title, camera::kMaxImApplicationProgId);
    if (!dialog) ReportMissing("Could not find MaxIm CCD Window");
    return dialog;
}

win::HWND GetMaxImMainWindow() {
    const win::HWND mainWindow = win::GetParent(GetMaxImCCDWindow());
    if (!mainWindow) ReportMissing("Could not find MaxIm Main Window");
    return mainWindow;
}

win::HWND GetCCDSoftWindow() {
    // The finder may be replaced through InstallCameraWindowFinders, but the result is read from
    // lngCCDSoftWindow, so a replacement must fill it in.
    InstalledCameraWindowFinders().findCCDSoftWindow();
    if (lngCCDSoftWindow == 0) ReportMissing("Could not find CCDSoft Window");
    return lngCCDSoftWindow;
}

win::HWND GetCCDSoftCameraControlWindow() {
    const win::HWND dialog = FindProgramDialog("Camera Control", camera::kCCDSoftCameraProgId);
    if (!dialog) ReportMissing("Could not find CCDSoft Camera Control Window");
    return dialog;
}

win::HWND GetRoboFocusWindow() {
    for (win::HWND h = win::FindWindowEx(0, 0, kRoboFocusClass, nullptr); h != 0;
         h = win::FindWindowEx(0, h, kRoboFocusClass, nullptr)) {
        // This sends WM_GETTEXT to a top-level window to read its title. The exact "RoboFocus
        // Configuration" title is skipped, and other titles starting with "RoboFocus" in any case
        // are accepted.
        const QString title = GetControlText(h);
        if (title.startsWith("RoboFocus", Qt::CaseInsensitive) && title != kRoboFocusConfiguration)
            return h;
    }
    ReportMissing("Could not find RoboFocus Window");
    return 0;
}

int32_t GetRoboFocusWindowRect() {
    win::RECT r;
    if (!win::GetWindowRect(GetRoboFocusWindow(), &r)) return 0;
    // Only the height is returned, converted with the vertical factor.
    return Twips(r.bottom - r.top, vb::TwipsPerPixelY());
}

void GetWindowRectTwips(win::HWND hwnd, int32_t& left, int32_t& top, int32_t& width,
                        int32_t& height) {
    win::RECT r;
    if (!win::GetWindowRect(hwnd, &r)) return;
    const double x = vb::TwipsPerPixelX(), y = vb::TwipsPerPixelY();
    // A window partly off the screen's left or top edge keeps its full size.
    left = std::max(0, Twips(r.left, x));
    top = std::max(0, Twips(r.top, y));
    // Size comes from the raw rectangle, so clamping left or top does not shrink it. For example,
    // a left of -8 pixels at 15 twips per pixel gives -120 and is stored as 0.
    height = Twips(r.bottom - r.top, y);
    width = Twips(r.right - r.left, x);
}

void MoveWindowTwips(win::HWND hwnd, int32_t left, int32_t top, int32_t width, int32_t height) {
    const double x = vb::TwipsPerPixelX(), y = vb::TwipsPerPixelY();
    // Restoring first lets a minimised or maximised window take the new rectangle.
    win::ShowWindow(hwnd, win::SW_RESTORE);
    win::MoveWindow(hwnd, Pixels(left, x), Pixels(top, y), Pixels(width, x), Pixels(height, y),
                    true);
}

void MoveImagingProgramWindow(int32_t left, int32_t top, int32_t width, int32_t height) {
    // Any program other than MaxIm or CCDSoft leaves ImagingProgramWindow at 0, and this early
    // return avoids acting on that.
    if (ActiveCameraProgram() == CameraProgram::Other) return;
    MoveWindowTwips(ImagingProgramWindow(), left, top, width, height);
}

void BringImagingProgramToFront() {
    if (ActiveCameraProgram() == CameraProgram::Other) return;
    Raise(ImagingProgramWindow());
}

void BringRoboFocusToFront() {
    if (RoboFocusDrivenDirectly()) Raise(GetRoboFocusWindow());
}

void RefreshRoboFocusWindowFrame() {
    if (!RoboFocusDrivenDirectly()) return;
    // SWP_NOSIZE keeps the size, so the zero coordinates move the window to the top-left corner,
    // and SWP_FRAMECHANGED makes the system recompute its frame.
    win::SetWindowPos(GetRoboFocusWindow(), win::HWND_TOP, 0, 0, 0, 0,
                      win::SWP_FRAMECHANGED | win::SWP_NOSIZE);
}

QString GetWindowCaption(win::HWND hwnd) {
    return TitleOf(hwnd);
}

bool BringWindowToForeground(win::HWND hwnd) {
    return win::SetForegroundWindow(hwnd);
}

namespace {
CameraWindowFinders& Finders() {
    // The function-local static is built on first use, so the finders exist before any install.
    static CameraWindowFinders finders;
    return finders;
}
}  // namespace

void InstallCameraWindowFinders(CameraWindowFinders finders) {
    // Every empty member is filled with the link's own function, so an installed set always has
    // all three members.
    if (!finders.findCCDSoftWindow) finders.findCCDSoftWindow = [] { return FindCCDSoftWindow(); };
    if (!finders.maxImCameraIsConnected)
        finders.maxImCameraIsConnected = [] { return MaxImCameraIsConnected(); };
    if (!finders.getMaxImMainWindow)
        finders.getMaxImMainWindow = [] { return GetMaxImMainWindow(); };
    Finders() = std::move(finders);
}

const CameraWindowFinders& InstalledCameraWindowFinders() {
    // Only findCCDSoftWindow is checked, which is enough because any install fills all three
    // members.
    if (!Finders().findCCDSoftWindow) InstallCameraWindowFinders({});
    return Finders();
}

void ResetProgramWindows() {
    // The search results are cleared back to their "nothing found" value of 0.
    lngMaxImThreadID = lngCCDSoftThreadID = lngCCDSoftProcessID = lngCCDSoftWindow = 0;
    lngRoboFocusThreadID = 0;
}
