#include "polaralign/frmMain.h"

#include "platform/vb/Twips.h"

namespace brindlecourt {

frmMain::frmMain() : vb::VbForm("frmMain") {
    vb::MoveTwips(this, 0, 0, 7200, 5400);
}

void frmMain::InitializeComponent() {
    setWindowTitle("Brindlecourt");
}

}  // namespace brindlecourt
