/*
 * Implements the shared code's services by forwarding to Brindlecourt's own log, pop-up, main
 * settings, stop flag and event pump. InstallBrindlecourtServices wires up one static services
 * object, the root key opener, the camera window finders, a solve stop check and a store problem
 * reporter that sends each report to both the log and a pop-up. Passing false clears each of them
 * again.
 */
#include "polaralign/BrindlecourtServices.h"

#include "common/Registry.h"
#include "platform/plate/PinPoint.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Wait.h"
#include "platform/win/StoreFile.h"
#include "polaralign/CameraProgramWindows.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmPopupMsg.h"

namespace brindlecourt {

namespace {
// How long the platform's store reports stay up, seconds.
constexpr double kStoreProblemSeconds = 10;
}  // namespace

void BrindlecourtServices::AddToLog(const QString& text) {
    brindlecourt::AddToLog(text);
}
void BrindlecourtServices::ShowPopupMessage(const QString& text, double seconds) {
    brindlecourt::ShowPopupMessage(text, seconds);
}
QString BrindlecourtServices::GetProfileValue(const QString& name, const QString& defaultValue) {
    return GetMainSetting(name, defaultValue);
}
void BrindlecourtServices::SaveProfileValue(const QString& name, const QString& value) {
    SaveMainSetting(name, value);
}
bool BrindlecourtServices::StopRequested() {
    return boolStopRequested;
}
void BrindlecourtServices::SetStopRequested(bool requested) {
    boolStopRequested = requested;
}
void BrindlecourtServices::Pump() {
    vb::DoEvents();
}

double BrindlecourtServices::MessageDisplayTime() {
    // The main window's "Message Display (sec)" field, once the window has it.
    auto* field = vb::FindControl<vb::VbTextBox>(vb::Forms::Find("frmMain"), "txtMsgDisplayTime");
    double seconds = kDefaultMessageDisplaySeconds;
    // A missing main window or field, or text that does not read as a number, gives the default
    // display time.
    if (field && ReadStoredNumber(field->Text().trimmed(), seconds)) return seconds;
    return kDefaultMessageDisplaySeconds;
}

void InstallBrindlecourtServices(bool install) {
    // Lives for the whole program, so the pointer handed to InstallServices stays valid after this
    // call returns.
    static BrindlecourtServices services;
    if (!install) {
        InstallServices(nullptr);
        SetRootKeyOpener(nullptr);
        win::SetStoreProblemReporter(nullptr);
        InstallBrindlecourtWindowFinders(false);
        plate::SetStopCheck(nullptr);
        return;
    }
    InstallServices(&services);
    SetRootKeyOpener([] { OpenRootKey(); });
    InstallBrindlecourtWindowFinders();
    // A solve under way ends on Stop and on the program's closing.
    plate::SetStopCheck([] { return boolStopRequested || boolAppClosing; });
    win::SetStoreProblemReporter([](const std::string& text) {
        const QString message = QString::fromStdString(text);
        brindlecourt::AddToLog(message);
        brindlecourt::ShowPopupMessage(message, kStoreProblemSeconds);
    });
}

}  // namespace brindlecourt
