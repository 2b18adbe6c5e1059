// The choice and the launch of the camera program.

#include "devices/camera/ImagingSoftwareChoice.h"

#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/ProgramWindows.h"
#include "devices/camera/frmSelectCCSoftware.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/win/SysInfo.h"

using namespace cameralink;

namespace {
constexpr const char* kSetting = "ImagingSoftware";
// The launch's pop-ups stay up until the launch closes them.
constexpr double kLaunchMessageSeconds = 10000;
// How long a failure of the launch is left to be read.
constexpr double kLaunchFailureSeconds = 10;
// How long the message of a failed camera link stays readable before the launch goes on; the wait
// ends early on the stop request.
constexpr double kLinkFailureSeconds = 3;
// Where the log window is shown when no camera program is installed, twips.
constexpr double kLogHeight = 3000, kLogWidth = 6000, kLogTop = 2000;
constexpr double kNoSoftwareMessageSeconds = 1000;
// The access a process is opened with: query information and read memory.
constexpr uint32_t kProcessQueryAccess = win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ;
// Splits the pop-up texts into lines.
const QString kCrLf = vb::kCrLf;

// A missing window raises error 91, as a call on Nothing would, so callers never work on a null
// form.
vb::VbForm& FormNamed(const char* name) {
    vb::VbForm* form = vb::Forms::Find(name);
    if (!form) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *form;
}

void Show(const QString& text, double seconds) {
    Services().ShowPopupMessage(text, seconds);
}

void ClosePopup() {
    // Unloads only a loaded pop-up, because FormNamed would raise 91 on a missing one.
    if (IsFormLoaded("frmPopupMsg")) FormNamed("frmPopupMsg").Unload();
}

void ShowNoImagingSoftware() {
    Log("Neither MaxIm DL/CCD nor CCDSoft can be found");
    Log("You must install your Imaging Software");
    Show("Neither MaxIm DL/CCD" + kCrLf + " nor CCDSoft can be found " + kCrLf +
             "You must install your" + kCrLf + "Imaging Software",
         kNoSoftwareMessageSeconds);
    vb::VbForm& log = FormNamed("frmLog");
    // Keeps the log's left edge and sets only its top and size.
    log.Move(log.Left(), kLogTop, kLogWidth, kLogHeight);
    log.Show();
    // The main window to the top right of the screen, out of the log's way.
    vb::VbForm& main = FormNamed("frmMain");
    // Takes the left edge as the work area's width minus the window's width: a 19200-twip-wide
    // area and a 7000-twip window give a left of 12200, flush right.
    main.Move(win::WorkAreaTwips().width - main.Width(), 0);
}

void AskForImagingSoftware() {
    // The wait below ends only when this flag turns true, so a choice left over from an earlier
    // call must not count.
    boolImagingSoftwareChosen = false;
    frmSelectCCSoftware& choice = vb::Form<frmSelectCCSoftware>();
    choice.Show();
    // Both options start unselected, so the user has to pick one.
    choice.optMaxIm->SetValue(false);
    choice.optCCDSoft->SetValue(false);
    // The window is served meanwhile. Closing it, the stop request or the time limit end
    // the wait without a choice.
    for (double waited = 0; !boolImagingSoftwareChosen; waited += 1) {
        // Checked before each one-second pause. At most 600 pauses of 1 s pass before the limit
        // stops the wait, so the user gets about ten minutes.
        if (StopRequested() || !choice.IsLoaded() || !choice.Visible() ||
            waited >= kChoiceWaitSeconds)
            break;
        WaitSeconds(1.0);
    }
    if (boolImagingSoftwareChosen) return;
    // The window may already have been closed by the user.
    if (choice.IsLoaded()) choice.Unload();
    Log("Imaging Software was not selected");
}

// Starts a registered program from its path, without arguments, in its own folder.
win::StartResult StartRegisteredProgram(const QString& path, int showCmd) {
    // A bare file name is its own GetPathFileName and has no folder part, so an empty folder is
    // passed instead of one taken from it.
    const QString folder = GetPathFileName(path) == path ? QString() : GetPathFolder(path);
    return win::StartProgram(path.toStdString(), {}, folder.toStdString(), showCmd);
}

void LinkCamera(const char* model) {
    camLinkEnabled(true);
    // Reading the flag back tells whether the link took; only a refused link shows the message and
    // waits.
    if (camLinkEnabled()) return;
    Show("Failed to start camera!" + kCrLf + "Verify camera model in " + model,
         Services().MessageDisplayTime());
    Countdown(kLinkFailureSeconds).Wait();
}
}  // namespace

