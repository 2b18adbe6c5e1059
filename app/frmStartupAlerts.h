#pragma once
// The start-up alerts that tell why focusing cannot start: no focuser connected, or no
// V-curve figures. Both are captioned "Alert !", have a fixed border without minimise or
// maximise button, and open directly below the main window, exactly as wide. They decide
// nothing: CheckFocusPrerequisites shows and hides them.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

// Places an alert just below the main window, as wide as it is (twips).
void PlaceBelowMainWindow(vb::VbForm& alert);

class frmMissingFocuserAlert : public vb::VbForm {
    Q_OBJECT
  public:
    frmMissingFocuserAlert();

    vb::VbLabel* Label1;
    vb::VbCommandButton* cmdConnectToFocuser;
    vb::VbCommandButton* cmdSimulator;

  protected:
    void Form_Load() override;
};

class frmMissingSlopesAlert : public vb::VbForm {
    Q_OBJECT
  public:
    frmMissingSlopesAlert();

    vb::VbLabel* lblAlertMessage;
    vb::VbLabel* Label1;
    vb::VbLabel* Label2;
    vb::VbCommandButton* cmdStartFirstLightWizard;
    vb::VbLabel* Label3;
    vb::VbCommandButton* cmdStartVCurve;

  protected:
    void Form_Load() override;
};
