// Brindlecourt's pop-up on the driven clock: replacing, closing on time (also across
// midnight), stop requests, the display time stored, and the two-click move.

#include <QTest>

#include "platform/vb/FormInstance.h"
#include "platform/win/SysInfo.h"
#include "polaralign/frmPopupMsg.h"
#include "tests/polaralign/BrindlecourtFixture.h"

using namespace brindlecourt;

namespace {

class BcPopup : public bctest::BrindlecourtTest {
  protected:
    static bool Shown() { return IsFormLoaded("frmPopupMsg"); }
    static frmPopupMsg& Window() { return vb::Form<frmPopupMsg>(); }
    // Clicks the left button at (2, 2) inside the pop-up; the move test uses this same click both
    // to arm a move and to finish it.
    static void Click() { QTest::mouseClick(&Window(), Qt::LeftButton, {}, QPoint(2, 2)); }
};

}  // namespace

// Each case checks the shown text and the stored PopupTimer value, then checks that the pop-up is
// still shown after openMs and gone 250 ms later. For example, "2" is still shown at 1999 ms and
// closed by 2249 ms. The texts "abc" and "" give the same 4999 ms as "5", and "2,5" is read with a
// decimal comma as 2.5 s.
TEST_F(BcPopup, ItClosesAtTheFirstTickAfterItsTime) {
    struct Case {
        QString seconds;
        double openMs;  // still shown this long after it was shown, closed one tick later
    };
    const Case cases[] = {
        {"0", 0},      {"2", 1999}, {"5", 4999},   {"1000", 999999},
        {"abc", 4999}, {"", 4999},  {"2,5", 2499},
    };
    for (const Case& c : cases) {
        ShowPopupMessage("Exposure aborted", c.seconds);
        ASSERT_TRUE(Shown()) << c.seconds.toStdString();
        EXPECT_EQ(Window().txtMsg->Text(), "Exposure aborted");
        // The timer text is stored exactly as given, even "abc"; an empty text reads back as the
        // "-" default.
        EXPECT_EQ(GetMainSetting("PopupTimer", "-"), c.seconds.isEmpty() ? "-" : c.seconds);
        // A zero wait is skipped, so a "0" pop-up is checked as shown right away and then closed
        // by the next stretch.
        if (c.openMs > 0) AdvanceMs(c.openMs);
        EXPECT_TRUE(Shown()) << c.seconds.toStdString() << " s pop-up closed early";
        // Allows 250 ms for the timer tick that follows the display time.
        AdvanceMs(250);
        EXPECT_FALSE(Shown()) << c.seconds.toStdString() << " s pop-up still shown";
    }
}

// The second message restarts the timer with its own time. Three seconds into the first message's
// 10 s, "second" closes 2.25 s later, well before the 7 s still left on the first.
TEST_F(BcPopup, ASecondMessageReplacesTheFirstWithItsOwnTime) {
    ShowPopupMessage("first", 10);
    AdvanceMs(3000);
    ShowPopupMessage("second", 2);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Window().txtMsg->Text(), "second");
    EXPECT_EQ(GetMainSetting(keys::PopupTimer), "2");
    AdvanceMs(2250);
    EXPECT_FALSE(Shown());
}

// The virtual clock starts at 23:59:58, so the 5 s display crosses midnight. The pop-up is still
// shown at 4.9 s and closed by 5.25 s.
TEST_F(BcPopup, APopupShownJustBeforeMidnightClosesOnTime) {
    vb::Clock::Instance().UseVirtualTime(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 58)));
    ShowPopupMessage("Slew complete", 5);
    AdvanceMs(4900);
    EXPECT_TRUE(Shown());
    // The hour reads 0, which confirms that the date changed while the pop-up was open.
    EXPECT_EQ(vb::Clock::Instance().Now().time().hour(), 0);
    AdvanceMs(350);
    EXPECT_FALSE(Shown());
}

// While boolStopRequested is set, an open pop-up closes within 250 ms and ShowPopupMessage shows
// nothing. Once the flag is cleared, pop-ups appear again.
TEST_F(BcPopup, AStopRequestClosesItAndKeepsNewOnesAway) {
    ShowPopupMessage("Waiting for slew", 60);
    boolStopRequested = true;
    AdvanceMs(250);
    EXPECT_FALSE(Shown());
    ShowPopupMessage("Not while stopping", 60);
    EXPECT_FALSE(Shown());
    boolStopRequested = false;
    ShowPopupMessage("Shown again", 60);
    EXPECT_TRUE(Shown());
}

// The first pop-up opens at the work area's top-left, within 15 twips. The first Click returns
// only after the callbacks queued with CallAfter have run. At 500 ms the window is moved, and at
// 1500 ms the move is armed and the second click closes it, storing top 2400 and left 3000.
TEST_F(BcPopup, TheFirstPopupOpensTopLeftAndTwoClicksMoveIt) {
    ShowPopupMessage("Drag me", 30);
    ASSERT_TRUE(Shown());
    const win::WorkArea a = win::WorkAreaTwips();
    EXPECT_NEAR(Window().Top(), a.top, 15);
    EXPECT_NEAR(Window().Left(), a.left, 15);
    // Saves a screenshot to the test temp folder for inspection only; nothing is checked against
    // it.
    Window().grab().save(QString::fromStdString(::testing::TempDir()) + "bc-popup.png");

    vb::Clock::Instance().CallAfter(500, [] { Window().Move(3000, 2400); });
    vb::Clock::Instance().CallAfter(1500, [] {
        EXPECT_TRUE(Window().MoveArmed());
        EXPECT_EQ(Window().windowTitle(), "Move popup (click again)");
        Window().grab().save(QString::fromStdString(::testing::TempDir()) + "bc-popup-move.png");
        Click();
    });
    Click();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(Window().MoveArmed());
    EXPECT_EQ(GetMainSetting(keys::PopupMsgTop), "2400");
    EXPECT_EQ(GetMainSetting(keys::PopupMsgLeft), "3000");

    // The next pop-up opens there; one click and no second: it closes 5 s later and keeps
    // the place it was left at.
    ShowPopupMessage("Here again", 30);
    // The next pop-up opens at the position stored by the previous move.
    EXPECT_NEAR(Window().Top(), 2400, 15);
    EXPECT_NEAR(Window().Left(), 3000, 15);
    vb::Clock::Instance().CallAfter(500, [] { Window().Move(1800, 1200); });
    // With a single click and no second, Click returns about 5000 ms later (within 250 ms). The
    // pop-up is closed, and the place it was moved to at 500 ms (left 1800, top 1200) is stored.
    const double start = vb::Clock::Instance().NowMs();
    Click();
    EXPECT_NEAR(vb::Clock::Instance().NowMs() - start, 5000, 250);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(GetMainSetting(keys::PopupMsgTop), "1200");
    EXPECT_EQ(GetMainSetting(keys::PopupMsgLeft), "1800");
}