void PressMainWindowOption(const char* name) {
    auto* option = MainWindowControl<vb::VbOptionButton>(name);
    // Raises 91 when the main window has no control of that name.
    if (!option) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    option->SetValue(true);
}

void StoreImagingSoftwareFoundRunning() {
    // Filled by each search but not read here.
    int16_t count = 0;
    const bool maxim = FindOpenWindowTitle("MaxIm DL", count, true, false);
    const bool ccdsoft = FindOpenWindowTitle("CCDSoft", count, true, false);
    // With both programs running the choice stays open, so the stored setting is left as it was.
    if (maxim && ccdsoft) return;
    if (maxim)
        Services().SaveProfileValue(kSetting, kMaxIm);
    else if (ccdsoft)
        Services().SaveProfileValue(kSetting, kCCDSoft);
}

void GetImagingSW() {
    // A setting that was never stored reads as kNeedToSelect.
    strImagingSoftware = Services().GetProfileValue(kSetting, kNeedToSelect);
    if (strImagingSoftware == kMaxIm) return PressMainWindowOption("optMaxIm");
    if (strImagingSoftware == kCCDSoft) return PressMainWindowOption("optCCDSoft");
    // Any other stored text presses no option and asks nothing.
    if (strImagingSoftware != kNeedToSelect) return;
    // The registered automation servers are the only sign of an installed program.
    const int installed = (GetLocalServerPath("MaxIm.CCDCamera").isEmpty() ? 0 : 1) +
                          (GetLocalServerPath("CCDSoft.Camera").isEmpty() ? 0 : 2);
    switch (installed) {
        case 0:
            return ShowNoImagingSoftware();
        case 1:
            // The global and the stored setting are set before the option is pressed.
            strImagingSoftware = kMaxIm;
            Services().SaveProfileValue(kSetting, kMaxIm);
            return PressMainWindowOption("optMaxIm");
        case 2:
            strImagingSoftware = kCCDSoft;
            Services().SaveProfileValue(kSetting, kCCDSoft);
            return PressMainWindowOption("optCCDSoft");
        default:
            return AskForImagingSoftware();
    }
}

void LaunchMaxIm() {
    const QString path = GetLocalServerPath("MaxIm.CCDCamera");
    if (path.isEmpty()) {
        Log("Could not find MaxIm DL");
        Show("Could not find MaxIm DL", kLaunchMessageSeconds);
        Countdown(kLaunchFailureSeconds).Wait();
        return;
    }
    // Start it when no MaxIm window is open; the launch does not wait for it.
    if (FindMaxImProcess() == 0) {
        Show(" Launching MaxIm DL " + kCrLf + " Please wait ", kLaunchMessageSeconds);
        // Lets the pop-up paint before the program start holds the thread.
        Services().Pump();
        StartRegisteredProgram(path, win::SW_SHOWNOACTIVATE);
    }
    Show(" Conecting to Camera " + kCrLf + " Please wait ", kLaunchMessageSeconds);
    Services().Pump();
    // A false result ends the launch with the version message and the failure wait; no camera
    // object is set up.
    if (!CreateMaxImCamera()) {
        Log("Your MaxIm DL Version does not support Scripting");
        Log("MaxIm DL Version must be 2.06 or greater");
        Log("MaxIm DL Camera could not be Connected");
        Show("MaxIm Version must be" + kCrLf + kCrLf + "2.0.6 or greater" + kCrLf + kCrLf +
                 " MaxIm Camera Not Connected ",
             kLaunchMessageSeconds);
        Countdown(kLaunchFailureSeconds).Wait();
        return;
    }
    objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
    // The application object is made after the link, and before its Version is read, because
    // MaxImApplication() raises 91 while that object is empty.
    LinkCamera("MaxIm");
    CreateMaxImApplication();
    Log("MaxIm DL/CCD V " + QString::fromStdString(MaxImApplication().Version()) +
        " is the Imaging Software");
    PauseWithDoEvents();
    BringImagingProgramToFront();
    ClosePopup();
}

