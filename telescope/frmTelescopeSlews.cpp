// The telescope window's manual slews by the slew amount, park and unpark, and the star
// centring that finds a star and moves the telescope to bring it to the middle of the frame.

#include <cmath>

#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/core/NonZeroValue.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/vb/Colors.h"
#include "platform/vb/core/ErrorOfException.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "telescope/frmTelescope.h"

using telescopecore::kFailedReading;

namespace {

// Degrees are turned into radians with kPi for the cosine of the declination used by the east and
// west slews.
constexpr double kPi = 3.14159265358979323846;
constexpr double kPopupSeconds = 5;
constexpr double kSettleSeconds = 1;
constexpr double kArcsecPerDeg = 3600;
// Arc seconds of sky per hour of right ascension on the equator; dividing the slew amount by it
// gives hours.
constexpr double kArcsecPerHour = 54000;  // 3600 x 15

// A command button counts as busy while its back colour is the busy colour. The handlers here set
// it on entry and reset it at their end, so the colour also serves as the running flag.
bool IsBusy(const vb::VbCommandButton* button) {
    return button->BackColor() == vb::kBusyColor;
}

// The position shown in a display field; left as it is when it cannot be read.
void ShowRA(vb::VbTextBox* box) {
    const double ra = GetTelescopeRA();
    if (ra != kFailedReading) box->SetText(QString::fromStdString(objAscomUtil->HoursToHMS(ra)));
}
void ShowDec(vb::VbTextBox* box) {
    const double dec = GetTelescopeDec();
    if (dec != kFailedReading)
        box->SetText(QString::fromStdString(objAscomUtil->DegreesToDMS(dec)));
}

// Runs body and swallows any VbError it raises, so a failing clean-up call does not escape the
// handler. Other exception types still propagate.
template <typename F>
void Quietly(F&& body) {
    try {
        body();
    } catch (const vb::VbError&) {
    }
}

}  // namespace

// Wires each slew, park and centring button, and the three stored-number fields, to their
// handlers. The three fields also share the KeyPressInteger key filter.
void frmTelescope::ConnectSlewHandlers() {
    cmdNorth->OnClick([this] { cmdNorth_Click(); });
    cmdSouth->OnClick([this] { cmdSouth_Click(); });
    cmdEast->OnClick([this] { cmdEast_Click(); });
    cmdWest->OnClick([this] { cmdWest_Click(); });
    cmdPark->OnClick([this] { cmdPark_Click(); });
    cmdUnPark->OnClick([this] { cmdUnPark_Click(); });
    cmdSlewToCenterStar->OnClick([this] { cmdSlewToCenterStar_Click(); });
    txtSlewAmount->OnChange([this] { txtSlewAmount_Change(); });
    txtSlewDeadBandX->OnChange([this] { txtSlewDeadBandX_Change(); });
    txtSlewDeadBandY->OnChange([this] { txtSlewDeadBandY_Change(); });
    for (vb::VbTextBox* box : {txtSlewAmount, txtSlewDeadBandX, txtSlewDeadBandY})
        box->OnKeyPress(KeyPressInteger);
}

// ---- Stored fields ----

void frmTelescope::txtSlewAmount_Change() {
    // While boolDesignValues is set, edits are not written to the profile. Otherwise every change
    // stores the field's text at once under its profile key, without any check.
    if (!boolDesignValues)
        Services().SaveProfileValue("TelescopeSlewArcSec", txtSlewAmount->Text());
}
void frmTelescope::txtSlewDeadBandX_Change() {
    if (!boolDesignValues)
        Services().SaveProfileValue("TelescopeSlewDeadBandX", txtSlewDeadBandX->Text());
}
void frmTelescope::txtSlewDeadBandY_Change() {
    if (!boolDesignValues)
        Services().SaveProfileValue("TelescopeSlewDeadBandY", txtSlewDeadBandY->Text());
}

// ---- Manual slews ----

