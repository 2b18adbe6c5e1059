// Other programs' windows in the desktop model: the title searches, the camera programs' and
// the RoboFocus program's windows, rectangles in twips, moves and raising.

#include "platform/vb/Twips.h"
#include "tests/devices/camera/CameraLinkFixture.h"

using namespace cameratest;

namespace {

// Tests of the helpers that find, measure, move and raise other programs' windows in the desktop
// model. The fixture's Stack makes top-level windows, each with its own thread and process, so the
// thread id a finder returns names exactly one window. Tests compare the finders' results, and the
// globals lngCCDSoftWindow and lngCCDSoftProcessID they set, with the handles Stack made. They
// check twip rectangles against pixel ones at 15 twips per pixel. Where a finder fails, the test
// checks which popup and strMessage it leaves and in which order.
class Windows : public CameraLinkTest {
  protected:
    // Top-level windows, the first of the list on top, each of its own thread.
    std::vector<win::HWND> Stack(const std::vector<std::string>& titles,
                                 const std::string& className = "Window") {
        std::vector<win::HWND> made(titles.size());
        // Windows are made from the last title back to the first, so the first title, made last,
        // is the one the comment above puts on top.
        for (size_t i = titles.size(); i-- > 0;) {
            win::WindowParams params;
            params.className = className;
            params.text = titles[i];
            params.threadId = nextThread_;
            // Each window gets the next thread id and a process id 1000 above it. For example, the
            // first window of a test gets thread 500 and process 1500.
            params.processId = nextThread_ + 1000;
            nextThread_ += 1;
            params.rect = {100, 100, 400, 300};
            made[i] = win::Desktop::Instance().CreateWindow(params);
        }
        return made;
    }
    static uint32_t ThreadOf(win::HWND h) { return win::GetWindowThreadProcessId(h, nullptr); }
    // Starts at 500 and keeps counting across Stack calls and desktop resets within one test, so
    // no two windows share a thread.
    uint32_t nextThread_ = 500;
};

}  // namespace

// Both searches match case-sensitively. MaxIm matches windows 0 and 3 and returns window 3, the
// later of the two in the enumeration from the top. RoboFocus matches only window 2. After the
// reset the lowercase "maxim dl" and "Robofocus" titles match nothing and both return 0.
TEST_F(Windows, MaxImAndRoboFocusSearchesKeepTheLastWindowOfTheirTitle) {
    const auto w = Stack({"MaxIm DL Pro 5", "maxim dl lower", "RoboFocus 3.0", "MaxIm DL/CCD",
                          "robofocus lower", ""});
    EXPECT_EQ(FindMaxImProcess(), int32_t(ThreadOf(w[3])));
    EXPECT_EQ(FindRoboFocusWindow(), int32_t(ThreadOf(w[2])));
    win::Desktop::Instance().Reset();
    Stack({"maxim dl lower", "Robofocus"});
    EXPECT_EQ(FindMaxImProcess(), 0);
    EXPECT_EQ(FindRoboFocusWindow(), 0);
}

