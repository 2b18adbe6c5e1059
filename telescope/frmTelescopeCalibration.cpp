// The telescope window's camera-to-sky calibration: the training that measures how a star
// moves on the chip as the telescope slews, the typed scale and angle, the two flips and the
// arrows that show north and east as the camera sees them. The arithmetic is the link core's
// (CameraCalibration).

#include <QFontMetricsF>
#include <cmath>
#include <optional>

#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/core/NonZeroValue.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/focuser_telescope/core/CameraCalibration.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/vb/Colors.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"
#include "telescope/frmTelescope.h"

using telescopecore::kFailedReading;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPopupSeconds = 5;
constexpr double kSettleSeconds = 1;
// Arcminutes of declination per degree; arcminutes of sky per hour of right ascension.
constexpr double kArcminPerDeg = 60;
constexpr double kArcminPerHour = 900;

struct MatrixSetting {
    const char* name;
    const char* fallback;
    double telescopecore::PixelCalibration::*value;
};
constexpr MatrixSetting kXRa{"XPixelsPerArcSecRA", "-1",
                             &telescopecore::PixelCalibration::xPixelsPerArcSecRA};
constexpr MatrixSetting kYRa{"YPixelsPerArcSecRA", "0",
                             &telescopecore::PixelCalibration::yPixelsPerArcSecRA};
constexpr MatrixSetting kXDec{"XPixelsPerArcSecDec", "0",
                              &telescopecore::PixelCalibration::xPixelsPerArcSecDec};
constexpr MatrixSetting kYDec{"YPixelsPerArcSecDec", "-1",
                              &telescopecore::PixelCalibration::yPixelsPerArcSecDec};

double StoredNumber(const char* name, const char* fallback) {
    return vb::CDblText(Services().GetProfileValue(name, fallback).toStdString());
}

// The field's number; nothing for an empty text or one that is no number.
std::optional<double> FieldNumber(const vb::VbTextBox* box) {
    const std::string text = box->Text().trimmed().toStdString();
    if (text.empty() || !vb::IsNumericText(text)) return std::nullopt;
    return vb::CDblText(text);
}

QString Formatted(double value, const char* pattern) {
    return QString::fromStdString(vb::Format(value, pattern));
}

// Thrown to leave the training through its abnormal end.
struct AbnormalEnd {};

}  // namespace

void frmTelescope::ConnectCalibrationHandlers() {
    cmdStartCalibrationTraining->OnClick([this] { cmdStartCalibrationTraining_Click(); });
    cmdStopCalibrationTraining->OnClick([this] { cmdStopCalibrationTraining_Click(); });
    txtImageScale->OnChange([this] { txtImageScale_Change(); });
    txtOrientation->OnChange([this] { txtOrientation_Change(); });
    txtCalSlewDistance->OnChange([this] { txtCalSlewDistance_Change(); });
    chkFlipLeftToRight->OnClick([this] { chkFlipLeftToRight_Click(); });
    chkFlipTopToBot->OnClick([this] { chkFlipTopToBot_Click(); });
    txtCalSlewDistance->OnKeyPress(KeyPressDecimal);
    txtImageScale->OnKeyPress(KeyPressDecimal);
    txtOrientation->OnKeyPress(KeyPressSignedDecimal);
}

// ---- The matrix and its display ----

void frmTelescope::ReloadCalibration() {
    for (const MatrixSetting& s : {kXRa, kYRa, kXDec, kYDec})
        calibration.*s.value = StoredNumber(s.name, s.fallback);
}

void frmTelescope::SaveCalibrationValue(const char* setting, double value) {
    // Stored data takes "." whatever the desktop's locale.
    Services().SaveProfileValue(setting, QString::number(value, 'f', 8));
}

void frmTelescope::ShowOrientation(double angleDeg) {
    boolSettingOrientation = true;
    txtOrientation->SetText(Formatted(angleDeg, "0.000"));
    boolSettingOrientation = false;
}

