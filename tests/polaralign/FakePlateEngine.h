/*
 * A scripted plate-solving engine for tests. Public script fields, set before a run, decide what
 * each step returns or raises. The property setters only store values in the public fields at the
 * bottom, and the record fields collect the order of calls and the RA and Dec at each catalogue
 * look-up. Solve chooses its answer by counting those look-ups, so a test that scripts solves must
 * expect one FindCatalogStars before each Solve. On success Solve overwrites only the scripted
 * position, roll and scales. Two callbacks let a test change the script or the world while a
 * look-up or solve is running.
 */
#pragma once
// A scripted plate-solving engine for Brindlecourt's solver tests: it keeps every property
// set on it, answers its four steps as the test says (or raises a given error), records the
// search positions of its catalogue look-ups and which calls it got.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/plate/PinPoint.h"
#include "platform/vb/core/VbError.h"

namespace bctest {

// A star list that carries only a count: Item returns a default star and SORT does nothing, so
// tests can check how many stars there are but not where they are.
class FakeStars : public plate::IPlateStars {
  public:
    explicit FakeStars(int32_t count) : count_(count) {}
    int32_t Count() override { return count_; }
    plate::PlateStar Item(int32_t) override { return {}; }
    void SORT(int32_t, int32_t, double&, double&) override {}

  private:
    int32_t count_;
};

// An error the engine raises: number, source, description.
struct EngineError {
    // Passed to vb::Raise as it stands; the raising members always supply the engine's fixed
    // source name themselves.
    int32_t number = 0;
    std::string description;
};

class FakePlate : public plate::IPinPointPlate {
  public:
    // ---- The script ----
    int attachFailures = 0;  // the next AttachFITS calls raise
    // Returned as is by WCSValid; nothing in the fake changes it, not even a successful Solve.
    bool wcsValid = false;
    bool le = false;  // the LE edition: ImageArray raises
    // Reported only by Rows and Columns; SetImageArray does not update them, so they need not
    // match the pixels passed in.
    int32_t rows = 200, columns = 300;
    bool imageStarsFound = true;
    bool catalogStarsFound = true;
    std::optional<EngineError> catalogError;      // FindCatalogStars raises it
    std::optional<EngineError> catalogPathError;  // SetCatalogPath keeps the path, raises it
    std::vector<bool> solves;                     // Solve's answers in turn; then solveDefault
    bool solveDefault = false;
    int32_t imageStarCount = 42, catalogStarCount = 17, matchedCount = 12;
    double matchResidual = 0.456;
    int32_t fitOrder = 3;
    // What a solve puts in the position, roll and scales (unset: left as they were).
    std::optional<double> solvedRa, solvedDec, solvedRoll, solvedScaleH, solvedScaleV;
    double targetRa = 0, targetDec = 0;  // the attached file's header position
    // Each runs before its call's scripted outcome. onFindCatalogStars runs after the attempt is
    // recorded and before catalogError raises, and onSolve runs before the answer is looked up, so
    // either can still change the script for the call in progress.
    std::function<void()> onFindCatalogStars, onSolve;

    // ---- What happened ----
    std::vector<std::string> calls;                   // the methods, in order
    std::vector<std::pair<double, double>> attempts;  // RA and Dec at each catalogue look-up
    bool attached = false;
    std::string attachedPath;

    // ---- The members ----
    bool AttachFITS(const std::string& path) override {
        calls.push_back("AttachFITS");
        // Each failure uses up one count: attachFailures = 2 makes the first two calls raise and
        // the third succeed. A raising call is still in calls but leaves attached and attachedPath
        // as they were.
        if (attachFailures > 0) {
            --attachFailures;
            vb::Raise(plate::kErrCannotOpenImage, "PinPoint.Plate", "Cannot open the image");
        }
        attached = true;
        attachedPath = path;
        return true;
    }
    void DetachFITS() override {
        calls.push_back("DetachFITS");
        attached = false;
    }
    void UpdateFITS() override { calls.push_back("UpdateFITS"); }
    void SetImageArray(const vb::Array2D<int32_t>& pixels) override {
        // Checked before the call is recorded, so a raising call leaves no "ImageArray" entry in
        // calls and keeps the previous imageArray.
        if (le)
            vb::Raise(plate::kErrImageArrayNotAvailable, "PinPoint.Plate", "No image arrays in LE");
        calls.push_back("ImageArray");
        imageArray = pixels;
    }
    vb::Array2D<int32_t> ImageArray() override { return imageArray; }
    int32_t Columns() override { return columns; }
    int32_t Rows() override { return rows; }
    void ConvolveGaussian(double width) override {
        calls.push_back("ConvolveGaussian");
        convolveWidth = width;
    }
    bool WCSValid() override { return wcsValid; }
    double TargetRightAscension() override { return targetRa; }
    double TargetDeclination() override { return targetDec; }
    std::string ExposureStartTime() override { return exposureStart; }
    void SetExposureStartTime(const std::string& v) override { exposureStart = v; }

