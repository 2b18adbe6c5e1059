#pragma once
// Kestrava's main window.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmMain : public vb::VbForm {
    Q_OBJECT
  public:
    frmMain();

    // Operation buttons; their colour is the busy interlock.
    vb::VbCommandButton* cmdExpose2;
    vb::VbCommandButton* cmdFindStar;
    vb::VbCommandButton* cmdSingleExpose;
    vb::VbCommandButton* cmdSelectAndFocus;
    vb::VbCommandButton* cmdAcquireStar;
    vb::VbCommandButton* cmdPause;
    vb::VbCommandButton* cmdStop;

  protected:
    void InitializeComponent() override;
};
