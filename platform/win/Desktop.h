#pragma once
// The desktop model: other programs' windows, as the programs find, read, move and raise
// them with the window functions of the system they were written for. A window has a
// handle, a class, a window name, a parent (child windows) or an owner (top-level windows),
// children in creation order, an owning process and thread, visibility, a minimised or
// maximised state, a screen rectangle and a place in the z-order. The simulated programs
// fill it; nothing here draws.
//
// As on that system, the name of an edit box is the text it was created with: WM_GETTEXT
// and WM_SETTEXT reach its contents, while FindWindowEx and GetWindowText see the name.
// Messages are handled by the window's own procedure first, then by the default handling
// of its class (edit boxes, buttons, tab controls).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace win {

using HWND = int32_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Messages.
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT TCM_GETITEMCOUNT = 0x1304;
inline constexpr UINT TCM_GETCURSEL = 0x130B;
inline constexpr UINT TCM_SETCURSEL = 0x130C;
inline constexpr UINT TCM_GETCURFOCUS = 0x132F;
inline constexpr UINT TCM_SETCURFOCUS = 0x1330;

// Button states (BM_GETSTATE).
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;
inline constexpr int BST_PUSHED = 4;
inline constexpr int BST_FOCUS = 8;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos.
inline constexpr HWND HWND_TOP = 0;
inline constexpr HWND HWND_BOTTOM = 1;
inline constexpr HWND HWND_TOPMOST = -1;
inline constexpr HWND HWND_NOTOPMOST = -2;
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// GetWindow.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// A window's own handling of a message; nullopt leaves the message to the default handling.
using WindowProc = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

struct WindowParams {
    std::string className;
    std::string text;  // the window name: title, label text, button caption
    HWND parent = 0;   // makes a child window of this window
    HWND owner = 0;    // a top-level window owned by this one
    uint32_t processId = 0;
    uint32_t threadId = 0;
    RECT rect;  // screen coordinates
    bool visible = true;
    bool activate = false;  // a top-level window that becomes the foreground window
    int buttonState = BST_UNCHECKED;
    int tabCount = 0;
    WindowProc proc;
    // Notifications to the owning program: a WM_SETTEXT that changed the text, BM_CLICK on
    // a button, a new selection of a tab control.
    std::function<void(HWND)> onTextChanged;
    std::function<void(HWND)> onClick;
    std::function<void(HWND, int)> onTabSelected;
    // A top-level window moved or sized (moved), or brought to the top of the z-order
    // (raised), through the window functions: another program arranging the desktop.
    std::function<void(HWND, bool moved, bool raised)> onPlaced;
};

class Desktop {
  public:
    static Desktop& Instance();

    // A new window: a child goes to the end of its parent's children, a top-level window
    // to the top of the z-order (or just below the foreground window when it does not
    // take the focus and a foreground window exists).
    HWND CreateWindow(const WindowParams& params);
    // Destroys the window, its children and the windows it owns.
    bool DestroyWindow(HWND hwnd);
    void DestroyProcessWindows(uint32_t processId);
    // Forgets every window (tests).
    void Reset();

    // The owning program's own changes, which send no notification.
    void SetControlText(HWND hwnd, const std::string& text);
    std::string ControlText(HWND hwnd) const;
    void SetButtonState(HWND hwnd, int state);
    int TabSelection(HWND hwnd) const;

    // Used by the window functions below.
    struct Window {
        WindowParams params;
        std::string contents;  // an edit box's text
        std::vector<HWND> children;
        int showState = 0;  // 0 normal, 1 minimised, 2 maximised
        bool topmost = false;
        int tabSelection = 0;
    };
    Window* Get(HWND hwnd);
    const Window* Get(HWND hwnd) const;
    // Top-level windows, top of the z-order first.
    const std::vector<HWND>& TopLevel() const { return topLevel_; }
    void Raise(HWND topLevelWindow);
    void Lower(HWND topLevelWindow);
    void PlaceAfter(HWND topLevelWindow, HWND after);
    HWND Foreground() const;
    void SetForeground(HWND hwnd) { foreground_ = hwnd; }
    static bool IsEditClass(const std::string& className);

  private:
    Desktop() = default;
    void Unlink(HWND hwnd);

    std::map<HWND, Window> windows_;
    std::vector<HWND> topLevel_;
    HWND nextHandle_ = 0x00010010;
    HWND foreground_ = 0;
};

// The window functions, as the programs call them.
HWND FindWindow(const char* className, const char* windowName);
HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName);
// Top-level windows (hidden ones too) in z-order; stops when the callback answers false.
// Returns false when it was stopped.
bool EnumWindows(const std::function<bool(HWND)>& callback);
// Every descendant of parent, depth first in child order.
bool EnumChildWindows(HWND parent, const std::function<bool(HWND)>& callback);
int GetWindowTextLength(HWND hwnd);
std::string GetWindowText(HWND hwnd);
std::string GetClassName(HWND hwnd);
bool SetWindowText(HWND hwnd, const std::string& text);
// WM_GETTEXT takes the buffer size in wParam and a char buffer in lParam; WM_SETTEXT a
// NUL-terminated text in lParam.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The thread that made the window (0 for no window); the process id into processId.
uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* processId);
bool IsWindow(HWND hwnd);
// Visible, and every ancestor visible too.
bool IsWindowVisible(HWND hwnd);
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);
// Returns whether the window was visible before.
bool ShowWindow(HWND hwnd, int command);
bool GetWindowRect(HWND hwnd, RECT* rect);
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool BringWindowToTop(HWND hwnd);
bool SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND GetWindow(HWND hwnd, UINT command);
HWND GetTopWindow(HWND hwnd);
// A child's parent, or a top-level window's owner.
HWND GetParent(HWND hwnd);

}  // namespace win
