// The single-thread runtime: windows and their lifecycle, controls that run their handlers
// when code sets them, posted clicks, timers and waits in virtual time, picture boxes,
// scripted dialogs.

#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/EventGuard.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/Twips.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/Wait.h"
#include "platform/win/SystemTimers.h"
#include "tests/support/TestClock.h"

using namespace vb;

namespace {

// A window with one control of each kind whose handlers only count calls or record times, so each
// test reads back which handlers ran and how often. The two option buttons share the name optPick
// with indices 0 and 1, and so form one group.
class TestForm : public VbForm {
  public:
    TestForm() : VbForm("frmTest") {
        cmdGo = new VbCommandButton(this, "cmdGo", "Go");
        txtValue = new VbTextBox(this, "txtValue");
        chkOption = new VbCheckBox(this, "chkOption", "Option");
        opt0 = new VbOptionButton(this, "optPick", "A", 0);
        opt1 = new VbOptionButton(this, "optPick", "B", 1);
        tmrTick = new VbTimer(this, "tmrTick", 1000, false);
        picPlot = new VbPictureBox(this, "picPlot");
        cmdGo->OnClick([this] { ++clicks; });
        txtValue->OnChange([this] { ++changes; });
        chkOption->OnClick([this] { ++checkClicks; });
        opt0->OnClick([this] { ++optClicks; });
        tmrTick->OnTimer([this] { tickTimes.push_back(Clock::Instance().NowMs()); });
    }
    VbCommandButton* cmdGo;
    VbTextBox* txtValue;
    VbCheckBox* chkOption;
    VbOptionButton* opt0;
    VbOptionButton* opt1;
    VbTimer* tmrTick;
    VbPictureBox* picPlot;
    // Counters raised by the handlers and the overridden hooks; cancelUnload is what QueryUnload
    // hands back as its cancel flag.
    int clicks = 0, changes = 0, checkClicks = 0, optClicks = 0, loads = 0, designResets = 0;
    int cancelUnload = 0;
    std::vector<double> tickTimes;

  protected:
    // Runs on each load and puts the design values back, which is why a reload after Unload finds
    // "design" in the text box and the button face colour; designResets counts the runs.
    void InitializeComponent() override {
        ++designResets;
        txtValue->SetText("design");
        cmdGo->SetBackColor(vbButtonFace);
        cmdGo->SetEnabled(true);
    }
    void Form_Load() override { ++loads; }
    void Form_QueryUnload(int& cancel, int) override { cancel = cancelUnload; }
};

// Each test gets a fresh form; TearDown unloads every window, drops pending clock callbacks and
// forgets scripted dialog answers, so nothing queued by one test runs in the next.
class Runtime : public ::testing::Test {
  protected:
    void TearDown() override {
        Forms::UnloadAll();
        Clock::Instance().CancelAll();
        DialogScript::Reset();
    }
    TestForm form;
};

}  // namespace

