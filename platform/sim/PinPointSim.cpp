/*
 * Simulates the PinPoint plate object. SimPlate holds an image from a FITS file or a pixel array
 * and detects its stars. It gathers catalogue stars from a fixture list, from index files in the
 * catalogue folder, or from the world sky, and solves through SolveFrame. SolveFrame checks the
 * frame and hint, takes star index files from the folder or builds them through the cache, and
 * runs the plate solver within a real-time limit. Guarded members first raise any fault armed on
 * the engine, and solutions pass through FITS headers as tangent-projection WCS cards with 1-based
 * reference pixels.
 */
#include "platform/sim/PinPointSim.h"

#include <fitsio.h>

#include <QDateTime>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <memory>
#include <sstream>

#include "platform/plate/PinPoint.h"
#include "platform/sim/World.h"
#include "platform/sim/core/SkyProjection.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/CoreLog.h"
#include "platform/vb/core/CreateObject.h"

namespace sim {
namespace {
namespace fs = std::filesystem;
using plate::PlateStar;
constexpr const char* kSource = "PinPoint.Plate";
constexpr double kDeg = M_PI / 180.0;
// The engine's time limit is real time. A build with AddressSanitizer runs the index builder
// and the solver several times slower (every large allocation of the index builder is mapped,
// cleared and unmapped), so there the limit stretches by as much: a solve that fits its limit
// in the program fits it in the instrumented build as well.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_SIM_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KV_SIM_ADDRESS_SANITIZER)
constexpr double kInstrumentedSlowdown = 6;
#else
constexpr double kInstrumentedSlowdown = 1;
#endif

// Uses the spherical law of cosines in degrees; the cosine is clamped because rounding can push it
// just past ±1, where acos would give NaN. Two equator points 15 degrees apart in right ascension
// give cos 15° and so 15.
double AngularDistanceDeg(double ra1, double dec1, double ra2, double dec2) {
    const double c = std::sin(dec1 * kDeg) * std::sin(dec2 * kDeg) +
                     std::cos(dec1 * kDeg) * std::cos(dec2 * kDeg) * std::cos((ra1 - ra2) * kDeg);
    return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
}

// Uses XDG_CACHE_HOME when it is set and non-empty, else $HOME/.cache, else .cache under the
// working directory.
std::string CacheHome() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.cache";
}

// A catalogue path as the programs store it: "\" joins become "/". A blank path, one on a
// Windows drive or "Internet" (the catalogues read over the network) names no folder here
// and means the engine's own sky.
std::string FolderOf(const std::string& path) {
    // Backslashes become slashes and surrounding blanks and tabs are trimmed, so a path padded
    // with spaces still names its folder; a path of only blanks gives an empty folder.
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t b = p.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    p = p.substr(b, p.find_last_not_of(" \t") - b + 1);
    // Any letter followed by a colon counts as a drive, so "D:" alone also gives an empty folder.
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') return "";
    if (QString::fromStdString(p).compare("Internet", Qt::CaseInsensitive) == 0) return "";
    return p;
}

class StarListImpl : public plate::IPlateStars {
  public:
    explicit StarListImpl(std::vector<PlateStar> stars = {}) : stars_(std::move(stars)) {}
    int32_t Count() override { return static_cast<int32_t>(stars_.size()); }
    PlateStar Item(int32_t index) override {
        // Items are numbered from 1; index 0 or Count()+1 raises a subscript error.
        if (index < 1 || index > Count()) vb::RaiseRuntimeError(vb::kErrSubscript);
        return stars_[index - 1];
    }
    // Keys 0 to 2 sort by right ascension, declination or magnitude; any other key sorts by
    // distance in degrees from (ra, dec), which are given in hours and degrees and only read.
    // Order 0 sorts ascending and any other order descending; the stable sort keeps equal stars in
    // their earlier order.
    void SORT(int32_t key, int32_t order, double& ra, double& dec) override {
        auto value = [&](const PlateStar& s) {
            switch (key) {
                case 0:
                    return s.RightAscension;
                case 1:
                    return s.Declination;
                case 2:
                    return s.Magnitude;
                default:
                    return AngularDistanceDeg(s.RightAscension * 15, s.Declination, ra * 15, dec);
            }
        };
        std::stable_sort(stars_.begin(), stars_.end(), [&](const PlateStar& a, const PlateStar& b) {
            return order == 0 ? value(a) < value(b) : value(a) > value(b);
        });
    }
    const std::vector<PlateStar>& Stars() const { return stars_; }

