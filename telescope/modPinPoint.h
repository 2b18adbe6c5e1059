#pragma once
// modPinPoint: Kestrava's work with the plate-solving engine "PinPoint.Plate". The catalogue
// table and the catalogue test (modPinPoint.cpp), the catalogue query on a blank image and
// the choice of three focus stars near the telescope (modPinPointTargets.cpp), the plate solve
// of a pointing exposure and the refinement of the telescope's position
// (modPinPointSolve.cpp).
//
// Right ascension in hours, declination, altitude and azimuth in degrees, separations in
// arc seconds unless said otherwise. Catalogue positions are J2000; the stored targets are
// topocentric places.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "devices/focuser_telescope/PlateEngine.h"
#include "platform/plate/PinPoint.h"
#include "platform/vb/core/Array2D.h"
#include "platform/vb/core/VbError.h"

// ---- The catalogue table and the catalogue test ----

// The engine's catalogue names by number: 0 "GSC-1.1", 3 "GSC-ACT", 4 "Tycho-2",
// 5 "USNO-A2.0", 6 "UCAC2", 7 "USNO-B", 8 "USNO-B-Net", 9 "NOMAD-Net" (8 and 9 are read
// over the Internet); empty for 1, 2 and every other number.
QString ppCatName(int index);

// The catalogue test of the settings window's Test Path: the stars of a 1 x 1 degree field at
// RA 0 h, Dec 0 from the stored catalogue ("AcquireTgtStarCatalog") and its folder
// ("ppCatPath" n), reported in the log. True when the query ran without error. A stop
// request pending before the query is consumed and answers False.
bool TestCatPath();

// ---- The catalogue query ----

// The outcome of one catalogue query on a blank image.
struct CatalogQuery {
    bool ok = false;  // the query ran without error: the found stars are the plate's
    // Why it did not: the engine's error (none when the field merely held no catalogue star
    // or the query answered False).
    std::optional<vb::VbError> failure;
    bool failureLogged = false;  // the set-up's dump and the error line are in the log
    // The field held no catalogue star (the engine's kErrNoCatalogStars): no fault of the
    // catalogue, a wider field may hold some.
    bool EmptyField() const { return !ok && !failure; }
};

// One catalogue query on a plate the caller has just made: the stored catalogue and its
// folder, the blank image at scale arc seconds per pixel, the magnitude range and the field
// centre. An error of the set-up is logged with the eight lines of the values handed over
// (and, unless it is the empty field's error, the error line, kept in strErrorMessage); an
// error of the search is logged by no one.
CatalogQuery QueryCatalog(const vb::Array2D<int32_t>& image, plate::IPinPointPlate& plate,
                          double scale, double minMag, double maxMag, double ra, double dec);
// The same, True when the query ran without error.
bool GetCatalogStars(const vb::Array2D<int32_t>& image, plate::IPinPointPlate& plate, double scale,
                     double minMag, double maxMag, double ra, double dec);

// ---- The choice of the target stars ----

// One catalogue star of a search pass.
struct TargetStarRow {
    QString identification;
    bool excluded = false;  // the program's -999 mark
    double magnitude = 0;
    double ra = 0, dec = 0;  // J2000, as the catalogue gives them
    double separation = 0;   // from the start position, arc seconds
};
// The candidate table of a pass, one row per catalogue item in the list's order (item i is
// element i - 1).
using TargetStarTable = std::vector<TargetStarRow>;

inline constexpr int kTargetStarsWanted = 3;
// The search's blank image: 600 arc seconds per pixel, 12 pixels (2 degrees) first and
// 12 more each pass, up to a field of 45 degrees.
inline constexpr double kSearchArcsecPerPixel = 600;
inline constexpr int kFirstSearchPixels = 12;
inline constexpr int kSearchGrowthPixels = 12;
inline constexpr double kLargestSearchFieldDeg = 45;

// Searches the catalogue near the start position (ra, dec), or near the zenith, for three
// focus stars and stores them as "AcquireTgtStar_" k "Mag", "RA", "DEC", "Sep" and "Alt".
// True when three were stored: ra and dec then hold target 1. A failed search stores
// nothing. Errors (an engine that cannot be made, a setting that is no number) go to the
// caller.
bool FindTargetStar(double& ra, double& dec);

