#include "polaralign/core/PolarError.h"

#include <erfa.h>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "platform/vb/core/VbFormat.h"

namespace brindlecourt {
namespace {

constexpr double kRadToDeg = 180.0 / kPi;
constexpr double kRadToHours = 12.0 / kPi;
constexpr double kHoursToRad = kPi / 12.0;

Row3 RowOf(const DirectionCosines& c) {
    return {c.l, c.m, c.N};
}

bool AllFinite(const std::array<HourAngleDec, 3>& plates, const std::array<double, 3>& scopeHa,
               double scopeDec) {
    if (!std::isfinite(scopeDec)) return false;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(plates[i].ha) || !std::isfinite(plates[i].Dec) ||
            !std::isfinite(scopeHa[i]))
            return false;
    }
    return true;
}

// One candidate declination of the pointing with the pole in the mount's frame that the
// third system gives for it.
struct Candidate {
    double decDeg = 0;
    Row3 pole;
    double misfit = std::numeric_limits<double>::infinity();
    PolarErrorReason reason = PolarErrorReason::None;
};

// The largest distance between a plate and where the rigid rotation with this pole (and no
// further turn about the mount's axis, the hour-angle offset having taken that) puts it.
double Misfit(const Row3& pole, double decDeg, const std::array<double, 3>& dH,
              const std::array<DirectionCosines, 3>& sky) {
    const double len = std::sqrt(pole.L * pole.L + pole.M * pole.M + pole.N * pole.N);
    const Row3 p{pole.L / len, pole.M / len, pole.N / len};
    const double rho = std::hypot(p.L, p.N);
    if (!(rho > 0)) return std::numeric_limits<double>::infinity();
    const Row3 r1{p.N / rho, 0, -p.L / rho};
    const Row3 r2{p.M * r1.N - p.N * r1.M, p.N * r1.L - p.L * r1.N, p.L * r1.M - p.M * r1.L};
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        const DirectionCosines u = GetDirectionCosines(dH[i], decDeg);
        const double x = r1.L * u.l + r1.M * u.m + r1.N * u.N;
        const double y = r2.L * u.l + r2.M * u.m + r2.N * u.N;
        const double z = p.L * u.l + p.M * u.m + p.N * u.N;
        worst = std::max(worst, std::hypot(x - sky[i].l, y - sky[i].m, z - sky[i].N));
    }
    return worst;
}

// Step 9 and the third system for one root q of the declination's quadratic, qOther being
// the other root. The third system's rows are the second's with their columns scaled by
// cos Dec, cos Dec and sin Dec, so its solution is written out: near the equator sin Dec
// would divide the rounding of C, whereas the roots' product C^2 = q qOther gives the pole's
// third component as the square root of the other root, well defined there.
Candidate TryRoot(double q, double qOther, double A, double B, double C,
                  const std::array<double, 3>& dH, const std::array<DirectionCosines, 3>& sky) {
    Candidate c;
    if (q < 0 || qOther < 0) {
        c.reason = PolarErrorReason::NegativeRoot;
        return c;
    }
    const double cos2Dec = 1 - q;
    if (!(cos2Dec >= kSingularRelativeDeterminant)) {
        c.reason = PolarErrorReason::SingularSystem;
        return c;
    }
    // The pole lies on the mount's raised side (r33 >= 0), so the pointing takes C's sign.
    const double dec = ArcSin(std::sqrt(q)) * kRadToDeg;
    c.decDeg = C < 0 ? -dec : dec;
    const double cosDec = std::sqrt(cos2Dec);
    c.pole = {A / cosDec, -B / cosDec, std::sqrt(qOther)};
    c.misfit = Misfit(c.pole, c.decDeg, dH, sky);
    return c;
}

}  // namespace

