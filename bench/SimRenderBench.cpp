// Rendering speed of the simulated camera: a 4096 x 4096 frame holding the stars of a
// 1-degree field, and a 100 x 100 sub-frame of it, near focus.

#include <benchmark/benchmark.h>

#include "platform/sim/core/StarRenderer.h"

namespace {

struct Field {
    sim::StarCatalog catalog{sim::CatalogParams{}};
    sim::SkyScene scene;
    sim::SensorParams sensor;
    Field() {
        scene.catalog = &catalog;
        scene.camera.widthPx = 4096;
        scene.camera.heightPx = 4096;
        scene.camera.pixelSizeUm = 9.0;
        // 4096 pixels of 0.879 arcseconds: one degree.
        scene.camera.focalLengthMm = 2112.0;
        scene.axisRaDeg = 83.8;  // a rich field near the Milky Way
        scene.axisDecDeg = 5.0;
        scene.psf.hfdPx = 3.0;
        scene.mag0EPerSec = 1.3e8;
        scene.skyEPerSecPerPx = 20.0;
    }
};

void BM_FullFrame4096(benchmark::State& state) {
    Field f;
    sim::FrameParams frame{1, 0, 0, 4096, 4096, 10.0, true};
    uint64_t seed = 1;
    for (auto _ : state) {
        sim::Image img = sim::RenderFrame(f.scene, f.sensor, frame, {true, seed++});
        benchmark::DoNotOptimize(img.pixels.data());
    }
}
BENCHMARK(BM_FullFrame4096)->Unit(benchmark::kMillisecond);

void BM_SubFrame100(benchmark::State& state) {
    Field f;
    sim::FrameParams frame{1, 2000, 2000, 100, 100, 10.0, true};
    uint64_t seed = 1;
    for (auto _ : state) {
        sim::Image img = sim::RenderFrame(f.scene, f.sensor, frame, {true, seed++});
        benchmark::DoNotOptimize(img.pixels.data());
    }
}
BENCHMARK(BM_SubFrame100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
