// The main window's load as the program's start-up on the simulated observatory: the log,
// the System, the focuser, the request window and the checks; the start without the
// platform; the second load; a focuser that fails at start.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/StartUp.h"
#include "app/frmLog.h"
#include "app/frmMain.h"
#include "app/frmPopupMsg.h"
#include "automation/frmEvents.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/PinPointSim.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/FormPlacement.h"
#include "platform/win/StoreFile.h"
#include "tests/support/KestravaStart.h"

using vb::Form;

namespace {

// Each test begins with the log, popup, request and main windows created, and with the process end
// replaced by a counter, so ending the process is counted instead of done.
class MainStartUp : public kvtest::KestravaStart {
  protected:
    void SetUp() override {
        KestravaStart::SetUp();
        Form<frmLog>();
        Form<frmPopupMsg>();
        Form<frmEvents>();
        Form<frmMain>();
        EndProcessAtOnce = [this] { ++processEnds; };
    }
    // The start-up runs through this one Show of the main window, with boolStartUpOnLoad set.
    static void Start() {
        boolStartUpOnLoad = true;
        Form<frmMain>().Show();
    }
    // Logged searches the in-memory log text, not the file.
    static bool Logged(const QString& line) { return strLogText.contains(line); }

    int processEnds = 0;
};

TEST_F(MainStartUp, TheProgramStartsOnTheSimulatedObservatory) {
    ReturningUser();
    Start();
    frmMain& main = Form<frmMain>();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.boolFormLoaded);
    // The log opens with the version.
    ASSERT_TRUE(boolLogPathOK);
    QFile log(strLogFileName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The first line of the log file ends with the version and a CR LF pair.
    EXPECT_TRUE(log.readLine().endsWith("Kestrava Version " + KestravaVersion().toUtf8() + "\r\n"));
    // The System: the template written, the active one loaded into the window.
    EXPECT_TRUE(QFile::exists(JoinPath(strDataFolder, "DefaultSystem.ini")));
    EXPECT_FALSE(strSystemFileName.isEmpty());
    EXPECT_EQ(main.windowTitle(), "Kestrava   " + strSystemName);
    EXPECT_FALSE(main.txtMsgDisplayTime->Text().isEmpty());
    // The focuser of last time is connected and named.
    EXPECT_TRUE(boolFocuserConnected);
    EXPECT_TRUE(Logged(strFocuserName + " is connected"));
    // The name box shows the focuser name after one leading space.
    EXPECT_EQ(main.txtFocuserName->Text(), " " + strFocuserName);
    EXPECT_FALSE(main.txtFocuserPosition->Text().isEmpty());
    // The request window is loaded and never shown; the connection timer runs.
    EXPECT_TRUE(vb::Forms::IsLoaded("frmEvents"));
    EXPECT_FALSE(Form<frmEvents>().isVisible());
    EXPECT_TRUE(main.tmrFocuserConnect->Enabled());
    // MaxIm is the imaging software; the engines are checked.
    EXPECT_EQ(strImagingSoftware, kMaxIm);
    EXPECT_TRUE(main.optMaxIm->Value());
    EXPECT_TRUE(boolPinPointUsable);
    EXPECT_TRUE(Logged("PinPoint is connected"));
    EXPECT_TRUE(main.chkAcquireEnable->isEnabled());
    // The window's height is noted; the place read stores its defaults.
    EXPECT_FALSE(GetProfileValue("MainHeight", "").isEmpty());
    EXPECT_FALSE(GetProfileValue("MainTop", "").isEmpty());
    EXPECT_EQ(lngMainUnloadMode, kMainRunsNormally);
    EXPECT_EQ(processEnds, 0);
    // The screenshot goes to the test framework's temporary directory.
    main.grab().save(QString(::testing::TempDir().c_str()) + "main-started.png");
}

TEST_F(MainStartUp, TheStartUpIsMarkedFromItsFirstStepToItsEndOnEveryPath) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* windowItLoads;
    };
    // The cases differ in the path taken: the whole start-up loads frmEvents, while the start
    // without the platform loads only up to frmLog.
    const Case cases[] = {
        {"a whole start-up", [] { ReturningUser(); }, "frmEvents"},
        {"the start without the platform",
         [] { vb::ComponentFactory::Instance().SetInstalled(ascom::kChooserProgId, false); },
         "frmLog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The windows that the start-up loads see it under way; its end is told once.
        QStringList loadedDuring;
        // The placement hook runs for each window as it loads. Recording only those loaded while
        // StartUpLoadRuns() is true shows that the mark was already set when they loaded.
        vb::SetLoadPlacement([&](vb::VbForm& window) {
            if (StartUpLoadRuns()) loadedDuring << window.Name();
        });
        int ends = 0;
        // The end callback must find the mark cleared, and it must run exactly once per start.
        StartUpLoadEnded = [&] {
            EXPECT_FALSE(StartUpLoadRuns());
            ++ends;
        };
        EXPECT_FALSE(StartUpLoadRuns());
        Start();
        vb::SetLoadPlacement(nullptr);
        StartUpLoadEnded = nullptr;
        EXPECT_FALSE(StartUpLoadRuns());
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(loadedDuring.contains(c.windowItLoads))
            << loadedDuring.join(", ").toStdString();
        // TearDown and SetUp run by hand, so the next case starts from a fresh observatory and
        // windows.
        TearDown();
        SetUp();
    }
}

