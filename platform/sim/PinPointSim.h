#pragma once
// The simulated plate-solving engine "PinPoint.Plate": real solves of the attached image
// with astrometry.net against index files of the world's synthetic sky (built once per sky
// tile into the user's cache folder), or of a folder of astrometry.net index files of the
// real sky when the catalogue path names one. Catalogue queries answer from the same
// catalogue. The edition is a platform setting: the line "PinPoint.Plate=LE" of the
// components setting file makes the LE edition, which refuses ImageArray; "=0" marks the
// engine not installed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/MemberFaults.h"
#include "platform/sim/core/FitsFile.h"
#include "platform/sim/core/PlateSolver.h"

namespace sim {

enum class PinPointEdition { Full, LE };

// A star of a catalogue that a test gives the engine (J2000).
struct FixtureStar {
    std::string identification;
    double magnitude = 0;
    double raHours = 0;
    double decDeg = 0;
};

struct PinPointEngineKind {
    PinPointEdition edition = PinPointEdition::Full;
    // When set, catalogue queries answer from these stars alone, in this order, with the
    // query's cone and magnitude range, whatever the catalogue and its folder.
    std::optional<std::vector<FixtureStar>> fixtureCatalog;
    // Where the synthetic sky's index files go; empty: the user's cache folder.
    std::string indexFolder;
    MemberFaults faults;
    // Solve calls made on engines of this kind (benchmarks and tests count them).
    uint64_t solveCalls = 0;
};

PinPointEngineKind& PinPointEngine();
void RegisterPinPoint();
void ResetPinPoint();

// The index cache of the world's sky (its folder: indexFolder, else
// $XDG_CACHE_HOME/observatory-sim/sky-index/<seed>).
SkyIndexCache& WorldSkyIndex();

// The frames a solve accepts: at least kMinSolveSidePx pixels a side, the long side at most
// kMaxSolveAspect times the short one; scales up to kMaxScaleArcsec (a degree a pixel).
constexpr int kMinSolveSidePx = 16;
constexpr int kMaxSolveAspect = 20;
constexpr double kMaxScaleArcsec = 3600;

// A solve of a frame as the engine does it: the stars found with the settings, the hint and
// its search radius, the scale hint (arc seconds per pixel), the catalogue folder (empty or
// not a folder of index files: the world's sky). Raises vb::kErrInvalidCall, naming the
// value, for a frame of another shape, a hint off the sky or a scale out of range. Under
// kMinMatchStars stars it ends at once, noStars set. Index files are built first when
// missing (with a log line); their time counts in maxSeconds, and the stop flag and the
// time limit end the solve between two builds. Raises the engine's errors for a failed
// index build.
struct FrameSolve {
    std::vector<DetectedStar> stars;
    int width = 0, height = 0;
    double hintRaHours = 0, hintDecDeg = 0;
    double scaleArcsec = 0;  // (0, kMaxScaleArcsec]
    double expansion = 0;    // of the search, as a fraction of the field
    double maxSeconds = 60;
    std::string catalogFolder;
    double faintMag = 16;
    const std::atomic<bool>* stop = nullptr;
    std::function<void()> poll;  // served while the solve runs
};
SolveResult SolveFrame(const FrameSolve& request, const std::string& source);

// The header cards of a tangent-plane solution (FITS pixel 1 is index 0).
std::vector<FitsCard> SolutionCards(const PlateSolution& s);

// Writes a tangent-plane solution into a FITS file's header (pixel 1 of FITS is index 0).
bool WriteFitsSolution(const std::string& path, const PlateSolution& s, std::string* error);

}  // namespace sim
