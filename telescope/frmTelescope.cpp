#include "telescope/frmTelescope.h"

#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"

frmTelescope::frmTelescope() : vb::VbForm("frmTelescope") {
    cmdSlewToCenterStar = new vb::VbCommandButton(this, "cmdSlewToCenterStar", "Center Star");
    cmdEast = new vb::VbCommandButton(this, "cmdEast", "E");
    cmdNorth = new vb::VbCommandButton(this, "cmdNorth", "N");
    cmdSouth = new vb::VbCommandButton(this, "cmdSouth", "S");
    cmdWest = new vb::VbCommandButton(this, "cmdWest", "W");
    cmdStartCalibrationTraining =
        new vb::VbCommandButton(this, "cmdStartCalibrationTraining", "Start");
    double left = 120;
    for (vb::VbCommandButton* b :
         {cmdSlewToCenterStar, cmdEast, cmdNorth, cmdSouth, cmdWest, cmdStartCalibrationTraining}) {
        vb::MoveTwips(b, left, 120, 1095, 495);
        left += 1215;
    }
    vb::MoveTwips(this, 0, 0, left + 120, 975);
}

void frmTelescope::InitializeComponent() {
    setWindowTitle("Telescope");
    for (vb::VbCommandButton* b :
         {cmdSlewToCenterStar, cmdEast, cmdNorth, cmdSouth, cmdWest, cmdStartCalibrationTraining}) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
    }
}
