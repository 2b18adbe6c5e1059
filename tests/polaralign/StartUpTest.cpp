// Brindlecourt's start-up, shut-down, run controls and camera-program choice, on the
// simulated observatory with virtual time.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include "common/modFile_IO.h"
#include "devices/camera/frmSelectCCSoftware.h"
#include "platform/ascom/Platform.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/win/SysInfo.h"
#include "polaralign/SingleInstance.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmTelescope.h"
#include "polaralign/modComponentsCamera.h"
#include "polaralign/modComponentsTelescope.h"
#include "tests/polaralign/CameraFixture.h"

namespace {

namespace bc = brindlecourt;
using bc::frmMain;

// The start-up cases use the camera fixture with the ASCOM platform registered and the simulated
// observatory reset to a site of 47.5, -122.25, 100.
class StartUp : public bctest::CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        // The start-up makes the utility object itself.
        ascom::RegisterPlatform();
        sim::WorldConfig c = bctest::SmallSky();
        c.site = {47.5, -122.25, 100};
        sim::ResetObservatory(c);
        // A store as at the first start: nothing in it.
        bc::SaveRegSetting(bc::keys::ImagePath, "");
        // Dialogs are scripted, so their prompts and titles are recorded in Shown() for the cases
        // to read.
        vb::DialogScript::SetScripted(true);
        // With this flag set, Show runs the start-up; cases that clear it show the window without
        // the start-up.
        bc::boolStartUpOnLoad = true;
        // The window outlives a case: the controls that the start-up sets through their
        // changes begin as the window's design has them, as in a program started afresh (set
        // quietly, without loading the window or running their handlers).
        if (vb::Forms::Find("frmMain")) {
            QCheckBox* box = Main().chkUseTelescopeLocation;
            // Signals are blocked so the reset runs no change handlers.
            const QSignalBlocker quiet(box);
            box->setChecked(false);
            box->setEnabled(true);
            for (int i = 0; i <= 1; ++i) {
                QRadioButton* option = Main().optImagingSoftware[i];
                const QSignalBlocker quietOption(option);
                // Qt will not uncheck the checked button of an auto-exclusive group, so
                // exclusivity is turned off around the uncheck.
                option->setAutoExclusive(false);
                option->setChecked(false);
                option->setAutoExclusive(true);
            }
        }
    }
    void TearDown() override {
        bc::boolStartUpOnLoad = false;
        // The closing flag is set before the unload so the windows go without running the
        // shut-down, and the single-instance listener is stopped so the next case can start again.
        bc::boolAppClosing = true;  // the windows go without a shut-down of their own
        vb::Forms::UnloadAll();
        bc::StopInstanceListener();
        CameraTest::TearDown();
    }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    // Starts the program as Main does.
    static frmMain& Start() {
        frmMain& main = Main();
        main.Show();
        return main;
    }
    static QString Stored(const bc::SettingKey& key) {
        return bc::GetRegSetting(key.section, key.name, "<none>");
    }
    static QString LogFileText() {
        // With no log file the name is empty, the open fails and the text read is empty.
        QFile f(bc::objLogFile ? bc::objLogFile->fileName() : QString());
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll());
    }
    // Marking the CCDSoft camera as not installed leaves MaxIm the only choice, so the start-up
    // picks it without the choice window.
    static void OnlyMaxImInstalled() { sim::SetInstalled(camera::kCCDSoftCameraProgId, false); }
};

