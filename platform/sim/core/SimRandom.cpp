/*
 * Seeds the xoshiro generator, draws normal and Poisson variates from it, and builds the
 * fast-normal lookup table from the normal quantile function. The table is filled once, on the
 * first FastNormal call. Normal keeps a cached second draw between calls, and Poisson with a mean
 * of 30 or more uses Normal, so the two share that cached state.
 */
#include "platform/sim/core/SimRandom.h"

#include <array>
#include <cmath>

namespace sim {
namespace {
constexpr int kTableBits = 16;
constexpr int kTableSize = 1 << kTableBits;

const std::array<float, kTableSize>& NormalTable() {
    // Built once, the first time it is needed. Each entry is the quantile at the middle of one of
    // 65536 equal probability bins, so p stays strictly inside (0, 1). Entry 0 uses p = 0.5/65536,
    // and that extreme bin sets where the tails are cut.
    static const std::array<float, kTableSize> table = [] {
        std::array<float, kTableSize> t{};
        for (int i = 0; i < kTableSize; ++i)
            t[i] = static_cast<float>(NormalQuantile((i + 0.5) / kTableSize));
        return t;
    }();
    return table;
}
}  // namespace

// The seed is not used as state directly: the four words come from successive SplitMix64 steps of
// a local copy.
Rng::Rng(uint64_t seed) {
    uint64_t s = seed;
    for (uint64_t& word : s_) word = SplitMix64(s);
}

// Box-Muller gives two independent normals from each pair of uniforms; the sine one is kept for
// the next call.
double Rng::Normal() {
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    double u1 = Uniform();
    while (u1 <= 0) u1 = Uniform();
    const double u2 = Uniform();
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double a = 2.0 * M_PI * u2;
    spare_ = r * std::sin(a);
    haveSpare_ = true;
    return r * std::cos(a);
}

uint32_t Rng::Poisson(double mean) {
    // The negated test also sends NaN to 0.
    if (!(mean > 0)) return 0;
    // Multiplies uniforms until the product falls to exp(-mean) or below; the count of factors
    // past the first is the draw. For mean 1, the limit is about 0.368, so a first uniform of 0.2
    // returns 0.
    if (mean < 30) {
        const double limit = std::exp(-mean);
        uint32_t k = 0;
        double p = Uniform();
        while (p > limit) {
            ++k;
            p *= Uniform();
        }
        return k;
    }
    const double v = std::round(mean + std::sqrt(mean) * Normal());
    return v < 0 ? 0u : static_cast<uint32_t>(v);
}

float Rng::FastNormal() {
    // The top 16 bits of one draw index the table directly.
    return NormalTable()[Next() >> (64 - kTableBits)];
}

// Lower tail: rational function of sqrt(-2 ln p). Upper tail: by symmetry. Centre: rational
// function of (p - 0.5)^2 times (p - 0.5).
double NormalQuantile(double p) {
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                               -2.759285104469687e+02, 1.383577518672690e+02,
                               -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                               -1.556989798598866e+02, 6.680131188771972e+01,
                               -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                               -2.400758277161838e+00, -2.549732539343734e+00,
                               4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    constexpr double kLow = 0.02425;
    if (p < kLow) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    if (p > 1 - kLow) return -NormalQuantile(1 - p);
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

}  // namespace sim
