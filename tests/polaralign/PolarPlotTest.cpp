// The polar-error plots: the plot window's target, marker, boxes and log lines at northern
// and southern sites, the format of error values, the main window's error plot of the
// plates, and the plot window's place.

#include <array>
#include <cmath>
#include <optional>

#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/core/PolarMath.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPolarPlot.h"
#include "tests/polaralign/BrindlecourtFixture.h"

using namespace brindlecourt;

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

constexpr int32_t kRed = 255, kGreen = 32768;

class BcPolarPlot : public bctest::BrindlecourtTest {
  protected:
    void SetUp() override {
        BrindlecourtTest::SetUp();
        SetLatitude("45");
    }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    static frmPolarPlot& Plot() { return vb::Form<frmPolarPlot>(); }
    // The site the plot reads when no telescope is connected.
    static void SetLatitude(const QString& degrees) { SaveMainSetting("SiteLatitude", degrees); }

    static std::vector<vb::DrawOp> Ops(const vb::VbPictureBox& pic, vb::DrawOp::Kind kind) {
        std::vector<vb::DrawOp> out;
        for (const vb::DrawOp& op : pic.DisplayList())
            if (op.kind == kind) out.push_back(op);
        return out;
    }
    static std::optional<vb::DrawOp> Printed(const vb::VbPictureBox& pic, const QString& text) {
        for (const vb::DrawOp& op : Ops(pic, vb::DrawOp::Print))
            if (op.text == text) return op;
        return std::nullopt;
    }
    // The rings are black circles about the origin; the marker is the one circle in colour.
    static std::vector<vb::DrawOp> Rings() {
        std::vector<vb::DrawOp> rings;
        for (const vb::DrawOp& op : Ops(*Plot().picPolarPlot, vb::DrawOp::Circle))
            if (op.color == 0) rings.push_back(op);
        return rings;
    }
    static vb::DrawOp Marker() {
        for (const vb::DrawOp& op : Ops(*Plot().picPolarPlot, vb::DrawOp::Circle))
            if (op.color != 0) return op;
        ADD_FAILURE() << "no marker drawn";
        return {};
    }
};

TEST(ErrorUnitsFormat, KeepsTheSignAndShowsFourPlacesBelowOne) {
    const struct {
        double arcmin;
        const char* text;
    } cases[] = {{0.25, "0.2500"}, {1, "1.00"},         {-3.456, "-3.46"}, {-0.5, "-0.5000"},
                 {12.5, "12.50"},  {0.99999, "1.0000"}, {-1, "-1.00"}};
    for (const auto& c : cases) {
        QString text, unit;
        ErrorUnits(c.arcmin, text, unit);
        EXPECT_EQ(text, c.text) << c.arcmin;
        EXPECT_EQ(unit, "arc-min") << c.arcmin;
    }
}

TEST_F(BcPolarPlot, TheScaleFollowsTheMagnitude) {
    const struct {
        double degrees;
        int rings;
        const char* outerValue;
        double markerRing;  // the marker's distance from the centre, in rings
    } cases[] = {
        {0, 1, "1", 0},        // one ring of 1 arc-minute
        {0.1, 7, "7", 6},      // 6 arc-minutes on rings of 1
        {0.25, 2, "20", 1.5},  // 15 arc-minutes on rings of 10
        {0.5, 4, "40", 3},     // 30 arc-minutes on rings of 10
        {2, 2, "200", 1.2},    // 120 arc-minutes on rings of 100
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        Main().PlotPolar(c.degrees, 90);
        const vb::VbPictureBox& pic = *Plot().picPolarPlot;
        EXPECT_TRUE(Plot().isVisible());
        EXPECT_DOUBLE_EQ(pic.ScaleLeft(), -c.rings);
        EXPECT_DOUBLE_EQ(pic.ScaleTop(), c.rings);
        EXPECT_DOUBLE_EQ(pic.ScaleWidth(), 2 * c.rings);
        EXPECT_DOUBLE_EQ(pic.ScaleHeight(), -2 * c.rings);
        const auto rings = Rings();
        ASSERT_EQ(rings.size(), static_cast<size_t>(c.rings));
        for (size_t i = 0; i < rings.size(); ++i) {
            EXPECT_EQ(rings[i].x1, 0);
            EXPECT_EQ(rings[i].y1, 0);
            EXPECT_NEAR(rings[i].radius, 0.8 * (i + 1), 1e-12);
        }
        const auto outer = Printed(pic, c.outerValue);
        ASSERT_TRUE(outer) << "scale text " << c.outerValue;
        EXPECT_NEAR(outer->x1, 0.78 * c.rings, 1e-12);
        EXPECT_NEAR(outer->y1, -0.7 * c.rings, 1e-12);
        EXPECT_TRUE(Printed(pic, "arc-min"));
        const vb::DrawOp marker = Marker();
        EXPECT_NEAR(std::hypot(marker.x1, marker.y1) / 0.8, c.markerRing, 1e-9);
        EXPECT_NEAR(marker.radius, 0.05 * c.rings, 1e-12);
    }
}

