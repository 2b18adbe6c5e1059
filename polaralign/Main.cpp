// Brindlecourt: start-up.

#include <QApplication>

#include "platform/sim/Simulator.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"
#include "polaralign/BrindlecourtServices.h"
#include "polaralign/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brindlecourt");
    vb::SetAppTitle("Brindlecourt");
    brindlecourt::InstallBrindlecourtServices();

    // The outside components this machine has.
    vb::ComponentFactory::Instance().LoadInstalledSetting(
        vb::ComponentFactory::DefaultInstalledSettingPath());
    sim::RegisterComponents();
    vb::Form<brindlecourt::frmMain>().Show();
    return app.exec();
}
