#include "app/frmMain.h"

#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"

frmMain::frmMain() : vb::VbForm("frmMain") {
    cmdExpose2 = new vb::VbCommandButton(this, "cmdExpose2", "Focus");
    cmdFindStar = new vb::VbCommandButton(this, "cmdFindStar", "Find");
    cmdSingleExpose = new vb::VbCommandButton(this, "cmdSingleExpose", "Expose");
    cmdSelectAndFocus = new vb::VbCommandButton(this, "cmdSelectAndFocus", "Select");
    cmdAcquireStar = new vb::VbCommandButton(this, "cmdAcquireStar", "Acquire Star");
    cmdPause = new vb::VbCommandButton(this, "cmdPause", "Pause");
    cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");

    // A row of buttons, 1095 x 495 twips each.
    double left = 120;
    for (vb::VbCommandButton* b : {cmdExpose2, cmdFindStar, cmdSingleExpose, cmdSelectAndFocus,
                                   cmdAcquireStar, cmdPause, cmdStop}) {
        vb::MoveTwips(b, left, 120, 1095, 495);
        left += 1215;
    }
    vb::MoveTwips(this, 0, 0, left + 120, 975);
}

void frmMain::InitializeComponent() {
    setWindowTitle("Kestrava");
    for (vb::VbCommandButton* b : {cmdExpose2, cmdFindStar, cmdSingleExpose, cmdSelectAndFocus,
                                   cmdAcquireStar, cmdPause, cmdStop}) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
    }
    cmdPause->SetEnabled(false);
    cmdStop->SetEnabled(false);
}
