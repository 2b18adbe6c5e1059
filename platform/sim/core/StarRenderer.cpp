/*
 * Renders frames in two stages. RenderSignal fills each binned pixel with expected electrons: dark
 * current, plus sky for a light frame. AddStars then takes the catalogue cone that covers the
 * frame and projects each star with SkyToPixel. It splits each star's flux between a Gaussian core
 * (AddGaussian) and a flat annulus (AddAnnulus), both integrated over the binned pixels.
 * RenderFrame adds one noise draw per pixel, clips at the binned full well, and converts with gain
 * and bias to rounded 16-bit values. Star positions stay in unbinned sensor coordinates; Grid
 * alone maps them onto binned pixels.
 */
#include "platform/sim/core/StarRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/core/SimRandom.h"

namespace sim {
namespace {
constexpr double kDegPerArcsec = 1.0 / 3600.0;
// A Gaussian is drawn out to where its pixels hold this many electrons or fewer.
constexpr double kFaintestTailE = 0.02;
// Stars giving fewer electrons than this in the exposure are left out.
constexpr double kFaintestStarE = 0.5;

// The frame's pixel grid in unbinned sensor coordinates: binned pixel i spans
// originX + i * bin to originX + (i + 1) * bin.
struct Grid {
    // Frame size in binned pixels, binning factor, and the unbinned coordinate of the frame's
    // top-left pixel edge.
    int width, height, bin;
    double originX, originY;
};

// Edges of the pixels lo..hi (inclusive) along one axis, and the share of a Gaussian of
// centre c and sigma s that falls in each.
void GaussShares(double origin, int bin, int lo, int hi, double c, double sigma,
                 std::vector<double>& share) {
    // A Gaussian's cumulative share below an edge e is (1 + erf((e - c) / (sigma * sqrt 2))) / 2,
    // so a pixel's share is half the difference of erf at its two edges. Example: bin 1, sigma 1,
    // centre on a pixel centre: erf(0.354) is about 0.383, which is that pixel's share.
    share.assign(static_cast<size_t>(hi - lo + 1), 0.0);
    const double k = 1.0 / (sigma * std::sqrt(2.0));
    double prev = std::erf((origin + lo * bin - c) * k);
    for (int i = lo; i <= hi; ++i) {
        const double next = std::erf((origin + (i + 1) * bin - c) * k);
        share[static_cast<size_t>(i - lo)] = 0.5 * (next - prev);
        prev = next;
    }
}

void AddGaussian(const Grid& g, double x, double y, double flux, double sigma,
                 std::vector<float>& signal) {
    if (flux <= 0) return;
    // Central surface density in electrons per unbinned pixel area.
    const double peak = flux / (2 * M_PI * sigma * sigma);
    // Radius where the profile falls to kFaintestTailE, held between 3 and 8 sigma. Example: flux
    // 1000, sigma 2: peak is about 39.8, ln(1989) is about 7.6, sqrt(15.2) is about 3.9, so the
    // reach is about 7.8 pixels.
    const double reach =
        sigma * std::clamp(std::sqrt(2 * std::log(std::max(peak / kFaintestTailE, 1.0))), 3.0, 8.0);
    // Binned pixel range covering x plus or minus reach, clipped to the frame; flux falling
    // outside the frame is dropped.
    const int i0 = std::max(0, static_cast<int>(std::floor((x - reach - g.originX) / g.bin)));
    const int i1 =
        std::min(g.width - 1, static_cast<int>(std::floor((x + reach - g.originX) / g.bin)));
    const int j0 = std::max(0, static_cast<int>(std::floor((y - reach - g.originY) / g.bin)));
    const int j1 =
        std::min(g.height - 1, static_cast<int>(std::floor((y + reach - g.originY) / g.bin)));
    if (i0 > i1 || j0 > j1) return;
    std::vector<double> sx, sy;
    GaussShares(g.originX, g.bin, i0, i1, x, sigma, sx);
    GaussShares(g.originY, g.bin, j0, j1, y, sigma, sy);
    for (int j = j0; j <= j1; ++j) {
        // The Gaussian is separable, so a pixel's share is its row share times its column share.
        const double fy = flux * sy[static_cast<size_t>(j - j0)];
        float* row = &signal[static_cast<size_t>(j) * g.width];
        for (int i = i0; i <= i1; ++i)
            row[i] += static_cast<float>(fy * sx[static_cast<size_t>(i - i0)]);
    }
}

// A flat annulus, pixel-integrated: pixels wholly inside get their area, pixels on an edge
// are sampled on a sub-grid.
void AddAnnulus(const Grid& g, double x, double y, double flux, double rIn, double rOut,
                std::vector<float>& signal) {
    if (flux <= 0 || rOut <= 0) return;
    // Electrons per unit area, so that the ring's area pi * (rOut^2 - rIn^2) holds the whole flux.
    const double density = flux / (M_PI * (rOut * rOut - rIn * rIn));
    // Smaller rings get finer sampling; m samples per binned pixel side keep the spacing at 1 /
    // subPerPx unbinned pixels.
    const int subPerPx = rOut < 4 ? 8 : (rOut < 12 ? 4 : 2);
    const int m = subPerPx * g.bin;
    // Every point of a pixel lies within half its diagonal of its centre. This bound sorts a pixel
    // as wholly outside the ring, wholly inside it, or on an edge.
    const double halfDiag = g.bin * M_SQRT1_2;
    const double pixelArea = static_cast<double>(g.bin) * g.bin;
    const int i0 = std::max(0, static_cast<int>(std::floor((x - rOut - g.originX) / g.bin)));
    const int i1 =
        std::min(g.width - 1, static_cast<int>(std::floor((x + rOut - g.originX) / g.bin)));
    const int j0 = std::max(0, static_cast<int>(std::floor((y - rOut - g.originY) / g.bin)));
    const int j1 =
        std::min(g.height - 1, static_cast<int>(std::floor((y + rOut - g.originY) / g.bin)));
    const double rIn2 = rIn * rIn, rOut2 = rOut * rOut;
    for (int j = j0; j <= j1; ++j) {
        const double top = g.originY + j * g.bin;
        for (int i = i0; i <= i1; ++i) {
            const double left = g.originX + i * g.bin;
            const double r = std::hypot(left + g.bin / 2.0 - x, top + g.bin / 2.0 - y);
            if (r - halfDiag >= rOut || r + halfDiag <= rIn) continue;
            double area = pixelArea;
            if (r + halfDiag > rOut || r - halfDiag < rIn) {
                int inside = 0;
                for (int b = 0; b < m; ++b) {
                    const double dy = top + (b + 0.5) * g.bin / m - y;
                    for (int a = 0; a < m; ++a) {
                        const double dx = left + (a + 0.5) * g.bin / m - x;
                        const double d2 = dx * dx + dy * dy;
                        inside += (d2 >= rIn2 && d2 < rOut2);
                    }
                }
                // Area taken as the share of sub-samples that fall in the ring.
                area = pixelArea * inside / (static_cast<double>(m) * m);
            }
            signal[static_cast<size_t>(j) * g.width + i] += static_cast<float>(density * area);
        }
    }
}

void AddStars(const SkyScene& scene, const Grid& g, double exposureSec,
              std::vector<float>& signal) {
    if (!scene.catalog) return;
    const CameraGeometry& cam = scene.camera;
    const StarPsf& psf = scene.psf;
    const double sigma = psf.GaussSigmaPx();
    const double rOut = psf.AnnulusOuterRadiusPx(), rIn = psf.AnnulusInnerRadiusPx();
    // Margin so that stars just off the frame whose profiles reach into it are still drawn.
    const double reachPx = std::max(8 * sigma, rOut) + 2;

    // The stars of a cone around the frame's centre that covers the frame and the star
    // profiles reaching into it.
    const double cx = g.originX + g.width * g.bin / 2.0, cy = g.originY + g.height * g.bin / 2.0;
    double ra = 0, dec = 0;
    PixelToSky(cam, scene.axisRaDeg, scene.axisDecDeg, cx, cy, ra, dec);
    // Example: a 1536 x 1024 frame at bin 1 has a half diagonal of about 923 pixels; at about 1
    // arc second per pixel the cone is about 0.26 degrees plus the margin.
    const double halfDiagPx = std::hypot(g.width * g.bin, g.height * g.bin) / 2 + reachPx;
    const double radiusDeg = halfDiagPx * PlateScaleArcsecPerPx(cam) * kDegPerArcsec;
    const double faintest = scene.catalog->Params().faintestMag;
    for (const CatalogStar& star : scene.catalog->Cone(ra, dec, radiusDeg, faintest)) {
        // Example: with 1e8 electrons per second at magnitude 0, a magnitude-16 star gives 1e8 *
        // 10^-6.4, about 40 electrons in one second.
        const double flux = scene.mag0EPerSec * std::pow(10.0, -0.4 * star.mag) * exposureSec;
        if (flux < kFaintestStarE) continue;
        double x = 0, y = 0;
        // Stars 90 degrees or more from the axis have no tangent-plane position.
        if (!SkyToPixel(cam, scene.axisRaDeg, scene.axisDecDeg, star.raDeg, star.decDeg, x, y))
            continue;
        // annulusWeight splits the flux; the two parts add back to the star's full flux.
        AddGaussian(g, x, y, flux * (1 - psf.annulusWeight), sigma, signal);
        AddAnnulus(g, x, y, flux * psf.annulusWeight, rIn, rOut, signal);
    }
}
}  // namespace

std::vector<float> RenderSignal(const SkyScene& scene, const SensorParams& sensor,
                                const FrameParams& frame) {
    const int bin = std::max(1, frame.bin);
    // Pixel i's centre is at i, so its edges are at i - 0.5. Example: bin 3, startX 0: binned
    // pixel 0 spans -0.5 to 2.5, covering unbinned pixels 0, 1 and 2.
    const Grid g{std::max(0, frame.numX), std::max(0, frame.numY), bin,
                 frame.startX * static_cast<double>(bin) - 0.5,
                 frame.startY * static_cast<double>(bin) - 0.5};
    const double exposure = std::max(0.0, frame.exposureSec);
    // A binned pixel sums bin * bin unbinned pixels; dark frames still get dark current.
    double background = sensor.darkEPerSecPerPx * exposure * bin * bin;
    if (frame.light) background += scene.skyEPerSecPerPx * exposure * bin * bin;
    std::vector<float> signal(static_cast<size_t>(g.width) * g.height,
                              static_cast<float>(background));
    if (frame.light) AddStars(scene, g, exposure, signal);
    return signal;
}

Image RenderFrame(const SkyScene& scene, const SensorParams& sensor, const FrameParams& frame,
                  const RenderOptions& options) {
    const std::vector<float> signal = RenderSignal(scene, sensor, frame);
    Image img;
    img.width = std::max(0, frame.numX);
    img.height = std::max(0, frame.numY);
    img.pixels.resize(signal.size());
    const int bin = std::max(1, frame.bin);
    // The full well scales with the bin * bin unbinned pixels summed into a binned one.
    const float fullWell = static_cast<float>(sensor.fullWellE * bin * bin);
    const float readVar = static_cast<float>(sensor.readNoiseE * sensor.readNoiseE);
    const float invGain = static_cast<float>(1.0 / sensor.gainEPerAdu);
    const float bias = static_cast<float>(sensor.biasAdu);
    Rng rng(options.noiseSeed);
    for (size_t k = 0; k < signal.size(); ++k) {
        float e = signal[k];
        // Shot and read noise together: one normal draw of their summed variance.
        if (options.noise) e += std::sqrt(e + readVar) * rng.FastNormal();
        e = std::min(e, fullWell);
        // Clamped to the 16-bit range before the conversion below.
        const float adu = std::clamp(bias + e * invGain, 0.0f, 65535.0f);
        img.pixels[k] = static_cast<uint16_t>(adu + 0.5f);  // rounded: adu is not negative
    }
    return img;
}

}  // namespace sim