TEST_F(StartUp, FirstStartStoresDefaultsMakesFoldersAndShowsTheInstructions) {
    OnlyMaxImInstalled();
    frmMain& main = Start();
    const QString images = JoinPath(GetDocumentsFolder(), "Brindlecourt");
    const QString logs = JoinPath(images, "Message Logs");
    EXPECT_EQ(Stored(bc::keys::ImagePath), images);
    EXPECT_EQ(Stored(bc::keys::LogPath), logs);
    EXPECT_TRUE(QDir(images).exists());
    EXPECT_TRUE(QDir(logs).exists());
    EXPECT_EQ(main.txtLogPath->Text(), logs);

    // The OS and folder lines only in the window; the file begins with the version line.
    EXPECT_TRUE(LogMessages().contains("Log folder: " + logs));
    EXPECT_TRUE(LogMessages().first().startsWith("OS: "));
    // The OS line is the first window message, and the word "Vista" is kept out of it.
    EXPECT_FALSE(LogMessages().first().contains("Vista", Qt::CaseInsensitive));
    const QString file = LogFileText();
    // The first 11 characters of the file come before the version line.
    EXPECT_TRUE(file.mid(11).startsWith("Brindlecourt Version ")) << file.left(80).toStdString();
    EXPECT_FALSE(file.contains("Log folder: "));

    // Fields hold their settings; MaxIm, the one installed, is chosen and launched.
    EXPECT_EQ(main.txtSolveMinBrt->Text(), "200");
    EXPECT_EQ(Stored(bc::keys::ImagingSoftware), "MaxIm");
    EXPECT_TRUE(main.optImagingSoftware[1]->Value());
    EXPECT_TRUE(sim::MaxIm().Linked());
    // The checked spiral steps fit an outward alternation: 0, 1, -1, and -12 at index 24.
    EXPECT_EQ(main.varSpiralDecSteps[0], 0);
    EXPECT_EQ(main.varSpiralDecSteps[1], 1);
    EXPECT_EQ(main.varSpiralDecSteps[2], -1);
    EXPECT_EQ(main.varSpiralDecSteps[24], -12);

    // The site from the simulated telescope, and the instructions on the first tab.
    EXPECT_EQ(bc::GetMainSetting("SiteLatitude", ""), "47.5");
    EXPECT_TRUE(
        LogMessages().contains("Telescope Site: Latitude = 47.5000, Longitude = -122.2500"));
    EXPECT_TRUE(main.txtInstructions->Text().startsWith("Polar Align Measurement Start"));
    EXPECT_TRUE(main.txtInstructions->isEnabled());
    EXPECT_EQ(main.SSTab1->currentIndex(), frmMain::kPolarAlignTab);
    EXPECT_FALSE(vb::Form<bc::frmTelescope>().isVisible()) << "hidden once connected";

    // The run's buttons as a run leaves them; the instructions are only read.
    EXPECT_TRUE(main.cmdRun->Enabled());
    EXPECT_FALSE(main.cmdStop->Enabled());
    EXPECT_FALSE(main.cmdNext->Enabled());
    EXPECT_FALSE(main.cmdSkip->Enabled());
    EXPECT_TRUE(main.txtInstructions->isReadOnly());
    // Stop is disabled after the start-up, so clicking it logs no stop message.
    main.cmdStop->SetValue(true);
    EXPECT_FALSE(LogMessages().contains("Operation stopped by operator"));
}

TEST_F(StartUp, WithoutASiteTheWindowStepsStillRun) {
    OnlyMaxImInstalled();
    // Reading the latitude fails, and the empty delay after slew is shown as "0".
    sim::TelescopeDriver(sim::kScopeSimProgId)
        .faults.Throw("SiteLatitude", sim::kErrDriver, "No site");
    bc::SaveRegSetting(bc::keys::DelayAfterSlew, "");
    frmMain& main = Start();
    EXPECT_EQ(main.txtInstructions->Text(), "Error in observer site!\r\nPlease check Setup Tab");
    EXPECT_FALSE(main.txtInstructions->isEnabled());
    EXPECT_FALSE(main.chkUseTelescopeLocation->Enabled());
    EXPECT_EQ(main.txtDelayAfterSlew->Text(), "0");
    EXPECT_EQ(main.SSTab1->currentIndex(), frmMain::kPolarAlignTab);
}

