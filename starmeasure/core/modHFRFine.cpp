// What the full-resolution measurement needs beyond the half-flux radius itself: a sky plane
// that field stars and the star's wings do not pull up, the brightest point of the smoothed
// star, a centre that the sky's noise far from the star cannot move, and how far the star
// reaches above the noise.

#include <algorithm>
#include <cmath>
#include <vector>

#include "starmeasure/core/modHFR.h"

namespace starmeasure {

namespace {

constexpr double kClipSigmas = 3;
constexpr int kClipPasses = 4;
constexpr double kMadToSigma = 1.4826;
// The wing fit: the seeing profile's exponent between a wing heavier than stars show and a
// Gaussian, its steps, and the largest share of the aperture's flux it may add.
constexpr double kWingBetaMin = 2.5, kWingBetaMax = 30;
constexpr int kWingFitSteps = 100;
constexpr double kWingMaxShare = 0.25;
constexpr double kWingFitWidest = 1.1;  // the fitted profile's half-flux radius, star's
// How far the light of another star in the sky stands above the sky's noise to be left out.
constexpr double kOtherStarSigmas = 4;

double MedianOf(std::vector<double>& v) {
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    return v[mid];
}

// The plane through the box's pixels farther than rIn from (xc, yc) and not marked in
// `leftOut` (one flag per pixel, first index fastest; empty: none), clipped as FitSkyPlane says.
SkyPlane PlaneThrough(const vb::Array2D<double>& box, double xc, double yc, double rIn,
                      const std::vector<char>& leftOut) {
    struct Px {
        double dx, dy, v;
    };
    std::vector<Px> sky;
    const double r2 = rIn * rIn;
    size_t k = 0;
    for (int32_t j = box.LBound(2); j <= box.UBound(2); ++j)
        for (int32_t i = box.LBound(1); i <= box.UBound(1); ++i, ++k) {
            const double dx = i - xc, dy = j - yc;
            if (dx * dx + dy * dy > r2 && (leftOut.empty() || !leftOut[k]))
                sky.push_back({dx, dy, box.At(i, j)});
        }
    SkyPlane p;
    if (sky.size() < 12) return p;

    // Least squares on the pixels within the clip, the clip from the spread of the residuals.
    std::vector<double> residuals(sky.size());
    double limit = INFINITY;
    for (int pass = 0; pass < kClipPasses; ++pass) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0, sv = 0, sxv = 0, syv = 0;
        for (size_t k = 0; k < sky.size(); ++k) {
            const Px& q = sky[k];
            if (pass > 0 && std::fabs(residuals[k]) > limit) continue;
            n += 1, sx += q.dx, sy += q.dy, sxx += q.dx * q.dx, sxy += q.dx * q.dy,
                syy += q.dy * q.dy, sv += q.v, sxv += q.dx * q.v, syv += q.dy * q.v;
        }
        if (n < 12) return SkyPlane{};
        // The 3 x 3 normal equations by Cramer's rule.
        const double det =
            n * (sxx * syy - sxy * sxy) - sx * (sx * syy - sxy * sy) + sy * (sx * sxy - sxx * sy);
        if (!(std::fabs(det) > 0)) return SkyPlane{};
        p.c0 = (sv * (sxx * syy - sxy * sxy) - sx * (sxv * syy - sxy * syv) +
                sy * (sxv * sxy - sxx * syv)) /
               det;
        p.cx = (n * (sxv * syy - syv * sxy) - sv * (sx * syy - sxy * sy) +
                sy * (sx * syv - sxv * sy)) /
               det;
        p.cy = (n * (sxx * syv - sxy * sxv) - sx * (sx * syv - sxv * sy) +
                sv * (sx * sxy - sxx * sy)) /
               det;
        std::vector<double> sizes(sky.size());
        for (size_t k = 0; k < sky.size(); ++k) {
            residuals[k] = sky[k].v - p.c0 - p.cx * sky[k].dx - p.cy * sky[k].dy;
            sizes[k] = std::fabs(residuals[k]);
        }
        p.sigma = kMadToSigma * MedianOf(sizes);
        limit = std::max(kClipSigmas * p.sigma, 1e-9);
    }
    p.xc = xc, p.yc = yc;
    p.ok = true;
    return p;
}

// Where other stars lie in the sky about the plane: pixels beyond rIn whose excess over the
// plane, averaged over the sky pixels of a square of half width smooth, stands kOtherStarSigmas
// spreads above it, with the squares of twice that half width about them (their wings).
std::vector<char> OtherStarsInSky(const vb::Array2D<double>& box, const SkyPlane& p, double rIn,
                                  int32_t smooth) {
    const int32_t lb1 = box.LBound(1), lb2 = box.LBound(2);
    const int32_t n1 = box.UBound(1) - lb1 + 1, n2 = box.UBound(2) - lb2 + 1;
    // Sums over rectangles of the excess and of the sky pixels' count, from the first corner.
    std::vector<double> excess(static_cast<size_t>(n1 + 1) * (n2 + 1), 0.0), count(excess);
    const auto at = [n1](int32_t a, int32_t b) { return static_cast<size_t>(b) * (n1 + 1) + a; };
    for (int32_t b = 1; b <= n2; ++b)
        for (int32_t a = 1; a <= n1; ++a) {
            const int32_t i = lb1 + a - 1, j = lb2 + b - 1;
            const double dx = i - p.xc, dy = j - p.yc;
            const bool isSky = dx * dx + dy * dy > rIn * rIn;
            excess[at(a, b)] = (isSky ? box.At(i, j) - p.c0 - p.cx * dx - p.cy * dy : 0) +
                               excess[at(a - 1, b)] + excess[at(a, b - 1)] -
                               excess[at(a - 1, b - 1)];
            count[at(a, b)] = (isSky ? 1 : 0) + count[at(a - 1, b)] + count[at(a, b - 1)] -
                              count[at(a - 1, b - 1)];
        }
    const auto sum = [&](const std::vector<double>& t, int32_t a0, int32_t a1, int32_t b0,
                         int32_t b1) {
        return t[at(a1, b1)] - t[at(a0, b1)] - t[at(a1, b0)] + t[at(a0, b0)];
    };
    std::vector<char> marked(static_cast<size_t>(n1) * n2, 0);
    const int32_t grow = 2 * smooth;
    for (int32_t b = 0; b < n2; ++b)
        for (int32_t a = 0; a < n1; ++a) {
            const int32_t a0 = std::max(a - smooth, 0), a1 = std::min(a + smooth, n1 - 1) + 1,
                          b0 = std::max(b - smooth, 0), b1 = std::min(b + smooth, n2 - 1) + 1;
            const double n = sum(count, a0, a1, b0, b1);
            if (n < 1 || !(sum(excess, a0, a1, b0, b1) > kOtherStarSigmas * p.sigma * std::sqrt(n)))
                continue;
            for (int32_t bb = std::max(b - grow, 0); bb <= std::min(b + grow, n2 - 1); ++bb)
                std::fill_n(
                    marked.begin() + static_cast<std::ptrdiff_t>(bb) * n1 + std::max(a - grow, 0),
                    std::min(a + grow, n1 - 1) - std::max(a - grow, 0) + 1, 1);
        }
    return marked;
}

}  // namespace

