// MaxIm DL's camera-control dialog.

#include "devices/camera/MaxImCCDDialog.h"

#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/Desktop.h"

using namespace cameralink;

namespace {
constexpr const char* kDialogClass = "#32770";
constexpr const char* kOldDialogTitle = "MaxIm CCD";
constexpr const char* kNewDialogTitle = "Camera Control";
}  // namespace

bool MaxImCameraIsConnected() {
    try {
        // A program object of its own: the program-wide one may not exist yet.
        auto application =
            vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
        const std::string version = application->Version();
        const int major = static_cast<int>(vb::Val(version.substr(0, version.find('.'))));
        // Version 4 has the old dialog; later versions keep the one of version 5.
        const char* title = major == 4 ? kOldDialogTitle : major >= 5 ? kNewDialogTitle : nullptr;
        const win::HWND dialog = title ? win::FindWindow(kDialogClass, title) : 0;
        if (!dialog) {
            ReportMissing("Could not find MaxIm CCD Window");
            return false;
        }
        const win::HWND page = win::FindWindowEx(dialog, 0, kDialogClass, "Setup");
        if (!page) {
            ReportMissing("Could not find MaxIm CCD Setup Tab");
            return false;
        }
        const win::HWND button = win::FindWindowEx(page, 0, "Button", "&Connect");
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
