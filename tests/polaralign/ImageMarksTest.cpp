// Marks in an image's pixels and the placing of a sky position on an image.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "platform/vb/core/VbError.h"
#include "polaralign/core/ImageMarks.h"

using namespace brindlecourt;

namespace {

// Blank fills with 0, so this value picks out exactly the drawn pixels.
constexpr int32_t kMark = 9999;

MarkImage Blank(int32_t width, int32_t height) {
    MarkImage image(0, width - 1, 0, height - 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image(x, y) = 0;
    return image;
}

// The marked pixels as (x, y) pairs.
std::set<std::pair<int32_t, int32_t>> Marked(const MarkImage& image) {
    std::set<std::pair<int32_t, int32_t>> out;
    for (int32_t y = 0; y <= image.UBound(2); ++y)
        for (int32_t x = 0; x <= image.UBound(1); ++x)
            if (image(x, y) == kMark) out.insert({x, y});
    return out;
}

TEST(ImageMarks, CrossHairCrossesInTheMiddleWithItsThickness) {
    // The result is half the size rounded half to even: 765 / 2 = 382.5 gives 382, 1003 / 2 =
    // 501.5 gives 502, and 510 / 2 = 255 exactly.
    EXPECT_EQ(CrossHairCentre(765), 382) << "382.5 rounds to even";
    EXPECT_EQ(CrossHairCentre(510), 255);
    EXPECT_EQ(CrossHairCentre(1003), 502) << "501.5 rounds to even";

    MarkImage image = Blank(765, 510);
    DrawCrossHair(image, 382, 255, 1, kMark);
    const auto one = Marked(image);
    // Row 255 across all 765 columns plus column 382 down all 510 rows, sharing (382, 255).
    EXPECT_EQ(one.size(), 765u + 510u - 1u);
    for (auto p : {std::pair{0, 255}, {764, 255}, {382, 0}, {382, 509}})
        EXPECT_TRUE(one.count(p)) << p.first << "," << p.second;

    image = Blank(765, 510);
    DrawCrossHair(image, 382, 255, 2, kMark);
    const auto two = Marked(image);
    // Thickness 2 covers rows 255 and 256 and columns 382 and 383. The bars overlap in a 2 by 2
    // block, so those 4 pixels are counted once.
    EXPECT_EQ(two.size(), 2u * 765u + 2u * 510u - 4u);
    EXPECT_TRUE(two.count({0, 256}) && two.count({383, 0}));
    EXPECT_FALSE(two.count({0, 254}) || two.count({381, 0})) << "thickness grows one way";

    // A bar that would leave the image raises; nothing of the array is to be trusted then.
    image = Blank(20, 10);
    try {
        // Row 9 is the last row of a 10-row image, so the second row of thickness would be row 10.
        // DrawCrossHair raises kErrSubscript rather than clipping.
        DrawCrossHair(image, 5, 9, 2, kMark);
        ADD_FAILURE() << "a bar past the last row was drawn";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), vb::kErrSubscript);
    }
}

