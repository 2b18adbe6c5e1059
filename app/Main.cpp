// Kestrava: start-up.

#include <QApplication>

#include "app/KestravaServices.h"
#include "app/frmMain.h"
#include "app/frmMini.h"
#include "automation/frmEvents.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/CreateObject.h"
#include "telescope/frmTelescope.h"
#include "vcurve/frmVCurve.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestrava");
    vb::SetAppTitle("Kestrava");

    static KestravaServices services;
    InstallServices(&services);

    // The outside components this machine has.
    ascom::RegisterUtil();
    vb::ComponentFactory::Instance().LoadInstalledSetting(
        vb::ComponentFactory::DefaultInstalledSettingPath());
    sim::RegisterComponents();

    // The window objects, not yet loaded.
    vb::Form<frmMain>();
    vb::Form<frmMini>();
    vb::Form<frmVCurve>();
    vb::Form<frmTelescope>();
    vb::Form<frmEvents>();

    objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    vb::Form<frmMain>().Show();
    return app.exec();
}
