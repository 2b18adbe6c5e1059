#include "vcurve/frmVCurve.h"

#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"

frmVCurve::frmVCurve() : vb::VbForm("frmVCurve") {
    cmdStartVSequence = new vb::VbCommandButton(this, "cmdStartVSequence", "Run");
    cmdAutoResiduals = new vb::VbCommandButton(this, "cmdAutoResiduals", "Auto");
    cmdResiduals = new vb::VbCommandButton(this, "cmdResiduals", "Residuals");
    cmdSaveProfileData = new vb::VbCommandButton(this, "cmdSaveProfileData", "Save");
    cmdPause = new vb::VbCommandButton(this, "cmdPause", "Pause");
    cmdStop = new vb::VbCommandButton(this, "cmdStop", "Stop");
    double left = 120;
    for (vb::VbCommandButton* b : {cmdStartVSequence, cmdAutoResiduals, cmdResiduals,
                                   cmdSaveProfileData, cmdPause, cmdStop}) {
        vb::MoveTwips(b, left, 120, 1095, 495);
        left += 1215;
    }
    vb::MoveTwips(this, 0, 0, left + 120, 975);
}

void frmVCurve::InitializeComponent() {
    setWindowTitle("V-Curve");
    for (vb::VbCommandButton* b : {cmdStartVSequence, cmdAutoResiduals, cmdResiduals,
                                   cmdSaveProfileData, cmdPause, cmdStop}) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
    }
    cmdPause->SetEnabled(false);
    cmdStop->SetEnabled(false);
}