  private:
    std::vector<PlateStar> stars_;
};

// A catalogue magnitude as its text reads (5.7, not the single's 5.69999980926514).
double CatalogMagnitude(float mag) {
    // to_chars writes the float's shortest text that reads back as the same float, and from_chars
    // reads that text as a double, so the double is the printed decimal rather than the float's
    // binary expansion. If parsing fails, the plain conversion set below is kept.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, mag).ptr;
    double value = mag;
    std::from_chars(text, end, value);
    return value;
}

std::string CatalogName(int32_t n) {
    // Numbers missing from the table, such as 2, yield an empty name, and SetCatalog refuses them.
    static const std::map<int32_t, std::string> names = {
        {0, "GSC-1.1"}, {1, "USNO-SA2.0"}, {3, "GSC-ACT"},    {4, "Tycho-2"},  {5, "USNO-A2.0"},
        {6, "UCAC2"},   {7, "USNO-B"},     {8, "USNO-B-Net"}, {9, "NOMAD-Net"}};
    auto it = names.find(n);
    return it == names.end() ? "" : it->second;
}

class SimPlate : public plate::IPinPointPlate {
  public:
    // Images.
    bool AttachFITS(const std::string& path) override {
        // Check and DetachImage come first: an armed fault raises before anything changes, and a
        // file that fails to open leaves the plate with no image rather than the previous one.
        Check("AttachFITS");
        DetachImage();
        std::vector<float> pixels;
        int w = 0, h = 0;
        if (!ReadFitsImage(path, pixels, w, h))
            vb::Raise(plate::kErrCannotOpenImage, kSource, "Cannot open the FITS image " + path);
        pixels_ = std::move(pixels);
        width_ = w;
        height_ = h;
        path_ = path;
        // The header is read only after the size is set, because ReadHeader places the solved
        // centre using width_ and height_.
        ReadHeader();
        return true;
    }
    void DetachFITS() override {
        Check("DetachFITS");
        DetachImage();
    }
    void UpdateFITS() override {
        Check("UpdateFITS");
        // SetImageArray never sets path_, so an image given as an array cannot be written back and
        // raises here.
        if (path_.empty()) vb::Raise(plate::kErrNoImage, kSource, "No FITS image is attached");
        if (!solved_) vb::Raise(plate::kErrNotSolved, kSource, "The image has not been solved");
        std::string error;
        if (!WriteFitsSolution(path_, solution_, &error))
            vb::Raise(plate::kErrCannotWriteImage, kSource, error);
    }
    void SetImageArray(const vb::Array2D<int32_t>& a) override {
        Check("ImageArray");
        if (PinPointEngine().edition == PinPointEdition::LE)
            vb::Raise(plate::kErrImageArrayNotAvailable, kSource,
                      "ImageArray is not available in PinPoint LE");
        DetachImage();
        // Width is the array's first dimension and height its second. Pixels are read from the
        // array's own lower bounds, so an array based at 1 fills the same pixels as one based at
        // 0, stored row by row.
        width_ = static_cast<int>(a.Count1());
        height_ = static_cast<int>(a.Count2());
        pixels_.assign(static_cast<size_t>(width_) * height_, 0.0f);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                pixels_[static_cast<size_t>(y) * width_ + x] =
                    static_cast<float>(a.At(a.LBound(1) + x, a.LBound(2) + y));
    }
    vb::Array2D<int32_t> ImageArray() override {
        Check("ImageArray");
        if (PinPointEngine().edition == PinPointEdition::LE)
            vb::Raise(plate::kErrImageArrayNotAvailable, kSource,
                      "ImageArray is not available in PinPoint LE");
        vb::Array2D<int32_t> a;
        // With no image, the array is returned undimensioned; otherwise values are rounded to the
        // nearest integer, so 12.5 becomes 13.
        if (width_ == 0) return a;
        a.ReDim(0, width_ - 1, 0, height_ - 1);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                a.At(x, y) =
                    static_cast<int32_t>(std::lround(pixels_[static_cast<size_t>(y) * width_ + x]));
        return a;
    }
    // The comma operator runs Check first, so an armed fault raises before the size is read.
    int32_t Columns() override { return Check("Columns"), width_; }
    int32_t Rows() override { return Check("Rows"), height_; }
    void ConvolveGaussian(double fwhmPx) override {
        Check("ConvolveGaussian");
        if (width_ == 0) vb::Raise(plate::kErrNoImage, kSource, "No image is attached");
        Smooth(fwhmPx);
    }
    bool WCSValid() override { return Check("WCSValid"), wcsValid_; }
    double TargetRightAscension() override { return Check("TargetRightAscension"), targetRa_; }
    double TargetDeclination() override { return Check("TargetDeclination"), targetDec_; }
    std::string ExposureStartTime() override { return exposureStart_; }
    void SetExposureStartTime(const std::string& v) override { exposureStart_ = v; }

    // Detection settings.
    double MinimumBrightness() override { return minBrightness_; }
    void SetMinimumBrightness(double v) override { minBrightness_ = v; }
    double SigmaAboveMean() override { return sigma_; }
    void SetSigmaAboveMean(double v) override { sigma_ = v; }
    double MinimumStarSize() override { return minSize_; }
    void SetMinimumStarSize(double v) override { minSize_ = v; }
    int32_t ExclusionBorder() override { return border_; }
    void SetExclusionBorder(int32_t v) override { border_ = v; }
    int32_t MaxSolveStars() override { return maxSolveStars_; }
    void SetMaxSolveStars(int32_t v) override { maxSolveStars_ = v; }

