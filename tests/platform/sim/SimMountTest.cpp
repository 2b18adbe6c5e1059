// The mount's polar-axis error and the sky of date, checked against ERFA calculations made
// another way: a mount whose axis is raised by a is an aligned mount built for latitude
// +a, and turning it in azimuth turns every azimuth it sees.

#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/ascom/Telescope.h"
#include "platform/plate/PinPoint.h"
#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/Simulator.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/core/SkyOfDate.h"
#include "platform/sim/core/SkyProjection.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/win/Desktop.h"
#include "tests/platform/sim/ErrorNumber.h"

using namespace sim;

namespace {
constexpr double kDeg = M_PI / 180.0;
constexpr double kArcsec = kDeg / 3600.0;

double SeparationArcsec(double ra1Deg, double dec1Deg, double ra2Deg, double dec2Deg) {
    return eraSeps(ra1Deg * kDeg, dec1Deg * kDeg, ra2Deg * kDeg, dec2Deg * kDeg) / kArcsec;
}

void SplitDate(double jd, double& d1, double& d2) {
    d1 = std::floor(jd) + 0.5;
    d2 = jd - d1;
}

struct Observed {
    double az, zd, ha, dec;
};
// A J2000 position as the site sees it: refracted by the standard atmosphere, or not.
Observed Observe(const Site& site, double jd, double raDeg, double decDeg, bool refracted) {
    double d1, d2;
    SplitDate(jd, d1, d2);
    const double phpa = refracted ? 1013.25 * std::exp(-site.elevationM / (29.3 * 288.15)) : 0;
    Observed o{};
    double rob, eo;
    eraAtco13(raDeg * kDeg, decDeg * kDeg, 0, 0, 0, 0, d1, d2, 0, site.longitudeDeg * kDeg,
              site.latitudeDeg * kDeg, site.elevationM, 0, 0, phpa, 15 - 0.0065 * site.elevationM,
              0.5, 0.55, &o.az, &o.zd, &o.ha, &o.dec, &rob, &eo);
    return o;
}

// Where a mount with the polar error looks, in J2000, when its axes stand at the hour
// angle and declination an aligned mount would use for (raDeg, decDeg).
void ExpectedSkyAxis(const Site& site, double jd, const PolarAxisError& e, double raDeg,
                     double decDeg, double& raOut, double& decOut) {
    const Observed axes = Observe(site, jd, raDeg, decDeg, false);
    const double south = site.latitudeDeg < 0 ? -1 : 1;
    const double builtFor = (site.latitudeDeg + south * e.altitudeArcmin / 60.0) * kDeg;
    double az = 0, el = 0;
    eraHd2ae(axes.ha, axes.dec, builtFor, &az, &el);
    az += e.azimuthArcmin / 60.0 * kDeg;
    double d1, d2, rc, dc;
    SplitDate(jd, d1, d2);
    eraAtoc13("A", az, M_PI / 2 - el, d1, d2, 0, site.longitudeDeg * kDeg, site.latitudeDeg * kDeg,
              site.elevationM, 0, 0, 1013.25 * std::exp(-site.elevationM / (29.3 * 288.15)),
              15 - 0.0065 * site.elevationM, 0.5, 0.55, &rc, &dc);
    raOut = eraAnp(rc) / kDeg;
    decOut = dc / kDeg;
}

class MountSky : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterComponents();
        vb::DialogScript::SetScripted(true);
    }
    void TearDown() override {
        ResetObservatory();
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
    }
    static void Start(const Site& site, double decDeg, const PolarAxisError& e) {
        WorldConfig c;
        c.site = site;
        c.pointingDecDeg = decDeg;
        c.mount.polarError = e;
        ResetObservatory(c);
    }
};
}  // namespace

