/*
 * Angle, hour and linear-algebra helpers for the polar alignment. They cover inverse trigonometry
 * clamped to its domain, an arctangent in [0, 2 pi), hours folded to the clock or to a signed hour
 * angle, direction cosines, and a 3x3 Cramer solver guarded by a scale-free determinant test. On
 * these rest the conversions between sky, mount, horizon and pixel positions. Direction cosines
 * take the hour angle negated, and the horizon conversions build on that convention.
 */
#include "polaralign/core/PolarMath.h"

#include <cmath>

namespace brindlecourt {
namespace {

constexpr double kHoursToRad = kPi / 12.0;
constexpr double kDegToRad = kPi / 180.0;

double Length(const Row3& r) {
    return std::sqrt(r.L * r.L + r.M * r.M + r.N * r.N);
}

}  // namespace

// Unlike atan2, the result lies in [0, 2 pi): y = -1, x = 1 gives atan(-1) + 2 pi = 7 pi / 4. Both
// zero gives 0.
double ArcTan2(double y, double x) {
    if (y == 0) return x < 0 ? kPi : 0.0;
    if (x == 0) return y > 0 ? kPi / 2 : 3 * kPi / 2;
    const double t = std::atan(y / x);
    if (x < 0) return t + kPi;
    if (y < 0) return t + kTwoPi;
    return t;
}

// Rounding can push a sine just past 1; it clamps to pi / 2 here instead of giving a NaN.
double ArcSin(double x) {
    if (x >= 1) return kPi / 2;
    if (x <= -1) return -kPi / 2;
    return std::asin(x);
}

double ArcCos(double x) {
    if (x >= 1) return 0;
    if (x <= -1) return kPi;
    return std::acos(x);
}

double NormalizeHours(double hours) {
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24.0;
    // A tiny negative value rounds up to exactly 24 above; that is 0 on the clock.
    if (h >= 24.0 || h == 0) h = 0;  // also turns -0 into 0
    return h;
}

// Folds to (-12, 12]: 13 h gives -11, while 12 h stays 12.
double NormalizeHourAngle(double hours) {
    const double r = NormalizeHours(hours);
    return r > 12 ? r - 24 : r;
}

// With the hour angle negated, m carries -sin H cos Dec; H = 6 h at Dec 0 gives about (0, -1, 0).
DirectionCosines GetDirectionCosines(double haHours, double decDeg) {
    const double h = -haHours * kHoursToRad;
    const double d = decDeg * kDegToRad;
    return {std::cos(h) * std::cos(d), std::sin(h) * std::cos(d), std::sin(d)};
}

double Determinant(const Row3& r1, const Row3& r2, const Row3& r3) {
    return r1.L * r2.M * r3.N + r1.M * r2.N * r3.L + r1.N * r2.L * r3.M - r1.N * r2.M * r3.L -
           r1.L * r2.N * r3.M - r1.M * r2.L * r3.N;
}

double RelativeDeterminant(const Row3& r1, const Row3& r2, const Row3& r3) {
    // Divided by the product of the row lengths, the value is at most 1, reached by orthogonal
    // rows. Dependent or zero rows give 0, whatever the rows' scale.
    const double scale = Length(r1) * Length(r2) * Length(r3);
    if (!(scale > 0)) return 0;
    return std::fabs(Determinant(r1, r2, r3)) / scale;
}

Solution3 Solve3Equations(const Row3& r1, const Row3& r2, const Row3& r3, double F1, double F2,
                          double F3) {
    Solution3 s;
    // Tested against the rows' own size, so that a nearly dependent system is refused
    // instead of answering with its rounding noise.
    if (!(RelativeDeterminant(r1, r2, r3) >= kSingularRelativeDeterminant)) {
        s.singular = true;
        return s;
    }
    // Cramer's rule: each unknown is the determinant with its column replaced by F1 to F3, divided
    // by D.
    const double D = Determinant(r1, r2, r3);
    s.a = Determinant({F1, r1.M, r1.N}, {F2, r2.M, r2.N}, {F3, r3.M, r3.N}) / D;
    s.b = Determinant({r1.L, F1, r1.N}, {r2.L, F2, r2.N}, {r3.L, F3, r3.N}) / D;
    s.C = Determinant({r1.L, r1.M, F1}, {r2.L, r2.M, F2}, {r3.L, r3.M, F3}) / D;
    return s;
}

ScopePosition TransformCoordinatesFromSkyToScope(double skyRaHours, double skyDecDeg,
                                                 double localSiderealTimeHours, double polarRhoDeg,
                                                 double polarThetaDeg) {
    // Here the hour angle enters with its own sign.
    const double H = (localSiderealTimeHours - skyRaHours) * kHoursToRad;
    const double d = skyDecDeg * kDegToRad;
    const double l = std::cos(H) * std::cos(d);
    const double m = std::sin(H) * std::cos(d);
    const double n = std::sin(d);

    // The sign of rho is dropped, so the direction of the offset comes from theta alone.
    const double rho = std::fabs(polarRhoDeg) * kDegToRad;
    const double theta = polarThetaDeg * kDegToRad;
    const double alpha = ArcSin(std::cos(theta) * std::sin(rho));
    const double beta = ArcTan2(std::sin(rho) * std::sin(theta), std::cos(rho));

    const double l2 = std::cos(alpha) * l + std::sin(alpha) * std::sin(beta) * m -
                      std::sin(alpha) * std::cos(beta) * n;
    const double m2 = std::cos(beta) * m + std::sin(beta) * n;
    const double n2 = std::sin(alpha) * l - std::cos(alpha) * std::sin(beta) * m +
                      std::cos(alpha) * std::cos(beta) * n;

    // The turned direction's hour angle is subtracted from the sidereal time to give the RA in [0,
    // 24).
    const double H2 = ArcTan2(m2, l2) * 12.0 / kPi;
    return {NormalizeHours(localSiderealTimeHours - H2), ArcSin(n2) * 180.0 / kPi};
}

AltAz EquatorialToAltAz(double haHours, double decDeg, double latitudeDeg) {
    const DirectionCosines c = GetDirectionCosines(haHours, decDeg);
    // phi is the latitude less 90 degrees; at latitude 90, phi is 0, so z equals N and the
    // altitude is the declination.
    const double phi = latitudeDeg * kDegToRad - kPi / 2;
    const double x = std::sin(phi) * c.N + std::cos(phi) * c.l;
    const double z = -std::sin(phi) * c.l + std::cos(phi) * c.N;
    // Due south of the zenith (m = 0, x > 0) is azimuth 0, due north 180.
    double az = -ArcTan2(c.m, x) * 180.0 / kPi;
    if (az < 0) az += 360;
    return {ArcSin(z) * 180.0 / kPi, az};
}

HourAngleDec AltAzToEquatorial(double altDeg, double azDeg, double latitudeDeg) {
    // The azimuth goes in as hours so that it enters as Az * pi / 180, negated.
    const DirectionCosines c = GetDirectionCosines(azDeg / 15.0, altDeg);
    const double phi = latitudeDeg * kDegToRad - kPi / 2;
    const double x = std::cos(phi) * c.l - std::sin(phi) * c.N;
    const double z = std::sin(phi) * c.l + std::cos(phi) * c.N;
    return {NormalizeHourAngle(-ArcTan2(c.m, x) * 12.0 / kPi), ArcSin(z) * 180.0 / kPi};
}

ScaleMatrix ScaleMatrixFromRoll(double horizontalScaleDeg, double verticalScaleDeg, double roll1Deg,
                                double roll2Deg) {
    // Half the sum of the rolls, in radians: rolls of 10 and 20 degrees give 15 degrees.
    const double t = (roll1Deg + roll2Deg) * kPi / 360.0;  // mean roll, radians
    return {std::cos(t) * horizontalScaleDeg, -verticalScaleDeg * std::sin(t),
            std::sin(t) * horizontalScaleDeg, std::cos(t) * verticalScaleDeg};
}

std::optional<PixelPosition> PlateOffsetFromScale(double deltaRaHours, double deltaDecDeg,
                                                  double refDecDeg, float refX, float refY,
                                                  const ScaleMatrix& m) {
    // D is the matrix's determinant. It is refused when small against the product of the row
    // lengths, which also refuses a zero row.
    const double D = m.M11 * m.M22 - m.M12 * m.M21;
    const double rows = std::hypot(m.M11, m.M12) * std::hypot(m.M21, m.M22);
    if (!(rows > 0) || !(std::fabs(D) >= kSingularScaleMatrix * rows)) return std::nullopt;
    // An hour of RA is 15 cos(Dec) degrees of arc at the reference declination.
    const double east = 15.0 * deltaRaHours * std::cos(refDecDeg * kDegToRad);
    // The 2x2 inverse (adjugate over D) turns degrees east and north into pixels from the
    // reference pixel.
    return PixelPosition{(east * m.M22 - m.M12 * deltaDecDeg) / D + refX,
                         (m.M11 * deltaDecDeg - east * m.M21) / D + refY};
}

}  // namespace brindlecourt
