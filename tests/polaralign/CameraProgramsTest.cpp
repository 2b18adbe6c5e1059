// Brindlecourt's camera-program window utilities and launches against the desktop model
// and the simulated camera programs.

#include <gtest/gtest.h>

#include "common/modUtility.h"
#include "platform/win/FileVersion.h"
#include "polaralign/CameraProgramLaunch.h"
#include "polaralign/CameraProgramWindows.h"
#include "polaralign/ProgramState.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/modComponentsCamera.h"
#include "tests/polaralign/CameraFixture.h"

namespace {

namespace bc = brindlecourt;
using bctest::CameraTest;

using CameraPrograms = CameraTest;

// A top-level window of another program.
win::HWND OtherWindow(const std::string& title, uint32_t thread, const char* cls = "Frame") {
    // Each window's process id is 900 plus its thread, so thread 21 gives 921, the value
    // WindowFinders expects.
    win::WindowParams p;
    p.className = cls;
    p.text = title;
    p.processId = 900 + thread;
    p.threadId = thread;
    return win::Desktop::Instance().CreateWindow(p);
}

// The expected MaxIm DL thread is found by walking the same enumeration, because which matching
// window comes last depends on the desktop's order. The lowercase title is never a match.
TEST_F(CameraPrograms, WindowFinders) {
    // MaxIm DL: the last window enumerated whose title begins "MaxIm DL" (case kept).
    OtherWindow("MaxIm DL Pro 5", 11);
    OtherWindow("MaxIm DL - [Image1]", 12);
    OtherWindow("maxim dl lower", 13);
    int32_t lastMaxIm = 0;
    win::EnumWindows([&lastMaxIm](win::HWND h) {
        if (win::GetWindowText(h).rfind("MaxIm DL", 0) == 0)
            lastMaxIm = static_cast<int32_t>(win::GetWindowThreadProcessId(h, nullptr));
        return true;
    });
    EXPECT_EQ(::FindMaxImProcess(), lastMaxIm);

    struct Case {
        const char* title;
        bool counts;
    };
    for (const Case& c :
         {Case{"CCDSoft5", true}, Case{"CCDSoft - Image1", true}, Case{"CCDSoft Help", false},
          Case{"ccdsoft - image1", false}, Case{"My CCDSoft", false}}) {
        // The desktop is reset on each pass, so only this one window exists. A window counts only
        // when its title starts with "CCDSoft" in that case, and "CCDSoft Help" is excluded. On a
        // match the finder returns thread 21 and stores the window and process 921; otherwise all
        // three are 0.
        SCOPED_TRACE(c.title);
        win::Desktop::Instance().Reset();
        const win::HWND h = OtherWindow(c.title, 21);
        EXPECT_EQ(bc::FindCCDSoftWindow(), c.counts ? 21 : 0);
        EXPECT_EQ(lngCCDSoftWindow, c.counts ? h : 0);
        EXPECT_EQ(lngCCDSoftProcessID, c.counts ? 921 : 0);
    }
}

TEST_F(CameraPrograms, FindOpenWindowTitlePartialAndExact) {
    OtherWindow("MaxIm DL 4 - [Image]", 11);
    // Matching ignores case here. Partial matching finds the title and sets count to 1. Exact
    // matching of the fragment fails and sets count to 0, while the full title in lowercase still
    // matches. With the last argument true, that lowercase title no longer matches.
    int16_t count = 0;
    EXPECT_TRUE(::FindOpenWindowTitle("maxim dl", count, true, false));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(::FindOpenWindowTitle("maxim dl", count, false, false));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(::FindOpenWindowTitle("maxim dl 4 - [image]", count, false, false));
    EXPECT_FALSE(::FindOpenWindowTitle("maxim dl 4 - [image]", count, false, true));
}

TEST_F(CameraPrograms, MaxImCameraIsConnectedFollowsTheConnectButton) {
    // A camera program whose windows never come up: its dialog is reported missing.
    sim::MaxIm().program.neverShowsWindows = true;
    EXPECT_FALSE(bc::MaxImCameraIsConnected());
    ASSERT_FALSE(LogMessages().isEmpty());
    EXPECT_EQ(LogMessages().last(), "Could not find MaxIm CCD Window");

    for (const char* version : {"4.62", "5.24"}) {
        SCOPED_TRACE(version);
        // Each version runs on a fresh observatory. The connected state follows the camera's link,
        // and the version read back is compared with the version string taken as a float.
        sim::ResetObservatory(bctest::SmallSky());
        UseMaxIm(version);
        EXPECT_TRUE(bc::MaxImCameraIsConnected());
        objMaxImCamera->SetLinkEnabled(false);
        EXPECT_FALSE(bc::MaxImCameraIsConnected());
        EXPECT_EQ(bc::GetMaxImMainWindow(), sim::MaxIm().MainWindow());
        EXPECT_FLOAT_EQ(bc::GetMaxImVersion(), std::stof(version));
    }
}

TEST_F(CameraPrograms, VersionTest) {
    const QString ccdsoft = sim::CCDSoftProgram::kExePath;
    struct Case {
        const char* productVersion;
        const char* minimum;
        bool recent;
        const char* read;
    };
    // The read-back text turns commas into ". " and keeps only three parts, so "5, 00, 73, 1"
    // reads "5. 00. 73". Parts are compared as numbers: 5.01.0 passes 5.00.73 because 1 > 0 in the
    // second part.
    for (const Case& c :
         {Case{"5.00.72", "5.00.73", false, "5.00.72"}, Case{"5.01.0", "5.00.73", true, "5.01.0"},
          Case{"5, 00, 73, 1", "5.00.73", true, "5. 00. 73"},
          Case{"5.00.73", "5.00.73", true, "5.00.73"}, Case{"6", "5.00.73", true, "6"},
          // Missing parts count as 0.
          Case{"5.00", "5.00.0", true, "5.00"}, Case{"5.00", "5.00.1", false, "5.00"},
          // A part too large for a version number counts as 0 (and is logged).
          Case{"5.123456789012345678901.0", "5.00.73", false, "5.123456789012345678901.0"},
          Case{"5.00.73", "5.99999999999999999999999.0", true, "5.00.73"},
          Case{"99999999999999999999.0.0", "5.00.73", false, "99999999999999999999.0.0"}}) {
        SCOPED_TRACE(c.productVersion);
        sim::CCDSoft().productVersion = c.productVersion;
        QString version;
        EXPECT_EQ(bc::FileVersionIsRecent(ccdsoft, c.minimum, version), c.recent);
        EXPECT_EQ(version, c.read);
    }
    // Only the last table case leaves this line at the end of the log.
    EXPECT_EQ(LogMessages().last(),
              "Function FileVersionIsRecent: version part \"99999999999999999999\" is too "
              "large; counted as 0");
    QString version;
    // A path that names no program fails and logs that it is not a 32-bit executable.
    EXPECT_FALSE(bc::FileVersionIsRecent("/opt/nothing/here", "5.00.73", version));
    EXPECT_EQ(LogMessages().last(),
              "** Function FileVersionIsRecent error: Not a 32-bit executable! **");

    // With the version check off, any version passes and is read as "Unknown".
    bc::SaveRegSetting(bc::keys::ImagingSWVersionCheck, "0");
    sim::CCDSoft().productVersion = "1.0";
    EXPECT_TRUE(bc::FileVersionIsRecent(ccdsoft, "5.00.73", version));
    EXPECT_EQ(version, "Unknown");
}

TEST_F(CameraPrograms, VersionStringsOfAProgramFile) {
    const FileVersionStrings v = GetFileVersionStrings(sim::CCDSoftProgram::kExePath);
    EXPECT_EQ(v.productVersion, "5, 00, 73, 1");
    EXPECT_EQ(v.legalCopyright, "?");
    QStringList parts{"kept"};
    // A string without a separator leaves parts as they were. "5, 00" splits into "5" and " 00",
    // keeping the blank, and "5.1,2" splits only once, leaving "1,2" whole.
    GetVersionPart("5", parts);
    EXPECT_EQ(parts, QStringList{"kept"});
    GetVersionPart("5, 00", parts);
    EXPECT_EQ(parts, (QStringList{"5", " 00"}));
    GetVersionPart("5.1,2", parts);
    EXPECT_EQ(parts, (QStringList{"5", "1,2"}));
}

// If MaxIm DL is already running, its process is reused, so the id is unchanged; otherwise it is
// started. Either way the camera is linked and no popup is left loaded.
TEST_F(CameraPrograms, LaunchMaxImRunningOrNot) {
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "not running");
        sim::ResetObservatory(bctest::SmallSky());
        bc::strImagingSoftware = kMaxIm;
        if (running) {
            sim::MaxIm().program.Start(win::SW_SHOWNORMAL);
            AdvanceSeconds(2);
        }
        const uint32_t process = sim::MaxIm().program.ProcessId();
        bc::LaunchMaxIm();
        EXPECT_TRUE(sim::MaxIm().program.Running());
        if (running) {
            EXPECT_EQ(sim::MaxIm().program.ProcessId(), process);
        }
        EXPECT_TRUE(Logged("MaxIm DL/CCD V 5.24 is the Imaging Software"));
        EXPECT_TRUE(sim::MaxIm().Linked());
        EXPECT_FALSE(IsFormLoaded("frmPopupMsg"));
    }
}

