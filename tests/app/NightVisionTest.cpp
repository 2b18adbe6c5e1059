// Night vision: the palette it applies and restores, the plot backgrounds and line colours,
// the windows it rebuilds, and the colour set-up of the start-up.

#include <gtest/gtest.h>
#include <QApplication>
#include <QPalette>

#include "app/KestravaServices.h"
#include "app/StartUp.h"
#include "app/frmMain.h"
#include "app/frmPopupMsg.h"
#include "app/modNightVisionWindows.h"
#include "common/ProgramState.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/PictureBox.h"
#include "tests/support/FakeServices.h"

namespace {

// A window above this library that night vision reaches by name; counts its loads.
class PlotWindow : public vb::VbForm {
  public:
    // The form is named as night vision looks it up. The optional picture box carries the plot
    // name that is checked for recolouring.
    explicit PlotWindow(const char* name, const char* box = nullptr) : vb::VbForm(name) {
        if (box) plot = new vb::VbPictureBox(this, box);
    }
    vb::VbPictureBox* plot = nullptr;
    int loads = 0;

  protected:
    // Counts loads, so a window that is rebuilt by unloading and loading shows up as an extra
    // load.
    void Form_Load() override { ++loads; }
};

// Reads a role of the application palette, by default from the active group.
QColor Role(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
    return QApplication::palette().color(group, role);
}

class NightVision : public ::testing::Test {
  protected:
    void SetUp() override {
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        // The palette is captured before any test changes colours. Night vision off must bring
        // back exactly this palette.
        start = QApplication::palette();
        boolNightVision = false;
        // The night table is filled before the system colours are saved, matching the start-up
        // order tested last.
        InitNightColorTable();
        SaveSystemColors();
        Main().Load();
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        // Puts the system colours back for later tests, since this test changes them through
        // SetSysColors.
        win::ResetSysColors();
    }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    static std::vector<int32_t> MainPlotBackgrounds() {
        return {Main().Picture1->BackColor(), Main().picStarOnChip->BackColor(),
                Main().picHFRIntegralPlot->BackColor()};
    }
    QPalette start;
    kvtest::FakeServices services;
};

}  // namespace