TEST(SkyOfDate, PolarAxisRotationPutsTheMountsPoleWhereTheAdjustersMovedIt) {
    struct Case {
        double latitude, altArcmin, azArcmin;
    };
    for (const Case& c : {Case{40, 0, 0}, Case{40, 30, 0}, Case{40, 0, -45}, Case{52, -20, 35},
                          Case{-33, 25, 40}, Case{-33, -10, -60}}) {
        SCOPED_TRACE(testing::Message() << c.latitude << " " << c.altArcmin << " " << c.azArcmin);
        const Matrix3 r = PolarAxisRotation(c.latitude, {c.altArcmin, c.azArcmin});
        double ha = 0, dec = 0;
        MountToDate(r, 0, c.latitude >= 0 ? 90 : -90, ha, dec);
        double az = 0, el = 0;
        eraHd2ae(ha * M_PI / 12, dec * kDeg, c.latitude * kDeg, &az, &el);
        const double poleAz = c.latitude >= 0 ? 0 : 180;
        double dAz = az / kDeg - poleAz;
        dAz -= 360 * std::round(dAz / 360);
        EXPECT_NEAR(dAz * 60 * std::cos(el), c.azArcmin * std::cos(el), 0.01);
        EXPECT_NEAR(el / kDeg, std::abs(c.latitude) + c.altArcmin / 60, 0.01 / 60);

        // And back again.
        double ha2 = 0, dec2 = 0;
        DateToMount(r, ha, dec, ha2, dec2);
        EXPECT_NEAR(dec2, c.latitude >= 0 ? 90 : -90, 1e-9);
    }
}

TEST_F(MountSky, AnAlignedMountSeesItsTargetDisplacedOnlyByRefraction) {
    struct Case {
        Site site;
        double decDeg, haHours;
    };
    for (const Case& c : {Case{{40, -105, 1650}, 45, 0}, Case{{40, -105, 1650}, 0, 3},
                          Case{{40, -105, 0}, -20, -2.5}, Case{{-31, 149, 1100}, -60, 4}}) {
        SCOPED_TRACE(testing::Message() << c.site.latitudeDeg << " dec " << c.decDeg);
        Start(c.site, c.decDeg, {});
        World& w = World::Instance();
        const double ra = (w.LocalSiderealHours() - c.haHours) * 15;
        w.SetPointing(ra / 15, c.decDeg);
        const Observed bent = Observe(c.site, w.JulianDateNow(), ra, c.decDeg, true);
        const Observed straight = Observe(c.site, w.JulianDateNow(), ra, c.decDeg, false);
        const double refractionArcsec = (straight.zd - bent.zd) / kArcsec;
        ASSERT_GT(refractionArcsec, 1);
        // The camera sees the sky from where the light of the target seems to come: the
        // star itself lies lower, by the refraction, towards the horizon.
        const double sep =
            SeparationArcsec(ra, c.decDeg, w.PointingRaHours() * 15, w.PointingDecDeg());
        EXPECT_NEAR(sep, refractionArcsec, 0.05 + 0.002 * refractionArcsec);
        EXPECT_GT(sep, 0.5);
    }
}

TEST_F(MountSky, ThreeFieldsOfAMisalignedMountTurnAboutItsAxisAsErfaPredicts) {
    struct Case {
        Site site;
        double decDeg;
        PolarAxisError error;
    };
    for (const Case& c : {Case{{40, -105, 1650}, 30, {40, -25}}, Case{{52, 0.1, 50}, 70, {-15, 60}},
                          Case{{-31, 149, 1100}, -40, {20, 30}}}) {
        SCOPED_TRACE(testing::Message() << c.site.latitudeDeg << " dec " << c.decDeg);
        Start(c.site, c.decDeg, c.error);
        World& w = World::Instance();
        const double ra0 = w.LocalSiderealHours() + 1.0;
        std::vector<Observed> fields;
        std::vector<double> radii;
        for (double step : {0.0, -1.0, -2.0}) {
            // A slew one hour further west each time; the mount tracks in between.
            const double ra = ra0 + step;
            w.Mount().SlewTo(ra, c.decDeg);
            while (w.Mount().Slewing()) vb::Clock::Instance().Advance(500);
            vb::Clock::Instance().Advance(60000);
            double expRa = 0, expDec = 0;
            ExpectedSkyAxis(c.site, w.JulianDateNow(), c.error, ra * 15, c.decDeg, expRa, expDec);
            EXPECT_LT(SeparationArcsec(expRa, expDec, w.PointingRaHours() * 15, w.PointingDecDeg()),
                      5.0);
            fields.push_back(Observe(c.site, w.JulianDateNow(), w.PointingRaHours() * 15,
                                     w.PointingDecDeg(), true));
            // The mount's declination axis stands at the declination of date.
            const Observed axes = Observe(c.site, w.JulianDateNow(), ra * 15, c.decDeg, false);
            radii.push_back((M_PI / 2 - std::abs(axes.dec)) / kArcsec);
        }
        // Every field centre lies at 90 degrees less the declination of the mount's axis
        // from the mount's polar axis; from the true pole the distances differ.
        const double south = c.site.latitudeDeg < 0 ? -1 : 1;
        const double axisAz = (south > 0 ? 0 : M_PI) + c.error.azimuthArcmin / 60 * kDeg;
        const double axisEl =
            std::abs(c.site.latitudeDeg) * kDeg + c.error.altitudeArcmin / 60 * kDeg;
        double nearest = 1e99, farthest = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            const Observed& f = fields[i];
            const double r = eraSeps(axisAz, axisEl, f.az, M_PI / 2 - f.zd);
            EXPECT_NEAR(r / kArcsec, radii[i], 5.0);
            const double toPole = eraSeps(0, south * M_PI / 2, f.ha, f.dec) / kArcsec - radii[i];
            nearest = std::min(nearest, toPole);
            farthest = std::max(farthest, toPole);
        }
        EXPECT_GT(farthest - nearest, 60);
    }
}

