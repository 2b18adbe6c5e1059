#pragma once
// Renders a camera frame of the synthetic sky: the catalogue stars in the field, each with
// the focus model's profile integrated over the pixels, on a sky background, with dark
// current, shot noise, read noise, bias and saturation. Frames may be binned and cut to a
// sub-frame; positions and sizes of a frame are in binned pixels, as a camera program
// takes them. The same scene and noise seed always give the same frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sim/core/FocusModel.h"
#include "platform/sim/core/SkyProjection.h"
#include "platform/sim/core/StarCatalog.h"

namespace sim {

// The electronics of the sensor.
struct SensorParams {
    double gainEPerAdu = 1.5;
    double readNoiseE = 9.0;
    double biasAdu = 100.0;
    double fullWellE = 100000.0;
    double darkEPerSecPerPx = 0.02;  // per unbinned pixel
};

// One exposure's frame, in binned pixels of the sensor.
struct FrameParams {
    int bin = 1;
    int startX = 0;
    int startY = 0;
    int numX = 1;
    int numY = 1;
    double exposureSec = 1.0;
    bool light = true;  // false: a dark frame (shutter closed)
};

// What the telescope sees.
struct SkyScene {
    const StarCatalog* catalog = nullptr;
    CameraGeometry camera;
    double axisRaDeg = 0;  // the optical axis, on the sensor's centre
    double axisDecDeg = 0;
    StarPsf psf;
    double mag0EPerSec = 1.0e8;    // electrons per second of a magnitude-0 star
    double skyEPerSecPerPx = 1.0;  // per unbinned pixel
};

struct RenderOptions {
    bool noise = true;
    uint64_t noiseSeed = 1;
};

// A rendered frame: 16-bit values, row by row (x fastest).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
    uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Expected electrons of each binned pixel of the frame (stars, sky and dark current;
// no noise, no bias), row by row.
std::vector<float> RenderSignal(const SkyScene& scene, const SensorParams& sensor,
                                const FrameParams& frame);

// The frame as the camera reads it out.
Image RenderFrame(const SkyScene& scene, const SensorParams& sensor, const FrameParams& frame,
                  const RenderOptions& options);

}  // namespace sim