TEST_F(StartUp, BadStoredValuesAreLoggedAndReplaced) {
    OnlyMaxImInstalled();
    // Values that are not valid are logged and replaced: SlewEast by True and SaveImages by 0, and
    // the start-up still reaches the instructions.
    bc::SaveMainSetting("SlewEast", "sideways");
    bc::SaveRegSetting(bc::keys::SaveImages, "yes");
    frmMain& main = Start();
    EXPECT_TRUE(LogMessages().contains("Setting SlewEast \"sideways\" is not valid; using True"));
    EXPECT_TRUE(LogMessages().contains("Setting SaveImages \"yes\" is not valid; using 0"));
    EXPECT_TRUE(main.optSlewEast->Value());
    EXPECT_EQ(main.chkSaveImages->Value(), 0);
    EXPECT_TRUE(main.txtInstructions->Text().startsWith("Polar Align Measurement Start"));
}

TEST_F(StartUp, WithoutThePlatformTheMessageIsShownAndTheProgramEnds) {
    // Without the platform the start-up shows its message and ends with code 1 before it stores
    // anything, so LogPath is absent.
    sim::SetInstalled(sim::kScopeSimProgId, false);
    Start();
    ASSERT_FALSE(vb::DialogScript::Shown().empty());
    EXPECT_TRUE(vb::DialogScript::Shown().back().prompt.startsWith(
        "The ASCOM Platform is not\r\ninstalled on this computer!!"));
    EXPECT_EQ(endCodes, std::vector<int>{1});
    EXPECT_EQ(Stored(bc::keys::LogPath), "<none>") << "nothing was stored";
}

TEST_F(StartUp, ASecondStartIsRefusedAndBringsTheFirstForward) {
    // No instance is running yet, so activation is refused.
    EXPECT_FALSE(bc::ActivatePreviousInstance());
    bc::boolStartUpOnLoad = false;
    frmMain& main = Start();
    main.showMinimized();
    // A second activation finds the running window, shows the message and restores the minimized
    // window.
    EXPECT_TRUE(bc::ActivatePreviousInstance());
    EXPECT_EQ(vb::DialogScript::Shown().back().prompt, "Brindlecourt is already running");
    EXPECT_EQ(vb::DialogScript::Shown().back().title, "Brindlecourt");
    // The restore comes through the event loop, so events are pumped at most 20 times while the
    // window stays minimized.
    for (int i = 0; i < 20 && main.isMinimized(); ++i) vb::DoEvents();
    EXPECT_FALSE(main.isMinimized());
}

TEST_F(StartUp, BothProgramsRegisteredTheChoiceWindowWaits) {
    // The user picks MaxIm DL after a while and confirms.
    vb::Clock::Instance().CallAfter(3000, [] {
        auto& choice = vb::Form<frmSelectCCSoftware>();
        EXPECT_FALSE(choice.cmdImagingSoftwareOK->Enabled());
        choice.optMaxIm->SetValue(true);
        EXPECT_TRUE(choice.cmdImagingSoftwareOK->Enabled());
        choice.cmdImagingSoftwareOK->SetValue(true);
    });
    frmMain& main = Start();
    EXPECT_EQ(Stored(bc::keys::ImagingSoftware), "MaxIm");
    EXPECT_TRUE(main.optImagingSoftware[1]->Value());
    EXPECT_TRUE(sim::MaxIm().Linked());
    EXPECT_FALSE(IsFormLoaded("frmSelectCCSoftware"));
}

TEST_F(StartUp, ClosingTheChoiceWindowLeavesNoChoice) {
    // Unloading the choice window without picking leaves the setting at kNeedToSelect, stores
    // nothing, checks neither option and logs the missing choice.
    vb::Clock::Instance().CallAfter(3000, [] { vb::Form<frmSelectCCSoftware>().Unload(); });
    frmMain& main = Start();
    EXPECT_EQ(bc::strImagingSoftware, kNeedToSelect);
    EXPECT_EQ(Stored(bc::keys::ImagingSoftware), "<none>");
    EXPECT_FALSE(main.optImagingSoftware[0]->Value());
    EXPECT_FALSE(main.optImagingSoftware[1]->Value());
    EXPECT_TRUE(LogMessages().contains("Imaging Software was not selected"));
}

