// MaxIm DL's camera-control dialog.

#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/ProgramWindows.h"

#include <string>

#include "common/Registry.h"
#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "platform/vb/core/VbMath.h"

using namespace cameralink;

namespace {
// "#32770" is the Windows dialog class, and both the camera-control dialog and each of its tab
// pages are looked up by it, the pages as children of the dialog.
constexpr const char* kDialogClass = "#32770";
constexpr const char* kOldDialogTitle = "MaxIm CCD";
constexpr const char* kNewDialogTitle = "Camera Control";
constexpr const char* kMissingDialog = "Could not find MaxIm CCD Window";
// MaxIm's stored settings below its own key.
constexpr const char* kCurrentVersionKey = "CurrentVersion";
constexpr const char* kFilterValue = "D3130_EXP_FILTER";

// These are the zero-based tab indexes sent as the wParam of TCM_SETCURFOCUS, so kLeavingTab is
// the fifth tab.
enum Tab { kExposeTab = 0, kSettingsTab = 1, kLeavingTab = 4 };

// True only for MaxIm below version 5, so the Settings and leaving tabs are never selected for
// CCDSoft or a newer MaxIm, while the Expose tab is selected for any MaxIm version.
bool MaxImBeforeVersion5() {
    return ActiveCameraProgram() == CameraProgram::MaxIm && GetMaxImVersion() < 5;
}

// The old dialog, reported when it is missing.
win::HWND OldDialog() {
    // Only the "MaxIm CCD" title is searched, so under MaxIm 5 or later, whose dialog is "Camera
    // Control", this reports the dialog missing and gives 0.
    const win::HWND dialog = win::FindWindow(kDialogClass, kOldDialogTitle);
    if (!dialog) ReportMissing(kMissingDialog);
    return dialog;
}

win::HWND TabControlOf(win::HWND dialog) {
    const win::HWND tabs = win::FindWindowEx(dialog, 0, "SysTabControl32", "");
    if (!tabs) ReportMissing("Could not find MaxIm CCD Tab Control");
    return tabs;
}

// Either lookup that fails has already reported before the message is sent.
void SelectTab(int index) {
    const win::HWND tabs = TabControlOf(OldDialog());
    // After a report this goes to no window, which does nothing.
    win::SendMessage(tabs, win::TCM_SETCURFOCUS, static_cast<win::WPARAM>(index), 0);
}

// The edit box of a field, or 0 after the report of the step that failed. withTextBox
// false stops at the label and reports neither a missing label nor a missing box.
win::HWND FindField(const char* page, const QString& label, bool reportLabel = true,
                    bool withTextBox = true) {
    // Each step narrows the search: the dialog, then its page, then the label, then the edit box;
    // the first step that fails returns 0.
    const win::HWND dialog = OldDialog();
    if (!dialog) return 0;
    const win::HWND pageWindow = win::FindWindowEx(dialog, 0, kDialogClass, page);
    if (!pageWindow) {
        // The same text is reported when the Expose page is missing.
        ReportMissing("Could not find MaxIm CCD Settings Tab");  // the same for either page
        return 0;
    }
    const std::string labelText = label.toStdString();
    const win::HWND labelWindow = win::FindWindowEx(pageWindow, 0, "Static", labelText.c_str());
    if (!labelWindow) {
        if (reportLabel) ReportMissing("Could not find MaxIm CCD Label: " + label);
        return 0;
    }
    if (!withTextBox) return labelWindow;
    // Passing the label as the child-after handle starts the search among the siblings that follow
    // the label, so the first empty-titled Edit after it in the window order is taken.
    const win::HWND edit = win::FindWindowEx(pageWindow, labelWindow, "Edit", "");
    if (!edit) ReportMissing("Could not find MaxIm CCD Text Box: " + label);
    return edit;
}

// The field procedures' handler: the report for the message time, then the log.
template <typename R, typename F>
R FieldProcedure(const char* label, R onFailure, F&& body) {
    // Only vb::VbError is caught; the message is stored in strErrorMessage, shown for the
    // configured time, logged, and onFailure is returned. Other exceptions propagate.
    try {
        return body();
    } catch (const vb::VbError& e) {
        strErrorMessage = QString::fromStdString(vb::ErrorReportText(e, label));
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Services().AddToLog(strErrorMessage);
        return onFailure;
    }
}
constexpr const char* kReaderLabel = "frmMain sub GetTextFromMaxImCCDSettingsDialog";
constexpr const char* kWriterLabel = "frmMain sub SetTextToMaxImCCDSettingsDialog";

QString ReadField(const char* page, const QString& label) {
    // A missing field and an empty field both come back as "", so callers cannot tell them apart.
    return FieldProcedure(kReaderLabel, QString(), [&] {
        const win::HWND edit = FindField(page, label);
        return edit ? GetControlText(edit) : QString();
    });
}

void WriteField(const char* page, const QString& label, const QString& value) {
    // The lambda returns 0 only so that FieldProcedure's R can be deduced. A missing box is logged
    // here on top of the report of the step that failed.
    FieldProcedure(kWriterLabel, 0, [&] {
        const win::HWND edit = FindField(page, label);
        if (edit)
            SetWindowText(edit, value);
        else
            Log("SetTextToMaxImCCDSettingsDialog failed");
        return 0;
    });
}
}  // namespace

