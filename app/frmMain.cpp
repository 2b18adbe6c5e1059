#include "app/frmMain.h"

#include "devices/camera/modComponents.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "starmeasure/modHFR.h"

frmMain::frmMain() : vb::VbForm("frmMain") {
    cmdExpose2 = new vb::VbCommandButton(this, "cmdExpose2", "Focus");
    cmdFindStar = new vb::VbCommandButton(this, "cmdFindStar", "Find");
    cmdSingleExpose = new vb::VbCommandButton(this, "cmdSingleExpose", "Expose");
    cmdSelectAndFocus = new vb::VbCommandButton(this, "cmdSelectAndFocus", "Select");
    cmdAcquireStar = new vb::VbCommandButton(this, "cmdAcquireStar", "Acquire Star");
    cmdPause = new vb::VbCommandButton(this, "cmdPause", "Pause");
    cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");

    // A row of buttons, 1095 x 495 twips each.
    double left = 120;
    for (vb::VbCommandButton* b : {cmdExpose2, cmdFindStar, cmdSingleExpose, cmdSelectAndFocus,
                                   cmdAcquireStar, cmdPause, cmdStop}) {
        vb::MoveTwips(b, left, 120, 1095, 495);
        left += 1215;
    }

    // The message label and the three measurement plots below the buttons.
    lblMsg = new vb::VbLabel(this, "lblMsg");
    Picture1 = new vb::VbPictureBox(this, "Picture1");
    picHFRIntegralPlot = new vb::VbPictureBox(this, "picHFRIntegralPlot");
    picStarOnChip = new vb::VbPictureBox(this, "picStarOnChip");
    vb::MoveTwips(lblMsg, 120, 735, 4695, 300);
    vb::MoveTwips(Picture1, 120, 1155, 2400, 1500);
    vb::MoveTwips(picHFRIntegralPlot, 2640, 1155, 2400, 1500);
    vb::MoveTwips(picStarOnChip, 5160, 1155, 1000, 800);
    vb::MoveTwips(this, 0, 0, left + 120, 2895);
}

void frmMain::InitializeComponent() {
    setWindowTitle("Kestrava");
    for (vb::VbCommandButton* b : {cmdExpose2, cmdFindStar, cmdSingleExpose, cmdSelectAndFocus,
                                   cmdAcquireStar, cmdPause, cmdStop}) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
    }
    cmdPause->SetEnabled(false);
    cmdStop->SetEnabled(false);
    lblMsg->SetCaption("");
    for (vb::VbPictureBox* p : {Picture1, picHFRIntegralPlot, picStarOnChip})
        p->SetBackColor(vb::vbWhite);
}

void InstallMeasurementDisplay() {
    frmMain& f = vb::Form<frmMain>();
    starmeasure::MeasurementDisplay d;
    d.Picture1 = f.Picture1;
    d.picHFRIntegralPlot = f.picHFRIntegralPlot;
    d.picStarOnChip = f.picStarOnChip;
    d.SetMessageCaption = [&f](const QString& caption) { f.lblMsg->SetCaption(caption); };
    d.ChipSize = [](int32_t& xSize, int32_t& ySize) {
        xSize = CameraXSize();
        ySize = CameraYSize();
    };
    starmeasure::SetMeasurementDisplay(std::move(d));
}
