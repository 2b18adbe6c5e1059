#pragma once
// The V-curve window.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmVCurve : public vb::VbForm {
    Q_OBJECT
  public:
    frmVCurve();

    vb::VbCommandButton* cmdStartVSequence;
    vb::VbCommandButton* cmdAutoResiduals;
    vb::VbCommandButton* cmdResiduals;
    vb::VbCommandButton* cmdSaveProfileData;
    vb::VbCommandButton* cmdPause;
    vb::VbCommandButton* cmdStop;

  protected:
    void InitializeComponent() override;
};
