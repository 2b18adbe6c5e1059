#pragma once
// The start-up alerts that tell why focusing cannot start: no focuser connected, or no
// V-curve figures; and a camera alert that nothing shows. All are captioned "Alert !", have a
// fixed border without minimise or maximise button, and open directly below the main window,
// exactly as wide. They decide nothing: CheckFocusPrerequisites shows and hides them. Their
// buttons reach windows of higher parts (the V-curve, System Profile and First Light windows)
// by name.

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

    // Chooses and connects a focuser, then checks again.
    void cmdConnectToFocuser_Click();
    // Switches to the simulator with the System "Simulator.ini"; refused while an operation
    // runs.
    void cmdSimulator_Click();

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

    void cmdStartFirstLightWizard_Click();
    void cmdStartVCurve_Click();

  protected:
    void Form_Load() override;
};

class frmMissingCameraAlert : public vb::VbForm {
    Q_OBJECT
  public:
    frmMissingCameraAlert();

    vb::VbLabel* Label1;
    vb::VbLabel* Label2;

  protected:
    void Form_Load() override;
};