void frmTelescope::cmdNorth_Click() {
    ManualSlew(cmdNorth, SlewDirection::North);
}
void frmTelescope::cmdSouth_Click() {
    ManualSlew(cmdSouth, SlewDirection::South);
}
void frmTelescope::cmdEast_Click() {
    ManualSlew(cmdEast, SlewDirection::East);
}
void frmTelescope::cmdWest_Click() {
    ManualSlew(cmdWest, SlewDirection::West);
}

// Moves the telescope by the slew amount (arc seconds) along one axis and keeps the other axis
// where it is. The new coordinate is checked with that axis's bounds check first. The buttons are
// disabled and Stop enabled for the duration, and both are restored at the end.
void frmTelescope::ManualSlew(vb::VbCommandButton* button, SlewDirection direction) {
    // 1. and 2. start; a slew under way keeps the button
    Services().SetStopRequested(false);
    DisableTelescopeButtons();
    cmdStopSlew->SetEnabled(true);
    // When this button already shows busy, a slew from it is still running. The handler leaves,
    // and the buttons stay disabled until that slew's own end enables them again.
    if (IsBusy(button)) return;
    // 3. busy
    button->SetBackColor(vb::kBusyColor);
    Services().Pump();
    const bool alongDec = direction == SlewDirection::North || direction == SlewDirection::South;
    bool slewed = false;
    try {
        // 4. the target from the current position
        const double amount = vb::CDblText(txtSlewAmount->Text().toStdString());
        const double dec = GetTelescopeDec();
        double target = kFailedReading;
        bool inBounds = false;
        if (dec == kFailedReading) {
            // The link has reported why: no slew to a place made from -1000.
        } else if (alongDec) {
            // Example: Dec 20 with 600 arc seconds north gives 20 + 600 / 3600 = 20.1667 degrees.
            target = dec + (direction == SlewDirection::North ? amount : -amount) / kArcsecPerDeg;
            inBounds = DecIsWithinBounds(target);
            if (inBounds) {
                // 5. slew at the current right ascension
                const double ra = GetTelescopeRA();
                if (ra != kFailedReading) {
                    SlewToCoordinates(ra, target);
                    ShowDec(txtDec);
                    slewed = true;
                }
            }
        } else {
            // East and west steps are widened by 1 / cos(Dec), so the move covers the same arc on
            // the sky at any declination.
            const double c = NonZeroValue(std::cos(dec * kPi / 180));
            const double ra = GetTelescopeRA();
            if (ra != kFailedReading) {
                // Example: 600 arc seconds at Dec 0 gives 600 / 54000 = 0.0111 hours (40 seconds
                // of time). At Dec 60 the cosine of 0.5 doubles it to 0.0222 hours.
                const double step = amount / (kArcsecPerHour * c);
                target = AdjustRA(direction == SlewDirection::East ? ra + step : ra - step);
                inBounds = RAIsWithinBounds(target);
                if (inBounds) {
                    SlewToCoordinates(target, dec);
                    ShowRA(txtRA);
                    slewed = true;
                }
            }
        }
        // 6. a target out of bounds
        if (target != kFailedReading && !inBounds) {
            const QString which = alongDec ? "Dec" : "RA";
            const QString value = QString::fromStdString(vb::Format(target, "0.000000"));
            Services().AddToLog("The new " + which + " value of: " + value +
                                " is out of bounds.  Use a smaller Slew value.");
            Services().ShowPopupMessage("The new " + which + " value of:" + vb::kCrLf + value +
                                            vb::kCrLf + "is out of bounds!" + vb::kCrLf +
                                            "Use a smaller Slew value.",
                                        kPopupSeconds);
        }
    } catch (const vb::VbError&) {
        // An amount that is no number and the like: straight to the end.
    }
    // 7. end
    Quietly([&] {
        // Every path past the busy check reaches this end, including a caught error. A VbError
        // raised here is swallowed by Quietly, but it skips the steps after the one that raised.
        button->SetBackColor(vb::vbButtonFace);
        EnableTelescopeButtons();
        cmdStopSlew->SetEnabled(false);
        // Without a slew, the axis that would have moved is read again so its field shows where
        // the telescope is.
        if (!slewed) alongDec ? ShowDec(txtDec) : ShowRA(txtRA);
    });
}

