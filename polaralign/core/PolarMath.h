#pragma once
// The small coordinate toolkit of the polar alignment: arc functions, hour normalisation,
// direction cosines, the 3x3 solver, the sky-to-mount rotation for a given polar error, the
// hour-angle and altitude-azimuth conversions and the image scale matrix.
//
// Units: right ascension, hour angle and sidereal time in hours; declination, altitude,
// azimuth, latitude and polar-error angles in degrees; the arc functions in radians.
// Azimuth here counts from the south meridian towards the west (south 0, west 90, north 180).

#include <optional>

namespace brindlecourt {

// The program's pi: the stored constant, not the full double value.
inline constexpr double kPi = 3.14159265358979;
inline constexpr double kTwoPi = 6.28318530717958;

// Angle of the point (x, y) in radians, in [0, 2 pi). The origin gives 0.
double ArcTan2(double y, double x);
// Arc sine and arc cosine in radians; arguments beyond +-1 give the limit values.
double ArcSin(double x);
double ArcCos(double x);

// Hours brought into [0, 24) by a floating modulo (-24 gives 0); not-a-number stays so.
double NormalizeHours(double hours);
// Hours brought into (-12, 12].
double NormalizeHourAngle(double hours);

// Direction cosines of a position at hour angle haHours and declination decDeg. The hour
// angle enters negated: l points at hour angle 0 on the equator, m at hour angle -6 h (east),
// N at the pole.
struct DirectionCosines {
    double l = 0;
    double m = 0;
    double N = 0;
};
DirectionCosines GetDirectionCosines(double haHours, double decDeg);

// One row (L, M, N) of a 3x3 linear system L*a + M*b + N*C = F.
struct Row3 {
    double L = 0;
    double M = 0;
    double N = 0;
};
double Determinant(const Row3& r1, const Row3& r2, const Row3& r3);

// Cramer's rule. A system whose determinant is below kSingularRelativeDeterminant times the
// product of its row lengths is singular: a, b and C are then 0 and singular is set.
inline constexpr double kSingularRelativeDeterminant = 1e-12;
struct Solution3 {
    double a = 0;
    double b = 0;
    double C = 0;
    bool singular = false;
};
Solution3 Solve3Equations(const Row3& r1, const Row3& r2, const Row3& r3, double F1, double F2,
                          double F3);
// |determinant| over the product of the row lengths: 0 for a singular system, 1 for
// orthogonal rows.
double RelativeDeterminant(const Row3& r1, const Row3& r2, const Row3& r3);

// Where a mount whose polar axis lies polarRhoDeg from the pole, in the direction
// polarThetaDeg, reads the sky position (skyRaHours, skyDecDeg) at the given sidereal time.
struct ScopePosition {
    double ScopeRA = 0;   // hours, [0, 24)
    double ScopeDec = 0;  // degrees
};
ScopePosition TransformCoordinatesFromSkyToScope(double skyRaHours, double skyDecDeg,
                                                 double localSiderealTimeHours, double polarRhoDeg,
                                                 double polarThetaDeg);

// Altitude and azimuth (from south through west, [0, 360)) of hour angle haHours and
// declination decDeg at latitudeDeg, and back (hour angle in (-12, 12]).
struct AltAz {
    double Alt = 0;  // degrees
    double Az = 0;   // degrees from south through west
};
AltAz EquatorialToAltAz(double haHours, double decDeg, double latitudeDeg);
struct HourAngleDec {
    double ha = 0;   // hours, (-12, 12]
    double Dec = 0;  // degrees
};
HourAngleDec AltAzToEquatorial(double altDeg, double azDeg, double latitudeDeg);

// The image scale matrix in degrees per pixel: a pixel offset (dx, dy) maps to the sky
// offset (15 * RA offset * cos Dec, Dec offset) = (M11 dx + M12 dy, M21 dx + M22 dy), that is
// true arcs on the sky in both directions.
struct ScaleMatrix {
    double M11 = 0;
    double M12 = 0;
    double M21 = 0;
    double M22 = 0;
};
// From the engine's scales (degrees per pixel, signed) and the mean of its two roll angles.
ScaleMatrix ScaleMatrixFromRoll(double horizontalScaleDeg, double verticalScaleDeg, double roll1Deg,
                                double roll2Deg);

// The pixel where a sky offset (deltaRaHours, deltaDecDeg) from the reference pixel lands;
// refDecDeg is the declination of the reference point, which sets the length of an hour of
// RA there. Empty when the matrix is singular: the target then cannot be placed on the image.
struct PixelPosition {
    double X = 0;
    double Y = 0;
};
// A matrix whose determinant is below this fraction of the product of its row lengths has no
// usable inverse.
inline constexpr double kSingularScaleMatrix = 1e-9;
std::optional<PixelPosition> PlateOffsetFromScale(double deltaRaHours, double deltaDecDeg,
                                                  double refDecDeg, float refX, float refY,
                                                  const ScaleMatrix& matrix);

}  // namespace brindlecourt