    // Catalogue settings.
    int32_t Catalog() override { return catalog_; }
    void SetCatalog(int32_t v) override {
        Check("Catalog");
        // A number is valid only if the CatalogName table has it; the old catalogue stays when
        // this raises.
        if (CatalogName(v).empty())
            vb::Raise(plate::kErrInvalidCatalog, kSource,
                      "Invalid catalog number " + std::to_string(v));
        catalog_ = v;
    }
    std::string CatalogPath() override { return catalogPath_; }
    void SetCatalogPath(const std::string& v) override {
        Check("CatalogPath");
        // The path is stored before the folder test, so a call that raises still changes
        // CatalogPath. Drive, blank and "Internet" paths skip the test because FolderOf makes them
        // empty.
        catalogPath_ = v;
        const std::string folder = FolderOf(v);
        std::error_code ec;
        if (!folder.empty() && !fs::is_directory(folder, ec))
            vb::Raise(plate::kErrCatalogFolderNotFound, kSource, "Catalog folder not found: " + v);
    }
    double CatalogMinimumMagnitude() override { return minMag_; }
    void SetCatalogMinimumMagnitude(double v) override { minMag_ = v; }
    double CatalogMaximumMagnitude() override { return maxMag_; }
    void SetCatalogMaximumMagnitude(double v) override { maxMag_ = v; }
    double CatalogExpansion() override { return expansion_; }
    void SetCatalogExpansion(double v) override { expansion_ = v; }

    // Solve settings and the solution.
    double MaxSolveTime() override { return maxSolveTime_; }
    void SetMaxSolveTime(double v) override { maxSolveTime_ = v; }
    int32_t MinMatchStars() override { return minMatch_; }
    void SetMinMatchStars(int32_t v) override { minMatch_ = v; }
    double MaxMatchResidual() override { return maxResidual_; }
    void SetMaxMatchResidual(double v) override { maxResidual_ = v; }
    double Equinox() override { return equinox_; }
    void SetEquinox(double v) override { equinox_ = v; }
    int32_t ProjectionType() override { return projection_; }
    void SetProjectionType(int32_t v) override { projection_ = v; }
    double RightAscension() override { return ra_; }
    void SetRightAscension(double v) override { ra_ = v; }
    double Declination() override { return dec_; }
    void SetDeclination(double v) override { dec_ = v; }
    double RollAngle() override { return roll_; }
    void SetRollAngle(double v) override { roll_ = v; }
    double ArcsecPerPixelHoriz() override { return scaleH_; }
    void SetArcsecPerPixelHoriz(double v) override { scaleH_ = v; }
    double ArcsecPerPixelVert() override { return scaleV_; }
    void SetArcsecPerPixelVert(double v) override { scaleV_ = v; }
    bool Checkpoint() override { return checkpoint_; }
    void SetCheckpoint(bool v) override { checkpoint_ = v; }