// Setting any property loads the window and runs Form_Load once, but does not show it.
TEST_F(Runtime, TouchingAControlLoadsTheWindowHidden) {
    EXPECT_FALSE(Forms::IsLoaded("frmTest"));
    form.cmdGo->SetEnabled(false);
    EXPECT_TRUE(Forms::IsLoaded("frmTest"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.loads, 1);
    EXPECT_FALSE(Forms::IsLoaded("frmtest"));  // names match exactly
}

// Putting the button face back restores the palette colour the style had and leaves no style sheet
// behind.
TEST_F(Runtime, AButtonBackToTheButtonFaceIsPaintedSo) {
    form.Show();
    const QColor face = form.cmdGo->palette().color(QPalette::Button);
    form.cmdGo->SetBackColor(kBusyColor);
    EXPECT_EQ(form.cmdGo->palette().color(QPalette::Button), QColor(255, 0, 0));
    form.cmdGo->SetBackColor(vbButtonFace);
    EXPECT_EQ(form.cmdGo->palette().color(QPalette::Button), face);
    EXPECT_TRUE(form.cmdGo->styleSheet().isEmpty());
}

// Unload hides and unloads but keeps the object; a later Load runs InitializeComponent and
// Form_Load again. A nonzero cancel from QueryUnload makes Unload answer false and leaves the
// window loaded.
TEST_F(Runtime, UnloadHidesAndTheNextLoadStartsFromDesignValues) {
    form.Show();
    form.txtValue->SetText("changed");
    form.cmdGo->SetBackColor(kBusyColor);
    ASSERT_TRUE(form.Unload());
    EXPECT_FALSE(Forms::IsLoaded("frmTest"));
    EXPECT_FALSE(form.isVisible());
    form.Load();
    EXPECT_EQ(form.txtValue->Text(), "design");
    EXPECT_EQ(form.cmdGo->BackColor(), vbButtonFace);
    EXPECT_EQ(form.loads, 2);

    form.cancelUnload = 1;
    EXPECT_FALSE(form.Unload());
    EXPECT_TRUE(Forms::IsLoaded("frmTest"));
}

// SetValue(true) on a button is a press in code: the Click handler runs synchronously and the
// enabled state is not consulted.
TEST_F(Runtime, PressInCodeRunsTheHandlerAtOnceEvenWhenDisabled) {
    form.cmdGo->SetEnabled(false);
    form.cmdGo->SetValue(true);
    EXPECT_EQ(form.clicks, 1);
}

// PostClick only queues the click; it runs at the next DoEvents, once, since that pump empties the
// queue.
TEST_F(Runtime, PostedClickRunsAtTheNextPumpAndNotBefore) {
    form.Load();
    form.cmdGo->PostClick();
    EXPECT_EQ(form.clicks, 0);
    DoEvents();
    EXPECT_EQ(form.clicks, 1);
    DoEvents();
    EXPECT_EQ(form.clicks, 1);
}

// A timed wait pumps events, so the queued click runs inside it, and the clock is virtual: exactly
// 2500 ms pass whatever the real time taken.
TEST_F(Runtime, TimedWaitServesAQueuedClickAndReturnsInVirtualTime) {
    form.Load();
    const double start = Clock::Instance().NowMs();
    form.cmdGo->PostClick();
    WaitMilliseconds(2500);
    EXPECT_EQ(form.clicks, 1);
    EXPECT_EQ(kvtest::MsSince(start), 2500);
}

// Text and check boxes run their handler once per actual change. Setting opt0 True clears opt1,
// its partner in the optPick group; only opt0 has a handler, so optClicks counts opt0's two sets.
TEST_F(Runtime, SettingValuesInCodeRunsTheirHandlers) {
    form.Load();
    form.changes = 0;
    form.txtValue->SetText("12");
    form.txtValue->SetText("12");  // unchanged text: no Change
    EXPECT_EQ(form.changes, 1);

    form.chkOption->SetValue(vbChecked);
    form.chkOption->SetValue(vbChecked);
    EXPECT_EQ(form.checkClicks, 1);
    EXPECT_EQ(form.chkOption->Value(), vbChecked);

    form.opt1->SetValue(true);
    form.opt0->SetValue(true);
    form.opt0->SetValue(true);  // an option set True runs Click every time
    EXPECT_EQ(form.optClicks, 2);
    EXPECT_FALSE(form.opt1->Value());
}

// A 1000 ms timer in a 3500 ms wait ticks at 1000, 2000 and 3000 ms, each tick stamped with the
// virtual clock. After Unload the timer stops, so 5000 ms more add no ticks.
TEST_F(Runtime, TimersTickOnTheClockOnlyWhileTheirWindowIsLoaded) {
    form.tmrTick->SetEnabled(true);  // loads the window
    const double start = Clock::Instance().NowMs();
    WaitMilliseconds(3500);
    ASSERT_EQ(form.tickTimes.size(), 3u);
    EXPECT_EQ(kvtest::MsBetween(start, form.tickTimes[0]), 1000);
    EXPECT_EQ(kvtest::MsBetween(start, form.tickTimes[2]), 3000);
    form.Unload();
    WaitMilliseconds(5000);
    EXPECT_EQ(form.tickTimes.size(), 3u);
}

// The click starts its own 5000 ms wait inside the outer 1000 ms wait. Waits nest like calls: the
// outer one cannot return until the inner one does, so both end at 5000 ms, the inner first.
TEST_F(Runtime, NestedWaitsEndInOrder) {
    form.Load();
    std::vector<double> ends;
    form.cmdGo->OnClick([&] {
        WaitMilliseconds(5000);  // outlasts the outer wait
        ends.push_back(Clock::Instance().NowMs());
    });
    const double start = Clock::Instance().NowMs();
    form.cmdGo->PostClick();
    WaitMilliseconds(1000);
    ends.push_back(Clock::Instance().NowMs());
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(kvtest::MsBetween(start, ends[0]), 5000);
    EXPECT_EQ(kvtest::MsBetween(start, ends[1]), 5000);
}

// An error raised in a handler run by the event pump is caught there and handed to the reporter as
// the error report text, so DoEvents returns normally. The reporter is reset at the end so later
// tests see the default.
TEST_F(Runtime, AnErrorInAUserEventNeverLeavesTheHandler) {
    form.Load();
    std::string reported;
    SetUnhandledErrorReporter(
        [&](const std::string&, const std::string& text) { reported = text; });
    form.cmdGo->OnClick([] { RaiseRuntimeError(kErrDivisionByZero); });
    form.cmdGo->PostClick();
    EXPECT_NO_THROW(DoEvents());
    EXPECT_NE(reported.find("Error 11: Division by zero"), std::string::npos);
    // A press in code hands the error to the presser.
    EXPECT_THROW(form.cmdGo->SetValue(true), VbError);
    SetUnhandledErrorReporter(nullptr);
}

// Scale takes the left, top, right and bottom user coordinates, so y = 10 is the top edge. Drawing
// appends to a display list and moves the current point, so LineTo starts at (100, 10) where the
// first line ended; the list holds the clear, two lines and the circle.
TEST_F(Runtime, PictureBoxKeepsADisplayListInItsUserScale) {
    form.Load();
    form.picPlot->resize(200, 100);
    form.picPlot->SetBackColor(vbWhite);
    form.picPlot->Cls();
    form.picPlot->Scale(0, 10, 100, 0);  // y axis up
    form.picPlot->Line(0, 0, 100, 10, vbRed);
    form.picPlot->LineTo(50, 5);
    form.picPlot->SetFillStyle(vbFSSolid);
    form.picPlot->SetFillColor(vbBlue);
    form.picPlot->Circle(50, 5, 10, vbGreen);
    const auto& ops = form.picPlot->DisplayList();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].kind, DrawOp::Clear);
    EXPECT_EQ(ops[2].x1, 100);
    EXPECT_EQ(ops[2].y1, 10);  // from the current point
    EXPECT_TRUE(ops[3].filled);
    EXPECT_EQ(form.picPlot->CurrentX(), 50);
    // The top-left corner is (0, 10): the line climbs from pixel (0, 100) to (200, 0).
    EXPECT_EQ(form.picPlot->Image().pixelColor(20, 90), QColor(Qt::red));
    EXPECT_EQ(form.picPlot->Image().pixelColor(100, 50), QColor(Qt::blue));  // filled circle
    // Width is reported in twips: the pixel width times the twips per pixel.
    EXPECT_DOUBLE_EQ(form.picPlot->Width(), 200 * TwipsPerPixelX());
}