TEST_F(BcPolarPlot, TheAngleRunsFromUpTowardsEast) {
    const struct {
        double angle;
        double x, y;  // the marker, in rings of 10 arc-minutes (0.5 degrees is 3 of them)
        const char* eastWest;
        const char* upDown;
    } cases[] = {
        {0, 0, 2.4, "0.00", "30.00"},
        {90, 2.4, 0, "30.00", "0.00"},
        {180, 0, -2.4, "0.00", "-30.00"},
        {270, -2.4, 0, "-30.00", "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Main().PlotPolar(0.5, c.angle);
        const vb::DrawOp marker = Marker();
        EXPECT_NEAR(marker.x1, c.x, 1e-9);
        EXPECT_NEAR(marker.y1, c.y, 1e-9);
        EXPECT_EQ(Plot().txtPositionEastWest->Text(), c.eastWest);
        EXPECT_EQ(Plot().txtPositionUpDown->Text(), c.upDown);
        EXPECT_EQ(Plot().txtErrorMagnitude->Text(), "30.00");
        EXPECT_EQ(Plot().txtErrorAngle->Text(), QString::number(c.angle, 'f', 2));
    }
    // Facing the north pole, E is drawn on the right.
    const vb::VbPictureBox& pic = *Plot().picPolarPlot;
    EXPECT_GT(Printed(pic, "E")->x1, 0);
    EXPECT_LT(Printed(pic, "W")->x1, 0);
    EXPECT_GT(Printed(pic, "Up")->y1, 0);
    EXPECT_LT(Printed(pic, "Down")->y1, 0);
}

TEST_F(BcPolarPlot, ElevationAndAzimuthErrorsAtANorthernSite) {
    // At latitude 45 an axis 0.5 degrees east of the pole is 0.5 / cos 45 degrees round in
    // azimuth and a little lower than the pole.
    Main().PlotPolar(0.5, 90);
    EXPECT_EQ(Plot().txtAzimuthError->Text(), "42.43");
    EXPECT_EQ(Plot().txtAltitudeError->Text(), "-0.1309");
    EXPECT_EQ(Plot().lblElevation_Error->Caption(), " Up from pole");
    EXPECT_EQ(Plot().lblAzimuth_Error->Caption(), " Right of pole");
    for (vb::VbLabel* unit : {Plot().lblDec_Unit, Plot().lblElevation_Unit, Plot().lblAzimuth_Unit})
        EXPECT_EQ(unit->Caption(), "arc-min");
    EXPECT_EQ(Plot().lblRA_Unit->Caption(), "degrees");
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains("Elevation error: -0.1309 arc-min")) << log.join(" | ").toStdString();
    EXPECT_TRUE(log.contains("Azimuth error: 42.43 arc-min")) << log.join(" | ").toStdString();

    // Every direction agrees with the axis taken as a sky position at hour angle angle / 15
    // and declination 90 - magnitude, seen from the site.
    for (double angle : {0.0, 30.0, 135.0, 180.0, 225.0, 300.0}) {
        SCOPED_TRACE(angle);
        Main().PlotPolar(0.5, angle);
        const AltAz axis = EquatorialToAltAz(angle / 15, 89.5, 45);
        QString elevation, azimuth, unit;
        ErrorUnits((axis.Alt - 45) * 60, elevation, unit);
        ErrorUnits((180 - axis.Az) * 60, azimuth, unit);
        EXPECT_EQ(Plot().txtAltitudeError->Text(), elevation);
        EXPECT_EQ(Plot().txtAzimuthError->Text(), azimuth);
    }
}

