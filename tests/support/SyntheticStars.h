#pragma once
// Synthetic star frames for tests and benchmarks: Gaussian, Moffat and defocused (annulus)
// stars integrated over the pixels, on a sky with a gradient, with seeded noise. The truth
// that a measurement is compared with is the half-flux radius of the star's own pixels
// (PixelizedHalfFluxRadius); the profiles' closed forms give the sizes they are drawn at.

#include <cstdint>
#include <vector>

#include "platform/vb/core/Array2D.h"

namespace kvtest {

enum class StarShape { Gaussian, Moffat, Annulus };

struct SyntheticStar {
    StarShape shape = StarShape::Gaussian;
    double x = 0, y = 0;       // centre, index coordinates of the frame (pixel i spans i +- 0.5)
    double hfd = 4;            // half-flux diameter of the profile on the sky, pixels
    double flux = 1e5;         // total flux, counts
    double beta = 4.765;       // Moffat exponent
    double obstruction = 0.3;  // annulus: inner radius / outer radius
};

struct SyntheticFrame {
    int32_t lb1 = 0, lb2 = 0;  // index of the first column and row
    int32_t width = 100, height = 100;
    double sky = 1000;            // counts at the frame's first pixel
    double gradX = 0, gradY = 0;  // counts per pixel
    double readNoise = 0;         // counts rms
    bool shotNoise = false;       // Poisson noise of sky and stars (gain 1)
    uint32_t seed = 1;
};

// The frame with its stars, in whole counts (never below 0).
vb::Array2D<int32_t> RenderFrame(const SyntheticFrame& frame,
                                 const std::vector<SyntheticStar>& stars);

// The star alone without noise: real-valued pixel fluxes over every pixel it reaches (until
// less than 1e-4 of its flux lies beyond), pixel (i0 + a, j0 + b) at v[b * width + a].
struct StarPixels {
    int32_t i0 = 0, j0 = 0, width = 0, height = 0;
    std::vector<double> v;
};
StarPixels RenderStar(const SyntheticStar& s);

// The radius about the star's true centre that holds half of its flux as the detector records
// it: each pixel's flux spread evenly over the pixel, the circle's overlap with every pixel
// exact. This is what a measurement of the frame can at best recover.
double PixelizedHalfFluxRadius(const SyntheticStar& s);

// The half-flux radius of the continuous profile (HFD / 2).
inline double TrueHalfFluxRadius(const SyntheticStar& s) {
    return s.hfd / 2;
}

// The half-flux radius of a Gaussian star as the detector records it: the profile integrated
// over square pixels, by numeric quadrature of its enclosed flux.
double ImagedGaussianHalfFluxRadius(double sigma);

// Gaussian sigma of a given half-flux diameter.
double GaussianSigmaForHfd(double hfd);

// The total flux that gives a star the signal-to-noise ratio snr within its half-flux
// aperture over a sky of skyLevel counts per pixel (shot noise, gain 1) and read noise.
double FluxForSnr(double snr, double hfd, double skyLevel, double readNoise);

}  // namespace kvtest