TEST_F(Windows, CCDSoftSearchFollowsItsTitleRules) {
    struct Case {
        std::vector<std::string> titles;  // top first, as enumerated
        int found;                        // index of the window recorded, -1 for none
    };
    const Case cases[] = {
        {{"CCDSoft Help", "CCDSoft5", "C:\\Program Files\\CCDSoft", "CCDSoft App", "CCDSoftServer"},
         -1},
        {{"CCDSoft - Image1", "Notepad"}, 0},
        {{"ccdsoft - image1", "CCDSoft - Image2"}, 1},  // the last one enumerated
        {{"CCDSoft - Imager", "CCDSoft - Image2"}, 0},  // "Imager" ends the search
        {{"CCDSoft - Image2", "CCDSoft Imager App", "CCDSoft - Imager"}, 2},
        {{"CCDSoftX", "CCDSoft X"}, 1},  // one 8-letter word is passed over
    };
    // The desktop is reset for each case so that windows from earlier cases cannot match.
    for (const Case& c : cases) {
        win::Desktop::Instance().Reset();
        const auto w = Stack(c.titles);
        const int32_t thread = FindCCDSoftWindow();
        // When nothing is found, both the returned thread and the recorded window are 0.
        if (c.found < 0) {
            EXPECT_EQ(thread, 0) << c.titles[0];
            EXPECT_EQ(lngCCDSoftWindow, 0);
            continue;
        }
        // A found window is recorded by handle. The returned thread and the recorded process id
        // both belong to that window.
        const win::HWND h = w[static_cast<size_t>(c.found)];
        EXPECT_EQ(lngCCDSoftWindow, h) << c.titles[0];
        EXPECT_EQ(thread, int32_t(ThreadOf(h)));
        uint32_t pid = 0;
        win::GetWindowThreadProcessId(h, &pid);
        EXPECT_EQ(lngCCDSoftProcessID, int32_t(pid));
    }
    // A search that finds nothing forgets the window found before, which may be gone.
    win::Desktop::Instance().Reset();
    // The failed searches add no popup. The only report comes from GetCCDSoftWindow.
    EXPECT_EQ(FindCCDSoftWindow(), 0);
    EXPECT_EQ(lngCCDSoftWindow, 0);
    EXPECT_EQ(lngCCDSoftProcessID, 0);
    EXPECT_EQ(GetCCDSoftWindow(), 0);
    EXPECT_EQ(services.popups, QStringList{"Could not find CCDSoft Window"});
}

// Only windows of class ThunderRT6FormDC count, so the top "RoboFocus" window of the default class
// is passed over. Among the matches the Configuration window is skipped, and the lowercase
// "robofocus 3.0" is taken ahead of the one below it. Once the two acceptable windows are
// destroyed, the lookup reports, and the rectangle query gives 0.
TEST_F(Windows, RoboFocusWindowIsTheFirstOfItsClassButItsConfiguration) {
    const auto other = Stack({"RoboFocus"});  // not of the program's window class
    const auto w =
        Stack({"RoboFocus Configuration", "robofocus 3.0", "RoboFocus Other"}, "ThunderRT6FormDC");
    EXPECT_EQ(GetRoboFocusWindow(), w[1]);
    win::Desktop::Instance().DestroyWindow(w[1]);
    win::Desktop::Instance().DestroyWindow(w[2]);
    EXPECT_EQ(GetRoboFocusWindow(), 0);
    EXPECT_EQ(services.popups, QStringList{"Could not find RoboFocus Window"});
    EXPECT_EQ(strMessage, "Could not find RoboFocus Window");
    EXPECT_EQ(GetRoboFocusWindowRect(), 0);
}

TEST_F(Windows, OpenWindowTitlesFromTheForegroundDown) {
    const auto w = Stack({"Above the foreground MaxIm DL", "MaxIm DL 4 - [Image]", "Maxim DL",
                          "CCDSoft - Imager", ""});
    // Counting starts at the foreground window w[1], so w[0] is never counted although its title
    // contains "MaxIm DL".
    win::Desktop::Instance().SetForeground(w[1]);
    struct Case {
        const char* text;
        bool partial, caseSensitive;
        int16_t count;
    };
    // Partial matches count both "MaxIm DL 4 - [Image]" and "Maxim DL" with either case flag.
    // Whole-title matches count "Maxim DL" unless the case flag asks for case to agree and the
    // text differs in case.
    for (const Case& c : {Case{"maxim dl", true, false, 2}, Case{"maxim dl", true, true, 2},
                          Case{"MaxIm DL", false, false, 1}, Case{"maxim dl", false, false, 1},
                          Case{"maxim dl", false, true, 0}, Case{"Maxim DL", false, true, 1},
                          Case{"CCDSoft", true, false, 1}, Case{"Focus", true, false, 0}}) {
        // Starting from -1 shows that the count is written even when nothing matches.
        int16_t count = -1;
        EXPECT_EQ(FindOpenWindowTitle(c.text, count, c.partial, c.caseSensitive), c.count > 0)
            << c.text << c.partial << c.caseSensitive;
        EXPECT_EQ(count, c.count) << c.text << c.partial << c.caseSensitive;
    }
    EXPECT_EQ(FindWindowByTitlePart("imager", true), w[3]);
    EXPECT_EQ(FindWindowByTitlePart("above", false), 0);
}

