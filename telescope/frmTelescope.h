#pragma once
// The telescope window.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmTelescope : public vb::VbForm {
    Q_OBJECT
  public:
    frmTelescope();

    vb::VbCommandButton* cmdSlewToCenterStar;
    vb::VbCommandButton* cmdEast;
    vb::VbCommandButton* cmdNorth;
    vb::VbCommandButton* cmdSouth;
    vb::VbCommandButton* cmdWest;
    vb::VbCommandButton* cmdStartCalibrationTraining;

  protected:
    void InitializeComponent() override;
};
