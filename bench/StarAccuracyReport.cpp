// How well BrightestStar3 measures stars of known size: for Gaussian, Moffat (beta 2.5 and
// 4.765) and defocused (annulus, obstruction 0.3) stars of HFD 2 to 40 pixels, at
// signal-to-noise 20, 50 and 200, camera binning 1 and 2, the median and 90th percentile of
// the HFD error against the profile's analytic HFD and of the centre error. Prints markdown.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/vb/core/CoreLog.h"
#include "starmeasure/core/modHFR.h"
#include "tests/support/SyntheticStars.h"

namespace {

constexpr int kTrials = 15;
constexpr double kSky = 1000, kReadNoise = 10;

struct Shape {
    const char* name;
    kvtest::StarShape shape;
    double beta;
};

struct Errors {
    std::vector<double> hfd, centre;  // |relative HFD error| in %, centre distance in pixels
    int failed = 0;
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(
        std::min<double>(v.size() - 1, std::floor(q * (v.size() - 1) + 0.5)))];
}

Errors Run(const Shape& shape, double hfd, double snr, int16_t bin, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    Errors e;
    const double hfdBinned = hfd / bin;  // the star in the binned image's pixels
    const int side = std::max(100, static_cast<int>(5 * hfdBinned + 40));
    for (int t = 0; t < kTrials; ++t) {
        kvtest::SyntheticFrame f;
        f.lb1 = 2, f.lb2 = 2, f.width = side, f.height = side;
        f.sky = kSky, f.readNoise = kReadNoise, f.shotNoise = true,
        f.seed = static_cast<uint32_t>(rng());
        kvtest::SyntheticStar s;
        s.shape = shape.shape, s.beta = shape.beta, s.obstruction = 0.3;
        s.hfd = hfdBinned;
        s.x = 2 + side / 2.0 + u(rng) - 0.5, s.y = 2 + side / 2.0 + u(rng) - 0.5;
        s.flux = kvtest::FluxForSnr(snr, hfdBinned, kSky, kReadNoise);
        const auto image = kvtest::RenderFrame(f, {s});
        starmeasure::StarMeasurement m;
        starmeasure::BrightestStar3(image, bin, m, starmeasure::NoDisplay());
        if (m.boolCannotMeasure || m.HFR <= 0) {
            ++e.failed;
            continue;
        }
        e.hfd.push_back(100 * std::fabs(2 * m.HFR - hfd) / hfd);
        e.centre.push_back(std::hypot(m.xCenter - s.x, m.yCenter - s.y));
    }
    return e;
}

}  // namespace

int main() {
    const Shape shapes[] = {{"Gaussian", kvtest::StarShape::Gaussian, 0},
                            {"Moffat beta 2.5", kvtest::StarShape::Moffat, 2.5},
                            {"Moffat beta 4.765", kvtest::StarShape::Moffat, 4.765},
                            {"Annulus, obstruction 0.3", kvtest::StarShape::Annulus, 0}};
    const double hfds[] = {2, 3, 4, 6, 8, 12, 16, 24, 32, 40};
    const double snrs[] = {20, 50, 200};
    const int16_t bins[] = {1, 2};
    std::mt19937 rng(2026);
    vb::SetCoreLogSink([](const std::string&) {});  // failures are counted, not narrated

    std::printf(
        "Cells: HFD error median / 90th percentile (%%); centre error median / 90th percentile\n");
    std::printf("(binned pixels); failures out of %d in brackets.\n\n", kTrials);
    for (const Shape& shape : shapes) {
        std::printf("### %s\n\n| HFD |", shape.name);
        for (int16_t bin : bins)
            for (double snr : snrs) std::printf(" SNR %g bin %d |", snr, bin);
        std::printf("\n|---|");
        for (size_t k = 0; k < std::size(bins) * std::size(snrs); ++k) std::printf("---|");
        std::printf("\n");
        for (double hfd : hfds) {
            std::printf("| %g |", hfd);
            for (int16_t bin : bins)
                for (double snr : snrs) {
                    const Errors e = Run(shape, hfd, snr, bin, rng);
                    std::printf(" %.1f / %.1f; %.2f / %.2f", Percentile(e.hfd, 0.5),
                                Percentile(e.hfd, 0.9), Percentile(e.centre, 0.5),
                                Percentile(e.centre, 0.9));
                    if (e.failed) std::printf(" [%d]", e.failed);
                    std::printf(" |");
                }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return 0;
}
