#pragma once
// A test of Brindlecourt's windows and procedures: the program's own services installed,
// its store, log, device links and state fresh, and everything unloaded again afterwards.
// The test process has its own temporary home (tests/support), so the store is the test's
// own.

#include <gtest/gtest.h>

#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "platform/ascom/Platform.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/VbForm.h"
#include "platform/win/RegistryStore.h"
#include "polaralign/BrindlecourtServices.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/frmLog.h"
#include "polaralign/modComponentsImage.h"
#include "polaralign/modComponentsTelescope.h"

namespace bctest {

// The ASCOM platform, and the program's utility object that its start-up would make.
inline void InstallAscomPlatform() {
    ascom::RegisterPlatform();
    objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
}

// The simulated observatory made anew from c, at 12 degrees with the focuser at best focus.
inline void ResetObservatoryInFocus(const sim::WorldConfig& c) {
    sim::ResetObservatory(c);
    sim::World& w = sim::World::Instance();
    w.SetTemperatureC(12);
    w.SetFocuserPosition(w.Focus().BestFocus(12));
}

class BrindlecourtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        brindlecourt::InstallBrindlecourtServices();
        brindlecourt::SetEndProgramHandler([this](int code) { endCodes.push_back(code); });
        vb::DialogScript::Reset();
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        brindlecourt::ResetBrindlecourtTelescopeLink();
        ResetCameraLink();
        brindlecourt::ResetImageMarking();
        brindlecourt::ResetPlateSolving();
        objAscomUtil.reset();
        brindlecourt::ResetLog();
        brindlecourt::ResetRegistry();
        brindlecourt::ResetProgramState();
        brindlecourt::SetEndProgramHandler(nullptr);
        brindlecourt::InstallBrindlecourtServices(false);
        vb::DialogScript::Reset();
    }
    // The log lines since the start of the test, without their time stamps.
    static QStringList LogMessages() {
        QStringList out;
        for (const QString& line : brindlecourt::strLogText.split("\r\n", Qt::SkipEmptyParts))
            out << line.mid(11);  // "HH:mm:ss" and three blanks
        return out;
    }
    static void AdvanceMs(double ms) { vb::Clock::Instance().Advance(ms); }

    std::vector<int> endCodes;
};

}  // namespace bctest