    // The work.
    bool FindImageStars() override {
        Check("FindImageStars");
        if (width_ == 0) vb::Raise(plate::kErrNoImage, kSource, "No image is attached");
        DetectSettings d;
        d.sigmaAboveMean = sigma_;
        d.minimumBrightness = minBrightness_;
        d.minimumStarSizePx = minSize_;
        d.exclusionBorder = border_;
        d.maxStars = maxSolveStars_;
        // Detection replaces both detected_ and the image star list; each PlateStar carries only
        // position and flux, and the result is False when nothing was found.
        detected_ = DetectStars(pixels_, width_, height_, d);
        std::vector<PlateStar> list;
        for (const DetectedStar& s : detected_) {
            PlateStar p;
            p.X = s.x;
            p.Y = s.y;
            p.Flux = s.flux;
            list.push_back(p);
        }
        imageStars_ = std::make_shared<StarListImpl>(std::move(list));
        return !detected_.empty();
    }
    bool FindCatalogStars() override {
        Check("FindCatalogStars");
        // Network catalogues are refused before any search is done.
        RefuseNetworkCatalogs();
        // A cone about the hint through the corners of the field, widened by the expansion.
        const double w = width_ * std::abs(scaleH_) / 3600.0,
                     h = height_ * std::abs(scaleV_) / 3600.0;
        // The cone reaches the field's corners: a 1000 by 1000 frame at 1.5 arcsec per pixel is
        // 0.417 degrees a side, half its diagonal is 0.295 degrees, and the default expansion 0.3
        // widens that to 0.383. A negative expansion counts as 0.
        const double radius = std::hypot(w, h) / 2 * (1 + std::max(0.0, expansion_));
        std::vector<PlateStar> list;
        // A fixture list on the engine replaces the catalogue and is filtered here by both
        // magnitude limits; Cone passes the limits on to its source instead.
        if (PinPointEngine().fixtureCatalog) {
            for (const FixtureStar& s : *PinPointEngine().fixtureCatalog)
                if (s.magnitude >= minMag_ && s.magnitude <= maxMag_ &&
                    AngularDistanceDeg(s.raHours * 15, s.decDeg, ra_ * 15, dec_) <= radius)
                    list.push_back({s.identification, s.magnitude, s.raHours, s.decDeg});
        } else {
            for (const CatalogStar& s : Cone(ra_ * 15, dec_, radius)) {
                PlateStar p;
                p.Identification = "SIM " + std::to_string(s.id);
                p.Magnitude = CatalogMagnitude(s.mag);
                p.RightAscension = s.raDeg / 15;
                p.Declination = s.decDeg;
                list.push_back(p);
            }
        }
        const bool empty = list.empty();
        catalogStars_ = std::make_shared<StarListImpl>(std::move(list));
        // The empty list is stored before raising, so CatalogStars afterwards returns an empty
        // collection rather than the previous one.
        if (empty) vb::Raise(plate::kErrNoCatalogStars, kSource, "No catalog stars in the field");
        return true;
    }
    bool Solve() override {
        // The count is taken before the fault check, so solveCalls also counts calls that an armed
        // fault makes raise.
        ++PinPointEngine().solveCalls;
        Check("Solve");
        if (width_ == 0) vb::Raise(plate::kErrNoImage, kSource, "No image is attached");
        RefuseNetworkCatalogs();
        // Detection runs only when there is no image star list at all; a list from FindImageStars
        // or SetImageStars is left alone, and the solve itself always works from detected_.
        if (!imageStars_) FindImageStars();
        std::atomic<bool> stop{false};
        // Checkpoint off or a pending stop request ends the solve at once with False, before any
        // index is built.
        if (!checkpoint_ || plate::StopRequested()) return false;
        FrameSolve f;
        f.stars = detected_;
        f.width = width_;
        f.height = height_;
        f.hintRaHours = ra_;
        f.hintDecDeg = dec_;
        // The vertical scale is used unless it is zero; signs are dropped.
        f.scaleArcsec = std::abs(scaleV_) > 0 ? std::abs(scaleV_) : std::abs(scaleH_);
        f.expansion = expansion_;
        // A limit of zero or less means 60 seconds.
        f.maxSeconds = maxSolveTime_ > 0 ? maxSolveTime_ : 60;
        f.catalogFolder = FolderOf(catalogPath_);
        f.faintMag = maxMag_;
        f.stop = &stop;
        // The solver calls this while it works: it pumps events so the program keeps running, and
        // turns Checkpoint going off or a stop request into the stop flag the solver reads. It
        // holds stop by reference, so it is only valid during SolveFrame.
        f.poll = [this, &stop] {
            vb::DoEvents();
            if (!checkpoint_ || plate::StopRequested()) stop = true;
        };
        const SolveResult r = SolveFrame(f, kSource);
        // A failed match, too few matched stars, or a residual above MaxMatchResidual (0 meaning
        // no limit) returns False and leaves the previous solution, hint and scales unchanged.
        if (!r.solved || r.matchedStars < minMatch_ ||
            (maxResidual_ > 0 && r.residualArcsec > maxResidual_))
            return false;
        solved_ = true;
        wcsValid_ = true;
        solution_ = r.solution;
        double cra = 0, cdec = 0;
        // The centre is in 0-based pixels: a 1024-pixel-wide image has its centre at x 511.5. The
        // hint becomes the solved centre, so a later solve starts from it.
        solution_.PixelToSky((width_ - 1) / 2.0, (height_ - 1) / 2.0, cra, cdec);
        ra_ = cra / 15;
        dec_ = cdec;
        solution_.ScalesAndRoll(scaleH_, scaleV_, roll_);
        residual_ = r.residualArcsec;
        matched_ = r.matchedStars;
        // The matched stars: the image stars with their solved positions.
        std::vector<PlateStar> list;
        // The detected stars are taken in detection order, each placed on the sky by the solution,
        // until the list holds as many as the solver matched.
        for (const DetectedStar& s : detected_) {
            PlateStar p;
            p.X = s.x;
            p.Y = s.y;
            p.Flux = s.flux;
            double sra = 0, sdec = 0;
            solution_.PixelToSky(s.x, s.y, sra, sdec);
            p.RightAscension = sra / 15;
            p.Declination = sdec;
            list.push_back(p);
            if (static_cast<int>(list.size()) >= matched_) break;
        }
        matchedStars_ = std::make_shared<StarListImpl>(std::move(list));
        return true;
    }
    plate::StarList ImageStars() override {
        Check("ImageStars");
        // The lists are created empty on demand, so callers always receive a collection.
        if (!imageStars_) imageStars_ = std::make_shared<StarListImpl>();
        return imageStars_;
    }
    void SetImageStars(const plate::StarList& stars) override {
        Check("ImageStars");
        imageStars_ = stars;
    }
    plate::StarList CatalogStars() override {
        Check("CatalogStars");
        if (!catalogStars_) catalogStars_ = std::make_shared<StarListImpl>();
        return catalogStars_;
    }
    plate::StarList MatchedStars() override {
        Check("MatchedStars");
        if (!matchedStars_) matchedStars_ = std::make_shared<StarListImpl>();
        return matchedStars_;
    }
    double MatchAvgResidual() override { return residual_; }
    int32_t MatchFitOrder() override { return 1; }

  private:
    // Each guarded member raises the engine's armed fault for its name, with the PinPoint
    // identifier as source.
    static void Check(const char* member) { PinPointEngine().faults.Check(member, kSource); }

    void RefuseNetworkCatalogs() const {
        // Numbers 8 and 9 are the two network catalogues in the CatalogName table.
        if (catalog_ == 8 || catalog_ == 9)
            vb::Raise(plate::kErrCatalogNeedsNetwork, kSource,
                      "The " + CatalogName(catalog_) +
                          " catalog is read over the Internet, which this computer cannot "
                          "reach");
    }

