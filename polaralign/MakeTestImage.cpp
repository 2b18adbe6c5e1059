// Puts Brindlecourt's test image "BCT_Test_Image.fit" into the default image folder (or the
// folder given) when it is missing, as an installer would; scripts/run calls it.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <iostream>

#include "platform/sim/PlateTestImage.h"
#include "polaralign/SolverSettings.h"
#include "polaralign/modComponentsCamera.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : brindlecourt::DefaultImageFolder();
    const QString path = folder + "/" + brindlecourt::kTestImageName;
    if (QFileInfo::exists(path)) return 0;
    QDir().mkpath(folder);
    std::string why;
    if (!sim::WritePlateTestImage(path.toStdString(), &why)) {
        std::cerr << "Cannot write " << path.toStdString() << ": " << why << "\n";
        return 1;
    }
    return 0;
}
