/*
 * Creates a simulated program's windows in the desktop model, each stamped with the maker's
 * process and thread ids so that it belongs to that program. Top-level windows are created hidden
 * and then shown through ShowWindow. Child rectangles are offset from the parent's rectangle.
 * Fields stack a label and an edit box per row and pass every text change back to the program.
 */
#include "platform/sim/SimWindows.h"

namespace sim {
namespace {
// Geometry of a field row on a dialog page.
constexpr int kRowHeight = 24;
constexpr int kLabelWidth = 80;
constexpr int kEditWidth = 70;
}  // namespace

win::HWND WindowMaker::TopLevel(const std::string& className, const std::string& title, int x,
                                int y, int w, int h, int showCmd, win::HWND owner) const {
    win::WindowParams s;
    s.className = className;
    s.text = title;
    s.owner = owner;
    s.processId = pid_;
    s.threadId = tid_;
    s.rect = {x, y, x + w, y + h};
    s.visible = false;
    const win::HWND hwnd = win::Desktop::Instance().CreateWindow(s);
    // Creating the window hidden means SW_HIDE leaves it invisible, and any other command gets
    // whatever ShowWindow does for it.
    if (showCmd != win::SW_HIDE) win::ShowWindow(hwnd, showCmd);
    return hwnd;
}

win::HWND WindowMaker::Child(win::HWND parent, const std::string& className,
                             const std::string& text, int x, int y, int w, int h,
                             bool visible) const {
    win::RECT p;
    win::GetWindowRect(parent, &p);
    win::WindowParams s;
    s.className = className;
    s.text = text;
    s.parent = parent;
    s.processId = pid_;
    s.threadId = tid_;
    // Rectangles are in the parent's screen terms: a child at (10, 34) of a parent whose rectangle
    // starts at (200, 100) gets left 210 and top 134.
    s.rect = {p.left + x, p.top + y, p.left + x + w, p.top + y + h};
    s.visible = visible;
    return win::Desktop::Instance().CreateWindow(s);
}

win::HWND WindowMaker::Field(win::HWND page, const std::string& label, int row,
                             std::function<void(const std::string&)> onEdit) const {
    // Row 2 starts at y = 10 + 2*24 = 58. The label and edit are 20 high, leaving 4 between rows,
    // and the edit starts at x = 100, just past the 80-wide label at x = 10.
    const int y = 10 + row * kRowHeight;
    Child(page, "Static", label, 10, y, kLabelWidth, kRowHeight - 4);
    const win::HWND edit = Child(page, "Edit", "", 20 + kLabelWidth, y, kEditWidth, kRowHeight - 4);
    if (win::Desktop::Window* w = win::Desktop::Instance().Get(edit)) {
        // The callback copies onEdit, so an empty function is tolerated and the edit reports
        // nothing.
        w->params.onTextChanged = [onEdit](win::HWND h) {
            if (onEdit) onEdit(win::Desktop::Instance().ControlText(h));
        };
    }
    return edit;
}

void ShowOnlyPage(const std::vector<win::HWND>& pages, int index) {
    for (size_t i = 0; i < pages.size(); ++i) {
        if (win::Desktop::Window* w = win::Desktop::Instance().Get(pages[i]))
            w->params.visible = static_cast<int>(i) == index;
    }
}

}  // namespace sim