    std::vector<CatalogStar> Cone(double raDeg, double decDeg, double radiusDeg) {
        // The folder is listed again on each call, so index files added or removed since the last
        // search are seen. Index files answer with only the faint limit and raise if they cannot
        // be read; without them the world sky answers with both limits.
        folderFiles_ = IndexFilesInFolder(FolderOf(catalogPath_));
        if (!folderFiles_.empty()) {
            std::string error;
            std::vector<CatalogStar> stars =
                IndexFilesCone(folderFiles_, raDeg, decDeg, radiusDeg, maxMag_, &error);
            if (!error.empty()) vb::Raise(plate::kErrCatalogIndexUnreadable, kSource, error);
            return stars;
        }
        return World::Instance().Sky().Cone(raDeg, decDeg, radiusDeg, maxMag_, minMag_);
    }

    void DetachImage() {
        // Clears the image, detections, image and matched lists, and the solution flags. Catalogue
        // stars, settings, hint and target stay as they were.
        pixels_.clear();
        width_ = height_ = 0;
        path_.clear();
        detected_.clear();
        imageStars_.reset();
        matchedStars_.reset();
        solved_ = false;
        wcsValid_ = false;
        matched_ = 0;
        residual_ = 0;
    }

    // The header's calibration and target position, when it has them.
    void ReadHeader() {
        fitsfile* f = nullptr;
        int status = 0;
        // A file that cannot be opened leaves the header values unchanged; AttachFITS has already
        // read the pixels by then.
        if (fits_open_diskfile(&f, path_.c_str(), READONLY, &status) != 0) return;
        auto text = [&](const char* key, std::string& out) {
            char value[FLEN_VALUE] = {};
            int st = 0;
            // Each key read uses its own status, so a missing key does not stop the reads after
            // it.
            if (fits_read_key(f, TSTRING, key, value, nullptr, &st) != 0) return false;
            out = value;
            return true;
        };
        auto number = [&](const char* key, double& out) {
            int st = 0;
            return fits_read_key(f, TDOUBLE, key, &out, nullptr, &st) == 0;
        };
        std::string s;
        double v = 0;
        // A target off the sky is no hint: it is logged and left out.
        const auto refused = [&](const char* key, const std::string& value) {
            vb::CoreLog(std::string(kSource) + ": " + key + " \"" + value + "\" of " + path_ +
                        " is not a position on the sky; it is not used");
        };
        // OBJCTRA must parse as sexagesimal hours within 0 to 24; it then sets both the target and
        // the solve hint.
        if (text("OBJCTRA", s)) {
            if (ParseSexagesimal(s, v) && v >= 0 && v <= 24)
                targetRa_ = ra_ = v;
            else
                refused("OBJCTRA", s);
        }
        // OBJCTDEC must parse as degrees within ±90 and likewise sets both target and hint.
        if (text("OBJCTDEC", s)) {
            if (ParseSexagesimal(s, v) && std::abs(v) <= 90)
                targetDec_ = dec_ = v;
            else
                refused("OBJCTDEC", s);
        }
        std::string c1, c2;
        PlateSolution w;
        // A WCS is taken only when both axes are tangent projections and all eight numbers are
        // present; the && chain stops at the first missing key.
        if (text("CTYPE1", c1) && text("CTYPE2", c2) && c1.rfind("RA---TAN", 0) == 0 &&
            c2.rfind("DEC--TAN", 0) == 0 && number("CRPIX1", w.crpixX) &&
            number("CRPIX2", w.crpixY) && number("CRVAL1", w.raDeg) && number("CRVAL2", w.decDeg) &&
            number("CD1_1", w.cd[0][0]) && number("CD1_2", w.cd[0][1]) &&
            number("CD2_1", w.cd[1][0]) && number("CD2_2", w.cd[1][1])) {
            // FITS counts pixels from 1 and the solution from 0, so a CRPIX1 of 512.5 becomes
            // 511.5.
            w.crpixX -= 1;
            w.crpixY -= 1;
            const double scale = w.ScaleArcsec();
            // A rejected WCS leaves wcsValid_ false and the hint from OBJCTRA and OBJCTDEC. An
            // accepted one replaces the hint with the image centre and sets the scales and roll.
            if (std::isfinite(w.crpixX) && std::isfinite(w.crpixY) && std::isfinite(w.raDeg) &&
                std::abs(w.decDeg) <= 90 && scale > 0 && scale <= kMaxScaleArcsec) {
                wcsValid_ = true;
                solution_ = w;
                double cra = 0, cdec = 0;
                w.PixelToSky((width_ - 1) / 2.0, (height_ - 1) / 2.0, cra, cdec);
                ra_ = cra / 15;
                dec_ = cdec;
                w.ScalesAndRoll(scaleH_, scaleV_, roll_);
            }
        }
        // The open succeeded to get here and the reads used their own statuses, so status is still
        // 0 at close.
        fits_close_file(f, &status);
    }