std::string PolarErrorReasonText(PolarErrorReason reason) {
    switch (reason) {
        case PolarErrorReason::None:
            return "none";
        case PolarErrorReason::InputNotANumber:
            return "a plate or mount value is not a number";
        case PolarErrorReason::TimeOutOfRange:
            return "a plate's time is out of range";
        case PolarErrorReason::HourAnglesTooClose:
            return "plates too close in hour angle";
        case PolarErrorReason::DeclinationNearEquator:
            return "declination too near the equator";
        case PolarErrorReason::SingularSystem:
            return "singular system";
        case PolarErrorReason::CoefficientOutOfRange:
            return "coefficient beyond 1";
        case PolarErrorReason::NegativeDiscriminant:
            return "negative discriminant";
        case PolarErrorReason::NegativeRoot:
            return "no declination (negative root)";
        case PolarErrorReason::PlatesNotReproduced:
            return "no axis reproduces the three plates";
    }
    return "unknown";
}

namespace {
std::string Plain(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}
// "what value unit (low to high)" when v lies outside [low, high] (not a number included).
std::string OutsideOf(const std::string& what, double v, const char* unit, double low,
                      double high) {
    if (v >= low && v <= high) return {};
    return what + " " + Plain(v) + unit + " (" + Plain(low) + " to " + Plain(high) + ")";
}
}  // namespace

std::string SiteOutOfRange(const ObservingSite& site) {
    const std::string checks[] = {
        OutsideOf("site latitude", site.latitudeDeg, " deg", -90, 90),
        OutsideOf("site longitude", site.eastLongitudeDeg, " deg", -180, 180),
        OutsideOf("site height", site.heightM, " m", -500, 9000),
    };
    for (const std::string& c : checks)
        if (!c.empty()) return c;
    return {};
}

std::string InputOutOfRange(const std::array<PlateMeasurement, 3>& plates, double scopeDecDeg,
                            const Atmosphere& atmosphere) {
    for (size_t i = 0; i < plates.size(); ++i) {
        const std::string plate = "plate " + std::to_string(i + 1);
        const PlateMeasurement& p = plates[i];
        const std::string checks[] = {
            OutsideOf(plate + " sidereal time", p.siderealTimeHours, " h", 0, 24),
            OutsideOf(plate + " solved RA", p.SolvedRA, " h", 0, 24),
            OutsideOf(plate + " solved declination", p.Dec, " deg", -90, 90),
            OutsideOf(plate + " mount hour angle", p.ScopeHA, " h", -24, 24),
        };
        for (const std::string& c : checks)
            if (!c.empty()) return c;
    }
    const std::string checks[] = {
        OutsideOf("mount declination", scopeDecDeg, " deg", -90, 90),
        OutsideOf("relative humidity", atmosphere.relativeHumidity, "", 0, 1),
        OutsideOf("pressure", atmosphere.pressureHpa, " hPa", 0, 1100),
        OutsideOf("temperature", atmosphere.temperatureC, " C", -150, 200),
    };
    for (const std::string& c : checks)
        if (!c.empty()) return c;
    if (!(atmosphere.wavelengthUm > 0 && std::isfinite(atmosphere.wavelengthUm)))
        return "wavelength " + Plain(atmosphere.wavelengthUm) + " um (above 0)";
    return {};
}