TEST_F(StartUp, NeitherProgramRegisteredMovesTheWindowsAside) {
    // With neither program registered the log window is shown and placed, and the main window is
    // moved to the top right edge of the work area; sizes are in twips with a 15 twip tolerance.
    sim::SetInstalled(camera::kCCDSoftCameraProgId, false);
    sim::SetInstalled(camera::kMaxImCameraProgId, false);
    frmMain& main = Start();
    auto& log = vb::Form<bc::frmLog>();
    EXPECT_TRUE(log.isVisible());
    // Asked for 3000; the log window's own least height (3500) wins.
    EXPECT_NEAR(log.Height(), 3500, 15);
    EXPECT_NEAR(log.Width(), 6000, 15);
    EXPECT_NEAR(log.Top(), 2000, 15);
    EXPECT_NEAR(main.Top(), 0, 15);
    EXPECT_NEAR(main.Left() + main.Width(), win::WorkAreaTwips().width, 15);
    EXPECT_EQ(bc::strImagingSoftware, kNeedToSelect);
}

TEST_F(StartUp, ChoosingTheCameraProgramChoosesTheSolvingMethod) {
    // Here the start-up is skipped. Choosing MaxIm selects the PinPoint method and disables
    // TheSky; choosing CCDSoft enables TheSky again but keeps the method.
    bc::boolStartUpOnLoad = false;
    frmMain& main = Start();
    main.optImagingSoftware[1]->SetValue(true);
    EXPECT_EQ(bc::strImagingSoftware, kMaxIm);
    EXPECT_EQ(Stored(bc::keys::ImagingSoftware), "MaxIm");
    EXPECT_TRUE(main.optPlateSolveMethod[0]->Value());
    EXPECT_FALSE(main.optPlateSolveMethod[1]->Enabled());
    main.optImagingSoftware[0]->SetValue(true);
    EXPECT_EQ(bc::strImagingSoftware, kCCDSoft);
    EXPECT_TRUE(main.optPlateSolveMethod[1]->Enabled());
    EXPECT_TRUE(main.optPlateSolveMethod[0]->Value()) << "the method stays";
    EXPECT_TRUE(sim::CCDSoft().Linked());
}

TEST_F(StartUp, ADoubleCloseShutsDownOnceStoringPlaceAndSettings) {
    OnlyMaxImInstalled();
    frmMain& main = Start();
    // Move takes left then top, so 1500 is stored as MainLeft and 1200 as MainTop.
    main.Move(1500, 1200);
    main.txtPostExpDelay->SetText("4");
    // The second unload must not run the shut-down again; after one shut-down the settings are
    // stored, the drivers are released and MaxIm keeps running with its auto shutdown disabled.
    main.Unload();
    main.Unload();
    EXPECT_TRUE(bc::boolAppClosing);
    EXPECT_TRUE(bc::boolStopRequested);
    EXPECT_EQ(bc::GetMainSetting("MainTop", ""), "1200");
    EXPECT_EQ(bc::GetMainSetting("MainLeft", ""), "1500");
    EXPECT_EQ(Stored(bc::keys::PostExpDelay), "4");
    EXPECT_EQ(Stored(bc::keys::ImagingSoftware), "MaxIm");
    EXPECT_TRUE(vb::Forms::Loaded().empty());
    EXPECT_FALSE(objTelescopeDriver);
    EXPECT_FALSE(objMaxImCamera);
    EXPECT_TRUE(sim::MaxIm().program.Running()) << "MaxIm DL is left running";
    EXPECT_TRUE(sim::MaxIm().disableAutoShutdown);
}

TEST_F(StartUp, ClosingDuringAnExposureEndsCleanly) {
    OnlyMaxImInstalled();
    frmMain& main = Start();
    // The unload comes 2000 ms into a 30 s exposure; TakePicture must return, and every window
    // must be unloaded.
    vb::Clock::Instance().CallAfter(2000, [&main] { main.Unload(); });
    double exposure = 30;
    bc::TakePicture(exposure);
    EXPECT_TRUE(bc::boolAppClosing);
    QStringList loaded;
    for (vb::VbForm* f : vb::Forms::Loaded()) loaded << f->objectName();
    EXPECT_TRUE(loaded.isEmpty()) << loaded.join(", ").toStdString();
}