// Each dialog takes the next queued answer of its kind or a default when none is left, so
// BrowseForFolder gets an empty text once GetOpenFileName has used the one text answer. Every
// dialog is recorded with its prompt and title.
TEST_F(Runtime, DialogsTakeScriptedAnswersAndAreRecorded) {
    DialogScript::AnswerButton(vbYes);
    DialogScript::AnswerText("/tmp/a.ini");
    EXPECT_EQ(MsgBox("Edit current active System?", vbYesNo), vbYes);
    EXPECT_EQ(MsgBox("Again?", vbYesNo), vbNo);  // nothing queued: the safe answer
    EXPECT_EQ(GetOpenFileName("Edit a Data Set", "System Data (*.ini)"), "/tmp/a.ini");
    EXPECT_EQ(BrowseForFolder("Set Log path"), "");
    ASSERT_EQ(DialogScript::Shown().size(), 4u);
    EXPECT_EQ(DialogScript::Shown()[0].prompt, "Edit current active System?");
    EXPECT_EQ(DialogScript::Shown()[3].title, "Set Log path");
}

// A system timer repeats every 500 ms on the virtual clock, giving 3 ticks in 1600 ms, each with
// WM_TIMER. KillTimer answers true once; killing the same id again answers false.
TEST_F(Runtime, SystemTimersRepeatUntilKilled) {
    int ticks = 0;
    const uintptr_t id =
        win::SetTimer(nullptr, 0, 500, [&](void*, unsigned msg, uintptr_t, uint32_t) {
            EXPECT_EQ(msg, win::WM_TIMER);
            ++ticks;
        });
    ASSERT_NE(id, 0u);
    WaitMilliseconds(1600);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(win::KillTimer(nullptr, id));
    WaitMilliseconds(2000);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(win::KillTimer(nullptr, id));
}

