// plate_solve_bench: solves simulated 1024 x 1024 frames at seeded pointings across the sky
// with the simulated observatory's plate solver (astrometry.net), each with a position hint
// up to one field away. The index files for the frames' regions are built first, into a
// temporary folder, and timed apart. Prints a table and, as its last line, one JSON object:
//
//   {"frames":N,"solved":n,"median_solve_s":..,"p95_solve_s":..,"max_err_arcsec":..,
//    "index_build_s":..}
//
// Usage: plate_solve_bench [--frames N] [--seed S]   (defaults 20 and 1)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sim/core/PlateSolver.h"
#include "platform/sim/core/SimRandom.h"
#include "platform/sim/core/StarRenderer.h"

using namespace sim;

namespace {
// Degrees to radians; every angle in the file is kept in degrees and converted only at the
// trigonometry.
constexpr double kDeg = M_PI / 180.0;
constexpr int kSize = 1024;

// Great-circle distance by the spherical law of cosines. The clamp keeps acos defined when
// rounding pushes c just past 1, as it can for two equal points, which then give 0 arcseconds.
double SeparationArcsec(double ra1, double dec1, double ra2, double dec2) {
    const double c = std::sin(dec1 * kDeg) * std::sin(dec2 * kDeg) +
                     std::cos(dec1 * kDeg) * std::cos(dec2 * kDeg) * std::cos((ra1 - ra2) * kDeg);
    return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg * 3600;
}

// Accepts only a whole, non-negative decimal string: "12x", "" and "-3" are refused, and errno
// catches values too large for long long.
bool ParseCount(const char* text, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0) return false;
    out = v;
    return true;
}

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "plate_solve_bench: %s\nusage: plate_solve_bench [--frames N] [--seed S]\n",
                 why.c_str());
    return 2;
}

// Linear interpolation between ranks on a sorted copy, so the caller's order is kept. For {1, 2,
// 3, 4} and p 0.5: pos 1.5, lo 1, hi 2, giving 2.5. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double pos = p * (v.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(pos));
    const size_t hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - lo);
}

// The true axis and camera rotation of one frame, the hint given to the solver, and whether the
// frame is flipped left to right.
struct Pointing {
    double ra, dec, rotation, hintRa, hintDec;
    bool mirrored;
};
}  // namespace