TEST_F(NightVision, OnThenOffRestoresTheColoursOfTheStartEvenAfterAChangeBetween) {
    // The user gives the buttons another colour after the start.
    const int32_t face = win::COLOR_BTNFACE, green = vb::RGB(0, 160, 0);
    // Changes one system colour, the button face. The palette follows it, as the assert shows.
    win::SetSysColors(1, &face, &green);
    ASSERT_EQ(Role(QPalette::Button), QColor(0, 160, 0));

    // One day colour: the plots start in the colour that night vision off gives them.
    EXPECT_EQ(MainPlotBackgrounds(), std::vector<int32_t>(3, vb::RGB(224, 224, 224)));

    boolNightVision = true;
    NightVisionOn();
    EXPECT_EQ(Role(QPalette::Window), QColor(192, 0, 0));  // button face: the windows
    EXPECT_EQ(Role(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(Role(QPalette::Text), QColor(0, 0, 0));
    EXPECT_EQ(Role(QPalette::ButtonText), QColor(0, 0, 0));
    EXPECT_EQ(Role(QPalette::Highlight), QColor(128, 0, 0));
    for (int i = 0; i < win::kSysColorCount; ++i)
        EXPECT_EQ(win::GetSysColor(i), NightColorTable()[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(MainPlotBackgrounds(), std::vector<int32_t>(3, vb::RGB(0, 0, 0)));

    boolNightVision = false;
    NightVisionOff();
    // Compared with the palette captured in SetUp, so the green button face set after the start is
    // not what off restores.
    EXPECT_EQ(QApplication::palette(), start);
    for (int i = 0; i < win::kSysColorCount; ++i)
        EXPECT_EQ(win::GetSysColor(i), SavedSystemColors()[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(MainPlotBackgrounds(), std::vector<int32_t>(3, vb::RGB(224, 224, 224)));
}

TEST_F(NightVision, TheNightPaletteIsRedAndBlackButForTheTwoCaptions) {
    for (int i = 0; i < win::kSysColorCount; ++i) {
        const int32_t c = NightColorTable()[static_cast<size_t>(i)];
        // A VB RGB value holds red in the low byte, green in bits 8 to 15 and blue in bits 16 to
        // 23. Night colours must have zero in both upper parts.
        const int green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
        if (i == 2)
            EXPECT_EQ(c, vb::RGB(128, 128, 255));
        else if (i == 3)
            EXPECT_EQ(c, vb::RGB(192, 192, 192));
        else
            EXPECT_TRUE(green == 0 && blue == 0) << "colour " << i;
    }
    // Index 28 of the system colour index table maps to itself.
    EXPECT_EQ(SystemColorIndices()[28], 28);
}

TEST_F(NightVision, EveryPlotLineIsRedAtNight) {
    struct Case {
        int16_t kind;
        int32_t day, night;
    };
    for (const Case& c : std::vector<Case>{{1, vb::vbBlack, vb::vbRed},
                                           {2, vb::vbBlue, vb::vbRed},
                                           {3, vb::vbRed, vb::vbRed},
                                           {4, 12345, 12345},
                                           {0, 12345, 12345}}) {
        for (const bool night : {false, true}) {
            boolNightVision = night;
            // Preset to a value no kind maps to. Kinds 0 and 4 leave it unchanged, which shows
            // they are not written.
            int32_t colour = 12345;
            GetPlotColor(c.kind, colour);
            EXPECT_EQ(colour, night ? c.night : c.day) << c.kind << " night " << night;
        }
    }
}

TEST_F(NightVision, OpenWindowsAreRebuiltAndClosedOnesStayClosed) {
    PlotWindow vcurve("frmVCurve", "picVCurve");
    PlotWindow profile("frmProfile");
    PlotWindow focusPlot("frmFocusPlot", "Pic1");
    PlotWindow histogram("frmFocusHistogram");

    // Only the main window is loaded: nothing else is touched.
    NightVisionOn();
    NightVisionOff();
    for (const PlotWindow* w : {&vcurve, &profile, &focusPlot, &histogram})
        EXPECT_EQ(w->loads, 0) << w->Name().toStdString();

    vcurve.Show();
    profile.Show();
    focusPlot.Show();
    histogram.Show();
    QString message = "Focusing Completed";
    boolPopupMsgEnable = true;
    // The popup is open with its message when night vision switches, so it must come back showing
    // the same text.
    ShowPopupMessage(message, 60);
    NightVisionOn();
    EXPECT_EQ(vcurve.plot->BackColor(), vb::RGB(0, 0, 0));
    EXPECT_EQ(vcurve.loads, 1);  // its plot recoloured, not rebuilt
    // Profile, focus plot and histogram were shown once and then rebuilt, making 2 loads. The
    // V-curve keeps 1.
    EXPECT_EQ(profile.loads, 2);
    EXPECT_EQ(focusPlot.loads, 2);
    EXPECT_EQ(focusPlot.plot->BackColor(), vb::vbWindowText);
    EXPECT_EQ(histogram.loads, 2);
    EXPECT_TRUE(profile.isVisible() && focusPlot.isVisible() && histogram.isVisible());
    EXPECT_EQ(vb::Form<frmPopupMsg>().txtMsg->Text(), message);  // back with its message

    NightVisionOff();
    EXPECT_EQ(vcurve.plot->BackColor(), vb::RGB(224, 224, 224));
    EXPECT_EQ(profile.loads, 3);
    EXPECT_EQ(vb::Form<frmPopupMsg>().txtMsg->Text(), message);
}

TEST_F(NightVision, TheStartUpFillsTheNightTableBeforeItSavesTheColours) {
    win::ResetSysColors();
    // Empties the night state, so that the start-up itself must fill the night table.
    ResetNightVision();
    KestravaServices kestrava;
    InstallServices(&kestrava);
    ascom::RegisterProfile();
    ascom::RegisterChooser();
    boolNightVision = true;
    ASSERT_TRUE(LoadSettingsFoldersAndLog("1.0.0"));
    // The start-up clears the night vision flag, even though it was set before the call.
    EXPECT_FALSE(boolNightVision);
    for (int i = 0; i < win::kSysColorCount; ++i)
        EXPECT_EQ(SavedSystemColors()[static_cast<size_t>(i)], win::GetSysColor(i)) << i;
    EXPECT_EQ(NightColorTable()[15], vb::RGB(192, 0, 0));
    // Switching on paints the windows red, not black.
    NightVisionOn();
    EXPECT_EQ(Role(QPalette::Window), QColor(192, 0, 0));
    NightVisionOff();
    EXPECT_EQ(QApplication::palette(), start);
    // Removes the real services and resets the unload mode so that later tests do not see them.
    InstallServices(nullptr);
    lngMainUnloadMode = 0;
}
