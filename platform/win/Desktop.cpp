/*
 * Simulates a desktop of windows in memory behind Win32-style window calls. The Desktop singleton
 * maps each handle to its Window and keeps top-level handles in z-order, top first, along with the
 * foreground handle. Each window keeps its children in creation order. SendMessage offers a
 * message to the window's proc first and falls back to DefaultHandling, which answers text,
 * button, tab and close messages from the stored fields. Program callbacks can create or destroy
 * windows, so the enumerations walk copied lists and skip windows that no longer exist.
 */
#include "platform/win/Desktop.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace win {
namespace {
// A null pattern matches any text, which lets FindWindow take a null class or name; otherwise the
// comparison is case-insensitive over equal lengths.
bool SameText(const std::string& a, const char* b) {
    if (!b) return true;
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool Matches(const Desktop::Window& w, const char* cls, const char* name) {
    return SameText(w.params.className, cls) && SameText(w.params.text, name);
}

// The text WM_GETTEXT reaches: an edit box's contents, otherwise the window name.
const std::string& MessageText(const Desktop::Window& w) {
    return Desktop::IsEditClass(w.params.className) ? w.contents : w.params.text;
}

// The index is an unsigned WPARAM, so a negative index passed in becomes huge and is refused with
// -1, as is every index when tabCount is zero or negative; the callback runs only when the
// selection actually changes.
LRESULT SelectTab(HWND hwnd, WPARAM index, bool returnPrevious) {
    Desktop::Window* w = Desktop::Instance().Get(hwnd);
    const int previous = w->tabSelection;
    if (index >= static_cast<WPARAM>(std::max(0, w->params.tabCount))) return -1;
    w->tabSelection = static_cast<int>(index);
    auto notify = w->params.onTabSelected;
    if (notify && previous != static_cast<int>(index)) notify(hwnd, static_cast<int>(index));
    return returnPrevious ? previous : 0;
}

LRESULT DefaultHandling(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Desktop& d = Desktop::Instance();
    Desktop::Window* w = d.Get(hwnd);
    switch (message) {
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(MessageText(*w).size());
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            // Copies at most wParam - 1 characters and terminates: with wParam 5 and text "Hello
            // world" the buffer gets "Hell" and 4 is returned.
            if (!buffer || wParam == 0) return 0;
            const std::string& text = MessageText(*w);
            const size_t n = std::min<size_t>(text.size(), wParam - 1);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // A null text clears it; edit boxes store it in contents, other windows in their name,
            // then onTextChanged runs and 1 is returned.
            std::string value = text ? text : "";
            if (Desktop::IsEditClass(w->params.className))
                w->contents = std::move(value);
            else
                w->params.text = std::move(value);
            auto notify = w->params.onTextChanged;
            if (notify) notify(hwnd);
            return 1;
        }
        case BM_GETSTATE:
            return w->params.buttonState;
        case BM_GETCHECK:
            // The check state is the low two bits of buttonState; BM_SETCHECK replaces only those
            // bits and BM_SETSTATE only BST_PUSHED.
            return w->params.buttonState & 3;
        case BM_SETCHECK:
            w->params.buttonState = (w->params.buttonState & ~3) | static_cast<int>(wParam & 3);
            return 0;
        case BM_SETSTATE:
            w->params.buttonState = wParam ? (w->params.buttonState | BST_PUSHED)
                                           : (w->params.buttonState & ~BST_PUSHED);
            return 0;
        case BM_CLICK: {
            auto click = w->params.onClick;
            if (click) click(hwnd);
            return 0;
        }
        case TCM_GETITEMCOUNT:
            return w->params.tabCount;
        case TCM_GETCURSEL:
        case TCM_GETCURFOCUS:
            return w->tabSelection;
        case TCM_SETCURSEL:
            return SelectTab(hwnd, wParam, true);
        case TCM_SETCURFOCUS:
            SelectTab(hwnd, wParam, false);
            return 0;
        // WM_CLOSE destroys the window outright, with its children and owned windows; unknown
        // messages return 0.
        case WM_CLOSE:
            d.DestroyWindow(hwnd);
            return 0;
        default:
            return 0;
    }
}

// Follows parent links, not owners, up to a window with none; a handle that does not resolve on
// the way gives 0.
HWND TopLevelOf(HWND hwnd) {
    Desktop& d = Desktop::Instance();
    while (const Desktop::Window* w = d.Get(hwnd)) {
        if (!w->params.parent) return hwnd;
        hwnd = w->params.parent;
    }
    return 0;
}

void MoveBy(HWND hwnd, int dx, int dy) {
    Desktop::Window* w = Desktop::Instance().Get(hwnd);
    if (!w) return;
    w->params.rect.left += dx;
    w->params.rect.right += dx;
    w->params.rect.top += dy;
    w->params.rect.bottom += dy;
    // Children shift by the same offset, recursively, so the subtree keeps its layout.
    for (HWND c : std::vector<HWND>(w->children)) MoveBy(c, dx, dy);
}

// Depth-first, each child before its own children; a false from the callback stops the whole walk
// and is passed up, and an unknown parent gives true.
bool EnumChildrenOf(HWND parent, const std::function<bool(HWND)>& callback) {
    const Desktop::Window* w = Desktop::Instance().Get(parent);
    if (!w) return true;
    for (HWND c : std::vector<HWND>(w->children)) {
        if (!IsWindow(c)) continue;
        if (!callback(c)) return false;
        if (!EnumChildrenOf(c, callback)) return false;
    }
    return true;
}
}  // namespace

