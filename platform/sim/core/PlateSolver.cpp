#include "platform/sim/core/PlateSolver.h"

extern "C" {
#include <astrometry/build-index.h>
#include <astrometry/errors.h>
#include <astrometry/healpix.h>
#include <astrometry/index.h>
#include <astrometry/log.h>
#include <astrometry/solver.h>
#include <astrometry/starkd.h>
#include <astrometry/starxy.h>
}
#include <fcntl.h>
#include <fitsio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/sim/core/SkyProjection.h"

namespace sim {
namespace {
namespace fs = std::filesystem;
constexpr double kDeg = M_PI / 180.0;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// astrometry.net writes its progress to standard output unless told not to; its log level
// belongs to the thread.
void QuietLibrary() {
    log_init(LOG_NONE);
}

// The index builder prints its progress on standard output whatever the log level; that
// output is sent away while it runs.
class QuietStandardOutput {
  public:
    QuietStandardOutput() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardOutput() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

  private:
    int saved_ = -1;
};

double AngularDistanceDeg(double ra1, double dec1, double ra2, double dec2) {
    const double c = std::sin(dec1 * kDeg) * std::sin(dec2 * kDeg) +
                     std::cos(dec1 * kDeg) * std::cos(dec2 * kDeg) * std::cos((ra1 - ra2) * kDeg);
    return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
}

// The quad-size presets of astrometry.net's index builder: scale number p has quads of
// 2.0 to 2.8 arc minutes times sqrt(2)^p, on a HEALPix grid of 1760 / sqrt(2)^p.
void PresetValues(int preset, int& nside, double& qlo, double& qhi) {
    const double f = std::pow(std::sqrt(2.0), preset);
    nside = static_cast<int>(std::lround(1760.0 / f));
    qlo = 2.0 * f;
    qhi = 2.8 * f;
}

// The HEALPix grid of a preset's tiles: the finest one, up to SkyIndexCache::kTileNside,
// whose tiles are not much smaller than the preset's largest quads (a tile much smaller than
// its quads holds none: the index builder makes quads whose centres lie in the tile).
int TileNside(int preset) {
    int nside = 0;
    double qlo = 0, qhi = 0;
    PresetValues(preset, nside, qlo, qhi);
    int tiles = SkyIndexCache::kTileNside;
    while (tiles > 1 && healpix_side_length_arcmin(tiles) < qhi) tiles /= 2;
    return tiles;
}

// The most stars an index is built from: every catalogue star of a tile of the narrow
// presets, the brightest of the wide ones' tiles (a tile of the widest holds millions down
// to the catalogue's faint end, of which the index keeps a few per grid cell anyway).
constexpr size_t kMaxIndexInputStars = 50000;

// Loads an index file. Null when it cannot be read, with the library's reason (which it
// would otherwise print on standard error). The library's error state is shared by the
// threads.
index_t* LoadIndex(const std::string& path, std::string* error) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    errors_start_logging_to_string();
    index_t* index = index_load(path.c_str(), 0, nullptr);
    char* text = errors_stop_logging_to_string("; ");
    if (!index && error) {
        *error = "Cannot read the star index " + path;
        if (text && *text) *error += ": " + std::string(text);
    }
    free(text);
    return index;
}

bool WriteCatalogTable(const std::string& path, const std::vector<CatalogStar>& stars,
                       std::string* error) {
    fitsfile* f = nullptr;
    int status = 0;
    std::remove(path.c_str());
    fits_create_diskfile(&f, path.c_str(), &status);
    char* names[] = {const_cast<char*>("RA"), const_cast<char*>("DEC"), const_cast<char*>("MAG")};
    char* forms[] = {const_cast<char*>("1D"), const_cast<char*>("1D"), const_cast<char*>("1E")};
    fits_create_tbl(f, BINARY_TBL, 0, 3, names, forms, nullptr, "STARS", &status);
    std::vector<double> ra, dec;
    std::vector<float> mag;
    for (const CatalogStar& s : stars) {
        ra.push_back(s.raDeg);
        dec.push_back(s.decDeg);
        mag.push_back(s.mag);
    }
    if (!stars.empty()) {
        fits_write_col(f, TDOUBLE, 1, 1, 1, ra.size(), ra.data(), &status);
        fits_write_col(f, TDOUBLE, 2, 1, 1, dec.size(), dec.data(), &status);
        fits_write_col(f, TFLOAT, 3, 1, 1, mag.size(), mag.data(), &status);
    }
    if (f) fits_close_file(f, &status);
    if (status != 0) {
        char text[FLEN_STATUS] = {};
        fits_get_errstatus(status, text);
        if (error) *error = "cannot write the star table " + path + ": " + text;
        return false;
    }
    return true;
}

// Standard coordinates (degrees) about a tangent point.
bool Standard(double ra0, double dec0, double ra, double dec, double& xi, double& eta) {
    if (!ProjectGnomonic(ra0, dec0, ra, dec, xi, eta)) return false;
    xi /= kDeg;
    eta /= kDeg;
    return true;
}

// Solves the 3 x 3 normal equations of a linear fit.
bool Solve3(double a[3][3], double b[3], double x[3]) {
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (std::abs(det) < 1e-300) return false;
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = j == k ? b[i] : a[i][j];
        x[k] = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) /
               det;
    }
    return true;
}
}  // namespace

