// The area of a pixel inside a circle, against a numeric integration and against the
// circle's own area.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "starmeasure/core/modHFR.h"

using namespace starmeasure;

namespace {

const double kPi = 3.14159265358979323846;

// The area of pixel (i, j) inside the circle by Gauss-Legendre quadrature of the covered
// length of each column, split where the integrand has a kink (where the circle meets a
// row edge, and at the circle's sides).
double NumericPixelArea(int i, int j, double xc, double yc, double r) {
    static const double gx[10] = {-0.9739065285171717, -0.8650633666889845, -0.6794095682990244,
                                  -0.4333953941292472, -0.1488743389816312, 0.1488743389816312,
                                  0.4333953941292472,  0.6794095682990244,  0.8650633666889845,
                                  0.9739065285171717};
    static const double gw[10] = {0.0666713443086881, 0.1494513491505806, 0.2190863625159820,
                                  0.2692667193099963, 0.2955242247147529, 0.2955242247147529,
                                  0.2692667193099963, 0.2190863625159820, 0.1494513491505806,
                                  0.0666713443086881};
    const double x0 = i - 0.5, x1 = i + 0.5, y0 = j - 0.5, y1 = j + 0.5;
    const auto covered = [&](double x) {
        const double d = r * r - (x - xc) * (x - xc);
        if (d <= 0) return 0.0;
        const double h = std::sqrt(d);
        return std::max(0.0, std::min(y1, yc + h) - std::max(y0, yc - h));
    };
    std::vector<double> cuts{x0, x1, xc - r, xc + r};
    for (double e : {y0, y1}) {
        const double d = r * r - (e - yc) * (e - yc);
        if (d > 0) cuts.push_back(xc - std::sqrt(d)), cuts.push_back(xc + std::sqrt(d));
    }
    std::sort(cuts.begin(), cuts.end());
    double area = 0;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double a = std::max(cuts[k], x0), b = std::min(cuts[k + 1], x1);
        if (b <= a) continue;
        // x = a + (b - a) (3u^2 - 2u^3) flattens the square-root ends of each piece, so the
        // rule converges fast; 16 parts of it.
        const int parts = 16;
        for (int p = 0; p < parts; ++p) {
            const double ua = static_cast<double>(p) / parts,
                         ub = static_cast<double>(p + 1) / parts;
            for (int g = 0; g < 10; ++g) {
                const double u = (ua + ub) / 2 + (ub - ua) / 2 * gx[g];
                const double x = a + (b - a) * (3 * u * u - 2 * u * u * u);
                area += gw[g] * (ub - ua) / 2 * (b - a) * 6 * u * (1 - u) * covered(x);
            }
        }
    }
    return area;
}

// Checks every pixel the circle can touch; returns the sum of the fractions.
double CheckCircle(double xc, double yc, double r, double pixelTolerance) {
    double sum = 0;
    const int i0 = static_cast<int>(std::floor(xc - r - 2)),
              i1 = static_cast<int>(std::ceil(xc + r + 2));
    const int j0 = static_cast<int>(std::floor(yc - r - 2)),
              j1 = static_cast<int>(std::ceil(yc + r + 2));
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const double f =
                PixelFractionInCircle(static_cast<int16_t>(i), static_cast<int16_t>(j), xc, yc, r);
            EXPECT_GE(f, 0.0);
            EXPECT_LE(f, 1.0);
            EXPECT_NEAR(f, NumericPixelArea(i, j, xc, yc, r), pixelTolerance)
                << "pixel " << i << "," << j << " circle (" << xc << ", " << yc << ") r " << r;
            sum += f;
        }
    return sum;
}

}  // namespace

TEST(PixelFractionInCircle, FractionsSumToTheCircleAndMatchIntegration) {
    struct Case {
        double xc, yc, r;
    } cases[] = {{10, 10, 2}, {10, 10, 3}, {10.3, 10.6, 3}};
    for (const Case& c : cases)
        EXPECT_NEAR(CheckCircle(c.xc, c.yc, c.r, 1e-9), kPi * c.r * c.r, 1e-12)
            << c.xc << "," << c.yc << " r " << c.r;
}

TEST(PixelFractionInCircle, ThousandSeededRandomCircles) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> radius(0.2, 6), offset(0, 1);
    for (int k = 0; k < 1000; ++k) {
        const double xc = 20 + offset(rng), yc = 30 + offset(rng), r = radius(rng);
        EXPECT_NEAR(CheckCircle(xc, yc, r, 1e-9), kPi * r * r, 1e-12) << "circle " << k;
        if (HasFailure()) break;
    }
}