PolarError PolarErrorFromHourAngles(const std::array<HourAngleDec, 3>& plates,
                                    const std::array<double, 3>& scopeHa, double scopeDec) {
    PolarError r;
    if (!AllFinite(plates, scopeHa, scopeDec)) {
        r.reason = PolarErrorReason::InputNotANumber;
        return r;
    }

    // Direction cosines of the plates and of the mount's readings.
    std::array<DirectionCosines, 3> sky;
    std::array<Row3, 3> mount;
    for (int i = 0; i < 3; ++i) {
        sky[i] = GetDirectionCosines(plates[i].ha, plates[i].Dec);
        mount[i] = RowOf(GetDirectionCosines(scopeHa[i], scopeDec));
    }

    // Geometry that cannot give an answer, named before any system is solved.
    {
        std::array<Row3, 3> circle;
        for (int i = 0; i < 3; ++i) {
            const double h = scopeHa[i] * kHoursToRad;
            circle[i] = {std::cos(h), std::sin(h), 1};
        }
        if (RelativeDeterminant(circle[0], circle[1], circle[2]) < kMinHourAngleSpread) {
            r.reason = PolarErrorReason::HourAnglesTooClose;
            return r;
        }
    }
    if (std::fabs(std::sin(scopeDec / kRadToDeg)) < kMinAbsSinDec) {
        r.reason = PolarErrorReason::DeclinationNearEquator;
        return r;
    }

    // First system: the rotation's first row gives the hour-angle offset.
    const Solution3 first =
        Solve3Equations(mount[0], mount[1], mount[2], sky[0].l, sky[1].l, sky[2].l);
    if (first.singular) {
        r.reason = PolarErrorReason::SingularSystem;
        return r;
    }
    r.OffsetRA = NormalizeHourAngle(ArcTan2(-first.b, first.a) * kRadToHours);

    // Second system over the mount's true hour angles; cos dH keeps its sign past 6 h.
    std::array<double, 3> dH;
    std::array<Row3, 3> circle;
    for (int i = 0; i < 3; ++i) {
        dH[i] = NormalizeHours(scopeHa[i] - r.OffsetRA);
        const double h = dH[i] * kHoursToRad;
        circle[i] = {std::cos(h), std::sin(h), 1};
    }
    const Solution3 second =
        Solve3Equations(circle[0], circle[1], circle[2], sky[0].N, sky[1].N, sky[2].N);
    if (second.singular) {
        r.reason = PolarErrorReason::SingularSystem;
        return r;
    }
    const double A = second.a, B = second.b, C = second.C;

    // Validity: values of exactly 1 pass.
    if (std::fabs(A) > 1 || std::fabs(B) > 1 || std::fabs(C) > 1) {
        r.reason = PolarErrorReason::CoefficientOutOfRange;
        r.OffsetDec = 0;
        return r;
    }
    const double D = A * A + B * B - C * C - 1;
    double Q = D * D - 4 * C * C;
    if (Q < 0) {
        if (Q < -kDiscriminantRounding * D * D) {
            r.reason = PolarErrorReason::NegativeDiscriminant;
            return r;
        }
        Q = 0;
    }

    // Both roots of q = sin^2(Dec): one is the pointing's declination, the other swaps the
    // plates' distance from the axis with the axis's distance from the pole. The smaller comes
    // from the roots' product, which keeps its precision near the equator. The root whose
    // rotation reproduces the three plates is kept, and only if it does.
    const double upperQ = (-D + std::sqrt(Q)) / 2;
    const double lowerQ = upperQ > 0 ? C * C / upperQ : (-D - std::sqrt(Q)) / 2;
    const Candidate lower = TryRoot(lowerQ, upperQ, A, B, C, dH, sky);
    const Candidate upper = TryRoot(upperQ, lowerQ, A, B, C, dH, sky);
    const Candidate& best = upper.misfit < lower.misfit ? upper : lower;
    if (!std::isfinite(best.misfit)) {
        r.reason = lower.reason != PolarErrorReason::None ? lower.reason : upper.reason;
        if (r.reason == PolarErrorReason::None) r.reason = PolarErrorReason::SingularSystem;
        return r;
    }
    r.plateMisfitDeg = best.misfit * kRadToDeg;
    if (!(r.plateMisfitDeg <= kMaxPlateMisfitDeg)) {
        r.reason = PolarErrorReason::PlatesNotReproduced;
        return r;
    }
    r.OffsetDec = scopeDec - best.decDeg;

    // The pole in the mount's frame gives the amplitude and angle of the axis error.
    r.r31 = best.pole.L;
    r.r32 = best.pole.M;
    r.r33 = best.pole.N;
    double theta = ArcTan2(-r.r31, r.r33);
    r.thetaRad = theta;
    const double gamma = ArcSin(r.r32);
    r.gammaRad = gamma;
    if (theta > kPi) theta -= kTwoPi;
    r.ErrorAmplitude = ArcCos(std::cos(gamma) * std::cos(theta)) * kRadToDeg;
    double angle = ArcTan2(-std::sin(gamma) * std::cos(theta), std::sin(theta)) * kRadToDeg;
    if (angle >= 360) angle -= 360;
    if (angle < 0) angle += 360;
    r.ErrorAngle = angle;
    return r;
}

