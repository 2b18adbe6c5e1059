#pragma once
// The guided correction that follows a measurement: the azimuth phase, then the elevation
// phase, each with three stages on the main window's "Polar Align" tab:
// 1. set-up: short exposures marked with a centred rectangle while the user puts a bright
//    star in it (Next starts the step, Skip skips the phase);
// 2. the correction step: one plate is solved; from the measured axis error the step finds
//    where the star would be with this component of the error removed and marks that target
//    in a fresh exposure (a crosshair, and a line from the star), or, when the target falls
//    outside the middle of the image, marks the star and slews the mount by the correction;
// 3. centring: short exposures with the same marks while the user turns only this phase's
//    adjuster until the star sits on the crosshair, then clicks Next.
//
// The steps work in positions of date: the solved centre is brought to its observed place
// of date before its hour angle, altitude, azimuth and target are formed, as the
// measurement did with its plates.

#include <QString>
#include <functional>

namespace brindlecourt {

// Set when a correction step has marked its target or slewed the mount.
extern bool boolCorrectionStepDone;
// The brightest star of a step's exposure, image pixels.
extern float sngBrightestStarX;
extern float sngBrightestStarY;

// What the correction uses of the exposures, the plate solving and the run controls: the
// parts of the main window that provide them install them here (tests install stand-ins).
// Left empty, the save, the wait and the two flags are the camera link's and the main
// window's own.
struct CorrectionServices {
    // One short exposure that becomes the camera program's current image; stopFlag tells
    // that a stop was requested.
    std::function<void(bool& stopFlag)> SimpleShortExpose;
    // One solve exposure of that many seconds through the camera program.
    std::function<void(double& exposure)> SetupCameraForSolve;
    // Saves the camera program's current image in the image folder under the name.
    std::function<void(QString& name)> SaveImageToFile;
    // Solves a saved image around (dblTargetRA + raOffset, dblTargetDec + decOffset); sets
    // boolPlateSolved and, solved, the centre (hours, degrees, J2000) and the matrix.
    std::function<void(const QString& fileName, double raOffset, double decOffset, double& solvedRA,
                       double& solvedDec, double& cd11, double& cd12, double& cd21, double& cd22)>
        SolvePlate;
    // Waits for Next, Skip or a stop; next tells that Next ended it.
    std::function<void(bool& next)> WaitForNextOrSkipClick;
    // The flags that the Next and Skip buttons set.
    std::function<bool&()> NextClicked;
    std::function<bool&()> SkipClicked;
};
CorrectionServices& CorrectionSeams();

// The instruction texts of the stages ("Azimuth" or "Elevation").
QString CorrectionSetupText(const QString& phase);
QString CorrectionStepText(const QString& phase);
QString CorrectionCentringText(const QString& phase);
QString CorrectionEndText();

// Runs both phases inside the run's command handler; the error (degrees, and the angle from
// Up towards E) is the measurement's and is not changed.
void CorrectMisAlignment(double& errorAmplitude, double& errorAngle);
// The correction steps; their outcome is boolCorrectionStepDone.
void PointAzCorrectionAllignmentStar(double& errorAmplitude, double& errorAngle);
void PointAltCorrectionAllignmentStar(double& errorAmplitude, double& errorAngle);

// Back to the state at program start (tests).
void ResetGuidedCorrection();

}  // namespace brindlecourt
