/*
 * Starts or attaches to MaxIm DL or CCDSoft and links its camera, leaving the result in
 * objMaxImCamera or objCCDSoftCamera. Both launchers give up with a log line and a timed pop-up
 * when no path is registered. MaxIm DL is started only when no process of it is found, and CCDSoft
 * only when no window of it is found. CCDSoft must also pass the file version check before
 * anything is started.
 */
#include "polaralign/CameraProgramLaunch.h"

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareChoice.h"
#include "devices/camera/ProgramWindows.h"
#include "devices/camera/modComponents.h"
#include "platform/camera/CCDSoft.h"
#include "platform/camera/MaxIm.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/Wait.h"
#include "platform/win/Processes.h"
#include "polaralign/CameraProgramWindows.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/modComponentsCamera.h"

namespace brindlecourt {

namespace {
const QString kCrLf = "\r\n";
// The launch's pop-ups stay up until the launch closes them.
constexpr double kLaunchMessageSeconds = 10000;
// How long a failed launch leaves its message to be read, and a camera that did not link.
constexpr double kLaunchFailureSeconds = 10;
constexpr double kLinkFailureSeconds = 3;
constexpr const char* kMinimumCCDSoftVersion = "5.00.73";

// Unloads the pop-up only when it is loaded, so calling this with no pop-up up does nothing.
void ClosePopup() {
    if (vb::VbForm* popup = vb::Forms::Find("frmPopupMsg"); popup && popup->IsLoaded())
        popup->Unload();
}

void ShowPleaseWait(const QString& what) {
    ShowPopupMessage(" " + what + " " + kCrLf + " Please wait ", kLaunchMessageSeconds);
    vb::DoEvents();
}

// Turns the link on, then reads it back. Only when it reads false is the failure put in
// strErrorMessage, shown for the main window's display time and held for kLinkFailureSeconds.
void CheckCameraLinked(const char* program) {
    camLinkEnabled(true);
    if (camLinkEnabled()) return;
    strErrorMessage = "Failed to start camera!" + kCrLf + "Verify camera model in " + program;
    ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
    Wait(kLinkFailureSeconds);
}

bool RestoreImagingProgram() {
    // Only the stored value "1" brings the imaging program to the front; any other or missing
    // value skips that step.
    return GetRegSetting(keys::EnableRestoreImagingSW) == "1";
}
}  // namespace

bool MaxImSupportsScripting() {
    try {
        // objMaxImCamera is assigned before DisableAutoShutdown runs, so it keeps the new object
        // even when that call throws and false is returned.
        objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
        objMaxImCamera->DisableAutoShutdown();
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

void LaunchMaxIm() {
    try {
        const QString path = GetLocalServerPath(camera::kMaxImCameraProgId);
        if (path.isEmpty()) {
            AddToLog("Could not find MaxIm DL on this computer");
            ShowPopupMessage("Could not find MaxIm DL", kLaunchMessageSeconds);
            Wait(kLaunchFailureSeconds);
            return;
        }
        if (::FindMaxImProcess() == 0) {
            ShowPleaseWait("Launching MaxIm DL");
            // MaxIm DL opens without taking the focus from this program.
            win::StartProgram(path.toStdString(), {}, GetPathFolder(path).toStdString(),
                              win::SW_SHOWNOACTIVATE);
        }
        {
            // The application object lives only in this block, long enough to log its version.
            auto application =
                vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
            AddToLog("MaxIm DL/CCD V " + QString::fromStdString(application->Version()) +
                     " is the Imaging Software");
        }
        ShowPleaseWait("Conecting to Camera");
        if (MaxImSupportsScripting()) {
            // MaxImSupportsScripting has already created objMaxImCamera; it is created again here,
            // replacing that object.
            objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
            CheckCameraLinked("MaxIm");
            PauseWithDoEvents();
            if (RestoreImagingProgram()) ::BringImagingProgramToFront();
            ClosePopup();
        } else {
            AddToLog("Your MaxIm DL Version does not support Scripting");
            AddToLog("MaxIm DL Version must be 2.06 or greater");
            AddToLog("MaxIm DL Camera could not be Connected");
            ShowPopupMessage("MaxIm Version must be" + kCrLf + kCrLf + "2.0.6 or greater" + kCrLf +
                                 kCrLf + " MaxIm Camera Not Connected ",
                             kLaunchMessageSeconds);
            Wait(kLaunchFailureSeconds);
        }
    } catch (const vb::VbError&) {
        AddToLog("Could not start MaxIm");
        ShowPopupMessage("Could not start MaxIm", kLaunchMessageSeconds);
    }
}

void LaunchCCDSoft() {
    const QString path = GetLocalServerPath(camera::kCCDSoftCameraProgId);
    if (path.isEmpty()) {
        AddToLog("Could not find CCDSoft on this computer");
        ShowPopupMessage("Could not find CCDSoft", kLaunchMessageSeconds);
        Wait(kLaunchFailureSeconds);
        return;
    }
    QString version;
    // The check fills in version, so the logged version is the file's own, or "Unknown" when
    // version checks are off.
    if (!FileVersionIsRecent(path, kMinimumCCDSoftVersion, version)) {
        AddToLog("You are using CCDSoft Version " + version);
        AddToLog("CCDSoft Version must be 5.00.73 or greater");
        AddToLog("CCDSoft launch terminated");
        ShowPopupMessage("CCDSoft Version must be" + kCrLf + kCrLf + "5.00.73 or greater" + kCrLf +
                             kCrLf + " CCDSoft Launch Terminated ",
                         kLaunchMessageSeconds);
        Wait(kLaunchFailureSeconds);
        return;
    }
    AddToLog("CCDSoft V " + version + " is the Imaging Software");
    if (FindCCDSoftWindow() == 0) {
        ShowPleaseWait("Launching CCDSoft");
        // Returns once a CCDSoft window appears and its process goes idle, or after logging that
        // it could not open.
        OpenProgramAndWait(path);
        vb::DoEvents();
    }
    ShowPleaseWait("Conecting to Camera");
    objCCDSoftCamera = vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
    CheckCameraLinked("CCDSoft");
    if (RestoreImagingProgram()) ::BringImagingProgramToFront();
    ClosePopup();
}

}  // namespace brindlecourt
