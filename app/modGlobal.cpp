#include "app/modGlobal.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTabWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/frmLog.h"
#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/frmNotepad.h"
#include "app/frmOptions_LogImage.h"
#include "app/frmPopupMsg.h"
#include "common/ProgramState.h"
#include "common/frmAbout.h"
#include "common/frmDirPick.h"
#include "common/frmUserInput.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "platform/win/LockFile.h"

std::vector<vb::VbForm*> colForms;

namespace {
// The wait before the first tab is selected, seconds.
constexpr double kFirstTabWaitSeconds = 5;
constexpr const char* kAutomationCopyEnds =
    "Kestrava is already running: this copy, started for an automation client, ends; the "
    "running one serves the clients";
int mainRuns = 0;

template <typename T>
std::function<vb::VbForm*()> Maker() {
    return [] { return static_cast<vb::VbForm*>(&vb::Form<T>()); };
}
}  // namespace

std::vector<WindowObjectMaker>& WindowObjectMakers() {
    static std::vector<WindowObjectMaker> makers = {
        {"frmDirPick", Maker<frmDirPick>()},
        {"frmLog", Maker<frmLog>()},
        {"frmMain", Maker<frmMain>()},
        {"frmPopupMsg", Maker<frmPopupMsg>()},
        {"frmProfile", nullptr},
        {"frmVCurve", nullptr},
        {"frmAbout", Maker<frmAbout>()},
        {"frmVCurveWizard", nullptr},
        {"frmNotepad", Maker<frmNotepad>()},
        {"frmFocusPlot", nullptr},
        {"frmMini", Maker<frmMini>()},
        {"frmFirstLight", nullptr},
        {"frmMonitorFocusWizard", nullptr},
        {"frmOptions_LogImage", Maker<frmOptions_LogImage>()},
        {"frmTelescope", nullptr},
        {"frmTempCompWizard", nullptr},
        {"frmTempLog", nullptr},
        {"frmUserInput", Maker<frmUserInput>()},
        {"frmEvents", nullptr},
    };
    return makers;
}

void SetWindowObjectMaker(const char* name, std::function<vb::VbForm*()> make) {
    for (WindowObjectMaker& window : WindowObjectMakers())
        if (QString(window.name) == name) window.make = std::move(make);
}

namespace {
QString InstanceLockPath() {
    const QString folder =
        UserRuntimeFolder(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    return QDir(folder).filePath("kestrava.lock");
}

std::unique_ptr<win::HeldLockFile> g_instanceLock;
QString g_instanceLockProblem;
}  // namespace

InstanceLockAttempt TryInstanceLock(const QString& lockPath) {
    InstanceLockAttempt attempt;
    auto candidate = std::make_unique<win::HeldLockFile>(lockPath);
    // Only a live process keeps the lock; a file an ended one left is taken over.
    switch (candidate->TryLock()) {
        case win::HeldLockFile::Outcome::Taken:
            attempt.outcome = InstanceLockOutcome::Taken;
            attempt.lock = std::move(candidate);
            break;
        case win::HeldLockFile::Outcome::Held:
            attempt.outcome = InstanceLockOutcome::HeldByAnother;
            break;
        case win::HeldLockFile::Outcome::CannotMake:
            attempt.reason = "it cannot be had (" + candidate->Reason() + ")";
            break;
    }
    return attempt;
}

bool LockFileHeldByAnotherInstance() {
    // Decided once per process: this process holds the lock, or could not have it.
    if (g_instanceLock || !g_instanceLockProblem.isEmpty()) return false;
    const QString path = InstanceLockPath();
    InstanceLockAttempt attempt = TryInstanceLock(path);
    switch (attempt.outcome) {
        case InstanceLockOutcome::Taken:
            g_instanceLock = std::move(attempt.lock);
            return false;
        case InstanceLockOutcome::HeldByAnother:
            return true;
        case InstanceLockOutcome::NotAvailable:
            break;
    }
    g_instanceLockProblem = "Instance lock not available: " + path + ": " + attempt.reason +
                            "; Kestrava runs on without telling another instance";
    return false;
}

QString InstanceLockProblem() {
    return g_instanceLockProblem;
}

void ResetInstanceLock() {
    g_instanceLock.reset();
    g_instanceLockProblem.clear();
}

qint64 InstanceLockAgeMs() {
    const QFileInfo file(InstanceLockPath());
    return file.exists() ? file.lastModified().msecsTo(QDateTime::currentDateTime()) : 0;
}

std::function<bool()> AnotherInstanceIsRunning = [] { return LockFileHeldByAnotherInstance(); };
std::function<bool()> StartedForAutomation = [] { return false; };

std::function<void()> ProgramEnding;

void EndProgram() {
    // The lock first: a program started for the next client once the name is free must not
    // take this one for another instance.
    g_instanceLock.reset();
    if (ProgramEnding) ProgramEnding();
    QCoreApplication::quit();
}

int MainRuns() {
    return mainRuns;
}
void ResetMainRuns() {
    mainRuns = 0;
}

void Main() {
    try {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        colForms.clear();
        for (const WindowObjectMaker& window : WindowObjectMakers())
            if (window.make) colForms.push_back(window.make());
        strAppPath = QCoreApplication::applicationDirPath();
        // A later run (a hub made while the main window is loaded) leaves the open log alone.
        if (++mainRuns == 1) {
            boolLogPathOK = false;
            boolImagePathOK = false;
        }
        if (AnotherInstanceIsRunning()) {
            // A copy the bus started for a client (the running one took the name as it
            // started) leaves the clients to the running one: nobody would see a message.
            if (StartedForAutomation()) {
                std::fprintf(stderr, "%s\n", kAutomationCopyEnds);
                return;
            }
            vb::MsgBox("Kestrava is already running!", vb::vbOKOnly);
            return;
        }
        frmMain& main = vb::Form<frmMain>();
        // The main window's first load is the program's whole start-up, also when a
        // client's object first needs it.
        boolStartUpOnLoad = true;
        if (!StartedForAutomation()) {
            main.Show();
        } else if (!main.IsLoaded()) {
            // An automation client's start: the main window is loaded when an object first
            // needs it.
            return;
        }
        WaitSeconds(kFirstTabWaitSeconds);
        // A program closed during the wait stays closed.
        if (main.IsLoaded()) main.SSTab1->setCurrentIndex(0);
    } catch (const vb::VbError& e) {
        strErrorMessage = "Error " + QString::number(e.Number()) + ": " +
                          QString::fromStdString(e.Description()) + vb::kCrLf + "modMain";
    }
}
