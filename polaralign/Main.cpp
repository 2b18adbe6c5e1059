// Brindlecourt: start-up.

#include <QApplication>

#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "polaralign/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brindlecourt");
    vb::SetAppTitle("Brindlecourt");
    vb::Form<brindlecourt::frmMain>().Show();
    return app.exec();
}
