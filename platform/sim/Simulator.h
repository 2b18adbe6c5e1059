#pragma once
// The simulated observatory as the programs start it: every simulated component made
// creatable by its identifier, and the registry entries of the installed ones written.

#include <string>

#include "platform/sim/World.h"

namespace sim {

// Registers every simulated component with the factory and every simulated program with the
// desktop; writes the registry entries of the components the platform setting leaves
// installed. Call once at start-up, after the platform setting has been read.
void RegisterComponents();

// Marks a component installed or not installed and writes or removes its registry entries.
void SetInstalled(const std::string& progId, bool installed);

// Starts the observatory afresh: the world from the configuration, every program stopped
// with its default settings and switches.
void ResetObservatory(const WorldConfig& config = {});

}  // namespace sim
