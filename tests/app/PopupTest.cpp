// The pop-up message on the driven clock: showing and replacing, the closing timer, stop
// requests, its place and size, and the two-click move.

#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "app/frmPopupMsg.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/win/SysInfo.h"
#include "tests/support/FakeServices.h"

namespace {

class Popup : public ::testing::Test {
  protected:
    void SetUp() override {
        boolPopupMsgEnable = true;
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        boolFocuserCannotHalt = false;
    }
    static void Show(const QString& text, double seconds) {
        QString t = text;
        ShowPopupMessage(t, seconds);
    }
    static void AdvanceMs(double ms) { vb::Clock::Instance().Advance(ms); }
    static bool Shown() { return IsFormLoaded("frmPopupMsg"); }
    static frmPopupMsg& Window() { return vb::Form<frmPopupMsg>(); }
    kvtest::FakeServices services;
};

}  // namespace

TEST_F(Popup, SwitchedOffNothingIsShownOrStored) {
    boolPopupMsgEnable = false;
    Show("Focusing Completed", 5);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(services.settings.contains("PopupTimer"));
}

TEST_F(Popup, ItClosesAtTheFirstTickThatFindsItsTimeUp) {
    struct Case {
        double seconds;
        double openMs;                // still shown this long after it was shown, closed 1 ms later
        std::vector<double> shownAt;  // clock times (ms), where seconds as fractions round badly
    };
    // The 250 ms ticks: a 0 s pop-up goes at the first one, a 2 s one at the eighth, wherever
    // the clock stands when it is shown.
    const std::vector<Case> cases = {
        {0, 249, {1000, 2131}}, {2, 1999, {14002, 126004}}, {5, 4999, {251008}}};
    for (const Case& c : cases)
        for (double shownAt : c.shownAt) {
            SCOPED_TRACE(testing::Message() << c.seconds << " s pop-up shown at " << shownAt);
            ASSERT_GE(shownAt, vb::Clock::Instance().NowMs());
            AdvanceMs(shownAt - vb::Clock::Instance().NowMs());
            Show("Exposure aborted", c.seconds);
            ASSERT_TRUE(Shown());
            EXPECT_EQ(Window().txtMsg->Text(), "Exposure aborted");
            EXPECT_EQ(services.settings["PopupTimer"], QString::number(c.seconds));
            AdvanceMs(c.openMs);
            EXPECT_TRUE(Shown()) << "closed early";
            AdvanceMs(1);
            EXPECT_FALSE(Shown()) << "still shown";
        }
}

TEST_F(Popup, ASecondMessageReplacesTheFirstAndKeepsItsOwnTime) {
    Show("first", 10);
    AdvanceMs(3000);
    Show("second", 2);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Window().txtMsg->Text(), "second");
    AdvanceMs(2000);
    EXPECT_FALSE(Shown());  // the second's 2 s, not what was left of the first's 10 s
}

TEST_F(Popup, AStopRequestClosesItUnlessTheFocuserCannotHalt) {
    Show("Moving focuser", 60);
    services.stop = true;
    AdvanceMs(250);
    EXPECT_FALSE(Shown());

    Show("Refused while stopping", 60);  // shown during a stop: closes on its activation
    EXPECT_FALSE(Shown());

    boolFocuserCannotHalt = true;
    Show("Your Focuser does not support user stop", 6000);
    AdvanceMs(10000);
    EXPECT_TRUE(Shown());
    boolFocuserCannotHalt = false;
    AdvanceMs(250);
    EXPECT_FALSE(Shown());
}

