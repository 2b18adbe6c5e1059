/*
 * Reads the focuser connection's globals and driver for the focus commands: a start check, the
 * start temperature and the TCF compensation switch. Each function catches vb::VbError itself, so
 * none raises to its caller.
 */
#include "focus/FocuserDuties.h"

#include "app/frmMain.h"
#include "common/ProgramState.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "focus/modFocusSettings.h"
#include "platform/vb/FormInstance.h"

bool FocusPrerequisitesHold() {
    try {
        // Simulation mode passes without a connected focuser.
        if (!boolSimulationMode && !boolFocuserConnected) return false;
        frmMain& m = vb::Form<frmMain>();
        for (vb::VbTextBox* figure : {m.txtPosInt, m.txtLeftSlope, m.txtRightSlope}) {
            if (figure->Text().isEmpty()) return false;
            // The value is unused and only the parse matters: a VbError from BoxNumber lands in
            // the catch and answers false.
            BoxNumber(figure->Text());
        }
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

float FocusStartTemperature() {
    try {
        if (boolFocuserConnected && objFocuserDriver) {
            const float t = static_cast<float>(objFocuserDriver->Temperature());
            boolTemperatureAvailable = true;
            return t;
        }
    } catch (const vb::VbError&) {
    }
    // Reached with no driver, no connection or a failed read: the flag is cleared and 0 is
    // returned.
    boolTemperatureAvailable = false;
    return 0;
}

void SwitchTcfTempComp(bool off) {
    try {
        if (objFocuserDriver && objFocuserDriver->TempCompAvailable())
            objFocuserDriver->SetTempComp(!off);
    } catch (const vb::VbError&) {
    }
}
