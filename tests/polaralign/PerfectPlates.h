#pragma once
// Three perfect plates of the simulated observatory's mount: the mount put at three hour
// angles of date, its own readings taken, and where its optical axis really looks taken as
// a flawless plate solve reports it (J2000, refracted by the simulated sky).

#include <array>

#include "platform/sim/World.h"
#include "platform/sim/core/SkyOfDate.h"
#include "platform/vb/Clock.h"
#include "polaralign/core/PolarError.h"

namespace bctest {

struct PerfectRun {
    std::array<brindlecourt::PlateMeasurement, 3> plates;
    double scopeDecDeg = 0;  // the mount's Dec reading at the first plate
};

// The mount at hour angles firstHaHours, + stepDeg, + 2 stepDeg (of date) and declination
// decDeg, minutes apart on the clock; it is left at the third.
inline PerfectRun PerfectPlates(double decDeg, double firstHaHours, double stepDeg) {
    sim::World& world = sim::World::Instance();
    PerfectRun run;
    for (int i = 0; i < 3; ++i) {
        double raDeg = 0, dec = 0;
        sim::HourAngleOfDateToJ2000(world.ObservingSiteNow(), world.JulianDateNow(),
                                    firstHaHours + i * stepDeg / 15, decDeg, false, raDeg, dec);
        world.Mount().Place(raDeg / 15, dec);
        double haRead = 0, decRead = 0, raSky = 0, decSky = 0;
        world.Mount().AxisAngles(haRead, decRead);
        world.Mount().SkyAxis(raSky, decSky);
        auto& p = run.plates[i];
        p.ScopeHA = brindlecourt::NormalizeHours(haRead);
        p.SolvedRA = raSky;
        p.Dec = decSky;
        p.utcJulianDate = world.JulianDateNow();
        p.siderealTimeHours = world.LocalSiderealHours();
        if (i == 0) run.scopeDecDeg = decRead;
        vb::Clock::Instance().Advance(3 * 60 * 1000.0);  // a slew, a settle, an exposure
    }
    return run;
}

inline brindlecourt::ObservingSite SiteOfWorld() {
    const auto& s = sim::World::Instance().Config().site;
    return {s.latitudeDeg, s.longitudeDeg, s.elevationM};
}

}  // namespace bctest