TEST_F(Windows, RectanglesAreInTwipsWithLeftAndTopKeptOnTheScreen) {
    // At 15 twips per pixel each pixel value below is a fifteenth of its twip value.
    ASSERT_EQ(vb::TwipsPerPixelX(), 15);  // the offscreen screen has 96 dots per inch
    ASSERT_EQ(vb::TwipsPerPixelY(), 15);
    const win::HWND h = Stack({"Partly off the screen"})[0];
    // The window starts 10 pixels left of the screen. Its left edge reads 0 twips, while its top
    // reads 20 × 15 = 300. The width stays 300 × 15 = 4500, not cut by the part off screen.
    win::MoveWindow(h, -10, 20, 300, 200, true);
    int32_t left = -1, top = -1, width = -1, height = -1;
    GetWindowRectTwips(h, left, top, width, height);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 300);
    EXPECT_EQ(width, 4500);  // the full width
    EXPECT_EQ(height, 3000);
    // No window: the values stay.
    GetWindowRectTwips(0, left, top, width, height);
    EXPECT_EQ(width, 4500);

    // The window is minimized first, so the move has to restore it. The twips 1500, 750, 6000 and
    // 4500 become pixels 100, 50, 400 and 300, giving right = 100 + 400 = 500 and bottom = 50 +
    // 300 = 350.
    win::ShowWindow(h, win::SW_MINIMIZE);
    MoveWindowTwips(h, 1500, 750, 6000, 4500);
    EXPECT_FALSE(win::IsIconic(h));
    win::RECT r;
    ASSERT_TRUE(win::GetWindowRect(h, &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.bottom, 350);
}

// The absent CCDSoft camera window is reported by the last popup. Earlier reports are cleared
// before the found-window checks below.
TEST_F(Windows, CameraProgramWindowsAreFoundOrReported) {
    // No MaxIm: the dialog, then its parent, are reported in this order.
    objMaxImApplication.reset();
    EXPECT_EQ(GetMaxImMainWindow(), 0);
    EXPECT_EQ(services.popups,
              (QStringList{"Could not find MaxIm CCD Window", "Could not find MaxIm Main Window"}));
    EXPECT_EQ(GetCCDSoftCameraControlWindow(), 0);
    EXPECT_EQ(services.popups.last(), "Could not find CCDSoft Camera Control Window");
    services.popups.clear();

    // MaxIm's camera and main windows are found on both versions, 4.62 and 5.24.
    for (const char* version : {"4.62", "5.24"}) {
        sim::ResetObservatory(SmallWorld());
        UseMaxIm(version);
        EXPECT_EQ(GetMaxImCCDWindow(), sim::MaxIm().CameraWindow()) << version;
        EXPECT_EQ(GetMaxImMainWindow(), sim::MaxIm().MainWindow()) << version;
    }
    UseCCDSoft();
    EXPECT_EQ(GetCCDSoftWindow(), sim::CCDSoft().MainWindow());
    EXPECT_EQ(GetCCDSoftCameraControlWindow(), sim::CCDSoft().CameraControlWindow());
    EXPECT_TRUE(services.popups.isEmpty()) << services.popups.join(" | ").toStdString();
}

TEST_F(Windows, BothCameraControlWindowsAreToldApartByTheirProcess) {
    // From version 5 on MaxIm's and CCDSoft's camera windows are both top-level "Camera
    // Control" dialogs; whichever program started first, each finder takes its own program's.
    for (const bool maxImFirst : {true, false}) {
        SCOPED_TRACE(maxImFirst ? "MaxIm first" : "CCDSoft first");
        sim::ResetObservatory(SmallWorld());
        if (maxImFirst) {
            UseMaxIm("5.24");
            UseCCDSoft();
        } else {
            UseCCDSoft();
            UseMaxIm("5.24");
        }
        // strImagingSoftware is set to each program in turn before that program's finders are
        // called.
        strImagingSoftware = kMaxIm;
        EXPECT_EQ(GetMaxImCCDWindow(), sim::MaxIm().CameraWindow());
        EXPECT_EQ(GetMaxImMainWindow(), sim::MaxIm().MainWindow());
        strImagingSoftware = kCCDSoft;
        EXPECT_EQ(GetCCDSoftCameraControlWindow(), sim::CCDSoft().CameraControlWindow());
        EXPECT_TRUE(services.popups.isEmpty()) << services.popups.join(" | ").toStdString();
    }
}

