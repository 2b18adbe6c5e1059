#include "automation/FocusControlResults.h"

#include <QFile>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/StartUp.h"
#include "app/frmMain.h"
#include "app/frmMoveFocuser.h"
#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "automation/AutomationErrors.h"
#include "automation/AutomationServer.h"
#include "automation/FocusControlOperations.h"
#include "automation/FocusControlSettings.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "focus/FocusState.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"
#include "telescope/AcquireStarEntry.h"

namespace automation {

namespace {

bool Stopped() {
    return Services().StopRequested();
}

// The star's centre is stored only on the chip; with no camera program the chip has no size.
void SetCentre(float& centre, double value, bool x, const char* member) {
    int32_t size = 0;
    try {
        size = x ? CameraXSize() : CameraYSize();
    } catch (const vb::VbError&) {
        size = 0;
    }
    if (value >= 0 && value < size)
        centre = static_cast<float>(value);
    else
        LogIgnored(member, QString::number(value));
}

void ClosePopup() {
    if (IsFormLoaded("frmPopupMsg")) vb::Forms::Find("frmPopupMsg")->Unload();
}

bool AcquireStarBusy() {
    return StartIsRefused() || acquirestar::AcquireStarRunning();
}

void RefuseAcquireWhenBusy() {
    if (!AcquireStarBusy()) return;
    ClosePopup();
    RaiseAutomationError(kErrBusy);
}

// The start watchdog of AcquireStarAsync on the program's clock (the telescope window's own
// runs only while that window polls). Whichever fires first clears the token; the other then
// finds it clear and does nothing.
int acquireWatchdog = 0;
void ArmAcquireStarWatchdog() {
    vb::Clock& clock = vb::Clock::Instance();
    if (acquireWatchdog) clock.Cancel(acquireWatchdog);
    acquireWatchdog = clock.CallAfter(kAcquireStarStartSeconds * 1000, [] {
        acquireWatchdog = 0;
        if (!boolAcquireStarAsyncIsStartingToken) return;
        boolAcquireStarAsyncIsStartingToken = false;
        boolInternalError = true;
        Services().AddToLog("AcquireStarAsync failed to get Posted Start Message");
    });
}

// Whether the last move through the jog window ended at its target.
bool lastMoveReachedTarget = true;

// The focuser's position for a client; the Optec TCF's read is bracketed.
int32_t ClientPosition() {
    return WithTcfCompensationOff(strFocuserProgID == kOptecTcfProgId,
                                  [] { return ReadFocuserPosition(); });
}

// What the jog window's Move To does with a typed position; the move runs inside the call.
// Whether the focuser stands at the position afterwards: a move that failed, was stopped,
// had no focuser or was taken elsewhere did not reach it.
bool MoveThroughJogWindow(int32_t position) {
    lastMoveReachedTarget = false;
    frmMoveFocuser& jog = vb::Form<frmMoveFocuser>();
    jog.Show();
    jog.txtNewPosition->SetText(QString::number(position));
    jog.cmdMoveTo->SetValue(true);
    if (boolOperationFailed || !boolFocuserConnected) return false;
    try {
        lastMoveReachedTarget = ClientPosition() == position;
    } catch (const vb::VbError&) {
        lastMoveReachedTarget = false;  // reported by the read
    }
    return lastMoveReachedTarget;
}

// A client's move while an operation or another move drives the focuser, or an asynchronous
// start waits to begin: it would take their focuser.
bool MoveIsRefused() {
    return FocuserIsInUse() || boolFocuserMovePending;
}

// A path from a client names its place from the root: the program's working folder is not the
// client's (it is the root for a program the bus started), so a relative path names nothing.
bool IsWholePath(const QString& posixPath) {
    return posixPath.startsWith('/');
}

// Stores a folder from a client: used when writable or creatable, else only logged.
bool UsableFolder(const QString& folder) {
    if (IsWholePath(folder) && (FolderIsWritable(folder) || CreateFolderPath(folder))) return true;
    Services().AddToLog("Could not create new directory");
    return false;
}

// True when some line of the file begins with "[Config]"; the file is read up to that line.
bool HoldsConfigSection(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    while (!file.atEnd())
        if (file.readLine().startsWith("[Config]")) return true;
    return false;
}

}  // namespace

void LogIgnored(const char* member, const QString& value) {
    Services().AddToLog(QString("FocusControl.") + member + ": value " + value + " ignored");
}

namespace focuscontrol {

int16_t SingleExposeFrameWidth() {
    const std::string text = vb::Form<frmMain>().txtSubFrameWidth->Text().toStdString();
    return vb::CInt(vb::CDblText(text));
}

void SetSingleExposeFrameWidth(int16_t width) {
    if (width < 1) {
        LogIgnored("SingleExposeFrameWidth", QString::number(width));
        return;
    }
    vb::Form<frmMain>().txtSubFrameWidth->SetText(QString::number(width));
}

int32_t Position() {
    // A position that cannot be read is the read's error, never 0.
    return ClientPosition();
}

double StarXCenter() {
    return sngStarXCenter;
}
void SetStarXCenter(double x) {
    SetCentre(sngStarXCenter, x, true, "StarXCenter");
}
double StarYCenter() {
    return sngStarYCenter;
}
void SetStarYCenter(double y) {
    SetCentre(sngStarYCenter, y, false, "StarYCenter");
}

double HalfFluxDiameter() {
    return boolSimulationMode ? 2 * static_cast<double>(sngHFR) : sngMeasuredHFD;
}

int32_t TotalFlux() {
    return lngMeasuredTotalFlux;
}

QString SystemFileName() {
    QString path, name;
    LoadSystem(path, name);
    return JoinPath(path, name);
}

void SetSystemFileName(const QString& fullPath) {
    const QString path = ToPosixPath(fullPath);
    if (!IsWholePath(path)) RaiseAutomationError(kErrSystemFileNotFound);
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path.toStdString(), error);
    if (error || !fs::exists(status) || fs::is_directory(status))
        RaiseAutomationError(kErrSystemFileNotFound);
    // A device or a pipe would never end, and a System file is small.
    const auto size = fs::is_regular_file(status) ? fs::file_size(path.toStdString(), error) : 0;
    if (!fs::is_regular_file(status) || error || size > uintmax_t(kMaxClientSystemFileBytes))
        RaiseAutomationError(kErrInvalidSystemFile);
    if (!HoldsConfigSection(path)) RaiseAutomationError(kErrInvalidSystemFile);
    const int cut = path.lastIndexOf('/') + 1;
    const QString folder = path.left(cut);
    const QString name = path.mid(cut);
    GetSystemData(folder, name);
    Services().SaveProfileValue("System Path", folder);
    Services().SaveProfileValue("System Name", name);
    strSystemName = GetBaseFileName(name);
    vb::Form<frmMain>().txtSystemName->SetText(strSystemName);
}

QString SavedLogPath() {
    return strLogPath;
}

void SetSavedLogPath(const QString& value) {
    const QString folder = ToPosixPath(value);
    if (!UsableFolder(folder)) return;
    SaveProgramSetting("LogPath", folder);
    if (folder != strLogPath)
        OpenLogFile(
            Services().GetProfileValue("LogPath", JoinPath(strDataFolder, kLogFilesFolder)));
    strLogPath = folder;
}

QString SavedImagePath() {
    return strImagePath;
}

void SetSavedImagePath(const QString& value) {
    const QString folder = ToPosixPath(value);
    if (!UsableFolder(folder)) return;
    SaveProgramSetting("ImagePath", folder);
    SetImagePath(Services().GetProfileValue("ImagePath", JoinPath(strDataFolder, kImagesFolder)));
    strImagePath = folder;
}

bool AcquireStar() {
    RefuseAcquireWhenBusy();
    const StartBeingMade start;
    boolCannotMeasureHFD = boolInternalError = false;
    Services().SetStopRequested(false);
    boolTargetStarFound = false;
    boolStartedByClient = true;
    InitAcpLogging();
    acquirestar::StartAcquireStar();
    ClosePopup();
    PauseWithDoEvents();
    EndAcpEcho();
    if (Stopped()) RaiseAutomationError(kErrOperationStopped);
    if (boolCannotMeasureHFD) RaiseAutomationError(kErrCannotMeasureHFD);
    if (boolInternalError || !boolTargetStarFound) RaiseAutomationError(kErrInternalError);
    return true;
}

bool AcquireStarAsync() {
    RefuseAcquireWhenBusy();
    const StartBeingMade start;
    InitAcpLogging();
    boolCannotMeasureHFD = boolInternalError = false;
    Services().SetStopRequested(false);
    boolTargetStarFound = false;
    boolAcquireStarAsyncIsStartingToken = true;
    ArmAcquireStarWatchdog();
    ClickEventsButton("Acquire Star");
    boolStartedByClient = true;
    return true;
}

int16_t AcquireStarAsyncStatus() {
    vb::DoEvents();
    if (boolAcquireStarAsyncIsStartingToken || acquirestar::AcquireStarRunning()) return -1;
    // A sequence that ended without a target failed, as the synchronous member reports it.
    if (Stopped() || boolInternalError || !boolTargetStarFound) return 0;
    EndAcpEcho();
    return 1;
}

void Move(int32_t position) {
    // Move reports nothing: a move refused shows in the position and the log.
    if (MoveIsRefused()) {
        lastMoveReachedTarget = false;
        Services().AddToLog("FocusControl.Move to " + QString::number(position) +
                            " not made: the focuser is in use");
        return;
    }
    boolStartedByClient = true;
    Services().SetStopRequested(false);
    MoveThroughJogWindow(position);
}

bool MoveAsyc(int32_t position) {
    if (MoveIsRefused()) RaiseAutomationError(kErrBusy);
    Services().SetStopRequested(false);
    boolStartedByClient = true;
    const bool reached = MoveThroughJogWindow(position);
    if (Stopped()) RaiseAutomationError(kErrOperationStopped);
    return reached;
}

int16_t MoveAsycStatus() {
    vb::DoEvents();
    if (ButtonIsBusy("frmMoveFocuser", "cmdMoveTo")) return -1;
    return Stopped() || !lastMoveReachedTarget ? 0 : 1;
}

bool AutoConnectTelescope() {
    return vb::CBoolText(Services().GetProfileValue("LoadTelescopeAtStart", "False").toStdString());
}

void SetAutoConnectTelescope(bool connect) {
    SaveProgramSetting("LoadTelescopeAtStart", connect ? "True" : "False");
}

QString Version() {
    const QStringList parts = KestravaVersion().split('.');
    QStringList out;
    for (int i = 0; i < 3; ++i) out << QString::number(parts.value(i).toInt());
    return out.join('.');
}

}  // namespace focuscontrol