    void Smooth(double fwhmPx) {
        if (fwhmPx <= 0) return;
        // A Gaussian's FWHM is 2.3548 times its sigma.
        const double sigma = fwhmPx / 2.3548;
        // The kernel reaches 3 sigma on each side, and at least one pixel: FWHM 3 gives sigma
        // 1.274, radius 4, and 9 taps.
        const int r = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
        std::vector<double> k(2 * r + 1);
        double sum = 0;
        for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5 * i * i / (sigma * sigma));
        // Normalising the weights to sum 1 keeps a flat background at its level.
        for (double& x : k) x /= sum;
        std::vector<float> tmp(pixels_.size());
        // The blur is separable: pass 0 runs along rows, pass 1 along columns, each clamping at
        // the image edge. The swap after each pass lets the second pass read the first pass's
        // output and leaves the result in pixels_.
        for (int pass = 0; pass < 2; ++pass) {
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width_; ++x) {
                    double acc = 0;
                    for (int i = -r; i <= r; ++i) {
                        const int xx = pass == 0 ? std::clamp(x + i, 0, width_ - 1) : x;
                        const int yy = pass == 1 ? std::clamp(y + i, 0, height_ - 1) : y;
                        acc += k[i + r] * pixels_[static_cast<size_t>(yy) * width_ + xx];
                    }
                    tmp[static_cast<size_t>(y) * width_ + x] = static_cast<float>(acc);
                }
            pixels_.swap(tmp);
        }
    }

    std::vector<float> pixels_;
    int width_ = 0, height_ = 0;
    std::string path_;
    bool wcsValid_ = false, solved_ = false;
    PlateSolution solution_;
    double targetRa_ = 0, targetDec_ = 0;
    std::string exposureStart_;
    double minBrightness_ = 0, sigma_ = 4, minSize_ = 1;
    int32_t border_ = 8, maxSolveStars_ = 0;
    int32_t catalog_ = 3;
    std::string catalogPath_;
    double minMag_ = -2, maxMag_ = 16, expansion_ = 0.3;
    double maxSolveTime_ = 60;
    int32_t minMatch_ = 4;
    double maxResidual_ = 0, equinox_ = 2000;
    int32_t projection_ = 1;
    double ra_ = 0, dec_ = 0, roll_ = 0, scaleH_ = 0, scaleV_ = 0;
    bool checkpoint_ = true;
    std::vector<DetectedStar> detected_;
    plate::StarList imageStars_, catalogStars_, matchedStars_;
    std::vector<std::string> folderFiles_;
    int matched_ = 0;
    double residual_ = 0;
};

std::string EditionSetting() {
    // Reads "id=value" lines from the installed-settings file. The id match ignores case and
    // surrounding blanks; trailing CR and spaces are stripped from the line, and leading blanks
    // from the value. The first matching line wins; a missing file or line gives "".
    std::ifstream in(vb::ComponentFactory::DefaultInstalledSettingPath());
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string id = line.substr(0, eq);
        id.erase(0, id.find_first_not_of(" \t"));
        while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.pop_back();
        std::transform(id.begin(), id.end(), id.begin(), ::tolower);
        if (id != "pinpoint.plate") continue;
        std::string v = line.substr(eq + 1);
        v.erase(0, v.find_first_not_of(" \t"));
        return v;
    }
    return "";
}
}  // namespace

PinPointEngineKind& PinPointEngine() {
    static PinPointEngineKind kind;
    return kind;
}

void RegisterPinPoint() {
    vb::ComponentFactory::Instance().Register(plate::kPinPointProgId,
                                              [] { return std::make_shared<SimPlate>(); });
    const std::string edition = EditionSetting();
    // Only "LE" or "le" selects LE; any other value, "Le" included, gives the full edition.
    PinPointEngine().edition =
        (edition == "LE" || edition == "le") ? PinPointEdition::LE : PinPointEdition::Full;
}

void ResetPinPoint() {
    PinPointEngineKind& k = PinPointEngine();
    // The edition is kept because it comes from the installed setting read once at registration;
    // everything else returns to its defaults.
    const PinPointEdition edition = k.edition;
    k = PinPointEngineKind{};
    k.edition = edition;
}

SkyIndexCache& WorldSkyIndex() {
    // One cache is kept across calls and rebuilt when the world's catalogue object or the folder
    // changes, for example with a new world seed. The folder is the engine's indexFolder when set,
    // else a per-seed folder under the cache home.
    static std::unique_ptr<SkyIndexCache> cache;
    static const StarCatalog* catalog = nullptr;
    const std::string folder = !PinPointEngine().indexFolder.empty()
                                   ? PinPointEngine().indexFolder
                                   : CacheHome() + "/observatory-sim/sky-index/" +
                                         std::to_string(World::Instance().Config().seed);
    const StarCatalog* sky = &World::Instance().Sky();
    if (!cache || catalog != sky || cache->Folder() != folder) {
        cache = std::make_unique<SkyIndexCache>(folder, sky);
        catalog = sky;
    }
    return *cache;
}

