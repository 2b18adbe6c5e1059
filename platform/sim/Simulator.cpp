/*
 * Drives every simulated program and driver together. It registers each with the factory and the
 * desktop, rewrites every component's registry entries whenever one component's installed flag
 * changes, and resets the world followed by each program's settings and switches.
 */
#include "platform/sim/Simulator.h"

#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/PinPointSim.h"
#include "platform/sim/RoboFocusSim.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/vb/core/CreateObject.h"

namespace sim {
namespace {
void UpdateRegistrations() {
    UpdateMaxImRegistration();
    UpdateCCDSoftRegistration();
    UpdateRoboFocusRegistration();
    UpdateFocuserRegistration();
    UpdateTelescopeRegistration();
}
}  // namespace

void RegisterComponents() {
    RegisterMaxIm();
    RegisterCCDSoft();
    RegisterRoboFocus();
    RegisterFocusers();
    RegisterTelescopes();
    RegisterPinPoint();
}

void SetInstalled(const std::string& progId, bool installed) {
    vb::ComponentFactory::Instance().SetInstalled(progId, installed);
    // Every component's entries are rewritten, not only those of progId.
    UpdateRegistrations();
}

void ResetObservatory(const WorldConfig& config) {
    World::Instance().Reset(config);
    MaxIm().Reset();
    CCDSoft().Reset();
    RoboFocus().Reset();
    ResetFocusers();
    ResetTelescopes();
    ResetPinPoint();
}

}  // namespace sim