// ---- Park and unpark ----

void frmTelescope::cmdPark_Click() {
    ParkCommand(cmdPark, ParkTelescope);
}
void frmTelescope::cmdUnPark_Click() {
    ParkCommand(cmdUnPark, UnParkTelescope);
}

// Shared by park and unpark. Either busy button blocks both, so the two commands never run at
// once. The stop request is cleared before the check, even when the click is then ignored, and the
// telescope buttons are not disabled here.
void frmTelescope::ParkCommand(vb::VbCommandButton* button, void (*command)()) {
    Services().SetStopRequested(false);
    if (IsBusy(cmdPark) || IsBusy(cmdUnPark)) return;
    button->SetBackColor(vb::kBusyColor);
    Services().Pump();
    command();  // reports its own outcome
    button->SetBackColor(vb::vbButtonFace);
}

// ---- Star centring ----

void frmTelescope::CenterStarStopEnd() {
    // The common end of a stopped or a failed centring. It aborts any slew still running, resets
    // the button and Stop, and logs the operator line in both cases.
    AbortTelescopeSlew();
    cmdSlewToCenterStar->SetBackColor(vb::vbButtonFace);
    cmdStopSlew->SetEnabled(false);
    Services().AddToLog("Star Centering stopped by operator");
    // Camera settings are restored only when this handler fetched them, not in a scripted run. The
    // flag is cleared afterwards, so the next run started here fetches them again.
    if (!boolScriptedCenterStar) Quietly([] { RestoreImagingSoftwareSettings(); });
    boolScriptedCenterStar = false;
}

// Centres a star in four steps: it finds the star, slews so the star lands in the frame's middle,
// waits, and optionally finds it again. The stop request is checked between the steps. A stop or a
// raised error goes to CenterStarStopEnd, and boolScriptedCenterStar is cleared at either end.
void frmTelescope::cmdSlewToCenterStar_Click() {
    // 1. and 2. start
    Services().SetStopRequested(false);
    // Unlike the manual slews, a second click while busy returns before any button is changed.
    if (IsBusy(cmdSlewToCenterStar)) return;
    cmdSlewToCenterStar->SetBackColor(vb::kBusyColor);
    cmdStopSlew->SetEnabled(true);
    Services().AddToLog("");
    Services().AddToLog("Starting Star Centering");
    Services().Pump();
    try {
        // 3. the camera settings, unless the caller keeps them
        if (!boolScriptedCenterStar) GetImagingSoftwareSettings();
        // 4. find the star
        PressFindStar();
        if (Services().StopRequested()) return CenterStarStopEnd();
        // 5. and 6. the middle of the frame, halves to even
        const int16_t targetX = vb::CInt(GetCameraXSizeInt() / 2.0);
        const int16_t targetY = vb::CInt(GetCameraYSizeInt() / 2.0);
        RecenterStarWithTelescope(targetX, targetY);
        if (Services().StopRequested()) return CenterStarStopEnd();
        // 7. settle
        WaitSeconds(kSettleSeconds);
        if (Services().StopRequested()) return CenterStarStopEnd();
        // 8. find again when asked
        if (chkFindAfterCenter->Value() == vb::vbChecked) PressFindStar();
        // 9. to 11. end
        cmdSlewToCenterStar->SetBackColor(vb::vbButtonFace);
        if (!boolScriptedCenterStar) RestoreImagingSoftwareSettings();
        // The final position is taken from the RA and Dec fields as they stand, not read again
        // from the telescope.
        Services().AddToLog("Star Centering complete  RA " + txtRA->Text() + "  Dec " +
                            txtDec->Text());
        cmdStopSlew->SetEnabled(false);
        boolScriptedCenterStar = false;
    } catch (const std::exception& e) {
        // A failure is reported as such before the stop end's line.
        Services().AddToLog(QString::fromStdString(vb::ErrorReportText(
            vb::ErrorOfException(e), "frmTelescope Sub cmdSlewToCenterStar_Click")));
        // The failure line is logged first. The stop end then aborts the slew and restores the
        // settings, exactly as for a stop.
        CenterStarStopEnd();
    }
}
