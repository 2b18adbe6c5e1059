// Marks drawn into the camera program's current image and the brightest star found in it,
// on small fake image documents of both camera programs.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/SettingKeys.h"
#include "polaralign/modComponentsImage.h"
#include "tests/polaralign/BrindlecourtFixture.h"
#include "tests/support/SyntheticStars.h"

namespace {

namespace bc = brindlecourt;

// The pixels of a document and how often it was read and written.
struct FakePixels {
    // Indexed (x, y) with lower bounds 0, so UBound(1) is the last column and UBound(2) the last
    // row.
    camera::PixelArray pixels;
    // Counted by the fake documents of both programs; Blank resets them, so a test counts only
    // what happens after its Use.
    int reads = 0, writes = 0;
    void Blank(int32_t w, int32_t h) {
        reads = writes = 0;
        // A 765 by 510 blank has bounds 0..764 and 0..509, and every pixel starts at 100.
        pixels = camera::PixelArray(0, w - 1, 0, h - 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pixels(x, y) = 100;
    }
    int32_t Width() const { return pixels.UBound(1) + 1; }
    int32_t Height() const { return pixels.UBound(2) + 1; }
};

class FakeMaxImDocument : public camera::IMaxImDocument {
  public:
    explicit FakeMaxImDocument(FakePixels& p) : p_(p) {}
    int32_t XSize() override { return p_.Width(); }
    int32_t YSize() override { return p_.Height(); }
    // Each read is counted here and each write in SetImageArray, so a test can tell whether a mark
    // was stored at all and in how many writes.
    camera::PixelArray ImageArray() override {
        ++p_.reads;
        return p_.pixels;
    }
    void SetImageArray(const camera::PixelArray& a) override {
        ++p_.writes;
        p_.pixels = a;
    }
    // Fixed at 4095, the value MarkValue expects for marks drawn through this program's document.
    double StretchMax() override { return 4095; }
    void SetStretchMax(double) override {}

  private:
    FakePixels& p_;
};

class FakeMaxImApplication : public camera::IMaxImApplication {
  public:
    // One document is shared by every CurrentDocument call, and it views the fixture's FakePixels.
    explicit FakeMaxImApplication(FakePixels& p) : doc_(std::make_shared<FakeMaxImDocument>(p)) {}
    std::string Version() override { return "5.24"; }
    double CalManualScale() override { return 1; }
    int16_t AutofocusStatus() override { return 0; }
    std::shared_ptr<camera::IMaxImDocument> CurrentDocument() override { return doc_; }

  private:
    std::shared_ptr<camera::IMaxImDocument> doc_;
};

class FakeCCDSoftImage : public camera::ICCDSoftImage {
  public:
    // Holds references to the fixture's pixels and flag, so whatever the code under test sets is
    // still visible to the test after the fake is gone.
    explicit FakeCCDSoftImage(FakePixels& p, bool& modified) : p_(p), modified_(modified) {}
    void AttachToActiveImager() override {}
    void AttachToActive() override {}
    void SetActive() override {}
    camera::PixelArray DataArray() override {
        ++p_.reads;
        return p_.pixels;
    }
    void SetDataArray(const camera::PixelArray& a) override {
        ++p_.writes;
        p_.pixels = a;
    }
    int32_t Width() override { return p_.Width(); }
    int32_t Height() override { return p_.Height(); }
    // Setting this flag is how the first test sees the program being told to redraw.
    bool ModifiedFlag() override { return modified_; }
    void SetModifiedFlag(bool v) override { modified_ = v; }
    // Members this test does not use.
    void Save() override {}
    camera::FitsValue FITSKeyword(const std::string&) override { return {}; }
    void SetFITSKeyword(const std::string&, const camera::FitsValue&) override {}
    double ScaleInArcsecondsPerPixel() override { return 0; }
    void SetScaleInArcsecondsPerPixel(double) override {}
    void InsertWCS() override {}
    std::string Path() override { return {}; }
    void SetPath(const std::string&) override {}

  private:
    FakePixels& p_;
    bool& modified_;
};

class ImageMarking : public bctest::BrindlecourtTest {
  protected:
    // Registers factories that hand out new fakes bound to this fixture's doc and modified.
    // Whichever program strImagingSoftware names, the code under test reaches the same pixels.
    void SetUp() override {
        BrindlecourtTest::SetUp();
        auto& f = vb::ComponentFactory::Instance();
        f.Register(camera::kMaxImApplicationProgId,
                   [this] { return std::make_shared<FakeMaxImApplication>(doc); });
        f.Register(camera::kCCDSoftImageProgId,
                   [this] { return std::make_shared<FakeCCDSoftImage>(doc, modified); });
    }
    // Selects the camera program, blanks the image, resets the read and write counts, and stores
    // the crosshair thickness in the registry setting the drawing code reads.
    void Use(const char* program, int32_t w, int32_t h, int thickness = 1) {
        bc::strImagingSoftware = program;
        doc.Blank(w, h);
        bc::SaveRegSetting(bc::keys::CrossHairWidth, QString::number(thickness));
    }
    // Marks are written as 4095 for kMaxIm and as kCCDSoftMarkValue otherwise, so Marked only
    // matches correctly for the program chosen by the last Use.
    int32_t MarkValue() const {
        return bc::strImagingSoftware == kMaxIm ? 4095 : bc::kCCDSoftMarkValue;
    }
    std::set<std::pair<int32_t, int32_t>> Marked() const {
        std::set<std::pair<int32_t, int32_t>> out;
        for (int32_t y = 0; y < doc.Height(); ++y)
            for (int32_t x = 0; x < doc.Width(); ++x)
                if (doc.pixels(x, y) == MarkValue()) out.insert({x, y});
        return out;
    }