Desktop& Desktop::Instance() {
    static Desktop desktop;
    return desktop;
}

bool Desktop::IsEditClass(const std::string& className) {
    return SameText(className, "Edit") || SameText(className, "ThunderRT6TextBox");
}

Desktop::Window* Desktop::Get(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}
const Desktop::Window* Desktop::Get(HWND hwnd) const {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

// An unknown parent fails with 0. Handles step by 4 and Reset does not rewind them. A child loses
// any owner and is appended to its parent. A top-level window goes on top when it activates or
// nothing is foreground, becoming foreground only if it activates and is visible; otherwise it
// lands just below the foreground window.
HWND Desktop::CreateWindow(const WindowParams& params) {
    if (params.parent && !Get(params.parent)) return 0;
    const HWND h = nextHandle_;
    nextHandle_ += 4;
    Window w;
    w.params = params;
    if (params.parent) w.params.owner = 0;
    windows_.emplace(h, std::move(w));
    if (params.parent) {
        Get(params.parent)->children.push_back(h);
        return h;
    }
    const HWND fg = Foreground();
    if (params.activate || !fg) {
        topLevel_.insert(topLevel_.begin(), h);
        if (params.activate && params.visible) foreground_ = h;
    } else {
        topLevel_.insert(std::find(topLevel_.begin(), topLevel_.end(), fg) + 1, h);
    }
    return h;
}

void Desktop::Unlink(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return;
    if (w->params.parent) {
        if (Window* p = Get(w->params.parent)) std::erase(p->children, hwnd);
    } else {
        std::erase(topLevel_, hwnd);
    }
}

// Children go first, then every window owned by this one; owned handles are collected before any
// is destroyed because destruction erases entries from windows_. Returns false for an unknown
// handle.
bool Desktop::DestroyWindow(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return false;
    for (HWND c : std::vector<HWND>(w->children)) DestroyWindow(c);
    std::vector<HWND> owned;
    for (const auto& [h, other] : windows_)
        if (other.params.owner == hwnd) owned.push_back(h);
    for (HWND o : owned) DestroyWindow(o);
    Unlink(hwnd);
    windows_.erase(hwnd);
    if (foreground_ == hwnd) foreground_ = 0;
    return true;
}

// Only top-level windows are matched; their children and owned windows go with them. Matches are
// collected first because each destruction edits topLevel_.
void Desktop::DestroyProcessWindows(uint32_t processId) {
    std::vector<HWND> mine;
    for (HWND h : topLevel_)
        if (Get(h)->params.processId == processId) mine.push_back(h);
    for (HWND h : mine) DestroyWindow(h);
}

// nextHandle_ is kept, so handles made after a reset differ from earlier ones.
void Desktop::Reset() {
    windows_.clear();
    topLevel_.clear();
    foreground_ = 0;
}

// Writes directly, without the proc or onTextChanged that WM_SETTEXT involves.
void Desktop::SetControlText(HWND hwnd, const std::string& text) {
    if (Window* w = Get(hwnd))
        (IsEditClass(w->params.className) ? w->contents : w->params.text) = text;
}

std::string Desktop::ControlText(HWND hwnd) const {
    const Window* w = Get(hwnd);
    return w ? MessageText(*w) : std::string();
}

void Desktop::SetButtonState(HWND hwnd, int state) {
    if (Window* w = Get(hwnd)) w->params.buttonState = state;
}

int Desktop::TabSelection(HWND hwnd) const {
    const Window* w = Get(hwnd);
    return w ? w->tabSelection : -1;
}

// A non-topmost window goes just below the run of topmost windows at the front; a topmost one goes
// to the very front. Children are ignored.
void Desktop::Raise(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || w->params.parent) return;
    std::erase(topLevel_, hwnd);
    // Topmost windows stay above the others.
    auto pos = topLevel_.begin();
    if (!w->topmost)
        while (pos != topLevel_.end() && Get(*pos)->topmost) ++pos;
    topLevel_.insert(pos, hwnd);
}

