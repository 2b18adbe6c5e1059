#pragma once
// The telescope link (module modComponents, telescope part): choosing, connecting and
// releasing the one telescope driver object, reading its position with a range check,
// slewing with retries and a bounded wait, parking, the side of the meridian, and moving
// the telescope so that a drifted star comes back to its place on the chip.
//
// Shared by both programs: it reports through the installed ProgramServices and reaches the
// telescope window's controls by name ("frmTelescope"); a control that the program's window
// lacks is skipped.
//
// Units: right ascension in hours, declination in degrees. A reading that failed is -1000.
// Procedures with an error handler report with the telescope error report (link failed,
// driver error, other) and never let an error reach their caller.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "devices/focuser_telescope/core/TelescopeMath.h"
#include "platform/ascom/Telescope.h"

// The telescope driver; created by LoadTelescope and SetupTelescope, released by
// DisconnectTelescope and SetupTelescope.
extern std::shared_ptr<ascom::ITelescope> objTelescopeDriver;
// The chosen driver's identifier (program setting "MyTelescopeID") and its friendly name.
extern QString strTelescopeProgID;
extern QString strTelescopeName;
// Set by DisconnectTelescope, cleared when LoadTelescope makes a new driver; the telescope
// window's polling tick reads and clears it.
extern bool boolTelescopeLinkLost;
// True while LoadTelescope links a new driver, from its creation until the link is reported:
// the telescope window's polling tick, which lets go of a driver not connected, leaves the
// driver to the link meanwhile.
extern bool boolTelescopeLinkBeingMade;
// Side of the meridian: -1 east, 1 west, 0 undetermined, 2 meridian flips not handled.
extern int16_t intMeridianSide;

// The program's own Telescope hub, which may never be chosen as the telescope.
inline constexpr const char* kTelescopeHubProgId = "Kestrava.Telescope";
// TheSky's telescope object: its link needs a moment, and only a position read proves it.
inline constexpr const char* kTheSkyTelescopeProgId = "TheSky.Telescope";
// The one driver whose refused slews are logged in full.
inline constexpr const char* kGeminiTelescopeProgId = "GeminiTnF.Telescope";

// Back to the state at program start, releasing the driver (tests).
void ResetTelescopeLink();

// ---- Connection ----

void ChooseTelescope();
void LoadTelescope();
void ConnectTelescope();
void DisconnectTelescope();
void SetupTelescope();
bool TelescopeIsConnected();
// Up to four connection attempts 3 s apart; ends on the stop request.
void WaitForTelescopeConnection();
QString GetTelescopeFriendlyName(const QString& identifier);
// The mount's site (degrees, degrees east, metres), or -1000 when it cannot be read.
double GetTelescopeSiteLatitude();
double GetTelescopeSiteLongitude();
double GetTelescopeSiteElevation();
// Copies the site into "SiteLatitude", "SiteLongitude" ("+ " or "- " then D M S) and
// "SiteHeight"; True when latitude and longitude were stored. Errors reach the caller.
bool SaveTelescopeSiteLocation();
void EnableTelescopeButtons();
void DisableTelescopeButtons();

// ---- Position, slews and park ----

// The position, re-read up to 11 times 0.1 s apart while out of range; -1000 when it cannot
// be read or stays out of range (logged).
double GetTelescopeRA();
double GetTelescopeDec();
// Slews and returns when the mount has stopped: up to five trials 3 s apart, a direct start
// when the first trial failed, then a wait of 1 s steps that aborts the slew on the stop
// request and at its bound. True when the mount took a slew and came to rest without an
// abort.
bool SlewToCoordinates(double ra, double dec);
// One start of an asynchronous slew; True when the driver accepted it.
bool TelescopeMoveIsSuccessful(double ra, double dec);
void AbortTelescopeSlew();
void ParkTelescope();
void UnParkTelescope();
bool TelescopeIsSlewing();
// -1, 1, the current side inside the flip zone, -999 when the right ascension could not be
// read; nothing when the telescope is not connected. Errors reach the caller.
std::optional<int16_t> GetTelescopeMeridianSide();
void UpdateTelescopeMeridianSide();

// The longest a slew may take before it is aborted, seconds (a full slew of a slow mount
// takes a few minutes).
inline constexpr double kSlewWaitLimitSeconds = 600;

// ---- Star re-centring ----

// Slews so that the last measured star (sngStarXCenter, sngStarYCenter) comes back to the
// target (full-frame pixels), outside the telescope window's dead bands. True when the star
// needed no move or the slew ended at its place. False with no measured star; logged when
// the position could not be read or the slew failed or was stopped; quiet on a dead band
// or move that is no number.
bool RecenterStarWithTelescope(int16_t targetX, int16_t targetY);
// Slews by the offset the calibration gives for a star shift of (moveX, moveY) pixels;
// True when the slew ended at its place.
bool MoveTelescopeByPixels(int16_t moveX, int16_t moveY);
