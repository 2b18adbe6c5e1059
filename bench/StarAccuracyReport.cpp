// How well BrightestStar3 measures stars of known size. 256 x 256 frames with one star a
// little off centre among a few faint field stars of the same profile, sky 200 counts per
// pixel with a gentle random gradient, Poisson noise (gain 1) and read noise 5; Gaussian,
// Moffat (beta 3) and defocused (annulus, obstruction 0.3) stars of HFD 2 to 30 unbinned
// pixels at signal-to-noise 20, 50 and 200, camera binning 1 and 2. The truth is the
// half-flux radius of the star's own pixels about its true centre.
//
// Prints markdown: per profile a table of HFD against signal-to-noise, each cell the median
// signed HFD error and the 90th percentile of its size (%), the median centre error
// (binned pixels) and the failures; then the figures over the whole grid, and a Moffat
// star of HFD 8 at signal-to-noise 50 on 4096 x 4096 frames.
// Usage: star_accuracy_report [trials per binning and cell, default 10] [parts, default "GMAL":
// Gaussian, Moffat, Annulus, Large frames] [one HFD only]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/vb/core/CoreLog.h"
#include "starmeasure/core/modHFR.h"
#include "tests/support/SyntheticStars.h"

namespace {

constexpr double kSky = 200, kReadNoise = 5;
constexpr int kSide = 256;

// Why measurements failed: the log line of each failure, counted.
std::map<std::string, int> g_reasons;

struct Shape {
    const char* name;
    kvtest::StarShape shape;
    double beta;
};

struct Errors {
    std::vector<double> hfd;     // signed relative HFD error, %
    std::vector<double> centre;  // centre distance, binned pixels
    int failed = 0, trials = 0;
    void Add(const Errors& o) {
        hfd.insert(hfd.end(), o.hfd.begin(), o.hfd.end());
        centre.insert(centre.end(), o.centre.begin(), o.centre.end());
        failed += o.failed, trials += o.trials;
    }
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(
        std::min<double>(v.size() - 1, std::floor(q * (v.size() - 1) + 0.5)))];
}
std::vector<double> Sizes(std::vector<double> v) {
    for (double& x : v) x = std::fabs(x);
    return v;
}

// One frame of `side` pixels with the star near its centre and `fieldStars` faint stars of
// the same profile and size clear of it; the star is returned with its drawn position.
starmeasure::StarImage MakeFrame(const Shape& shape, double hfdBinned, double snr, int side,
                                 int fieldStars, std::mt19937& rng, kvtest::SyntheticStar& star) {
    std::uniform_real_distribution<double> u(0, 1);
    kvtest::SyntheticFrame f;
    f.lb1 = 0, f.lb2 = 0, f.width = side, f.height = side;
    f.sky = kSky, f.readNoise = kReadNoise, f.shotNoise = true;
    f.gradX = (u(rng) - 0.5) * 0.04, f.gradY = (u(rng) - 0.5) * 0.04;
    f.seed = static_cast<uint32_t>(rng());
    star.shape = shape.shape, star.beta = shape.beta, star.obstruction = 0.3;
    star.hfd = hfdBinned;
    star.x = side / 2.0 + (u(rng) - 0.5) * 20, star.y = side / 2.0 + (u(rng) - 0.5) * 20;
    star.flux = kvtest::FluxForSnr(snr, hfdBinned, kSky, kReadNoise);
    std::vector<kvtest::SyntheticStar> stars{star};
    const double clear = std::max(20.0, 2.5 * hfdBinned);
    while (static_cast<int>(stars.size()) <= fieldStars) {
        kvtest::SyntheticStar s = star;
        s.x = 5 + u(rng) * (side - 10), s.y = 5 + u(rng) * (side - 10);
        if (std::hypot(s.x - star.x, s.y - star.y) < clear) continue;
        s.flux = star.flux * (0.03 + 0.07 * u(rng));
        stars.push_back(s);
    }
    return kvtest::RenderFrame(f, stars);
}

