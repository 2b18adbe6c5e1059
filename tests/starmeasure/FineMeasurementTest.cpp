// The sky plane, the star's centre, its extent and the removal of other stars that the
// full-resolution measurement relies on.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "starmeasure/core/modHFR.h"
#include "tests/support/SyntheticStars.h"

using namespace starmeasure;

namespace {

// Real-valued frame: sky plane 300 + 0.2 x - 0.1 y about (40, 40), the stars, Gaussian noise.
vb::Array2D<double> Frame(const std::vector<kvtest::SyntheticStar>& stars, double noise,
                          uint32_t seed = 3, int size = 81) {
    vb::Array2D<double> out(0, size - 1, 0, size - 1);
    std::mt19937 rng(seed);
    std::normal_distribution<double> unit(0, 1);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) out(i, j) = 300 + 0.2 * (i - 40) - 0.1 * (j - 40);
    for (const auto& s : stars) {
        const kvtest::StarPixels p = kvtest::RenderStar(s);
        for (int b = 0; b < p.height; ++b)
            for (int a = 0; a < p.width; ++a) {
                const int i = p.i0 + a, j = p.j0 + b;
                if (i >= 0 && j >= 0 && i < size && j < size)
                    out(i, j) += p.v[static_cast<size_t>(b) * p.width + a];
            }
    }
    if (noise > 0)
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i) out(i, j) += noise * unit(rng);
    return out;
}

kvtest::SyntheticStar Star(double x, double y, double hfd, double flux,
                           kvtest::StarShape shape = kvtest::StarShape::Gaussian) {
    kvtest::SyntheticStar s;
    s.shape = shape, s.beta = 3, s.x = x, s.y = y, s.hfd = hfd, s.flux = flux;
    return s;
}

}  // namespace

TEST(FitSkyPlane, FieldStarsAndWingsDoNotLiftTheSky) {
    // The star at the centre lies inside rIn; the field stars lie in the sky around it and
    // would lift a plain least-squares plane by several counts.
    struct Case {
        const char* what;
        std::vector<kvtest::SyntheticStar> stars;
    } cases[] = {
        {"sky only", {}},
        {"star inside", {Star(40.2, 39.7, 6, 2e5)}},
        {"two field stars",
         {Star(40.2, 39.7, 6, 2e5), Star(10.4, 70.3, 4, 1.5e5), Star(72.1, 12.6, 5, 1e5)}},
    };
    for (const Case& c : cases) {
        const SkyPlane p = FitSkyPlane(Frame(c.stars, 10), 40, 40, 20);
        ASSERT_TRUE(p.ok) << c.what;
        EXPECT_NEAR(p.c0, 300, 0.6) << c.what;
        EXPECT_NEAR(p.cx, 0.2, 0.02) << c.what;
        EXPECT_NEAR(p.cy, -0.1, 0.02) << c.what;
        EXPECT_NEAR(p.sigma, 10, 0.8) << c.what;
    }
    // Fewer than 12 pixels outside the disc: no plane.
    EXPECT_FALSE(FitSkyPlane(Frame({}, 10, 3, 9), 4, 4, 5.5).ok);
}

TEST(FitSkyPlane, FaintWideFieldStarsAreLeftOutWhenTheStarsSizeIsGiven) {
    // Three wide field stars, each pixel of them under 2 sigma: the clip keeps them and the
    // plain plane stands high by about a count; with their size given, their light is found
    // in the averaged excess and left out.
    const double expected = 300 + 0.2 * 40 - 0.1 * 40;  // the plane at (80, 80)
    const auto frame =
        Frame({Star(80.3, 79.6, 6, 2e5), Star(20.5, 30.2, 24, 9e3, kvtest::StarShape::Moffat),
               Star(140.1, 35.7, 24, 8e3, kvtest::StarShape::Moffat),
               Star(30.8, 140.4, 24, 9e3, kvtest::StarShape::Moffat)},
              10, 5, 161);
    const SkyPlane plain = FitSkyPlane(frame, 80, 80, 40);
    const SkyPlane without = FitSkyPlane(frame, 80, 80, 40, 12);
    ASSERT_TRUE(plain.ok && without.ok);
    EXPECT_GT(plain.c0 - expected, 0.5);
    EXPECT_NEAR(without.c0, expected, 0.25);
    EXPECT_NEAR(without.sigma, 10, 0.5);
    // Sky alone: the same plane either way.
    const auto sky = Frame({}, 10, 5, 161);
    EXPECT_NEAR(FitSkyPlane(sky, 80, 80, 40, 12).c0, FitSkyPlane(sky, 80, 80, 40).c0, 0.1);
}

