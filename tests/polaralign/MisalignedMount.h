#pragma once
// An equatorial mount whose polar axis is tilted from the pole of date by given altitude and
// azimuth offsets, built with ERFA's own rotations and places: the truth the polar-error tests
// compare against. It points at mount hour angles and a mount declination, says where the tube
// then looks on the sky of date, and what a perfect plate solve reports for that (J2000).

#include <array>

#include "polaralign/core/ObservedPlace.h"

namespace kvtest {

struct MisalignedMountSetup {
    brindlecourt::ObservingSite site;
    brindlecourt::Atmosphere atmosphere;
    double altErrorDeg = 0;  // raised end of the axis above the visible pole
    double azErrorDeg = 0;   // raised end right of the pole, seen facing it
    double twistDeg = 0;     // where the mount's own hour-angle zero lies about its axis
};

// One exposure: the mount's true position, the instant, and what the run would record.
struct SimulatedPlate {
    double utcJulianDate = 0;
    double siderealTimeHours = 0;  // local apparent sidereal time at that instant
    double solvedRaHours = 0;      // J2000 centre of the plate
    double solvedDecDeg = 0;
    double observedHaHours = 0;  // where the tube looked, of date (refracted place)
    double observedDecDeg = 0;
};

class MisalignedMount {
  public:
    explicit MisalignedMount(const MisalignedMountSetup& setup);

    // Points the tube at the mount's true hour angle and declination at the instant.
    SimulatedPlate Expose(double mountHaHours, double mountDecDeg, double utcJulianDate) const;

    // The north end of the axis as a unit vector of the site's hour-angle frame
    // (x to hour angle 0, y to hour angle -6 h, z to the pole).
    const std::array<double, 3>& NorthEnd() const { return axis_[2]; }

  private:
    MisalignedMountSetup setup_;
    std::array<std::array<double, 3>, 3> axis_;  // the mount's x, y and z in the sky frame
};

// Local apparent sidereal time in hours at a UTC instant and east longitude (UT1 = UTC).
double ApparentSiderealHours(double utcJulianDate, double eastLongitudeDeg);

}  // namespace kvtest