TEST(ImageMarks, CenteredRectangleEdgesCloseTheirThickCorner) {
    struct Case {
        std::string name;
        double fraction;
        int16_t w;
        int32_t width, height;
        std::array<ImageLine, 4> want;
        double clamped;
    };
    // Each case gives the fraction, thickness, image size, the left, right, top and bottom edges
    // as x1, y1, x2, y2, and the fraction after clamping. For 1000 by 800 at 0.2, half-sides of
    // 100 and 80 around (500, 400) give 400..600 and 320..480, and thickness 3 adds 2 to the right
    // edge's y2 and the bottom edge's x2.
    const Case cases[] = {
        {"a fifth, thickness 3",
         0.2,
         3,
         1000,
         800,
         {{{400, 320, 400, 480}, {600, 320, 600, 482}, {400, 320, 600, 320}, {400, 480, 602, 480}}},
         0.2},
        {"thickness 1 adds nothing",
         0.5,
         1,
         100,
         60,
         {{{25, 15, 25, 45}, {75, 15, 75, 45}, {25, 15, 75, 15}, {25, 45, 75, 45}}},
         0.5},
        {"above 1 is the whole image",
         1.5,
         1,
         100,
         60,
         {{{0, 0, 0, 60}, {100, 0, 100, 60}, {0, 0, 100, 0}, {0, 60, 100, 60}}},
         1.0},
        {"below 0 is a point",
         -0.3,
         1,
         100,
         60,
         {{{50, 30, 50, 30}, {50, 30, 50, 30}, {50, 30, 50, 30}, {50, 30, 50, 30}}},
         0.0},
    };
    for (const auto& c : cases) {
        double f = c.fraction;
        // f is passed by reference and comes back clamped to 0..1, which the next check reads.
        const auto lines = CenteredRectangleLines(f, c.w, c.width, c.height);
        EXPECT_EQ(f, c.clamped) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(lines[i].x1, c.want[i].x1) << c.name << " edge " << i;
            EXPECT_EQ(lines[i].y1, c.want[i].y1) << c.name << " edge " << i;
            EXPECT_EQ(lines[i].x2, c.want[i].x2) << c.name << " edge " << i;
            EXPECT_EQ(lines[i].y2, c.want[i].y2) << c.name << " edge " << i;
        }
    }
}

TEST(ImageMarks, LinesFollowTheirMajorAxis) {
    // A vertical line of thickness 3: columns 10 to 12 on rows 10 to 50.
    MarkImage image = Blank(60, 60);
    // The last argument turns on the end checks; a vertical line widens rightward by its
    // thickness.
    EXPECT_TRUE(DrawLine(image, {10, 10, 10, 50}, 3, kMark, true));
    std::set<std::pair<int32_t, int32_t>> want;
    for (int32_t y = 10; y <= 50; ++y)
        for (int32_t x = 10; x <= 12; ++x) want.insert({x, y});
    EXPECT_EQ(Marked(image), want);

    // A shallow line, drawn right to left: one pixel per column, halves to even.
    image = Blank(10, 10);
    // Five columns over two rows: columns 1 and 3 fall at y 0.5 and 1.5, which round to 0 and 2.
    EXPECT_TRUE(DrawLine(image, {4, 2, 0, 0}, 1, kMark, true));
    EXPECT_EQ(Marked(image),
              (std::set<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}}));

    // A steep line: one pixel per row.
    image = Blank(10, 10);
    // dy 6 exceeds dx 2, so one pixel is drawn on each of rows 1 to 7: 7 pixels.
    EXPECT_TRUE(DrawLine(image, {1, 1, 3, 7}, 1, kMark, true));
    EXPECT_EQ(Marked(image).size(), 7u);

    struct Case {
        std::string name;
        ImageLine line;
        bool check;
    };
    const Case nothing[] = {
        {"a negative end", {-1, 5, 8, 5}, true},
        {"a negative end, unchecked", {3, 5, 8, -2}, false},
        {"running past the last column", {2, 5, 12, 6}, true},
        {"running past the last row", {5, 2, 6, 12}, true},
    };
    // Each line is refused whole: DrawLine returns false and no pixel is marked, even where part
    // of the line would fit. A negative end is refused even with checking off.
    for (const auto& c : nothing) {
        image = Blank(10, 10);
        EXPECT_FALSE(DrawLine(image, c.line, 1, kMark, c.check)) << c.name;
        EXPECT_TRUE(Marked(image).empty()) << c.name;
    }

    // Only the running coordinate is checked: a thick flat line can still leave the image.
    image = Blank(10, 10);
    // Row 9 is the last row, and thickness 2 adds row 10, which is not checked, so the call
    // raises. With checking off, the run past column 9 also raises instead of returning false.
    EXPECT_THROW(DrawLine(image, {0, 9, 5, 9}, 2, kMark, true), vb::VbError);
    EXPECT_THROW(DrawLine(image, {2, 5, 12, 6}, 1, kMark, false), vb::VbError);
}

