// The end of the program: the main window's close request and unload, the orderly
// shut-down, the unloading of every window and the release of the program-wide objects.

#include <functional>

#include "app/frmMain.h"
#include "app/modGlobal.h"
#include "app/modNightVisionWindows.h"
#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "app/modWindowArrangement.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modLog.h"
#include "common/modNightVision.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/Controls.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

bool boolWaitingTillAllStopped = false;

namespace {
// How long "Cannot close Kestrava" stays up, seconds.
constexpr double kCannotCloseSeconds = 10;

// The windows unloaded first, in this order; then every window still loaded.
const char* const kUnloadOrder[] = {"frmMoveFocuser",
                                    "frmMissingCameraAlert",
                                    "frmMissingFocuserAlert",
                                    "frmClientUsingKestravaAlert",
                                    "frmMissingSlopesAlert",
                                    "frmSetPaths",
                                    "frmSelectCCSoftware",
                                    "frmFocusHistogram",
                                    "frmFocuser",
                                    "frmAcquireStarSetup",
                                    "frmFocusPlot",
                                    "frmMini",
                                    "frmAbout",
                                    "frmMonitorFocusWizard",
                                    "frmDirPick",
                                    "frmNotepad",
                                    "frmEvents",
                                    "frmFirstLight",
                                    "frmVCurveWizard",
                                    "frmTempCompWizard",
                                    "frmOptions_LogImage",
                                    "frmProfile",
                                    "frmTelescope",
                                    "frmTempLog",
                                    "frmUserInput",
                                    "frmVCurve",
                                    "frmLog",
                                    "frmPopupMsg"};

// The timers stopped before the windows go, by window.
const std::pair<const char*, const char*> kTimers[] = {
    {"frmEvents", "tmrWaitTillStopped"},
    {"frmMain", "tmrMainTimer"},
    {"frmMain", "tmrFocusAsyncIsStartingToken"},
    {"frmMain", "tmrFocusAtStarCenterAsyncIsStartingToken"},
    {"frmClientUsingKestravaAlert", "tmrCloseWindow"},
    {"frmTelescope", "Timer1"},
    {"frmTelescope", "timerAcquireStarAsyncIsStartingToken"},
    {"frmPopupMsg", "Timer1"},
    {"frmTempLog", "tmrAlarm"}};

bool boolUnloadingForms = false;

// One step of the shut-down: an error is logged and the shut-down goes on.
void Step(const char* what, const std::function<void()>& step) {
    try {
        step();
    } catch (const vb::VbError& e) {
        Services().AddToLog(QString("Shut-down: ") + what + ": " +
                            QString::fromStdString(e.Description()));
    }
}

bool IsRoboFocusControlProgram() {
    return strFocuserProgID == "RoboFocus.Focuser" ||
           strFocuserProgID == "RoboFocusServer.Focuser" ||
           strFocuserProgID == "RoboFocusDummy.Focuser";
}

bool DisableWindowArrangementAtStart() {
    try {
        return vb::CBoolText(
            Services().GetProfileValue("DisableWindowArrangementAtStart", "False").toStdString());
    } catch (const vb::VbError&) {
        return false;
    }
}
}  // namespace

void frmMain::RefuseCloseWhileRunning() {
    // A shut-down already waits for the operation to stop and then ends the program: a second
    // request (the last client's loss and then the unused program's end, a second close) adds
    // nothing to it. One stop suffices.
    if (boolWaitingTillAllStopped) return;
    Services().ShowPopupMessage(
        "Cannot close Kestrava" + QString(vb::kCrLf) + "Command is still running",
        kCannotCloseSeconds);
    // The close is refused: the program runs on, and so does its log.
    lngMainUnloadMode = kMainRunsNormally;
    Services().AddToLog("Stopping operation because Kestrava is being terminated");
    RequestStop();
    ClickEventsButton("Wait Till All Stopped");
}

void frmMain::Form_QueryUnload(int& cancel, int unloadMode) {
    if (boolWaitingTillAllStopped) {
        cancel = 1;
        return;
    }
    lngMainUnloadMode = unloadMode;
    if (unloadMode == vb::vbFormControlMenu && ClientIsUsingKestrava()) {
        cancel = 1;
        lngMainUnloadMode = kMainRunsNormally;
        return;
    }
    if (IsActionInProgress()) {
        cancel = 1;
        RefuseCloseWhileRunning();
    }
}

void frmMain::Form_Unload(int& cancel) {
    (void)cancel;
    if (boolNightVision) NightVisionOff();
    tmrFocuserConnect->SetEnabled(false);
    UnloadKestrava();
}

bool frmMain::ClientIsUsingKestrava() {
    return ClientIsUsingKestravaBody ? ClientIsUsingKestravaBody() : false;
}

void frmMain::UnloadKestrava() {
    if (boolUnloading) return;
    // A running operation winds down first: its handler must not lose its windows.
    if (IsActionInProgress()) {
        RefuseCloseWhileRunning();
        return;
    }
    boolUnloading = true;
    RequestStop();
    vb::DoEvents();
    Step("saving the window arrangement", [] { SaveMyWindowArrangement(); });
    Step("restoring the outside windows", [] {
        if (!DisableWindowArrangementAtStart()) RestoreLaunchingWindowArrangement();
    });
    Step("saving the System", [this] {
        if (boolSystemChanged) SaveSystemData(strSystemPath, strSystemFileName);
    });
    Step("saving the RoboFocus settings", [this] {
        if (IsRoboFocusControlProgram() && !UsesMaxImRoboFocusDriver() && SaveRoboFocusSettings)
            SaveRoboFocusSettings();
    });
    Step("restoring the camera settings", [] { RestoreImagingSoftwareSettings(); });
    Step("leaving the camera program running", [] { camDisableAutoShutdown(true); });
    Step("unloading the windows", [] { UnloadAllForms(); });
    Step("releasing the objects", [] { ReleaseGlobalObjects(); });
    Step("unloading the main window", [this] {
        if (IsLoaded()) Unload(vb::vbFormCode);
    });
    boolUnloading = false;
    EndProgram();
}

void UnloadAllForms() {
    if (boolUnloadingForms) return;
    boolUnloadingForms = true;
    // The focus monitor's system timer goes first: the window tells its identifier.
    if (vb::VbForm* monitor = vb::Forms::Find("frmMonitorFocusWizard");
        monitor && monitor->IsLoaded())
        KillWindowTimer(static_cast<uintptr_t>(monitor->property("TimerID").toULongLong()));
    for (const auto& [form, timer] : kTimers)
        if (auto* t = vb::FindControl<vb::VbTimer>(vb::Forms::Find(form), timer);
            t && IsFormLoaded(form))
            t->SetEnabled(false);
    for (const char* name : kUnloadOrder)
        if (vb::VbForm* f = vb::Forms::Find(name); f && f->IsLoaded()) f->Unload(vb::vbFormCode);
    for (vb::VbForm* f : vb::Forms::Loaded()) f->Unload(vb::vbFormCode);
    boolUnloadingForms = false;
}

void ReleaseGlobalObjects() {
    if (const auto& release = vb::Form<frmMain>().ReleaseDeviceObjects) release();
    objAscomUtil.reset();
    objMaxImCamera.reset();
    objAcpUtil.reset();
    objMaxImDocument.reset();
    objProfile.reset();
    objMaxImCameraDocument.reset();
    objMaxImApplication.reset();
    objCCDSoftCamera.reset();
    objCCDSoftImage.reset();
}