SkyPlane FitSkyPlane(const vb::Array2D<double>& box, double xc, double yc, double rIn,
                     int32_t smooth) {
    const SkyPlane first = PlaneThrough(box, xc, yc, rIn, {});
    if (!first.ok || smooth < 1) return first;
    const SkyPlane again = PlaneThrough(box, xc, yc, rIn, OtherStarsInSky(box, first, rIn, smooth));
    return again.ok ? again : first;
}

vb::Array2D<double> LessSkyPlane(const vb::Array2D<double>& box, const SkyPlane& p) {
    vb::Array2D<double> out(box.LBound(1), box.UBound(1), box.LBound(2), box.UBound(2));
    for (int32_t j = box.LBound(2); j <= box.UBound(2); ++j)
        for (int32_t i = box.LBound(1); i <= box.UBound(1); ++i)
            out.At(i, j) = box.At(i, j) - p.c0 - p.cx * (i - p.xc) - p.cy * (j - p.yc);
    return out;
}

bool SmoothedPeak(const vb::Array2D<double>& box, int32_t halfWidth, double reach, double& x,
                  double& y) {
    const int32_t lb1 = box.LBound(1), ub1 = box.UBound(1), lb2 = box.LBound(2),
                  ub2 = box.UBound(2);
    const int32_t n1 = ub1 - lb1 + 1, n2 = ub2 - lb2 + 1;
    // Sums over rectangles from a table of sums from the box's first corner.
    std::vector<double> t(static_cast<size_t>(n1 + 1) * (n2 + 1), 0.0);
    const auto T = [&](int32_t a, int32_t b) -> double& {
        return t[static_cast<size_t>(b) * (n1 + 1) + a];
    };
    for (int32_t b = 1; b <= n2; ++b)
        for (int32_t a = 1; a <= n1; ++a)
            T(a, b) =
                box.At(lb1 + a - 1, lb2 + b - 1) + T(a - 1, b) + T(a, b - 1) - T(a - 1, b - 1);
    const int32_t i0 = std::max(lb1, static_cast<int32_t>(std::floor(x - reach))),
                  i1 = std::min(ub1, static_cast<int32_t>(std::ceil(x + reach))),
                  j0 = std::max(lb2, static_cast<int32_t>(std::floor(y - reach))),
                  j1 = std::min(ub2, static_cast<int32_t>(std::ceil(y + reach)));
    double best = -INFINITY;
    bool found = false;
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i) {
            const int32_t a0 = std::max(i - halfWidth, lb1) - lb1,
                          a1 = std::min(i + halfWidth, ub1) - lb1 + 1,
                          b0 = std::max(j - halfWidth, lb2) - lb2,
                          b1 = std::min(j + halfWidth, ub2) - lb2 + 1;
            const double mean =
                (T(a1, b1) - T(a0, b1) - T(a1, b0) + T(a0, b0)) / ((a1 - a0) * (b1 - b0));
            if (mean > best) best = mean, x = i, y = j, found = true;
        }
    return found;
}