TEST_F(Windows, RaisingLeavesAMaximisedWindowAlone) {
    UseMaxIm();
    const win::HWND mainWindow = sim::MaxIm().MainWindow();
    const win::HWND other = Stack({"Another program"})[0];
    // The other program is raised again after maximizing, so it is on top when
    // BringImagingProgramToFront runs.
    win::BringWindowToTop(other);
    win::ShowWindow(mainWindow, win::SW_MAXIMIZE);
    win::BringWindowToTop(other);
    BringImagingProgramToFront();
    // A maximised main window is neither raised nor restored.
    EXPECT_EQ(win::GetTopWindow(0), other);
    EXPECT_TRUE(win::IsZoomed(mainWindow));

    // A minimised main window is restored and put on top.
    win::ShowWindow(mainWindow, win::SW_MINIMIZE);
    BringImagingProgramToFront();
    EXPECT_FALSE(win::IsIconic(mainWindow));
    EXPECT_EQ(win::GetTopWindow(0), mainWindow);

    // The camera program's main window moves to a rectangle in twips.
    MoveImagingProgramWindow(300, 450, 9000, 6000);
    win::RECT r;
    ASSERT_TRUE(win::GetWindowRect(mainWindow, &r));
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 600);
    // With no program selected the move changes nothing, so left stays 20.
    strImagingSoftware = kNeedToSelect;
    MoveImagingProgramWindow(0, 0, 1500, 1500);
    ASSERT_TRUE(win::GetWindowRect(mainWindow, &r));
    EXPECT_EQ(r.left, 20);
}

TEST_F(Windows, RoboFocusWindowIsPlacedOnlyWhileRoboFocusDrivesTheFocuser) {
    const win::HWND robo = Stack({"RoboFocus 3.0"}, "ThunderRT6FormDC")[0];
    win::MoveWindow(robo, 300, 200, 240, 320, true);
    const win::HWND other = Stack({"Another program"})[0];
    struct Case {
        const char* focuser;
        const char* maximDriver;
        bool acts;
    };
    // The window is moved and raised only when the ProgID is one of the RoboFocus ones and
    // UseMaxImRoboFocusDriver is false in any letter case. An Optec ProgID, or "True", leaves it
    // alone.
    for (const Case& c :
         {Case{"OptecTCF.Focuser", "False", false}, Case{"RoboFocus.Focuser", "True", false},
          Case{"RoboFocus.Focuser", "false", true}, Case{"RoboFocusServer.Focuser", "FALSE", true},
          Case{"RoboFocusDummy.Focuser", "False", true}}) {
        strFocuserProgID = c.focuser;
        services.settings["UseMaxImRoboFocusDriver"] = c.maximDriver;
        // The window is put back and another raised in each case, so an earlier case's move or
        // raise cannot pass for this one's.
        win::MoveWindow(robo, 300, 200, 240, 320, true);
        win::BringWindowToTop(other);
        RefreshRoboFocusWindowFrame();
        win::RECT r;
        ASSERT_TRUE(win::GetWindowRect(robo, &r));
        EXPECT_EQ(r.left == 0 && r.top == 0, c.acts) << c.focuser << " " << c.maximDriver;
        EXPECT_EQ(r.right - r.left, 240);  // the size stays
        EXPECT_EQ(win::GetTopWindow(0) == robo, c.acts);
        win::BringWindowToTop(other);
        BringRoboFocusToFront();
        EXPECT_EQ(win::GetTopWindow(0) == robo, c.acts);
    }
    // The rectangle query gives the height in twips, 320 × 15 = 4800.
    EXPECT_EQ(GetRoboFocusWindowRect(), 320 * 15);
}
