#pragma once
// The compact window: the main window's operation buttons in a small window.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmMini : public vb::VbForm {
    Q_OBJECT
  public:
    frmMini();

    vb::VbCommandButton* cmdExpose2;
    vb::VbCommandButton* cmdFindStar;
    vb::VbCommandButton* cmdSingleExpose;
    vb::VbCommandButton* cmdSelectAndFocus;
    vb::VbCommandButton* cmdAcquireStar;
    vb::VbCommandButton* cmdStop;

  protected:
    void InitializeComponent() override;
};