bool WindowedCentre(const vb::Array2D<double>& box, double sigma, double& x, double& y) {
    // Each step moves the centre by twice the Gaussian-weighted mean offset, which is exact
    // for a Gaussian star and keeps every symmetric star where it is.
    const double reach = 4 * sigma + 1, inv = 1 / (2 * sigma * sigma);
    double cx = x, cy = y;
    for (int step = 0; step < 30; ++step) {
        const int32_t i0 = std::max(box.LBound(1), static_cast<int32_t>(std::floor(cx - reach))),
                      i1 = std::min(box.UBound(1), static_cast<int32_t>(std::ceil(cx + reach))),
                      j0 = std::max(box.LBound(2), static_cast<int32_t>(std::floor(cy - reach))),
                      j1 = std::min(box.UBound(2), static_cast<int32_t>(std::ceil(cy + reach)));
        double sw = 0, sdx = 0, sdy = 0;
        for (int32_t j = j0; j <= j1; ++j)
            for (int32_t i = i0; i <= i1; ++i) {
                const double dx = i - cx, dy = j - cy;
                const double w = std::exp(-(dx * dx + dy * dy) * inv) * box.At(i, j);
                sw += w, sdx += w * dx, sdy += w * dy;
            }
        if (!(sw > 0)) return false;
        double mx = 2 * sdx / sw, my = 2 * sdy / sw;
        const double len = std::hypot(mx, my);
        if (len > sigma) mx *= sigma / len, my *= sigma / len;  // at most a window's width
        cx += mx, cy += my;
        if (std::hypot(cx - x, cy - y) > 3 * sigma + 3) return false;  // wandered off
        if (len < 1e-4) break;
    }
    x = cx, y = cy;
    return true;
}

