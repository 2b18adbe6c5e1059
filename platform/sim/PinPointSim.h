#pragma once
// The simulated plate-solving engine "PinPoint.Plate": real solves of the attached image
// with astrometry.net against index files of the world's synthetic sky (built once per sky
// tile into the user's cache folder), or of a folder of astrometry.net index files of the
// real sky when the catalogue path names one. Catalogue queries answer from the same
// catalogue. The edition is a platform setting: the line "PinPoint.Plate=LE" of the
// components setting file makes the LE edition, which refuses ImageArray; "=0" marks the
// engine not installed.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/MemberFaults.h"
#include "platform/sim/core/FitsFile.h"
#include "platform/sim/core/PlateSolver.h"

namespace sim {

enum class PinPointEdition { Full, LE };

struct PinPointEngineKind {
    PinPointEdition edition = PinPointEdition::Full;
    // Where the synthetic sky's index files go; empty: the user's cache folder.
    std::string indexFolder;
    MemberFaults faults;
};

PinPointEngineKind& PinPointEngine();
void RegisterPinPoint();
void ResetPinPoint();

// The index cache of the world's sky (its folder: indexFolder, else
// $XDG_CACHE_HOME/observatory-sim/sky-index/<seed>).
SkyIndexCache& WorldSkyIndex();

// A solve of a frame as the engine does it: the stars found with the settings, the hint and
// its search radius, the scale hint (arc seconds per pixel; 0: any), the catalogue folder
// (empty or not a folder of index files: the world's sky). Index files are built first
// when missing (with a log line). Raises the engine's errors for a failed index build.
struct FrameSolve {
    std::vector<DetectedStar> stars;
    int width = 0, height = 0;
    double hintRaHours = 0, hintDecDeg = 0;
    double scaleArcsec = 0;
    double expansion = 0;  // of the search, as a fraction of the field
    double maxSeconds = 60;
    std::string catalogFolder;
    double faintMag = 16;
    const std::atomic<bool>* stop = nullptr;
    std::function<void()> poll;  // served while the solve runs
};
SolveResult SolveFrame(const FrameSolve& request, const std::string& source);

// Sexagesimal text ("12 34 56.7", "+12:34:56") as a number; false when it is none.
bool ParseSexagesimal(const std::string& text, double& value);
// The header cards of a tangent-plane solution (FITS pixel 1 is index 0).
std::vector<FitsCard> SolutionCards(const PlateSolution& s);

// Reads a FITS image's pixels (row 0 first) as floats; false when it cannot be read.
bool ReadFitsImage(const std::string& path, std::vector<float>& pixels, int& width, int& height);
// Writes a tangent-plane solution into a FITS file's header (pixel 1 of FITS is index 0).
bool WriteFitsSolution(const std::string& path, const PlateSolution& s, std::string* error);

}  // namespace sim
