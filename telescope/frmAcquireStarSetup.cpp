#include "telescope/frmAcquireStarSetup.h"

#include "app/frmSetPixelScale.h"
#include "common/ProgramServices.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"

frmAcquireStarSetup::frmAcquireStarSetup() : vb::VbForm("frmAcquireStarSetup") {
    auto* label = new vb::VbLabel(this, "lblPlateScale", "Plate scale (\"/pixel)");
    txtPlateScaleHoriz = new vb::VbTextBox(this, "txtPlateScaleHoriz");
    txtPlateScaleVert = new vb::VbTextBox(this, "txtPlateScaleVert");
    cmdSetScale = new vb::VbCommandButton(this, "cmdSetScale", "...");
    vb::MoveTwips(label, 120, 120, 1800, 315);
    vb::MoveTwips(txtPlateScaleHoriz, 1920, 120, 800, 315);
    vb::MoveTwips(txtPlateScaleVert, 2820, 120, 800, 315);
    vb::MoveTwips(cmdSetScale, 3720, 120, 315, 315);
    vb::MoveTwips(this, 0, 0, 4200, 600);
    cmdSetScale->OnClick([this] { cmdSetScale_Click(); });
}

void frmAcquireStarSetup::InitializeComponent() {
    setWindowTitle("AcquireStar Setup");
}

void frmAcquireStarSetup::Form_Load() {
    const QString oneDecimal = QString::fromStdString(vb::Format(1, "0.0"));
    txtPlateScaleHoriz->SetText(Services().GetProfileValue("AcquirePlateScaleHoriz", oneDecimal));
    txtPlateScaleVert->SetText(Services().GetProfileValue("AcquirePlateScaleVert", oneDecimal));
}

void frmAcquireStarSetup::cmdSetScale_Click() {
    vb::Form<frmSetPixelScale>().Show(true);
}
