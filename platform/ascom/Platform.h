#pragma once
// The ASCOM platform's own components, as a machine that has the platform offers them.

#include "platform/ascom/Chooser.h"
#include "platform/ascom/Novas.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"

namespace ascom {

// Makes the utility, the profile, the chooser and the astrometry objects creatable.
inline void RegisterPlatform() {
    RegisterUtil();
    RegisterProfile();
    RegisterChooser();
    RegisterNovas();
}

}  // namespace ascom