// Sending a window to the bottom also clears its topmost flag.
void Desktop::Lower(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || w->params.parent) return;
    w->topmost = false;
    std::erase(topLevel_, hwnd);
    topLevel_.push_back(hwnd);
}

// When after is not in the top-level list, hwnd goes to the bottom.
void Desktop::PlaceAfter(HWND hwnd, HWND after) {
    if (!Get(hwnd) || !Get(after) || hwnd == after) return;
    std::erase(topLevel_, hwnd);
    auto it = std::find(topLevel_.begin(), topLevel_.end(), after);
    topLevel_.insert(it == topLevel_.end() ? it : it + 1, hwnd);
}

// A foreground handle whose window is gone reads as 0.
HWND Desktop::Foreground() const {
    return Get(foreground_) ? foreground_ : 0;
}

HWND FindWindow(const char* className, const char* windowName) {
    return FindWindowEx(0, 0, className, windowName);
}

// The search starts after childAfter, which must be in the list or the result is 0.
HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName) {
    Desktop& d = Desktop::Instance();
    std::vector<HWND> list;
    if (parent) {
        const Desktop::Window* p = d.Get(parent);
        if (!p) return 0;
        list = p->children;
    } else {
        list = d.TopLevel();
    }
    auto it = list.begin();
    if (childAfter) {
        it = std::find(list.begin(), list.end(), childAfter);
        if (it == list.end()) return 0;
        ++it;
    }
    for (; it != list.end(); ++it)
        if (Matches(*d.Get(*it), className, windowName)) return *it;
    return 0;
}

// Visits top-level windows only, top first; a false return stops the walk.
bool EnumWindows(const std::function<bool(HWND)>& callback) {
    for (HWND h : std::vector<HWND>(Desktop::Instance().TopLevel())) {
        if (!IsWindow(h)) continue;
        if (!callback(h)) return false;
    }
    return true;
}

bool EnumChildWindows(HWND parent, const std::function<bool(HWND)>& callback) {
    return EnumChildrenOf(parent, callback);
}

// Reads the window name even for edit boxes; their contents come through WM_GETTEXT or
// ControlText.
int GetWindowTextLength(HWND hwnd) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    return w ? static_cast<int>(w->params.text.size()) : 0;
}

std::string GetWindowText(HWND hwnd) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    return w ? w->params.text : std::string();
}

