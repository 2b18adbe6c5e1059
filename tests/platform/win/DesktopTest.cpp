// The desktop model's window functions: finding, enumerating, texts of labels and edit
// boxes, buttons and tabs, z-order and the foreground, showing, moving and destroying.

#include <gtest/gtest.h>

#include "platform/win/Desktop.h"

using namespace win;

namespace {
// Every helper works through Desktop::Instance(), one desktop shared by all tests, so each test's
// windows, z-order and foreground remain until TearDown resets it.
class DesktopModel : public ::testing::Test {
  protected:
    void TearDown() override { Desktop::Instance().Reset(); }

    // Every top-level window gets process 40, thread 44 and the rect (100,100)-(500,400); activate
    // makes it the foreground window, and owner links it to another window without making it a
    // child.
    static HWND Top(const std::string& cls, const std::string& title, bool activate = false,
                    HWND owner = 0) {
        WindowParams s;
        s.className = cls;
        s.text = title;
        s.owner = owner;
        s.processId = 40;
        s.threadId = 44;
        s.rect = {100, 100, 500, 400};
        s.activate = activate;
        return Desktop::Instance().CreateWindow(s);
    }
    // A child gets the rect (110,120)-(160,140) and no process or thread ids.
    static HWND Child(HWND parent, const std::string& cls, const std::string& text) {
        WindowParams s;
        s.className = cls;
        s.text = text;
        s.parent = parent;
        s.rect = {110, 120, 160, 140};
        return Desktop::Instance().CreateWindow(s);
    }
    // Collects the top-level windows in the order EnumWindows visits them, topmost first: two
    // activated windows created as a then b come back as {b, a}.
    static std::vector<HWND> ZOrder() {
        std::vector<HWND> order;
        EnumWindows([&](HWND h) {
            order.push_back(h);
            return true;
        });
        return order;
    }
    // The 8-byte buffer leaves room for 7 characters and the NUL, and the returned count sets the
    // string's length, so "12345678" reads back as "1234567".
    static std::string Contents(HWND h) {
        char buffer[8] = {};
        const LRESULT n =
            SendMessage(h, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
        return std::string(buffer, static_cast<size_t>(n));
    }
};
}  // namespace

TEST_F(DesktopModel, FindsWindowsByClassAndNameIgnoringCaseAndAfterAChild) {
    const HWND dlg = Top("#32770", "Camera Control");
    const HWND page = Child(dlg, "#32770", "Settings");
    const HWND l1 = Child(page, "Static", "Width");
    const HWND e1 = Child(page, "Edit", "");
    const HWND l2 = Child(page, "Static", "Height");
    const HWND e2 = Child(page, "Edit", "");
    EXPECT_EQ(FindWindow("#32770", "camera control"), dlg);
    EXPECT_EQ(FindWindow(nullptr, "Camera Control"), dlg);
    EXPECT_EQ(FindWindow("#32770", "Settings"), 0);  // not a top-level window
    EXPECT_EQ(FindWindowEx(dlg, 0, "#32770", "Settings"), page);
    EXPECT_EQ(FindWindowEx(page, 0, "Edit", ""), e1);
    // The search begins after the given child, so starting after the label l1 finds e1, after l2
    // finds e2, and after e2 finds nothing.
    EXPECT_EQ(FindWindowEx(page, l1, "Edit", ""), e1);
    EXPECT_EQ(FindWindowEx(page, l2, "Edit", ""), e2);
    EXPECT_EQ(FindWindowEx(page, e2, "Edit", ""), 0);
    // A null class and a null name match any child, so the first child created comes back.
    EXPECT_EQ(FindWindowEx(page, 0, nullptr, nullptr), l1);
    // Children in creation order; all descendants depth first.
    std::vector<HWND> all;
    EnumChildWindows(dlg, [&](HWND h) {
        all.push_back(h);
        return true;
    });
    EXPECT_EQ(all, (std::vector<HWND>{page, l1, e1, l2, e2}));
    EXPECT_EQ(GetWindow(l1, GW_HWNDNEXT), e1);
    EXPECT_EQ(GetWindow(e2, GW_HWNDNEXT), 0);
    EXPECT_EQ(GetWindow(page, GW_CHILD), l1);
    EXPECT_EQ(GetClassName(e1), "Edit");
}

TEST_F(DesktopModel, EditContentsAreApartFromTheWindowName) {
    const HWND dlg = Top("#32770", "Dialog");
    const HWND edit = Child(dlg, "Edit", "");
    const HWND label = Child(dlg, "Static", "Seconds");
    int changes = 0;
    Desktop::Instance().Get(edit)->params.onTextChanged = [&](HWND) { ++changes; };
    EXPECT_TRUE(SetWindowText(edit, "12345678"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 8);
    EXPECT_EQ(Contents(edit), "1234567");  // cut to the buffer, NUL included
    // An edit's text lives in its contents while its window name stays empty, which is why the
    // search by the empty name still finds it.
    EXPECT_EQ(GetWindowText(edit), "");
    EXPECT_EQ(FindWindowEx(dlg, 0, "Edit", ""), edit);
    // A label's text is its name.
    SetWindowText(label, "Minutes");
    EXPECT_EQ(GetWindowText(label), "Minutes");
    EXPECT_EQ(Contents(label), "Minutes");
    // The owning program's own change sends no notification.
    Desktop::Instance().SetControlText(edit, "5");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Contents(edit), "5");
    // A window that refuses the text answers 0.
    Desktop::Instance().Get(edit)->params.proc = [](HWND, UINT m, WPARAM,
                                                    LPARAM) -> std::optional<LRESULT> {
        if (m == WM_SETTEXT) return 0;
        return std::nullopt;
    };
    EXPECT_FALSE(SetWindowText(edit, "9"));
    EXPECT_EQ(Contents(edit), "5");
}

TEST_F(DesktopModel, ButtonStatesAndTabSelection) {
    const HWND dlg = Top("#32770", "Dialog");
    const HWND button = Child(dlg, "Button", "&Connect");
    int clicks = 0;
    Desktop::Instance().Get(button)->params.onClick = [&](HWND) { ++clicks; };
    EXPECT_EQ(SendMessage(button, BM_GETSTATE, 0, 0), 0);
    SendMessage(button, BM_SETCHECK, BST_CHECKED, 0);
    // BM_SETSTATE with 1 sets the pushed bit, and BM_GETSTATE then reports it together with the
    // checked bit.
    SendMessage(button, BM_SETSTATE, 1, 0);
    EXPECT_EQ(SendMessage(button, BM_GETSTATE, 0, 0), BST_CHECKED | BST_PUSHED);
    EXPECT_EQ(SendMessage(button, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessage(button, BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);

    const HWND tabs = Child(dlg, "SysTabControl32", "");
    Desktop::Window* t = Desktop::Instance().Get(tabs);
    t->params.tabCount = 5;
    std::vector<int> selected;
    t->params.onTabSelected = [&](HWND, int i) { selected.push_back(i); };
    // The tab control starts at tab 0, so selecting 4 returns 0 and reports 4 to onTabSelected.
    EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 4, 0), 0);  // the previous selection
    // Focusing tab 1 also selects it and notifies, which is why the list ends {4, 1}.
    SendMessage(tabs, TCM_SETCURFOCUS, 1, 0);
    // With 5 tabs, index 7 is refused: no selection change and no notification.
    EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 7, 0), -1);  // no such tab
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(selected, (std::vector<int>{4, 1}));
    // Messages to no window do nothing.
    EXPECT_EQ(SendMessage(0, BM_GETSTATE, 0, 0), 0);
}