TEST(WindowedCentre, FindsSymmetricStarsFromAPixelAwayAndRefusesEmptyWindows) {
    struct Case {
        kvtest::StarShape shape;
        double x, y, hfd;
    } cases[] = {{kvtest::StarShape::Gaussian, 40.3, 39.6, 4},
                 {kvtest::StarShape::Moffat, 39.55, 40.45, 6},
                 {kvtest::StarShape::Annulus, 40.2, 40.1, 14}};
    for (const Case& c : cases) {
        auto img = Frame({Star(c.x, c.y, c.hfd, 1e5, c.shape)}, 0);
        const SkyPlane sky = FitSkyPlane(img, c.x, c.y, 2 * c.hfd);
        img = LessSkyPlane(img, sky);
        double x = c.x + 1.2, y = c.y - 0.9;
        ASSERT_TRUE(WindowedCentre(img, c.hfd / 2.3548, x, y)) << c.hfd;
        EXPECT_NEAR(x, c.x, 0.01) << c.hfd;
        EXPECT_NEAR(y, c.y, 0.01) << c.hfd;
    }
    vb::Array2D<double> dark(0, 20, 0, 20);
    double x = 10, y = 10;
    EXPECT_FALSE(WindowedCentre(dark, 2, x, y));
    EXPECT_EQ(x, 10);
}

TEST(FitPointCentre, CentresStarsOfAboutAPixel) {
    // A windowed centroid of such a star leans towards the pixels' centres by a tenth of a
    // pixel and more; the fit of the pixels' light does not. A defocused ring of a pixel or
    // two, where a Gaussian's centre leans off by as much, is fitted as a ring.
    for (const double x : {20.0, 20.25, 20.5, 19.62})
        for (const auto shape :
             {kvtest::StarShape::Gaussian, kvtest::StarShape::Moffat, kvtest::StarShape::Annulus}) {
            auto img = Frame({Star(x, 20.35, 1.1, 5e4, shape)}, 0, 1, 41);
            img = LessSkyPlane(img, FitSkyPlane(img, x, 20.35, 6));
            double cx = std::round(x), cy = 20;
            ASSERT_TRUE(FitPointCentre(img, cx, cy)) << x;
            EXPECT_NEAR(cx, x, 0.04) << x;
            EXPECT_NEAR(cy, 20.35, 0.04) << x;
        }
    // Too close to the box's edge for its 7 x 7 pixels.
    vb::Array2D<double> small(0, 5, 0, 5);
    double cx = 2, cy = 2;
    EXPECT_FALSE(FitPointCentre(small, cx, cy));
}

TEST(StarExtent, EndsWhereTheStarSinksIntoTheNoise) {
    // A bright Gaussian of sigma 3 reaches beyond 3 sigma; a faint one ends sooner; noise
    // alone ends at once.
    struct Case {
        double flux, low, high;
    } cases[] = {{2e5, 10, 20}, {3e3, 4, 10}, {0, 4, 4.5}};
    for (const Case& c : cases) {
        auto img = Frame(c.flux > 0 ? std::vector{Star(40.3, 40.2, 7.06, c.flux)}
                                    : std::vector<kvtest::SyntheticStar>{},
                         10);
        const SkyPlane sky = FitSkyPlane(img, 40.3, 40.2, 25);
        img = LessSkyPlane(img, sky);
        const double r = StarExtent(img, 40.3, 40.2, 4, sky.sigma);
        EXPECT_GE(r, c.low) << c.flux;
        EXPECT_LE(r, c.high) << c.flux;
    }
}