TEST_F(CameraPrograms, LaunchMaxImThatCannotServe) {
    // Not registered: said, not passed over.
    sim::SetInstalled(camera::kMaxImCameraProgId, false);
    double start = NowSeconds();
    bc::LaunchMaxIm();
    EXPECT_EQ(LogMessages().last(), "Could not find MaxIm DL on this computer");
    EXPECT_NEAR(NowSeconds() - start, 10, 0.5);
    EXPECT_FALSE(sim::MaxIm().program.Running());

    // Not scriptable: its camera object does not answer.
    sim::SetInstalled(camera::kMaxImCameraProgId, true);
    bc::strImagingSoftware = kMaxIm;
    // DisableAutoShutdown throws, so the program counts as not scriptable; the launch logs three
    // lines and leaves the camera unlinked.
    sim::MaxIm().faults.Throw("DisableAutoShutdown", sim::kErrDriver, "Unknown name");
    bc::LaunchMaxIm();
    const QStringList log = LogMessages();
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{"Your MaxIm DL Version does not support Scripting",
                           "MaxIm DL Version must be 2.06 or greater",
                           "MaxIm DL Camera could not be Connected"}));
    EXPECT_FALSE(sim::MaxIm().Linked());

    // A camera that will not link.
    sim::MaxIm().faults.ClearAll();
    // Once the faults are cleared, a camera that refuses to link leaves this two-line error
    // message.
    sim::MaxIm().cannotLink = true;
    bc::LaunchMaxIm();
    EXPECT_EQ(strErrorMessage, "Failed to start camera!\r\nVerify camera model in MaxIm");
}

