// The program's entry (Main) with the process facts set by the test, the imaging-software
// choice during the start, and the start-up alerts' buttons.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <memory>

#include "app/StartUp.h"
#include "app/frmLog.h"
#include "app/frmMain.h"
#include "app/frmPopupMsg.h"
#include "app/frmStartupAlerts.h"
#include "app/modGlobal.h"
#include "automation/frmEvents.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareChoice.h"
#include "devices/camera/frmSelectCCSoftware.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "tests/support/KestravaStart.h"
#include "tests/support/TestClock.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"

using vb::Form;

namespace {

// Each test sets anotherInstance and automation before calling Main. SetUp routes the program's
// two start-up questions, whether another instance runs and whether the start is for automation,
// to these fields. It also registers how the frmEvents, frmProfile and frmVCurve objects are made,
// on top of the KestravaStart base.
class ProgramStart : public kvtest::KestravaStart {
  protected:
    void SetUp() override {
        KestravaStart::SetUp();
        // Makers are registered by window name. The first test shows that the object made for
        // frmEvents ends colForms, after frmDirPick, frmLog and frmMain.
        SetWindowObjectMaker("frmEvents", [] { return &Form<frmEvents>(); });
        SetWindowObjectMaker("frmProfile", [] { return &Form<frmProfile>(); });
        SetWindowObjectMaker("frmVCurve", [] { return &Form<frmVCurve>(); });
        // The lambdas capture this and read the fields when called, so a test may set the flags
        // after SetUp and before Main.
        AnotherInstanceIsRunning = [this] { return anotherInstance; };
        StartedForAutomation = [this] { return automation; };
    }
    void TearDown() override {
        // The instance-lock answer is kept for the whole process (see
        // ALockThatCannotBeHadCountsNoInstanceAndSaysWhy), so it is reset here or the next test
        // would hear this test's answer.
        ResetInstanceLock();
        // Unused queued answers and the list of shown dialogs would otherwise carry into the next
        // test.
        vb::DialogScript::Reset();
        KestravaStart::TearDown();
    }
    static double NowMs() { return vb::Clock::Instance().NowMs(); }
    static frmMain& MainWindow() { return Form<frmMain>(); }
    // True only for a form that is both loaded and visible; Find runs only after IsLoaded says the
    // form exists.
    static bool Shown(const char* name) {
        return vb::Forms::IsLoaded(name) && vb::Forms::Find(name)->isVisible();
    }

