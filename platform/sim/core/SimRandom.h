#pragma once
// Deterministic random numbers for the simulated observatory. The same seed gives the same
// sky and the same noise on every machine, so none of the standard library's
// distributions (whose output differs between implementations) is used.

#include <cstdint>

namespace sim {

// One step of SplitMix64: a strong 64-bit mixer, used to derive seeds.
inline uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A seed for the sub-stream `stream` of the generator seeded with `seed`.
inline uint64_t MixSeed(uint64_t seed, uint64_t stream) {
    uint64_t s = seed ^ (stream * 0xD1B54A32D192ED03ull);
    SplitMix64(s);
    return SplitMix64(s);
}

// xoshiro256**: fast, and good enough for star fields and pixel noise.
class Rng {
  public:
    explicit Rng(uint64_t seed);

    uint64_t Next() {
        const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotl(s_[3], 45);
        return result;
    }
    // Uniform in [0, 1) with 53 random bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Standard normal (Box-Muller).
    double Normal();
    // Poisson with the given mean (normal approximation above a mean of 30).
    uint32_t Poisson(double mean);
    // Standard normal from a 65536-entry quantile table: one draw per call, for the millions
    // of pixels of a frame. Tails are cut at about 4.2 sigma.
    float FastNormal();

  private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
    bool haveSpare_ = false;
    double spare_ = 0;
};

// The standard normal quantile function (Acklam's approximation, relative error below
// 1.2e-9), for p in (0, 1).
double NormalQuantile(double p);

}  // namespace sim