double StarExtent(const vb::Array2D<double>& box, double xc, double yc, double rMin, double sigma) {
    // Full rings only: out to the nearest side of the box.
    const double rMax =
        std::min({xc - box.LBound(1), box.UBound(1) - xc, yc - box.LBound(2), box.UBound(2) - yc});
    if (rMax <= rMin) return std::max(rMax, 0.0);
    const size_t bins = static_cast<size_t>(std::floor(rMax)) + 1;
    std::vector<double> flux(bins + 1, 0.0), count(bins + 1, 0.0);  // cumulative from 0
    for (int32_t j = box.LBound(2); j <= box.UBound(2); ++j)
        for (int32_t i = box.LBound(1); i <= box.UBound(1); ++i) {
            const double r = std::hypot(i - xc, j - yc);
            if (r >= rMax) continue;
            const size_t k = static_cast<size_t>(r) + 1;
            flux[k] += box.At(i, j), count[k] += 1;
        }
    for (size_t k = 1; k <= bins; ++k) flux[k] += flux[k - 1], count[k] += count[k - 1];
    // The star ends where a wide ring beyond holds no flux above its noise.
    for (size_t r = static_cast<size_t>(std::ceil(rMin)); r < bins; ++r) {
        const size_t outer = std::min(bins, static_cast<size_t>(1.5 * r + 2));
        const double ringFlux = flux[outer] - flux[r], ringCount = count[outer] - count[r];
        if (ringCount > 0 && ringFlux < sigma * std::sqrt(ringCount)) return static_cast<double>(r);
    }
    return rMax;
}

}  // namespace starmeasure

namespace starmeasure {

vb::Array2D<double> WithoutOtherStars(const vb::Array2D<double>& box, double xc, double yc,
                                      double rFrom, int32_t smooth) {
    const int32_t lb1 = box.LBound(1), ub1 = box.UBound(1), lb2 = box.LBound(2),
                  ub2 = box.UBound(2);
    const int32_t n1 = ub1 - lb1 + 1, n2 = ub2 - lb2 + 1;
    const auto at = [n1](int32_t a, int32_t b) { return static_cast<size_t>(b) * n1 + a; };

    // The star's profile: per ring of one pixel, the median and its spread (robust against
    // the few pixels another star covers), between rings linear in the radius.
    std::vector<double> radius(static_cast<size_t>(n1) * n2);
    size_t rings = 0;
    for (int32_t b = 0; b < n2; ++b)
        for (int32_t a = 0; a < n1; ++a) {
            const double r = std::hypot(lb1 + a - xc, lb2 + b - yc);
            radius[at(a, b)] = r;
            rings = std::max(rings, static_cast<size_t>(r) + 1);
        }
    std::vector<std::vector<double>> ringValues(rings);
    for (int32_t b = 0; b < n2; ++b)
        for (int32_t a = 0; a < n1; ++a)
            ringValues[static_cast<size_t>(radius[at(a, b)])].push_back(box.At(lb1 + a, lb2 + b));
    std::vector<double> median(rings, 0.0), spread(rings, 0.0), centre(rings, 0.0);
    for (size_t k = 0; k < rings; ++k) {
        std::vector<double>& v = ringValues[k];
        centre[k] = k + 0.5;
        if (v.empty()) continue;
        median[k] = MedianOf(v);
        for (double& x : v) x = std::fabs(x - median[k]);
        spread[k] = kMadToSigma * MedianOf(v);
    }
    const auto model = [&](double r) {
        const double t = std::clamp(r - 0.5, 0.0, static_cast<double>(rings - 1));
        const size_t k = std::min(static_cast<size_t>(t), rings - 1);
        const size_t k1 = std::min(k + 1, rings - 1);
        return median[k] + (median[k1] - median[k]) * (t - k);
    };

    // What stands above the profile, smoothed over about another star's core: only another
    // star's light stands five spreads above it.
    std::vector<double> excess(static_cast<size_t>(n1 + 1) * (n2 + 1), 0.0);  // sums from 0
    const auto E = [&](int32_t a, int32_t b) -> double& {
        return excess[static_cast<size_t>(b) * (n1 + 1) + a];
    };
    for (int32_t b = 1; b <= n2; ++b)
        for (int32_t a = 1; a <= n1; ++a)
            E(a, b) = box.At(lb1 + a - 1, lb2 + b - 1) - model(radius[at(a - 1, b - 1)]) +
                      E(a - 1, b) + E(a, b - 1) - E(a - 1, b - 1);
    std::vector<char> other(static_cast<size_t>(n1) * n2, 0);
    for (int32_t b = 0; b < n2; ++b)
        for (int32_t a = 0; a < n1; ++a) {
            const double r = radius[at(a, b)];
            if (r < rFrom) continue;
            const int32_t a0 = std::max(a - smooth, 0), a1 = std::min(a + smooth, n1 - 1) + 1,
                          b0 = std::max(b - smooth, 0), b1 = std::min(b + smooth, n2 - 1) + 1;
            const double count = static_cast<double>(a1 - a0) * (b1 - b0);
            const double mean = (E(a1, b1) - E(a0, b1) - E(a1, b0) + E(a0, b0)) / count;
            const double s = spread[std::min(static_cast<size_t>(r), rings - 1)];
            if (mean > 5 * s / std::sqrt(count))
                for (int32_t bb = b0; bb < b1; ++bb)
                    for (int32_t aa = a0; aa < a1; ++aa)
                        if (radius[at(aa, bb)] >= rFrom) other[at(aa, bb)] = 1;
        }
    vb::Array2D<double> out = box;
    for (int32_t b = 0; b < n2; ++b)
        for (int32_t a = 0; a < n1; ++a)
            if (other[at(a, b)]) out.At(lb1 + a, lb2 + b) = model(radius[at(a, b)]);
    return out;
}

}  // namespace starmeasure