TEST_F(Popup, StoredTimesAndPlacesThatAreNotNumbersUseTheDefaults) {
    struct Case {
        const char* timer;
        int16_t wantSeconds;
    };
    for (const Case& c : std::vector<Case>{
             {"abc", 5}, {"", 5}, {"7", 7}, {"2.5", 2}, {"99999", 32767}, {"-4", 0}}) {
        services.settings["PopupTimer"] = c.timer;
        services.settings["PopupMsgTop"] = "12x";
        services.settings["PopupMsgLeft"] = "";
        Window().txtMsg->SetText("message");
        Window().Show();
        Window().EnsureActivated();
        EXPECT_EQ(intPopupTimer, c.wantSeconds) << c.timer;
        Window().Unload();
    }
    // The place fell back to the default: the middle of the work area's width, below the
    // middle of its height.
    Show("placed", 5);
    const win::WorkArea a = win::WorkAreaTwips();
    EXPECT_NEAR(Window().Left(), a.width / 2, 15);
    EXPECT_NEAR(Window().Top(), a.height / 2 + Window().ScaleHeight() / 2, 15);

    services.settings["PopupMsgTop"] = "1500";
    services.settings["PopupMsgLeft"] = "1200";
    Show("placed again", 5);
    EXPECT_NEAR(Window().Top(), 1500, 15);
    EXPECT_NEAR(Window().Left(), 1200, 15);
}

TEST_F(Popup, TheWindowFitsItsLinesWithMargins) {
    const QStringList lines = {"Could not create default log path",
                               "/home/observer/Documents/Kestrava/LogFiles", "x"};
    Show(lines.join("\r\n"), 5);
    const QFontMetrics fm(Window().txtMsg->font());
    int widest = 0;
    for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
    const double w = vb::TwipsFromPixelsX(widest) + 120,
                 h = vb::TwipsFromPixelsY(3 * fm.lineSpacing()) + 120;
    EXPECT_NEAR(vb::TwipsWidth(Window().txtMsg), w, 15);
    EXPECT_NEAR(vb::TwipsHeight(Window().txtMsg), h, 15);
    EXPECT_NEAR(Window().Width(), w + 220, 15);
    EXPECT_NEAR(Window().Height(), h + 220, 15);
    int shownLines = 0;  // as laid out: no line may wrap
    for (QTextBlock b = Window().txtMsg->document()->begin(); b.isValid(); b = b.next())
        shownLines += b.layout()->lineCount();
    EXPECT_EQ(shownLines, 3);
    Window().grab().save(QString(::testing::TempDir().c_str()) + "popup.png");
}

TEST_F(Popup, TwoClicksMoveItAndTheNewPlaceIsKept) {
    Show("Drag me", 30);
    ASSERT_TRUE(Shown());
    const QPoint margin(2, 2);  // the window's own area, outside the message box
    // While the first click's move runs: the user drags the window, then clicks again.
    vb::Clock::Instance().CallAfter(500, [] { Window().Move(3000, 2400); });
    vb::Clock::Instance().CallAfter(1500, [&] {
        EXPECT_TRUE(Window().MoveArmed());
        EXPECT_EQ(Window().windowTitle(), "Move popup (click again)");
        Window().grab().save(QString(::testing::TempDir().c_str()) + "popup-move.png");
        QTest::mouseClick(&Window(), Qt::LeftButton, {}, margin);
    });
    QTest::mouseClick(&Window(), Qt::LeftButton, {}, margin);
    EXPECT_FALSE(Shown());
    EXPECT_NEAR(services.settings["PopupMsgTop"].toDouble(), 2400, 15);
    EXPECT_NEAR(services.settings["PopupMsgLeft"].toDouble(), 3000, 15);

    // One click only: the move ends by itself after 5 s and keeps the place too.
    Show("Drag me again", 30);
    vb::Clock::Instance().CallAfter(500, [] { Window().Move(1800, 1200); });
    const double start = vb::Clock::Instance().NowMs();
    QTest::mouseClick(&Window(), Qt::LeftButton, {}, margin);
    EXPECT_NEAR(vb::Clock::Instance().NowMs() - start, 5000, 251);
    EXPECT_FALSE(Shown());
    EXPECT_NEAR(services.settings["PopupMsgTop"].toDouble(), 1200, 15);
    EXPECT_NEAR(services.settings["PopupMsgLeft"].toDouble(), 1800, 15);
}