// The utility object comes from the factory by a lower-case identifier, and its wait advances only
// the virtual clock, by exactly 100 ms.
TEST_F(Runtime, UtilityObjectWaitsOnTheClock) {
    ascom::RegisterUtil();
    auto util = CreateObject<ascom::IUtil>("driverhelper.util");
    const double start = Clock::Instance().NowMs();
    util->WaitForMilliseconds(100);
    EXPECT_EQ(kvtest::MsSince(start), 100);
}

// A modal Show runs until the window is hidden or unloaded. With a hook set, the hook acts as the
// user; without one, Show waits on the clock, and the 1000 ms timer that hides the window ends it
// after exactly 1000 ms.
TEST_F(Runtime, ModalShowReturnsWhenTheWindowCloses) {
    // The hook answers the window as a user would.
    Forms::SetModalShowHook([](VbForm& f) { static_cast<TestForm&>(f).Unload(); });
    form.Show(true);
    EXPECT_FALSE(Forms::IsLoaded("frmTest"));
    Forms::SetModalShowHook(nullptr);

    // A timer on the clock closes it: virtual time runs on while it waits.
    form.tmrTick->OnTimer([this] { form.Hide(); });
    form.tmrTick->SetEnabled(true);
    const double start = Clock::Instance().NowMs();
    form.Show(true);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(kvtest::MsSince(start), 1000);
}

// Got- and LostFocus handlers see focus moves between controls of this window. The window is made
// active first so that setFocus actually moves focus and delivers the events.
TEST_F(Runtime, FocusEventsComeOnlyWithMovesInsideTheWindowAndNotFromALostFocusHandler) {
    TestForm& f = form;
    auto* other = new VbTextBox(&f, "txtOther");
    std::vector<std::string> events;
    bool putBack = false;
    f.txtValue->OnGotFocus([&] { events.push_back("value got"); });
    f.txtValue->OnLostFocus([&] {
        events.push_back("value lost");
        if (putBack) f.txtValue->setFocus(Qt::OtherFocusReason);
    });
    other->OnGotFocus([&] { events.push_back("other got"); });
    other->OnLostFocus([&] { events.push_back("other lost"); });
    f.Show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(f.isActiveWindow());

    f.txtValue->setFocus(Qt::TabFocusReason);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(events, (std::vector<std::string>{"value got", "value lost", "other got"}));

    // A handler that keeps the focus: the box it was going to neither gets nor loses it.
    events.clear();
    other->setFocus(Qt::TabFocusReason);
    f.txtValue->setFocus(Qt::TabFocusReason);
    // Set only once the focus is back on txtValue, so the setup moves above run without the
    // handler taking the focus back.
    putBack = true;
    events.clear();
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(events, (std::vector<std::string>{"value lost"}));
    EXPECT_TRUE(f.txtValue->hasFocus());

    // Another window taking over is no loss of focus.
    events.clear();
    // The reason Qt gives when another window becomes active; the runtime must not run LostFocus
    // for it.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(f.txtValue, &away);
    EXPECT_TRUE(events.empty());
    f.Unload();
}