std::string GetClassName(HWND hwnd) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    return w ? w->params.className : std::string();
}

// Goes through SendMessage so the proc sees WM_SETTEXT and edit boxes update their contents.
bool SetWindowText(HWND hwnd, const std::string& text) {
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    if (!w) return 0;
    // A proc that returns a value answers the message; an empty result falls through to the
    // default handling, unless the proc destroyed the window, which gives 0.
    if (WindowProc proc = w->params.proc) {
        if (std::optional<LRESULT> handled = proc(hwnd, message, wParam, lParam)) return *handled;
        if (!IsWindow(hwnd)) return 0;
    }
    return DefaultHandling(hwnd, message, wParam, lParam);
}

uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* processId) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    if (processId) *processId = w ? w->params.processId : 0;
    return w ? w->params.threadId : 0;
}

bool IsWindow(HWND hwnd) {
    return Desktop::Instance().Get(hwnd) != nullptr;
}

bool IsWindowVisible(HWND hwnd) {
    const Desktop& d = Desktop::Instance();
    const Desktop::Window* w = d.Get(hwnd);
    if (!w) return false;
    // Every window up the parent chain must be visible; a parent handle that no longer resolves
    // ends the walk as visible.
    for (; w; w = d.Get(w->params.parent)) {
        if (!w->params.visible) return false;
        if (!w->params.parent) break;
    }
    return true;
}

bool IsIconic(HWND hwnd) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    // showState is 0 for normal, 1 for minimized and 2 for maximized, as ShowWindow sets it.
    return w && w->showState == 1;
}

bool IsZoomed(HWND hwnd) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    return w && w->showState == 2;
}

bool ShowWindow(HWND hwnd, int command) {
    Desktop& d = Desktop::Instance();
    Desktop::Window* w = d.Get(hwnd);
    if (!w) return false;
    // Returns the previous visibility. SW_HIDE only hides; every other command shows the window.
    // Restore, normal, maximize, SW_SHOW (which keeps showState) and SW_SHOWMINIMIZED also
    // activate it, raising a top-level window and making it foreground. No placement callback
    // runs.
    const bool wasVisible = w->params.visible;
    bool activate = false;
    switch (command) {
        case SW_HIDE:
            w->params.visible = false;
            return wasVisible;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            w->showState = 0;
            activate = true;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            w->showState = 1;
            activate = command == SW_SHOWMINIMIZED;
            break;
        case SW_MAXIMIZE:
            w->showState = 2;
            activate = true;
            break;
        case SW_SHOW:
            activate = true;
            break;
        default:  // SW_SHOWNOACTIVATE, SW_SHOWNA and the rest: shown where it is
            break;
    }
    w->params.visible = true;
    if (activate && !w->params.parent) {
        d.Raise(hwnd);
        d.SetForeground(hwnd);
    }
    return wasVisible;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    if (!w || !rect) return false;
    *rect = w->params.rect;
    return true;
}

namespace {
// Tells the owning program that its top-level window was moved, sized or raised.
void NotifyPlaced(HWND hwnd, bool moved, bool raised) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    // Nothing is sent for child windows, windows without a callback, or calls that neither moved
    // nor raised.
    if (!w || w->params.parent || !w->params.onPlaced || !(moved || raised)) return;
    // A copy: the program may change the desktop.
    const std::function<void(HWND, bool, bool)> notify = w->params.onPlaced;
    notify(hwnd, moved, raised);
}
}  // namespace

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
    (void)repaint;
    Desktop::Window* w = Desktop::Instance().Get(hwnd);
    if (!w) return false;
    // The move shifts the children too; the size is then set from the new left and top, and
    // repaint is ignored.
    MoveBy(hwnd, x - w->params.rect.left, y - w->params.rect.top);
    w->params.rect.right = x + width;
    w->params.rect.bottom = y + height;
    NotifyPlaced(hwnd, true, false);
    return true;
}

bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Desktop& d = Desktop::Instance();
    Desktop::Window* w = d.Get(hwnd);
    if (!w) return false;
    if (!(flags & SWP_NOMOVE)) MoveBy(hwnd, x - w->params.rect.left, y - w->params.rect.top);
    if (!(flags & SWP_NOSIZE)) {
        w->params.rect.right = w->params.rect.left + cx;
        w->params.rect.bottom = w->params.rect.top + cy;
    }
    // Z-order changes apply only to top-level windows; HWND_NOTOPMOST clears the mark, so Raise
    // puts the window below the topmost run.
    if (!(flags & SWP_NOZORDER) && !w->params.parent) {
        if (insertAfter == HWND_TOP) {
            d.Raise(hwnd);
        } else if (insertAfter == HWND_BOTTOM) {
            d.Lower(hwnd);
        } else if (insertAfter == HWND_TOPMOST) {
            w->topmost = true;
            d.Raise(hwnd);
        } else if (insertAfter == HWND_NOTOPMOST) {
            w->topmost = false;
            d.Raise(hwnd);
        } else {
            d.PlaceAfter(hwnd, insertAfter);
        }
    }
    if (flags & SWP_SHOWWINDOW) w->params.visible = true;
    // With both show and hide flags the window ends hidden.
    if (flags & SWP_HIDEWINDOW) w->params.visible = false;
    // Only HWND_TOP, HWND_TOPMOST and HWND_NOTOPMOST count as raising; moved is reported unless
    // both move and size were suppressed.
    const bool raised =
        !(flags & SWP_NOZORDER) &&
        (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST);
    NotifyPlaced(hwnd, (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE), raised);
    return true;
}

bool BringWindowToTop(HWND hwnd) {
    // Acts on the top-level ancestor, so a child handle raises its whole top-level window.
    const HWND top = TopLevelOf(hwnd);
    if (!top) return false;
    Desktop::Instance().Raise(top);
    NotifyPlaced(top, false, true);
    return true;
}

bool SetForegroundWindow(HWND hwnd) {
    const HWND top = TopLevelOf(hwnd);
    if (!top) return false;
    Desktop& d = Desktop::Instance();
    d.Raise(top);
    d.SetForeground(top);
    NotifyPlaced(top, false, true);
    return true;
}

HWND GetForegroundWindow() {
    return Desktop::Instance().Foreground();
}

HWND GetWindow(HWND hwnd, UINT command) {
    Desktop& d = Desktop::Instance();
    const Desktop::Window* w = d.Get(hwnd);
    if (!w) return 0;
    // Children have no owner, since CreateWindow clears it, so GW_OWNER gives 0 for them.
    if (command == GW_OWNER) return w->params.owner;
    if (command == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
    // Siblings are the parent's children or the top-level z-order; GW_HWNDNEXT and GW_HWNDPREV
    // give 0 at either end.
    const std::vector<HWND>& siblings =
        w->params.parent ? d.Get(w->params.parent)->children : d.TopLevel();
    if (siblings.empty()) return 0;
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (command) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            return (it == siblings.end() || it + 1 == siblings.end()) ? 0 : *(it + 1);
        case GW_HWNDPREV:
            return (it == siblings.begin() || it == siblings.end()) ? 0 : *(it - 1);
        default:
            return 0;
    }
}

HWND GetTopWindow(HWND hwnd) {
    Desktop& d = Desktop::Instance();
    // With no handle, returns the top of the z-order; otherwise the window's first child.
    if (!hwnd) return d.TopLevel().empty() ? 0 : d.TopLevel().front();
    const Desktop::Window* w = d.Get(hwnd);
    return (w && !w->children.empty()) ? w->children.front() : 0;
}

HWND GetParent(HWND hwnd) {
    const Desktop::Window* w = Desktop::Instance().Get(hwnd);
    if (!w) return 0;
    // A top-level window reports its owner as parent.
    return w->params.parent ? w->params.parent : w->params.owner;
}

}  // namespace win