TEST_F(MountSky, TurningTheAdjustersMovesTheFieldAndAddsToTheError) {
    Start({40, -105, 1650}, 10, {});
    World& w = World::Instance();
    w.SetPointing(w.LocalSiderealHours(), 10);
    const double ra0 = w.PointingRaHours() * 15, dec0 = w.PointingDecDeg();
    // The whole mount tilts: a raised axis moves a field on the meridian south of the
    // zenith down towards the horizon, south by the same angle.
    w.Mount().TurnAltitudeAdjuster(12);
    EXPECT_NEAR(w.PointingDecDeg() - dec0, -12.0 / 60, 2.0 / 3600);
    w.Mount().TurnAltitudeAdjuster(-12);
    EXPECT_NEAR(w.PointingDecDeg() - dec0, 0, 0.01 / 3600);
    EXPECT_NEAR(w.PointingRaHours() * 15 - ra0, 0, 0.01 / 3600);
    w.Mount().TurnAzimuthAdjuster(10);
    w.Mount().TurnAzimuthAdjuster(5);
    EXPECT_DOUBLE_EQ(w.Mount().PolarError().azimuthArcmin, 15);
    EXPECT_DOUBLE_EQ(w.Mount().PolarError().altitudeArcmin, 0);
    // Turned from north towards east, the mount carries a field on the southern meridian
    // towards the west: its right ascension falls.
    EXPECT_LT(w.PointingRaHours() * 15 - ra0, -1.0 / 60);
}

// The polar-alignment simulator telescope: three exposures an hour of hour angle apart,
// saved and solved by the engine, give field centres where ERFA puts the misaligned
// mount's view.
TEST_F(MountSky, TheSimulatorTelescopesSolvedFramesFollowTheMisalignedAxis) {
    const Site site{40, -105, 1650};
    const PolarAxisError error{12, -8};
    WorldConfig c;
    c.site = site;
    c.camera.widthPx = 1024;
    c.camera.heightPx = 768;
    c.mount.polarError = error;
    ResetObservatory(c);
    World& w = World::Instance();
    w.SetTemperatureC(12);
    w.SetFocuserPosition(w.Focus().BestFocus(12));
    auto scope = vb::CreateObject<ascom::IImagingTelescope>(ascom::kTarnwellProgId);
    scope->SetConnected(true);
    EXPECT_EQ(vb::DialogScript::Shown().back().kind, "HandController");
    const double ra0 = w.LocalSiderealHours() + 1.5, dec = 35;
    const double scale = PlateScaleArcsecPerPx(w.Camera());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const double ra = std::fmod(ra0 - i + 24, 24);
        scope->SlewToCoordinates(ra, dec);
        const double start = vb::Clock::Instance().NowMs();
        scope->Expose();
        EXPECT_NEAR(vb::Clock::Instance().NowMs() - start, 5000, 1);
        const std::string path = std::string(std::getenv("HOME")) + "/tarnwell.fit";
        scope->SaveImageToFile(path);
        double expRa = 0, expDec = 0;
        ExpectedSkyAxis(site, w.JulianDateNow(), error, ra * 15, dec, expRa, expDec);

        auto plate = vb::CreateObject<plate::IPinPointPlate>(plate::kPinPointProgId);
        ASSERT_TRUE(plate->AttachFITS(path));
        plate->SetArcsecPerPixelHoriz(scale);
        plate->SetArcsecPerPixelVert(scale);
        plate->SetCatalogExpansion(0.8);
        plate->SetRightAscension(plate->TargetRightAscension());
        plate->SetDeclination(plate->TargetDeclination());
        EXPECT_NEAR(plate->TargetRightAscension(), ra, 0.01);
        ASSERT_TRUE(plate->FindImageStars());
        ASSERT_TRUE(plate->Solve());
        EXPECT_LT(
            SeparationArcsec(plate->RightAscension() * 15, plate->Declination(), expRa, expDec),
            5.0);
        // And far from where the mount reports: the error shows.
        EXPECT_GT(
            SeparationArcsec(plate->RightAscension() * 15, plate->Declination(), ra * 15, dec),
            300);
    }
}

