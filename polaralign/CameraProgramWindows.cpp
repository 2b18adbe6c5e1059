/*
 * Finds camera programs' windows and checks file versions for the launch code and the shared
 * camera code. FindCCDSoftWindow leaves its result in global thread, process and window fields.
 * OpenProgramAndWait polls that function and then uses the process field to wait for the new
 * program to go idle. MaxIm DL's camera dialog is looked up by a title chosen from its version,
 * and the state of its Setup tab's Connect button tells whether the camera is connected.
 */
#include "polaralign/CameraProgramWindows.h"

#include <cmath>

#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareChoice.h"
#include "devices/camera/ProgramWindows.h"
#include "platform/camera/MaxIm.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/FileVersion.h"
#include "platform/win/Processes.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmPopupMsg.h"

namespace brindlecourt {

namespace {
constexpr const char* kDialogClass = "#32770";
constexpr const char* kOldCameraDialog = "MaxIm CCD";
constexpr const char* kNewCameraDialog = "Camera Control";
constexpr const char* kMissingCameraDialog = "Could not find MaxIm CCD Window";
// The largest version part taken as it is: every whole number up to it is exact in a double.
constexpr double kMaxVersionPart = 9007199254740992.0;
constexpr double kMissingWindowSeconds = 5;

QString TitleOf(win::HWND hwnd) {
    if (win::GetWindowTextLength(hwnd) == 0) return {};
    return QString::fromStdString(win::GetWindowText(hwnd));
}

void LogAndShow(const QString& text) {
    AddToLog(text);
    ShowPopupMessage(text, kMissingWindowSeconds);
}
}  // namespace

int32_t FindCCDSoftWindow() {
    // A window found by an earlier search may be gone: nothing of it is kept.
    lngCCDSoftThreadID = 0;
    lngCCDSoftProcessID = 0;
    lngCCDSoftWindow = 0;
    // A title matches when it holds "CCDSoft" and also holds "Image" or is exactly 8 characters
    // long. After an "Image" title the callback returns false, ending the search; after an
    // 8-character title it returns true, so a later match overwrites the fields.
    win::EnumWindows([](win::HWND hwnd) {
        const QString title = TitleOf(hwnd);
        if (!title.contains("CCDSoft", Qt::CaseSensitive)) return true;
        const bool imager = title.contains("Image", Qt::CaseSensitive);
        if (!imager && title.size() != 8) return true;
        uint32_t processId = 0;
        lngCCDSoftThreadID = static_cast<int32_t>(win::GetWindowThreadProcessId(hwnd, &processId));
        lngCCDSoftProcessID = static_cast<int32_t>(processId);
        lngCCDSoftWindow = hwnd;
        return !imager;
    });
    // 0 means no window matched, which callers test for.
    return lngCCDSoftThreadID;
}

namespace {
// MaxIm DL's camera dialog, told apart from CCDSoft's dialog of the same title by the
// program that owns it.
win::HWND MaxImCameraDialog() {
    // Version 5 and above use the newer title; a version that cannot be read counts as 0 and so
    // looks for the older one.
    const char* title = GetMaxImVersion() >= 5 ? kNewCameraDialog : kOldCameraDialog;
    return ::FindProgramDialog(title, camera::kMaxImApplicationProgId);
}
}  // namespace

win::HWND GetMaxImMainWindow() {
    const win::HWND dialog = MaxImCameraDialog();
    if (!dialog) {
        AddToLog(kMissingCameraDialog);
        return 0;
    }
    const win::HWND mainWindow = win::GetParent(dialog);
    if (!mainWindow) AddToLog("Could not find MaxIm Main Window");
    return mainWindow;
}

float GetMaxImVersion() {
    try {
        auto application =
            vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
        // The version text is read as a number and narrowed to single precision; any VbError on
        // the way gives 0.
        return vb::CSng(vb::CDblText(application->Version()));
    } catch (const vb::VbError&) {
        return 0;
    }
}

bool MaxImCameraIsConnected() {
    const win::HWND dialog = MaxImCameraDialog();
    if (!dialog) {
        LogAndShow(kMissingCameraDialog);
        return false;
    }
    const win::HWND page = win::FindWindowEx(dialog, 0, kDialogClass, "Setup");
    if (!page) {
        LogAndShow("Could not find MaxIm CCD Setup Tab");
        return false;
    }
    const win::HWND button = win::FindWindowEx(page, 0, "Button", "&Connect");
    if (!button) return false;
    // Only the lowest bit of the Connect button's state is tested; a missing button returns false
    // without a report.
    return (win::SendMessage(button, win::BM_GETSTATE, 0, 0) & 1) != 0;
}

bool FileVersionIsRecent(const QString& fileName, const QString& minVersion, QString& version) {
    // With version checks set to "0", every file passes.
    if (GetRegSetting(keys::ImagingSWVersionCheck) == "0") {
        version = "Unknown";
        return true;
    }
    if (win::GetFileVersionInfoSize(fileName.toStdString()) == 0) {
        AddToLog("** Function FileVersionIsRecent error: Not a 32-bit executable! **");
        return false;
    }
    version = GetFileVersionStrings(fileName).productVersion;
    if (version.contains(',')) {
        // The comma form's last part is the build number, which the test leaves out.
        QStringList parts = version.split(',');
        parts.removeLast();
        version = parts.join('.');
    }
    QStringList wanted, have;
    GetVersionPart(minVersion, wanted);
    GetVersionPart(version, have);
    // A version of one part has no separator to split at.
    if (have.isEmpty()) have << version;
    if (wanted.isEmpty()) wanted << minVersion;
    // A part that is missing, or not a number, counts as 0; so does one too large for a
    // version number, which is logged. Parts are compared as read, never cast.
    auto part = [](const QStringList& parts, int i) {
        if (i >= parts.size()) return 0.0;
        const double v = vb::Val(parts[i].toStdString());
        if (std::isfinite(v) && std::abs(v) <= kMaxVersionPart) return v;
        AddToLog("Function FileVersionIsRecent: version part \"" + parts[i].trimmed() +
                 "\" is too large; counted as 0");
        return 0.0;
    };
    // Compares the first three parts as numbers. For example, "5.00.80" against "5.00.73" ties on
    // 5 and 0, then 80 > 73 gives true; equal versions also pass.
    for (int i = 0; i < 3; ++i) {
        if (part(have, i) > part(wanted, i)) return true;
        if (part(have, i) < part(wanted, i)) return false;
    }
    return true;
}

void OpenProgramAndWait(const QString& filePath) {
    // With no slash or backslash, cut is -1, so folder is empty and the whole path is the file
    // name.
    const int cut = std::max(filePath.lastIndexOf('\\'), filePath.lastIndexOf('/'));
    const QString folder = filePath.left(cut + 1);
    const QString fileName = filePath.mid(cut + 1);
    const win::StartResult started =
        win::StartProgram(filePath.toStdString(), {}, folder.toStdString(), win::SW_SHOWNORMAL);
    if (started.processId == 0) {
        AddToLog("Unable to open " + fileName + " because of error " +
                 QString::fromStdString(vb::Format(static_cast<double>(started.error), "0")));
        return;
    }
    double waited = 0;
    // Polls once a second for up to kProgramOpenSeconds, stopping early when the program is
    // closing.
    while (FindCCDSoftWindow() == 0) {
        if (waited >= kProgramOpenSeconds || boolAppClosing) {
            AddToLog("Unable to open " + fileName);
            return;
        }
        Wait(1);
        waited += 1;
    }
    const win::HANDLE process = OpenProcessHandle(lngCCDSoftProcessID);
    // The idle wait gets only what remains of the same allowance, never below zero. For example,
    // with a limit of 30 and 12 seconds already spent, it waits up to 18000 ms.
    const double left = std::max(0.0, kProgramOpenSeconds - waited);
    const uint32_t idle = win::WaitForInputIdle(process, static_cast<uint32_t>(left * 1000));
    win::CloseHandle(process);
    if (idle != 0) AddToLog("Unable to open " + fileName);
}

int16_t SettingToCheckValue(std::optional<bool> value) {
    // An absent setting counts as unchecked.
    return value.value_or(false) ? 1 : 0;
}

void InstallBrindlecourtWindowFinders(bool install) {
    if (!install) {
        InstallCameraWindowFinders({});
        return;
    }
    InstallCameraWindowFinders({[] { return FindCCDSoftWindow(); },
                                [] { return MaxImCameraIsConnected(); },
                                [] { return GetMaxImMainWindow(); }});
}

}  // namespace brindlecourt
