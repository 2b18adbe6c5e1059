#include "automation/frmEvents.h"

#include "platform/vb/Twips.h"

frmEvents::frmEvents() : vb::VbForm("frmEvents") {
    cmdFocus = new vb::VbCommandButton(this, "cmdFocus", "Focus");
    cmdFocusAtStarCenter =
        new vb::VbCommandButton(this, "cmdFocusAtStarCenter", "Focus At Star Center");
    cmdFindStar = new vb::VbCommandButton(this, "cmdFindStar", "Find Star");
    cmdSingleExpose = new vb::VbCommandButton(this, "cmdSingleExpose", "Single Expose");
    cmdAcquireStar = new vb::VbCommandButton(this, "cmdAcquireStar", "Acquire Star");
    cmdStartMove = new vb::VbCommandButton(this, "cmdStartMove", "Start Move");
    cmdWatchMovingFocuser =
        new vb::VbCommandButton(this, "cmdWatchMovingFocuser", "Watch Moving Focuser");
    cmdWaitTillAllStopped =
        new vb::VbCommandButton(this, "cmdWaitTillAllStopped", "Wait Till All Stopped");
    double top = 120;
    for (vb::VbCommandButton* b :
         {cmdFocus, cmdFocusAtStarCenter, cmdFindStar, cmdSingleExpose, cmdAcquireStar,
          cmdStartMove, cmdWatchMovingFocuser, cmdWaitTillAllStopped}) {
        vb::MoveTwips(b, 120, top, 2400, 375);
        top += 435;
    }
    vb::MoveTwips(this, 0, 0, 2640, top + 120);
}

void frmEvents::InitializeComponent() {
    setWindowTitle("Used For Events Code Only");
}
