#pragma once
// The plate-solving engine "PinPoint.Plate", as the programs call it late-bound: attach a
// FITS image (or hand it a synthetic image array), set the detection and catalogue
// settings and the position hint, find the image and catalogue stars, solve, and read the
// solved centre, roll and scales. A property is a getter of its name and, where it can be
// set, a setter with "Set" in front. Failures raise vb::VbError with the engine's numbers.
//
// Right ascension in hours, declination in degrees (J2000), scales in arc seconds per
// image pixel, angles in degrees. The orientation convention: with H = ArcsecPerPixelHoriz,
// V = ArcsecPerPixelVert and r = RollAngle, a pixel offset (dx, dy) of the image array
// (x along a row, y down the rows) lies at the sky offset, in degrees on the tangent
// plane, (east, north) = (H cos r dx - V sin r dy, H sin r dx + V cos r dy) / 3600.
// V is positive; H is negative for a mirrored image. A FITS file written by UpdateFITS
// carries the same matrix as CD1_1 .. CD2_2 (its first row being row 0).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vb/core/Array2D.h"
#include "platform/vb/core/CreateObject.h"

namespace plate {

inline constexpr const char* kPinPointProgId = "PinPoint.Plate";

// The engine's error numbers (as signed 32-bit values).
inline constexpr int32_t kErrNoImage = static_cast<int32_t>(0x80040401);
inline constexpr int32_t kErrImageArrayNotAvailable = static_cast<int32_t>(0x80040402);
inline constexpr int32_t kErrCannotOpenImage = static_cast<int32_t>(0x80040403);
inline constexpr int32_t kErrCannotWriteImage = static_cast<int32_t>(0x80040404);
inline constexpr int32_t kErrNotSolved = static_cast<int32_t>(0x80040405);
inline constexpr int32_t kErrCatalogIndexBuild = static_cast<int32_t>(0x80040406);
// An index file of the catalogue folder (or of the engine's own cache) cannot be read.
inline constexpr int32_t kErrCatalogIndexUnreadable = static_cast<int32_t>(0x80040407);
// A catalogue query found no catalogue stars in the field (the programs pass over its
// report line: an empty field is no error of theirs).
inline constexpr int32_t kErrNoCatalogStars = static_cast<int32_t>(0x80040428);
// The catalogue folder does not exist; the engine goes on with its own (simulated) sky.
inline constexpr int32_t kErrCatalogFolderNotFound = static_cast<int32_t>(0x80040429);
inline constexpr int32_t kErrInvalidCatalog = static_cast<int32_t>(0x80040430);
inline constexpr int32_t kErrCatalogNeedsNetwork = static_cast<int32_t>(0x80040431);

// A star of the engine's lists: catalogue stars carry identification, magnitude and
// position; image stars their pixel position and flux (and, after a solve, position).
struct PlateStar {
    std::string Identification;
    double Magnitude = 0;
    double RightAscension = 0;
    double Declination = 0;
    double X = 0;
    double Y = 0;
    double Flux = 0;
};

class IPlateStars : public vb::ComObject {
  public:
    virtual int32_t Count() = 0;
    // Items 1 to Count; others raise 9.
    virtual PlateStar Item(int32_t index) = 0;
    // Orders the list: key 0 right ascension, 1 declination, 2 magnitude, 3 distance
    // from (ra, dec); order 0 ascending, 1 descending.
    virtual void SORT(int32_t key, int32_t order, double& ra, double& dec) = 0;
};
using StarList = std::shared_ptr<IPlateStars>;

class IPinPointPlate : public vb::ComObject {
  public:
    // Images.
    virtual bool AttachFITS(const std::string& path) = 0;
    virtual void DetachFITS() = 0;
    virtual void UpdateFITS() = 0;
    virtual void SetImageArray(const vb::Array2D<int32_t>& pixels) = 0;
    virtual vb::Array2D<int32_t> ImageArray() = 0;
    virtual int32_t Columns() = 0;
    virtual int32_t Rows() = 0;
    virtual void ConvolveGaussian(double fwhmPx) = 0;
    virtual bool WCSValid() = 0;
    virtual double TargetRightAscension() = 0;
    virtual double TargetDeclination() = 0;
    virtual std::string ExposureStartTime() = 0;
    virtual void SetExposureStartTime(const std::string& v) = 0;

    // Detection settings.
    virtual double MinimumBrightness() = 0;
    virtual void SetMinimumBrightness(double v) = 0;
    virtual double SigmaAboveMean() = 0;
    virtual void SetSigmaAboveMean(double v) = 0;
    virtual double MinimumStarSize() = 0;
    virtual void SetMinimumStarSize(double v) = 0;
    virtual int32_t ExclusionBorder() = 0;
    virtual void SetExclusionBorder(int32_t v) = 0;
    virtual int32_t MaxSolveStars() = 0;
    virtual void SetMaxSolveStars(int32_t v) = 0;

    // Catalogue settings.
    virtual int32_t Catalog() = 0;
    virtual void SetCatalog(int32_t v) = 0;
    virtual std::string CatalogPath() = 0;
    virtual void SetCatalogPath(const std::string& v) = 0;
    virtual double CatalogMinimumMagnitude() = 0;
    virtual void SetCatalogMinimumMagnitude(double v) = 0;
    virtual double CatalogMaximumMagnitude() = 0;
    virtual void SetCatalogMaximumMagnitude(double v) = 0;
    virtual double CatalogExpansion() = 0;
    virtual void SetCatalogExpansion(double v) = 0;

    // Solve settings, the hint and, after a solve, the solution.
    virtual double MaxSolveTime() = 0;
    virtual void SetMaxSolveTime(double v) = 0;
    virtual int32_t MinMatchStars() = 0;
    virtual void SetMinMatchStars(int32_t v) = 0;
    virtual double MaxMatchResidual() = 0;
    virtual void SetMaxMatchResidual(double v) = 0;
    virtual double Equinox() = 0;
    virtual void SetEquinox(double v) = 0;
    virtual int32_t ProjectionType() = 0;
    virtual void SetProjectionType(int32_t v) = 0;
    virtual double RightAscension() = 0;
    virtual void SetRightAscension(double v) = 0;
    virtual double Declination() = 0;
    virtual void SetDeclination(double v) = 0;
    virtual double RollAngle() = 0;
    virtual void SetRollAngle(double v) = 0;
    virtual double ArcsecPerPixelHoriz() = 0;
    virtual void SetArcsecPerPixelHoriz(double v) = 0;
    virtual double ArcsecPerPixelVert() = 0;
    virtual void SetArcsecPerPixelVert(double v) = 0;
    // False asks a solve under way (or the next one) to stop.
    virtual bool Checkpoint() = 0;
    virtual void SetCheckpoint(bool v) = 0;

    // The work.
    virtual bool FindImageStars() = 0;
    virtual bool FindCatalogStars() = 0;
    virtual bool Solve() = 0;
    virtual StarList ImageStars() = 0;
    virtual void SetImageStars(const StarList& stars) = 0;
    virtual StarList CatalogStars() = 0;
    virtual StarList MatchedStars() = 0;
    virtual double MatchAvgResidual() = 0;
    virtual int32_t MatchFitOrder() = 0;
};

// The program's stop request, which a solve under way polls (the programs install a
// check of their stop flag). Empty: no check.
void SetStopCheck(std::function<bool()> check);
bool StopRequested();

}  // namespace plate
