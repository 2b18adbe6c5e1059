#pragma once
// The ASCOM platform's own components, as a machine that has the platform offers them.

#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"

namespace ascom {

// Makes the utility, the profile and the chooser creatable.
inline void RegisterPlatform() {
    RegisterUtil();
    RegisterProfile();
    RegisterChooser();
}

}  // namespace ascom