TEST_F(BcPolarPlot, ASouthernSiteIsSeenFacingTheSouthPole) {
    SetLatitude("-33");
    // The axis's north end below the north pole (angle 180) puts its south end above the
    // south pole, on the meridian.
    Main().PlotPolar(0.5, 180);
    EXPECT_NEAR(Marker().x1, 0, 1e-9);
    EXPECT_NEAR(Marker().y1, 2.4, 1e-9);
    EXPECT_EQ(Plot().txtPositionUpDown->Text(), "30.00");
    EXPECT_GT(Plot().txtAltitudeError->Text().toDouble(), 29.9);
    EXPECT_EQ(Plot().txtAzimuthError->Text(), "0.0000");
    EXPECT_TRUE(
        LogMessages().contains("Elevation error: " + Plot().txtAltitudeError->Text() + " arc-min"));

    // Facing the south pole E lies on the left: an axis whose north end lies east of the
    // north pole has its south end west of the south pole, on the right.
    const vb::VbPictureBox& pic = *Plot().picPolarPlot;
    EXPECT_LT(Printed(pic, "E")->x1, 0);
    EXPECT_GT(Printed(pic, "W")->x1, 0);
    Main().PlotPolar(0.5, 90);
    EXPECT_NEAR(Marker().x1, 2.4, 1e-9);
    EXPECT_NEAR(Marker().y1, 0, 1e-9);
    EXPECT_EQ(Plot().txtPositionEastWest->Text(), "-30.00");  // degrees east of the pole
    const double azimuth = Plot().txtAzimuthError->Text().toDouble();
    EXPECT_NEAR(azimuth, 30 / std::cos(33 * kPi / 180), 0.01);  // to the right
}

TEST_F(BcPolarPlot, WithoutASiteLatitudeThePlotHasNoCorrections) {
    SaveMainSetting("SiteLatitude", "");
    Main().PlotPolar(0.5, 90);
    EXPECT_EQ(Plot().txtErrorMagnitude->Text(), "30.00");
    EXPECT_EQ(Plot().txtAltitudeError->Text(), "");
    EXPECT_EQ(Plot().txtAzimuthError->Text(), "");
    EXPECT_TRUE(LogMessages().contains("Please set site latitude"));
    EXPECT_FALSE(LogMessages().join("\n").contains("Azimuth error"));
}

TEST_F(BcPolarPlot, TheNightColoursMarkInGreen) {
    const struct {
        const char* setting;
        int32_t color;
    } cases[] = {{nullptr, kRed}, {"0", kRed}, {"1", kGreen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "absent");
        if (c.setting) SaveRegSetting(keys::GreenColors, c.setting);
        Main().PlotPolar(0.25, 45);
        EXPECT_EQ(Marker().color, c.color);
        for (vb::VbLabel* unit : {Plot().lblDec_Unit, Plot().lblRA_Unit, Plot().lblElevation_Unit,
                                  Plot().lblAzimuth_Unit})
            EXPECT_EQ(unit->ForeColor(), c.color) << unit->objectName().toStdString();
    }
}

