#pragma once
// The alert that a close was refused because automation clients hold objects. It offers to
// close anyway, and hides itself after 10 s (it stays loaded).

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

// The user pressed "Unload Kestrava Anyway"; cleared whenever the alert is unloaded.
extern bool boolUnloadAnyway;

class frmClientUsingKestravaAlert : public vb::VbForm {
    Q_OBJECT
  public:
    frmClientUsingKestravaAlert();

    vb::VbLabel* lblMessage;
    vb::VbCommandButton* cmdUnloadAnyway;
    // 10 000 ms, disabled at load: hides the alert.
    vb::VbTimer* tmrCloseWindow;

    void cmdUnloadAnyway_Click();
    void tmrCloseWindow_Timer();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& cancel) override;
};
