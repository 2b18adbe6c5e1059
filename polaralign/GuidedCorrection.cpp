/*
 * Runs the guided polar-alignment correction. CorrectMisAlignment drives the azimuth phase and
 * then the elevation phase: each has a loop of short exposures that ends on Next or Skip and,
 * after Next, a correction step and a centring loop. Both steps share StepBeginning, which reads
 * the mount, site and sidereal time and then exposes, saves and solves one plate, and MarkOrSlew,
 * which either marks the target or slews the mount. Exposures, solving and the button flags go
 * through the file-scope services object. A step reports its result only through
 * boolCorrectionStepDone, and stepFailure carries its reason to AbortPath.
 */
#include "polaralign/GuidedCorrection.h"

#include <QFile>
#include <optional>

#include "common/modFile_IO.h"
#include "common/modUtilityTime.h"
#include "platform/ascom/Util.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/Utilities.h"
#include "polaralign/core/ObservedPlace.h"
#include "polaralign/core/PolarMath.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMain.h"
#include "polaralign/modComponentsCamera.h"
#include "polaralign/modComponentsImage.h"
#include "polaralign/modComponentsTelescope.h"

namespace brindlecourt {

// Cleared at the start of every StepBeginning and set only on the last line of MarkOrSlew;
// StepAndCentring reads it to choose between centring and abort.
bool boolCorrectionStepDone = false;
// Set by MarkOrSlew from the step's exposure and kept afterwards, so every exposure of the
// centring loop draws its line from this same pixel.
float sngBrightestStarX = 0;
float sngBrightestStarY = 0;

namespace {

// Passed to DrawCenteredRectangles for the set-up stage's marks.
constexpr double kRectangleFraction = 0.2;
// The camera program needs a moment after a solve exposure before its image can be saved.
constexpr double kSaveAfterExposeSeconds = 3;

// The button-face system colour.
constexpr int32_t kButtonFaceColor = static_cast<int32_t>(0x8000000F);

// Starts with every member empty. NextClicked and SkipClicked fall back to the main window's
// flags, but SimpleShortExpose, SetupCameraForSolve and SolvePlate are called with no fallback, so
// they must be set before a correction runs.
CorrectionServices services;
// Why the last step ended without marking its target, when it was no failed solve.
QString stepFailure;

frmMain& Main() {
    return vb::Form<frmMain>();
}

// Log formatting: six decimals for coordinates and none for pixel positions.
QString F6(double v) {
    return QString::fromStdString(vb::Format(v, "0.000000"));
}
QString F0(double v) {
    return QString::fromStdString(vb::Format(v, "0"));
}
void Log(const QString& line) {
    brindlecourt::AddToLog(line);
}

void Active(vb::VbLabel* label) {
    ApplyColorScheme(*label);
}
void Idle(vb::VbLabel* label) {
    SetIndicatorIdle(*label);
}

void ShowInstructions(const QString& text, bool centred) {
    Main().txtInstructions->SetAlignment(centred ? vb::vbCenter : vb::vbLeftJustify);
    Main().txtInstructions->SetText(text);
}

// Returns a reference, so the same flag can be cleared before a loop and then polled by it,
// wherever services keeps it.
bool& NextClicked() {
    return services.NextClicked ? services.NextClicked() : Main().boolNextClicked;
}
bool& SkipClicked() {
    return services.SkipClicked ? services.SkipClicked() : Main().boolSkipClicked;
}

// The pause between two short exposures: the number the delay field begins with.
double ExposureDelaySeconds() {
    return vb::Val(Main().txtContinuousExposeDelay->Text().toStdString());
}

// Go continues. Abort goes through AbortPath, which logs. Closing returns without logging
// anything.
enum class Outcome { Go, Abort, Closing };

// The run's check: a stop takes the abort path, closing returns at once.
Outcome Check() {
    // A stop is tested first; if the program is also closing, AbortPath still logs nothing because
    // it returns on boolAppClosing.
    if (boolStopRequested) return Outcome::Abort;
    if (boolAppClosing) return Outcome::Closing;
    return Outcome::Go;
}

// Logs any pending reason once and then clears it. When closing, it logs nothing and stepFailure
// is kept.
void AbortPath() {
    if (boolAppClosing) return;
    if (!stepFailure.isEmpty()) Log(stepFailure);
    stepFailure.clear();
    Log("Align Aborted");
}

// Stores the reason and returns false so that callers can write return Fail(...). An empty reason
// adds no reason line to the abort.
bool Fail(const QString& why) {
    stepFailure = why;
    return false;
}

// Before an exposure: no failure, no message.
void BeforeExposure() {
    // Clears the failure flag and message, so that a failure left by an earlier operation is not
    // read as this exposure's.
    boolOperationFailed = false;
    strErrorMessage.clear();
}
// After a failed one: the camera link has logged its message; when it gave none, the abort
// says that the exposure failed.
bool ExposureFailed() {
    return Fail(strErrorMessage.isEmpty() ? QString("Exposure failed") : QString());
}

// One short exposure of a loop; a failed one ends the correction with the camera's message.
Outcome LoopExposure() {
    Active(Main().lblExpose);
    BeforeExposure();
    bool stopFlag = false;
    services.SimpleShortExpose(stopFlag);
    // A stop returns before the failure check, so no reason is stored and the abort logs only
    // "Align Aborted".
    if (stopFlag) return Outcome::Abort;
    Idle(Main().lblExpose);
    if (boolOperationFailed) {
        ExposureFailed();
        return Outcome::Abort;
    }
    return Outcome::Go;
}

// Repeats short exposures with the stage's marks until Next or Skip. Go: Next or Skip
// ended it (the flags tell which).
Outcome ExposureLoop(const std::function<void()>& mark) {
    // Clearing both flags first stops a click from an earlier stage from ending this loop. The
    // loop always takes at least one exposure because the flags are tested at its end.
    NextClicked() = false;
    SkipClicked() = false;
    do {
        if (Outcome o = LoopExposure(); o != Outcome::Go) return o;
        mark();
        // Lets button clicks and a stop request be processed before Check reads them.
        vb::DoEvents();
        if (Outcome o = Check(); o != Outcome::Go) return o;
        // A click during this pause ends the loop only after the pause is over.
        Wait(ExposureDelaySeconds());
    } while (!NextClicked() && !SkipClicked());
    return Outcome::Go;
}

void SetupMarks() {
    double fraction = kRectangleFraction;
    DrawCenteredRectangles(fraction);
}

void CentringMarks() {
    const auto whole = [](double v) { return static_cast<int32_t>(vb::RoundHalfEven(v)); };
    DrawLineOnImage(whole(sngBrightestStarX), whole(sngBrightestStarY), whole(dblTargetX),
                    whole(dblTargetY));
    // The crosshair is drawn at the unrounded target, while the line runs between rounded pixels.
    CrossHair(dblTargetX, dblTargetY);
}

// ---- The correction steps ----

// The step's plate: the solved centre as the tube saw it (of date, refracted), the
// sidereal time and latitude read before the exposure, and the solve's matrix.
struct StepPlate {
    // lst is in hours and lat in degrees, both read before the exposure. ra (hours) and dec
    // (degrees) are the plate centre of date.
    double lst = 0, lat = 0;
    double ra = 0, dec = 0;
    ScaleMatrix matrix;
};

// The simulator writes kSavedImageFile and the camera program saves as kSavedImageName, both in
// ImageFolder. Success is judged only by whether the file exists afterwards; a save call that
// reports nothing cannot by itself make this succeed.
bool ExposeAndSave(QString& fileName) {
    const QString folder = ImageFolder();
    fileName = boolSimulatorTelescope ? kSavedImageFile : kSavedImageName;
    const QString path = JoinPath(folder, fileName);
    // The image solved is the one taken now, never one left from before.
    QFile::remove(path);
    if (boolSimulatorTelescope) {
        // The simulator telescope writes "SavedImage.fit"; a failure is the camera link's
        // to report, as with the camera program.
        BeforeExposure();
        if (!TakeSimulatorTelescopeImage()) return ExposureFailed();
    } else {
        // The solve exposure length comes from the exposure field, read before the failure flags
        // are cleared.
        double exposure = vb::CDblText(Main().txtExposeInterval->Text().toStdString());
        BeforeExposure();
        services.SetupCameraForSolve(exposure);
        if (boolOperationFailed) return ExposureFailed();
        Wait(kSaveAfterExposeSeconds);
        // A local copy is used because the save takes its name by non-const reference.
        QString name = kSavedImageName;
        if (services.SaveImageToFile)
            services.SaveImageToFile(name);
        else
            SaveImageToFile(name);
    }
    if (!FileExists(path)) return Fail("The correction image was not saved: " + path);
    return true;
}

bool StepBeginning(bool azimuth, StepPlate& plate) {
    boolCorrectionStepDone = false;
    stepFailure.clear();
    const TelescopeReading ra = GetTelescopeRA();
    const TelescopeReading dec = GetTelescopeDec();
    if (!ra.ok || !dec.ok) return Fail("Could not read the telescope position");
    // The mount's reading becomes the target. SolvePlate, called below with zero offsets, searches
    // around it, and OffsetsOf measures from it.
    dblTargetRA = NormalizeHours(ra.value);
    dblTargetDec = dec.value;
    QString why;
    const std::optional<ObservingSite> site = ObservingSiteNow(why);
    if (!site) return Fail(why);
    plate.lat = site->latitudeDeg;
    Active(Main().lblExpose);
    vb::DoEvents();
    const TelescopeReading lst = SiderealTime();
    if (!lst.ok) return Fail("Could not read the sidereal time");
    plate.lst = lst.value;
    // The plate's time for ObservedPlaceOfJ2000 is taken before the exposure, like the sidereal
    // time.
    const double utc = ::JulianDateNow();

    QString fileName;
    if (!ExposeAndSave(fileName)) {
        Idle(Main().lblExpose);
        return false;
    }
    // The step's heading is logged only after the image was saved.
    Log(azimuth ? "*** Az Correction ***" : "*** Elevation Correction ***");
    Idle(Main().lblExpose);
    Active(Main().lblSolve);
    vb::DoEvents();
    boolAllowSpiralSearch = false;
    double solvedRa = 0, solvedDec = 0;
    ScaleMatrix& m = plate.matrix;
    services.SolvePlate(fileName, 0, 0, solvedRa, solvedDec, m.M11, m.M12, m.M21, m.M22);
    // A failed solve logs its own abort line and leaves stepFailure empty, so AbortPath adds only
    // "Align Aborted".
    if (!boolPlateSolved) {
        Log(azimuth ? "Azimuth Correction Aborted !!" : "Polar Align Aborted !!");
        Idle(Main().lblSolve);
        return false;
    }
    Log(azimuth ? "Azimuth Correction Plate Solved" : "Elevation Correction Plate Solved");
    // The solve is J2000; the sidereal time, the pole and the target are of date.
    const std::optional<ObservedPlace> place =
        ObservedPlaceOfJ2000(solvedRa, solvedDec, utc, *site, StandardAtmosphere(site->heightM));
    if (!place) {
        Idle(Main().lblSolve);
        return Fail("The plate's time is out of range");
    }
    plate.ra = place->raHours;
    plate.dec = place->decDeg;
    return true;
}

// The end of both steps: the target marked in a fresh exposure, or the star marked and the
// mount slewed when the target lies outside the middle of the image.
void MarkOrSlew(const StepPlate& plate, double moveRa, double moveDec, double slewRa,
                double slewDec) {
    vb::DoEvents();
    BeforeExposure();
    bool stopFlag = false;
    services.SimpleShortExpose(stopFlag);  // a stop is seen by the next loop
    // On a failed exposure the step stays undone and the mount does not move.
    if (boolOperationFailed) {
        Idle(Main().lblSolve);
        ExposureFailed();
        return;
    }
    const StarOnImage star = FindBrightestStar();
    if (!star.found) {
        // Logged by the search; nothing is marked and the mount stays.
        Idle(Main().lblSolve);
        return;
    }
    sngBrightestStarX = star.x;
    sngBrightestStarY = star.y;
    Log("Brightest Star X = " + F0(sngBrightestStarX) +
        ", Brightest Star Y = " + F0(sngBrightestStarY));
    // When this is false, dblTargetX/Y hold the target pixel drawn by CentringMarks. When it is
    // true, the target is replaced by the star's pixel, so the centring crosshair stays where the
    // star was before the slew.
    const bool offImage = MarkTargetOnImage(NormalizeHours(moveRa), moveDec, plate.ra, plate.dec,
                                            sngBrightestStarX, sngBrightestStarY, plate.matrix);
    if (!offImage) {
        Log("Star is on Plate");
        Log("Target X = " + F0(dblTargetX) + ", Target Y = " + F0(dblTargetY));
        CentringMarks();
        Idle(Main().lblSolve);
    } else {
        CrossHair(sngBrightestStarX, sngBrightestStarY);
        dblTargetX = sngBrightestStarX;
        dblTargetY = sngBrightestStarY;
        Idle(Main().lblSolve);
        Active(Main().lblSlew);
        Log("Star is not on Plate");
        Log("Slewing Telescope to: RA = " + F6(slewRa) + ", Dec = " + F6(slewDec));
        QString hms, dms;
        if (objAscomUtil) {
            // Hours are turned into degrees first: 2.5 h gives 37.5°. Without objAscomUtil the
            // sexagesimal line is still logged, with empty values.
            hms = QString::fromStdString(objAscomUtil->DegreesToHMS(slewRa * 15));
            dms = QString::fromStdString(objAscomUtil->DegreesToDMS(slewDec));
        }
        Log("                      RA = " + hms + ", Dec = " + dms);
        // A refused slew leaves the step undone, with its reason kept for AbortPath.
        if (!SlewToCoordinates(slewRa, slewDec)) {
            Idle(Main().lblSlew);
            Fail("Telescope slew failed");
            return;
        }
    }
    Idle(Main().lblSlew);
    vb::DoEvents();
    // Reached only after the target was marked or the slew succeeded.
    boolCorrectionStepDone = true;
}

// Where the misaligned mount reads the plate centre, as offsets from its own reading.
struct MountOffsets {
    double ra = 0, dec = 0;
};
// The slew target then works out as mount reading + (transformed target − transformed plate
// centre). For example, with the mount at RA 5.0 h, the plate transformed to 5.1 h and the target
// transformed to 5.3 h, off.ra is 0.1 and the slew RA is 5.3 − 0.1 = 5.2 h. For Dec, with the
// mount at 40°, the plate transformed to 40.2° and the target to 40.5°, off.dec is −0.2 and the
// slew Dec is 40.3°.
MountOffsets OffsetsOf(const StepPlate& plate, double amplitude, double angle) {
    const ScopePosition scope =
        TransformCoordinatesFromSkyToScope(plate.ra, plate.dec, plate.lst, amplitude, angle);
    return {NormalizeHours(scope.ScopeRA - dblTargetRA), dblTargetDec - scope.ScopeDec};
}

// ---- The phases ----

// A phase's step and centring stage after Next in its set-up stage. Go: done.
Outcome StepAndCentring(const QString& phase, void (*step)(double&, double&), double& amplitude,
                        double& angle) {
    frmMain& w = Main();
    w.cmdNext->SetEnabled(false);
    w.cmdSkip->SetEnabled(false);
    w.cmdExpose->SetEnabled(false);
    ShowInstructions(CorrectionStepText(phase), true);
    step(amplitude, angle);
    if (!boolCorrectionStepDone) return Outcome::Abort;
    ShowInstructions(CorrectionCentringText(phase), false);
    w.cmdNext->SetEnabled(true);
    const Outcome o = ExposureLoop(CentringMarks);
    w.cmdNext->SetBackColor(kButtonFaceColor);
    return o;
}

}  // namespace

// Returns the file's own services object, so callers install functions in place.
CorrectionServices& CorrectionSeams() {
    return services;
}

// Each instruction text is a set of lines joined with CR-LF for the instructions box.
QString CorrectionSetupText(const QString& phase) {
    return QStringList{"Polar " + phase + " Correction",    "1. Slew Telescope to place",
                       "     any Bright Star in rectangle", "     and Sync",
                       "2. Click Next Button to start,",    "     or click Skip Button to skip"}
        .join(vb::kCrLf);
}

QString CorrectionStepText(const QString& phase) {
    return QStringList{"Polar " + phase + " Correction", "", "Determining Correction", "",
                       "Please Wait"}
        .join(vb::kCrLf);
}

QString CorrectionCentringText(const QString& phase) {
    return QStringList{"Polar " + phase + " Correction",
                       "1. Center Star on Cross Hair",
                       "      using ONLY",
                       "      polar " + phase + " adjuster",
                       "Do Not center by slewing!!",
                       "2. Click Next when centered"}
        .join(vb::kCrLf);
}

QString CorrectionEndText() {
    return QStringList{"Polar Alignment Correction", "was Successful!", "", "",
                       "Click Next to measure again"}
        .join(vb::kCrLf);
}

void CorrectMisAlignment(double& errorAmplitude, double& errorAngle) {
    frmMain& w = Main();
    stepFailure.clear();
    w.lblMeasure->SetCaption("Correct");
    for (vb::VbLabel* frame : {w.lblFrame1, w.lblFrame2, w.lblFrame3}) frame->SetVisible(false);
    w.lblAlt->SetVisible(true);
    w.lblAz->SetVisible(true);
    Active(w.lblAz);
    ShowInstructions(CorrectionSetupText("Azimuth"), false);
    // Set when either phase starts its step. Only then are the end text and the final wait shown;
    // if both phases are skipped, the function returns silently.
    bool corrected = false;

    // Turns an outcome into "stop here", logging the abort for Abort only.
    const auto ended = [](Outcome o) {
        if (o == Outcome::Abort) AbortPath();
        return o != Outcome::Go;
    };

    // Azimuth.
    if (ended(ExposureLoop(SetupMarks))) return;
    w.cmdNext->SetBackColor(kButtonFaceColor);
    // Catches a stop that came during the loop's last pause, after its own check.
    if (ended(Check())) return;
    // Only Next runs the azimuth step; Skip goes straight on to elevation.
    if (NextClicked()) {
        corrected = true;
        if (ended(StepAndCentring("Azimuth", PointAzCorrectionAllignmentStar, errorAmplitude,
                                  errorAngle)))
            return;
        if (ended(Check())) return;
    }

    // Elevation.
    w.cmdSkip->SetEnabled(true);
    Idle(w.lblAz);
    Active(w.lblAlt);
    ShowInstructions(CorrectionSetupText("Elevation"), false);
    if (ended(ExposureLoop(SetupMarks))) return;
    w.cmdNext->SetBackColor(kButtonFaceColor);
    if (ended(Check())) return;
    if (NextClicked()) {
        corrected = true;
        if (ended(StepAndCentring("Elevation", PointAltCorrectionAllignmentStar, errorAmplitude,
                                  errorAngle)))
            return;
    }

    if (!corrected) return;
    ShowInstructions(CorrectionEndText(), true);
    w.cmdNext->SetEnabled(true);
    bool next = false;
    if (services.WaitForNextOrSkipClick)
        services.WaitForNextOrSkipClick(next);
    else
        w.WaitForNextOrSkipClick(next);
}

void PointAzCorrectionAllignmentStar(double& errorAmplitude, double& errorAngle) {
    StepPlate p;
    if (!StepBeginning(true, p)) return;
    const double plateHa = p.lst - p.ra;
    Log("Az Plate RA = " + F6(p.ra) + ", Az Plate Dec = " + F6(p.dec));
    const MountOffsets off = OffsetsOf(p, errorAmplitude, errorAngle);
    Log("RA Offset = " + F6(NormalizeHourAngle(off.ra)) + ", Dec Offset = " + F6(off.dec));

    // The pole axis as the error puts it: hour angle (360 − angle)/15 h and Dec 90 − amplitude.
    // For example, amplitude 0.5° and angle 90° give HA 18 h and Dec 89.5°.
    const AltAz axis = EquatorialToAltAz((360 - errorAngle) / 15, 90 - errorAmplitude, p.lat);
    Log("Axis Alt = " + F6(axis.Alt) + ", Axis Az = " + F6(axis.Az));
    const AltAz plate = EquatorialToAltAz(plateHa, p.dec, p.lat);
    Log("Plate Alt = " + F6(plate.Alt) + ", Plate Az = " + F6(plate.Az));
    // The star shifted in azimuth by the axis's azimuth error.
    const double moveAlt = plate.Alt;
    // The star keeps its altitude and moves by the axis azimuth's difference from 180. With plate
    // Az 120 and axis Az 180.3, Move To Az is 120.3.
    const double moveAz = plate.Az - 180 + axis.Az;
    Log("Move To Alt = " + F6(moveAlt) + ", Move To Az = " + F6(moveAz));
    const HourAngleDec move = AltAzToEquatorial(moveAlt, moveAz, p.lat);
    // Left unnormalised here; the logs and MarkOrSlew normalise it.
    const double moveRa = p.lst - move.ha;
    Log("Move To RA = " + F6(NormalizeHours(moveRa)) + ", Move To Dec = " + F6(move.Dec));
    const ScopePosition ts =
        TransformCoordinatesFromSkyToScope(moveRa, move.Dec, p.lst, errorAmplitude, errorAngle);
    Log("TrueScope Move To RA = " + F6(NormalizeHours(ts.ScopeRA)) + ", Dec = " + F6(ts.ScopeDec));
    MarkOrSlew(p, moveRa, move.Dec, NormalizeHours(ts.ScopeRA - off.ra), ts.ScopeDec + off.dec);
}

void PointAltCorrectionAllignmentStar(double& errorAmplitude, double& errorAngle) {
    StepPlate p;
    if (!StepBeginning(false, p)) return;
    const double plateHa = NormalizeHours(p.lst - p.ra);
    Log("Elevation Plate RA = " + F6(p.ra) + ", Dec = " + F6(p.dec));
    const AltAz axis =
        EquatorialToAltAz(NormalizeHours((360 - errorAngle) / 15), 90 - errorAmplitude, p.lat);
    // The axis turned in azimuth onto the meridian at the same altitude: the elevation part.
    const HourAngleDec mer = AltAzToEquatorial(axis.Alt, 180, p.lat);
    // The meridian elevation error: a Dec of 89.7° gives 0.3°. The mount offsets use this error
    // with the angle mer.ha × 15 degrees.
    const double merAmp = 90 - mer.Dec;
    const MountOffsets off = OffsetsOf(p, merAmp, mer.ha * 15);
    Log("RA Offset = " + F6(NormalizeHourAngle(off.ra)) + ", Dec Offset = " + F6(off.dec));
    Log("Axis Alt = " + F6(axis.Alt) + ", Axis Az = " + F6(axis.Az));
    Log("Merridian HA = " + F6(mer.ha) + ", Dec = " + F6(mer.Dec));
    Log("Merridian Error Amplitude = " + F6(merAmp));
    const AltAz plate = EquatorialToAltAz(plateHa, p.dec, p.lat);
    Log("Plate Alt = " + F6(plate.Alt) + ", Plate Az = " + F6(plate.Az));
    HourAngleDec move;
    double angle = 0;
    // An axis within 6 h of hour angle 0 lies above the pole. There the target is found at a
    // latitude lowered by merAmp with angle 0; otherwise the latitude is raised by merAmp and the
    // angle is 180. For example, mer.ha 23.9 takes the first branch.
    if (mer.ha <= 6 || mer.ha >= 18) {
        Log("Axis points above Pole");
        move = AltAzToEquatorial(plate.Alt, plate.Az, p.lat - merAmp);
        angle = 0;
    } else {
        Log("Axis points below Pole");
        move = AltAzToEquatorial(plate.Alt, plate.Az, p.lat + merAmp);
        angle = 180;
    }
    const double moveRa = NormalizeHours(p.lst - move.ha);
    Log("Move To RA = " + F6(moveRa) + ", Move To Dec = " + F6(move.Dec));
    const ScopePosition ts =
        TransformCoordinatesFromSkyToScope(moveRa, move.Dec, p.lst, merAmp, angle);
    Log("TrueScope Move To RA = " + F6(NormalizeHours(ts.ScopeRA)) + ", Dec = " + F6(ts.ScopeDec));
    MarkOrSlew(p, moveRa, move.Dec, NormalizeHours(ts.ScopeRA - off.ra), ts.ScopeDec + off.dec);
}

void ResetGuidedCorrection() {
    boolCorrectionStepDone = false;
    sngBrightestStarX = sngBrightestStarY = 0;
    stepFailure.clear();
    // Emptying services brings back the main window's flags and the camera link's save and wait.
    services = {};
}

}  // namespace brindlecourt