void SelectMaxImCCDTab0() {
    if (ActiveCameraProgram() == CameraProgram::MaxIm) SelectTab(kExposeTab);
}
void SelectMaxImCCDTab1() {
    if (MaxImBeforeVersion5()) SelectTab(kSettingsTab);
}
void SelectMaxImCCDTab4() {
    if (MaxImBeforeVersion5()) SelectTab(kLeavingTab);
}

void SelectMaxImCCDSettingsDialog() {
    const win::HWND dialog = OldDialog();
    win::BringWindowToTop(dialog);
    const win::HWND tabs = TabControlOf(dialog);
    win::SendMessage(tabs, win::TCM_SETCURFOCUS, kSettingsTab, 0);
    const win::HWND mainWindow = win::GetParent(dialog);
    win::BringWindowToTop(mainWindow);
    win::SendMessage(mainWindow, win::WM_SETFOCUS, 0, 0);
}

QString GetTextFromMaxImCCDSettingsDialog(const QString& label) {
    // Only the reader checks the active program; the setter and the Expose-page functions search
    // the dialog whatever program is active.
    if (ActiveCameraProgram() != CameraProgram::MaxIm) return {};
    return ReadField("Settings", label);
}

void SetTextToMaxImCCDSettingsDialog(const QString& label, const QString& value) {
    WriteField("Settings", label, value);
}

bool MaxImCCDSettingsLabelExists(const QString& label) {
    // With reportLabel and withTextBox false, FindField returns the label window itself, and a
    // missing label is silent, while a missing dialog or page is still reported.
    return FieldProcedure(kReaderLabel, false,
                          [&] { return FindField("Settings", label, false, false) != 0; });
}

QString GetTextFromMaxImCCDExposePage(const QString& label) {
    return ReadField("Expose", label);
}

void SetTextToMaxImCCDExposePage(const QString& label, const QString& value) {
    WriteField("Expose", label, value);
}

QString GetControlText(win::HWND hwnd) {
    // The buffer holds the reported length plus one for the terminator, and WM_GETTEXT's count of
    // copied characters trims it. For example, "Left" gives a length of 4, a buffer of 5 and 4
    // copied, which yields "Left". A negative result is treated as 0.
    const auto length = win::SendMessage(hwnd, win::WM_GETTEXTLENGTH, 0, 0);
    std::string buffer(static_cast<size_t>(std::max<win::LRESULT>(length, 0)) + 1, '\0');
    const auto copied = win::SendMessage(hwnd, win::WM_GETTEXT, buffer.size(),
                                         reinterpret_cast<win::LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(std::max<win::LRESULT>(copied, 0)));
    return QString::fromStdString(buffer);
}

void SetWindowText(win::HWND hwnd, const QString& text) {
    const std::string bytes = text.toStdString();
    if (win::SendMessage(hwnd, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>(bytes.c_str())) ==
        0)
        Log("Sub SetWindowText is unable to set the text");
}

bool MaxImCameraIsConnected() {
    try {
        // A program object of its own: the program-wide one may not exist yet.
        auto application =
            vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
        const std::string version = application->Version();
        // The major version is read from the text before the first '.', or from the whole string
        // when there is no '.'. For example, "5.23" gives 5 and the "Camera Control" title, and
        // "4.61" gives 4 and "MaxIm CCD". A major below 4 leaves no title, so the dialog is
        // reported missing.
        const int major = static_cast<int>(vb::Val(version.substr(0, version.find('.'))));
        // Version 4 has the old dialog; later versions keep the one of version 5.
        const char* title = major == 4 ? kOldDialogTitle : major >= 5 ? kNewDialogTitle : nullptr;
        const win::HWND dialog =
            title ? FindProgramDialog(title, camera::kMaxImApplicationProgId) : 0;
        if (!dialog) {
            ReportMissing(kMissingDialog);
            return false;
        }
        const win::HWND page = win::FindWindowEx(dialog, 0, kDialogClass, "Setup");
        if (!page) {
            ReportMissing("Could not find MaxIm CCD Setup Tab");
            return false;
        }
        const win::HWND button = win::FindWindowEx(page, 0, "Button", "&Connect");
        // A missing Connect button reads as not connected and, unlike the dialog and page, is not
        // reported.
        if (!button) return false;
        return (win::SendMessage(button, win::BM_GETSTATE, 0, 0) & win::BST_CHECKED) != 0;
    } catch (const vb::VbError& e) {
        strErrorMessage = QString::fromStdString(
            vb::DeviceErrorReportText(e, "modUtility Function MaxImCameraIsConnected"));
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Services().AddToLog(strErrorMessage);
        return false;
    }
}

bool MaxImInspectWindowIsVisible() {
    // Any other program or version answers false without looking at windows.
    if (!MaxImBeforeVersion5()) return false;
    const win::HWND dialog = OldDialog();
    const win::HWND page = win::FindWindowEx(dialog, 0, kDialogClass, "Inspect");
    if (!page) ReportMissing("Could not find MaxIm CCD Inspect Tab");
    return win::IsWindowVisible(page);
}

int16_t GetMaxImFilter() {
    try {
        // The fallback sits in the handler, outside any try, so its own errors reach the caller.
        // The tab switches come first so the registry value is current; Tab4 only acts for MaxIm
        // before 5.
        return camFilter();
    } catch (const vb::VbError&) {
        // MaxIm keeps its dialog's filter in its registry key, brought up to date as the
        // dialog changes pages.
        SelectMaxImCCDTab0();
        SelectMaxImCCDTab4();
        return vb::CIntText(GetRegSetting(kCurrentVersionKey, kFilterValue, "").toStdString());
    }
}
