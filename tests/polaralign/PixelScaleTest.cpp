// The pixel-scale window on the main window's timer: the scales worked out from each kind
// of edit, the focal-length flash and the binning box's keys.

#include <QLineEdit>
#include <QTest>

#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmSetPixelScale.h"
#include "tests/polaralign/BrindlecourtFixture.h"

using namespace brindlecourt;

namespace {

// Each test opens the main window and presses its first image-scale button, which is what brings
// up the pixel-scale window that the checks below look at.
class BcPixelScale : public bctest::BrindlecourtTest {
  protected:
    void SetUp() override {
        BrindlecourtTest::SetUp();
        Main().Show();
        Main().cmdGetImageScale[0]->Press();
        Tick();  // the first tick works out the loaded values
    }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    static frmSetPixelScale& Scale() { return vb::Form<frmSetPixelScale>(); }
    // One tick of the main window's 500 ms timer.
    static void Tick() { AdvanceMs(500); }
    // A first-run window set to a focal length, binning and unit, both pixel sizes empty.
    static void Setup(const char* fl, int binIndex, const char* units) {
        // The tick after the binning lets the timer take in that change on its own, before the
        // units and focal length are set and taken in together by the second tick.
        Scale().cmbCamBin->SetListIndex(binIndex);
        Tick();
        Scale().cmbUnits->SetText(units);
        Scale().txtFL->SetText(fl);
        Tick();
    }
};

}  // namespace

// The stored values are binning "3", unit "mm" and image scale "3.0". The window must also open
// above the main window.
TEST_F(BcPixelScale, ItOpensTopmostWithItsStoredValues) {
    EXPECT_TRUE(Scale().isVisible());
    EXPECT_TRUE(Scale().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Scale().windowTitle(), "Pixel Scale Calculator");
    EXPECT_EQ(Scale().cmbCamBin->Text(), "3");
    EXPECT_EQ(Scale().cmbUnits->Text(), "mm");
    EXPECT_EQ(Scale().txtPlateScaleHoriz->Text(), "3.0");
    // Loaded values are written back at once, image scales excepted.
    EXPECT_EQ(GetRegSetting("Solve", "CamBin", "-"), "3");
    EXPECT_EQ(GetRegSetting("Solve", "UnbinnedCCDScaleH", "-"), "1.0");
    // "-" is the fallback that GetRegSetting returns for a key that is absent, so this shows the
    // horizontal image scale was not written on load.
    EXPECT_EQ(GetRegSetting("Solve", "ScaleH", "-"), "-");
    EXPECT_FALSE(Scale().ValueChanged());
    // A picture of the window is saved to the test temp folder for a person to look at; nothing
    // checks it.
    Scale().grab().save(QString::fromStdString(::testing::TempDir()) + "bc-pixel-scale.png");
}

// Each case types into one box and checks what the tick works out for the others. At 1000 mm and
// binning 2, pixel width 9 gives unbinned 1.854 and image 3.708 (doubled by the binning). At 12 in
// (304.8 mm) the same scale grows by 1000/304.8, giving 6.083. An image scale of 2 gives unbinned
// 1, and then a pixel of 9 × 1/1.854 = 4.854. Unbinned vertical 1.5 gives image 3 and a pixel of
// about 1.5 × 4.854.
TEST_F(BcPixelScale, EachKindOfEditWorksOutTheOthers) {
    struct Case {
        const char* name;
        const char* fl;
        int binIndex;  // of "1", "2", "3", "4"
        const char* units;
        // A pointer to the member box, so the one loop can type into any of the window's fields.
        vb::VbTextBox* frmSetPixelScale::*edited;
        const char* typed;
        // Wanted texts afterwards, "" for "not checked".
        const char* pixelX;
        const char* unbinnedH;
        const char* imageH;
        const char* pixelY;
        const char* unbinnedV;
        const char* imageV;
    };
    const Case cases[] = {
        {"pixel width 9 at 1000 mm, binning 2", "1000", 1, "mm", &frmSetPixelScale::txtPixelSizeX,
         "9", "9", "1.854", "3.708", "", "", ""},
        {"the same at 12 in", "12", 1, "in", &frmSetPixelScale::txtPixelSizeX, "9", "9", "6.083",
         "12.165", "", "", ""},
        {"image scale 2 at 1000 mm, binning 2", "1000", 1, "mm",
         &frmSetPixelScale::txtPlateScaleHoriz, "2", "4.854", "1", "2", "", "", ""},
        {"unbinned vertical 1.5 at 1000 mm, binning 2", "1000", 1, "mm",
         &frmSetPixelScale::txtUnbinnedCCDScaleVert, "1.5", "", "", "", "7.282", "1.5", "3"},
    };
    for (const Case& c : cases) {
        Setup(c.fl, c.binIndex, c.units);
        (Scale().*c.edited)->SetText(c.typed);
        Tick();
        const std::pair<vb::VbTextBox*, const char*> wanted[] = {
            {Scale().txtPixelSizeX, c.pixelX},
            {Scale().txtUnbinnedCCDScaleHoriz, c.unbinnedH},
            {Scale().txtPlateScaleHoriz, c.imageH},
            {Scale().txtPixelSizeY, c.pixelY},
            {Scale().txtUnbinnedCCDScaleVert, c.unbinnedV},
            {Scale().txtPlateScaleVert, c.imageV}};
        for (const auto& [box, want] : wanted) {
            // An empty wanted text has a zero first character, so that box is skipped.
            if (*want) {
                EXPECT_EQ(box->Text(), want) << c.name << ": " << box->objectName().toStdString();
            }
        }
        // Any image scale the window works out must also show in the main window's solve-scale
        // fields.
        if (*c.imageH) {
            EXPECT_EQ(Main().txtSolveScaleH->Text(), c.imageH) << c.name;
        }
        if (*c.imageV) {
            EXPECT_EQ(Main().txtSolveScaleV->Text(), c.imageV) << c.name;
        }
        // Working out the other boxes must not leave the window marked as changed.
        EXPECT_FALSE(Scale().ValueChanged()) << c.name;
        // Back to empty pixel sizes for the next case.
        Scale().txtPixelSizeX->SetText("");
        Scale().txtPixelSizeY->SetText("");
        // Setup expects empty pixel sizes, so the tick takes in the cleared boxes before the next
        // case starts.
        Tick();
    }
}