void frmTelescope::DrawArrow(double x, double y, const QString& label, bool decArrow) {
    const double length = std::hypot(x, y);
    if (!(length > 0)) return;  // a zero column has no direction to show
    const double ux = x / length, uy = y / length;
    vb::VbPictureBox& box = *picCameraOrientation;
    box.Scale(-1, -1, 1, 1);
    const QFontMetricsF metrics(box.font());
    const double w = box.width() > 0 ? metrics.horizontalAdvance(label) * 2 / box.width() : 0;
    const double h = box.height() > 0 ? metrics.height() * 2 / box.height() : 0;
    const double r = std::hypot(w, h);
    box.Scale(-1 - r, -1 - r, 1 + r, 1 + r);
    box.Line(0, 0, ux, -uy);
    box.SetCurrentX(decArrow ? ux - w / 2 : ux - w);
    box.SetCurrentY(decArrow ? -uy - h : -uy - h / 2);
    box.Print(label);
    Services().Pump();
}

void frmTelescope::DrawDecArrow(double x, double y) {
    DrawArrow(x, y, "N", true);
}

void frmTelescope::DrawRAArrow(double x, double y) {
    DrawArrow(x, y, "E", false);
}

void frmTelescope::DrawCalibrationArrows() {
    picCameraOrientation->Cls();
    DrawDecArrow(calibration.xPixelsPerArcSecDec, -calibration.yPixelsPerArcSecDec);
    DrawRAArrow(calibration.xPixelsPerArcSecRA, -calibration.yPixelsPerArcSecRA);
}

void frmTelescope::LoadCalibration() {
    ReloadCalibration();
    intFlipLeftToRight =
        vb::CInt(vb::Val(Services().GetProfileValue("FlipLeftToRight", "0").toStdString())) ? 1 : 0;
    intFlipTopToBot =
        vb::CInt(vb::Val(Services().GetProfileValue("FlipTopToBot", "0").toStdString())) ? 1 : 0;
    DrawCalibrationArrows();
    if (const auto scale = telescopecore::ImageScaleArcsecPerPx(calibration))
        txtImageScale->SetText(Formatted(*scale, "0.0000"));  // runs the image-scale rule
    else
        txtImageScale->SetText("");
    ShowOrientation(telescopecore::GetCameraAngle(calibration));
    boolLoadingFlips = true;
    chkFlipLeftToRight->SetValue(intFlipLeftToRight ? vb::vbChecked : vb::vbUnchecked);
    chkFlipTopToBot->SetValue(intFlipTopToBot ? vb::vbChecked : vb::vbUnchecked);
    boolLoadingFlips = false;
}

// ---- The typed scale and angle ----

void frmTelescope::txtOrientation_Change() {
    if (boolDesignValues || boolSettingOrientation) return;
    try {
        if (txtOrientation->Text().isEmpty()) return;
        ReloadCalibration();
        const auto angle = FieldNumber(txtOrientation);
        if (!angle) return;  // not a number (yet): nothing changes
        calibration = telescopecore::CalibrationForOrientation(calibration, *angle);
        DrawCalibrationArrows();
        SaveCalibrationValue(kXRa.name, calibration.xPixelsPerArcSecRA);
        SaveCalibrationValue(kXDec.name, calibration.xPixelsPerArcSecDec);
        SaveCalibrationValue(kYRa.name, calibration.yPixelsPerArcSecRA);
        SaveCalibrationValue(kYDec.name, calibration.yPixelsPerArcSecDec);
    } catch (const vb::VbError&) {
        // A stored value that is no number: the rule ends quietly.
    }
}

void frmTelescope::txtImageScale_Change() {
    if (boolDesignValues) return;
    try {
        if (txtImageScale->Text().isEmpty()) return;
        ReloadCalibration();
        const auto scale = FieldNumber(txtImageScale);
        // A scale of 0 or below (also "0" on the way to "0.5") would store a matrix of
        // astronomical size: it counts as no number.
        if (!scale || !(*scale > 0)) return;
        calibration = telescopecore::CalibrationForImageScale(calibration, *scale);
        SaveCalibrationValue(kXRa.name, calibration.xPixelsPerArcSecRA);
        SaveCalibrationValue(kXDec.name, calibration.xPixelsPerArcSecDec);
        SaveCalibrationValue(kYRa.name, calibration.yPixelsPerArcSecRA);
        SaveCalibrationValue(kYDec.name, calibration.yPixelsPerArcSecDec);
    } catch (const vb::VbError&) {
        // A stored value that is no number: the rule ends quietly.
    }
}

