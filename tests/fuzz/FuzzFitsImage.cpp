// A FITS file as the plate engine and the measuring tool meet it: the input is written to a
// file and read with the engine's reader; an image that reads goes through the engine's star
// detection and, when small, the star measurement on its raw pixels.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/core/FitsFile.h"
#include "platform/sim/core/PlateSolver.h"
#include "platform/vb/core/CoreLog.h"
#include "platform/vb/core/VbError.h"
#include "starmeasure/core/modHFR.h"

namespace {
// Larger frames are read and detected, but measured only up to this many pixels a side, so
// that one input takes milliseconds.
constexpr int kMeasureSidePx = 128;

std::string ScratchFile() {
    return "/tmp/fuzz_fits_image-" + std::to_string(getpid()) + ".fit";
}
}  // namespace

// The measurement's log lines ("Star is too close to frame edge ...") go nowhere.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vb::SetCoreLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchFile();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    std::vector<float> pixels;
    int width = 0, height = 0;
    if (!sim::ReadFitsImage(path, pixels, width, height)) return 0;
    sim::DetectStars(pixels, width, height, sim::DetectSettings{});
    if (width > kMeasureSidePx || height > kMeasureSidePx) return 0;
    starmeasure::StarImage image;
    image.ReDim(0, width - 1, 0, height - 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float v = pixels[static_cast<size_t>(y) * width + x];
            // The camera programs hand over whole counts of 0 to 65535.
            image.At(x, y) = std::isfinite(v)
                                 ? static_cast<int32_t>(std::fmin(std::fmax(v, 0.0f), 65535.0f))
                                 : 0;
        }
    starmeasure::StarMeasurement m;
    try {
        starmeasure::BrightestStar3(image, 1, m, starmeasure::NoDisplay());
    } catch (const vb::VbError&) {
    }
    return 0;
}