// KeyDown sees every key once, as Qt key codes, and KeyPress sees the typed character; zeroing the
// key swallows it. Here 'x' is dropped in KeyPress and Down in KeyDown, so the list neither gets x
// nor steps to another item, leaving "1" with "2" typed after it.
TEST_F(Runtime, ComboKeyHandlersMaySwallowKeysAndSeeEachKeyOnce) {
    TestForm& f = form;
    auto* list = new VbComboBox(&f, "cmbList");
    for (const char* item : {"1", "2", "3"}) list->AddItem(item);
    list->SetText("1");
    std::vector<int> downs;
    list->OnKeyDown([&](int& key) {
        downs.push_back(key);
        if (key == Qt::Key_Down) key = 0;
    });
    list->OnKeyPress([](int& key) {
        if (key == 'x') key = 0;
    });
    QTest::keyClicks(list->lineEdit(), "x2");
    QTest::keyClick(list->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(list->Text(), "12");
    EXPECT_EQ(downs, (std::vector<int>{Qt::Key_X, Qt::Key_2, Qt::Key_Down}));
}

TEST(RealTimeClock, CallbacksWeeksAheadArmTheTimerWithinItsRange) {
    // A timer counts its wait in 32-bit milliseconds (about 24.8 days): a callback further
    // ahead must arm it with a wait it can hold, and not run early. (Real time only; the
    // timer is never left to run.)
    vb::Clock& clock = vb::Clock::Instance();
    // Switches the clock from virtual to real time, so callbacks are armed on an actual timer.
    clock.UseRealTime();
    bool ran = false;
    for (const double days : {1.0, 30.0, 400.0, 1e6}) {
        const int id = clock.CallAfter(days * 24 * 3600 * 1000, [&ran] { ran = true; });
        // The wait the real timer is armed with: positive and at most one day however far ahead
        // the callback lies, and -1 once no callback is pending.
        const int wait = clock.RealTimerIntervalMs();
        EXPECT_GT(wait, 0) << days;
        EXPECT_LE(wait, 24 * 3600 * 1000) << days;
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran) << days;
        clock.Cancel(id);
    }
    EXPECT_EQ(clock.RealTimerIntervalMs(), -1);
}

// A menu without items runs its Click when its title is clicked; a menu with items opens its list
// instead and does not run its own Click. The fourth argument makes mnuDefault an item of mnuSet,
// which gives mnuSet its popup menu.
TEST_F(Runtime, AUsersClickOnAMenuBarTitleRunsItsClickUnlessItOpensItems) {
    // "Exit" has no items: a click on its title runs it. "Set" opens its item "Default".
    auto* mnuExit = new VbMenu(&form, "mnuExit", "Exit");
    auto* mnuSet = new VbMenu(&form, "mnuSet", "Set");
    auto* mnuDefault = new VbMenu(&form, "mnuDefault", "Default", mnuSet);
    int exits = 0, sets = 0, defaults = 0;
    mnuExit->OnClick([&] { ++exits; });
    mnuSet->OnClick([&] { ++sets; });
    mnuDefault->OnClick([&] { ++defaults; });
    form.Show();
    QMenuBar* bar = form.MenuBar();
    const auto clickTitle = [bar](VbMenu* menu) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->Action()).center());
    };
    clickTitle(mnuExit);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(mnuExit->Action()->menu(), nullptr);
    clickTitle(mnuSet);
    EXPECT_EQ(sets, 0);
    ASSERT_NE(mnuSet->Action()->menu(), nullptr);
    EXPECT_TRUE(mnuSet->Action()->menu()->isVisible());
    // Closing the popup without choosing leaves the item's Click unrun.
    mnuSet->Action()->menu()->close();
    EXPECT_EQ(defaults, 0);
}
