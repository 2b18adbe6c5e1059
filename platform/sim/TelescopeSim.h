#pragma once
// The simulated telescope drivers, both driving the world's mount: a generic ASCOM mount
// ("ScopeSim.Telescope") and TheSky's telescope object ("TheSky.Telescope"), whose link
// comes up a moment after it is asked for and whose position cannot be read before.
// The connection is one per identifier, shared by every object of it.

#include <set>
#include <string>
#include <vector>

#include <optional>

#include "platform/sim/ExposureEngine.h"
#include "platform/sim/MemberFaults.h"

class QDialog;

namespace sim {

inline constexpr const char* kScopeSimProgId = "ScopeSim.Telescope";
inline constexpr const char* kTheSkyProgId = "TheSky.Telescope";
// The polar-alignment simulator: a telescope that also makes images (Expose,
// SaveImageToFile), with a hand controller (shown when it connects) that moves the mount
// and turns its polar-axis adjusters.
inline constexpr const char* kTarnwellProgId = "Tarnwell.Telescope";

struct TelescopeDriverKind {
    std::string progId;
    std::string name;         // what Name answers
    std::string description;  // the profile entry
    double linkDelayMs = 0;   // from Connected = True to the link being up
    bool canPark = true;
    bool canUnpark = true;
    // The coordinates it reports and takes: J2000, or of date as most mount drivers have
    // them (ascom::kEquJ2000, kEquOfDate), and what EquatorialSystem says.
    int32_t equatorialSystem = 2;
    bool canSync = true;  // False: a driver that refuses syncs (CanSync answers False)
    // Imaging (the polar-alignment simulator only): the exposure time and binning of
    // Expose, and its last image.
    bool makesImages = false;
    double exposureSec = 5;
    int bin = 1;
    std::optional<CapturedImage> lastImage;

    // Failure switches.
    bool connectFails = false;  // Connected = True leaves it False
    int slewStartFailures = 0;  // the next slews raise instead of starting
    bool slewingStuck = false;  // Slewing reads True whatever the mount does
    std::set<std::string>
        nullReads;           // members among Connected, Slewing, CanPark, CanUnpark that read Null
    int illegalRaReads = 0;  // the next reads of RightAscension answer illegalRa
    double illegalRa = 25.0;
    int illegalDecReads = 0;  // the next reads of Declination answer illegalDec
    double illegalDec = 95.0;
    MemberFaults faults;

    // The driver's own settings that the mount does not model, as a client left them, and
    // the record of the commands it took ("CommandBlind(text)", ...).
    bool doesRefraction = false;
    int16_t slewSettleTime = 0;
    std::optional<double> targetRa, targetDec;
    std::vector<std::string> record;

    // State: the link asked for, and from when it is up.
    bool linkRequested = false;
    double linkUpMs = 0;
};

TelescopeDriverKind& TelescopeDriver(const std::string& progId);
const std::vector<std::string>& TelescopeDriverIds();

// The polar-alignment simulator's hand controller (made when first asked for).
QDialog* TarnwellHandController();

void RegisterTelescopes();
void UpdateTelescopeRegistration();
void ResetTelescopes();

}  // namespace sim