void frmTelescope::txtCalSlewDistance_Change() {
    if (boolDesignValues) return;
    Services().SaveProfileValue("TelescopeCalibrationSlewArcMin", txtCalSlewDistance->Text());
}

// ---- The flips ----

void frmTelescope::chkFlipLeftToRight_Click() {
    if (boolDesignValues || boolLoadingFlips) return;
    calibration = telescopecore::FlippedLeftToRight(calibration);
    // An angle field that holds no number counts as 0.
    ShowOrientation(
        telescopecore::OrientationAfterLeftRightFlip(FieldNumber(txtOrientation).value_or(0)));
    intFlipLeftToRight = chkFlipLeftToRight->Value() == vb::vbChecked ? 1 : 0;
    SaveCalibrationValue(kXRa.name, calibration.xPixelsPerArcSecRA);
    SaveCalibrationValue(kXDec.name, calibration.xPixelsPerArcSecDec);
    Services().SaveProfileValue("FlipLeftToRight", QString::number(intFlipLeftToRight));
    DrawCalibrationArrows();
}

void frmTelescope::chkFlipTopToBot_Click() {
    if (boolDesignValues || boolLoadingFlips) return;
    const double angle = FieldNumber(txtOrientation).value_or(0);
    calibration = telescopecore::FlippedTopToBottom(calibration);
    ShowOrientation(telescopecore::OrientationAfterTopBottomFlip(angle));
    intFlipTopToBot = chkFlipTopToBot->Value() == vb::vbChecked ? 1 : 0;
    SaveCalibrationValue(kYRa.name, calibration.yPixelsPerArcSecRA);
    SaveCalibrationValue(kYDec.name, calibration.yPixelsPerArcSecDec);
    Services().SaveProfileValue("FlipTopToBot", QString::number(intFlipTopToBot));
    DrawCalibrationArrows();
}

// ---- The training ----

void frmTelescope::cmdStopCalibrationTraining_Click() {
    Services().SetStopRequested(true);
    Services().AddToLog("Telescope Calilbration Training stopped by operator");
}

void frmTelescope::EndTraining() {
    cmdStartCalibrationTraining->SetBackColor(vb::vbButtonFace);
    cmdStopCalibrationTraining->SetEnabled(false);
    RestoreImagingSoftwareSettings();
}