TEST_F(BcPolarPlot, TheOlderPlotsWorkInDegrees) {
    double magnitude = 0.5, angle = 90;
    Main().PlotPolar_org1(magnitude, angle);
    const vb::VbPictureBox& pic = *Plot().picPolarPlot;
    EXPECT_EQ(Rings().size(), 1u);
    EXPECT_TRUE(Printed(pic, "degree"));
    EXPECT_EQ(Marker().color, kGreen);
    EXPECT_NEAR(Marker().x1, 0.4, 1e-9);
    // The degree values go through ErrorUnits and so carry its unit.
    EXPECT_EQ(Plot().txtErrorMagnitude->Text(), "0.5000");
    EXPECT_EQ(Plot().lblDec_Unit->Caption(), "arc-min");
    EXPECT_EQ(Plot().txtAzimuthError->Text(), "0.7071");

    magnitude = 2.5;
    Main().PlotPolar_OrgLW(magnitude, angle);
    EXPECT_EQ(Rings().size(), 3u);
    EXPECT_TRUE(Printed(pic, "degrees"));
    EXPECT_EQ(Plot().txtErrorMagnitude->Text(), "2.5000");
    EXPECT_FALSE(LogMessages().join("\n").contains("error:"));
}

TEST_F(BcPolarPlot, TheButtonShowsTheWindowAndItsPlaceIsKept) {
    Main().Show();
    Main().cmdPolarPlot->SetValue(true);
    ASSERT_TRUE(Plot().isVisible());
    EXPECT_EQ(Plot().Caption(), "Polar Plot");
    EXPECT_EQ(Plot().lblElevation_Unit->Caption(), "degrees ");
    EXPECT_FALSE(Plot().Timer1->Enabled());
    EXPECT_EQ(GetMainSetting("PolarPlotTop", "x"), "0");  // the empty value was given its default

    Plot().Move(1500, 900);
    Plot().Unload();
    EXPECT_EQ(GetMainSetting("PolarPlotTop", "x"),
              QString::number(vb::RoundHalfEven(Plot().Top())));
    EXPECT_EQ(GetMainSetting("PolarPlotLeft", "x"),
              QString::number(vb::RoundHalfEven(Plot().Left())));

    // A minimised window stores no place.
    Plot().Show();
    SaveMainSetting("PolarPlotTop", "77");
    Plot().showMinimized();
    Plot().Unload();
    EXPECT_EQ(GetMainSetting("PolarPlotTop", "x"), "77");

    // A new load starts from the design: captions and an empty plot.
    Main().PlotPolar(0.5, 90);
    Plot().Unload();
    Plot().Load();
    EXPECT_EQ(Plot().lblDec_Unit->Caption(), "degrees");
    EXPECT_EQ(Plot().txtErrorMagnitude->Text(), "");
    EXPECT_TRUE(Ops(*Plot().picPolarPlot, vb::DrawOp::Circle).empty());
}

TEST_F(BcPolarPlot, WithNoStoredPlaceThePlotOpensBesideTheMainWindow) {
    if (Plot().IsLoaded()) Plot().Unload();
    SaveMainSetting("PolarPlotTop", "");
    SaveMainSetting("PolarPlotLeft", "");
    Main().Show();
    Main().Move(600, 900);
    Main().cmdPolarPlot->SetValue(true);
    ASSERT_TRUE(Plot().isVisible());
    // The run's buttons stay in view (the test screen is too narrow for the window beside
    // the main window: it stands at the screen's right edge).
    const QRect plot = Plot().frameGeometry();
    const std::array<QWidget*, 4> buttons{Main().cmdRun, Main().cmdStop, Main().cmdNext,
                                          Main().cmdSkip};
    for (QWidget* button : buttons) {
        const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_FALSE(r.intersects(plot)) << button->objectName().toStdString();
    }
    EXPECT_NEAR(Plot().Top(), Main().Top(), 15);
    // A stored place is used as it is.
    Plot().Unload();
    SaveMainSetting("PolarPlotTop", "1500");
    SaveMainSetting("PolarPlotLeft", "1200");
    Main().cmdPolarPlot->SetValue(true);
    EXPECT_NEAR(Plot().Top(), 1500, 15);
    EXPECT_NEAR(Plot().Left(), 1200, 15);
}