namespace starmeasure {

namespace {

constexpr double kRingMinRadius = 0.3;  // pixels
constexpr double kRingStartRadius = 1;  // pixels: a ring that crosses the pixels' edges
constexpr double kRingMaxObstruction = 0.9;

// An evenly lit ring (outer radius p[3], inner p[4] of it) of flux p[0] about (p[1], p[2]) over
// pixel (a, b) of a block whose pixel a spans a - 0.5 to a + 0.5.
double RingInPixel(int32_t a, int32_t b, const double* p) {
    const auto ia = static_cast<int16_t>(a), ib = static_cast<int16_t>(b);
    const double outer = PixelFractionInCircle(ia, ib, p[1], p[2], p[3]);
    const double inner = p[4] > 0 ? PixelFractionInCircle(ia, ib, p[1], p[2], p[4] * p[3]) : 0;
    return p[0] * (outer - inner) / (M_PI * p[3] * p[3] * (1 - p[4] * p[4]));
}

// The ring fitted by Levenberg-Marquardt steps (numeric derivatives) to the 7 x 7 pixels from
// (i0, j0), p in the block's coordinates; the sum of the squared residuals (infinite when the
// fit breaks down).
double FitRing(const vb::Array2D<double>& box, int32_t i0, int32_t j0, double* p) {
    constexpr int n = 5;
    const auto misfit = [&](const double* q) {
        double c = 0;
        for (int32_t b = 0; b < 7; ++b)
            for (int32_t a = 0; a < 7; ++a) {
                const double d = box.At(i0 + a, j0 + b) - RingInPixel(a, b, q);
                c += d * d;
            }
        return c;
    };
    double lambda = 1e-3, c0 = misfit(p);
    for (int step = 0; step < 60; ++step) {
        double A[n][n] = {}, g[n] = {};
        for (int32_t b = 0; b < 7; ++b)
            for (int32_t a = 0; a < 7; ++a) {
                const double m = RingInPixel(a, b, p);
                double d[n];
                for (int c = 0; c < n; ++c) {
                    double q[n] = {p[0], p[1], p[2], p[3], p[4]};
                    const double h = c == 0 ? 1e-6 * p[0] : 1e-5;
                    q[c] += h;
                    d[c] = (RingInPixel(a, b, q) - m) / h;
                }
                const double r = box.At(i0 + a, j0 + b) - m;
                for (int c = 0; c < n; ++c) {
                    g[c] += d[c] * r;
                    for (int e = 0; e < n; ++e) A[c][e] += d[c] * d[e];
                }
            }
        bool improved = false;
        for (int tries = 0; tries < 8 && !improved; ++tries) {
            double M[n][n + 1];
            for (int c = 0; c < n; ++c) {
                for (int e = 0; e < n; ++e) M[c][e] = A[c][e] * (c == e ? 1 + lambda : 1);
                M[c][n] = g[c];
            }
            for (int c = 0; c < n; ++c) {
                int piv = c;
                for (int r = c + 1; r < n; ++r)
                    if (std::fabs(M[r][c]) > std::fabs(M[piv][c])) piv = r;
                if (!(std::fabs(M[piv][c]) > 0)) return INFINITY;
                for (int e = 0; e <= n; ++e) std::swap(M[c][e], M[piv][e]);
                for (int r = c + 1; r < n; ++r) {
                    const double k = M[r][c] / M[c][c];
                    for (int e = c; e <= n; ++e) M[r][e] -= k * M[c][e];
                }
            }
            double dp[n];
            for (int c = n - 1; c >= 0; --c) {
                double v = M[c][n];
                for (int e = c + 1; e < n; ++e) v -= M[c][e] * dp[e];
                dp[c] = v / M[c][c];
            }
            const double q[n] = {p[0] + dp[0], p[1] + std::clamp(dp[1], -0.3, 0.3),
                                 p[2] + std::clamp(dp[2], -0.3, 0.3),
                                 std::max(kRingMinRadius, p[3] + dp[3]),
                                 std::clamp(p[4] + dp[4], 0.0, kRingMaxObstruction)};
            // The ring stays on the block's middle pixels.
            const bool inside = std::fabs(q[1] - 3) <= 1.5 && std::fabs(q[2] - 3) <= 1.5;
            const double c1 = q[0] > 0 && inside ? misfit(q) : INFINITY;
            if (c1 < c0) {
                std::copy(q, q + n, p);
                c0 = c1, lambda = std::max(lambda / 10, 1e-7), improved = true;
            } else {
                lambda *= 10;
            }
        }
        if (!improved) break;
    }
    return c0;
}

// A Gaussian integrated over the pixels, its flux, centre and width p fitted by Gauss-Newton
// steps to the 7 x 7 pixels from (i0, j0); the sum of the squared residuals (infinite when
// the fit breaks down or runs more than 1.5 pixels from its start).
double FitGaussian(const vb::Array2D<double>& box, int32_t i0, int32_t j0, double* p) {
    const double x0 = p[1], y0 = p[2];
    const auto phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    const auto pdf = [](double z) { return std::exp(-0.5 * z * z) / std::sqrt(2 * M_PI); };
    for (int step = 0; step < 20; ++step) {
        double A[4][4] = {}, g[4] = {};
        for (int32_t j = j0; j <= j0 + 6; ++j)
            for (int32_t i = i0; i <= i0 + 6; ++i) {
                const double s = p[3];
                const double ax = (i - 0.5 - p[1]) / s, bx = (i + 0.5 - p[1]) / s;
                const double ay = (j - 0.5 - p[2]) / s, by = (j + 0.5 - p[2]) / s;
                const double X = phi(bx) - phi(ax), Y = phi(by) - phi(ay);
                const double dXdx = -(pdf(bx) - pdf(ax)) / s, dYdy = -(pdf(by) - pdf(ay)) / s;
                const double dXds = -(pdf(bx) * bx - pdf(ax) * ax) / s,
                             dYds = -(pdf(by) * by - pdf(ay) * ay) / s;
                const double model = p[0] * X * Y;
                const double d[4] = {X * Y, p[0] * dXdx * Y, p[0] * X * dYdy,
                                     p[0] * (dXds * Y + X * dYds)};
                const double r = box.At(i, j) - model;
                for (int a = 0; a < 4; ++a) {
                    g[a] += d[a] * r;
                    for (int b = 0; b < 4; ++b) A[a][b] += d[a] * d[b];
                }
            }
        // Solve A dp = g by Gaussian elimination with partial pivoting.
        double dp[4];
        for (int c = 0; c < 4; ++c) {
            int piv = c;
            for (int r = c + 1; r < 4; ++r)
                if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
            if (!(std::fabs(A[piv][c]) > 0)) return INFINITY;
            std::swap(A[c], A[piv]), std::swap(g[c], g[piv]);
            for (int r = c + 1; r < 4; ++r) {
                const double k = A[r][c] / A[c][c];
                for (int b = c; b < 4; ++b) A[r][b] -= k * A[c][b];
                g[r] -= k * g[c];
            }
        }
        for (int c = 3; c >= 0; --c) {
            double v = g[c];
            for (int b = c + 1; b < 4; ++b) v -= A[c][b] * dp[b];
            dp[c] = v / A[c][c];
        }
        // Steps of at most half a pixel, the width kept positive.
        for (int c = 1; c <= 2; ++c) dp[c] = std::clamp(dp[c], -0.5, 0.5);
        dp[3] = std::clamp(dp[3], -0.5 * p[3], 0.5 * p[3]);
        for (int c = 0; c < 4; ++c) p[c] += dp[c];
        if (std::fabs(p[1] - x0) > 1.5 || std::fabs(p[2] - y0) > 1.5 || !(p[0] > 0))
            return INFINITY;
        if (std::fabs(dp[1]) + std::fabs(dp[2]) < 1e-5) break;
    }
    double misfit = 0;
    for (int32_t j = j0; j <= j0 + 6; ++j)
        for (int32_t i = i0; i <= i0 + 6; ++i) {
            const double s = p[3];
            const double model = p[0] * (phi((i + 0.5 - p[1]) / s) - phi((i - 0.5 - p[1]) / s)) *
                                 (phi((j + 0.5 - p[2]) / s) - phi((j - 0.5 - p[2]) / s));
            misfit += (box.At(i, j) - model) * (box.At(i, j) - model);
        }
    return misfit;
}

}  // namespace

bool FitPointCentre(const vb::Array2D<double>& box, double& x, double& y) {
    // A Gaussian and an evenly lit ring (a defocused star), each integrated over the pixels
    // and fitted to the 7 x 7 pixels about the start: the centre of the one that fits better.
    // A Gaussian's centre leans off a ring of a pixel or two by a tenth of a pixel and more.
    const int32_t i0 = static_cast<int32_t>(std::lround(x)) - 3,
                  j0 = static_cast<int32_t>(std::lround(y)) - 3;
    if (i0 < box.LBound(1) || j0 < box.LBound(2) || i0 + 6 > box.UBound(1) ||
        j0 + 6 > box.UBound(2))
        return false;
    double flux = 0;
    for (int32_t j = j0; j <= j0 + 6; ++j)
        for (int32_t i = i0; i <= i0 + 6; ++i) flux += box.At(i, j);
    if (!(flux > 0)) return false;
    double gaussian[4] = {flux, x, y, 0.6};
    const double gaussianMisfit = FitGaussian(box, i0, j0, gaussian);
    double ring[5] = {flux, x - i0, y - j0, kRingStartRadius, 0.3};
    const double ringMisfit = FitRing(box, i0, j0, ring);
    if (std::isinf(gaussianMisfit) && std::isinf(ringMisfit)) return false;
    if (ringMisfit < gaussianMisfit)
        x = i0 + ring[1], y = j0 + ring[2];
    else
        x = gaussian[1], y = gaussian[2];
    return true;
}

}  // namespace starmeasure

