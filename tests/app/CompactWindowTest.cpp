// The compact window: its buttons and tool tips, the place it keeps, the presses of the main
// window's buttons, Maxi and Mini, and closing it with and without clients or a running
// operation.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>

#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/modUtilityWindows.h"
#include "automation/frmEvents.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/win/SysInfo.h"
#include "tests/support/FakeServices.h"

using vb::Form;

namespace {

// Each test starts with the main window shown and frmEvents created. The utility is present so
// that waits can run.
class CompactWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        Form<frmEvents>();
        Form<frmMain>().Show();
    }
    void TearDown() override {
        // The client test and the Focus handler capture test locals, so they are cleared before
        // the windows are unloaded.
        Form<frmMain>().ClientIsUsingKestravaBody = nullptr;
        Form<frmMain>().cmdExpose2->OnClick(nullptr);
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
    }
    // All tests reach the compact window through this one instance kept by Form<>.
    static frmMini& Mini() { return Form<frmMini>(); }
    // What the main window's Mini button does.
    static void ShowMini() {
        // The main window is hidden before the compact window is shown, as the Mini button does,
        // so checks can tell which of the two is visible.
        Form<frmMain>().Hide();
        Mini().Show();
    }
    static void At(double seconds, std::function<void()> fn) {
        vb::Clock::Instance().CallAfter(seconds * 1000, std::move(fn));
    }
    // An operation of the main window as the operations paint the interlock: its button and
    // its twin red for three seconds.
    static void FocusRunStandIn() {
        // Both Focus buttons are painted busy and Pause/Stop are enabled. Then the wait runs,
        // during which scheduled callbacks observe the busy state, and finally everything is
        // restored.
        for (vb::VbForm* f :
             {static_cast<vb::VbForm*>(&Form<frmMain>()), static_cast<vb::VbForm*>(&Mini())})
            vb::FindControl<vb::VbCommandButton>(f, "cmdExpose2")->SetBackColor(vb::kBusyColor);
        EnablePauseStop();
        WaitSeconds(3);
        Form<frmMain>().cmdExpose2->SetBackColor(vb::vbButtonFace);
        Mini().cmdExpose2->SetBackColor(vb::vbButtonFace);
        DisablePauseStop();
    }

    // Fake settings, popups, log and stop flag for the compact-window tests.
    kvtest::FakeServices services;
};

