#pragma once
// The hidden request window: posted clicks on its buttons, found by caption, start the
// requests of automation clients and of the shut-down.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmEvents : public vb::VbForm {
    Q_OBJECT
  public:
    frmEvents();

    vb::VbCommandButton* cmdFocus;
    vb::VbCommandButton* cmdFocusAtStarCenter;
    vb::VbCommandButton* cmdFindStar;
    vb::VbCommandButton* cmdSingleExpose;
    vb::VbCommandButton* cmdAcquireStar;
    vb::VbCommandButton* cmdStartMove;
    vb::VbCommandButton* cmdWatchMovingFocuser;
    vb::VbCommandButton* cmdWaitTillAllStopped;
    // 500 ms, disabled at load: the wait of a close for the running operation to stop.
    vb::VbTimer* tmrWaitTillStopped;

    // The automation requests: each presses its operation button (main window, else the
    // compact window); the operation runs inside the handler.
    void cmdFocus_Click();
    void cmdFocusAtStarCenter_Click();
    void cmdFindStar_Click();
    void cmdSingleExpose_Click();
    void cmdAcquireStar_Click();
    // The focuser hub's move: started towards lngFocuserMoveTarget without waiting (the
    // Optec TCF's own compensation switched off first), then watched until the focuser stops,
    // at most "FocuserMoveTimeout" seconds, letting messages run about every 50 ms. The
    // watcher shows the position and closes the TCF bracket however the move ended.
    void cmdStartMove_Click();
    void cmdWatchMovingFocuser_Click();
    // A close waits until no operation runs, then the program shuts down.
    void cmdWaitTillAllStopped_Click();
    void tmrWaitTillStopped_Timer();

    // Hub moves started and not yet seen to end by their watcher.
    int hubMovesUnderWay = 0;

  protected:
    void InitializeComponent() override;
};

// True from the start of a hub move until its watcher has seen the focuser stop.
bool HubMoveUnderWay();
