// Kestrava: start-up.

#include <QApplication>
#include <QLocale>
#include <csignal>
#include <cstdio>

#include "app/KestravaServices.h"
#include "app/frmLog.h"
#include "app/frmMain.h"
#include "app/frmMoveFocuser.h"
#include "app/frmSetPaths.h"
#include "app/modGlobal.h"
#include "automation/AutomationBodies.h"
#include "automation/AutomationServer.h"
#include "automation/AutomationStart.h"
#include "automation/frmEvents.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/WindowPlacement.h"
#include "focus/FocusEngine.h"
#include "focus/frmFocusPlot.h"
#include "platform/ascom/AcpUtil.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Util.h"
#include "platform/sim/ImageViewer.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/ClassicNumbers.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/win/FileSave.h"
#include "platform/win/StoreFile.h"
#include "telescope/AcquireStarEntry.h"
#include "telescope/frmAcquireStarSetup.h"
#include "telescope/frmTelescope.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"
#include "wizards/frmFirstLight.h"
#include "wizards/frmMonitorFocusWizard.h"
#include "wizards/frmTempCompWizard.h"
#include "wizards/frmTempLog.h"
#include "wizards/frmVCurveWizard.h"

int main(int argc, char** argv) {
    // A write past a file-size limit (a quota's, a container's) fails as a write to a full
    // disk does, refused and reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Read before anything starts a program of its own that would inherit the variables.
    const automation::StartMode startMode = automation::ReadStartMode(argc, argv);
    StartedForAutomation = [forAutomation = startMode.forAutomation] { return forAutomation; };
    QApplication app(argc, argv);
    // A program started for a client runs with no window until its orderly shut-down.
    if (startMode.forAutomation) QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Kestrava");
    QApplication::setApplicationVersion(KESTRAVA_VERSION);
    vb::SetAppTitle("Kestrava");
    // Numbers are written and read with "." whatever the desktop's locale (stored data,
    // logs, the key filters); the application object has just taken the locale's.
    vb::UseClassicNumbers();
    // What saves of the stores left when a program ended during them.
    win::RemoveStaleSaveTemporaries(win::PlatformConfigFolder());
    // Dates and times of the System Profile use the locale's separators.
    vb::SetFormatDateSeparator(vb::LocaleSeparatorOf(
        QLocale::system().dateFormat(QLocale::ShortFormat).toStdString(), '/'));
    vb::SetFormatTimeSeparator(vb::LocaleSeparatorOf(
        QLocale::system().timeFormat(QLocale::ShortFormat).toStdString(), ':'));

    static KestravaServices services;
    InstallServices(&services);

    // The outside components this machine has.
    ascom::RegisterPlatform();
    ascom::RegisterAcpUtil();
    vb::ComponentFactory::Instance().LoadInstalledSetting(
        vb::ComponentFactory::DefaultInstalledSettingPath());
    sim::RegisterComponents();
    // The simulated camera programs show their images in windows of their own.
    sim::StartCameraImageWindows();

    // A window opened without a place of its own never hides the main window.
    PlaceLoadedWindowsClearOfMainWindow();

    // The windows of the parts above the shell, for Main to create in its order.
    SetWindowObjectMaker("frmProfile", [] { return &vb::Form<frmProfile>(); });
    SetWindowObjectMaker("frmVCurve", [] { return &vb::Form<frmVCurve>(); });
    SetWindowObjectMaker("frmFocusPlot", [] { return &vb::Form<frmFocusPlot>(); });
    SetWindowObjectMaker("frmTelescope", [] { return &vb::Form<frmTelescope>(); });
    SetWindowObjectMaker("frmEvents", [] { return &vb::Form<frmEvents>(); });
    SetWindowObjectMaker("frmFirstLight", [] { return &vb::Form<frmFirstLight>(); });
    SetWindowObjectMaker("frmVCurveWizard", [] { return &vb::Form<frmVCurveWizard>(); });
    SetWindowObjectMaker("frmTempCompWizard", [] { return &vb::Form<frmTempCompWizard>(); });
    SetWindowObjectMaker("frmTempLog", [] { return &vb::Form<frmTempLog>(); });
    SetWindowObjectMaker("frmMonitorFocusWizard",
                         [] { return &vb::Form<frmMonitorFocusWizard>(); });
    // Windows that Main does not list exist from the start too, as the main window's buttons
    // and menus find them by name.
    vb::Form<frmMoveFocuser>();
    vb::Form<frmSetPaths>();
    vb::Form<frmAcquireStarSetup>();
    InstallMeasurementDisplay();
    InstallFocusEngine(vb::Form<frmMain>());
    acquirestar::InstallAcquireStar(vb::Form<frmMain>());

    // The program owns its name before Main runs, so a client's call waits for it, also one
    // that comes during the start-up (the server holds it until the start-up has ended).
    automation::InstallAutomationBodies();
    // The instance lock is taken before the name, so that only its holder serves: a copy that
    // finds another instance (Main then ends it) never takes the name from the running one.
    bool anotherInstance = AnotherInstanceIsRunning();
    // A copy the bus started for a client: the calls that started it wait until someone owns
    // the name, so it ends only once the running one owns it, or answers them itself.
    if (anotherInstance && startMode.forAutomation) {
        const automation::CopyAwait copy = automation::AwaitInstanceOnBus(startMode);
        if (copy.outcome == automation::CopyOutcome::Refused) {
            std::fprintf(stderr, "%s\n", qPrintable(copy.said));
            return 1;
        }
        anotherInstance = copy.outcome == automation::CopyOutcome::Served;
    }
    const QString lockMissing = InstanceLockProblem();
    if (!lockMissing.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(lockMissing));
    QString serverMissing;
    if (!anotherInstance) serverMissing = automation::StartAutomation(startMode);
    if (!serverMissing.isEmpty()) {
        serverMissing = "Automation server not available: " + serverMissing;
        std::fprintf(stderr, "%s\n", qPrintable(serverMissing));
    }
    Main();
    // The log takes entries once the start-up has opened it.
    if (!lockMissing.isEmpty()) Services().AddToLog(lockMissing);
    if (!serverMissing.isEmpty()) Services().AddToLog(serverMissing);
    // Store problems met so far (the start-up writes settings from its first steps on) were
    // kept for the log until now; later ones are told at once.
    win::SetStoreProblemReporter([](const std::string& text) {
        const QString message = QString::fromStdString(text);
        Services().AddToLog(message);
        Services().ShowPopupMessage(message, 10);
    });
    // Another instance runs, or the program was closed during Main's wait; a program started
    // for a client waits for its calls.
    if (vb::Forms::Loaded().empty() && !(startMode.forAutomation && automation::RunningServer())) {
        // Closed during Main's wait: the calls that reached it are answered before it goes.
        if (automation::RunningServer()) automation::RunningServer()->EndServing();
        return 0;
    }
    return app.exec();
}
