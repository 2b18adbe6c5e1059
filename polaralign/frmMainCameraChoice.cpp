// The camera program in use: the choice at start-up, the main window's option pair that
// switches it, and the OK of the shared choice window.

#include "devices/camera/frmSelectCCSoftware.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/win/SysInfo.h"
#include "polaralign/CameraProgramLaunch.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPopupMsg.h"

namespace brindlecourt {

namespace {
const QString kCrLf = "\r\n";
constexpr double kNoSoftwareMessageSeconds = 1000;
// Where the log window goes when no camera program is installed, twips.
constexpr double kLogHeight = 3000, kLogWidth = 6000, kLogTop = 2000;
// The pause after a step of the switch failed, seconds.
constexpr double kSwitchFailureSeconds = 3;

// Logs and pops up that no camera program was found, places the log window at a fixed top, width
// and height in twips, and moves the main window to the top right of the work area.
void ShowNoImagingSoftware(frmMain& main) {
    AddToLog("Neither MaxIm DL/CCD nor CCDSoft can be found");
    AddToLog("You must install your Imaging Software");
    ShowPopupMessage("Neither MaxIm DL/CCD" + kCrLf + " nor CCDSoft can be found " + kCrLf +
                         "You must install your" + kCrLf + "Imaging Software",
                     kNoSoftwareMessageSeconds);
    auto& log = vb::Form<frmLog>();
    log.Move(log.Left(), kLogTop, kLogWidth, kLogHeight);
    log.Show();
    main.Move(win::WorkAreaTwips().width - main.Width(), 0);
}
}  // namespace

// Setting only an unselected option keeps its click handler, such as optImagingSoftware_Click with
// its program launch, from running a second time.
void frmMain::SelectOption(vb::VbOptionButton* option) {
    if (!option->Value()) option->SetValue(true);
}

// Maps the stored choice onto the option pair, index 1 for MaxIm and 0 for CCDSoft; an empty
// setting counts as not yet chosen, and then the installed programs decide.
void frmMain::GetImagingSW() {
    strImagingSoftware = GetRegSetting(keys::ImagingSoftware);
    if (strImagingSoftware.isEmpty()) strImagingSoftware = kImagingNeedToSelect;
    if (strImagingSoftware == kImagingMaxIm) {
        SelectOption(optImagingSoftware[1]);
        return;
    }
    if (strImagingSoftware == kImagingCCDSoft) {
        SelectOption(optImagingSoftware[0]);
        return;
    }
    // A stored value that is none of the three leaves the options as they are.
    if (strImagingSoftware != kImagingNeedToSelect) return;
    // One bit per installed program: only MaxIm gives 1, only CCDSoft gives 0 + 2 = 2, and both
    // give 3, which falls to the default case and the choice window.
    const int installed = (GetLocalServerPath(camera::kMaxImCameraProgId).isEmpty() ? 0 : 1) +
                          (GetLocalServerPath(camera::kCCDSoftCameraProgId).isEmpty() ? 0 : 2);
    switch (installed) {
        case 0:
            ShowNoImagingSoftware(*this);
            return;
        case 1:
            strImagingSoftware = kImagingMaxIm;
            SaveRegSetting(keys::ImagingSoftware, kImagingMaxIm);
            SelectOption(optImagingSoftware[1]);
            return;
        case 2:
            strImagingSoftware = kImagingCCDSoft;
            SaveRegSetting(keys::ImagingSoftware, kImagingCCDSoft);
            SelectOption(optImagingSoftware[0]);
            return;
        default:
            break;
    }
    // Both installed: the user chooses. The close box ends the wait without a choice.
    boolImagingSoftwareChosen = false;
    auto& choice = vb::Form<frmSelectCCSoftware>();
    choice.cmdImagingSoftwareOK->OnClick([this] { cmdImagingSoftwareOK_Click(); });
    choice.Show();
    // Both options start cleared, so an OK with neither picked still ends the wait but stores
    // nothing.
    choice.optMaxIm->SetValue(false);
    choice.optCCDSoft->SetValue(false);
    // Polls once a second until OK is clicked, the window is closed or hidden, or the program is
    // closing.
    while (!boolImagingSoftwareChosen && choice.IsLoaded() && choice.isVisible() && !boolAppClosing)
        Wait(1);
    if (!boolImagingSoftwareChosen) AddToLog("Imaging Software was not selected");
}

// Stores and shows the picked program; boolImagingSoftwareChosen is set either way so the wait in
// GetImagingSW ends, then the window unloads.
void frmMain::cmdImagingSoftwareOK_Click() {
    auto& choice = vb::Form<frmSelectCCSoftware>();
    if (choice.optMaxIm->Value()) {
        strImagingSoftware = kImagingMaxIm;
        SaveRegSetting(keys::ImagingSoftware, kImagingMaxIm);
        SelectOption(optImagingSoftware[1]);
    } else if (choice.optCCDSoft->Value()) {
        strImagingSoftware = kImagingCCDSoft;
        SaveRegSetting(keys::ImagingSoftware, kImagingCCDSoft);
        SelectOption(optImagingSoftware[0]);
    }
    boolImagingSoftwareChosen = true;
    choice.Unload();
}

void frmMain::optImagingSoftware_Click(int index) {
    // Each step on its own: a failure is logged, a running series asked to stop, and the
    // switch goes on with the next step.
    auto pressBusyExpose = [this] {
        // Expose in its active colour means a series is running; pressing it asks the series to
        // stop after its pass.
        if (IsActiveColor(cmdExpose->BackColor())) cmdExpose->SetValue(true);
    };
    auto step = [&](auto body) {
        try {
            body();
        } catch (const vb::VbError& e) {
            AddToLog(QString::fromStdString(
                vb::ErrorReportText(e, "frmMain Sub optImagingSoftware_Click")));
            // The recovery's own errors are dropped so the remaining steps still run.
            try {
                pressBusyExpose();
                Wait(kSwitchFailureSeconds);
            } catch (const vb::VbError&) {
            }
        }
    };
    // Index 0 is CCDSoft and 1 is MaxIm; any other index only stops a running series.
    step(pressBusyExpose);
    if (index == 0) {
        step([] { strImagingSoftware = kImagingCCDSoft; });
        step([] { SaveRegSetting(keys::ImagingSoftware, kImagingCCDSoft); });
        step([] { LaunchCCDSoft(); });
        step([this] { optPlateSolveMethod[1]->SetEnabled(true); });
    } else if (index == 1) {
        step([] { strImagingSoftware = kImagingMaxIm; });
        step([] { SaveRegSetting(keys::ImagingSoftware, kImagingMaxIm); });
        step([] { LaunchMaxIm(); });
        // Plate-solve method 0 is selected before method 1 is disabled, so method 1 cannot remain
        // the selected one once it is disabled.
        step([this] { optPlateSolveMethod[0]->SetValue(true); });
        step([this] { optPlateSolveMethod[1]->SetEnabled(false); });
    }
}

}  // namespace brindlecourt
