#include "app/modGlobal.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QTabWidget>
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

std::vector<vb::VbForm*> colForms;

namespace {
// The wait before the first tab is selected, seconds.
constexpr double kFirstTabWaitSeconds = 5;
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

bool LockFileHeldByAnotherInstance() {
    static std::unique_ptr<QLockFile> lock;
    if (lock) return false;  // this process holds it
    const QString folder =
        UserRuntimeFolder(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    auto candidate = std::make_unique<QLockFile>(QDir(folder).filePath("kestrava.lock"));
    // Only a live process keeps the lock; an old file of an ended one is taken over.
    candidate->setStaleLockTime(0);
    if (!candidate->tryLock(0)) return true;
    lock = std::move(candidate);
    return false;
}

std::function<bool()> AnotherInstanceIsRunning = [] { return LockFileHeldByAnotherInstance(); };
std::function<bool()> StartedForAutomation = [] { return false; };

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