    FakePixels doc;
    bool modified = false;
};

TEST_F(ImageMarking, CrossHairRectangleAndLineInBothCameraPrograms) {
    // The same checks run once per program, so both fake documents go through the same drawing
    // calls.
    for (const char* program : {kMaxIm, kCCDSoft}) {
        SCOPED_TRACE(program);
        Use(program, 765, 510);
        bc::CrossHair();
        auto cross = Marked();
        EXPECT_EQ(cross.size(), 765u + 510u - 1u);
        // The centre comes out at column 382, row 255, so the lines reach the left edge at (0,
        // 255) and the bottom row at (382, 509).
        EXPECT_TRUE(cross.count({0, 255}) && cross.count({382, 509}));
        // The whole cross is stored with a single write.
        EXPECT_EQ(doc.writes, 1);

        Use(program, 1000, 800, 3);
        double fraction = 0.2;
        bc::DrawCenteredRectangles(fraction);
        const auto box = Marked();
        // A fifth of 1000 by 800 with thickness 3 spans columns 400..600 and rows 320..480. The
        // right and bottom edges run two pixels further to fill the thick corner, so (602, 482) is
        // marked.
        for (auto p : {std::pair{400, 320},
                       {402, 480},
                       {600, 482},
                       {602, 482},
                       {602, 480},
                       {500, 322},
                       {500, 482}})
            EXPECT_TRUE(box.count(p)) << p.first << "," << p.second;
        // Pixels just outside each edge stay clear: thickness grows rightward and downward only,
        // so column 399 and row 319 are untouched.
        for (auto p : {std::pair{399, 400}, {603, 480}, {601, 483}, {500, 319}})
            EXPECT_FALSE(box.count(p)) << p.first << "," << p.second;

        // A vertical line of thickness 3 widens to the right, covering columns 10 to 12 on every
        // row from 10 to 50.
        Use(program, 60, 60, 3);
        bc::DrawLineOnImage(10, 10, 10, 50);
        std::set<std::pair<int32_t, int32_t>> want;
        for (int32_t y = 10; y <= 50; ++y)
            for (int32_t x = 10; x <= 12; ++x) want.insert({x, y});
        EXPECT_EQ(Marked(), want);
    }
    // Checked after the loop: only the second program's fake sets modified, and it stays set.
    EXPECT_TRUE(modified) << "CCDSoft is told to redraw";
}

TEST_F(ImageMarking, MarksThatCannotBeDrawnChangeNothing) {
    Use(kMaxIm, 765, 510, 3);
    // A line with a negative end is dropped: no write and no log entry.
    bc::DrawLineOnImage(-1, 10, 10, 50);
    EXPECT_EQ(doc.writes, 0);
    EXPECT_TRUE(LogMessages().isEmpty()) << "a negative end reports nothing";

    // A bar starting at row 509 with thickness 3 would need rows 510 and 511 of a 510-row image.
    // The drawing raises a subscript error, which is logged, and nothing is written.
    bc::CrossHair(100.0, 509.0);  // a bar three rows thick from the last row
    EXPECT_EQ(doc.writes, 0);
    // The report's two lines: source, number and description, then the label.
    ASSERT_EQ(LogMessages().size(), 2) << LogMessages().join("|").toStdString();
    EXPECT_EQ(LogMessages()[0].toStdString(), vb::AppTitle() + " Error 9: Subscript out of range");
    EXPECT_EQ(bc::strLogText.section("\r\n", -1), "Module modComponents Sub CrossHair");

    // With no program selected, all three marks return before touching the document: no reads, no
    // writes and no new log lines.
    bc::strImagingSoftware = kNeedToSelect;
    doc.reads = 0;
    double fraction = 0.5;
    bc::CrossHair();
    bc::DrawCenteredRectangles(fraction);
    bc::DrawLineOnImage(1, 1, 5, 5);
    EXPECT_EQ(doc.reads, 0);
    EXPECT_EQ(doc.writes, 0);
    EXPECT_EQ(LogMessages().size(), 2) << "nothing more";
}

TEST_F(ImageMarking, TargetIsMarkedOnlyWellInsideTheImage) {
    Use(kMaxIm, 1000, 800);
    // 0.001 degrees per pixel on both axes, with no cross terms.
    const bc::ScaleMatrix m{0.001, 0, 0, 0.001};
    // 300 px east of the reference pixel (500, 400) at Dec 60: 0.3 deg of arc.
    const double east = 0.3 / (15 * std::cos(60 * 3.141592653589793 / 180));
    // The target is 300 px east and 0.1 degree (100 px) north of (500, 400), so it lands at (800,
    // 500). That is inside the middle band, so false is returned and the crosshair is drawn
    // through it, reaching (800, 0) and (0, 500).
    EXPECT_FALSE(bc::MarkTargetOnImage(6 + east, 60.1, 6, 60, 500, 400, m));
    EXPECT_NEAR(bc::dblTargetX, 800, 1e-6);
    EXPECT_NEAR(bc::dblTargetY, 500, 1e-6);
    EXPECT_TRUE(Marked().count({800, 0}) && Marked().count({0, 500}));

    doc.writes = 0;
    // 600 px west puts the target at x = -100, outside the image: true is returned and nothing is
    // written, though dblTargetX is still set.
    EXPECT_TRUE(bc::MarkTargetOnImage(6 - 2 * east, 60, 6, 60, 500, 400, m));
    EXPECT_NEAR(bc::dblTargetX, -100, 1e-6);
    EXPECT_EQ(doc.writes, 0);

    // Across 0 h: 23.9 h against 0.1 h is 0.2 h west.
    bc::MarkTargetOnImage(23.9, 0, 0.1, 0, 500, 400, m);
    // The 0.2 h westward difference is 3 degrees of RA at Dec 0, which is 3000 px left of 500.
    EXPECT_NEAR(bc::dblTargetX, 500 - 3.0 / 0.001, 1e-6);

    // A singular matrix is off the image and leaves the target where it was.
    bc::dblTargetX = 7;
    // The determinant 1×4 − 2×2 is 0, so no pixel position can be solved for.
    EXPECT_TRUE(bc::MarkTargetOnImage(6, 0, 6, 0, 500, 400, bc::ScaleMatrix{1, 2, 2, 4}));
    EXPECT_EQ(bc::dblTargetX, 7);
}

TEST_F(ImageMarking, BrightestStarIsFoundWhereItWasRenderedEvenWhenStopIsSet) {
    bc::strImagingSoftware = kMaxIm;
    // Read noise comes from a fixed seed, so the rendered frame is the same on every run.
    kvtest::SyntheticFrame frame;
    frame.width = 200;
    frame.height = 150;
    frame.readNoise = 5;
    frame.seed = 7;
    // A bright star at (120.3, 70.6) and a fainter one at (50, 40); the search must pick the
    // brighter one and centroid it within 0.3 px.
    const std::vector<kvtest::SyntheticStar> stars = {
        {kvtest::StarShape::Gaussian, 120.3, 70.6, 5, 2e5},
        {kvtest::StarShape::Gaussian, 50.0, 40.0, 5, 5e4},
    };
    doc.pixels = kvtest::RenderFrame(frame, stars);
    // The stop flag is set, and the search must still complete.
    bc::boolStopRequested = true;
    const bc::StarOnImage star = bc::FindBrightestStar();
    ASSERT_TRUE(star.found);
    EXPECT_NEAR(star.x, 120.3, 0.3);
    EXPECT_NEAR(star.y, 70.6, 0.3);

    // A star on the frame's edge is no star to steer by.
    doc.pixels = kvtest::RenderFrame(frame, {{kvtest::StarShape::Gaussian, 199.2, 70, 5, 2e5}});
    const bc::StarOnImage edge = bc::FindBrightestStar();
    EXPECT_FALSE(edge.found);
    EXPECT_EQ(edge.x, 0);

    // A sky without stars: strips of 5 columns (rows) whose brightness is the product of a
    // column and a row level, evenly spread and shuffled, so that no strip stands out.
    const double columnLevel[20] = {20.38, 16.05, 8.06,  19.22, 13.29, 2.20,  11.13,
                                    17.05, 10.20, 1.15,  9.16,  5.01,  12.15, 3.00,
                                    4.13,  18.38, 14.39, 15.28, 6.35,  7.06};
    const double rowLevel[15] = {3.26,  15.23, 6.33, 5.15, 10.20, 1.25, 14.27, 2.23,
                                 13.39, 8.03,  7.04, 4.31, 11.08, 9.03, 12.37};
    // Each pixel is 100 plus 20 times a column level and a row level, constant over 5 by 5 blocks,
    // so brightness varies smoothly with no isolated peak.
    doc.pixels = camera::PixelArray(0, 99, 0, 74);
    for (int j = 0; j < 75; ++j)
        for (int i = 0; i < 100; ++i)
            doc.pixels(i, j) = static_cast<int32_t>(
                std::lround(100 + 20 * columnLevel[i / 5] * rowLevel[std::min(14, j / 5)]));
    const bc::StarOnImage none = bc::FindBrightestStar();
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.x, 0);
    // Exactly one "No star found" line is expected, so of the two failed searches only the
    // starless sky logs it.
    EXPECT_EQ(LogMessages().count("No star found"), 1) << LogMessages().join("|").toStdString();
}

}  // namespace
