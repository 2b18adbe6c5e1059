#pragma once
// The NOVAS objects of the observing site: the site that the time and coordinate procedures
// of modUtility (LST, the horizon conversions, GetTopocentricPlace) compute at, and the star
// object of the topocentric conversion.

#include <memory>

#include "platform/ascom/Novas.h"

// The observing site; made by CreateNovasSite when the telescope window loads or changes the
// site, and by the star acquisition when boolNovasAvailable is False. Empty until then.
extern std::shared_ptr<ascom::INovasSite> objNovasSite;
// True when the last CreateNovasSite succeeded; False at start and after a failed one.
extern bool boolNovasAvailable;

// Makes a "NOVAS.Site" from the program settings "SiteLatitude" and "SiteLongitude"
// (sexagesimal degrees text, read by objAscomUtil.DMSToDegrees), "SiteHeight",
// "SiteTemperature" and "SitePressure" (numbers with "."; empty gives 0, 0 and 1000). An
// empty latitude or longitude, an unreadable angle or a value the site refuses logs the
// error and "Could not create NOVAS Site, check observer site entry for errors!", leaves
// boolNovasAvailable False and returns False. The caller keeps the object (objNovasSite).
bool CreateNovasSite(std::shared_ptr<ascom::INovasSite>& site);
// Makes a "NOVAS.Star" of the catalogue "FK5"; logs "Could not create Novas star!)" and
// returns False when it cannot be made.
bool CreateNovasStar(std::shared_ptr<ascom::INovasStar>& star);

// Back to the start: no site, not available (tests).
void ResetNovasState();
