// Brindlecourt: the program entry.

#include <QApplication>
#include <csignal>

#include "common/ProgramState.h"
#include "common/WindowPlacement.h"
#include "platform/ascom/KestravaFocuser.h"
#include "platform/ascom/KestravaTelescope.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Util.h"
#include "platform/sim/ImageViewer.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ClassicNumbers.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/FileSave.h"
#include "platform/win/StoreFile.h"
#include "polaralign/BrindlecourtServices.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/SingleInstance.h"
#include "polaralign/frmMain.h"

int main(int argc, char** argv) {
    // A write past a file-size limit (a quota's, a container's) fails as a write to a full
    // disk does, refused and reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brindlecourt");
    vb::SetAppTitle("Brindlecourt");
    // Numbers are written and read with "." whatever the desktop's locale (stored data,
    // logs, the key filters); the application object has just taken the locale's.
    vb::UseClassicNumbers();
    // What saves of the stores left when a program ended during them.
    win::RemoveStaleSaveTemporaries(win::PlatformConfigFolder());

    // One copy per user: a second start brings the first to the front and ends.
    if (brindlecourt::ActivatePreviousInstance()) return 0;

    brindlecourt::InstallBrindlecourtServices();
    strAppPath = QCoreApplication::applicationDirPath();

    // The outside components this machine has.
    ascom::RegisterPlatform();
    // Kestrava's focuser and telescope, shared through its hubs.
    ascom::RegisterKestravaFocuserDriver();
    ascom::RegisterKestravaTelescopeDriver();
    vb::ComponentFactory::Instance().LoadInstalledSetting(
        vb::ComponentFactory::DefaultInstalledSettingPath());
    sim::RegisterComponents();
    // The simulated camera programs show their images in windows of their own.
    sim::StartCameraImageWindows();
    // The simulator telescope exposes at the program's default binning, where the default
    // scale hint fits its images: a fresh start solves them.
    sim::TelescopeDriver(sim::kTarnwellProgId).bin =
        vb::CIntText(brindlecourt::keys::CamBin.defaultValue);

    // A window opened without a place of its own never hides the main window.
    PlaceLoadedWindowsClearOfMainWindow();

    // The main window's load is the program's start-up.
    brindlecourt::boolStartUpOnLoad = true;
    vb::Form<brindlecourt::frmMain>().Show();
    return app.exec();
}