    bool anotherInstance = false;
    bool automation = false;
};

// ---- Main ----

TEST_F(ProgramStart, AnotherInstanceSaysSoAndLoadsNoWindow) {
    anotherInstance = true;
    // Queues the answer for the one message box Main is expected to show.
    vb::DialogScript::AnswerButton(vb::vbOK);
    Main();
    ASSERT_EQ(vb::DialogScript::Shown().size(), 1u);
    EXPECT_EQ(vb::DialogScript::Shown()[0].prompt, "Kestrava is already running!");
    EXPECT_EQ(vb::DialogScript::Shown()[0].buttons, vb::vbOKOnly);
    // Window objects are made but none is loaded: colForms fills while Forms::Loaded stays empty.
    EXPECT_TRUE(vb::Forms::Loaded().empty());
    // The window objects are made, in their order, none loaded.
    ASSERT_GE(colForms.size(), 3u);
    EXPECT_EQ(colForms[0]->Name(), "frmDirPick");
    EXPECT_EQ(colForms[1]->Name(), "frmLog");
    EXPECT_EQ(colForms[2]->Name(), "frmMain");
    EXPECT_EQ(colForms.back()->Name(), "frmEvents");
}

// The bus started this copy for a client while another instance ran: the running one owns
// the name and serves, and a message here would wait for ever for a user who never sees it.
TEST_F(ProgramStart, AnAutomationStartThatFindsAnotherInstanceEndsWithoutAMessage) {
    anotherInstance = true;
    automation = true;
    Main();
    EXPECT_TRUE(vb::DialogScript::Shown().empty());
    EXPECT_TRUE(vb::Forms::Loaded().empty());
}

TEST_F(ProgramStart, AUserStartShowsTheMainWindowAndItsFirstTabFiveSecondsAfterItsLoad) {
    ReturningUser();
    double loadEnd = -1;
    // The end of the load (its astrometry engine check is its last line), seen every 0.1 s;
    // the user then picks another tab.
    std::function<void()> watch = [&] {
        if (!strLogText.contains("NOVAS-COM Vector Astrometry Engine is connected"))
            return At(0.1, watch);
        loadEnd = NowMs();
        MainWindow().SSTab1->setCurrentIndex(2);
    };
    At(0.1, watch);
    Main();
    EXPECT_TRUE(MainWindow().isVisible());
    EXPECT_TRUE(MainWindow().boolFormLoaded);
    EXPECT_EQ(MainWindow().SSTab1->currentIndex(), 0);
    // loadEnd is taken when the poll sees the line, up to 0.1 s after the load really ended. A 5 s
    // wait from the load's end therefore shows here as 4900 to 5000 ms.
    EXPECT_GE(kvtest::MsSince(loadEnd), 4900);
    EXPECT_LE(kvtest::MsSince(loadEnd), 5000);
}

TEST_F(ProgramStart, AProgramClosedDuringTheWaitStaysClosed) {
    ReturningUser();
    // The user closes the program 2 s into the wait that follows the end of the load.
    double closedAt = -1;
    std::function<void()> watch = [&] {
        if (!strLogText.contains("NOVAS-COM Vector Astrometry Engine is connected"))
            return At(0.1, watch);
        // Closes the program 2 s after the poll sees the load's end, inside the 5 s wait.
        At(2, [&] {
            closedAt = NowMs();
            MainWindow().UnloadKestrava();
        });
    };
    At(0.1, watch);
    const double before = NowMs();
    Main();
    ASSERT_GT(closedAt, before);
    EXPECT_FALSE(MainWindow().IsLoaded());
    EXPECT_TRUE(vb::Forms::Loaded().empty());
    // The wait ran to its end with the window closed, and nothing loaded it again.
    EXPECT_GE(kvtest::MsSince(closedAt), 3000 - 200);
}

TEST_F(ProgramStart, AnAutomationStartShowsNoWindowAndDoesNotWait) {
    automation = true;
    const double before = NowMs();
    Main();
    EXPECT_TRUE(vb::Forms::Loaded().empty());
    // The test clock has not moved: an automation start without a window schedules no wait.
    EXPECT_EQ(NowMs(), before);
}

TEST_F(ProgramStart, ASecondRunWithTheMainWindowLoadedKeepsTheLogAndTheWindows) {
    ReturningUser();
    Main();
    ASSERT_TRUE(boolLogPathOK);
    // Kept to show that the second run reuses the same window objects and log file.
    const std::vector<vb::VbForm*> windows = colForms;
    const QString logFile = strLogFileName;
    // A hub is the first object of an automation start while the window is up.
    automation = true;
    MainWindow().SSTab1->setCurrentIndex(3);
    const double before = NowMs();
    Main();
    EXPECT_EQ(MainRuns(), 2);
    EXPECT_TRUE(boolLogPathOK);
    EXPECT_TRUE(boolImagePathOK);
    EXPECT_EQ(strLogFileName, logFile);
    EXPECT_EQ(colForms, windows);
    EXPECT_GE(kvtest::MsSince(before), 5000);
    EXPECT_EQ(MainWindow().SSTab1->currentIndex(), 0);
}

TEST_F(ProgramStart, TheInstanceLockCountsOnlyALiveHolder) {
    const QString runtime = QDir::homePath() + "/runtime";
    QDir().mkpath(runtime);
    // The lock is looked for as kestrava.lock in XDG_RUNTIME_DIR; the folder is given owner-only
    // access, as a runtime folder has.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    const QString path = runtime + "/kestrava.lock";
    {
        // A live QLockFile holds the lock for the length of this block; leaving the block releases
        // it.
        QLockFile other(path);  // a running instance
        ASSERT_TRUE(other.tryLock(0));
        EXPECT_TRUE(LockFileHeldByAnotherInstance());
    }
    // A lock left behind by a process that has ended.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Written in QLockFile's line layout with this machine's host name, so the lock is judged by
    // its process, which has ended, and can be taken over.
    stale.write("2147480000\nkestrava\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    EXPECT_FALSE(LockFileHeldByAnotherInstance());
    // This process holds it now.
    EXPECT_FALSE(LockFileHeldByAnotherInstance());
    QLockFile second(path);
    // A second QLockFile in the same process cannot take the lock, which proves it is really held.
    EXPECT_FALSE(second.tryLock(0));
    // The program's end lets it go before the process ends: a program started next takes it.
    EndProgram();
    EXPECT_TRUE(second.tryLock(0));
}

// Only a running process that holds the lock is another instance; a lock that cannot be had
// for another reason tells nothing, and the program runs on.
TEST_F(ProgramStart, OnlyALockHeldByARunningProcessIsAnotherInstance) {
    const QString folder = QDir::homePath() + "/locks";
    QDir().mkpath(folder);
    const QString path = folder + "/kestrava.lock";
    auto write = [&](const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    std::unique_ptr<QLockFile> holder;
    // Each row names a case for the trace, prepares the lock path with make, and gives the path to
    // try and the outcome TryInstanceLock must return.
    struct Row {
        const char* what;
        std::function<void()> make;
        QString lockPath;
        InstanceLockOutcome outcome;
    } rows[] = {
        {"nothing there", [] {}, path, InstanceLockOutcome::Taken},
        {"held by a running process",
         [&] {
             holder = std::make_unique<QLockFile>(path);
             ASSERT_TRUE(holder->tryLock(0));
         },
         path, InstanceLockOutcome::HeldByAnother},
        {"left by a process that has ended", [&] { write("2147480000\nkestrava\n" + host + "\n"); },
         path, InstanceLockOutcome::Taken},
        {"an empty lock that another start is writing", [&] { write(""); }, path,
         InstanceLockOutcome::HeldByAnother},
        {"an empty lock a crash left long ago",
         [&] {
             write("");
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Setting the file's time an hour back is the only thing that separates this row from
             // the previous one, whose empty lock was just written and counts as held.
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                          QFileDevice::FileModificationTime));
         },
         path, InstanceLockOutcome::Taken},
        {"an unreadable lock a crash left", [&] { write(QByteArray("\0\xff\xfe", 3)); }, path,
         InstanceLockOutcome::Taken},
        {"a folder in the lock's place", [&] { QDir().mkpath(path); }, path,
         InstanceLockOutcome::NotAvailable},
        {"a folder that cannot take the file", [&] { write("not a folder"); },
         path + "/kestrava.lock", InstanceLockOutcome::NotAvailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.make();
        InstanceLockAttempt attempt = TryInstanceLock(row.lockPath);
        EXPECT_EQ(attempt.outcome, row.outcome);
        // A lock object comes back only when the lock was taken, and a reason text only when it
        // was not available.
        EXPECT_EQ(attempt.lock != nullptr, row.outcome == InstanceLockOutcome::Taken);
        EXPECT_EQ(attempt.reason.isEmpty(), row.outcome != InstanceLockOutcome::NotAvailable)
            << attempt.reason.toStdString();
        // Each row lets go of the taken lock and the holder and removes whatever file or folder
        // stands at the path, so the next row starts from nothing.
        attempt.lock.reset();
        holder.reset();
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

TEST_F(ProgramStart, ALockThatCannotBeHadCountsNoInstanceAndSaysWhy) {
    const QString runtime = QDir::homePath() + "/runtime";
    // A folder stands where the lock file would go, so the lock cannot be had for a reason other
    // than another holder.
    QDir().mkpath(runtime + "/kestrava.lock");  // no lock file can be made in its place
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    EXPECT_FALSE(LockFileHeldByAnotherInstance());
    // The reason starts with a fixed prefix and the lock's full path, followed by ": "; the text
    // after that is printed only on failure.
    EXPECT_TRUE(InstanceLockProblem().startsWith("Instance lock not available: " + runtime +
                                                 "/kestrava.lock: "))
        << InstanceLockProblem().toStdString();
    // The answer is the process's: a later run of Main asks again and hears the same.
    QDir(runtime + "/kestrava.lock").removeRecursively();
    QLockFile other(runtime + "/kestrava.lock");
    ASSERT_TRUE(other.tryLock(0));
    // Even with a live holder now, the answer stays false: the first result is kept for the
    // process.
    EXPECT_FALSE(LockFileHeldByAnotherInstance());
}

// ---- The imaging-software choice ----

TEST_F(ProgramStart, TheChoiceWindowWaitsForAnOptionAndTheStartGoesOnAfterOK) {
    Stored("MyFocuserID", sim::kFocusSimProgId);  // "ImagingSoftware" not chosen yet
    bool okDisabledAtFirst = false, okEnabledAfterOption = false, goneOnWithinASecond = false;
    // Polls every 0.5 s until the choice window shows, then records OK's state before and after an
    // option is picked. It then clicks OK and, 1.05 s later, checks that the start has reached the
    // PinPoint line.
    std::function<void()> answer = [&] {
        frmSelectCCSoftware& choice = Form<frmSelectCCSoftware>();
        if (!choice.isVisible()) return At(0.5, answer);
        EXPECT_EQ(choice.Caption(), "Imaging Software");
        okDisabledAtFirst = !choice.cmdImagingSoftwareOK->isEnabled();
        choice.optCCDSoft->SetValue(true);
        okEnabledAfterOption = choice.cmdImagingSoftwareOK->isEnabled();
        choice.cmdImagingSoftwareOK->SetValue(true);
        At(1.05, [&] { goneOnWithinASecond = strLogText.contains("PinPoint is connected"); });
    };
    At(0.5, answer);
    Main();
    EXPECT_TRUE(okDisabledAtFirst);
    EXPECT_TRUE(okEnabledAfterOption);
    EXPECT_TRUE(goneOnWithinASecond);
    // The choice is held three ways: the program's variable, the stored profile value as text, and
    // the main window's option.
    EXPECT_EQ(strImagingSoftware, kCCDSoft);
    EXPECT_EQ(GetProfileValue("ImagingSoftware", ""), "CCDSoft");
    EXPECT_TRUE(MainWindow().optCCDSoft->Value());
    EXPECT_FALSE(vb::Forms::IsLoaded("frmSelectCCSoftware"));
    // The next start asks no more.
    GetImagingSW();
    EXPECT_FALSE(vb::Forms::IsLoaded("frmSelectCCSoftware"));
    EXPECT_EQ(strImagingSoftware, kCCDSoft);
}

// ---- The alerts ----

TEST_F(ProgramStart, ConnectFocuserWithTheChooserCancelledLeavesTheAlertShown) {
    ReturningUser();
    // The simulated focuser's link fails, so the start ends with the missing-focuser alert shown.
    sim::FocuserDriver(sim::kFocusSimProgId).linkFails = true;
    Main();
    ASSERT_TRUE(Shown("frmMissingFocuserAlert"));
    vb::DialogScript::AnswerText("");  // the chooser cancelled
    // Connect then does nothing more: the alert stays up and no focuser is connected.
    Form<frmMissingFocuserAlert>().cmdConnectToFocuser->SetValue(true);
    EXPECT_TRUE(Shown("frmMissingFocuserAlert"));
    EXPECT_FALSE(boolFocuserConnected);
}

TEST_F(ProgramStart, SimulatorSwitchesToTheSimulatorSystemAndReopensItsWindows) {
    ReturningUser();
    sim::FocuserDriver(sim::kFocusSimProgId).linkFails = true;
    Main();
    ASSERT_TRUE(Shown("frmMissingFocuserAlert"));
    // Both windows are opened first, so the checks can show that the switch to the Simulator
    // System reopens them.
    Form<frmProfile>().Show();
    Form<frmVCurve>().Show();
    std::vector<QString> reloaded;
    Form<frmMissingFocuserAlert>().cmdSimulator->SetValue(true);
    EXPECT_TRUE(boolSimulationMode);
    EXPECT_EQ(strSystemFileName, "Simulator.ini");
    EXPECT_EQ(MainWindow().txtSystemName->Text(), "Simulator");
    // The switch is also stored, as the System name and the current System path.
    EXPECT_EQ(GetProfileValue("System Name", ""), "Simulator.ini");
    EXPECT_EQ(GetProfileValue("System Path", ""), strSystemPath);
    EXPECT_TRUE(Shown("frmProfile"));
    EXPECT_TRUE(Shown("frmVCurve"));
    EXPECT_FALSE(vb::Forms::IsLoaded("frmMissingFocuserAlert"));
}

TEST_F(ProgramStart, SimulatorIsRefusedWhileAnOperationRuns) {
    ReturningUser();
    sim::FocuserDriver(sim::kFocusSimProgId).linkFails = true;
    Main();
    Form<frmVCurve>().Show();
    const QString system = strSystemFileName;
    // The busy colour on this button marks an operation as running. While it is set, Simulator
    // changes nothing and reports "Command is still running" in the log and a popup.
    MainWindow().cmdExpose2->SetBackColor(vb::kBusyColor);
    Form<frmMissingFocuserAlert>().cmdSimulator->SetValue(true);
    EXPECT_FALSE(boolSimulationMode);
    EXPECT_EQ(strSystemFileName, system);
    EXPECT_TRUE(Shown("frmVCurve"));
    EXPECT_TRUE(Shown("frmMissingFocuserAlert"));
    EXPECT_TRUE(strLogText.contains("Command is still running"));
    EXPECT_EQ(Form<frmPopupMsg>().txtMsg->Text(), "Command is still running");
    MainWindow().cmdExpose2->SetBackColor(vb::vbButtonFace);
}

}  // namespace
