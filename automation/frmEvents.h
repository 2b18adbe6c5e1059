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

    // A close waits until no operation runs, then the program shuts down.
    void cmdWaitTillAllStopped_Click();
    void tmrWaitTillStopped_Timer();

  protected:
    void InitializeComponent() override;
};
