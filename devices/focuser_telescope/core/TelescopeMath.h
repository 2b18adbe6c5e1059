#pragma once
// The telescope link's arithmetic, free of Qt and of any driver: legal positions, the side
// of the meridian, and the telescope move that brings a drifted star back to its target on
// the chip. Sidereal time and hour angles are the shared astronomy core's (astro/core).
//
// Units: right ascension and hour angle in hours unless a name says degrees; declination in
// degrees; star positions in full-frame camera pixels; the camera-to-sky calibration in
// pixels per arcsecond.

#include <cstdint>
#include <optional>

namespace telescopecore {

// A right ascension or declination that could not be read.
inline constexpr double kFailedReading = -1000;
// The side of the meridian when the right ascension could not be read.
inline constexpr int16_t kSideUnread = -999;

// intMeridianSide's values.
inline constexpr int16_t kSideEast = -1;
inline constexpr int16_t kSideUndetermined = 0;
inline constexpr int16_t kSideWest = 1;
inline constexpr int16_t kSideFlipsNotHandled = 2;

inline constexpr double kRaMinHours = 0, kRaMaxHours = 24;
inline constexpr double kDecMinDeg = -90, kDecMaxDeg = 90;

// Both ends are legal.
inline bool RaIsLegal(double raHours) {
    return raHours >= kRaMinHours && raHours <= kRaMaxHours;
}
inline bool DecIsLegal(double decDeg) {
    return decDeg >= kDecMinDeg && decDeg <= kDecMaxDeg;
}

// The side of the meridian for an hour angle in degrees: east below minus the zone, west
// above the zone, and inside the zone (both edges included) the side it had.
int16_t MeridianSideForHourAngle(double hourAngleDeg, double zoneDeg, int16_t currentSide);

// ---- Star re-centring ----

// One axis of the re-centring: where the star is, where it should be, the dead band.
struct RecenterAxis {
    float deadBandPx = 0;
    float starCenterPx = 0;
    int16_t targetPx = 0;
};

// The meridian sides that decide whether the move is mirrored.
struct RecenterSides {
    int16_t calibrationSide = 0;  // side the calibration was measured on (1, -1; 0 never mirrors)
    int16_t meridianSide = kSideFlipsNotHandled;  // intMeridianSide
    // Only read when meridianSide is 0: the hour angle, in hours, of the mount now.
    double hourAngleHours = 0;
};

// The pixel move of one axis: 0 inside the dead band (strictly: a dead band above the
// distance) and for an unknown side; otherwise target minus star, mirrored when the
// calibration was measured on the other side of the meridian, rounded half to even.
// Nothing when the move does not fit 16 bits.
std::optional<int16_t> RecenterAxisMove(const RecenterAxis& axis, const RecenterSides& sides);

// The calibration of camera pixels against sky offsets, pixels per arcsecond; the defaults
// take +1 px in X as +1" of right ascension and +1 px in Y as +1" of declination.
struct PixelCalibration {
    double xPixelsPerArcSecRA = -1;
    double yPixelsPerArcSecRA = 0;
    double xPixelsPerArcSecDec = 0;
    double yPixelsPerArcSecDec = -1;
};

struct SkyPosition {
    double raHours = 0;
    double decDeg = 0;
};

// Where to slew so that a star shifts by (moveX, moveY) pixels on the chip: the shift to
// undo projected on each calibration column over its squared length gives arcseconds; the
// right-ascension offset is divided by the cosine of the new declination. A column of zero
// length gives no offset on its coordinate. The result is brought into 0 <= RA < 24 and
// -90 <= Dec <= 90.
SkyPosition PositionForPixelMove(const PixelCalibration& cal, int16_t moveX, int16_t moveY,
                                 const SkyPosition& now);

// The offset part of PositionForPixelMove, unwrapped: hours and degrees.
struct SkyOffset {
    double raHours = 0;
    double decDeg = 0;
};
SkyOffset OffsetForPixelMove(const PixelCalibration& cal, int16_t moveX, int16_t moveY,
                             double currentDecDeg);

}  // namespace telescopecore
