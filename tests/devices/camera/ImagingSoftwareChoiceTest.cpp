// Choosing the camera program at start-up and launching it, against the simulated programs
// and the desktop model.

#include <QDir>
#include <QFileInfo>

#include "devices/camera/frmSelectCCSoftware.h"
#include "platform/vb/FormInstance.h"
#include "platform/win/SysInfo.h"
#include "tests/devices/camera/CameraLinkFixture.h"
#include "tests/support/TestClock.h"

using namespace cameratest;

namespace {

// An empty form registered as frmLog, so vb::Form can hand it back and a test can read the log
// window's visibility and geometry after the routines under test set them.
class LogWindowStandIn : public vb::VbForm {
  public:
    LogWindowStandIn() : vb::VbForm("frmLog") {}
};

class Choice : public CameraLinkTest {
  protected:
    void SetUp() override {
        CameraLinkTest::SetUp();
        // The launch failure popups checked below are expected to last this 7 s.
        services.messageTime = 7;
        // Both forms are created before any test, so each exists when the routines under test look
        // it up by name.
        vb::Form<MainWindowStandIn>();
        vb::Form<LogWindowStandIn>();
    }
    // A camera program the user started: its windows are up.
    static void RunProgram(const std::string& program) {
        (program == kMaxIm ? sim::MaxIm().program : sim::CCDSoft().program)
            .Start(win::SW_SHOWNORMAL);
        // Advancing the virtual clock 2 s lets the started program's windows appear before the
        // code under test looks for them.
        AdvanceSeconds(2);
    }
    static bool Linked(const std::string& program) {
        // This reads the simulation's own link state, independent of which program
        // strImagingSoftware names.
        return program == kMaxIm ? sim::MaxIm().Linked() : sim::CCDSoft().Linked();
    }
    // GetImagingSW writes its choice back to the ImagingSoftware setting, and this reads it.
    QString Setting() const { return services.settings.value("ImagingSoftware"); }
};

}  // namespace

// When only one program runs, it is chosen whatever the setting says. When both run, the setting
// decides, for example kCCDSoft with both running stays kCCDSoft.
TEST_F(Choice, ARunningProgramWinsOverTheSettingUnlessBothRun) {
    struct Case {
        const char* setting;
        bool maximRuns, ccdsoftRuns;
        const char* chosen;
    };
    const Case cases[] = {
        {kMaxIm, false, true, kCCDSoft},      {kCCDSoft, true, false, kMaxIm},
        {kNeedToSelect, true, false, kMaxIm}, {kCCDSoft, true, true, kCCDSoft},
        {kMaxIm, true, true, kMaxIm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.maximRuns ? " MaxIm" : "") +
                     (c.ccdsoftRuns ? " CCDSoft" : ""));
        sim::ResetObservatory(SmallWorld());
        // This clears the link made in the previous case, so Linked below can only pass on a link
        // made by this case.
        ResetCameraLink();
        if (c.maximRuns) RunProgram(kMaxIm);
        if (c.ccdsoftRuns) RunProgram(kCCDSoft);
        services.settings["ImagingSoftware"] = c.setting;
        services.popups.clear();
        // The running programs are recorded before GetImagingSW is called, in the same order the
        // test uses.
        StoreImagingSoftwareFoundRunning();
        GetImagingSW();
        EXPECT_EQ(strImagingSoftware, c.chosen);
        EXPECT_EQ(Setting(), c.chosen);
        // It runs already: connected without a start.
        EXPECT_TRUE(Linked(c.chosen));
        // A program that is already running gets no "Launching" popup.
        EXPECT_FALSE(services.popups.filter("Launching").size());
    }
}