namespace {
std::string Number(double v) {
    std::ostringstream out;
    // The classic locale writes a point as decimal separator whatever the global locale is.
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

// A frame the solver cannot use: too small to hold a pattern of stars, or a strip whose
// search area grows with its long side while its stars stay few.
void RefuseFrameShape(int width, int height, const std::string& source) {
    const int shortSide = std::min(width, height), longSide = std::max(width, height);
    // The frame is refused when its short side is below kMinSolveSidePx or its long side exceeds
    // kMaxSolveAspect times the short side.
    if (shortSide < kMinSolveSidePx || longSide > kMaxSolveAspect * shortSide)
        vb::Raise(vb::kErrInvalidCall, source,
                  "Cannot solve an image of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels: it needs at least " +
                      std::to_string(kMinSolveSidePx) +
                      " pixels a side and sides within 1:" + std::to_string(kMaxSolveAspect));
}

void RefuseBadHint(const FrameSolve& f, const std::string& source) {
    const auto refuse = [&](const std::string& what, double v, const std::string& limit) {
        vb::Raise(vb::kErrInvalidCall, source,
                  "Cannot solve: the " + what + " " + Number(v) + " is outside " + limit);
    };
    // NaN fails isfinite, so a missing hint is refused too; both 0 and 24 hours are accepted.
    if (!std::isfinite(f.hintRaHours) || f.hintRaHours < 0 || f.hintRaHours > 24)
        refuse("right ascension hint", f.hintRaHours, "0 to 24 hours");
    if (!std::isfinite(f.hintDecDeg) || std::abs(f.hintDecDeg) > 90)
        refuse("declination hint", f.hintDecDeg, "-90 to +90 degrees");
    // The test is written negated so that a NaN scale is refused as well.
    if (!(f.scaleArcsec > 0 && f.scaleArcsec <= kMaxScaleArcsec))
        refuse("scale", f.scaleArcsec,
               "0 to " + Number(kMaxScaleArcsec) + " arc seconds per pixel");
    // A field wider than the widest star index serves: no solve could match it.
    const double fieldArcmin = std::max(f.width, f.height) * f.scaleArcsec / 60;
    // The field is measured on the long side: 3000 pixels at 2 arcsec per pixel span 100 arc
    // minutes.
    if (fieldArcmin > SkyIndexCache::kWidestFieldArcmin)
        vb::Raise(vb::kErrInvalidCall, source,
                  "Cannot solve: at the scale " + Number(f.scaleArcsec) +
                      " arc seconds per pixel the image spans " + Number(fieldArcmin / 60) +
                      " degrees, and the star indexes serve fields up to " +
                      Number(SkyIndexCache::kWidestFieldArcmin / 60) + " degrees");
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

SolveResult SolveFrame(const FrameSolve& f, const std::string& source) {
    const auto start = std::chrono::steady_clock::now();
    // The limit is stretched under AddressSanitizer: 60 seconds become 360.
    const double limit = f.maxSeconds * kInstrumentedSlowdown;
    RefuseFrameShape(f.width, f.height, source);
    RefuseBadHint(f, source);
    // Too few stars for a match: no index is worth building.
    if (f.stars.size() < static_cast<size_t>(kMinMatchStars)) {
        vb::CoreLog("Plate solve: no stars (" + std::to_string(f.stars.size()) +
                    " found, a match needs " + std::to_string(kMinMatchStars) + ")");
        // Nothing raises here: the caller gets a result marked noStars and no index is built.
        SolveResult none;
        none.noStars = true;
        return none;
    }
    SolveRequest r;
    r.stars = f.stars;
    r.width = f.width;
    r.height = f.height;
    r.hintRaDeg = f.hintRaHours * 15;
    r.hintDecDeg = f.hintDecDeg;
    // The solver searches scales within 5 percent of the given one: 2.0 arcsec per pixel gives 1.9
    // to 2.1.
    r.scaleLowArcsec = f.scaleArcsec * 0.95;
    r.scaleHighArcsec = f.scaleArcsec * 1.05;
    // The hint may be a field off, and more with the expansion; no farther than the whole sky.
    const double fieldDeg = std::max(f.width, f.height) * f.scaleArcsec / 3600.0;
    // A 1.5-degree field with expansion 0.3 is searched 1.95 degrees about the hint; the radius is
    // capped at 180 degrees.
    r.searchRadiusDeg = std::min(180.0, fieldDeg * (1 + std::max(0.0, f.expansion)));
    r.stop = f.stop;
    r.poll = f.poll;
    // Index files in the catalogue folder are used as they are, with no build and no time check;
    // only without them does the cache build indexes.
    const std::vector<std::string> folderFiles = IndexFilesInFolder(f.catalogFolder);
    if (!folderFiles.empty()) {
        r.indexFiles = folderFiles;
    } else {
        // Index builds count in the time limit; the stop request and the limit are looked
        // at before each one.
        std::string error;
        SolveResult ended;
        // The cache calls this before each index build. It polls first; a stop request wins over a
        // timeout, and returning true abandons the build.
        const auto endBeforeBuild = [&] {
            if (f.poll) f.poll();
            if (f.stop && f.stop->load())
                ended.stopped = true;
            else if (Since(start) > limit)
                ended.timedOut = true;
            return ended.stopped || ended.timedOut;
        };
        SkyIndexCache& cache = WorldSkyIndex();
        // The index scale follows the short side, while the refusal of too wide a field used the
        // long side.
        const double fieldArcmin = std::min(f.width, f.height) * f.scaleArcsec / 60.0;
        if (!cache.FilesFor(
                r.hintRaDeg, r.hintDecDeg, r.searchRadiusDeg, fieldArcmin, r.indexFiles, &error,
                [](const std::string& s) { vb::CoreLog(s); }, endBeforeBuild)) {
            // A failure caused by endBeforeBuild returns the stopped or timed-out result with the
            // time spent; any other failure raises with the cache's error.
            if (ended.stopped || ended.timedOut) {
                ended.seconds = Since(start);
                return ended;
            }
            vb::Raise(plate::kErrCatalogIndexBuild, source,
                      "Cannot build the star index: " + error);
        }
        const StarCatalog* sky = &World::Instance().Sky();
        // Without folder index files the solver also draws stars from the world sky, never fainter
        // than that sky goes.
        r.catalog = [sky](double ra, double dec, double radius, double faint) {
            return sky->Cone(ra, dec, radius, faint);
        };
        r.catalogFaintMag = std::min(f.faintMag, sky->Params().faintestMag);
    }
    const double spent = Since(start);
    // The solver gets only what remains of the limit: with 60 seconds allowed and 12 spent
    // building indexes, it gets 48.
    r.maxSeconds = limit - spent;
    if (!(r.maxSeconds > 0)) {
        SolveResult late;
        late.timedOut = true;
        late.seconds = spent;
        return late;
    }
    SolveResult result = SolvePlate(r);
    // Adding the time spent before the solve makes the reported seconds include index preparation.
    result.seconds += spent;
    // An unreadable index raises rather than returning an unsolved result.
    if (!result.indexError.empty())
        vb::Raise(plate::kErrCatalogIndexUnreadable, source, result.indexError);
    return result;
}

std::vector<FitsCard> SolutionCards(const PlateSolution& s) {
    // These are the cards WriteFitsSolution writes, with the reference pixel returned to 1-based
    // counting.
    return {{"CTYPE1", std::string("RA---TAN"), "gnomonic projection"},
            {"CTYPE2", std::string("DEC--TAN"), "gnomonic projection"},
            {"CRPIX1", s.crpixX + 1, "reference pixel"},
            {"CRPIX2", s.crpixY + 1, "reference pixel"},
            {"CRVAL1", s.raDeg, "right ascension of the reference pixel"},
            {"CRVAL2", s.decDeg, "declination of the reference pixel"},
            {"CD1_1", s.cd[0][0], "degrees per pixel"},
            {"CD1_2", s.cd[0][1], "degrees per pixel"},
            {"CD2_1", s.cd[1][0], "degrees per pixel"},
            {"CD2_2", s.cd[1][1], "degrees per pixel"},
            {"EQUINOX", 2000.0, "equinox of the coordinates"},
            {"RADESYS", std::string("ICRS"), "reference frame"}};
}

bool WriteFitsSolution(const std::string& path, const PlateSolution& s, std::string* error) {
    fitsfile* f = nullptr;
    int status = 0;
    // cfitsio routines do nothing once status is nonzero, so after the first failing update the
    // rest are skipped and its status is the one reported.
    if (fits_open_diskfile(&f, path.c_str(), READWRITE, &status) == 0) {
        char tan1[] = "RA---TAN", tan2[] = "DEC--TAN", radesys[] = "ICRS";
        double crpix1 = s.crpixX + 1, crpix2 = s.crpixY + 1, ra = s.raDeg, dec = s.decDeg;
        double cd11 = s.cd[0][0], cd12 = s.cd[0][1], cd21 = s.cd[1][0], cd22 = s.cd[1][1];
        double equinox = 2000.0;
        fits_update_key(f, TSTRING, "CTYPE1", tan1, "gnomonic projection", &status);
        fits_update_key(f, TSTRING, "CTYPE2", tan2, "gnomonic projection", &status);
        fits_update_key(f, TDOUBLE, "CRPIX1", &crpix1, "reference pixel", &status);
        fits_update_key(f, TDOUBLE, "CRPIX2", &crpix2, "reference pixel", &status);
        fits_update_key(f, TDOUBLE, "CRVAL1", &ra, "right ascension of the reference pixel",
                        &status);
        fits_update_key(f, TDOUBLE, "CRVAL2", &dec, "declination of the reference pixel", &status);
        fits_update_key(f, TDOUBLE, "CD1_1", &cd11, "degrees per pixel", &status);
        fits_update_key(f, TDOUBLE, "CD1_2", &cd12, "degrees per pixel", &status);
        fits_update_key(f, TDOUBLE, "CD2_1", &cd21, "degrees per pixel", &status);
        fits_update_key(f, TDOUBLE, "CD2_2", &cd22, "degrees per pixel", &status);
        fits_update_key(f, TDOUBLE, "EQUINOX", &equinox, "equinox of the coordinates", &status);
        fits_update_key(f, TSTRING, "RADESYS", radesys, "reference frame", &status);
        // The close gets its own status so the file is closed even after a failed update, and an
        // update error takes precedence over a close error.
        int closeStatus = 0;
        fits_close_file(f, &closeStatus);
        if (status == 0) status = closeStatus;
    }
    // A failed open also lands here, with the open's status as the message.
    if (status != 0) {
        char text[FLEN_STATUS] = {};
        fits_get_errstatus(status, text);
        if (error) *error = "Cannot write the solution into " + path + ": " + text;
        return false;
    }
    return true;
}

}  // namespace sim
