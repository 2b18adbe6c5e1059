#include "app/StartUp.h"

#include <functional>

#include "app/frmLog.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modNightVision.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbMath.h"

bool boolFirstRun = false;
std::function<void()> RegisterKestravaHubs;
std::function<void()> StartUpLoadEnded;

namespace {
bool startUpLoadRuns = false;
}

bool StartUpLoadRuns() {
    return startUpLoadRuns;
}

StartUpLoad::StartUpLoad() {
    startUpLoadRuns = true;
}

StartUpLoad::~StartUpLoad() {
    startUpLoadRuns = false;
    if (StartUpLoadEnded) StartUpLoadEnded();
}

QString KestravaVersion() {
    return QStringLiteral(KESTRAVA_VERSION);
}

namespace {
constexpr const char* kProgramDriverDescription = "Kestrava Focuser Hub";
// How long a start-up error is shown when no System file gives the message time yet.
constexpr double kLoadErrorSeconds = 5;
// Where the log window shows the fatal notice, twips.
constexpr double kFatalLogHeight = 3000, kFatalLogWidth = 5000, kFatalLogTop = 2000;

// The load reports an error and goes on with its next step.
void ReportLoadError(const vb::VbError& e) {
    Services().ShowPopupMessage(
        QString::fromStdString(vb::ErrorReportText(e, "frmMain sub Form_Load")), kLoadErrorSeconds);
}

QString Setting(const char* name, const QString& fallback) {
    return ToPosixPath(GetProfileValue(name, fallback));
}

void ShowFatalNotice() {
    auto& log = vb::Form<frmLog>();
    log.Show();
    PauseWithDoEvents();
    log.Move(log.Left(), kFatalLogTop, kFatalLogWidth, kFatalLogHeight);
    log.SetVisible(true);
    log.txtLog->SetText(AscomPlatformMissingText());
}

// The data folder: the stored one when this is not the first start and it is writable,
// else the documents folder's "Kestrava" with its default folders.
void SettleDataFolder() {
    const QString stored = Setting("System Path", "");
    if (!boolFirstRun && !stored.isEmpty() && FolderIsWritable(stored)) {
        strDataFolder = stored;
    } else {
        strDataFolder = JoinPath(GetDocumentsFolder(), kDataFolderName);
        SetDataFolder(strDataFolder);
    }
    if (GetProfileValue("WindowsUserProfile", "").isEmpty()) {
        const QString base = JoinPath(GetDocumentsFolder(), kDataFolderName);
        SetDefaultDataPaths(base);
        SaveProfileValue("WindowsUserProfile", base);
    }
}
}  // namespace

QString AscomPlatformMissingText() {
    return QString(
               "Fatal error - ASCOM Platform is NOT installed!!\r\nKestrava Requires the ASCOM "
               "Platform\r\n\r\n"
               "Please download from:\r\n") +
           kAscomDownloadAddress + "\r\n";
}

bool LoadSettingsFoldersAndLog(const QString& version) {
    lngMainUnloadMode = kMainRunsNormally;
    strDecimalSeparator = GetDecimalSeparator();
    // The night palette first: the colours restored later are those in force now.
    boolNightVision = false;
    InitNightColorTable();
    SaveSystemColors();

    // Profile store and utility object.
    if (!AscomPlatformIsInstalled()) {
        ShowFatalNotice();
        return false;
    }
    try {
        objProfile = vb::CreateObject<ascom::IProfile>(ascom::kProfileProgId);
        objProfile->SetDeviceType("Focuser");
        boolFirstRun = !objProfile->IsRegistered(kProgramDriverId);
        objProfile->Register(kProgramDriverId, kProgramDriverDescription);
    } catch (const vb::VbError& e) {
        ReportLoadError(e);
    }
    if (RegisterKestravaHubs) RegisterKestravaHubs();
    try {
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    } catch (const vb::VbError& e) {
        ReportLoadError(e);
    }

    // Pop-up messages are on unless the setting says 0.
    boolPopupMsgEnable = vb::Val(GetProfileValue("PopupMsgEnable", "1").toStdString()) != 0;

    // Folders, the log file and its first entry.
    SettleDataFolder();
    SetImagePath(Setting("ImagePath", JoinPath(strDataFolder, kImagesFolder)));
    OpenLogFile(Setting("LogPath", JoinPath(strDataFolder, kLogFilesFolder)));
    PauseWithDoEvents();
    AddToLog("Kestrava Version " + version);
    return true;
}

void LoadStartupSystem() {
    try {
        WriteDefaultSystemTemplate(JoinPath(strDataFolder, ""), kDefaultSystemFileName);
        LoadSystem(strSystemPath, strSystemFileName);
    } catch (const vb::VbError& e) {
        ReportLoadError(e);
    }
    try {
        GetSystemData(strSystemPath, strSystemFileName);
    } catch (const vb::VbError& e) {
        ReportLoadError(e);
    }
}

void FinishSettingsFoldersAndLog() {
    LoadLogPath();
    LoadImagePath();
    PurgeOldLogsWhenAsked();
}

void PurgeOldLogsWhenAsked() {
    try {
        if (vb::Val(GetProfileValue("AutoDeleteLogs", "0").toStdString()) == 1)
            PurgeOldLogs(strLogPath);
    } catch (const vb::VbError& e) {
        // Skipped, as every late step of the load, but not without a trace.
        AddToLog(QString::fromStdString(vb::ErrorReportText(e, "StartUp PurgeOldLogs")));
    }
}