TEST_F(DesktopModel, ZOrderForegroundAndShowing) {
    const HWND a = Top("A", "First", true);
    const HWND b = Top("B", "Second", true);
    EXPECT_EQ(ZOrder(), (std::vector<HWND>{b, a}));
    EXPECT_EQ(GetForegroundWindow(), b);
    // A window that does not take the focus goes just below the foreground window.
    const HWND c = Top("C", "Quiet");
    EXPECT_EQ(ZOrder(), (std::vector<HWND>{b, c, a}));
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
    EXPECT_EQ(GetTopWindow(0), b);

    // Raising a window in the z-order leaves the foreground window as it was.
    EXPECT_TRUE(BringWindowToTop(a));
    EXPECT_EQ(ZOrder().front(), a);
    EXPECT_EQ(GetForegroundWindow(), b);
    EXPECT_TRUE(SetForegroundWindow(c));
    EXPECT_EQ(GetForegroundWindow(), c);
    EXPECT_EQ(ZOrder().front(), c);
    // Topmost windows stay above; HWND_BOTTOM sends a window to the end.
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    BringWindowToTop(c);
    EXPECT_EQ(ZOrder(), (std::vector<HWND>{a, c, b}));
    // HWND_BOTTOM puts a at the end of the order even though it was topmost.
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ZOrder().back(), a);

    // Minimised, maximised, restored, hidden; children are visible only with their parent.
    const HWND child = Child(b, "Static", "x");
    ShowWindow(b, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(b));
    // Restoring the minimised b also makes it the foreground window.
    ShowWindow(b, SW_RESTORE);
    EXPECT_FALSE(IsIconic(b));
    EXPECT_EQ(GetForegroundWindow(), b);
    ShowWindow(b, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(b));
    EXPECT_TRUE(IsWindowVisible(child));
    // ShowWindow returns whether the window was visible before the call, so hiding the visible b
    // gives true and the following SW_SHOWNA on the hidden b gives false.
    EXPECT_TRUE(ShowWindow(b, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(b));
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_FALSE(ShowWindow(b, SW_SHOWNA));
}

TEST_F(DesktopModel, MovingCarriesChildrenAndDestroyingTakesOwnedWindows) {
    const HWND main = Top("Main", "Main");
    const HWND dlg = Top("#32770", "Owned", false, main);
    const HWND child = Child(main, "Static", "label");
    // For an owned top-level window, GetParent returns its owner, and so does GW_OWNER.
    EXPECT_EQ(GetParent(dlg), main);
    EXPECT_EQ(GetParent(child), main);
    EXPECT_EQ(GetWindow(dlg, GW_OWNER), main);
    // Moving main from (100,100) to (-50,20) shifts it by (-150,-80); its child moves by the same
    // amount, and the bottom is 20 + 200 = 220.
    EXPECT_TRUE(MoveWindow(main, -50, 20, 300, 200, true));
    RECT r;
    ASSERT_TRUE(GetWindowRect(main, &r));
    EXPECT_EQ(r.left, -50);
    EXPECT_EQ(r.bottom, 220);
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_EQ(r.left, 110 - 150);  // moved with its parent
    EXPECT_EQ(r.top, 120 - 80);
    // SWP_NOMOVE keeps the left edge at -50 while the width becomes 640.
    SetWindowPos(main, 0, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(main, &r);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.left, -50);

    uint32_t pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(main, &pid), 44u);
    EXPECT_EQ(pid, 40u);
    // Destroying main also destroys the window it owns and its child; afterwards the handle gives
    // no rect, and GetWindowThreadProcessId returns 0 and sets pid to 0.
    EXPECT_TRUE(Desktop::Instance().DestroyWindow(main));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(GetWindowRect(main, &r));
    EXPECT_EQ(GetWindowThreadProcessId(main, &pid), 0u);
    EXPECT_EQ(pid, 0u);
}
