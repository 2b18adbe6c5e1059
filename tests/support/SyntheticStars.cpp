#include "tests/support/SyntheticStars.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kvtest {

namespace {

const double kPi = 3.14159265358979323846;

double Phi(double z) {
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// The profile's shape parameters from its half-flux diameter.
double MoffatAlpha(const SyntheticStar& s) {
    // Enclosed fraction 1 - (1 + (r/alpha)^2)^(1 - beta) is one half at r = hfd / 2.
    return (s.hfd / 2) / std::sqrt(std::pow(2.0, 1.0 / (s.beta - 1)) - 1);
}
double AnnulusOuter(const SyntheticStar& s) {
    // Enclosed fraction (r^2 - e^2 R^2) / (R^2 (1 - e^2)) is one half at r = hfd / 2.
    return (s.hfd / 2) / std::sqrt((1 + s.obstruction * s.obstruction) / 2);
}

// Surface brightness of a unit-flux Moffat star of scale alpha at offset (dx, dy).
double MoffatBrightness(const SyntheticStar& s, double alpha, double dx, double dy) {
    const double base = 1 + (dx * dx + dy * dy) / (alpha * alpha);
    double fall = 0;
    if (s.beta == std::floor(s.beta) && s.beta >= 1 && s.beta <= 8) {
        fall = 1;  // a whole exponent: products, many times faster than pow
        for (int k = 0; k < static_cast<int>(s.beta); ++k) fall /= base;
    } else {
        fall = std::pow(base, -s.beta);
    }
    return (s.beta - 1) / (kPi * alpha * alpha) * fall;
}

// How far from the centre a star is drawn, pixels.
double Reach(const SyntheticStar& s) {
    switch (s.shape) {
        case StarShape::Gaussian:
            return 8 * GaussianSigmaForHfd(s.hfd) + 1;
        case StarShape::Moffat:
            // Out to where less than 1e-4 of the flux remains outside.
            return MoffatAlpha(s) * std::sqrt(std::pow(1e-4, 1.0 / (1 - s.beta)) - 1) + 1;
        case StarShape::Annulus:
            return AnnulusOuter(s) + 1;
    }
    return 0;
}

// Area of {0 <= u <= x, 0 <= v <= y, u^2 + v^2 <= r^2} for x, y >= 0.
double QuadrantArea(double x, double y, double r) {
    x = std::min(x, r), y = std::min(y, r);
    if (x * x + y * y <= r * r) return x * y;
    // Up to where the arc passes below y the strip is full height; beyond, under the arc.
    const double xc = std::sqrt(r * r - y * y);
    const auto under = [r](double u) {
        return 0.5 * (u * std::sqrt(std::max(0.0, r * r - u * u)) + r * r * std::asin(u / r));
    };
    return y * xc + under(x) - under(xc);
}

// Signed corner area: the quadrant area with the signs of the corner's offsets.
double CornerArea(double x, double y, double r) {
    const double a = QuadrantArea(std::fabs(x), std::fabs(y), r);
    return (x < 0) != (y < 0) ? -a : a;
}

// Area of the rectangle x1 ... x2, y1 ... y2 (offsets from the circle's centre) in the circle.
double RectangleInCircle(double x1, double x2, double y1, double y2, double r) {
    return CornerArea(x2, y2, r) - CornerArea(x1, y2, r) - CornerArea(x2, y1, r) +
           CornerArea(x1, y1, r);
}

// The pixel's share of a unit-flux star.
double PixelShare(const SyntheticStar& s, int32_t i, int32_t j, double sigma) {
    if (s.shape == StarShape::Gaussian) {
        // Exact pixel integral of a separable Gaussian.
        return (Phi((i + 0.5 - s.x) / sigma) - Phi((i - 0.5 - s.x) / sigma)) *
               (Phi((j + 0.5 - s.y) / sigma) - Phi((j - 0.5 - s.y) / sigma));
    }
    if (s.shape == StarShape::Annulus) {
        // Exact: the pixel's area within the outer circle less its area within the hole.
        // Sampling the sharp edges of a ring of a pixel or two moves its light off centre.
        const double R = AnnulusOuter(s), e = s.obstruction * R;
        const double x = i - s.x, y = j - s.y;
        return (RectangleInCircle(x - 0.5, x + 0.5, y - 0.5, y + 0.5, R) -
                RectangleInCircle(x - 0.5, x + 0.5, y - 0.5, y + 0.5, e)) /
               (kPi * (R * R - e * e));
    }
    // Moffat: sub-pixel sampling, finer near the core.
    const double d = std::hypot(i - s.x, j - s.y);
    const double alpha = MoffatAlpha(s);
    const int k = d < 4 + 3 * alpha ? 16 : 4;
    double v = 0;
    for (int a = 0; a < k; ++a)
        for (int b = 0; b < k; ++b)
            v += MoffatBrightness(s, alpha, i - 0.5 + (a + 0.5) / k - s.x,
                                  j - 0.5 + (b + 0.5) / k - s.y);
    return v / (k * k);
}

// Adds one star's counts to the frame's real-valued pixels.
void AddStar(const SyntheticFrame& f, const SyntheticStar& s, std::vector<double>& px) {
    const double reach = Reach(s);
    const int32_t i0 = std::max(f.lb1, static_cast<int32_t>(std::floor(s.x - reach)));
    const int32_t i1 = std::min(f.lb1 + f.width - 1, static_cast<int32_t>(std::ceil(s.x + reach)));
    const int32_t j0 = std::max(f.lb2, static_cast<int32_t>(std::floor(s.y - reach)));
    const int32_t j1 = std::min(f.lb2 + f.height - 1, static_cast<int32_t>(std::ceil(s.y + reach)));
    const double sigma = GaussianSigmaForHfd(s.hfd);
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i)
            px[static_cast<size_t>(j - f.lb2) * f.width + (i - f.lb1)] +=
                s.flux * PixelShare(s, i, j, sigma);
}

}  // namespace