void InstallFocusControlResults() {
    namespace fc = focuscontrol;
    auto get = [](const char* member, auto fn) {
        InstallMemberBody("FocusControl", member, [fn](MemberCall&) { return QVariant(fn()); });
    };
    auto put = [](const char* member, auto fn) {
        InstallMemberBody("FocusControl", member, [fn](MemberCall& call) {
            fn(call.arguments.value(0));
            return QVariant();
        });
    };
    get("get_SingleExposeFrameWidth", [] { return int(fc::SingleExposeFrameWidth()); });
    put("put_SingleExposeFrameWidth",
        [](const QVariant& v) { fc::SetSingleExposeFrameWidth(static_cast<int16_t>(v.toInt())); });
    get("get_Position", fc::Position);
    get("get_StarXCenter", fc::StarXCenter);
    put("put_StarXCenter", [](const QVariant& v) { fc::SetStarXCenter(v.toDouble()); });
    get("get_StarYCenter", fc::StarYCenter);
    put("put_StarYCenter", [](const QVariant& v) { fc::SetStarYCenter(v.toDouble()); });
    get("get_HalfFluxDiameter", fc::HalfFluxDiameter);
    get("get_TotalFlux", fc::TotalFlux);
    get("get_SystemFileName", fc::SystemFileName);
    put("put_SystemFileName", [](const QVariant& v) { fc::SetSystemFileName(v.toString()); });
    get("get_SavedLogPath", fc::SavedLogPath);
    put("put_SavedLogPath", [](const QVariant& v) { fc::SetSavedLogPath(v.toString()); });
    get("get_SavedImagePath", fc::SavedImagePath);
    put("put_SavedImagePath", [](const QVariant& v) { fc::SetSavedImagePath(v.toString()); });
    get("AcquireStar", fc::AcquireStar);
    get("AcquireStarAsync", fc::AcquireStarAsync);
    get("get_AcquireStarAsyncStatus", [] { return int(fc::AcquireStarAsyncStatus()); });
    put("Move", [](const QVariant& v) { fc::Move(v.toInt()); });
    InstallMemberBody("FocusControl", "MoveAsyc", [](MemberCall& call) {
        return QVariant(fc::MoveAsyc(call.arguments.value(0).toInt()));
    });
    get("get_MoveAsycStatus", [] { return int(fc::MoveAsycStatus()); });
    get("get_AutoConnectTelescope", fc::AutoConnectTelescope);
    put("put_AutoConnectTelescope",
        [](const QVariant& v) { fc::SetAutoConnectTelescope(v.toBool()); });
    get("get_Version", fc::Version);
}

}  // namespace automation
