/*
 * Asks the user to choose MaxIm or CCDSoft as the program that acquires images. Both options start
 * cleared and OK stays disabled until one is clicked. OK saves the chosen name to the profile and
 * presses the matching option on the main window, which launches that program. It then marks the
 * choice as made and unloads the form.
 */
#include "devices/camera/frmSelectCCSoftware.h"

#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/ImagingSoftwareChoice.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/Twips.h"

using namespace cameralink;

// Set by OK so that the caller can tell the dialog was answered.
bool boolImagingSoftwareChosen = false;

frmSelectCCSoftware::frmSelectCCSoftware() : vb::VbForm("frmSelectCCSoftware") {
    Label1 = new vb::VbLabel(this, "Label1");
    Label1->setWordWrap(true);
    optMaxIm = new vb::VbOptionButton(this, "optMaxIm", "MaxIm DL/CCD");
    optCCDSoft = new vb::VbOptionButton(this, "optCCDSoft", "CCDSoft");
    cmdImagingSoftwareOK = new vb::VbCommandButton(this, "cmdImagingSoftwareOK", "OK");
    // Positions and sizes are given in twips, and the form itself is sized last.
    vb::MoveTwips(Label1, 240, 180, 4095, 660);
    vb::MoveTwips(optMaxIm, 720, 960, 2895, 315);
    vb::MoveTwips(optCCDSoft, 720, 1335, 2895, 315);
    vb::MoveTwips(cmdImagingSoftwareOK, 1680, 1830, 1215, 375);
    vb::MoveTwips(this, 0, 0, 4575, 2415);
    optMaxIm->OnClick([this] { optMaxIm_Click(); });
    optCCDSoft->OnClick([this] { optCCDSoft_Click(); });
    cmdImagingSoftwareOK->OnClick([this] { cmdImagingSoftwareOK_Click(); });
}

void frmSelectCCSoftware::InitializeComponent() {
    setWindowTitle("Imaging Software");
    Label1->SetCaption("Please select the Imaging Software that " +
                       QString::fromStdString(vb::AppTitle()) + " will use to acquire images.");
    optMaxIm->SetValue(false);
    optCCDSoft->SetValue(false);
    // OK stays disabled until either option's click handler enables it.
    cmdImagingSoftwareOK->SetEnabled(false);
}

void frmSelectCCSoftware::Form_Load() {
    cmdImagingSoftwareOK->SetEnabled(false);
}

void frmSelectCCSoftware::optMaxIm_Click() {
    cmdImagingSoftwareOK->SetEnabled(true);
}

void frmSelectCCSoftware::optCCDSoft_Click() {
    cmdImagingSoftwareOK->SetEnabled(true);
}

void frmSelectCCSoftware::cmdImagingSoftwareOK_Click() {
    // The main window's option of the chosen program launches it.
    if (optMaxIm->Value() || optCCDSoft->Value()) {
        const bool maxim = optMaxIm->Value();
        strImagingSoftware = maxim ? kMaxIm : kCCDSoft;
        Services().SaveProfileValue("ImagingSoftware", strImagingSoftware);
        // The name of the main window's option button is passed as text, matching the option
        // chosen here.
        PressMainWindowOption(maxim ? "optMaxIm" : "optCCDSoft");
    }
    boolImagingSoftwareChosen = true;
    Unload();
}