// ---- Detection ----

std::vector<DetectedStar> DetectStars(const std::vector<float>& pixels, int width, int height,
                                      const DetectSettings& settings) {
    std::vector<DetectedStar> out;
    if (width < 8 || height < 8 || pixels.size() < static_cast<size_t>(width) * height) return out;
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; };

    // Background: the median of each block of kBlock x kBlock pixels; noise: the median
    // absolute deviation over the whole frame, sampled.
    constexpr int kBlock = 64;
    const int bw = (width + kBlock - 1) / kBlock, bh = (height + kBlock - 1) / kBlock;
    std::vector<float> background(static_cast<size_t>(bw) * bh);
    std::vector<float> sample;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            sample.clear();
            for (int y = by * kBlock; y < std::min(height, (by + 1) * kBlock); y += 2)
                for (int x = bx * kBlock; x < std::min(width, (bx + 1) * kBlock); x += 2)
                    sample.push_back(at(x, y));
            std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end());
            background[static_cast<size_t>(by) * bw + bx] = sample[sample.size() / 2];
        }
    auto bg = [&](int x, int y) {
        return background[static_cast<size_t>(y / kBlock) * bw + x / kBlock];
    };
    sample.clear();
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3) sample.push_back(std::abs(at(x, y) - bg(x, y)));
    std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end());
    const double sigma = std::max(1e-3, 1.4826 * sample[sample.size() / 2]);
    const double k = settings.sigmaAboveMean > 0 ? settings.sigmaAboveMean : 4.0;

    // Stars: pixels above the limit that are the highest of their 5 x 5 neighbourhood,
    // measured in a 7 x 7 box: centroid of the signal above the background, total flux,
    // peak and the count of pixels above the limit.
    const int border = std::max(3, settings.exclusionBorder);
    for (int y = border; y < height - border; ++y)
        for (int x = border; x < width - border; ++x) {
            const double b = bg(x, y);
            const double v = at(x, y);
            if (v - b < k * sigma) continue;
            bool highest = true;
            for (int dy = -2; dy <= 2 && highest; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const float w = at(x + dx, y + dy);
                    // Ties go to the first pixel in reading order.
                    if (w > v || (w == v && (dy < 0 || (dy == 0 && dx < 0)))) {
                        highest = false;
                        break;
                    }
                }
            if (!highest) continue;
            DetectedStar d;
            double sx = 0, sy = 0, s = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px < 0 || py < 0 || px >= width || py >= height) continue;
                    const double signal = at(px, py) - b;
                    if (signal > k * sigma) ++d.sizePx;
                    if (signal <= 0) continue;
                    sx += signal * px;
                    sy += signal * py;
                    s += signal;
                }
            if (s <= 0) continue;
            d.x = sx / s;
            d.y = sy / s;
            d.flux = s;
            d.peak = v - b;
            if (d.peak < settings.minimumBrightness) continue;
            if (d.sizePx < settings.minimumStarSizePx) continue;
            out.push_back(d);
        }
    std::stable_sort(out.begin(), out.end(),
                     [](const DetectedStar& a, const DetectedStar& b) { return a.flux > b.flux; });
    if (settings.maxStars > 0 && out.size() > static_cast<size_t>(settings.maxStars))
        out.resize(settings.maxStars);
    return out;
}