// A vertical image scale typed equal to the horizontal one (3.708) sets both solve scales and the
// image-link scale to it. The vertical pixel size is then worked back to 9.
TEST_F(BcPixelScale, EqualVerticalScalesGiveTheImageLinkTheSameScale) {
    Setup("1000", 1, "mm");
    Scale().txtPixelSizeX->SetText("9");
    Tick();
    Scale().txtPlateScaleVert->SetText("3.708");
    Tick();
    EXPECT_EQ(Main().txtSolveScaleH->Text(), "3.708");
    EXPECT_EQ(Main().txtSolveScaleV->Text(), "3.708");
    EXPECT_EQ(Main().txtTheSkyImageScale->Text(), "3.708");
    EXPECT_EQ(Scale().txtPixelSizeY->Text(), "9");
}

TEST_F(BcPixelScale, AMissingOrZeroFocalLengthEmptiesThePixelSizesAndFlashes) {
    struct Case {
        const char* name;
        const char* fl;       // set before the pixel size is typed
        const char* flAfter;  // then set to this (nullptr: left)
    };
    for (const Case& c :
         {Case{"pixel size typed with no focal length", "", nullptr},
          Case{"focal length emptied", "1000", ""}, Case{"focal length 0", "1000", "0"}}) {
        Setup(c.fl, 1, "mm");
        Scale().txtPixelSizeX->SetText("9");
        Scale().txtPixelSizeY->SetText("9");
        if (c.flAfter) {
            Tick();
            Scale().txtFL->SetText(c.flAfter);
        }
        bool sawFlash = false;
        QColor flashColour;
        // The window's state and colour are sampled 750 ms on, while the flash the tick starts is
        // still running. AdvanceMs then runs the clock well past the flash, so the later checks
        // see it over and the colour put back.
        vb::Clock::Instance().CallAfter(750, [&] {
            sawFlash = Scale().Flashing();
            flashColour = Scale().txtFL->palette().color(QPalette::Base);
        });
        Tick();
        AdvanceMs(1500);
        EXPECT_TRUE(sawFlash) << c.name;
        EXPECT_EQ(flashColour, vb::ToQColor(255)) << c.name;
        EXPECT_FALSE(Scale().Flashing()) << c.name;
        EXPECT_NE(Scale().txtFL->palette().color(QPalette::Base), vb::ToQColor(255)) << c.name;
        EXPECT_EQ(Scale().txtPixelSizeY->Text(), "") << c.name;  // the box typed last
    }
}

// UpdatePixelScale, called while the flash is running, must return without moving the clock and
// without clearing the box just typed. The outer update still empties the X box when the flash
// ends.
TEST_F(BcPixelScale, NoUpdateNestsInsideTheFlash) {
    Setup("", 1, "mm");
    Scale().txtPixelSizeX->SetText("9");
    int nestedTicks = 0;
    // During the flash: the user types into another box, and ticks keep coming.
    vb::Clock::Instance().CallAfter(700, [&] {
        ASSERT_TRUE(Scale().Flashing());
        Scale().txtPixelSizeY->SetText("5");
        const double before = vb::Clock::Instance().NowMs();
        Scale().UpdatePixelScale();
        EXPECT_EQ(vb::Clock::Instance().NowMs(), before);  // returned at once: no second flash
        EXPECT_EQ(Scale().txtPixelSizeY->Text(), "5");
        ++nestedTicks;
    });
    Tick();
    // The scheduled callback ran exactly once, inside the single tick.
    EXPECT_EQ(nestedTicks, 1);
    EXPECT_EQ(Scale().txtPixelSizeX->Text(), "");
}

// Typed keys are filtered: '4' is refused and the text stays "3", while '2' is taken and saved at
// once. Picking "4" from the list is still taken, and Backspace puts back the last typed value,
// not the previous text.
TEST_F(BcPixelScale, TheBinningBoxTakesOnlyOneTwoAndThreeFromTheKeyboard) {
    QLineEdit* edit = Scale().cmbCamBin->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_4);
    EXPECT_EQ(Scale().cmbCamBin->Text(), "3");
    QTest::keyClick(edit, Qt::Key_2);
    EXPECT_EQ(Scale().cmbCamBin->Text(), "2");
    EXPECT_EQ(GetRegSetting("Solve", "CamBin", "-"), "2");
    Scale().cmbCamBin->SetListIndex(3);  // "4" from the list is accepted
    EXPECT_EQ(Scale().cmbCamBin->Text(), "4");
    EXPECT_EQ(GetRegSetting("Solve", "CamBin", "-"), "4");
    QTest::keyClick(edit, Qt::Key_Backspace);  // brings back the last typed value
    EXPECT_EQ(Scale().cmbCamBin->Text(), "2");

    // The units box takes no typed text at all: typing "in" leaves "mm".
    Scale().cmbUnits->lineEdit()->setFocus();
    QTest::keyClicks(Scale().cmbUnits->lineEdit(), "in");
    EXPECT_EQ(Scale().cmbUnits->Text(), "mm");
}
