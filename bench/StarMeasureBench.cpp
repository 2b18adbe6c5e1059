// BrightestStar3 on full frames and on a sub-frame: time per call, the memory the call
// allocates at its peak, and the process's peak resident size.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>

#include "starmeasure/core/modHFR.h"
#include "tests/support/SyntheticStars.h"

namespace {
// Bytes allocated now and the most since the last reset, counted by the operators below.
std::atomic<long long> g_live{0}, g_peak{0};
}  // namespace

// Not inlined: the compiler would otherwise pair the malloc inside with callers' deletes.
__attribute__((noinline)) void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const long long live = g_live += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    if (!p) return;
    g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

// A frame with one star of HFD 6 px a little off centre, sky with a gradient, noise.
const starmeasure::StarImage& Frame(int width, int height) {
    static std::map<std::pair<int, int>, starmeasure::StarImage> frames;
    auto it = frames.find({width, height});
    if (it != frames.end()) return it->second;
    kvtest::SyntheticFrame f;
    f.lb1 = 2, f.lb2 = 2, f.width = width, f.height = height;
    f.sky = 1000, f.gradX = 0.01, f.gradY = -0.005, f.readNoise = 10, f.shotNoise = true,
    f.seed = 11;
    kvtest::SyntheticStar s;
    s.x = 2 + width * 0.56 + 0.3, s.y = 2 + height * 0.43 + 0.7, s.hfd = 6, s.flux = 4e5;
    return frames.emplace(std::pair{width, height}, kvtest::RenderFrame(f, {s})).first->second;
}

void BM_BrightestStar3(benchmark::State& state) {
    const auto& image = Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    starmeasure::StarMeasurement m;
    long long workPeak = 0;
    for (auto _ : state) {
        const long long before = g_live.load();
        g_peak = before;
        starmeasure::BrightestStar3(image, 1, m, starmeasure::NoDisplay());
        benchmark::DoNotOptimize(m);
        workPeak = std::max(workPeak, g_peak.load() - before);
    }
    if (m.boolCannotMeasure) state.SkipWithError("the star was not measured");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["hfr_px"] = m.HFR;
    state.counters["work_peak_MB"] = static_cast<double>(workPeak) / (1 << 20);
    state.counters["process_peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    state.counters["frame_MB"] =
        static_cast<double>(image.Count1() * image.Count2() * sizeof(int32_t)) / (1 << 20);
}

}  // namespace

BENCHMARK(BM_BrightestStar3)
    ->Args({100, 100})
    ->Args({1024, 1024})
    ->Args({4096, 4096})
    ->Args({8192, 5500})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
