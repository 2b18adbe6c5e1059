#include "app/frmMini.h"

#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"

frmMini::frmMini() : vb::VbForm("frmMini") {
    cmdExpose2 = new vb::VbCommandButton(this, "cmdExpose2", "Focus");
    cmdFindStar = new vb::VbCommandButton(this, "cmdFindStar", "Find");
    cmdSingleExpose = new vb::VbCommandButton(this, "cmdSingleExpose", "Expose");
    cmdSelectAndFocus = new vb::VbCommandButton(this, "cmdSelectAndFocus", "Select");
    cmdAcquireStar = new vb::VbCommandButton(this, "cmdAcquireStar", "Acquire Star");
    cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");
    double top = 60;
    for (vb::VbCommandButton* b :
         {cmdExpose2, cmdFindStar, cmdSingleExpose, cmdSelectAndFocus, cmdAcquireStar, cmdStop}) {
        vb::MoveTwips(b, 60, top, 1335, 375);
        top += 420;
    }
    vb::MoveTwips(this, 0, 0, 1455, top + 60);
}

void frmMini::InitializeComponent() {
    setWindowTitle("Kestrava");
    for (vb::VbCommandButton* b :
         {cmdExpose2, cmdFindStar, cmdSingleExpose, cmdSelectAndFocus, cmdAcquireStar, cmdStop}) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
    }
    cmdStop->SetEnabled(false);
}