TEST_F(CameraPrograms, LaunchCCDSoftRunningOrNot) {
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "not running");
        sim::ResetObservatory(bctest::SmallSky());
        bc::strImagingSoftware = kCCDSoft;
        if (running) {
            sim::CCDSoft().program.Start(win::SW_SHOWNORMAL);
            AdvanceSeconds(2);
        }
        const uint32_t process = sim::CCDSoft().program.ProcessId();
        bc::LaunchCCDSoft();
        EXPECT_TRUE(sim::CCDSoft().program.Ready());
        if (running) {
            EXPECT_EQ(sim::CCDSoft().program.ProcessId(), process);
        }
        // The product version "5, 00, 73, 1" is reported as "5. 00. 73".
        EXPECT_TRUE(Logged("CCDSoft V 5. 00. 73 is the Imaging Software"));
        EXPECT_TRUE(sim::CCDSoft().Linked());
        EXPECT_FALSE(IsFormLoaded("frmPopupMsg"));
    }
}

TEST_F(CameraPrograms, LaunchCCDSoftUnregisteredOrTooOld) {
    bc::strImagingSoftware = kCCDSoft;
    // 5.00.72 is below the minimum of 5.00.73, so the launch ends with three log lines and the
    // program is not left running.
    sim::CCDSoft().productVersion = "5.00.72";
    bc::LaunchCCDSoft();
    QStringList log = LogMessages();
    EXPECT_EQ(log.mid(log.size() - 3), (QStringList{"You are using CCDSoft Version 5.00.72",
                                                    "CCDSoft Version must be 5.00.73 or greater",
                                                    "CCDSoft launch terminated"}));
    EXPECT_FALSE(sim::CCDSoft().program.Running());

    // With the version check off any version goes.
    bc::SaveRegSetting(bc::keys::ImagingSWVersionCheck, "0");
    bc::LaunchCCDSoft();
    EXPECT_TRUE(Logged("CCDSoft V Unknown is the Imaging Software"));
    EXPECT_TRUE(sim::CCDSoft().Linked());

    sim::SetInstalled(camera::kCCDSoftCameraProgId, false);
    bc::LaunchCCDSoft();
    EXPECT_EQ(LogMessages().last(), "Could not find CCDSoft on this computer");
}

TEST_F(CameraPrograms, CCDSoftThatNeverShowsItsWindowEndsAtTheBound) {
    // The window never appears, so OpenProgramAndWait gives up at kProgramOpenSeconds, within 1.5
    // s. A path to no program logs error 2 instead.
    sim::CCDSoft().program.neverShowsWindows = true;
    const double start = NowSeconds();
    bc::OpenProgramAndWait(sim::CCDSoftProgram::kExePath);
    EXPECT_NEAR(NowSeconds() - start, bc::kProgramOpenSeconds, 1.5);
    EXPECT_EQ(LogMessages().last(), "Unable to open CCDSoft");

    bc::OpenProgramAndWait("/opt/nothing/Program");
    EXPECT_EQ(LogMessages().last(), "Unable to open Program because of error 2");
}

}  // namespace
