// Kestrava: start-up.

#include <QApplication>
#include <QLocale>

#include "app/KestravaServices.h"
#include "app/frmLog.h"
#include "app/frmMain.h"
#include "app/frmMini.h"
#include "app/frmNotepad.h"
#include "app/frmPopupMsg.h"
#include "automation/frmEvents.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/frmAbout.h"
#include "common/frmDirPick.h"
#include "common/frmUserInput.h"
#include "focus/FocusEngine.h"
#include "platform/ascom/AcpUtil.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/win/StoreFile.h"
#include "telescope/frmTelescope.h"
#include "vcurve/frmVCurve.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestrava");
    QApplication::setApplicationVersion(KESTRAVA_VERSION);
    vb::SetAppTitle("Kestrava");
    // Numbers are written with the user's decimal separator, as the key filters expect.
    vb::SetFormatDecimalSeparator(QLocale::system().decimalPoint().at(0).toLatin1());
    // Dates and times of the System Profile use the locale's separators.
    vb::SetFormatDateSeparator(vb::LocaleSeparatorOf(
        QLocale::system().dateFormat(QLocale::ShortFormat).toStdString(), '/'));
    vb::SetFormatTimeSeparator(vb::LocaleSeparatorOf(
        QLocale::system().timeFormat(QLocale::ShortFormat).toStdString(), ':'));

    static KestravaServices services;
    InstallServices(&services);

    // The outside components this machine has.
    ascom::RegisterUtil();
    ascom::RegisterProfile();
    ascom::RegisterChooser();
    ascom::RegisterAcpUtil();
    vb::ComponentFactory::Instance().LoadInstalledSetting(
        vb::ComponentFactory::DefaultInstalledSettingPath());
    sim::RegisterComponents();

    // The window objects, not yet loaded.
    vb::Form<frmMain>();
    vb::Form<frmMini>();
    vb::Form<frmVCurve>();
    vb::Form<frmTelescope>();
    vb::Form<frmEvents>();
    vb::Form<frmLog>();
    vb::Form<frmPopupMsg>();
    vb::Form<frmDirPick>();
    vb::Form<frmAbout>();
    vb::Form<frmUserInput>();
    vb::Form<frmNotepad>();
    strAppPath = QCoreApplication::applicationDirPath();
    InstallMeasurementDisplay();
    InstallFocusEngine(vb::Form<frmMain>());

    win::SetStoreProblemReporter([](const std::string& text) {
        const QString message = QString::fromStdString(text);
        Services().AddToLog(message);
        Services().ShowPopupMessage(message, 10);
    });
    // The main window's load is the program's start-up.
    boolStartUpOnLoad = true;
    vb::Form<frmMain>().Show();
    return app.exec();
}
