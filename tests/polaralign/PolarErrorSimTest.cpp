// The polar error recovered from the simulated observatory's mount: offsets injected into
// its polar axis, the mount read at three hour angles, and its true pointing taken as a
// perfect plate solve reports it (J2000). The simulated sky is refracted by its own standard
// atmosphere, a little different from the one the computation assumes, as a real sky is.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "platform/sim/Simulator.h"
#include "platform/sim/World.h"
#include "platform/sim/core/SkyOfDate.h"
#include "platform/vb/Clock.h"
#include "polaralign/core/PolarError.h"

using namespace brindlecourt;

namespace {

constexpr double kArcsec = 1.0 / 3600;
constexpr double kSiteHeightM = 350;

// The difference of two hour angles folded to -12 .. 12 h.
double HourDifferenceForTest(double a, double b) {
    return NormalizeHourAngle(a - b);
}

struct SimCase {
    std::string name;
    double lat, lon;
    double mountDec;          // declination of the mount's axis, degrees
    double firstHa, stepDeg;  // mount hour angles: first, first + step, first + 2 step
    double altErrArcmin, azErrArcmin;
};

const SimCase kCases[] = {
    {"north Dec 30, steps of 90", 45, 10, 30, -6, 90, 1, -1},
    {"north Dec 60, steps of 15, 2 degrees", 52, -2, 60, -1, 15, 120, 90},
    {"north Dec 85, steps of 45", 40, -105, 85, -3, 45, -30, 45},
    {"north past six hours", 45, 10, 60, -7, 90, 20, -45},
    {"north crossing 24 h", 48, 0, 50, -1.5, 15, 10, -12},
    {"north plates nearer the pole than the error", 45, 10, 89, -6, 90, 90, 72},
    {"north aligned", 45, 10, 40, -2, 30, 0, 0},
    {"south Dec -30, steps of 90", -33, 151, -30, -6, 90, -1, 1},
    {"south Dec -60, steps of 15, 2 degrees", -45, 20, -60, -1, 15, -120, 60},
    {"south Dec -85, steps of 45", -30, -70, -85, -3, 45, 30, -45},
    {"south past six hours", -40, 150, -60, -7, 90, -20, 45},
    {"south plates nearer the pole than the error", -33, 151, -89, -6, 90, -80, -90},
    {"south aligned", -33, 151, -40, -2, 30, 0, 0},
};

class SimulatedMount : public ::testing::Test {
  protected:
    void TearDown() override {
        sim::ResetObservatory();
        vb::Clock::Instance().CancelAll();
    }
};

TEST_F(SimulatedMount, RecoversTheInjectedPolarAxisErrorInBothHemispheres) {
    for (const auto& c : kCases) {
        sim::WorldConfig config;
        config.site = {c.lat, c.lon, kSiteHeightM};
        config.mount.polarError = {c.altErrArcmin, c.azErrArcmin};
        config.pointingDecDeg = c.mountDec;
        sim::ResetObservatory(config);
        sim::World& world = sim::World::Instance();

        std::array<PlateMeasurement, 3> plates;
        double scopeDec = 0;
        for (int i = 0; i < 3; ++i) {
            // Put the axes at the hour angle and declination of date.
            const double ha = c.firstHa + i * c.stepDeg / 15;
            double raDeg = 0, decDeg = 0;
            sim::HourAngleOfDateToJ2000(world.ObservingSiteNow(), world.JulianDateNow(), ha,
                                        c.mountDec, false, raDeg, decDeg);
            world.Mount().Place(raDeg / 15, decDeg);

            double haRead = 0, decRead = 0, raSky = 0, decSky = 0;
            world.Mount().AxisAngles(haRead, decRead);
            world.Mount().SkyAxis(raSky, decSky);
            plates[i].ScopeHA = NormalizeHours(haRead + 0.1);
            plates[i].SolvedRA = raSky;
            plates[i].Dec = decSky;
            plates[i].utcJulianDate = world.JulianDateNow();
            plates[i].siderealTimeHours = world.LocalSiderealHours();
            if (i == 0) scopeDec = decRead + 0.2;
            // A slew, a settle and an exposure later.
            vb::Clock::Instance().Advance(4 * 60 * 1000.0);
        }

        const PolarError e = PolarErrorFromPlates(plates, scopeDec, {c.lat, c.lon, kSiteHeightM},
                                                  StandardAtmosphere(kSiteHeightM));
        ASSERT_FALSE(e.Bad()) << c.name << ": " << PolarErrorReasonText(e.reason);
        const double dAlt = (e.altitudeErrorDeg - c.altErrArcmin / 60) / kArcsec;
        const double dAz = (e.azimuthErrorDeg - c.azErrArcmin / 60) / kArcsec;
        EXPECT_LT(std::fabs(dAlt), 30) << c.name << ": altitude error off by " << dAlt << "\"";
        EXPECT_LT(std::fabs(dAz), 30) << c.name << ": azimuth error off by " << dAz << "\"";
        std::printf("%-48s alt %+8.3f\"  az %+8.3f\"\n", c.name.c_str(), dAlt, dAz);
    }
}

}  // namespace