TEST_F(StartUp, ClosingDuringASlewEndsCleanly) {
    OnlyMaxImInstalled();
    frmMain& main = Start();
    // The same close during a slew: the slew returns and no window is left loaded.
    vb::Clock::Instance().CallAfter(2000, [&main] { main.Unload(); });
    bc::SlewToCoordinates(2.0, 60.0);
    EXPECT_TRUE(bc::boolAppClosing);
    EXPECT_TRUE(vb::Forms::Loaded().empty());
}

using RunControls = bctest::BrindlecourtTest;

// RunControls uses the base fixture, so the window loads without the start-up.
TEST_F(RunControls, WaitForNextOrSkip) {
    frmMain& main = vb::Form<frmMain>();
    struct Case {
        const char* name;
        std::function<void()> clicks;  // at 50 ms into the wait
        bool next;
        bool stopLeft;
    };
    // Next wins when both are clicked; Stop leaves next false and keeps the stop flag set.
    const Case cases[] = {
        {"next", [&] { main.cmdNext->SetValue(true); }, true, false},
        {"skip", [&] { main.cmdSkip->SetValue(true); }, false, false},
        {"next and skip together",
         [&] {
             main.cmdSkip->SetValue(true);
             main.cmdNext->SetValue(true);
         },
         true, false},
        {"stop", [&] { main.cmdStop->SetValue(true); }, false, true},
    };
    // Stop is enabled so that its click is handled.
    main.cmdStop->SetEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bc::boolStopRequested = false;
        vb::Clock::Instance().CallAfter(50, c.clicks);
        // next starts as the opposite of the expected value, so each case shows that the wait
        // writes it.
        bool next = !c.next;
        main.WaitForNextOrSkipClick(next);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(bc::boolStopRequested, c.stopLeft);
    }
    EXPECT_TRUE(LogMessages().contains("Operation stopped by operator"));

    // A Next before the wait is forgotten; Skip then ends it.
    bc::boolStopRequested = false;
    // This click comes before the wait begins and is dropped, so the Skip at 250 ms ends the wait
    // with next false.
    main.cmdNext->SetValue(true);
    vb::Clock::Instance().CallAfter(250, [&] { main.cmdSkip->SetValue(true); });
    bool next = true;
    main.WaitForNextOrSkipClick(next);
    EXPECT_FALSE(next);
}

TEST_F(RunControls, SwitchAllIndicatorsOff) {
    frmMain& main = vb::Form<frmMain>();
    main.lblAlt->SetVisible(true);
    main.lblFrame2->SetVisible(false);
    bc::ApplyColorScheme(*main.lblSolve);
    bc::ApplyColorScheme(*main.cmdRun);
    // Switching off sets the idle colours on the indicators, puts the run button back to button
    // face, and hides lblAlt and lblAz while lblFrame2 is shown.
    main.SwitchAllIndicatorsOff();
    EXPECT_EQ(main.cmdRun->BackColor(), vb::vbButtonFace);
    for (vb::VbLabel* l : {main.lblSolve, main.lblFrame1, main.lblAz}) {
        EXPECT_EQ(l->BackColor(), bc::kIndicatorIdleBackColor);
        EXPECT_EQ(l->ForeColor(), bc::kIndicatorIdleForeColor);
    }
    EXPECT_FALSE(main.lblAlt->Visible());
    EXPECT_FALSE(main.lblAz->Visible());
    EXPECT_TRUE(main.lblFrame2->Visible());
}

TEST(OperatingSystem, NameFromOsReleaseOrError) {
    QTemporaryDir dir;
    const QString path = dir.filePath("os-release");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 13 (Vista edition)\"\n");
    f.close();
    // The name comes from PRETTY_NAME with the word "Vista" taken out, and a missing file gives
    // "Error".
    EXPECT_EQ(bc::GetWindowsVersion(path), "Debian GNU/Linux 13 ( edition)");
    EXPECT_EQ(bc::GetWindowsVersion(dir.filePath("none")), "Error");
}

}  // namespace