TEST_F(MainStartUp, WithTheLeEditionOfTheEngineAcquireStarCannotBeSwitchedOn) {
    ReturningUser();
    // The edition is restored right after Start, so nothing after this test sees the LE engine.
    sim::PinPointEngine().edition = sim::PinPointEdition::LE;
    Start();
    sim::PinPointEngine().edition = sim::PinPointEdition::Full;
    frmMain& main = Form<frmMain>();
    EXPECT_FALSE(boolPinPointUsable);
    EXPECT_TRUE(Logged("PinPoint not connected (LE version was found)"));
    EXPECT_TRUE(Logged("AcquireStar requires PinPoint Full version"));
    // With the engine unusable, the AcquireStar box is both disabled and unchecked, and its button
    // stays disabled.
    EXPECT_FALSE(main.chkAcquireEnable->isEnabled());
    EXPECT_EQ(main.chkAcquireEnable->Value(), vb::vbUnchecked);
    EXPECT_FALSE(main.cmdAcquireStar->isEnabled());
}

TEST_F(MainStartUp, WithoutThePlatformOnlyTheMainAndLogWindowsShowTheFatalText) {
    vb::ComponentFactory::Instance().SetInstalled(ascom::kChooserProgId, false);
    Start();
    std::vector<QString> loaded;
    for (vb::VbForm* f : vb::Forms::Loaded())
        if (f->isVisible()) loaded.push_back(f->Name());
    std::sort(loaded.begin(), loaded.end());
    // Only these two windows are visible; the request window is never even loaded.
    EXPECT_EQ(loaded, (std::vector<QString>{"frmLog", "frmMain"}));
    EXPECT_EQ(Form<frmLog>().txtLog->Text(), AscomPlatformMissingText());
    EXPECT_FALSE(vb::Forms::IsLoaded("frmEvents"));
    EXPECT_FALSE(Form<frmMain>().boolFormLoaded);
    // No setting was read or written: the program's own entry is not there.
    ascom::Profile profile;
    profile.SetDeviceType("Focuser");
    EXPECT_FALSE(profile.IsRegistered(kProgramDriverId));
}

TEST_F(MainStartUp, ASecondLoadEndsTheProcessAtOnce) {
    ReturningUser();
    Start();
    ASSERT_EQ(processEnds, 0);
    // With boolUnloading set, the window unloads without the shut-down, so the process-wide state
    // of the first start remains.
    Form<frmMain>().boolUnloading = true;  // the window goes without the shut-down
    Form<frmMain>().Unload();
    Form<frmMain>().boolUnloading = false;
    // The log text is kept, so the check below can prove that the second Show appended nothing.
    const QString logBefore = strLogText;
    Form<frmMain>().Show();
    EXPECT_EQ(processEnds, 1);
    EXPECT_EQ(strLogText, logBefore);  // nothing of the start-up ran again
}

TEST_F(MainStartUp, AFocuserThatFailsAtStartIsLoggedAndTheStartGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        QString logged;
    };
    // The second case names no log line, so only the outcome, not the log, is checked for it.
    const Case cases[] = {
        {"the link does not open",
         [] { sim::FocuserDriver(sim::kFocusSimProgId).linkFails = true; },
         "Focuser Focuser Simulator is not connected"},
        {"the driver is not installed",
         [] { vb::ComponentFactory::Instance().SetInstalled(sim::kFocusSimProgId, false); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReturningUser();
        c.breakIt();
        Start();
        EXPECT_FALSE(boolFocuserConnected);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(strLogText.contains(c.logged));
        }
        // The rest of the start ran.
        EXPECT_TRUE(vb::Forms::IsLoaded("frmEvents"));
        EXPECT_TRUE(Form<frmMain>().boolFormLoaded);
        EXPECT_TRUE(Form<frmMain>().tmrFocuserConnect->Enabled());
        EXPECT_EQ(strImagingSoftware, kMaxIm);
        // The missing-focuser alert tells the user.
        EXPECT_TRUE(vb::Forms::IsLoaded("frmMissingFocuserAlert") &&
                    vb::Forms::Find("frmMissingFocuserAlert")->isVisible());
        // Each case gets a fresh set of windows and observatory before the next one breaks its
        // focuser.
        TearDown();
        SetUp();
    }
}

TEST_F(MainStartUp, AnEmptyFocuserChoiceOpensTheChooserFirst) {
    // Only the imaging software is stored and no focuser id, so the start opens the chooser. The
    // scripted answer returns the simulator's id, which is then connected and stored as
    // MyFocuserID.
    Stored("ImagingSoftware", "MaxIm");
    vb::DialogScript::AnswerText(sim::kFocusSimProgId);
    Start();
    int choosers = 0;
    for (const vb::ShownDialog& d : vb::DialogScript::Shown())
        if (d.kind == "Chooser") ++choosers;
    EXPECT_EQ(choosers, 1);
    EXPECT_TRUE(boolFocuserConnected);
    EXPECT_EQ(GetProfileValue("MyFocuserID", ""), sim::kFocusSimProgId);
}

}  // namespace