TEST_F(BcPolarPlot, TheErrorPlotSpansThePlates) {
    const std::array<double, 3> ra{1, 2, 3}, dec{0.1, 0.3, 0.2};
    Main().PlotError(ra, dec);
    EXPECT_EQ(Main().txtRARange->Text(), "30.0000");
    EXPECT_EQ(Main().txtDecError->Text(), "0.2000");
    const vb::VbPictureBox& pic = *Main().picErrorPlot;
    EXPECT_NEAR(pic.ScaleLeft(), 0.9, 1e-12);
    EXPECT_NEAR(pic.ScaleLeft() + pic.ScaleWidth(), 3.1, 1e-12);
    EXPECT_NEAR(pic.ScaleTop(), 0.31, 1e-12);
    EXPECT_NEAR(pic.ScaleTop() + pic.ScaleHeight(), 0.09, 1e-12);
    const auto lines = Ops(pic, vb::DrawOp::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].y1, 0.2, 1e-12);
    EXPECT_NEAR(lines[0].y2, 0.2, 1e-12);
    EXPECT_NEAR(lines[0].x1, 0.9, 1e-12);
    EXPECT_NEAR(lines[0].x2, 3.1, 1e-12);
    const auto points = Ops(pic, vb::DrawOp::Circle);
    ASSERT_EQ(points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(points[i].x1, ra[i], 1e-6);
        EXPECT_NEAR(points[i].y1, dec[i], 1e-6);
        EXPECT_NEAR(points[i].radius, 0.05, 1e-12);
        EXPECT_TRUE(points[i].filled);
        EXPECT_EQ(points[i].fillColor, 0);
    }
}

TEST_F(BcPolarPlot, PlatesAcrossZeroHoursAreDrawnTogether) {
    // 23.5, 0.2 and 1.0 h lie 1.5 h apart across 0 h, not 23.3 h apart.
    const std::array<double, 3> ra{23.5, 0.2, 1.0}, dec{0.1, 0.3, 0.2};
    Main().PlotError(ra, dec);
    EXPECT_EQ(Main().txtRARange->Text(), "22.5000");
    const vb::VbPictureBox& pic = *Main().picErrorPlot;
    EXPECT_NEAR(pic.ScaleLeft(), 23.5 - 0.075, 1e-9);
    EXPECT_NEAR(pic.ScaleLeft() + pic.ScaleWidth(), 25.0 + 0.075, 1e-9);
    const auto points = Ops(pic, vb::DrawOp::Circle);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[1].x1, 24.2, 1e-5);
    EXPECT_NEAR(points[2].x1, 25.0, 1e-5);
    for (const auto& p : points) EXPECT_NEAR(p.radius, 1.5 / 40, 1e-12);

    // The first plate decides the side: from 0.2 h the others lie before and after it.
    const std::array<double, 3> fromMorning{0.2, 23.5, 1.0};
    Main().PlotError(fromMorning, dec);
    EXPECT_EQ(Main().txtRARange->Text(), "22.5000");
    EXPECT_NEAR(pic.ScaleLeft(), -0.5 - 0.075, 1e-9);
}

TEST_F(BcPolarPlot, AnErrorPlotWithoutSpreadInOneDirection) {
    // No Dec spread: both boxes, no plot.
    const std::array<double, 3> ra{1, 2, 3}, flat{0.2, 0.2, 0.2};
    Main().PlotError(ra, flat);
    EXPECT_EQ(Main().txtRARange->Text(), "30.0000");
    EXPECT_EQ(Main().txtDecError->Text(), "0.0000");
    const auto& ops = Main().picErrorPlot->DisplayList();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, vb::DrawOp::Clear);

    // Plates at one RA: a small fixed width around it instead of none.
    const std::array<double, 3> oneRa{5, 5, 5}, dec{0.1, 0.3, 0.2};
    Main().PlotError(oneRa, dec);
    EXPECT_EQ(Main().txtRARange->Text(), "0.0000");
    const vb::VbPictureBox& pic = *Main().picErrorPlot;
    EXPECT_GT(pic.ScaleWidth(), 0);
    EXPECT_LT(pic.ScaleLeft(), 5);
    EXPECT_GT(pic.ScaleLeft() + pic.ScaleWidth(), 5);
    EXPECT_GT(Ops(pic, vb::DrawOp::Circle)[0].radius, 0);
}

}  // namespace
