#pragma once
// The choice of the camera program, asked once when both are installed and none is chosen
// yet. Both programs show it; the question names the program asking. OK is enabled once an
// option is picked; its handler here is Kestrava's (a program that answers otherwise
// connects its own to cmdImagingSoftwareOK).

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

// Set by OK once a choice is confirmed; the start-up waits for it.
extern bool boolImagingSoftwareChosen;

class frmSelectCCSoftware : public vb::VbForm {
    Q_OBJECT
  public:
    frmSelectCCSoftware();

    vb::VbLabel* Label1;
    vb::VbOptionButton* optMaxIm;
    vb::VbOptionButton* optCCDSoft;
    vb::VbCommandButton* cmdImagingSoftwareOK;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;

  private:
    void optMaxIm_Click();
    void optCCDSoft_Click();
    void cmdImagingSoftwareOK_Click();
};
