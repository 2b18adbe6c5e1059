#pragma once
// The polar error of a mount from three solved plates: how far its polar (RA) axis lies from
// the celestial pole of date and in which direction, the zero offsets of its hour-angle and
// declination readings, and the altitude and azimuth errors of the axis at the site.
//
// The model: the plates give where the tube really pointed (their observed places of date);
// the mount reports where it thinks it points (its hour angles and one common declination).
// A rotation carries directions in the mount's frame into the sky's. Three linear systems
// give its first row (the hour-angle offset), the declination that the mount really points
// at (the declination offset) and its third row (the pole in the mount's frame).

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "polaralign/core/ObservedPlace.h"
#include "polaralign/core/PolarMath.h"

namespace brindlecourt {

// One plate of the measuring run.
struct PlateMeasurement {
    double ScopeHA = 0;        // hours, [0, 24): sidereal time minus the commanded RA
    double SolvedRA = 0;       // hours, [0, 24): the plate's solved RA (J2000)
    double HA = 0;             // hours, [0, 24): sidereal time minus the plate's RA of date
    double Dec = 0;            // degrees: the plate's solved declination (J2000)
    double RAError = 0;        // hours: solved RA minus commanded RA, as the solve hands it back
    double DecError = 0;       // degrees: solved Dec minus the commanded Dec
    double utcJulianDate = 0;  // the exposure's instant (UTC)
    double siderealTimeHours = 0;  // the local sidereal time read with ScopeHA
    // degrees: the mount's Dec axis of date at this plate, when the mount was sent a J2000
    // position (see MountAxesOfDate); the plate is then carried by the axis's difference from
    // the common mount Dec. Not a number: the axis stood at the common Dec.
    double ScopeDecOfDate = std::numeric_limits<double>::quiet_NaN();
};

// Where a mount that is sent J2000 positions, as the plate solves give them, turns its axes:
// the position of date without refraction, its hour angle from the sidereal time read
// ([0, 24) h) and its declination of date. Precession differs along the run's RA steps, so
// such a mount's Dec axis moves a little from plate to plate. Empty when the instant is
// beyond the time scales.
std::optional<HourAngleDec> MountAxesOfDate(double raJ2000Hours, double decJ2000Deg,
                                            double utcJulianDate, double siderealTimeHours,
                                            const ObservingSite& site);

// Why a computation gave no polar error.
enum class PolarErrorReason {
    None,
    InputNotANumber,         // a plate or mount value is not a finite number
    TimeOutOfRange,          // a plate's instant is beyond the time scales
    HourAnglesTooClose,      // the three mount hour angles span too little of a circle
    DeclinationNearEquator,  // the pointing lies too near the equator to find its declination
    SingularSystem,          // a linear system has no usable solution
    CoefficientOutOfRange,   // the second system gave |A|, |B| or |C| above 1
    NegativeDiscriminant,    // the declination's quadratic has no real root
    NegativeRoot,            // the quadratic's roots are negative: no declination
    PlatesNotReproduced,     // the solution's rotation misses the plates (see kMaxPlateMisfitDeg)
};
// A short text naming the reason, for the log.
std::string PolarErrorReasonText(PolarErrorReason reason);

// Below this the second system's relative determinant says the plates were taken too close
// together in hour angle (plates 3 degrees apart give 5e-5, 15 degrees apart 6e-3).
inline constexpr double kMinHourAngleSpread = 1e-5;
// Below this |sin Dec| of the mount's reading the first system's declination column vanishes
// (about 0.57 degrees).
inline constexpr double kMinAbsSinDec = 0.01;
// A discriminant this far below 0, relative to D squared, is rounding of a double root.
inline constexpr double kDiscriminantRounding = 1e-12;
// A solution whose rotation puts a plate farther than this from where it was solved is no
// answer. Honest plates miss by seconds of arc (the mount's encoders and flexure, the solve);
// the quadratic's other root, kept only when it misses by less than the right one, misses by
// tens of degrees near the equator. Kept wide: the run's scripted tests feed plates that no
// rotation makes, missing by up to 3 degrees.
inline constexpr double kMaxPlateMisfitDeg = 5;

// The result of the computation.
struct PolarError {
    double ErrorAmplitude = 0;  // degrees from the pole, 0 to 180; 0 when bad
    double ErrorAngle = 0;      // degrees, [0, 360), from Up towards E; 0 when bad
    double OffsetRA = 0;        // hours, (-12, 12]; kept when bad once it was found
    double OffsetDec = 0;       // degrees: mount Dec minus the pointing's Dec; 0 when bad
    // The axis's raised end against the visible pole, seen facing that pole (at a southern
    // site the south end and the south celestial pole): up and to the right are positive.
    double altitudeErrorDeg = 0;
    double azimuthErrorDeg = 0;  // on the azimuth circle
    PolarErrorReason reason = PolarErrorReason::None;
    // The pole in the mount's frame and the two angles the log shows (radians).
    double r31 = 0, r32 = 0, r33 = 0;
    double thetaRad = 0;  // in [0, 2 pi), before it is folded to (-pi, pi]
    double gammaRad = 0;
    // degrees: the farthest a plate lies from where the solution's rotation puts it.
    double plateMisfitDeg = 0;