int main(int argc, char** argv) {
    long long frames = 20, seed = 1;
    // Each option takes the argument after it.
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        // A flag with no value after it, as with an even argument count, reports that it needs a
        // whole number.
        long long* target = a == "--frames" ? &frames : a == "--seed" ? &seed : nullptr;
        if (!target) return Usage("unknown argument " + a);
        if (i + 1 >= argc || !ParseCount(argv[i + 1], *target))
            return Usage(a + " needs a whole number");
    }
    // Only the frame count has a range; any non-negative seed is accepted.
    if (frames < 1 || frames > 100000) return Usage("--frames must be 1 to 100000");

    const StarCatalog sky;
    CameraGeometry camera;
    camera.widthPx = camera.heightPx = kSize;
    camera.pixelSizeUm = 9.0;
    camera.focalLengthMm = 1200.0;
    const double scale = PlateScaleArcsecPerPx(camera);
    const double fieldDeg = kSize * scale / 3600.0;

    // Pointings, and hints up to one field away in any direction.
    Rng rng(MixSeed(0xB0A7, static_cast<uint64_t>(seed)));
    std::vector<Pointing> pointings;
    for (long long i = 0; i < frames; ++i) {
        Pointing p;
        p.ra = rng.Uniform() * 360;
        // The arcsine of a uniform value spreads pointings evenly over the sphere's area instead
        // of crowding the poles: u 0.5 gives declination 0, u 1 gives 90.
        p.dec = std::asin(2 * rng.Uniform() - 1) / kDeg;
        p.rotation = rng.Uniform() * 360;
        p.mirrored = rng.Uniform() < 0.5;
        // The hint lies a uniform distance of up to one field width from the true axis, in a
        // uniform direction on the tangent plane.
        const double angle = rng.Uniform() * 2 * M_PI, off = rng.Uniform() * fieldDeg;
        DeprojectGnomonic(p.ra, p.dec, off * std::sin(angle) * kDeg, off * std::cos(angle) * kDeg,
                          p.hintRa, p.hintDec);
        pointings.push_back(p);
    }

    // The index files, built first.
    char tmpl[] = "/tmp/plate-solve-bench-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
    if (!mkdtemp(tmpl)) return Usage("cannot make a temporary folder");
    const std::string folder = tmpl;
    SkyIndexCache cache(folder, &sky);
    // 1.3 fields covers the hint's offset of at most one field. All index files are built before
    // any frame is solved, so BuildSeconds is reported apart from the solve times.
    const double searchRadius = fieldDeg * 1.3;
    std::vector<std::vector<std::string>> files(pointings.size());
    for (size_t i = 0; i < pointings.size(); ++i) {
        std::string error;
        if (!cache.FilesFor(pointings[i].hintRa, pointings[i].hintDec, searchRadius, fieldDeg * 60,
                            files[i], &error)) {
            // The temporary folder is removed on every early exit after it is made.
            std::filesystem::remove_all(folder);
            return Usage("index build failed: " + error);
        }
    }

    std::printf("%5s %9s %9s %8s %4s %6s %7s %9s %9s %8s %7s\n", "frame", "ra_deg", "dec_deg",
                "hint_am", "mir", "stars", "solved", "err_as", "scale_%", "roll_deg", "solve_s");
    std::vector<double> times;
    int solved = 0;
    double maxErr = 0;
    for (size_t i = 0; i < pointings.size(); ++i) {
        const Pointing& p = pointings[i];
        SkyScene scene;
        scene.catalog = &sky;
        scene.camera = camera;
        scene.camera.rotationDeg = p.rotation;
        scene.axisRaDeg = p.ra;
        scene.axisDecDeg = p.dec;
        scene.psf.hfdPx = 2.2;
        scene.mag0EPerSec = 4e8;
        scene.skyEPerSecPerPx = 20;
        FrameParams f;
        f.numX = f.numY = kSize;
        f.exposureSec = 5;
        // Each frame's noise seed depends only on its index, so the same seed gives the same
        // frames.
        const Image img = RenderFrame(scene, SensorParams{}, f, RenderOptions{true, 1000 + i});
        std::vector<float> pixels(img.pixels.size());
        // A mirrored frame has its columns reversed, so the solver must find a flipped image.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                pixels[static_cast<size_t>(y) * kSize + (p.mirrored ? kSize - 1 - x : x)] =
                    img.At(x, y);

        // The timer starts before star detection, so each solve time includes DetectStars.
        const auto start = std::chrono::steady_clock::now();
        SolveRequest r;
        r.stars = DetectStars(pixels, kSize, kSize, {});
        r.width = r.height = kSize;
        r.hintRaDeg = p.hintRa;
        r.hintDecDeg = p.hintDec;
        r.searchRadiusDeg = searchRadius;
        r.scaleLowArcsec = scale * 0.95;
        r.scaleHighArcsec = scale * 1.05;
        r.indexFiles = files[i];
        r.maxSeconds = 60;
        r.catalog = [&sky](double ra, double dec, double radius, double faint) {
            return sky.Cone(ra, dec, radius, faint);
        };
        const SolveResult res = SolvePlate(r);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        times.push_back(seconds);
        // An error of -1 marks a frame that was not solved.
        double err = -1, scaleErr = 0, rollErr = 0;
        if (res.solved) {
            ++solved;
            double cra = 0, cdec = 0;
            // (1024 - 1) / 2 = 511.5 is the frame's centre in 0-based pixel-centre coordinates.
            // Its sky position is compared with the true axis.
            res.solution.PixelToSky((kSize - 1) / 2.0, (kSize - 1) / 2.0, cra, cdec);
            err = SeparationArcsec(cra, cdec, p.ra, p.dec);
            maxErr = std::max(maxErr, err);
            double h = 0, v = 0, roll = 0;
            res.solution.ScalesAndRoll(h, v, roll);
            scaleErr = (v / scale - 1) * 100;
            // The expected roll is 180 minus the rotation. remainder folds the difference into
            // -180 to 180: for rotation 30 and roll 151 the error is 1, and a raw difference of
            // 359 becomes -1.
            rollErr = std::remainder(roll - (180 - p.rotation), 360.0);
        }
        std::printf("%5zu %9.4f %9.4f %8.2f %4s %6zu %7s %9.3f %9.4f %8.4f %7.3f\n", i + 1, p.ra,
                    p.dec, SeparationArcsec(p.ra, p.dec, p.hintRa, p.hintDec) / 60,
                    p.mirrored ? "yes" : "no", r.stars.size(), res.solved ? "yes" : "NO", err,
                    scaleErr, rollErr, seconds);
    }
    // The folder goes before the summary, but the cache's build time is still read afterwards.
    std::filesystem::remove_all(folder);
    std::printf(
        "{\"frames\":%lld,\"solved\":%d,\"median_solve_s\":%.3f,\"p95_solve_s\":%.3f,"
        "\"max_err_arcsec\":%.3f,\"index_build_s\":%.3f}\n",
        frames, solved, Percentile(times, 0.5), Percentile(times, 0.95), maxErr,
        cache.BuildSeconds());
    return 0;
}
