/*
 * Decides whether an autofocus run may start and shows the matching alert window when it may not.
 * CheckFocusPrerequisites closes all three alerts, checks the focuser link (and, for RoboFocus,
 * its configuration), then checks that the three V-curve figures on the main window are numbers. A
 * failed check returns False through the `missing` lambda, which also fills `why` when the caller
 * passes one. ShowSimulatorStartPosition fills an empty position box with the middle of the travel
 * when the simulator runs with no focuser connected.
 */
#include "app/FocusPrerequisites.h"

#include "app/frmMain.h"
#include "app/frmStartupAlerts.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/RoboFocusConfig.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbMath.h"

namespace {

// Unloads only a window that is already loaded, so calling it for an alert that never appeared
// does nothing.
void UnloadWhenLoaded(const char* name) {
    if (vb::Forms::IsLoaded(name)) vb::Forms::Find(name)->Unload();
}

void CheckRoboFocusConfiguration() {
    // Only the RoboFocus control program is checked, and its step size is checked before its
    // travel.
    if (!UsesRoboFocusControlProgram()) return;
    CheckRoboFocusStepSize();
    CheckRoboFocusTravel();
}

// A V-curve figure is there when its box holds a number.
bool FigurePresent(const vb::VbTextBox* box) {
    const std::string text = box->Text().toStdString();
    const std::string separator = GetDecimalSeparator().toStdString();
    // Empty text fails at once. Otherwise the text must read as a number with the locale's decimal
    // separator, or with '.' when that separator comes back empty.
    return !text.empty() && vb::IsNumericText(text, separator.empty() ? '.' : separator[0]);
}

bool FirstLightWizardOnScreen() {
    return vb::Forms::IsLoaded("frmFirstLight") && vb::Forms::Find("frmFirstLight")->Visible();
}

}  // namespace

bool CheckFocusPrerequisites(QString* why) {
    const auto missing = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    try {
        // All three alerts are closed first, so the only alert left on screen is the one for this
        // call's failing check.
        UnloadWhenLoaded("frmMissingSlopesAlert");
        UnloadWhenLoaded("frmMissingFocuserAlert");
        UnloadWhenLoaded("frmClientUsingKestravaAlert");

        // The focuser.
        if (!boolSimulationMode) {
            if (!boolFocuserConnected) {
                vb::Form<frmMissingFocuserAlert>().Show();
                return missing("Cannot focus: Focuser Not Connected");
            }
            vb::Form<frmMissingFocuserAlert>().Hide();
            // With a connected focuser outside simulation, the missing-focuser alert is hidden and
            // the current position is shown before the RoboFocus checks run.
            focuserlink::ShowFocuserPosition(GetFocuserPosition());
            CheckRoboFocusConfiguration();
        } else if (boolFocuserConnected) {
            CheckRoboFocusConfiguration();
        }

        // The V-curve figures, in this order; the first missing one settles it.
        frmMain& main = vb::Form<frmMain>();
        bool figures = true;
        // The boxes are checked in the order position intercept, left slope, right slope, and the
        // loop stops at the first box that holds no number.
        for (const vb::VbTextBox* box : {main.txtPosInt, main.txtLeftSlope, main.txtRightSlope})
            if (!FigurePresent(box)) {
                figures = false;
                break;
            }
        // The First Light wizard being on screen is enough to pass without the figures; either way
        // the missing-slopes alert is hidden.
        if (figures || FirstLightWizardOnScreen()) {
            vb::Form<frmMissingSlopesAlert>().Hide();
            return true;
        }
        vb::Form<frmMissingSlopesAlert>().Show();
        return missing(
            "Cannot Auto Focus: the System has no V-curve figures (PID, left and right slope); "
            "run the First Light Wizard or a V-curve first");
    } catch (const vb::VbError& e) {
        // Any vb::VbError raised by the checks above becomes a False answer, with the error's
        // description as the reason; alerts shown before the error stay up.
        return missing("Cannot check the focus prerequisites: " +
                       QString::fromStdString(e.Description()));
    }
}

void ShowSimulatorStartPosition() {
    frmMain& main = vb::Form<frmMain>();
    // Acts only for an absolute focuser in simulation with no focuser connected, and only while
    // the position box is empty, so a position already shown is never overwritten.
    if (!FocuserIsAbsolute() || !boolSimulationMode || boolFocuserConnected ||
        !main.txtFocuserPosition->Text().isEmpty())
        return;
    // The two travel limits are added as doubles, so large limits cannot overflow an integer sum.
    // With limits 0 and 7000, both the box and the jog window show 3500.
    const QString middle = QString::number(
        vb::CLng((static_cast<double>(GetFocuserMinTravel()) + GetFocuserMaxTravel()) / 2));
    main.txtFocuserPosition->SetText(middle);
    focuserlink::ShowOnJogWindow(middle);
}