// A mount that is sent J2000 positions, as the measuring run sends it: the plates stepped in
// J2000 right ascension at one J2000 declination, the mount's readings J2000. Its axes stand
// at the places of date, whose declinations differ a little from plate to plate.
TEST_F(SimulatedMount, AMountSentJ2000PositionsIsReadAtItsAxesOfDate) {
    struct Case {
        const char* name;
        double lat, lon, raHours, decDeg, stepDeg, altErrArcmin, azErrArcmin;
    };
    for (const Case& c : {Case{"north", 45, 10, 8.3, 40, 15, 12, -9},
                          Case{"south", -35, 150, 2.0, -60, -20, -20, 15}}) {
        sim::WorldConfig config;
        config.site = {c.lat, c.lon, kSiteHeightM};
        config.mount.polarError = {c.altErrArcmin, c.azErrArcmin};
        sim::ResetObservatory(config);
        sim::World& world = sim::World::Instance();
        const ObservingSite site{c.lat, c.lon, kSiteHeightM};
        std::array<PlateMeasurement, 3> plates;
        for (int i = 0; i < 3; ++i) {
            const double ra = NormalizeHours(c.raHours + i * c.stepDeg / 15);
            world.Mount().Place(ra, c.decDeg);
            PlateMeasurement& p = plates[i];
            world.Mount().SkyAxis(p.SolvedRA, p.Dec);
            p.utcJulianDate = world.JulianDateNow();
            p.siderealTimeHours = world.LocalSiderealHours();
            const auto axes =
                MountAxesOfDate(world.Mount().ReportedRaHours(), world.Mount().ReportedDecDeg(),
                                p.utcJulianDate, p.siderealTimeHours, site);
            ASSERT_TRUE(axes);
            double ha = 0, dec = 0;
            world.Mount().AxisAngles(ha, dec);
            EXPECT_NEAR(HourDifferenceForTest(axes->ha, ha) * 15 * 3600, 0, 0.01) << c.name;
            EXPECT_NEAR((axes->Dec - dec) * 3600, 0, 0.01) << c.name;
            p.ScopeHA = axes->ha;
            p.ScopeDecOfDate = axes->Dec;
            vb::Clock::Instance().Advance(3 * 60 * 1000.0);
        }
        // The axis's declination of date moves between the plates by more than the tolerance.
        EXPECT_GT(std::fabs(plates[2].ScopeDecOfDate - plates[0].ScopeDecOfDate), 30 * kArcsec)
            << c.name;
        const PolarError e = PolarErrorFromPlates(plates, plates[0].ScopeDecOfDate, site,
                                                  StandardAtmosphere(kSiteHeightM));
        ASSERT_FALSE(e.Bad()) << c.name;
        EXPECT_NEAR(e.altitudeErrorDeg * 60, c.altErrArcmin, 0.5) << c.name;
        EXPECT_NEAR(e.azimuthErrorDeg * 60, c.azErrArcmin, 0.5) << c.name;
    }
}
