#pragma once
// Kestrava's main window.

#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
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

    // The measurement's message label and its plots: the star's profile, the flux enclosed
    // against radius, and the star on the chip.
    vb::VbLabel* lblMsg;
    vb::VbPictureBox* Picture1;
    vb::VbPictureBox* picHFRIntegralPlot;
    vb::VbPictureBox* picStarOnChip;

  protected:
    void InitializeComponent() override;
};

// Gives the star measurement the main window's plots and message label (at start-up).
void InstallMeasurementDisplay();
