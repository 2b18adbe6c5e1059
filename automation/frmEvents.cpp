#include "automation/frmEvents.h"

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"

namespace {
constexpr int kWaitTillStoppedMs = 500;

// Nothing runs any more: the program ends.
void ShutDown(vb::VbTimer* timer) {
    boolWaitingTillAllStopped = false;
    timer->SetEnabled(false);
    vb::Form<frmMain>().UnloadKestrava();
}

void KeepWaiting() {
    boolWaitingTillAllStopped = true;
    Services().SetStopRequested(true);
}
}  // namespace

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
    tmrWaitTillStopped = new vb::VbTimer(this, "tmrWaitTillStopped", kWaitTillStoppedMs, false);
    cmdWaitTillAllStopped->OnClick([this] { cmdWaitTillAllStopped_Click(); });
    tmrWaitTillStopped->OnTimer([this] { tmrWaitTillStopped_Timer(); });
}

void frmEvents::cmdWaitTillAllStopped_Click() {
    if (!IsActionInProgress()) {
        ShutDown(tmrWaitTillStopped);
        return;
    }
    KeepWaiting();
    tmrWaitTillStopped->SetEnabled(true);
}

void frmEvents::tmrWaitTillStopped_Timer() {
    if (IsActionInProgress())
        KeepWaiting();  // an operation started meanwhile is stopped too
    else
        ShutDown(tmrWaitTillStopped);
}

void frmEvents::InitializeComponent() {
    setWindowTitle("Used For Events Code Only");
    tmrWaitTillStopped->SetEnabled(false);
}