// ---- Solutions ----

void PlateSolution::PixelToSky(double x, double y, double& ra, double& dec) const {
    const double xi = (cd[0][0] * (x - crpixX) + cd[0][1] * (y - crpixY)) * kDeg;
    const double eta = (cd[1][0] * (x - crpixX) + cd[1][1] * (y - crpixY)) * kDeg;
    DeprojectGnomonic(raDeg, decDeg, xi, eta, ra, dec);
}

bool PlateSolution::SkyToPixel(double ra, double dec, double& x, double& y) const {
    double xi = 0, eta = 0;
    if (!Standard(raDeg, decDeg, ra, dec, xi, eta)) return false;
    const double det = cd[0][0] * cd[1][1] - cd[0][1] * cd[1][0];
    if (det == 0) return false;
    x = crpixX + (cd[1][1] * xi - cd[0][1] * eta) / det;
    y = crpixY + (cd[0][0] * eta - cd[1][0] * xi) / det;
    return true;
}

double PlateSolution::ScaleArcsec() const {
    return std::sqrt(std::abs(cd[0][0] * cd[1][1] - cd[0][1] * cd[1][0])) * 3600.0;
}

void PlateSolution::ScalesAndRoll(double& horiz, double& vert, double& rollDeg) const {
    const double det = cd[0][0] * cd[1][1] - cd[0][1] * cd[1][0];
    vert = std::hypot(cd[0][1], cd[1][1]) * 3600.0;
    horiz = std::hypot(cd[0][0], cd[1][0]) * 3600.0 * (det < 0 ? -1 : 1);
    double r = std::atan2(-cd[0][1], cd[1][1]) / kDeg;
    if (r < 0) r += 360.0;
    rollDeg = r;
}

void PlateSolution::MatrixFromScalesAndRoll(double horiz, double vert, double rollDeg,
                                            double m[2][2]) {
    const double c = std::cos(rollDeg * kDeg), s = std::sin(rollDeg * kDeg);
    m[0][0] = horiz * c / 3600.0;
    m[0][1] = -vert * s / 3600.0;
    m[1][0] = horiz * s / 3600.0;
    m[1][1] = vert * c / 3600.0;
}

int RefineSolution(PlateSolution& solution, const std::vector<DetectedStar>& stars,
                   const std::vector<CatalogStar>& catalog, int width, int height, double radiusPx,
                   double* residualArcsec) {
    struct Pair {
        double x, y, ra, dec;
    };
    std::vector<Pair> pairs;
    std::vector<std::pair<double, double>> projected;
    for (const CatalogStar& c : catalog) {
        double x = 0, y = 0;
        if (!solution.SkyToPixel(c.raDeg, c.decDeg, x, y)) x = y = -1e9;
        projected.emplace_back(x, y);
    }
    // Each image star to its nearest catalogue star, if near enough and not ambiguous.
    std::set<size_t> used;
    for (const DetectedStar& s : stars) {
        size_t best = catalog.size();
        double bestD = radiusPx, second = 1e99;
        for (size_t i = 0; i < catalog.size(); ++i) {
            const double d = std::hypot(projected[i].first - s.x, projected[i].second - s.y);
            if (d < bestD) {
                second = bestD;
                bestD = d;
                best = i;
            } else if (d < second) {
                second = d;
            }
        }
        if (best == catalog.size() || used.count(best) || second < 2 * bestD) continue;
        used.insert(best);
        pairs.push_back({s.x, s.y, catalog[best].raDeg, catalog[best].decDeg});
    }
    if (pairs.size() < 6) return static_cast<int>(pairs.size());

    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    for (int pass = 0; pass < 2; ++pass) {
        double ra0 = 0, dec0 = 0;
        solution.PixelToSky(cx, cy, ra0, dec0);
        double a[3][3] = {}, bx[3] = {}, by[3] = {};
        for (const Pair& p : pairs) {
            double xi = 0, eta = 0;
            if (!Standard(ra0, dec0, p.ra, p.dec, xi, eta)) continue;
            const double v[3] = {p.x - cx, p.y - cy, 1.0};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) a[i][j] += v[i] * v[j];
                bx[i] += v[i] * xi;
                by[i] += v[i] * eta;
            }
        }
        double px[3], py[3];
        if (!Solve3(a, bx, px) || !Solve3(a, by, py)) break;
        PlateSolution next;
        next.crpixX = cx;
        next.crpixY = cy;
        DeprojectGnomonic(ra0, dec0, px[2] * kDeg, py[2] * kDeg, next.raDeg, next.decDeg);
        next.cd[0][0] = px[0];
        next.cd[0][1] = px[1];
        next.cd[1][0] = py[0];
        next.cd[1][1] = py[1];
        solution = next;
    }
    if (residualArcsec) {
        double sum = 0;
        for (const Pair& p : pairs) {
            double ra = 0, dec = 0;
            solution.PixelToSky(p.x, p.y, ra, dec);
            const double d = AngularDistanceDeg(ra, dec, p.ra, p.dec) * 3600.0;
            sum += d * d;
        }
        *residualArcsec = std::sqrt(sum / pairs.size());
    }
    return static_cast<int>(pairs.size());
}