// When exactly one ProgId is registered, that program is chosen without the choice window, started
// and then connected, as the two popup texts show.
TEST_F(Choice, TheOnlyRegisteredProgramIsTakenWithoutAsking) {
    for (const char* program : {kMaxIm, kCCDSoft}) {
        SCOPED_TRACE(program);
        sim::ResetObservatory(SmallWorld());
        const bool maxim = std::string(program) == kMaxIm;
        // The two registrations are set opposite each other, so each pass leaves exactly one
        // program installed.
        sim::SetInstalled(camera::kMaxImCameraProgId, maxim);
        sim::SetInstalled(camera::kCCDSoftCameraProgId, !maxim);
        services.settings["ImagingSoftware"] = kNeedToSelect;
        services.popups.clear();
        GetImagingSW();
        EXPECT_EQ(strImagingSoftware, program);
        EXPECT_EQ(Setting(), program);
        EXPECT_FALSE(vb::Forms::IsLoaded("frmSelectCCSoftware"));
        // Started, then connected.
        EXPECT_TRUE(services.popups.contains(
            QString(" Launching ") + (maxim ? "MaxIm DL" : "CCDSoft") + " \r\n Please wait "));
        EXPECT_TRUE(services.popups.contains(" Conecting to Camera \r\n Please wait "));
        EXPECT_TRUE(Linked(program));
    }
}

// With neither program registered, the choice stays kNeedToSelect, and both the log and a long
// popup say so.
TEST_F(Choice, WithNoProgramRegisteredTheLogWindowSaysSo) {
    sim::SetInstalled(camera::kMaxImCameraProgId, false);
    sim::SetInstalled(camera::kCCDSoftCameraProgId, false);
    vb::VbForm& main = vb::Form<MainWindowStandIn>();
    main.Show();
    // The main window starts away from the top. The checks below show it moved to the top, aligned
    // to the right edge of the work area, with the log window shown beneath at 6000 by 3000.
    main.Move(500, 900, 6000, 4000);
    GetImagingSW();
    EXPECT_EQ(strImagingSoftware, kNeedToSelect);
    EXPECT_EQ(services.log, (QStringList{"Neither MaxIm DL/CCD nor CCDSoft can be found",
                                         "You must install your Imaging Software"}));
    ASSERT_EQ(services.popups.size(), 1);
    EXPECT_EQ(services.popups[0],
              "Neither MaxIm DL/CCD\r\n nor CCDSoft can be found \r\n"
              "You must install your\r\nImaging Software");
    EXPECT_EQ(services.popupSeconds[0], 1000);
    // Within a pixel (15 twips at 96 dpi).
    vb::VbForm& log = vb::Form<LogWindowStandIn>();
    EXPECT_TRUE(log.Visible());
    EXPECT_NEAR(log.Height(), 3000, 15);
    EXPECT_NEAR(log.Width(), 6000, 15);
    EXPECT_NEAR(log.Top(), 2000, 15);
    EXPECT_NEAR(main.Top(), 0, 15);
    EXPECT_NEAR(main.Left() + main.Width(), win::WorkAreaTwips().width, 15);
}