// The filters: each marks rows excluded and leaves in count the rows not excluded
// (ExcludeTargetsWithNearbyStars: the candidates it accepted).
void ExcludeTargetsBeyondMeridian(int side, double startRa, TargetStarTable& table, int& count);
void ExcludeCloseTargets(const plate::StarList& stars, TargetStarTable& table, int& count);
void ExcludeTargetsNearBrightStars(TargetStarTable& table, int& count);
void ExcludeTargetsWithNearbyStars(TargetStarTable& table, double minMag, int wanted, int& count);
// Orders the rows by separation, nearest first; the first of equal rows stays first.
void SortTargetsBySeparation(TargetStarTable& table);
int RowsNotExcluded(const TargetStarTable& table);

// ---- The arithmetic of the search ----

struct HorizonPlace {
    double azimuth = 0;
    double altitude = 0;
};

// The field of a pass's blank image, degrees.
double SearchFieldDegrees(int pixels);
// Where a pass looks, seen from a start at (az0, alt0): half a field above the start towards
// the zenith, or, when that would pass the zenith, at the start's altitude on the opposite
// azimuth.
HorizonPlace SearchCentreAbove(double az0, double alt0, double fieldDeg);
// A centre's altitude kept at least the field above the lowest altitude, at most 90.
double RaisedSearchAltitude(double altitude, double minAltitude, double fieldDeg);
// The blank images of the filters' queries: the bright-star square about twice the setting
// (degrees) at 600 arc seconds per pixel; the faint-neighbour square twice the separation
// (arc seconds) at 1 arc second per pixel. A size past the 32-bit range raises Overflow.
int BrightStarImagePixels(double brightStarSepDeg);
int NearbyStarImagePixels(double nearbyStarSepArcsec);
// The separations the search takes, where they are typed and where they are read: the
// bright-star separation from 0 to 10 degrees (an image of 121 pixels a side), the dim-star
// separation from 0 to 1800 arc seconds (3600 pixels a side, 52 MB); a larger setting is
// taken as the largest, whose query images can still be had.
inline constexpr double kMostBrightStarSepDeg = 10;
inline constexpr double kMostNearbyStarSepArcsec = 1800;
double BoundedBrightStarSep(double degrees);
double BoundedNearbyStarSep(double arcsec);
// Found items this close to a candidate (arc seconds) are the candidate itself.
inline constexpr double kSameStarArcsec = 1;

// ---- Plate solving and the refinement of the pointing ----

// The pointing exposure, in the image folder; every solve overwrites it.
inline constexpr const char* kPointingImageName = "pImage.fit";
QString PointingImagePath();

// Takes a pointing exposure, solves it near the hint (ra, dec) and, solved, hands back the
// topocentric place of its centre (the J2000 one when the site cannot convert it). With
// spiral, an image the hint does not solve is tried at the eight fields around it. A set-up
// the engine refuses sets the stop request. Errors are passed over: a step that raised
// failed.
bool SolvePlate(double& ra, double& dec, bool spiral);
// Solves, and corrects the pointing towards (ra, dec) by a sync and a slew or by an offset
// slew, pass by pass ("AcquireSolveAttempts"); True when the error is within
// "AcquirePositionReturnSlewError" arc minutes. A correction slew that did not happen ends it.
bool RefineTelescopePosition(double ra, double dec);
// The steps of a solve.
// The camera program's full frame at "AcquireppBinning", saved to path; any image of that
// name is removed first. False, with "Could not save image", when the exposure failed, was
// stopped or no camera program is chosen, or the save failed.
bool TakePointingExposure(const QString& path);
bool AttachPlate(plate::IPinPointPlate& plate, const QString& path);
// Hands the engine the Acquire settings and the hint; refused, the engine's values are
// logged with their labels and the reason.
bool ppSetup(plate::IPinPointPlate& plate, double ra, double dec);
// Finds the stars and solves; solved, learns "TelescopeFL" from the solved scale.
bool SolveAttachedPlate(plate::IPinPointPlate& plate);
// After a failed solve: the eight fields around the hint, a field apart.
bool SpiralSolve(plate::IPinPointPlate& plate);

// The arithmetic: field (i, j) of the spiral search (i along RA, j along Dec, steps in hours
// and degrees), reflected over a pole and folded into 0 to 24 hours; the offset slew's aim,
// beyond the wanted place by the measured error (Dec held within +-90, RA corrected once by
// 24 hours); the focal length (millimetres) of pixels of pixelMicrons at a binning and a
// solved scale, 3 decimals.
SearchCentre SpiralFieldCentre(double ra0, double dec0, double stepRa, double stepDec, int i,
                               int j);
SearchCentre OffsetSlewPosition(double ra, double dec, double solvedRa, double solvedDec);
double LearntFocalLength(double pixelMicrons, double binning, double arcsecPerPixel);