void frmTelescope::cmdStartCalibrationTraining_Click() {
    // 1. start
    Services().SetStopRequested(false);
    if (cmdStartCalibrationTraining->BackColor() == vb::kBusyColor) return;
    double ra0 = kFailedReading, dec0 = kFailedReading;
    bool returnSlew = false;
    try {
        // 2. busy, camera settings, start position
        cmdStartCalibrationTraining->SetBackColor(vb::kBusyColor);
        cmdStopCalibrationTraining->SetEnabled(true);
        GetImagingSoftwareSettings();
        Services().Pump();
        Services().ShowPopupMessage(
            QString("Starting") + vb::kCrLf + "Telescope Calibration" + vb::kCrLf + "Training",
            kPopupSeconds);
        Services().AddToLog("");
        Services().AddToLog("Starting Telescope Calibration Training");
        Services().AddToLog("Start slews to remove backlash");
        ra0 = GetTelescopeRA();
        dec0 = GetTelescopeDec();
        // A start that cannot be read has nowhere to return to: no slew at all.
        if (ra0 == kFailedReading || dec0 == kFailedReading) return EndTraining();
        returnSlew = true;
        const auto stopCheck = [] {
            if (Services().StopRequested()) throw AbnormalEnd{};
        };
        stopCheck();

        // 3. side of the pier, stored with the matrix once the training succeeds
        std::optional<QString> side;
        if (chkTelescopeMeridianFlip->Value() == vb::vbChecked) {
            if (intMeridianSide == telescopecore::kSideEast) {
                side = "-1";
            } else if (intMeridianSide == telescopecore::kSideWest) {
                side = "1";
            } else if (intMeridianSide == telescopecore::kSideUndetermined) {
                int16_t answer = 0;
                AskYesNo("Is the telescope on the E side of pier pointing W?", answer);
                side = answer == 1 ? "1" : "-1";
            }
        } else {
            side = "0";
        }

        // 4. backlash slews
        const auto distance = [this] {
            return vb::CDblText(txtCalSlewDistance->Text().toStdString());
        };
        const double c = NonZeroValue(std::cos(dec0 * kPi / 180));
        const auto slew = [&](double ra, double dec) {
            SlewToCoordinates(ra, dec);
            stopCheck();
            WaitSeconds(kSettleSeconds);
        };
        slew(ra0, dec0 - 2 * distance() / kArcminPerDeg);
        slew(ra0, dec0);
        slew(ra0 + 2 * distance() / (kArcminPerHour * c), dec0);
        slew(ra0, dec0);
        Services().AddToLog("Backlash slews complete");

        // 5. to 7. the star at the start, west of it and north of that
        const auto find = [&] {
            PressFindStar();
            if (sngHFR == 0) {
                Services().AddToLog("Lost star: Calilbration Failed");
                throw AbnormalEnd{};
            }
            stopCheck();
            return telescopecore::StarCentre{sngStarXCenter, sngStarYCenter};
        };
        const telescopecore::StarCentre start = find();
        Services().AddToLog("Start slew to West");
        const double raWest = ra0 - distance() / (kArcminPerHour * c);
        slew(raWest, dec0);
        const telescopecore::StarCentre west = find();
        Services().AddToLog("Start slew to North");
        slew(raWest, dec0 + distance() / kArcminPerDeg);
        const telescopecore::StarCentre north = find();

        // 8. the matrix, checked before anything is stored
        const auto measured =
            telescopecore::CalibrationFromTraining(start, west, north, distance());
        if (!measured) {
            Services().AddToLog("The star did not move with the slews: Calibration Failed");
            throw AbnormalEnd{};
        }
        calibration = *measured;
        for (const MatrixSetting& s : {kXRa, kYRa, kXDec, kYDec})
            SaveCalibrationValue(s.name, calibration.*s.value);
        // The side belongs to this matrix: stored with it, never before.
        if (side) Services().SaveProfileValue("LMCenterStarCalibration", *side);

        // 9. and 10. scale and angle
        txtImageScale->SetText(
            Formatted(*telescopecore::ImageScaleArcsecPerPx(calibration), "0.0000"));
        Services().AddToLog("New Image Scale is " + txtImageScale->Text() + " arcsec per pixel");
        ShowOrientation(telescopecore::GetCameraAngle(calibration));
        Services().AddToLog("New Camera Angle is " + txtOrientation->Text() +
                            " degrees CW from North");
        // 11. and 12. mirror and arrows
        Services().AddToLog(telescopecore::ImageIsMirrored(calibration) > 0
                                ? "Sky Image is NOT mirrored"
                                : "Sky Image IS mirrored");
        DrawCalibrationArrows();

        // 13. to 15. back to the start
        Services().AddToLog("Return to initial RA and Dec");
        SlewToCoordinates(ra0, dec0);
        Services().ShowPopupMessage(
            QString("Telescope Calibration") + vb::kCrLf + "Training Complete", kPopupSeconds);
        Services().AddToLog("Telescope Calibration Training Complete");
        EndTraining();
    } catch (const AbnormalEnd&) {
        try {
            Services().AddToLog("Return to initial RA and Dec");
            if (returnSlew) {
                // A stop ends the training, not the way back: the slew would see the flag
                // and abort at once. The flag is set again for whoever reads it next.
                const bool stopped = Services().StopRequested();
                Services().SetStopRequested(false);
                SlewToCoordinates(ra0, dec0);
                if (stopped) Services().SetStopRequested(true);
            }
            EndTraining();
        } catch (const vb::VbError&) {
        }
    } catch (const vb::VbError&) {
        // An error of the training itself (a distance that is no number, ...): it ends at
        // once, without a return slew.
        try {
            EndTraining();
        } catch (const vb::VbError&) {
        }
    }
}
