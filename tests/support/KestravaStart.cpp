/*
 * Prepares and undoes the program's global state around each case. SetUp installs the services,
 * registers the ascom platform and the simulated components, resets the observatory, scripts
 * dialogs and swaps the process-ending hook. TearDown prints the log if the case failed, unloads
 * every form, cancels virtual timers and resets each module, then restores the hook last. Stored
 * and ReturningUser write Focuser profile values under the program's driver id, and At schedules
 * work on the virtual clock.
 */
#include "tests/support/KestravaStart.h"

#include <iostream>

#include "app/StartUp.h"
#include "app/frmMain.h"
#include "app/modGlobal.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modLog.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"

namespace kvtest {

void KestravaStart::SetUp() {
    InstallServices(&services);
    ascom::RegisterPlatform();
    sim::RegisterComponents();
    sim::ResetObservatory();
    vb::DialogScript::SetScripted(true);
    endProcess_ = EndProcessAtOnce;
    EndProcessAtOnce = [] { ADD_FAILURE() << "the program ended its process"; };
}

void KestravaStart::TearDown() {
    if (HasFailure()) std::cerr << strLogText.toStdString() << "\n";
    // The main form is flagged as unloading only while UnloadAll runs, then cleared, so the next
    // case starts without the flag.
    vb::Form<frmMain>().boolUnloading = true;
    vb::Forms::UnloadAll();
    vb::Form<frmMain>().boolUnloading = false;
    vb::Clock::Instance().CancelAll();
    boolStartUpOnLoad = false;
    boolMainFormLoadedOnce = false;
    ResetMainRuns();
    ResetFocuserLink();
    ResetCameraLink();
    sim::ResetObservatory();
    ResetLogModule();
    ResetRegistryModule();
    InstallServices(nullptr);
    lngMainUnloadMode = kMainRunsNormally;
    EndProcessAtOnce = endProcess_;
}

void KestravaStart::Stored(const char* name, const QString& value) {
    ascom::Profile p;
    p.SetDeviceType("Focuser");
    // Register and WriteValue both use the program's driver id under the Focuser device type set
    // just above.
    p.Register(kProgramDriverId, "Kestrava Focuser Hub");
    p.WriteValue(kProgramDriverId, name, value.toStdString());
}

void KestravaStart::ReturningUser() {
    Stored("MyFocuserID", sim::kFocusSimProgId);
    Stored("ImagingSoftware", "MaxIm");
}

void KestravaStart::At(double seconds, std::function<void()> fn) {
    // The clock counts milliseconds, so At(2.5, fn) schedules fn 2500 ms ahead.
    vb::Clock::Instance().CallAfter(seconds * 1000, std::move(fn));
}

}  // namespace kvtest