TEST(WithoutOtherStars, RemovesAFieldStarAndLeavesTheStar) {
    const auto star = Star(40.3, 39.8, 8, 1e5, kvtest::StarShape::Moffat);
    const auto field = Star(58.2, 47.5, 8, 8e3, kvtest::StarShape::Moffat);
    auto with = Frame({star, field}, 5), alone = Frame({star}, 5);
    const SkyPlane sky = FitSkyPlane(alone, 40.3, 39.8, 30);
    with = LessSkyPlane(with, sky), alone = LessSkyPlane(alone, sky);
    const auto cleaned = WithoutOtherStars(with, 40.3, 39.8, 7, 2);
    const auto cleanedAlone = WithoutOtherStars(alone, 40.3, 39.8, 7, 2);
    const auto sum = [](const vb::Array2D<double>& a) {
        double s = 0;
        for (int j = 10; j <= 70; ++j)
            for (int i = 10; i <= 70; ++i)
                if (std::hypot(i - 40.3, j - 39.8) <= 30) s += a(i, j);
        return s;
    };
    // The field star adds 8 % within the disc; cleaned, less than 1 % of it is left, and the
    // star alone loses nothing.
    EXPECT_GT(sum(with) - sum(alone), 0.05 * 1e5);
    EXPECT_NEAR(sum(cleaned), sum(alone), 0.01 * 1e5);
    EXPECT_NEAR(sum(cleanedAlone), sum(alone), 0.002 * 1e5);
}

TEST(WingFlux, ASeeingProfileGivesItsWingAndOtherProfilesLittle) {
    // Stars of flux 2e5 and HFD 8 at the centre of a sky-subtracted box, the aperture three
    // half-flux radii. Beyond it a Moffat star (beta 3) holds 4.5 % of its flux and a
    // Gaussian 0.2 %; a defocused ring holds nothing, and a seeing profile fitted to it may
    // add no more than a per cent or so.
    const double flux = 2e5, alpha = 4 / std::sqrt(std::sqrt(2.0) - 1);
    const double sigma = kvtest::GaussianSigmaForHfd(8);
    struct Case {
        kvtest::StarShape shape;
        double wing, tolerance;
    } cases[] = {
        {kvtest::StarShape::Moffat, flux * std::pow(1 + 144 / (alpha * alpha), -2), 0.007 * flux},
        {kvtest::StarShape::Gaussian, flux * std::exp(-72 / (sigma * sigma)), 0.003 * flux},
        {kvtest::StarShape::Annulus, 0, 0.015 * flux},
    };
    const auto lessSky = [](vb::Array2D<double> box) {
        for (int j = 0; j <= box.UBound(2); ++j)
            for (int i = 0; i <= box.UBound(1); ++i)
                box(i, j) -= 300 + 0.2 * (i - 40) - 0.1 * (j - 40);
        return box;
    };
    for (const Case& c : cases)
        EXPECT_NEAR(
            WingFlux(lessSky(Frame({Star(40.3, 39.6, 8, flux, c.shape)}, 2)), 40.3, 39.6, 12, 4),
            c.wing, c.tolerance)
            << static_cast<int>(c.shape);
    // A ring whose aperture stops at two half-flux radii (a small frame): a Gaussian-like
    // profile follows its flat rings out to the edge, wider than the star, and is no wing.
    EXPECT_LT(WingFlux(lessSky(Frame({Star(40.3, 39.6, 8, flux, kvtest::StarShape::Annulus)}, 2)),
                       40.3, 39.6, 8, 4),
              0.01 * flux);
    // Rings of noise alone show no profile.
    EXPECT_LT(WingFlux(lessSky(Frame({}, 2)), 40, 40, 12, 4), 0.001 * flux);
}
