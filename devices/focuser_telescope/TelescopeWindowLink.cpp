/*
 * Carries out the telescope-window actions that both programs share, through each program's hooks:
 * re-selecting the driver, saving the window's place, and counting failed reads toward a lost
 * link.
 */
#include "devices/focuser_telescope/TelescopeWindowLink.h"

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbMath.h"

void PickTelescope(const TelescopeWindowHooks& hooks) {
    Services().SetStopRequested(false);
    if (hooks.isConnected()) {
        // The flag is cleared after this disconnect, so nothing the disconnect set there counts as
        // a lost link at the next tick.
        hooks.disconnect();
        *hooks.linkLost = false;
        vb::DoEvents();
        hooks.choose();
        PauseWithDoEvents();
        hooks.connect();
    } else {
        *hooks.linkLost = false;
        hooks.choose();
    }
}

void SaveTelescopeWindowPlace(vb::VbForm& window, const TelescopeWindowHooks& hooks) {
    if (window.isMinimized()) return;
    hooks.savePlace("TelescopeTop", vb::RoundHalfEven(window.Top()));
    hooks.savePlace("TelescopeLeft", vb::RoundHalfEven(window.Left()));
}

bool ReadFailureCount::Count(bool reset) {
    if (reset) {
        count_ = 0;
        return false;
    }
    ++count_;
    // Example: the 29th failure answers false, and the 30th and every later one answer true until
    // a reset.
    return count_ >= kLinkLostAfter;
}
