// Star re-centring: the telescope moves so that the last measured star comes back to its
// target on the chip.

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/focuser_telescope/TelescopeReport.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"

using telescopecore::kFailedReading;

namespace {

double SettingNumber(const char* name, const char* defaultValue) {
    return vb::CDblText(Services().GetProfileValue(name, defaultValue).toStdString());
}

float DeadBand(const char* textBox) {
    const char separator = strDecimalSeparator.isEmpty() ? '.' : strDecimalSeparator[0].toLatin1();
    return vb::CSng(vb::CDblText(telescopelink::WindowText(textBox).toStdString(), separator));
}

void LogGivenUp() {
    Services().AddToLog("Star re-centring given up: the telescope position could not be read");
}

// The sides for one axis; with the side undetermined the mount's hour angle decides, read
// afresh. Nothing when the right ascension cannot be read.
std::optional<telescopecore::RecenterSides> SidesNow(int16_t calibrationSide) {
    telescopecore::RecenterSides sides;
    sides.calibrationSide = calibrationSide;
    sides.meridianSide = intMeridianSide;
    if (intMeridianSide == telescopecore::kSideUndetermined) {
        const double ra = GetTelescopeRA();
        if (ra == kFailedReading) return std::nullopt;
        sides.hourAngleHours = GetHourAngle(ra);
    }
    return sides;
}

// The move of MoveTelescopeByPixels; false when it gave up before slewing or the slew
// failed or was stopped.
bool MoveByPixels(int16_t moveX, int16_t moveY) {
    telescopecore::PixelCalibration cal;
    cal.xPixelsPerArcSecRA = SettingNumber("XPixelsPerArcSecRA", "-1");
    cal.yPixelsPerArcSecRA = SettingNumber("YPixelsPerArcSecRA", "0");
    cal.xPixelsPerArcSecDec = SettingNumber("XPixelsPerArcSecDec", "0");
    cal.yPixelsPerArcSecDec = SettingNumber("YPixelsPerArcSecDec", "-1");
    // The declination is read first: the right-ascension offset depends on it.
    const double dec = GetTelescopeDec();
    if (dec == kFailedReading) return LogGivenUp(), false;
    const double ra = GetTelescopeRA();
    if (ra == kFailedReading) return LogGivenUp(), false;
    const telescopecore::SkyPosition to =
        telescopecore::PositionForPixelMove(cal, moveX, moveY, {ra, dec});
    return SlewToCoordinates(to.raHours, to.decDeg);
}

}  // namespace

bool RecenterStarWithTelescope(int16_t targetX, int16_t targetY) {
    try {
        if (!(sngHFR > 0)) return false;
        const int16_t calibrationSide =
            vb::CIntText(Services().GetProfileValue("LMCenterStarCalibration", "0").toStdString());
        // X axis.
        auto sides = SidesNow(calibrationSide);
        if (!sides) return LogGivenUp(), false;
        const auto moveX = telescopecore::RecenterAxisMove(
            {DeadBand("txtSlewDeadBandX"), sngStarXCenter, targetX}, *sides);
        if (!moveX) return false;
        // Y axis.
        sides = SidesNow(calibrationSide);
        if (!sides) return LogGivenUp(), false;
        const auto moveY = telescopecore::RecenterAxisMove(
            {DeadBand("txtSlewDeadBandY"), sngStarYCenter, targetY}, *sides);
        if (!moveY) return false;
        if (*moveX == 0 && *moveY == 0) return true;
        // A slew that failed or was stopped did not re-position the star.
        if (!MoveByPixels(*moveX, *moveY)) {
            Services().AddToLog("Re-positioning star with telescope move failed");
            return false;
        }
        Services().AddToLog("Re-positioning star with telescope move");
        return true;
    } catch (const vb::VbError&) {
        // A dead band that is no number ends the re-centring quietly.
        return false;
    }
}

bool MoveTelescopeByPixels(int16_t moveX, int16_t moveY) {
    try {
        return MoveByPixels(moveX, moveY);
    } catch (const vb::VbError&) {
        // A calibration value that is no number ends the move quietly.
        return false;
    }
}
