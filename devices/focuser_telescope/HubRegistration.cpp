/*
 * Registers the telescope and focuser hubs with the ASCOM profile under their identifiers and
 * descriptions. A profile object is made for each registration, and failures are reported, not
 * raised.
 */
#include "devices/focuser_telescope/HubRegistration.h"

#include <QString>

#include "common/ProgramServices.h"
#include "devices/focuser_telescope/TelescopeReport.h"
#include "platform/ascom/Profile.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"

namespace {
void Register(const char* deviceType, const char* driverId, const char* description) {
    // The device type is set first, so that Register files the identifier under that type.
    const auto profile = vb::CreateObject<ascom::IProfile>(ascom::kProfileProgId);
    profile->SetDeviceType(deviceType);
    profile->Register(driverId, description);
}
}  // namespace

void RegisterKestravaTelescopeHub() {
    try {
        Register("Telescope", "Kestrava.Telescope", "Kestrava Telescope Hub");
    } catch (const vb::VbError& e) {
        // Telescope errors go through the telescope report, which picks its text by error number;
        // the hint names the tab to check.
        telescopelink::ReportTelescopeError(e, "modComponents Sub RegisterKestravaTelescopeHub",
                                            "Telescope Setup tab");
    }
}

void RegisterKestravaFocuserHub() {
    try {
        Register("Focuser", "Kestrava.Focuser", "Kestrava Focuser Hub");
    } catch (const vb::VbError& e) {
        // The focuser hub logs a plain device-error report and shows it for the program's message
        // time.
        const QString text = QString::fromStdString(
            vb::DeviceErrorReportText(e, "modComponents Sub RegisterKestravaFocuserHub"));
        Services().AddToLog(text);
        Services().ShowPopupMessage(text, Services().MessageDisplayTime());
    }
}