std::optional<HourAngleDec> PlateOfDate(const PlateMeasurement& plate, const ObservingSite& site,
                                        const Atmosphere& atmosphere) {
    const auto place =
        ObservedPlaceOfJ2000(plate.SolvedRA, plate.Dec, plate.utcJulianDate, site, atmosphere);
    if (!place) return std::nullopt;
    return HourAngleDec{NormalizeHours(plate.siderealTimeHours - place->raHours), place->decDeg};
}

std::optional<HourAngleDec> MountAxesOfDate(double raJ2000Hours, double decJ2000Deg,
                                            double utcJulianDate, double siderealTimeHours,
                                            const ObservingSite& site) {
    Atmosphere vacuum;
    vacuum.pressureHpa = 0;
    const auto place = ObservedPlaceOfJ2000(raJ2000Hours, decJ2000Deg, utcJulianDate, site, vacuum);
    if (!place) return std::nullopt;
    return HourAngleDec{NormalizeHours(siderealTimeHours - place->raHours), place->decDeg};
}

PolarError PolarErrorFromPlates(const std::array<PlateMeasurement, 3>& plates, double scopeDecDeg,
                                const ObservingSite& site, const Atmosphere& atmosphere) {
    std::array<HourAngleDec, 3> ofDate;
    std::array<double, 3> scopeHa;
    for (int i = 0; i < 3; ++i) {
        const auto p = PlateOfDate(plates[i], site, atmosphere);
        if (!p) {
            PolarError r;
            r.reason = PolarErrorReason::TimeOutOfRange;
            return r;
        }
        ofDate[i] = *p;
        if (std::isfinite(plates[i].ScopeDecOfDate))
            ofDate[i].Dec += scopeDecDeg - plates[i].ScopeDecOfDate;
        scopeHa[i] = plates[i].ScopeHA;
    }
    PolarError r = PolarErrorFromHourAngles(ofDate, scopeHa, scopeDecDeg);
    if (!r.Bad()) {
        const AxisAltAzError e = AxisErrorAtSite(r.ErrorAmplitude, r.ErrorAngle, site.latitudeDeg);
        r.altitudeErrorDeg = e.altitudeErrorDeg;
        r.azimuthErrorDeg = e.azimuthErrorDeg;
    }
    return r;
}

AxisAltAzError AxisErrorAtSite(double errorAmplitudeDeg, double errorAngleDeg, double latitudeDeg) {
    // The axis's north end lies at hour angle -angle and declination 90 - amplitude; at a
    // southern site the raised end is the opposite one and the visible pole the south one.
    const bool south = latitudeDeg < 0;
    double ha = -errorAngleDeg / kRadToDeg;
    double dec = (90.0 - errorAmplitudeDeg) / kRadToDeg;
    if (south) {
        ha += kPi;
        dec = -dec;
    }
    double az = 0, el = 0;
    eraHd2ae(ha, dec, latitudeDeg / kRadToDeg, &az, &el);  // azimuth from north through east
    const double poleAltDeg = std::fabs(latitudeDeg);
    const double poleAzDeg = south ? 180.0 : 0.0;
    AxisAltAzError e;
    e.altitudeErrorDeg = el * kRadToDeg - poleAltDeg;
    e.azimuthErrorDeg = eraAnpm(az - poleAzDeg / kRadToDeg) * kRadToDeg;
    return e;
}

std::vector<std::string> PolarErrorLogLines(const PolarError& error) {
    if (error.Bad())
        return {"Polar error calculation: bad solution, " + PolarErrorReasonText(error.reason)};
    return {"A = " + vb::Format(error.r31, "0.0000") + "  C = " + vb::Format(error.r33, "0.0000") +
                "  Theta = " + vb::Format(error.thetaRad, "0.0000"),
            "Gamma = " + vb::Format(error.gammaRad, "0.0000")};
}

}  // namespace brindlecourt