TEST(PixelFractionInCircle, CornerPassesTangentsAndManyCrossings) {
    // Configurations the crossing rules do not cover by themselves: each pixel against the
    // integration, every circle against its own area.
    struct Case {
        const char* what;
        double xc, yc, r;
    } cases[] = {
        {"through one corner, crossing one other edge", 4.5 + 0.6, 7.5 - 0.8, 1.0},
        {"through two corners of one edge", 5, 7.5 - std::sqrt(2.0 - 0.25), std::sqrt(2.0)},
        {"tangent to all four edges", 5, 7, 0.5},
        {"eight crossings", 5.02, 6.97, 0.6},
        {"six crossings", 5.0, 7.0 + 0.05, 0.52},
        {"tangent from outside", 5, 8.5 + 1.3, 1.3},
        {"four crossings, one pair, nearest join wrong", 5.5 + 0.9, 6.5 - 0.95, 1.35},
        {"radius 0.3 inside a pixel", 5.1, 6.9, 0.3},
        {"a whole pixel inside, edges at round-off", 5, 7, std::sqrt(0.5) + 1e-15},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CheckCircle(c.xc, c.yc, c.r, 1e-9), kPi * c.r * c.r, 1e-12) << c.what;
}

TEST(PixelFractionInCircle, SmallCirclesAndRadiusZero) {
    EXPECT_NEAR(PixelFractionInCircle(5, 7, 5.1, 6.9, 0.3), 0.09 * kPi, 1e-15);
    EXPECT_EQ(PixelFractionInCircle(6, 7, 5.1, 6.9, 0.3), 0);
    // Tangent from inside with the centre in the pixel: the whole circle.
    EXPECT_NEAR(PixelFractionInCircle(5, 7, 5.2, 7, 0.3), 0.09 * kPi, 1e-15);
    EXPECT_EQ(PixelFractionInCircle(5, 7, 5.2, 7, 0), 0);
    vb::Array2D<double> ones(0, 20, 0, 20);
    for (int j = 0; j <= 20; ++j)
        for (int i = 0; i <= 20; ++i) ones(i, j) = 1;
    EXPECT_EQ(FluxInsideCircle(ones, 10.2, 9.7, 0), 0);
    EXPECT_NEAR(FluxInsideCircle(ones, 10.2, 9.7, 4.4), kPi * 4.4 * 4.4, 1e-11);
}

TEST(FluxInsideCircle, PixelsBeyondReachAreNeverRead) {
    // Pixels r + 2 or more from the centre lie wholly outside the circle: their share is 0,
    // so a finite value there would not show a read. Not-a-number shows it: any read of it
    // spoils the sum. The pixels just inside the reach hold ordinary values.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    vb::Array2D<double> img(0, 30, 0, 30);
    for (int j = 0; j <= 30; ++j)
        for (int i = 0; i <= 30; ++i) img(i, j) = std::hypot(i - 15.0, j - 15.25) >= 5 ? nan : 1.0;
    const double flux = FluxInsideCircle(img, 15, 15.25, 3);
    EXPECT_FALSE(std::isnan(flux));
    EXPECT_NEAR(flux, kPi * 9, 1e-9);
}

TEST(CircleSegmentArea, ClosedForms) {
    const double r = 2.5;
    EXPECT_NEAR(CircleSegmentArea(1 + r, 1, 1 - r, 1, 1, 1, r), kPi * r * r / 2,
                1e-12);  // half disc
    EXPECT_NEAR(CircleSegmentArea(1 + r, 1, 1, 1 + r, 1, 1, r), r * r * (kPi / 4 - 0.5), 1e-12);
    EXPECT_NEAR(CircleSegmentArea(1, 1 - r, 1 + r, 1, 1, 1, r), r * r * (kPi / 4 - 0.5), 1e-12);
    EXPECT_EQ(CircleSegmentArea(3, 4, 3, 4, 0, 0, 5), 0);
    // The shorter arc, whichever way round the angles wrap.
    const double a = 0.2;
    EXPECT_NEAR(CircleSegmentArea(r * std::cos(-a), r * std::sin(-a), r * std::cos(a),
                                  r * std::sin(a), 0, 0, r),
                r * r / 2 * (2 * a - std::sin(2 * a)), 1e-12);
}