// ---- Index files ----

SkyIndexCache::SkyIndexCache(std::string folder, const StarCatalog* catalog)
    : folder_(std::move(folder)), catalog_(catalog) {}

std::vector<int> SkyIndexCache::PresetsFor(double fieldArcmin) {
    // Quads from about a third to two thirds of the field.
    std::vector<int> presets;
    for (int p = 0; p <= 19; ++p) {
        int n = 0;
        double lo = 0, hi = 0;
        PresetValues(p, n, lo, hi);
        if (hi >= 0.3 * fieldArcmin && hi <= 0.6 * fieldArcmin) presets.push_back(p);
    }
    if (presets.empty()) presets.push_back(fieldArcmin < 11 ? 0 : 19);
    return presets;
}

namespace {

// An exclusive lock on a file beside an index, held while the index is built. Without the
// lock file (a folder that cannot be written) the build goes ahead unlocked. A wait lasts at
// most the holder's one build: the system drops the lock when the holder ends, however.
class IndexLock {
  public:
    explicit IndexLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~IndexLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

  private:
    int fd_;
};

}  // namespace

bool SkyIndexCache::FilesFor(double raDeg, double decDeg, double radiusDeg, double fieldArcmin,
                             std::vector<std::string>& files, std::string* error,
                             const std::function<void(const std::string&)>& log,
                             const std::function<bool()>& endBeforeBuild) {
    QuietLibrary();
    if (!std::isfinite(raDeg) || !std::isfinite(decDeg) || !std::isfinite(radiusDeg) ||
        !std::isfinite(fieldArcmin) || radiusDeg < 0 || fieldArcmin < 0) {
        if (error) *error = "the search cone is not a finite one";
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // The depth is in the name, so that files built shallower before are not taken for these.
    std::ostringstream depthText;
    depthText << catalog_->Params().faintestMag;
    const std::string depth = depthText.str();
    // The presets by the grid of their tiles (one grid for all but the widest fields).
    std::map<int, std::vector<int>, std::greater<int>> presetsByGrid;
    for (int preset : PresetsFor(fieldArcmin)) presetsByGrid[TileNside(preset)].push_back(preset);
    for (const auto& [nside, presets] : presetsByGrid) {
        // The tiles the cone touches: sample it more finely than a tile, on a grid that is
        // symmetric about the centre and reaches the cone's edge on every side.
        const double tileDeg = healpix_side_length_arcmin(nside) / 60.0;
        // No farther than the whole sky, which also keeps the grid's step count an int.
        const double reach = std::min(180.0, radiusDeg + fieldArcmin / 60.0);
        std::set<int> tiles;
        const int steps = std::max(1, static_cast<int>(std::ceil(reach / (tileDeg / 4))));
        const double step = reach / steps;
        for (int iy = -steps; iy <= steps; ++iy)
            for (int ix = -steps; ix <= steps; ++ix) {
                const double dx = ix * step, dy = iy * step;
                if (std::hypot(dx, dy) > reach + step) continue;
                double ra = 0, dec = 0;
                DeprojectGnomonic(raDeg, decDeg, dx * kDeg, dy * kDeg, ra, dec);
                tiles.insert(radecdegtohealpix(ra, dec, nside));
            }
        for (int tile : tiles)
            for (int preset : presets) {
                const std::string path = folder_ + "/index-sim-" + std::to_string(preset) + "-" +
                                         std::to_string(nside) + "-" + std::to_string(tile) +
                                         "-mag" + depth + ".fits";
                if (!fs::exists(path)) {
                    if (endBeforeBuild && endBeforeBuild()) {
                        if (error) error->clear();
                        return false;
                    }
                    // Programs that share the folder build each index once: the one that holds
                    // the index's lock builds it, the others wait and then find it there.
                    const IndexLock lock(path + ".lock");
                    if (!fs::exists(path)) {
                        if (log)
                            log("Building the star index " + fs::path(path).filename().string() +
                                " (once) in " + folder_);
                        if (!Build(tile, nside, preset, path, error)) return false;
                    }
                }
                files.push_back(path);
            }
    }
    return true;
}

bool SkyIndexCache::Build(int tile, int nside, int preset, const std::string& path,
                          std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    double ra = 0, dec = 0;
    healpix_to_radecdeg(tile, nside, 0.5, 0.5, &ra, &dec);
    const double tileDeg = healpix_side_length_arcmin(nside) / 60.0;
    // Every star of the catalogue goes in, down to its faint end: a frame of a few seconds
    // shows them all, and a star that the frame shows and the index lacks counts against a
    // match when the solver verifies it. Cut a magnitude brighter, the index held half the
    // stars of a sparse field; at a corner of four tiles, where a match is verified against
    // the stars of one tile, the odds of the right match then stayed so near the acceptance
    // level that a mirrored frame failed where the same field unmirrored solved.
    std::vector<CatalogStar> stars =
        catalog_->Cone(ra, dec, tileDeg * 0.85, catalog_->Params().faintestMag);
    if (stars.size() > kMaxIndexInputStars) stars.resize(kMaxIndexInputStars);  // the brightest
    // Names of this program's own, so that a build of another program at the same time
    // never writes into them.
    const std::string own = "." + std::to_string(::getpid());
    const std::string tmp = path + ".part" + own;
    const std::string table = path + ".stars" + own;
    if (!WriteCatalogTable(table, stars, error)) return false;

    index_params_t p;
    build_index_defaults(&p);
    p.racol = "RA";
    p.deccol = "DEC";
    p.sortcol = "MAG";
    p.sortasc = TRUE;
    p.bighp = tile;
    p.bignside = nside;
    p.margin = 10;
    PresetValues(preset, p.Nside, p.qlo, p.qhi);
    // The fine grid must divide into the tiles.
    p.Nside = std::max(1, static_cast<int>(std::lround(p.Nside / double(nside)))) * nside;
    p.indexid = 7000 + preset;
    p.inmemory = TRUE;
    p.delete_tempfiles = TRUE;
    const std::string tempDir = folder_;
    p.tempdir = tempDir.c_str();
    int rc = 0;
    {
        QuietStandardOutput quiet;
        rc = build_index_files(table.c_str(), 1, tmp.c_str(), &p);
    }
    std::remove(table.c_str());
    buildSeconds_ += Seconds(start);
    std::error_code ec;
    if (rc != 0 || !fs::exists(tmp)) {
        fs::remove(tmp, ec);
        if (error) *error = "the index builder failed for " + path;
        return false;
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        if (error) *error = "cannot move the index into place: " + ec.message();
        return false;
    }
    return true;
}

std::vector<std::string> IndexFilesInFolder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return files;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && name.rfind("index-", 0) == 0 &&
            (e.path().extension() == ".fits" || e.path().extension() == ".fit"))
            files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<CatalogStar> IndexFilesCone(const std::vector<std::string>& files, double raDeg,
                                        double decDeg, double radiusDeg, double faintMag,
                                        std::string* error) {
    QuietLibrary();
    std::vector<CatalogStar> out;
    std::set<std::pair<long long, long long>> seen;
    for (const std::string& f : files) {
        index_t* index = LoadIndex(f, error);
        if (!index) return {};
        if (index_is_within_range(index, raDeg, decDeg, radiusDeg)) {
            double* radec = nullptr;
            int* inds = nullptr;
            int n = 0;
            startree_search_for_radec(index->starkd, raDeg, decDeg, radiusDeg, nullptr, &radec,
                                      &inds, &n);
            double* mags =
                n > 0 ? startree_get_data_column(index->starkd, "MAG", inds, n) : nullptr;
            for (int i = 0; i < n; ++i) {
                const double mag = mags ? mags[i] : 0.0;
                if (mags && mag > faintMag) continue;
                // The same star appears in the indexes of several scales.
                const auto key = std::make_pair(std::llround(radec[2 * i] * 3.6e5),
                                                std::llround(radec[2 * i + 1] * 3.6e5));
                if (!seen.insert(key).second) continue;
                CatalogStar s;
                s.id = static_cast<uint64_t>(inds[i]);
                s.raDeg = radec[2 * i];
                s.decDeg = radec[2 * i + 1];
                s.mag = static_cast<float>(mag);
                out.push_back(s);
            }
            free(radec);
            free(inds);
            free(mags);
        }
        index_free(index);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const CatalogStar& a, const CatalogStar& b) { return a.mag < b.mag; });
    return out;
}