    double MinimumBrightness() override { return minBrightness; }
    void SetMinimumBrightness(double v) override { minBrightness = v; }
    double SigmaAboveMean() override { return sigma; }
    void SetSigmaAboveMean(double v) override { sigma = v; }
    double MinimumStarSize() override { return minSize; }
    void SetMinimumStarSize(double v) override { minSize = v; }
    int32_t ExclusionBorder() override { return border; }
    void SetExclusionBorder(int32_t v) override { border = v; }
    int32_t MaxSolveStars() override { return maxSolveStars; }
    void SetMaxSolveStars(int32_t v) override { maxSolveStars = v; }
    int32_t Catalog() override { return catalog; }
    void SetCatalog(int32_t v) override { catalog = v; }
    std::string CatalogPath() override { return catalogPath; }
    // The path is stored before the scripted error is raised, so a test can see which path was
    // tried even when the call fails.
    void SetCatalogPath(const std::string& v) override {
        catalogPath = v;
        if (catalogPathError)
            vb::Raise(catalogPathError->number, "PinPoint.Plate", catalogPathError->description);
    }
    double CatalogMinimumMagnitude() override { return minMag; }
    void SetCatalogMinimumMagnitude(double v) override { minMag = v; }
    double CatalogMaximumMagnitude() override { return maxMag; }
    void SetCatalogMaximumMagnitude(double v) override { maxMag = v; }
    double CatalogExpansion() override { return expansion; }
    void SetCatalogExpansion(double v) override { expansion = v; }
    double MaxSolveTime() override { return maxSolveTime; }
    void SetMaxSolveTime(double v) override { maxSolveTime = v; }
    int32_t MinMatchStars() override { return minMatch; }
    void SetMinMatchStars(int32_t v) override { minMatch = v; }
    double MaxMatchResidual() override { return maxResidual; }
    void SetMaxMatchResidual(double v) override { maxResidual = v; }
    double Equinox() override { return equinox; }
    void SetEquinox(double v) override { equinox = v; }
    int32_t ProjectionType() override { return projection; }
    void SetProjectionType(int32_t v) override { projection = v; }
    double RightAscension() override { return ra; }
    void SetRightAscension(double v) override { ra = v; }
    double Declination() override { return dec; }
    void SetDeclination(double v) override { dec = v; }
    double RollAngle() override { return roll; }
    void SetRollAngle(double v) override { roll = v; }
    double ArcsecPerPixelHoriz() override { return scaleH; }
    void SetArcsecPerPixelHoriz(double v) override { scaleH = v; }
    double ArcsecPerPixelVert() override { return scaleV; }
    void SetArcsecPerPixelVert(double v) override { scaleV = v; }
    // Always reports true; sets are ignored.
    bool Checkpoint() override { return true; }
    void SetCheckpoint(bool) override {}

    bool FindImageStars() override {
        calls.push_back("FindImageStars");
        return imageStarsFound;
    }
    bool FindCatalogStars() override {
        calls.push_back("FindCatalogStars");
        // Records the position as last set through SetRightAscension and SetDeclination, before
        // any scripted error. A failing look-up therefore still counts as an attempt and moves
        // Solve's index on.
        attempts.emplace_back(ra, dec);
        if (onFindCatalogStars) onFindCatalogStars();
        if (catalogError)
            vb::Raise(catalogError->number, "PinPoint.Plate", catalogError->description);
        return catalogStarsFound;
    }
    bool Solve() override {
        calls.push_back("Solve");
        if (onSolve) onSolve();
        const size_t n = attempts.size();
        // Indexes solves by the number of look-ups so far, not by Solve calls. With solves =
        // {false, true}, the Solve after the first look-up (n = 1) fails and the one after the
        // second (n = 2) succeeds. A Solve with no look-up yet (n = 0), or with n past the list,
        // uses solveDefault.
        const bool solved = n >= 1 && n <= solves.size() ? solves[n - 1] : solveDefault;
        // A failed solve leaves the position, roll and scales untouched.
        if (!solved) return false;
        if (solvedRa) ra = *solvedRa;
        if (solvedDec) dec = *solvedDec;
        if (solvedRoll) roll = *solvedRoll;
        if (solvedScaleH) scaleH = *solvedScaleH;
        if (solvedScaleV) scaleV = *solvedScaleV;
        return true;
    }
    // Each call makes a new list holding the count as it is now; a list obtained earlier keeps its
    // own count.
    plate::StarList ImageStars() override { return std::make_shared<FakeStars>(imageStarCount); }
    // Ignored: lists handed to the engine are not kept.
    void SetImageStars(const plate::StarList&) override {}
    plate::StarList CatalogStars() override {
        return std::make_shared<FakeStars>(catalogStarCount);
    }
    plate::StarList MatchedStars() override { return std::make_shared<FakeStars>(matchedCount); }
    double MatchAvgResidual() override { return matchResidual; }
    int32_t MatchFitOrder() override { return fitOrder; }

    // ---- The properties as set ----
    vb::Array2D<int32_t> imageArray;
    // Set only by ConvolveGaussian; it stays 0 if that is never called.
    double convolveWidth = 0;
    std::string exposureStart;
    double minBrightness = 0, sigma = 0, minSize = 0;
    int32_t border = 0, maxSolveStars = 0, catalog = 0;
    std::string catalogPath;
    double minMag = 0, maxMag = 0, expansion = 0, maxSolveTime = 0;
    int32_t minMatch = 0;
    double maxResidual = 0, equinox = 0;
    int32_t projection = 0;
    // Start at 0 and change only through the setters or a successful Solve.
    double ra = 0, dec = 0, roll = 0, scaleH = 0, scaleV = 0;
};

}  // namespace bctest
