#pragma once
// The AcquireStar settings window, as far as the pixel-scale window needs it: the two
// plate-scale boxes and the button that shows the pixel-scale window.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmAcquireStarSetup : public vb::VbForm {
    Q_OBJECT
  public:
    frmAcquireStarSetup();

    vb::VbTextBox* txtPlateScaleHoriz;  // arc seconds per pixel
    vb::VbTextBox* txtPlateScaleVert;
    vb::VbCommandButton* cmdSetScale;

    void cmdSetScale_Click();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
};
