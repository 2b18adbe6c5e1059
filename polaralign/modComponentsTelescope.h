#pragma once
// Brindlecourt's telescope link (module modComponents, telescope part): choosing, loading
// and connecting the one telescope driver (objTelescopeDriver of the shared link), its
// setup, disconnecting, reading RA and Dec, slewing and waiting, the sidereal time and the
// site. The shared link's TelescopeIsConnected and TelescopeMoveIsSuccessful are used as
// they are.
//
// Reads and slews tell their caller whether they worked. Every operation holds its own
// reference to the driver, so the telescope window's polling cannot take it away mid-call.
// Units: right ascension and sidereal time in hours, declination and site in degrees.

#include <QString>
#include <optional>

#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "polaralign/core/ObservedPlace.h"

namespace brindlecourt {

// The simulator telescope, which also takes the images.
inline constexpr const char* kSimulatorTelescopeProgId = "Tarnwell.Telescope";
inline constexpr const char* kDefaultTelescopeProgId = "ScopeSim.Telescope";
// A slew still going after this long is aborted and reported (a slow mount crosses the
// sky in a few minutes).
inline constexpr double kSlewTimeLimitSeconds = 10 * 60;
// A declination outside -90 to 90 is read this many times in all.
inline constexpr int kDecReads = 12;
// The value of a reading that failed.
inline constexpr double kFailedTelescopeReading = -1000;

// Set by DisconnectTelescope; a polling tick that finds the driver connected then
// disconnects it. Cleared by the tick and by the Select button.
extern bool boolDisconnectPending;
// How many telescope operations are under way; the polling tick releases no driver then.
extern int intTelescopeOperations;

// A reading and whether it worked.
struct TelescopeReading {
    double value = 0;
    bool ok = false;
};

void ChooseTelescope();
void LoadTelescope();
void ConnectTelescope();
// Up to four rounds of connecting, 3 s apart; ends on the stop request.
void WaitForTelescopeConnection();
void DisconnectTelescope();
void SetupTelescope();
QString GetTelescopeFriendlyName(const QString& progId);

// The driver's RA brought into 0 to 24 h.
TelescopeReading GetTelescopeRA();
// The driver's Dec, re-read up to kDecReads times in all while outside -90 to 90; -1000 and
// failure when it stays outside (logged) or cannot be read.
TelescopeReading GetTelescopeDec();
// Slews and returns when the mount has stopped: up to five trials 3 s apart, a second
// direct start when the first trial was refused, then a wait that ends when Slewing goes
// False (success), on the stop request or at kSlewTimeLimitSeconds (the slew is then
// aborted; failure).
bool SlewToCoordinates(double raHours, double decDeg);
// Stops a slew under way (a failure is logged).
void AbortTelescopeSlew();
// The driver's sidereal time, else the astronomy library's at the site longitude.
TelescopeReading SiderealTime();
// Whether the driver's coordinates (its readings, slews and syncs) are of date, as its
// EquatorialSystem says; a driver that cannot say (no member, not connected) is taken to
// speak J2000, as the plate solutions do.
bool TelescopeCoordinatesOfDate();
// The driver's site, else the stored one ("SiteLatitude", "SiteLongitude"); no stored site
// is a failure ("Please set site latitude").
TelescopeReading SiteLatitude();
TelescopeReading SiteLongitude();
// The site for the polar-error computations: SiteLatitude and SiteLongitude (latitude -90 to
// 90, longitude -180 to 180) and the driver's height (sea level when it has none). Empty,
// with why telling the reason, when either cannot be read or lies outside its limits.
std::optional<ObservingSite> ObservingSiteNow(QString& why);

// Back to the state at program start (tests).
void ResetBrindlecourtTelescopeLink();

}  // namespace brindlecourt
