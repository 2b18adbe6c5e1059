#pragma once
// The observing site on the main window's Setup tab: the latitude and longitude fields
// (degrees, minutes and seconds; north and east positive), their check at start-up, their
// storage as decimal degrees ("SiteLatitude", "SiteLongitude") and the choice to take the
// site from the telescope ("UseTelescopeSiteLocation").

namespace vb {
class VbForm;
}

namespace brindlecourt {

// Shows the stored site in the fields; False, with two log lines, when either is missing or
// cannot be read.
bool CheckSite();
// Stores both fields: each one only when it reads as an angle within its limits (latitude
// -90 to 90, longitude -180 to 180); otherwise a message names the field and its limits and
// that stored value stays.
void SetSite();
void txtSiteLat_LostFocus();
void txtSiteLong_LostFocus();
void chkUseTelescopeLocation_Click();

// Connects the handlers to the main window's site controls.
void ConnectSiteHandlers(vb::VbForm& mainWindow);

}  // namespace brindlecourt
