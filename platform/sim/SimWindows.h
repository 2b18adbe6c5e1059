#pragma once
// Building a simulated program's windows in the desktop model: top-level windows, child
// controls placed relative to their parent, and dialog fields (a label followed by its
// edit box) whose contents the program keeps in step with its settings.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/Desktop.h"

namespace sim {

class WindowMaker {
  public:
    WindowMaker(uint32_t processId, uint32_t threadId) : pid_(processId), tid_(threadId) {}

    // A top-level window at (x, y) of size w x h, shown as showCmd asks.
    win::HWND TopLevel(const std::string& className, const std::string& title, int x, int y, int w,
                       int h, int showCmd, win::HWND owner = 0) const;
    // A child window at (x, y) inside its parent.
    win::HWND Child(win::HWND parent, const std::string& className, const std::string& text, int x,
                    int y, int w, int h, bool visible = true) const;
    // A "Static" label and, after it, an empty "Edit" box whose WM_SETTEXT calls onEdit with
    // the new contents. Returns the edit box.
    win::HWND Field(win::HWND page, const std::string& label, int row,
                    std::function<void(const std::string&)> onEdit) const;

  private:
    uint32_t pid_;
    uint32_t tid_;
};

// Shows one page of a tabbed dialog and hides the others.
void ShowOnlyPage(const std::vector<win::HWND>& pages, int index);

}  // namespace sim