TEST(ImageMarks, TargetsInsideTheMiddleEightyPercentAreOnTheImage) {
    // 0.001 degrees per pixel, no roll; the reference pixel (500, 400) shows RA 6 h, Dec 0.
    const ScaleMatrix m{0.001, 0, 0, 0.001};
    // Converts a pixel offset to RA hours by dividing degrees by 15·cos(Dec), so the target lands
    // exactly dx, dy pixels from (500, 400).
    const auto at = [&](double dxPx, double dyPx, double refDec = 0) {
        const double dRa = dxPx * 0.001 / (15 * std::cos(refDec * 3.141592653589793 / 180));
        return PlaceTargetOnImage(6 + dRa, refDec + dyPx * 0.001, 6, refDec, 500, 400, m, 1000,
                                  800);
    };
    struct Band {
        std::string name;
        double x, y;
        bool inside;
    };
    const Band band[] = {
        {"lower bounds, included", 100, 80, true},   {"upper bounds, included", 900, 720, true},
        {"just left of the band", 99.9, 400, false}, {"just below the band", 500, 720.1, false},
        {"right of the band", 900.1, 400, false},    {"above the band", 500, 79.9, false},
    };
    // The band is the middle 80%: x from 100 to 900 and y from 80 to 720 in a 1000 by 800 image,
    // bounds included.
    for (const auto& b : band)
        EXPECT_EQ(InsideMarkingBand(b.x, b.y, 1000, 800), b.inside) << b.name;

    struct Case {
        std::string name;
        double dx, dy;
        bool off;
    };
    // Offsets of ±399 and ±319 land at 101 or 899 and 81 or 719, just inside the band. Offsets of
    // −401 and +321 land at 99 and 721, outside it.
    const Case cases[] = {
        {"near the lower bounds", -399, -319, false},
        {"near the upper bounds", 399, 319, false},
        {"left of the band", -401, 0, true},
        {"below the band", 0, 321, true},
        {"the middle", 0, 0, false},
    };
    for (const auto& c : cases) {
        const TargetOnImage t = at(c.dx, c.dy);
        EXPECT_TRUE(t.placed) << c.name;
        EXPECT_NEAR(t.x, 500 + c.dx, 1e-6) << c.name;
        EXPECT_NEAR(t.y, 400 + c.dy, 1e-6) << c.name;
        EXPECT_EQ(t.offImage, c.off) << c.name;
    }

    // At Dec 60 an hour of RA is half as long on the sky: the same pixel offset.
    const TargetOnImage high = at(150, 0, 60);
    EXPECT_NEAR(high.x, 650, 1e-6);

    // 23.9 h against 0.1 h is 0.2 h west, not 23.8 h east.
    const TargetOnImage wrap = PlaceTargetOnImage(23.9, 0, 0.1, 0, 500, 400, m, 1000, 800);
    EXPECT_NEAR(wrap.x, 500 - 0.2 * 15 / 0.001, 1e-6);

    // A singular matrix places nothing.
    const TargetOnImage singular = PlaceTargetOnImage(
        6, 0, 6, 0, 500, 400, ScaleMatrix{0.001, 0.002, 0.0005, 0.001}, 1000, 800);
    EXPECT_FALSE(singular.placed);
    EXPECT_TRUE(singular.offImage);

    // Without an image every target but (0, 0) is off it.
    EXPECT_TRUE(PlaceTargetOnImage(6, 0, 6, 0, 1, 0, m, 0, 0).offImage);
    EXPECT_FALSE(PlaceTargetOnImage(6, 0, 6, 0, 0, 0, m, 0, 0).offImage);
}

}  // namespace