namespace starmeasure {

double WingFlux(const vb::Array2D<double>& box, double xc, double yc, double aperture, double hfr) {
    // The mean of each ring (a sixth of the half-flux radius wide, at least half a pixel) out
    // to the aperture, at the rings' mean squared radius.
    const double width = std::max(0.5, hfr / 6);
    const size_t rings = static_cast<size_t>(aperture / width) + 1;
    std::vector<double> sum(rings, 0.0), sumR2(rings, 0.0), count(rings, 0.0);
    for (int32_t j = box.LBound(2); j <= box.UBound(2); ++j)
        for (int32_t i = box.LBound(1); i <= box.UBound(1); ++i) {
            const double r2 = (i - xc) * (i - xc) + (j - yc) * (j - yc);
            if (r2 >= aperture * aperture) continue;
            const size_t k = std::min(rings - 1, static_cast<size_t>(std::sqrt(r2) / width));
            sum[k] += box.At(i, j), sumR2[k] += r2, count[k] += 1;
        }
    std::vector<double> r2s, means, weights;
    double inside = 0;
    for (size_t k = 0; k < rings; ++k)
        if (count[k] > 0) {
            r2s.push_back(sumR2[k] / count[k]), means.push_back(sum[k] / count[k]);
            weights.push_back(count[k]), inside += sum[k];
        }
    if (means.size() < 5 || !(inside > 0)) return 0;

    // Levenberg-Marquardt on I(r) = a (1 + r^2 / s)^-beta, each ring weighted by its pixels.
    double p[3] = {std::max(means[0], 1e-9), hfr * hfr / (std::sqrt(2.0) - 1), 3.0};
    const auto cost = [&](const double* q) {
        double c = 0;
        for (size_t n = 0; n < means.size(); ++n) {
            const double d = means[n] - q[0] * std::pow(1 + r2s[n] / q[1], -q[2]);
            c += weights[n] * d * d;
        }
        return c;
    };
    double lambda = 1e-3, c0 = cost(p);
    for (int it = 0; it < kWingFitSteps; ++it) {
        double A[3][3] = {}, g[3] = {};
        for (size_t n = 0; n < means.size(); ++n) {
            const double q = 1 + r2s[n] / p[1];
            const double m = p[0] * std::pow(q, -p[2]);
            const double d[3] = {m / p[0], m * p[2] * r2s[n] / (q * p[1] * p[1]), -m * std::log(q)};
            for (int a = 0; a < 3; ++a) {
                g[a] += weights[n] * d[a] * (means[n] - m);
                for (int b = 0; b < 3; ++b) A[a][b] += weights[n] * d[a] * d[b];
            }
        }
        bool improved = false, settled = false;
        for (int tries = 0; tries < 10 && !improved; ++tries) {
            double M[3][4];
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) M[a][b] = A[a][b] * (a == b ? 1 + lambda : 1);
                M[a][3] = g[a];
            }
            for (int c = 0; c < 3; ++c) {
                int piv = c;
                for (int r = c + 1; r < 3; ++r)
                    if (std::fabs(M[r][c]) > std::fabs(M[piv][c])) piv = r;
                if (!(std::fabs(M[piv][c]) > 0)) return 0;
                for (int b = 0; b < 4; ++b) std::swap(M[c][b], M[piv][b]);
                for (int r = c + 1; r < 3; ++r) {
                    const double f = M[r][c] / M[c][c];
                    for (int b = c; b < 4; ++b) M[r][b] -= f * M[c][b];
                }
            }
            double dp[3];
            for (int c = 2; c >= 0; --c) {
                double v = M[c][3];
                for (int b = c + 1; b < 3; ++b) v -= M[c][b] * dp[b];
                dp[c] = v / M[c][c];
            }
            const double q[3] = {p[0] + dp[0], std::max(p[1] + dp[1], 1e-3),
                                 std::clamp(p[2] + dp[2], kWingBetaMin, kWingBetaMax)};
            const double c1 = q[0] > 0 ? cost(q) : INFINITY;
            if (c1 < c0) {
                settled = c0 - c1 < 1e-9 * c0;
                std::copy(q, q + 3, p);
                c0 = c1, lambda = std::max(lambda / 10, 1e-7), improved = true;
            } else {
                lambda *= 10;
            }
        }
        if (!improved || settled) break;
    }
    // A fit held at the heavy-wing bound, or one wider than the star (a flat disc, whose
    // rings a Gaussian-like profile follows out to its edge), is no seeing profile: the
    // half-flux radius of a seeing profile fitted to the star's rings is the star's own
    // within a few per cent.
    const double s = p[1], beta = p[2];
    const double fitHfr = std::sqrt(s * (std::pow(2.0, 1 / (beta - 1)) - 1));
    if (!(beta > kWingBetaMin + 0.01) || !(fitHfr < kWingFitWidest * hfr)) return 0;
    const double wing =
        M_PI * p[0] * s * std::pow(1 + aperture * aperture / s, 1 - beta) / (beta - 1);
    return std::isfinite(wing) && wing < kWingMaxShare * inside ? wing : 0;
}

}  // namespace starmeasure