TEST_F(MountSky, OnlyTheSimulatorMakesImagesAndItsHandControllerTurnsTheAdjusters) {
    ResetObservatory();
    auto scope = vb::CreateObject<ascom::IImagingTelescope>(kScopeSimProgId);
    scope->SetConnected(true);
    EXPECT_EQ(simtest::ErrorNumberOf([&] { scope->Expose(); }), vb::kErrMethodNotSupported);
    auto tarnwell = vb::CreateObject<ascom::IImagingTelescope>(ascom::kTarnwellProgId);
    EXPECT_NE(simtest::ErrorNumberOf([&] { tarnwell->Expose(); }), 0);  // not connected
    tarnwell->SetConnected(true);
    EXPECT_NE(simtest::ErrorNumberOf([&] { tarnwell->SaveImageToFile("/tmp/never.fit"); }), 0);
    EXPECT_EQ(tarnwell->Name(), "Tarnwell Polar Alignment Simulator");

    QDialog* hand = TarnwellHandController();
    auto press = [hand](const char* name) { hand->findChild<QPushButton*>(name)->click(); };
    press("cmdAltUp");
    press("cmdAltUp");
    press("cmdAzWest");
    EXPECT_DOUBLE_EQ(World::Instance().Mount().PolarError().altitudeArcmin, 10);
    EXPECT_DOUBLE_EQ(World::Instance().Mount().PolarError().azimuthArcmin, -5);
    EXPECT_EQ(hand->findChild<QLabel*>("lblPolarError")->text(),
              "Polar axis: altitude 10.0', azimuth -5.0'");
    // North moves the mount by the step.
    const double dec0 = tarnwell->Declination();
    press("cmdNorth");
    while (*tarnwell->Slewing()) vb::Clock::Instance().Advance(100);
    EXPECT_NEAR(tarnwell->Declination() - dec0, 5.0 / 60, 1e-9);
}

TEST_F(MountSky, TheSimulatorsImageBecomesTheRunningCameraProgramsCurrentImage) {
    ResetObservatory();
    auto scope = vb::CreateObject<ascom::IImagingTelescope>(ascom::kTarnwellProgId);
    scope->SetConnected(true);

    // No camera program running: nothing else changes.
    scope->Expose();
    EXPECT_FALSE(MaxIm().Document().has_value());
    EXPECT_FALSE(CCDSoft().activeImage.has_value());

    MaxIm().program.Start(win::SW_SHOWNORMAL);
    CCDSoft().program.Start(win::SW_SHOWNORMAL);
    scope->Expose();
    const auto& last = TelescopeDriver(ascom::kTarnwellProgId).lastImage;
    ASSERT_TRUE(last.has_value());
    ASSERT_TRUE(MaxIm().Document().has_value());
    ASSERT_TRUE(CCDSoft().activeImage.has_value());
    EXPECT_EQ(MaxIm().Document()->image.pixels, last->image.pixels);
    EXPECT_EQ(CCDSoft().activeImage->image.pixels, last->image.pixels);
}
