#pragma once
// The telescope mount of the world: where it points, tracking, slews at a fixed rate on
// the program clock, park, and a sync offset. The camera sees what the mount points at;
// the drivers report the pointing plus whatever sync offset was set. With tracking off the
// pointing stays fixed in hour angle, so its right ascension moves with the sky.

#include <optional>

namespace sim {

struct MountParams {
    double slewRateDegPerSec = 3.0;  // each axis
    double parkDecDeg = 90.0;        // park: on the meridian, at this declination
};

class Mount {
  public:
    // Starts afresh pointing at (raHours, decDeg), tracking, with the sidereal time now.
    void Reset(const MountParams& params, double raHours, double decDeg, double lstHours);

    // Where the optical axis points (hours, degrees).
    double RaHours();
    double DecDeg();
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
    void Park();
    void Unpark();
    const MountParams& Params() const { return params_; }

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
};

}  // namespace sim
