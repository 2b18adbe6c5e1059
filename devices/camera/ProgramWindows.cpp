// The window searches of other programs.

#include "devices/camera/ProgramWindows.h"

#include <QString>

int32_t lngMaxImThreadID = 0;
int32_t lngCCDSoftThreadID = 0;
int32_t lngCCDSoftProcessID = 0;
int32_t lngCCDSoftWindow = 0;
int32_t lngRoboFocusThreadID = 0;

namespace {
// The title as GetWindowTextLength and GetWindowText read it.
QString TitleOf(win::HWND hwnd) {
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
    win::EnumWindows([proc](win::HWND hwnd) { return proc(hwnd, 0) != 0; });
}
}  // namespace

int32_t FindMaxImWindowProc(win::HWND hwnd, win::LPARAM) {
    const QString title = TitleOf(hwnd);
    if (title.left(8) == "MaxIm DL") lngMaxImThreadID = OwningThread(hwnd);
    return 1;
}

int32_t FindCCDSoftWindowProc(win::HWND hwnd, win::LPARAM) {
    const QString title = TitleOf(hwnd);
    auto has = [&title](const char* part) { return title.contains(part, Qt::CaseInsensitive); };
    if (title.isEmpty() || !has("CCDSoft") || has("App") || has("Server")) return 1;
    auto record = [hwnd] {
        lngCCDSoftThreadID = OwningThread(hwnd, &lngCCDSoftProcessID);
        lngCCDSoftWindow = hwnd;
    };
    if (has("Imager")) {
        record();
        return 0;
    }
    const bool oneWordOfEight = !title.contains(' ') && title.size() == 8;
    if (oneWordOfEight || has("Program Files") || has("Help")) return 1;
    record();
    return 1;
}

int32_t FindRoboFocusWindowProc(win::HWND hwnd, win::LPARAM) {
    const QString title = TitleOf(hwnd);
    if (title.left(9) == "RoboFocus") lngRoboFocusThreadID = OwningThread(hwnd);
    return 1;
}

int32_t FindMaxImProcess() {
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

void ResetProgramWindows() {
    lngMaxImThreadID = lngCCDSoftThreadID = lngCCDSoftProcessID = lngCCDSoftWindow = 0;
    lngRoboFocusThreadID = 0;
}
