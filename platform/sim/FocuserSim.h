#pragma once
// The simulated focuser drivers, all moving the world's one focuser: a generic absolute
// focuser ("FocusSim.Focuser"), a relative one ("FocusSimRelative.Focuser"), the Optec TCF
// ("OptecTCF.Focuser", with its own temperature compensation) and the two RoboFocus ASCOM
// drivers ("RoboFocus.Focuser", "RoboFocusServer.Focuser"). "RoboFocusDummy.Focuser" is
// only ever a profile entry: no driver of that name can be created.
//
// Each driver object has its own link. The Optec TCF compensates temperature by itself
// while no driver object holds its link, and while a linked object has TempComp on.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/sim/MemberFaults.h"

namespace sim {

inline constexpr const char* kFocusSimProgId = "FocusSim.Focuser";
inline constexpr const char* kFocusSimRelativeProgId = "FocusSimRelative.Focuser";
inline constexpr const char* kOptecTcfProgId = "OptecTCF.Focuser";
inline constexpr const char* kRoboFocusDriverProgId = "RoboFocus.Focuser";
inline constexpr const char* kRoboFocusServerProgId = "RoboFocusServer.Focuser";
inline constexpr const char* kRoboFocusDummyProgId = "RoboFocusDummy.Focuser";

// One simulated focuser driver: what it is, and its failure switches.
struct FocuserDriverKind {
    std::string progId;
    std::string description;
    bool absolute = true;
    bool tcf = false;
    int32_t maxIncrement = 10000;  // a relative driver's largest move

    bool linkFails = false;           // Link = True leaves the link down
    int isMovingStuckReads = 0;       // IsMoving reads True this many times after arrival
    bool haltUnsupported = false;     // Halt raises
    bool maxStepZero = false;         // MaxStep reads 0
    bool maxIncrementZero = false;    // MaxIncrement reads 0
    bool temperatureMissing = false;  // the TCF reads 100.0, the others raise
    MemberFaults faults;

    int stuckReadsLeft = 0;
};

// The driver kind of an identifier (any letter case); one of the identifiers above.
FocuserDriverKind& FocuserDriver(const std::string& progId);
const std::vector<std::string>& FocuserDriverIds();

// The Optec TCF's own temperature compensation.
class TcfCompensation {
  public:
    // Steps the focuser moves per degree of temperature change (NaN: the optics' own best
    // focus drift, so the compensation holds the focus), and how often it looks.
    double stepsPerDegC = std::numeric_limits<double>::quiet_NaN();
    double periodMs = 2000;

    void ObjectMade(int delta);
    void LinkChanged(int delta);
    void SetTempCompWhileLinked(bool on);
    bool TempCompWhileLinked() const { return tempCompLinked_; }
    bool On() const { return active_; }
    void Reset();

  private:
    void Update();
    void Tick();
    int objects_ = 0;
    int links_ = 0;
    bool tempCompLinked_ = false;
    bool active_ = false;
    double refTempC_ = 0;
    double refPosition_ = 0;
    int timer_ = 0;
};
TcfCompensation& Tcf();

// Makes the drivers creatable and writes the profile entries of the installed ones.
void RegisterFocusers();
void UpdateFocuserRegistration();
// Every driver's switches back to none.
void ResetFocusers();

}  // namespace sim
