#pragma once
// The telescope mount of the world: where it points, tracking, slews at a fixed rate on
// the program clock, park, and a sync offset. The camera sees what the mount points at;
// the drivers report the pointing plus whatever sync offset was set. With tracking off the
// pointing stays fixed in hour angle, so its right ascension moves with the sky.
//
// The mount's coordinates are J2000, turned into its axes' angles (hour angle and
// declination of date) as an aligned mount would. Its polar axis may be off the true pole
// of date by a settable error that the altitude and azimuth adjusters change; the optical
// axis then looks where the misaligned axes point, and the camera sees that sky refracted
// by the atmosphere. Tracking turns the hour-angle axis, so a misaligned mount's field
// turns about its own axis.

#include <optional>

#include "platform/sim/core/SkyOfDate.h"

namespace sim {

struct MountParams {
    double slewRateDegPerSec = 3.0;  // each axis
    double parkDecDeg = 90.0;        // park: on the meridian, at this declination
    PolarAxisError polarError;       // of the axis at the start
};

class Mount {
  public:
    // Starts afresh pointing at (raHours, decDeg), tracking, with the sidereal time now.
    void Reset(const MountParams& params, double raHours, double decDeg, double lstHours);

    // Where the mount believes the optical axis points (J2000 hours, degrees).
    double RaHours();
    double DecDeg();
    // The angles of its axes now: hour angle (hours, 0 to 24) and declination.
    void AxisAngles(double& haHours, double& decDeg);
    // Where the optical axis really looks on the J2000 sky, refraction included.
    void SkyAxis(double& raHours, double& decDeg);
    // What the mount reports: the pointing plus the sync offset.
    double ReportedRaHours();
    double ReportedDecDeg();
    // Puts the axis at once (no slew), tracking as it was.
    void Place(double raHours, double decDeg);

    // Starts a slew to reported coordinates; raises nothing (the drivers check first).
    void SlewTo(double raHours, double decDeg);
    bool Slewing();
    void AbortSlew();
    // Takes the coordinates as where the mount points now.
    void Sync(double raHours, double decDeg);

    bool Tracking() const { return tracking_; }
    void SetTracking(bool on);
    bool AtPark();
    // Slews to the park position; the mount is parked once it arrives.
    void Park();
    // Leaves the mount unparked and tracking; a park slew under way stops where it is.
    void Unpark();
    const MountParams& Params() const { return params_; }

    // The polar axis's error from the true pole of date (arc minutes), set outright or
    // changed by turning an adjuster (positive: the axis rises, or moves east).
    const PolarAxisError& PolarError() const { return polarError_; }
    void SetPolarError(const PolarAxisError& error) { polarError_ = error; }
    void TurnAltitudeAdjuster(double arcmin) { polarError_.altitudeArcmin += arcmin; }
    void TurnAzimuthAdjuster(double arcmin) { polarError_.azimuthArcmin += arcmin; }

  private:
    struct Slew {
        double fromRa, fromDec, toRa, toDec, startMs;
        bool thenPark;
    };
    void Update();
    void StartSlew(double raHours, double decDeg, bool thenPark);

    MountParams params_;
    double ra_ = 0, dec_ = 0;
    double offsetRa_ = 0, offsetDec_ = 0;
    bool tracking_ = true;
    bool atPark_ = false;
    double lastMs_ = 0;
    double lastLst_ = 0;
    std::optional<Slew> slew_;
    PolarAxisError polarError_;
};

}  // namespace sim
