#pragma once
// Plate solving with astrometry.net, in-process through its library: star detection in a
// frame, index files of a star catalogue built with its index builder, and the blind-in-
// a-cone solve bounded in time and stoppable. The solution is refined by a linear fit to
// the catalogue stars it matches.
//
// Pixel coordinates are those of the image array, 0-based, x to the right along a row and
// y down the rows. A solution's matrix maps a pixel offset to a sky offset in degrees on
// the tangent plane, (east, north) = CD * (dx, dy); a FITS file whose first row is row 0
// carries the same matrix as CD1_1 .. CD2_2.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/core/StarCatalog.h"

namespace sim {

struct DetectedStar {
    double x = 0, y = 0;
    double flux = 0;
    double peak = 0;  // above the background
    int sizePx = 0;   // pixels above the detection limit
};

struct DetectSettings {
    double sigmaAboveMean = 4.0;   // detection limit, in noise sigmas
    double minimumBrightness = 0;  // peak above background, counts
    double minimumStarSizePx = 0;  // pixels above the limit
    int exclusionBorder = 0;       // stars this near the edge are dropped
    int maxStars = 0;              // brightest kept; 0: all
};

// The stars of a frame (values row by row), brightest first.
std::vector<DetectedStar> DetectStars(const std::vector<float>& pixels, int width, int height,
                                      const DetectSettings& settings);

// A tangent-plane solution.
struct PlateSolution {
    double crpixX = 0, crpixY = 0;  // reference pixel
    double raDeg = 0, decDeg = 0;   // its sky position (J2000)
    double cd[2][2] = {{0, 0}, {0, 0}};

    void PixelToSky(double x, double y, double& raDeg, double& decDeg) const;
    bool SkyToPixel(double raDeg, double decDeg, double& x, double& y) const;
    // Arc seconds per pixel (geometric mean of the two axes).
    double ScaleArcsec() const;
    // The signed scales and roll of this system's convention: scales in arc seconds per
    // pixel, the horizontal one negative for a mirrored image; the roll in degrees (0 to
    // 360) is the angle from the image's down direction (+y) to north, turning towards +x.
    // CD = [[H cos r, -V sin r], [H sin r, V cos r]] / 3600.
    void ScalesAndRoll(double& horizArcsec, double& vertArcsec, double& rollDeg) const;
    static void MatrixFromScalesAndRoll(double horizArcsec, double vertArcsec, double rollDeg,
                                        double cd[2][2]);
};

// A source of catalogue stars by cone.
using ConeQuery = std::function<std::vector<CatalogStar>(double raDeg, double decDeg,
                                                         double radiusDeg, double faintMag)>;

// Index files of the synthetic catalogue for tiles of the sky, built when first needed into
// a cache folder and kept there. A tile is a HEALPix cell; every tile gets one index per
// quad-size preset that suits the field sizes asked for. The tiles are of kTileNside, and
// coarser for the presets whose quads would not fit in one (fields wider than about 3.5
// degrees); the wide presets' indexes are built from the brightest stars of their tiles.
class SkyIndexCache {
  public:
    static constexpr int kTileNside = 32;
    // The widest field (its short side, arc minutes) that the presets serve: the widest
    // preset's quads are a third of it.
    static constexpr double kWidestFieldArcmin = 6700;

    SkyIndexCache(std::string folder, const StarCatalog* catalog);
    // The index files covering a cone, for fields of the given width (arc minutes);
    // missing ones are built first, with a note through `log` before each build. False,
    // with the reason, when a build fails or the cone is not a finite one; false with no
    // reason when `endBeforeBuild`, asked before each build, answers true.
    bool FilesFor(double raDeg, double decDeg, double radiusDeg, double fieldArcmin,
                  std::vector<std::string>& files, std::string* error,
                  const std::function<void(const std::string&)>& log = {},
                  const std::function<bool()>& endBeforeBuild = {});
    // Seconds spent building so far.
    double BuildSeconds() const { return buildSeconds_; }
    const std::string& Folder() const { return folder_; }

    // The presets (astrometry.net's scale numbers) for a field width.
    static std::vector<int> PresetsFor(double fieldArcmin);

  private:
    bool Build(int tile, int nside, int preset, const std::string& path, std::string* error);
    std::string folder_;
    const StarCatalog* catalog_;
    double buildSeconds_ = 0;
};

// astrometry.net index files found in a folder (real-sky catalogues).
std::vector<std::string> IndexFilesInFolder(const std::string& folder);
// The stars that a folder's index files hold within a cone (no magnitudes unless the files
// carry a MAG column; then they are cut at faintMag). None when a file cannot be read, with
// the reason in `error`.
std::vector<CatalogStar> IndexFilesCone(const std::vector<std::string>& files, double raDeg,
                                        double decDeg, double radiusDeg, double faintMag,
                                        std::string* error = nullptr);

struct SolveRequest {
    std::vector<DetectedStar> stars;  // brightest first
    int width = 0, height = 0;
    double hintRaDeg = 0, hintDecDeg = 0;
    double searchRadiusDeg = 1;
    double scaleLowArcsec = 0.1, scaleHighArcsec = 100;
    std::vector<std::string> indexFiles;
    double maxSeconds = 60;
    const std::atomic<bool>* stop = nullptr;  // set from elsewhere to end the solve
    // Called on the calling thread every few milliseconds while the solve runs (to serve
    // the program's events); it may set the stop flag.
    std::function<void()> poll;
    ConeQuery catalog;  // for the refining fit; may be empty
    double catalogFaintMag = 16;
};

// The fewest stars a match is made from (the stars of one quad).
constexpr int kMinMatchStars = 4;

struct SolveResult {
    bool solved = false;
    bool noStars = false;  // fewer than kMinMatchStars: nothing was tried
    bool timedOut = false;
    bool stopped = false;
    PlateSolution solution;
    int matchedStars = 0;
    double residualArcsec = 0;
    int fitOrder = 1;
    double seconds = 0;
    // An index file that cannot be read, and why; the solve ends unsolved.
    std::string indexError;
};

SolveResult SolvePlate(const SolveRequest& request);

// The refining fit alone: matches the detected stars to catalogue stars within
// `radiusPx` of where the solution puts them and fits the linear solution afresh about
// the image centre. Returns the number of matches (the solution is left alone under 6).
int RefineSolution(PlateSolution& solution, const std::vector<DetectedStar>& stars,
                   const std::vector<CatalogStar>& catalog, int width, int height, double radiusPx,
                   double* residualArcsec);

}  // namespace sim