    bool Bad() const { return reason != PolarErrorReason::None; }
};

// The computation fed positions of date: the plates' hour angles and declinations (as the
// tube saw them), the mount's hour angles and its declination reading.
PolarError PolarErrorFromHourAngles(const std::array<HourAngleDec, 3>& plates,
                                    const std::array<double, 3>& scopeHaHours, double scopeDecDeg);

// A plate's hour angle (sidereal time minus its RA of date, [0, 24)) and declination of date,
// as the tube saw it; empty when its instant is beyond the time scales.
std::optional<HourAngleDec> PlateOfDate(const PlateMeasurement& plate, const ObservingSite& site,
                                        const Atmosphere& atmosphere);

// The first value of an observing site that no site can have: a latitude outside -90 to 90
// degrees, an east longitude outside -180 to 180 degrees or a height outside -500 to
// 9000 m. Named as InputOutOfRange names its inputs ("site height 1e+300 m (-500 to
// 9000)"); empty when every value lies within.
std::string SiteOutOfRange(const ObservingSite& site);

// The first input that lies outside what the computation is meant for: a plate's sidereal
// time or solved RA outside 0 to 24 h, its solved declination outside -90 to 90 degrees or
// its mount hour angle outside -24 to 24 h (as read, either fold), the mount's declination
// outside -90 to 90 degrees, or an atmosphere with a relative humidity outside 0 to 1, a
// pressure outside 0 to 1100 hPa, a temperature outside -150 to 200 C or a wavelength of 0
// or less. Not a number is outside every range. Named with its value and limits ("plate 2
// sidereal time 25 h (0 to 24)"); empty when every input lies within.
std::string InputOutOfRange(const std::array<PlateMeasurement, 3>& plates, double scopeDecDeg,
                            const Atmosphere& atmosphere);

// The whole computation from three solved plates and the mount's declination reading, with
// the axis's altitude and azimuth errors at the site.
PolarError PolarErrorFromPlates(const std::array<PlateMeasurement, 3>& plates, double scopeDecDeg,
                                const ObservingSite& site, const Atmosphere& atmosphere);

// The altitude and azimuth errors of an axis ErrorAmplitude from the pole of date in the
// direction ErrorAngle, at latitudeDeg (see PolarError).
struct AxisAltAzError {
    double altitudeErrorDeg = 0;
    double azimuthErrorDeg = 0;
};
AxisAltAzError AxisErrorAtSite(double errorAmplitudeDeg, double errorAngleDeg, double latitudeDeg);

// The log lines of a computation: "A = ...  C = ...  Theta = ..." and "Gamma = ...", or the
// reason of a bad solution.
std::vector<std::string> PolarErrorLogLines(const PolarError& error);

}  // namespace brindlecourt
