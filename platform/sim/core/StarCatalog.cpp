/*
 * Draws the synthetic catalogue lazily. The constructor cuts the sky into declination bands with a
 * cell count proportional to the cosine of declination, so cells have about equal area, and
 * numbers cells consecutively through firstCell. Cone works out which bands and cells a cone
 * overlaps, fetches each through Cell, and filters the stars by magnitude and distance. Cell
 * returns a cached cell or has MakeCell draw it from an Rng seeded with the catalogue seed mixed
 * with the cell id. A cell dropped from the cache is drawn again from that same seed.
 */
#include "platform/sim/core/StarCatalog.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>

#include "platform/sim/core/SimRandom.h"

namespace sim {
namespace {
constexpr double kDeg = M_PI / 180.0;
constexpr double kSkyAreaDeg2 = 41252.96;
// Milky Way: the density of faint stars rises towards the galactic plane.
constexpr double kGalacticContrast = 2.5;
constexpr double kGalacticScaleDeg = 15.0;
// Cells kept in memory before the cache is dropped (about 300 stars each).
constexpr size_t kMaxCachedCells = 20000;

// log10 of the count brighter than m: 0.46 dex per magnitude to m = 10, 0.36 beyond.
double LogCount(double m) {
    // Example: m = 6 gives 10^3.7, about 5000 stars; m = 10 gives 10^5.54; m = 16 gives 10^7.70,
    // about 50 million.
    if (m <= 10) return 3.7 + 0.46 * (m - 6);
    return 3.7 + 0.46 * 4 + 0.36 * (m - 10);
}
// Inverse of LogCount, piece by piece: a log count of 5.54 (LogCount(10)) gives back 10.
double MagForLogCount(double lc) {
    const double at10 = LogCount(10);
    if (lc <= at10) return 6 + (lc - 3.7) / 0.46;
    return 10 + (lc - at10) / 0.36;
}

// Example: at the galactic plane the factor is 3.5; at |b| = 15 it is 1 + 2.5 / e, about 1.92.
double GalacticFactor(double absBDeg) {
    return 1 + kGalacticContrast * std::exp(-absBDeg / kGalacticScaleDeg);
}
}  // namespace

double StarCatalog::CountBrighterThan(double mag) {
    return std::pow(10.0, LogCount(mag));
}

StarCatalog::StarCatalog(const CatalogParams& params) : params_(params) {
    // 180 / 0.5 gives 360 bands.
    const int nBands = static_cast<int>(std::lround(180.0 / kBandDeg));
    int first = 0;
    for (int i = 0; i < nBands; ++i) {
        const double lo = -90.0 + i * kBandDeg;
        const double mid = lo + kBandDeg / 2;
        // At the equator 720 * cos(0.25 deg) rounds to 720 cells of 0.5 degrees; next to a pole
        // 720 * cos(89.75 deg) is about 3.1, so 3 cells. max keeps at least one cell in every
        // band.
        const int cells =
            std::max(1, static_cast<int>(std::lround(360.0 * std::cos(mid * kDeg) / kBandDeg)));
        bands_.push_back({lo, cells, first});
        first += cells;
    }
    // Mean of the galactic factor over the sphere, so that the whole-sky count keeps the model.
    const int n = 2000;
    double sum = 0;
    // Midpoints spaced evenly in sin|b| from 0 to 1 sample latitudes evenly by area over a
    // hemisphere, which gives the mean over the sphere because the factor depends on |b| only.
    for (int i = 0; i < n; ++i) sum += GalacticFactor(std::asin((i + 0.5) / n) / kDeg);
    galacticMean_ = sum / n;
}

double StarCatalog::Density(double raDeg, double decDeg) const {
    double l = 0, b = 0;
    // ERFA takes and returns radians; b is the galactic latitude.
    eraIcrs2g(raDeg * kDeg, decDeg * kDeg, &l, &b);
    return GalacticFactor(std::fabs(b) / kDeg) / galacticMean_;
}

std::vector<CatalogStar> StarCatalog::MakeCell(int band, int indexInBand) const {
    const Band& bd = bands_[band];
    const double raWidth = 360.0 / bd.cells;
    const double raLo = indexInBand * raWidth;
    const double sinLo = std::sin(bd.decLoDeg * kDeg);
    const double sinHi = std::sin((bd.decLoDeg + kBandDeg) * kDeg);
    // Zone area in steradians, (sin hi - sin lo) times the width in radians, then divided by kDeg
    // squared to give square degrees.
    const double areaDeg2 = (sinHi - sinLo) * (raWidth * kDeg) / (kDeg * kDeg);
    const double brightCount = CountBrighterThan(params_.brightestMag);
    const double faintCount = CountBrighterThan(params_.faintestMag);
    // Stars between the two magnitude limits, times the cell's share of the sky, weighted by the
    // density at the cell's centre.
    const double expected = (faintCount - brightCount) * areaDeg2 / kSkyAreaDeg2 *
                            Density(raLo + raWidth / 2, bd.decLoDeg + kBandDeg / 2);

    const int cellId = bd.firstCell + indexInBand;
    Rng rng(MixSeed(params_.seed, static_cast<uint64_t>(cellId)));
    const uint32_t n = rng.Poisson(expected);
    std::vector<CatalogStar> stars;
    stars.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        CatalogStar s;
        // Unique as long as a cell holds fewer than a million stars.
        s.id = static_cast<uint64_t>(cellId) * 1000000ull + k;
        // Uniform in sin(dec) so stars spread evenly by area inside the cell.
        s.decDeg = std::asin(sinLo + (sinHi - sinLo) * rng.Uniform()) / kDeg;
        s.raDeg = raLo + raWidth * rng.Uniform();
        // Magnitude by inverting the count model between the two limits.
        const double count = brightCount + (faintCount - brightCount) * rng.Uniform();
        s.mag = static_cast<float>(MagForLogCount(std::log10(count)));
        stars.push_back(s);
    }
    // Counts every MakeCell call, including a cell drawn again after the cache was cleared.
    ++generated_;
    return stars;
}