double GaussianSigmaForHfd(double hfd) {
    return (hfd / 2) / std::sqrt(2 * std::log(2.0));
}

StarPixels RenderStar(const SyntheticStar& s) {
    const double reach = Reach(s), sigma = GaussianSigmaForHfd(s.hfd);
    StarPixels p;
    p.i0 = static_cast<int32_t>(std::floor(s.x - reach));
    p.j0 = static_cast<int32_t>(std::floor(s.y - reach));
    p.width = static_cast<int32_t>(std::ceil(s.x + reach)) - p.i0 + 1;
    p.height = static_cast<int32_t>(std::ceil(s.y + reach)) - p.j0 + 1;
    p.v.resize(static_cast<size_t>(p.width) * p.height);
    for (int32_t b = 0; b < p.height; ++b)
        for (int32_t a = 0; a < p.width; ++a)
            p.v[static_cast<size_t>(b) * p.width + a] =
                s.flux * PixelShare(s, p.i0 + a, p.j0 + b, sigma);
    return p;
}

double PixelizedHalfFluxRadius(const SyntheticStar& s) {
    const StarPixels p = RenderStar(s);
    double total = 0;
    for (double v : p.v) total += v;
    const auto enclosed = [&](double r) {
        double sum = 0;
        for (int32_t b = 0; b < p.height; ++b) {
            const double y = p.j0 + b - s.y;
            if (std::fabs(y) - 0.5 >= r) continue;
            for (int32_t a = 0; a < p.width; ++a) {
                const double x = p.i0 + a - s.x;
                if (std::fabs(x) - 0.5 >= r) continue;
                const double v = p.v[static_cast<size_t>(b) * p.width + a];
                const double fx = std::fabs(x) + 0.5, fy = std::fabs(y) + 0.5;
                if (fx * fx + fy * fy <= r * r)
                    sum += v;  // wholly inside
                else
                    sum += v * RectangleInCircle(x - 0.5, x + 0.5, y - 0.5, y + 0.5, r);
            }
        }
        return sum;
    };
    double lo = 0, hi = Reach(s) + 1;
    for (int it = 0; it < 40; ++it) {
        const double mid = (lo + hi) / 2;
        (enclosed(mid) < total / 2 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

vb::Array2D<int32_t> RenderFrame(const SyntheticFrame& f, const std::vector<SyntheticStar>& stars) {
    std::vector<double> px(static_cast<size_t>(f.width) * f.height);
    for (int32_t j = 0; j < f.height; ++j)
        for (int32_t i = 0; i < f.width; ++i)
            px[static_cast<size_t>(j) * f.width + i] = f.sky + f.gradX * i + f.gradY * j;
    for (const SyntheticStar& s : stars) AddStar(f, s, px);

    std::mt19937_64 rng(f.seed);
    std::normal_distribution<double> unit(0, 1);
    vb::Array2D<int32_t> out(f.lb1, f.lb1 + f.width - 1, f.lb2, f.lb2 + f.height - 1);
    int32_t* dst = out.Data();
    for (size_t k = 0; k < px.size(); ++k) {
        double v = px[k];
        // Shot noise: Poisson where counts are few, its normal limit where they are many.
        if (f.shotNoise) {
            if (v < 1000)
                v = std::poisson_distribution<int64_t>(std::max(v, 1e-9))(rng);
            else
                v += std::sqrt(v) * unit(rng);
        }
        if (f.readNoise > 0) v += f.readNoise * unit(rng);
        dst[k] = static_cast<int32_t>(std::lround(std::max(v, 0.0)));
    }
    return out;
}

double ImagedGaussianHalfFluxRadius(double sigma) {
    // The pixel-integrated profile is separable in closed form; its enclosed flux is
    // integrated over the disc on a polar grid (Gauss-Legendre in radius, trapezoid in angle).
    const auto density = [sigma](double x, double y) {
        return (Phi((x + 0.5) / sigma) - Phi((x - 0.5) / sigma)) *
               (Phi((y + 0.5) / sigma) - Phi((y - 0.5) / sigma));
    };
    static const double gx[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                 -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                 0.7966664774136267,  0.9602898564975363};
    static const double gw[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                 0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                 0.2223810344533745, 0.1012285362903763};
    const auto enclosed = [&](double r) {
        const int pieces = 64, angles = 256;
        double sum = 0;
        for (int p = 0; p < pieces; ++p) {
            const double a = r * p / pieces, b = r * (p + 1) / pieces;
            for (int g = 0; g < 8; ++g) {
                const double rho = (a + b) / 2 + (b - a) / 2 * gx[g];
                double ring = 0;
                for (int t = 0; t < angles; ++t) {
                    const double phi = 2 * kPi * t / angles;
                    ring += density(rho * std::cos(phi), rho * std::sin(phi));
                }
                sum += gw[g] * (b - a) / 2 * rho * ring * 2 * kPi / angles;
            }
        }
        return sum;
    };
    double lo = 0, hi = 3 * sigma + 2;
    for (int it = 0; it < 50; ++it) {
        const double mid = (lo + hi) / 2;
        (enclosed(mid) < 0.5 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

double FluxForSnr(double snr, double hfd, double skyLevel, double readNoise) {
    // Half the flux inside the half-flux aperture: S = F / 2, noise^2 = S + npix (sky + rn^2).
    const double npix = kPi * (hfd / 2) * (hfd / 2);
    const double b = npix * (skyLevel + readNoise * readNoise);
    // S^2 / (S + b) = snr^2  =>  S = (snr^2 + sqrt(snr^4 + 4 snr^2 b)) / 2
    const double s = (snr * snr + std::sqrt(snr * snr * snr * snr + 4 * snr * snr * b)) / 2;
    return 2 * s;
}

}  // namespace kvtest