Errors Run(const Shape& shape, double hfd, double snr, int16_t bin, int trials, int side,
           std::mt19937& rng) {
    Errors e;
    const double hfdBinned = hfd / bin;  // the star in the binned image's pixels
    for (int t = 0; t < trials; ++t) {
        kvtest::SyntheticStar s;
        const auto image = MakeFrame(shape, hfdBinned, snr, side, 4, rng, s);
        const double truth = 2 * kvtest::PixelizedHalfFluxRadius(s) * bin;
        starmeasure::StarMeasurement m;
        starmeasure::BrightestStar3(image, bin, m, starmeasure::NoDisplay());
        ++e.trials;
        if (m.boolCannotMeasure || m.HFR <= 0) {
            ++e.failed;
            continue;
        }
        e.hfd.push_back(100 * (2 * m.HFR - truth) / truth);
        if (std::getenv("KV_ACCURACY_TRIALS"))  // each frame's figures on stderr
            std::fprintf(
                stderr,
                "%c hfd %g bin %d snr %g truth %.3f measured %.3f (%+.1f %%) at %.2f %.2f vs %.2f "
                "%.2f\n",
                shape.name[0], hfd, bin, snr, truth, 2 * m.HFR, e.hfd.back(), m.xCenter, m.yCenter,
                s.x, s.y);
        e.centre.push_back(std::hypot(m.xCenter - s.x, m.yCenter - s.y));
    }
    return e;
}

void Summary(const char* what, const Errors& e) {
    std::printf(
        "- %s: median |HFD error| %.2f %%, 90th percentile %.2f %%, failures %d of %d (%.1f %%), "
        "centre error median %.3f px\n",
        what, Percentile(Sizes(e.hfd), 0.5), Percentile(Sizes(e.hfd), 0.9), e.failed, e.trials,
        100.0 * e.failed / std::max(1, e.trials), Percentile(e.centre, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string parts = argc > 2 ? argv[2] : "GMAL";
    const double onlyHfd = argc > 3 ? std::atof(argv[3]) : 0;
    const Shape shapes[] = {{"Gaussian", kvtest::StarShape::Gaussian, 0},
                            {"Moffat beta 3", kvtest::StarShape::Moffat, 3},
                            {"Annulus, obstruction 0.3", kvtest::StarShape::Annulus, 0}};
    const double hfds[] = {2, 3, 4, 6, 8, 12, 16, 20, 24, 30};
    const double snrs[] = {20, 50, 200};
    const int16_t bins[] = {1, 2};
    std::mt19937 rng(2026);
    vb::SetCoreLogSink([](const std::string& line) { ++g_reasons[line]; });

    std::printf(
        "Cells: median signed HFD error / 90th percentile of its size (%%); median centre\n");
    std::printf(
        "error (binned px); failures in brackets. %d frames per cell (binning 1 and 2).\n\n",
        trials * static_cast<int>(std::size(bins)));
    Errors strong, weak;
    for (const Shape& shape : shapes) {
        if (parts.find(shape.name[0]) == std::string::npos) continue;
        std::printf("### %s\n\n| HFD |", shape.name);
        for (double snr : snrs) std::printf(" SNR %g |", snr);
        std::printf("\n|---|");
        for (size_t k = 0; k < std::size(snrs); ++k) std::printf("---|");
        std::printf("\n");
        for (double hfd : hfds) {
            if (onlyHfd > 0 && hfd != onlyHfd) continue;
            std::printf("| %g |", hfd);
            for (double snr : snrs) {
                Errors cell;
                for (int16_t bin : bins) cell.Add(Run(shape, hfd, snr, bin, trials, kSide, rng));
                std::printf(" %+.1f / %.1f; %.2f", Percentile(cell.hfd, 0.5),
                            Percentile(Sizes(cell.hfd), 0.9), Percentile(cell.centre, 0.5));
                if (cell.failed) std::printf(" [%d]", cell.failed);
                std::printf(" |");
                (snr >= 50 ? strong : weak).Add(cell);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("### Whole grid\n\n");
    Summary("SNR 50 and 200", strong);
    Summary("SNR 20", weak);
    if (parts.find('L') != std::string::npos) {
        const Errors large = Run(shapes[1], 8, 50, 1, std::max(3, trials / 2), 4096, rng);
        Summary("Moffat HFD 8, SNR 50, 4096 x 4096", large);
    }
    std::printf("\nWhy measurements failed (log lines, all frames):\n");
    for (const auto& [line, count] : g_reasons) std::printf("- %d: %s\n", count, line.c_str());
    return 0;
}