// The callback fires 3 s into the virtual clock while GetImagingSW is waiting on the window. It
// checks that nothing is preselected and OK is disabled, then acts. A choice costs up to 30 s more
// for the launch, and no answer at all ends after kChoiceWaitSeconds.
TEST_F(Choice, WithBothRegisteredTheUserChooses) {
    // What the user does with the choice window, seconds after it shows.
    enum class Answer { ChooseCCDSoft, Close, Nothing };
    struct Case {
        Answer answer;
        const char* chosen;
        double tookAtMost;
    };
    for (const Case& c : {Case{Answer::ChooseCCDSoft, kCCDSoft, 3 + 1 + 30},
                          Case{Answer::Close, kNeedToSelect, 3 + 1},
                          Case{Answer::Nothing, kNeedToSelect, kChoiceWaitSeconds + 1}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        sim::ResetObservatory(SmallWorld());
        ResetCameraLink();
        services.settings["ImagingSoftware"] = kNeedToSelect;
        frmSelectCCSoftware& window = vb::Form<frmSelectCCSoftware>();
        bool okWasDisabled = false, optionsWereClear = false;
        // CallAfter runs on the virtual clock that GetImagingSW waits on, so the answer arrives in
        // the middle of that call.
        vb::Clock::Instance().CallAfter(3000, [&] {
            okWasDisabled = !window.cmdImagingSoftwareOK->Enabled();
            optionsWereClear = !window.optMaxIm->Value() && !window.optCCDSoft->Value();
            if (c.answer == Answer::ChooseCCDSoft) {
                window.optCCDSoft->SetValue(true);
                EXPECT_TRUE(window.cmdImagingSoftwareOK->Enabled());
                window.cmdImagingSoftwareOK->Press();
            } else if (c.answer == Answer::Close) {
                window.close();
            }
        });
        const double start = vb::Clock::Instance().NowMs();
        GetImagingSW();
        EXPECT_LE(kvtest::MsSince(start), c.tookAtMost * 1000);
        EXPECT_TRUE(okWasDisabled);
        EXPECT_TRUE(optionsWereClear);
        EXPECT_EQ(strImagingSoftware, c.chosen);
        EXPECT_EQ(Setting(), c.chosen);
        // The window is unloaded on every path: after a choice, after closing and after the time
        // runs out.
        EXPECT_FALSE(window.IsLoaded());
        // Only a confirmed choice sets boolImagingSoftwareChosen. Closing the window and running
        // out of time both leave it false.
        EXPECT_EQ(boolImagingSoftwareChosen, c.answer == Answer::ChooseCCDSoft);
        if (c.answer == Answer::ChooseCCDSoft) {
            EXPECT_TRUE(Linked(kCCDSoft));
        }
    }
}

// The OK button stays disabled until an option is set. A screenshot is saved only when KV_SHOT_DIR
// is set.
TEST_F(Choice, TheChoiceWindowAsksInTheProgramsName) {
    frmSelectCCSoftware& window = vb::Form<frmSelectCCSoftware>();
    window.Show();
    EXPECT_EQ(window.Caption(), "Imaging Software");
    EXPECT_EQ(window.Label1->Caption(),
              "Please select the Imaging Software that Kestrava will use to acquire images.");
    EXPECT_EQ(window.optMaxIm->Caption(), "MaxIm DL/CCD");
    EXPECT_FALSE(window.cmdImagingSoftwareOK->Enabled());
    window.optMaxIm->SetValue(true);
    EXPECT_TRUE(window.cmdImagingSoftwareOK->Enabled());
    if (const char* out = std::getenv("KV_SHOT_DIR"))
        window.grab().save(QDir(out).filePath("frmSelectCCSoftware.png"));
}

// With the camera unable to link, the launch still returns. It reports the failure in a 7 s popup
// after at least 3 s, and the link stays down.
TEST_F(Choice, ACameraThatDoesNotLinkIsReportedAndTheLaunchCompletes) {
    for (const char* program : {kMaxIm, kCCDSoft}) {
        SCOPED_TRACE(program);
        sim::ResetObservatory(SmallWorld());
        services.log.clear();
        services.popups.clear();
        services.popupSeconds.clear();
        const bool maxim = std::string(program) == kMaxIm;
        // Both programs are set unable to link, so whichever one the loop launches fails the same
        // way.
        sim::MaxIm().cannotLink = sim::CCDSoft().cannotLink = true;
        RunProgram(program);
        strImagingSoftware = program;
        const double start = vb::Clock::Instance().NowMs();
        maxim ? LaunchMaxIm() : LaunchCCDSoft();
        const QString failed = QString("Failed to start camera!\r\nVerify camera model in ") +
                               (maxim ? "MaxIm" : "CCDSoft");
        // indexOf is used because other popups come before the failure. popupSeconds runs parallel
        // to popups, so the same index gives its time.
        const qsizetype at = services.popups.indexOf(failed);
        ASSERT_GE(at, 0) << services.popups.join(" | ").toStdString();
        EXPECT_EQ(services.popupSeconds[at], 7);
        EXPECT_GE(kvtest::MsSince(start), 3000);
        if (maxim) {
            EXPECT_TRUE(services.log.contains("MaxIm DL/CCD V 5.24 is the Imaging Software"));
        }
        EXPECT_FALSE(Linked(program));
    }
}

// Each case starts a program and then breaks it: by unregistering it, or by making
// DisableAutoShutdown throw. The launch takes about 10 s, logs the listed lines, shows the given
// popup last, and leaves both program objects null.
TEST_F(Choice, ProgramsThatCannotBeUsedAreReported) {
    struct Case {
        const char* program;
        std::function<void()> breakIt;
        QStringList lines;
        QString popup;
        double seconds;
    };
    const Case cases[] = {
        {kMaxIm,
         [] { sim::SetInstalled(camera::kMaxImCameraProgId, false); },
         {"Could not find MaxIm DL"},
         "Could not find MaxIm DL",
         10},
        {kCCDSoft,
         [] { sim::SetInstalled(camera::kCCDSoftCameraProgId, false); },
         {"Could not find CCDSoft on this computer"},
         "Could not find CCDSoft",
         10},
        {kMaxIm,
         [] { sim::MaxIm().faults.Throw("DisableAutoShutdown", sim::kErrDriver, "No scripting"); },
         {"Your MaxIm DL Version does not support Scripting",
          "MaxIm DL Version must be 2.06 or greater", "MaxIm DL Camera could not be Connected"},
         "MaxIm Version must be\r\n\r\n2.0.6 or greater\r\n\r\n MaxIm Camera Not Connected ",
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup.toStdString());
        sim::ResetObservatory(SmallWorld());
        // Both programs are registered before the run, and breakIt comes after RunProgram, so the
        // program is running yet can fail as the case needs.
        sim::SetInstalled(camera::kMaxImCameraProgId, true);
        sim::SetInstalled(camera::kCCDSoftCameraProgId, true);
        ResetCameraLink();
        RunProgram(c.program);
        c.breakIt();
        services.log.clear();
        services.popups.clear();
        services.popupSeconds.clear();
        strImagingSoftware = c.program;
        const double start = NowSeconds();
        std::string(c.program) == kMaxIm ? LaunchMaxIm() : LaunchCCDSoft();
        // Each failing launch takes about 10 s on the virtual clock, within 0.2 s.
        EXPECT_NEAR(NowSeconds() - start, c.seconds, 0.2);
        EXPECT_EQ(services.log, c.lines);
        ASSERT_FALSE(services.popups.isEmpty());
        EXPECT_EQ(services.popups.last(), c.popup);
        EXPECT_EQ(services.popupSeconds.last(), 10000);
        // Both objects stay null even in the kCCDSoft case.
        EXPECT_EQ(objMaxImCamera, nullptr);
        EXPECT_EQ(objMaxImApplication, nullptr);
    }
}

// A program that is already running keeps its process id, so it is not started again. It is still
// linked, and its main window becomes the top window.
TEST_F(Choice, ARunningProgramIsNotStartedAgainButStillConnected) {
    for (const char* program : {kMaxIm, kCCDSoft}) {
        SCOPED_TRACE(program);
        sim::ResetObservatory(SmallWorld());
        ResetCameraLink();
        services.log.clear();
        services.popups.clear();
        RunProgram(program);
        const uint32_t pid =
            (std::string(program) == kMaxIm ? sim::MaxIm().program : sim::CCDSoft().program)
                .ProcessId();
        strImagingSoftware = program;
        std::string(program) == kMaxIm ? LaunchMaxIm() : LaunchCCDSoft();
        EXPECT_TRUE(services.popups.filter("Launching").isEmpty());
        EXPECT_TRUE(Linked(program));
        EXPECT_EQ((std::string(program) == kMaxIm ? sim::MaxIm().program : sim::CCDSoft().program)
                      .ProcessId(),
                  pid);
        // Only kMaxIm logs its version line; kCCDSoft writes nothing to the log here.
        if (std::string(program) == kMaxIm) {
            EXPECT_EQ(services.log, QStringList{"MaxIm DL/CCD V 5.24 is the Imaging Software"});
            EXPECT_NE(objMaxImApplication, nullptr);
        } else {
            EXPECT_TRUE(services.log.isEmpty());
        }
        // Its main window is brought to the top.
        const win::HWND mainWindow = std::string(program) == kMaxIm ? sim::MaxIm().MainWindow()
                                                                    : sim::CCDSoft().MainWindow();
        EXPECT_EQ(win::GetTopWindow(0), mainWindow);
    }
}

TEST_F(Choice, CCDSoftIsStartedFromItsPathAndWaitedForWithinALimit) {
    // A fresh start: its window, then its readiness, before the link.
    sim::CCDSoft().program.launchDelayMs = 4000;
    strImagingSoftware = kCCDSoft;
    double start = NowSeconds();
    LaunchCCDSoft();
    EXPECT_NEAR(NowSeconds() - start, 4, 1.01);
    EXPECT_TRUE(sim::CCDSoft().Linked());

    // A program that never shows its window holds the start for the limit at most, or until
    // the user stops.
    sim::ResetObservatory(SmallWorld());
    // If no window ever appears, the wait lasts kProgramStartSeconds and is then logged. A
    // StopAfter(5) ends it at 5 s instead.
    sim::CCDSoft().program.neverShowsWindows = true;
    const QString path = GetLocalServerPath("CCDSoft.Camera");
    start = NowSeconds();
    StartCCDSoftProgram(path);
    EXPECT_NEAR(NowSeconds() - start, kProgramStartSeconds, 1.01);
    EXPECT_EQ(services.log.last(), "CCDSoft did not show its window");
    sim::ResetObservatory(SmallWorld());
    sim::CCDSoft().program.neverShowsWindows = true;
    StopAfter(5);
    start = NowSeconds();
    StartCCDSoftProgram(path);
    EXPECT_NEAR(NowSeconds() - start, 5, 0.2);

    // The path is a program's path, never a command line for a shell.
    services.stop = false;
    const QString marker = QDir::current().filePath("started-by-a-shell");
    // The path is given to the program start as a whole. The logged error and the missing marker
    // file show that nothing interpreted the "&".
    StartCCDSoftProgram("/opt/nowhere/CCDSoft & touch " + QFileInfo(marker).fileName());
    EXPECT_EQ(services.log.last(),
              "Unable to open CCDSoft & touch started-by-a-shell because of error 2");
    EXPECT_FALSE(QFile::exists(marker));
}

// A held application object is kept while it answers, and is replaced once a call on it throws. A
// document without an image is made anew on each call. A failed creation keeps the object held
// before.
TEST_F(Choice, ApplicationAndDocumentObjectsAreKeptWhileTheyWork) {
    CreateMaxImApplication();
    const auto application = objMaxImApplication;
    ASSERT_NE(application, nullptr);
    CreateMaxImApplication();
    EXPECT_EQ(objMaxImApplication, application);
    // One that no longer answers is replaced.
    sim::MaxIm().faults.Throw("CalManualScale", sim::kErrDriver, "Server gone", 1);
    CreateMaxImApplication();
    EXPECT_NE(objMaxImApplication, application);
    // A document without an image reads as broken and is made anew each time.
    CreateMaxImDocument();
    const auto document = objMaxImDocument;
    CreateMaxImDocument();
    EXPECT_NE(objMaxImDocument, document);
    // A failure to create keeps what was held.
    sim::SetInstalled(camera::kMaxImDocumentProgId, false);
    const auto kept = objMaxImDocument;
    CreateMaxImDocument();
    EXPECT_EQ(objMaxImDocument, kept);
}