void LaunchCCDSoft() {
    const QString path = GetLocalServerPath("CCDSoft.Camera");
    if (path.isEmpty()) {
        Log("Could not find CCDSoft on this computer");
        Show("Could not find CCDSoft", kLaunchMessageSeconds);
        Countdown(kLaunchFailureSeconds).Wait();
        return;
    }
    if (FindCCDSoftWindow() == 0) {
        Show(" Launching CCDSoft " + kCrLf + " Please wait ", kLaunchMessageSeconds);
        Services().Pump();
        StartCCDSoftProgram(path);
        // A second pump after the start, which includes the bounded wait for CCDSoft's window and
        // readiness.
        Services().Pump();
    }
    Show(" Conecting to Camera " + kCrLf + " Please wait ", kLaunchMessageSeconds);
    Services().Pump();
    objCCDSoftCamera = vb::CreateObject<camera::ICCDSoftCamera>(camera::kCCDSoftCameraProgId);
    LinkCamera("CCDSoft");
    BringImagingProgramToFront();
    ClosePopup();
}

void CreateMaxImApplication() {
    bool working = false;
    try {
        // A missing object, a raised error or a CalManualScale of 0 all count as not working. In
        // those cases a new object is made; when that creation fails, the old one stays.
        working = objMaxImApplication && objMaxImApplication->CalManualScale() != 0;
    } catch (const vb::VbError&) {
    }
    if (working) return;
    try {
        objMaxImApplication =
            vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
    } catch (const vb::VbError&) {
        // Keeps what it held.
    }
}

void CreateMaxImDocument() {
    bool working = false;
    try {
        // Same probe as for the application, using the document's XSize.
        working = objMaxImDocument && objMaxImDocument->XSize() != 0;
    } catch (const vb::VbError&) {
    }
    if (working) return;
    try {
        objMaxImDocument = vb::CreateObject<camera::IMaxImDocument>(camera::kMaxImDocumentProgId);
    } catch (const vb::VbError&) {
        // Keeps what it held.
    }
}

void StartCCDSoftProgram(const QString& path) {
    const win::StartResult started = StartRegisteredProgram(path, win::SW_SHOWNORMAL);
    // A process id of 0 means the start failed; the error number is logged as a whole number.
    if (started.processId == 0) {
        Log("Unable to open " + GetPathFileName(path) + " because of error " +
            QString::fromStdString(vb::Format(started.error, "0")));
        return;
    }
    // Its window first, then its readiness for input; neither without a limit.
    Countdown window(kProgramStartSeconds);
    // False means the stop request ended the wait, so the procedure returns without a log line.
    if (!window.WaitWhile([] { return FindCCDSoftWindow() == 0; })) return;
    // The countdown ran out and still no window showed.
    if (FindCCDSoftWindow() == 0) {
        Log("CCDSoft did not show its window");
        return;
    }
    // The handle is opened for the global lngCCDSoftProcessID, not for started.processId.
    const win::HANDLE process = OpenProcessHandle(lngCCDSoftProcessID);
    // Readiness gets what is left of the same budget. If the window appears after 30 s, 900 of the
    // 1200 passes remain, giving 90 s, or 90000 ms.
    win::WaitForInputIdle(process, static_cast<uint32_t>(window.SecondsLeft() * 1000));
    win::CloseHandle(process);
}

win::HANDLE OpenProcessHandle(int32_t processId) {
    // The false argument makes the handle not inheritable by child processes.
    return win::OpenProcess(kProcessQueryAccess, false, static_cast<uint32_t>(processId));
}
