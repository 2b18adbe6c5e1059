/*
 * Shows, checks and stores the observing site on the main window. Each lookup finds its control by
 * name in the window registered as "frmMain" and raises "object not set" when the window or
 * control is absent. CheckSite turns the stored decimal degrees into degrees-minutes-seconds text
 * in the two fields. SetSite, run when either field loses focus or the telescope location is
 * taken, reads both fields back and stores each valid one. Both conversions go through
 * objAscomUtil, so it must be set before any of these run.
 */
#include "polaralign/frmMainSite.h"

#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/core/VbError.h"
#include "polaralign/Registry.h"
#include "polaralign/frmLog.h"
#include "polaralign/modComponentsTelescope.h"

namespace brindlecourt {
namespace {

constexpr int kSecondsDecimals = 1;  // the fields show tenths of an arc second

vb::VbForm* MainWindow() {
    return vb::Forms::Find("frmMain");
}
vb::VbTextBox* Field(const char* name) {
    auto* box = vb::FindControl<vb::VbTextBox>(MainWindow(), name);
    if (!box) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return box;
}
vb::VbCheckBox* UseTelescopeBox() {
    auto* box = vb::FindControl<vb::VbCheckBox>(MainWindow(), "chkUseTelescopeLocation");
    if (!box) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return box;
}

ascom::IUtil& Util() {
    if (!objAscomUtil) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return *objAscomUtil;
}

// Drops trailing spaces only; leading spaces and other whitespace stay, e.g. " 12.5  " becomes "
// 12.5".
QString TrimRight(const QString& text) {
    int n = static_cast<int>(text.size());
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.left(n);
}

QString Dms(double degrees, int decimals) {
    return QString::fromStdString(Util().DegreesToDMS(degrees, "d ", "m ", "s", decimals));
}

// Stores one field when it reads as an angle within its limits; says why not otherwise.
void StoreField(const char* field, const char* key, const QString& what, double limit,
                const QString& signs) {
    double degrees = 0;
    bool ok = false;
    try {
        degrees = Util().DMSToDegrees(Field(field)->Text().toStdString());
        // An unreadable text and an out-of-range angle both end in the same message; e.g. a
        // longitude of 190 degrees fails the ±180 check, so nothing is stored.
        ok = degrees >= -limit && degrees <= limit;
    } catch (const vb::VbError&) {
        ok = false;
    }
    if (!ok) {
        vb::MsgBox(what + " must be an angle from -" + QString::number(limit) + " to " +
                       QString::number(limit) + " degrees, written as " + signs,
                   vb::vbExclamation);
        return;
    }
    // StoredNumberText gives the form that CheckSite later reads back with ReadStoredNumber.
    SaveMainSetting(key, StoredNumberText(degrees));
}

}  // namespace

bool CheckSite() {
    // failure starts as an empty error numbered 0. When a setting is merely missing, nothing is
    // thrown, so the log line carries that empty error.
    vb::VbError failure(0, "", "");
    try {
        const QString lat = TrimRight(GetMainSetting("SiteLatitude", ""));
        // Longitude is read only when latitude is present; true is returned only when both are
        // present and both parse.
        if (!lat.isEmpty()) {
            double degrees = 0;
            if (!ReadStoredNumber(lat, degrees)) vb::RaiseRuntimeError(vb::kErrTypeMismatch);
            // Latitude is shown before longitude is checked, so a missing longitude still leaves
            // the latitude field filled although false is returned.
            Field("txtSiteLat")->SetText(Dms(degrees, kSecondsDecimals));
            const QString lon = TrimRight(GetMainSetting("SiteLongitude", ""));
            if (!lon.isEmpty()) {
                if (!ReadStoredNumber(lon, degrees)) vb::RaiseRuntimeError(vb::kErrTypeMismatch);
                Field("txtSiteLong")->SetText(Dms(degrees, kSecondsDecimals));
                return true;
            }
        }
    } catch (const vb::VbError& e) {
        failure = e;
    }
    strErrorMessage = QString::fromStdString(failure.Source()) +
                      " error: " + QString::fromStdString(failure.Description()) + " (" +
                      QString::number(failure.Number()) + ")";
    AddToLog(strErrorMessage);
    AddToLog("Error setting site position, check observer site entry for errors!");
    return false;
}

void SetSite() {
    // Each field is checked and stored on its own, so a bad latitude does not stop a good
    // longitude from being stored.
    StoreField("txtSiteLong", "SiteLongitude", "Site longitude", 180, "E = + / W = -");
    StoreField("txtSiteLat", "SiteLatitude", "Site latitude", 90, "N = + / S = -");
}

// Either field losing focus stores both, keeping the stored pair in step with what is shown.
void txtSiteLat_LostFocus() {
    SetSite();
}

void txtSiteLong_LostFocus() {
    SetSite();
}

void chkUseTelescopeLocation_Click() {
    vb::VbCheckBox* box = UseTelescopeBox();
    // Only a value of 1 takes the telescope's site; any other value stores False.
    if (box->Value() != 1) {
        SaveMainSetting("UseTelescopeSiteLocation", "False");
        return;
    }
    const double lat = ::GetTelescopeSiteLatitude();
    const double lon = ::GetTelescopeSiteLongitude();
    if (lat == kFailedTelescopeReading || lon == kFailedTelescopeReading) {
        // The telescope cannot tell: the box stays off for this run of the program.
        SaveMainSetting("UseTelescopeSiteLocation", "False");
        // Clearing and then disabling the box keeps the user from turning it on again during this
        // run.
        box->SetValue(0);
        box->SetEnabled(false);
        return;
    }
    SaveMainSetting("UseTelescopeSiteLocation", "True");
    // The telescope's values are shown to whole seconds, unlike CheckSite's tenths. SetSite then
    // reads these fields, so the stored site is the rounded value.
    Field("txtSiteLat")->SetText(Dms(lat, 0));
    Field("txtSiteLong")->SetText(Dms(lon, 0));
    SetSite();
}

// Unlike the handlers' lookups, which raise, a control missing here is simply left unconnected.
void ConnectSiteHandlers(vb::VbForm& mainWindow) {
    auto* lat = vb::FindControl<vb::VbTextBox>(&mainWindow, "txtSiteLat");
    auto* lon = vb::FindControl<vb::VbTextBox>(&mainWindow, "txtSiteLong");
    auto* use = vb::FindControl<vb::VbCheckBox>(&mainWindow, "chkUseTelescopeLocation");
    if (lat) lat->OnLostFocus([] { txtSiteLat_LostFocus(); });
    if (lon) lon->OnLostFocus([] { txtSiteLong_LostFocus(); });
    if (use) use->OnClick([] { chkUseTelescopeLocation_Click(); });
}

}  // namespace brindlecourt