const std::vector<CatalogStar>& StarCatalog::Cell(int band, int indexInBand) const {
    const int id = bands_[band].firstCell + indexInBand;
    auto it = cache_.find(id);
    if (it != cache_.end()) return it->second;
    // The whole cache is dropped at once, so a reference returned by an earlier Cell call stays
    // valid only until a later call clears it.
    if (cache_.size() >= kMaxCachedCells) cache_.clear();
    return cache_.emplace(id, MakeCell(band, indexInBand)).first->second;
}

std::vector<CatalogStar> StarCatalog::Cone(double raDeg, double decDeg, double radiusDeg,
                                           double faintMag, double brightMag) const {
    std::vector<CatalogStar> out;
    // Written as !(radiusDeg > 0) so that a NaN radius is refused too.
    if (!(radiusDeg > 0) || !std::isfinite(raDeg) || !std::isfinite(decDeg)) return out;
    radiusDeg = std::min(radiusDeg, 180.0);
    decDeg = std::clamp(decDeg, -90.0, 90.0);
    raDeg = std::fmod(std::fmod(raDeg, 360.0) + 360.0, 360.0);

    const double cosR = std::cos(radiusDeg * kDeg);
    const double sinD0 = std::sin(decDeg * kDeg), cosD0 = std::cos(decDeg * kDeg);
    // Half-width in right ascension of the cone (all of it when the cone holds a pole).
    const bool allRa = std::fabs(decDeg) + radiusDeg >= 90.0;
    // Example: at dec 60 with radius 1, sin(1 deg) / 0.5 = 0.0349, so halfRa is about 2.0 degrees.
    const double halfRa = allRa ? 180.0 : std::asin(std::sin(radiusDeg * kDeg) / cosD0) / kDeg;

    const int nBands = static_cast<int>(bands_.size());
    // Example: dec 10, radius 1 gives (9 + 90) / 0.5 = 198 up to (11 + 90) / 0.5 = 202, so bands
    // 198 to 202, clamped to the existing bands.
    const int b0 = std::max(0, static_cast<int>(std::floor((decDeg - radiusDeg + 90) / kBandDeg)));
    const int b1 =
        std::min(nBands - 1, static_cast<int>(std::floor((decDeg + radiusDeg + 90) / kBandDeg)));
    for (int b = b0; b <= b1; ++b) {
        const int cells = bands_[b].cells;
        const double width = 360.0 / cells;
        int j0 = 0, j1 = cells - 1;
        if (!allRa) {
            // j0 may be negative and j1 may be past the last cell; the modulo below wraps them
            // across RA 0.
            j0 = static_cast<int>(std::floor((raDeg - halfRa) / width));
            j1 = static_cast<int>(std::floor((raDeg + halfRa) / width));
            // A range as wide as the band would visit some cells twice after wrapping, so the
            // whole band is taken once instead.
            if (j1 - j0 + 1 >= cells) j0 = 0, j1 = cells - 1;
        }
        for (int j = j0; j <= j1; ++j) {
            const int idx = ((j % cells) + cells) % cells;
            for (const CatalogStar& s : Cell(b, idx)) {
                if (s.mag > faintMag || s.mag < brightMag) continue;
                // Cosine of the angular distance, compared with cosR so that no acos is needed.
                const double cosD =
                    sinD0 * std::sin(s.decDeg * kDeg) +
                    cosD0 * std::cos(s.decDeg * kDeg) * std::cos((s.raDeg - raDeg) * kDeg);
                if (cosD >= cosR) out.push_back(s);
            }
        }
    }
    // The id tiebreak gives a fixed order for stars of equal magnitude.
    std::sort(out.begin(), out.end(), [](const CatalogStar& a, const CatalogStar& b) {
        return a.mag != b.mag ? a.mag < b.mag : a.id < b.id;
    });
    return out;
}

}  // namespace sim
