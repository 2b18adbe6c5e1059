// The target-star procedures and the entry check: the search's cropped and brightest-pixel
// retries on synthetic frames, a binning-2 sub-frame whose centre lands on the star, the
// dim-star step's log line, and the entry check's first failing message.

#include "common/modLog.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "focus/modFocusEntry.h"
#include "focus/modTargetStar.h"
#include "platform/sim/core/SkyProjection.h"
#include "tests/focus/FocusFixture.h"
#include "tests/focus/FocusRunWorld.h"
#include "tests/support/SyntheticStars.h"

namespace focustest {
namespace {

const QString kBr = "\r\n";

class TargetStarTest : public FocusWindowTest {
  protected:
    void TearDown() override {
        ResetFocuserLink();
        ResetCameraLink();
        ResetTargetStarMembers();
        boolSimulationMode = false;
        sim::ResetObservatory();
        FocusWindowTest::TearDown();
    }
    // A frame as the camera link hands it on: indices from 2.
    static starmeasure::StarImage Frame(const std::vector<kvtest::SyntheticStar>& stars) {
        kvtest::SyntheticFrame f;
        f.lb1 = f.lb2 = 2;
        f.width = f.height = 200;
        f.sky = 500;
        f.readNoise = 5;
        return kvtest::RenderFrame(f, stars);
    }
};

TEST_F(TargetStarTest, SearchRetriesOnSyntheticFrames) {
    float hfr = 0, size = 0, mx = 0, my = 0;
    int32_t flux = 0;
    // A bright star cut by the right edge and a fainter one inside: the cropped search
    // measures the inner one.
    kvtest::SyntheticStar edge, inner;
    edge.x = 199, edge.y = 80, edge.hfd = 5, edge.flux = 4e5;
    inner.x = 90, inner.y = 110, inner.hfd = 5, inner.flux = 1e5;
    ASSERT_TRUE(MeasureSearchImage(Frame({edge, inner}), 1, hfr, size, flux, mx, my));
    EXPECT_TRUE(services.log.contains("Try star search again with cropped border"));
    EXPECT_NEAR(mx, 90, 1.0);
    EXPECT_NEAR(my, 110, 1.0);
    EXPECT_NEAR(2 * hfr, 5, 1.0);

    // A frame with no star at all: the brightest-pixel search finds nothing either.
    services.log.clear();
    EXPECT_FALSE(MeasureSearchImage(Frame({}), 1, hfr, size, flux, mx, my));
    EXPECT_TRUE(boolStarMeasureError);
    EXPECT_TRUE(services.log.contains("Attempting brightest pixel method"));
}

TEST_F(TargetStarTest, BinningTwoSubFrameCentreLandsOnTheStar) {
    // The simulated observatory in focus on an isolated star at the chip's centre.
    focusworld::VCurve curve;
    focusworld::WorldSetup worldSetup;
    worldSetup.seeingJitter = 0;
    sim::RegisterComponents();
    sim::ResetObservatory(focusworld::MakeWorld(worldSetup, curve));
    double exposure = focusworld::PointAtAnIsolatedStar();
    sim::World::Instance().SetFocuserPosition(worldSetup.bestFocus + 200);
    focusworld::ConnectSimulatedDevices();
    focusworld::FillMainWindow(Main(), curve, {});
    Main().cmbTgtStarBin->SetText("2");
    services.settings["MinimumCameraBin"] = "2";
    // Where the star is: a full frame at binning 1 (positions of date put it off the axis).
    Main().cmbTgtStarBin->SetText("1");
    float cx = 0, cy = 0, size = 0, hfr = 0;
    int16_t bin = 1, width = 0;
    int32_t flux = 0;
    getTargetStar(exposure, 0, false, hfr, size, flux, bin, width, cx, cy);
    ASSERT_FALSE(boolStarMeasureError);

    // At binning 2 the run's idea of the star is a few pixels off; the binned sub-frame
    // finds it where binning 1 did.
    Main().cmbTgtStarBin->SetText("2");
    float x = cx + 9, y = cy - 7;
    bin = 2;
    getTargetStarSubFrameImage(exposure, size, bin, false, hfr, flux, x, y);
    ASSERT_FALSE(boolStarMeasureError);
    EXPECT_EQ(bin, 2);
    EXPECT_NEAR(x, cx, 1.5);
    EXPECT_NEAR(y, cy, 1.5);
}

TEST_F(TargetStarTest, AStarOfTheLastSizeIsMeasuredOnTheFirstExposure) {
    // The simulated observatory on an isolated star, outside focus by as much as gives each
    // half-flux diameter; the sub-frame is sized from the last measurement, as the focus run
    // sizes it from one step to the next. The search at binning 2 (a new System's target-star
    // binning) hands a small star on to the minimum binning: its first sub-frame there once
    // spanned one star size and 20 pixels, and was retaken wider.
    struct Case {
        const char* bin;  // the search's binning
        double light;     // fraction of the exposure that gives 200000 electrons
        std::vector<double> hfds;
    } cases[] = {
        {"1", 1, {3.5, 6.0, 12.0, 18.0, 22.0}},
        {"2", 1, {3.5, 6.0, 12.0}},
        {"2", 0.2, {3.5, 5.0}},  // as faint as the Simulator System's first star
    };
    focusworld::VCurve curve;
    focusworld::WorldSetup worldSetup;
    sim::RegisterComponents();
    sim::ResetObservatory(focusworld::MakeWorld(worldSetup, curve));
    const double fullExposure = focusworld::PointAtAnIsolatedStar();
    focusworld::ConnectSimulatedDevices();
    focusworld::FillMainWindow(Main(), curve, {});
    for (const Case& c : cases) {
        Main().cmbTgtStarBin->SetText(c.bin);
        double exposure = c.light * fullExposure;
        for (double hfd : c.hfds) {
            SCOPED_TRACE(std::string("binning ") + c.bin + ", light " + std::to_string(c.light) +
                         ", HFD " + std::to_string(hfd));
            const double out =
                std::sqrt(hfd * hfd - curve.hfd0Px * curve.hfd0Px) / curve.rightSlope;
            sim::World::Instance().SetFocuserPosition(worldSetup.bestFocus + out);
            float x = 0, y = 0, size = 0, hfr = 0;
            int16_t bin = 1, width = 0;
            int32_t flux = 0;
            getTargetStar(exposure, 0, false, hfr, size, flux, bin, width, x, y);
            ASSERT_FALSE(boolStarMeasureError);
            services.log.clear();
            for (int i = 0; i < 8; ++i) {
                getTargetStarSubFrameImage(exposure, size, bin, false, hfr, flux, x, y);
                ASSERT_FALSE(boolStarMeasureError) << i;
                EXPECT_EQ(bin, 1);
                EXPECT_NEAR(2 * hfr, hfd, 0.25 * hfd) << i;
            }
            EXPECT_TRUE(services.log.filter("Increasing").isEmpty())
                << services.log.join(" | ").toStdString();
        }
    }
}

TEST_F(TargetStarTest, DimStarStepLogsItsCap) {
    double current = 24, interval = 0;
    GetExtendedTime(current, 2, 32, interval);
    EXPECT_EQ(current, 32);
    EXPECT_EQ(interval, 32);
    EXPECT_EQ(services.log, QStringList{"Exposure set to dim star max setting = 32"});
    services.log.clear();
    current = 3;
    GetExtendedTime(current, 2, 32, interval);
    EXPECT_EQ(interval, 6);
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(TargetStarTest, EntryCheckNamesTheFirstMissingEntry) {
    boolLogPathOK = true;
    focusworld::VCurve curve{-0.05, 0.05, 10, 5, 3};
    struct Case {
        const char* name;
        std::function<void(frmMain&)> change;
        QString message;
    };
    const Case cases[] = {
        {"all there", [](frmMain&) {}, ""},
        {"system", [](frmMain& m) { m.txtSystemName->SetText(""); }, "Select or enter a System"},
        {"exposure", [](frmMain& m) { m.txtExposure->SetText(""); }, "Enter Exposure time"},
        {"frame width", [](frmMain& m) { m.txtSubFrameWidth->SetText(""); }, "Enter Frame Width"},
        {"start position",
         [](frmMain& m) {
             m.optStart[1]->SetValue(true);
             m.txtInitFocusPosition->SetText("");
         },
         "Enter Focus" + kBr + "Start Position"},
        {"start HFD",
         [](frmMain& m) {
             m.optStart[2]->SetValue(true);
             m.txtInitialFocusHFD->SetText("");
         },
         "Enter Focus" + kBr + "Start HFD"},
        {"start HFD below near focus",
         [](frmMain& m) {
             m.optStart[2]->SetValue(true);
             m.txtInitialFocusHFD->SetText("11");
         },
         "Near Focus HFD >" + kBr + "Start Focus HFD  "},
        {"samples and near focus both empty: samples first",
         [](frmMain& m) {
             m.txtBestFocusSamplesLimit->SetText("");
             m.txtNearFocusHFD->SetText("");
         },
         "Enter number of" + kBr + "near focus Exposures"},
        {"near focus", [](frmMain& m) { m.txtNearFocusHFD->SetText(""); },
         "Enter near" + kBr + "focus HFD"},
        // Every entry there, and a prerequisite missing: the log says which.
        {"no V-curve figures", [](frmMain& m) { m.txtRightSlope->SetText(""); },
         "log:no V-curve figures"},
        {"no focuser",
         [](frmMain&) {
             boolSimulationMode = false;
             boolFocuserConnected = false;
         },
         "log:Focuser Not Connected"},
    };
    const bool focuserConnected = boolFocuserConnected;
    for (const Case& c : cases) {
        focusworld::RunSetup run;
        run.startPosition = "6000";
        focusworld::FillMainWindow(Main(), curve, run);
        boolSimulationMode = true;  // the prerequisites then ask no focuser
        services.popups.clear();
        services.log.clear();
        c.change(Main());
        bool ok = false;
        CheckfrmMainEntries(ok);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ok) << c.name;
            EXPECT_FALSE(boolOperationFailed) << c.name;
        } else if (c.message.startsWith("log:")) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_FALSE(boolOperationFailed) << c.name;  // every entry was there
            // The log tells why: a client's error points to it.
            ASSERT_FALSE(services.log.isEmpty()) << c.name;
            EXPECT_TRUE(services.log.last().contains(c.message.mid(4)))
                << c.name << ": " << services.log.last().toStdString();
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_TRUE(boolOperationFailed) << c.name;
            EXPECT_EQ(strErrorMessage, c.message) << c.name;
            EXPECT_EQ(services.popups.last(), c.message) << c.name;
            EXPECT_EQ(services.log.last(), c.message) << c.name;
        }
    }
    boolFocuserConnected = focuserConnected;
}

TEST_F(TargetStarTest, EntryCheckRecommendsFiveSamplesAndFillsGaps) {
    boolLogPathOK = true;
    focusworld::VCurve curve{-0.05, 0.05, 10, 5, 3};
    focusworld::FillMainWindow(Main(), curve, {});
    boolSimulationMode = true;
    Main().txtBestFocusSamplesLimit->SetText("4");
    Main().txtMsgDisplayTime->SetText("");
    bool ok = false;
    CheckfrmMainEntries(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(services.log, QStringList{"Recommended min number of Near Focus Exposures is 5"});
    EXPECT_EQ(services.popups.first(),
              "Recommended Min number" + kBr + "of Near Focus" + kBr + "Exposures is 5");
    EXPECT_EQ(Main().txtMsgDisplayTime->Text(), "0");
}

}  // namespace
}  // namespace focustest
