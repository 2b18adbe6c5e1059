#pragma once
// The measuring run behind the main window's Run button (frmMain::cmdRun_Click): three plates
// at the starting position and one and two slew steps further in right ascension, each
// slewed to, settled, exposed, saved and solved; the polar error computed from them, plotted
// and logged; the mount slewed back; and, on Next, the guided correction.
//
// What the run uses of the telescope, the simulator telescope's camera, the plot window and
// the correction goes through RunSeams(); left empty, each is the program's own. The
// exposure through the camera program, the save and the solve are the ones the correction
// uses (CorrectionSeams()), so that both take their images the same way.
//
// A run that cannot go on with what came back ends with "Align Aborted" and the reason in the
// log and a pop-up: no valid site, a telescope reading that failed or a Dec out of range, a
// slew refused or timed out, an exposure or a save that failed. Its working image
// ("SavedImage.fit") is removed before each exposure, so a solve never reads an image left
// from before; a time-stamped image (setting "SaveImages") never replaces an earlier one.

#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "polaralign/core/ObservedPlace.h"
#include "polaralign/modComponentsTelescope.h"

namespace brindlecourt {

struct RunServices {
    // The mount's position (RA hours, Dec degrees) and the local sidereal time (hours).
    std::function<TelescopeReading()> TelescopeRA;
    std::function<TelescopeReading()> TelescopeDec;
    std::function<TelescopeReading()> SiderealTime;
    // Whether the mount's coordinates are of date (else J2000).
    std::function<bool()> CoordinatesOfDate;
    // Slews and returns when the mount has stopped; false when it did not get there.
    std::function<bool(double raHours, double decDeg)> SlewToCoordinates;
    // The settle wait after a slew, seconds (the program's Wait).
    std::function<void(double seconds)> SettleWait;
    // The site of the computation; empty, with the reason, when there is none.
    std::function<std::optional<ObservingSite>(QString& why)> Site;
    // The simulator telescope's exposure and its save to a full path; both raise on failure.
    std::function<void()> SimulatorExpose;
    std::function<void(const QString& path)> SimulatorSave;
    // The plot window: its polar plot cleared, the offsets shown, the two plots drawn.
    std::function<void()> ClearPolarPlot;
    std::function<void(const QString& offsetRA, const QString& offsetDec)> ShowOffsets;
    std::function<void(double errorAmplitude, double errorAngle)> PlotPolar;
    std::function<void(const std::array<double, 3>& solvedRA,
                       const std::array<double, 3>& decError)>
        PlotError;
    // The hand-over after Next.
    std::function<void(double& errorAmplitude, double& errorAngle)> CorrectMisAlignment;
};
RunServices& RunSeams();

// The instructions the run shows.
enum class RunPrompt {
    Start,
    StepOutOfRange,
    Plate1Failed,
    Plate2Failed,
    Plate3Failed,
    CalculationFailed,
    Succeeded
};
QString RunInstructionText(RunPrompt prompt);

// The step is accepted from 1 to 45 degrees (either sign).
inline constexpr double kMinRunStepDeg = 1;
inline constexpr double kMaxRunStepDeg = 45;

// The image name for the next exposure in folder: "SavedImage.fit", or with the setting
// "SaveImages" at 1 the local time "HH_mm_ss" and "_Image.fit"; a time-stamped name already
// taken gets "_2", "_3", ... before its extension.
QString RunImageName(const QString& folder);

// Back to the state at program start (tests).
void ResetMeasuringRun();

}  // namespace brindlecourt
