#include "automation/frmEvents.h"

#include <algorithm>

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "automation/FocusControlOperations.h"
#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoveSteps.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "focus/FocusState.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"

namespace {
constexpr int kWaitTillStoppedMs = 500;
// The watcher of a hub move lets messages run about this often.
constexpr double kWatchPassMs = 50;

bool IsOptecTcf() {
    return strFocuserProgID == kOptecTcfProgId;
}

bool IsRoboFocusControlProgramId() {
    return strFocuserProgID == "RoboFocusServer.Focuser" || strFocuserProgID == kRoboFocusProgId ||
           strFocuserProgID == kRoboFocusDummyProgId;
}

void ClosePopup() {
    if (IsFormLoaded("frmPopupMsg")) vb::Forms::Find("frmPopupMsg")->Unload();
}

// The orderly shut-down ran inside a wait (a last client's release served there): the
// windows are unloaded and the focuser objects released. A focuser procedure would find no
// object and report it through the main window, loading it again, and a second load of the
// main window ends the process at once.
bool ShutDownMeanwhile() {
    return !IsFormLoaded("frmMain");
}

// Waits while the focuser reports that it moves, at most the move bound; whether the program
// is still up.
bool WaitWhileFocuserMoves() {
    focuserlink::MoveDeadline deadline;
    while (!ShutDownMeanwhile() && FocuserIsMoving() && !deadline.Expired())
        vb::WaitMilliseconds(kWatchPassMs);
    return !ShutDownMeanwhile();
}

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
    cmdFocus->OnClick([this] { cmdFocus_Click(); });
    cmdFocusAtStarCenter->OnClick([this] { cmdFocusAtStarCenter_Click(); });
    cmdFindStar->OnClick([this] { cmdFindStar_Click(); });
    cmdSingleExpose->OnClick([this] { cmdSingleExpose_Click(); });
    cmdAcquireStar->OnClick([this] { cmdAcquireStar_Click(); });
    cmdStartMove->OnClick([this] { cmdStartMove_Click(); });
    cmdWatchMovingFocuser->OnClick([this] { cmdWatchMovingFocuser_Click(); });
    cmdWaitTillAllStopped->OnClick([this] { cmdWaitTillAllStopped_Click(); });
    tmrWaitTillStopped->OnTimer([this] { tmrWaitTillStopped_Timer(); });
}

void frmEvents::cmdFocus_Click() {
    automation::PressMainOrCompact("cmdExpose2");
}

void frmEvents::cmdFocusAtStarCenter_Click() {
    boolFocusAtStarCenterRunning = true;
    try {
        automation::PressMainOrCompact("cmdSelectAndFocus");
    } catch (...) {
        boolFocusAtStarCenterRunning = false;
        throw;
    }
    boolFocusAtStarCenterRunning = false;
}

void frmEvents::cmdFindStar_Click() {
    automation::PressMainOrCompact("cmdFindStar");
}

void frmEvents::cmdSingleExpose_Click() {
    automation::PressMainOrCompact("cmdSingleExpose");
}

void frmEvents::cmdAcquireStar_Click() {
    automation::PressMainOrCompact("cmdAcquireStar");
    ClosePopup();
    PauseWithDoEvents();
}

bool HubMoveUnderWay() {
    return IsFormLoaded("frmEvents") && vb::Form<frmEvents>().hubMovesUnderWay > 0;
}

void frmEvents::cmdStartMove_Click() {
    // Under way until the watcher posted below has seen the focuser stop.
    ++hubMovesUnderWay;
    if (IsOptecTcf()) {
        boolTCFTempCompOff = true;
        FocuserTempCompOff();
    }
    vb::DoEvents();
    Services().SetStopRequested(false);
    try {
        MoveFocuser(lngFocuserMoveTarget, false, true);
    } catch (...) {
        // The watcher still closes the TCF bracket and shows where the focuser is.
        boolFocuserMovePending = false;
        ClickEventsButton("Watch Moving Focuser");
        throw;
    }
    boolFocuserMovePending = false;
    vb::DoEvents();
    ClickEventsButton("Watch Moving Focuser");
}

void frmEvents::cmdWatchMovingFocuser_Click() {
    struct MoveSeenToEnd {
        int& underWay;
        ~MoveSeenToEnd() { underWay = std::max(0, underWay - 1); }
    } seen{hubMovesUnderWay};
    if (!IsOptecTcf()) {
        if (!WaitWhileFocuserMoves()) return;
        if (IsRoboFocusControlProgramId() && !UsesMaxImRoboFocusDriver()) PauseWithDoEvents();
        focuserlink::ShowFocuserPosition(GetFocuserPosition());
        focuserlink::HideMoveLabel();
        return;
    }
    // The TCF's own compensation comes back however the move or the reads end.
    try {
        if (!WaitWhileFocuserMoves()) return;
        focuserlink::ShowFocuserPosition(GetFocuserPosition());
    } catch (...) {
        FocuserTempCompOn();
        boolTCFTempCompOff = false;
        throw;
    }
    FocuserTempCompOn();
    boolTCFTempCompOff = false;
    focuserlink::HideMoveLabel();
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
    hubMovesUnderWay = 0;
}
