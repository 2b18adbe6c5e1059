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

  protected:
    void InitializeComponent() override;
};