// ---- Solving ----

namespace {

// The refining fit's stars: the brightest of the frame, and of the catalogue so many for each.
constexpr size_t kMaxRefineStars = 500;
constexpr size_t kRefineCatalogPerStar = 10;

SolveResult SolveOnce(const SolveRequest& r) {
    QuietLibrary();
    const auto start = std::chrono::steady_clock::now();
    SolveResult result;
    if (r.stars.size() < static_cast<size_t>(kMinMatchStars) || r.indexFiles.empty()) {
        result.seconds = Seconds(start);
        return result;
    }
    solver_t* sp = solver_new();
    sp->funits_lower = r.scaleLowArcsec;
    sp->funits_upper = r.scaleHighArcsec;
    sp->logratio_tokeep = std::log(1e9);
    sp->logratio_totune = std::log(1e6);
    sp->logratio_toprint = std::log(1e6);
    sp->distance_from_quad_bonus = TRUE;
    sp->do_tweak = FALSE;
    const int n = static_cast<int>(std::min<size_t>(r.stars.size(), 80));
    starxy_t* xy = starxy_new(n, TRUE, FALSE);
    for (int i = 0; i < n; ++i) {
        starxy_set_x(xy, i, r.stars[i].x);
        starxy_set_y(xy, i, r.stars[i].y);
        starxy_set_flux(xy, i, r.stars[i].flux);
    }
    solver_set_field(sp, xy);
    solver_set_field_bounds(sp, 0, r.width, 0, r.height);
    solver_set_radec(sp, r.hintRaDeg, r.hintDecDeg, r.searchRadiusDeg);
    const double diagonalArcsec = std::hypot(r.width, r.height);
    solver_set_quad_size_range(sp, 0.1 * std::min(r.width, r.height), diagonalArcsec);

    // The solve runs on a thread of its own; this one watches the time and the stop flag
    // and tells the solver to give up, which it notices within a few quads.
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::vector<index_t*> indexes;
    const auto stopRequested = [&r] { return r.stop && r.stop->load(); };
    std::thread worker([&] {
        QuietLibrary();
        if (stopRequested()) sp->quit_now = TRUE;
        for (const std::string& f : r.indexFiles) {
            if (sp->quit_now) break;
            index_t* index = LoadIndex(f, &result.indexError);
            if (!index) {
                // A file that cannot be read ends the solve, which reports it.
                sp->quit_now = TRUE;
                break;
            }
            if (!index_is_within_range(index, r.hintRaDeg, r.hintDecDeg, r.searchRadiusDeg + 1)) {
                index_free(index);
                continue;
            }
            indexes.push_back(index);
            solver_add_index(sp, index);
        }
        if (!sp->quit_now && !indexes.empty()) {
            // The solver prints the matches it finds on standard output.
            QuietStandardOutput quiet;
            solver_run(sp);
        }
        std::lock_guard<std::mutex> lock(m);
        finished = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        while (!finished) {
            cv.wait_for(lock, std::chrono::milliseconds(20));
            if (finished) break;
            if (r.poll) {
                lock.unlock();
                r.poll();
                lock.lock();
                if (finished) break;
            }
            if (r.stop && r.stop->load()) {
                result.stopped = true;
                sp->quit_now = TRUE;
            } else if (Seconds(start) > r.maxSeconds) {
                result.timedOut = true;
                sp->quit_now = TRUE;
            }
        }
    }
    worker.join();
    // A stop or the time limit that came while the solve was finishing still counts.
    if (stopRequested()) result.stopped = true;
    if (Seconds(start) > r.maxSeconds) result.timedOut = true;

    if (sp->best_match_solves && !result.stopped && !result.timedOut && result.indexError.empty()) {
        const tan_t& w = sp->best_match.wcstan;
        PlateSolution s;
        s.crpixX = w.crpix[0];
        s.crpixY = w.crpix[1];
        s.raDeg = w.crval[0];
        s.decDeg = w.crval[1];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) s.cd[i][j] = w.cd[i][j];
        result.solved = true;
        result.matchedStars = sp->best_match.nmatch;
        // Refine on the catalogue: first loosely, then tightly.
        double cra = 0, cdec = 0;
        s.PixelToSky((r.width - 1) / 2.0, (r.height - 1) / 2.0, cra, cdec);
        const double radius = diagonalArcsec * s.ScaleArcsec() / 3600.0 / 2 * 1.05;
        std::vector<CatalogStar> catalog =
            r.catalog ? r.catalog(cra, cdec, radius, r.catalogFaintMag)
                      : IndexFilesCone(r.indexFiles, cra, cdec, radius, 99);
        // The fit pairs every star with every catalogue star: a wide field holds hundreds of
        // thousands of each, so it is fitted on the brightest (both lists are brightest
        // first), which are plenty.
        std::vector<DetectedStar> stars = r.stars;
        if (stars.size() > kMaxRefineStars) stars.resize(kMaxRefineStars);
        if (catalog.size() > kRefineCatalogPerStar * stars.size())
            catalog.resize(kRefineCatalogPerStar * stars.size());
        double residual = 0;
        const int loose = RefineSolution(s, stars, catalog, r.width, r.height, 4.0, &residual);
        if (loose >= 6) {
            result.matchedStars =
                RefineSolution(s, stars, catalog, r.width, r.height, 1.5, &residual);
            result.residualArcsec = residual;
        }
        result.solution = s;
    }
    solver_free(sp);
    for (index_t* i : indexes) index_free(i);
    result.seconds = Seconds(start);
    return result;
}

}  // namespace

SolveResult SolvePlate(const SolveRequest& r) {
    SolveResult result = SolveOnce(r);
    if (result.solved || result.stopped || result.timedOut || !result.indexError.empty())
        return result;
    // The solver is asked for both parities, but it verifies a match by visiting the field's
    // stars in an order that depends on where they lie in the frame, so a match whose odds
    // are near the acceptance level may pass in one parity and fail in the other. A field
    // that does not solve is tried once more mirrored left to right, in what is left of the
    // time limit, and a solution of that is mirrored back.
    SolveRequest mirrored = r;
    mirrored.maxSeconds = r.maxSeconds - result.seconds;
    if (mirrored.maxSeconds <= 0) return result;
    const double axis = r.width - 1;
    for (DetectedStar& star : mirrored.stars) star.x = axis - star.x;
    SolveResult m = SolveOnce(mirrored);
    m.seconds += result.seconds;
    if (m.solved) {
        PlateSolution& s = m.solution;
        s.crpixX = axis - s.crpixX;
        s.cd[0][0] = -s.cd[0][0];
        s.cd[1][0] = -s.cd[1][0];
    }
    return m;
}

}  // namespace sim