TEST_F(CompactWindow, ItsButtonsAndToolTips) {
    ShowMini();
    EXPECT_EQ(Mini().Caption(), "Kestrava");
    struct Case {
        vb::VbCommandButton* button;
        const char *caption, *toolTip;
    };
    // Tool tips are compared exactly, including their leading and trailing spaces. Acquire Star
    // has no tool tip.
    for (const Case& c : {Case{Mini().cmdFindStar, "Find", " Find brightest star "},
                          Case{Mini().cmdSingleExpose, "Expose", " Single image expose "},
                          Case{Mini().cmdStop, "Stop", " Stop operation "},
                          Case{Mini().cmdExpose2, "Focus", " Focus brightest star "},
                          Case{Mini().cmdSelectAndFocus, "Select", " Select star and focus "},
                          Case{Mini().cmdMaxi, "Maxi", " Switch to Maxi window "},
                          Case{Mini().cmdAcquireStar, "Acquire Star", ""}}) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.button->Caption(), c.caption);
        EXPECT_EQ(c.button->toolTip(), c.toolTip);
    }
    // Acquire Star spans the row the first rows' three buttons fill.
    EXPECT_EQ(Mini().cmdAcquireStar->x(), Mini().cmdExpose2->x());
    // The right edge of Acquire Star lines up with Maxi's, so the button covers the full width of
    // the row above.
    EXPECT_EQ(Mini().cmdAcquireStar->geometry().right(), Mini().cmdMaxi->geometry().right());
    // The window has no maximise button and does not stay on top.
    EXPECT_FALSE(Mini().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(Mini().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(CompactWindow, ItsPlaceIsRestoredAtTheFirstLoadAndKeptWhenItIsLeft) {
    const win::WorkArea area = win::WorkAreaTwips();
    struct Case {
        const char *left, *top;
        bool centred;
    };
    // Each case sets the stored place for a first load. Nothing stored opens it at the work area's
    // top left, within 15. An off-screen left of -90000 centres it, within 30. Non-numeric text
    // falls back to the top left.
    for (const Case& c : {Case{nullptr, nullptr, false}, Case{"-90000", "600", true},
                          Case{"west", "north", false}}) {
        SCOPED_TRACE(c.left ? c.left : "none stored");
        services.settings.remove("MiniLeft");
        services.settings.remove("MiniTop");
        if (c.left) services.settings["MiniLeft"] = c.left;
        if (c.top) services.settings["MiniTop"] = c.top;
        ShowMini();
        if (c.centred) {
            EXPECT_NEAR(Mini().Left() + Mini().Width() / 2, area.left + area.width / 2, 30);
            EXPECT_NEAR(Mini().Top() + Mini().Height() / 2, area.top + area.height / 2, 30);
        } else {
            EXPECT_NEAR(Mini().Left(), area.left, 15);
            EXPECT_NEAR(Mini().Top(), area.top, 15);
        }
        // Unloading in code makes the next ShowMini a first load, which reads the stored place
        // again.
        Mini().Unload(vb::vbFormCode);
    }

    // Moved by the user and left for another window: the place is stored.
    ShowMini();
    Mini().Move(2400, 1800);
    // Activating the compact window and then another window is what makes it store the place it
    // was moved to.
    QApplication::setActiveWindow(&Mini());
    QApplication::setActiveWindow(&Form<frmMain>());
    EXPECT_EQ(services.settings["MiniLeft"], "2400");
    EXPECT_EQ(services.settings["MiniTop"], "1800");

    // Maxi hides it without unloading; Mini shows it where it was, without reading the
    // settings again.
    services.settings["MiniLeft"] = "0";
    // MiniLeft was just set to "0", so finding the window at 2400 after Mini shows that reopening
    // used the kept place and not the setting.
    Mini().cmdMaxi->Press();
    EXPECT_TRUE(Mini().IsLoaded());
    EXPECT_FALSE(Mini().Visible());
    EXPECT_TRUE(Form<frmMain>().Visible());
    ShowMini();
    EXPECT_NEAR(Mini().Left(), 2400, 15);
    EXPECT_NEAR(Mini().Top(), 1800, 15);
}

// Each compact button presses the main window's button of the same name, in the order pressed.
TEST_F(CompactWindow, ItsButtonsPressTheMainWindowsAndFocusRunsThere) {
    QStringList pressed;
    for (const char* name :
         {"cmdFindStar", "cmdSingleExpose", "cmdStop", "cmdSelectAndFocus", "cmdAcquireStar"})
        vb::FindControl<vb::VbCommandButton>(&Form<frmMain>(), name)->OnClick([&pressed, name] {
            pressed << name;
        });
    ShowMini();
    for (vb::VbCommandButton* b : {Mini().cmdFindStar, Mini().cmdSingleExpose, Mini().cmdStop,
                                   Mini().cmdSelectAndFocus, Mini().cmdAcquireStar})
        b->Press();
    EXPECT_EQ(pressed, (QStringList{"cmdFindStar", "cmdSingleExpose", "cmdStop",
                                    "cmdSelectAndFocus", "cmdAcquireStar"}));

    // Focus with the main window hidden: the run happens inside this window's click, both
    // Focus buttons red meanwhile.
    Form<frmMain>().cmdExpose2->OnClick([] { FocusRunStandIn(); });
    bool bothRed = false, busy = false;
    // The callback samples the state 1.5 s into the 3 s run, while both Focus buttons should still
    // be red.
    At(1.5, [&] {
        bothRed = Form<frmMain>().cmdExpose2->BackColor() == vb::kBusyColor &&
                  Mini().cmdExpose2->BackColor() == vb::kBusyColor;
        busy = IsActionInProgress();
    });
    const double start = vb::Clock::Instance().NowMs();
    Mini().cmdExpose2->Press();
    // The whole run happens inside the press, which returns after about 3000 ms of test-clock
    // time.
    EXPECT_NEAR(vb::Clock::Instance().NowMs() - start, 3000, 1);
    EXPECT_TRUE(bothRed);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(Form<frmMain>().Visible());
    EXPECT_EQ(Mini().cmdExpose2->BackColor(), vb::vbButtonFace);
    EXPECT_EQ(Form<frmMain>().cmdExpose2->BackColor(), vb::vbButtonFace);
}

// With a client holding objects, closing leaves both windows loaded. Without one, closing unloads
// the compact window and the main window with it.
TEST_F(CompactWindow, ClosingItEndsTheProgramUnlessClientsHoldObjects) {
    ShowMini();
    Form<frmMain>().ClientIsUsingKestravaBody = [] { return true; };
    Mini().close();
    EXPECT_TRUE(Mini().IsLoaded());
    EXPECT_TRUE(Form<frmMain>().IsLoaded());

    Form<frmMain>().ClientIsUsingKestravaBody = [] { return false; };
    Mini().close();
    EXPECT_FALSE(Mini().IsLoaded());
    EXPECT_FALSE(Form<frmMain>().IsLoaded());
}

TEST_F(CompactWindow, ClosingItDuringAnOperationTakesTheMainWindowsBusyClose) {
    ShowMini();
    bool loadedAfterClose = false;
    // Clients are asked first, and hold nothing.
    int clientTests = 0;
    Form<frmMain>().ClientIsUsingKestravaBody = [&] {
        ++clientTests;
        return false;
    };
    Form<frmMain>().cmdExpose2->OnClick([&] {
        // The handler marks the operation busy and schedules a close 1 s in. It then waits in 0.1
        // s steps, up to 50 times, and stops early once the close has set services.stop.
        Mini().cmdExpose2->SetBackColor(vb::kBusyColor);
        At(1, [&] {
            Mini().close();
            loadedAfterClose = Mini().IsLoaded();
        });
        for (int i = 0; i < 50 && !services.stop; ++i) WaitSeconds(0.1);
        Mini().cmdExpose2->SetBackColor(vb::vbButtonFace);
    });
    Mini().cmdExpose2->Press();

    // Clients are asked exactly once. After that, the running operation turns the close into a
    // refusal popup, a stop request and a log line, and the window stays loaded.
    EXPECT_EQ(clientTests, 1);
    EXPECT_TRUE(loadedAfterClose);
    EXPECT_TRUE(services.popups.contains("Cannot close Kestrava\r\nCommand is still running"));
    EXPECT_TRUE(services.stop);
    EXPECT_TRUE(services.log.contains("Stopping operation because Kestrava is being terminated"));
    EXPECT_TRUE(Mini().IsLoaded());
}

}  // namespace
