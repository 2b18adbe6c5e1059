#include "devices/focuser_telescope/core/TelescopeMath.h"

#include <erfa.h>

#include "platform/vb/core/VbMath.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace telescopecore {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kArcSecPerDeg = 3600;
constexpr double kArcSecPerHour = 54000;  // 3600 x 15
constexpr double kJdUnixEpoch = 2440587.5;
constexpr double kMsPerDay = 86400000.0;
// TT - UTC near the present (32.184 s + 37 leap seconds); a second either way moves the
// sidereal time by far less than any use of it here needs.
constexpr double kTtMinusUtcDays = 69.184 / 86400.0;
// The divisor that stands for an exact zero, as the program's NonZeroValue gives it.
constexpr double kNonZero = 4E-100;

double NonZero(double v) {
    return v == 0 ? kNonZero : v;
}

}  // namespace

int16_t MeridianSideForHourAngle(double hourAngleDeg, double zoneDeg, int16_t currentSide) {
    if (hourAngleDeg < -zoneDeg) return kSideEast;
    if (hourAngleDeg > zoneDeg) return kSideWest;
    return currentSide;
}

double JulianDateFromUnixMs(double unixMs) {
    return kJdUnixEpoch + unixMs / kMsPerDay;
}

double LocalSiderealHours(double jdUtc, double eastLongitudeDeg) {
    const double gastRad = eraGst06a(jdUtc, 0.0, jdUtc, kTtMinusUtcDays);
    double lst = (gastRad * 180.0 / kPi + eastLongitudeDeg) / 15.0;
    lst = std::fmod(lst, 24.0);
    if (lst < 0) lst += 24.0;
    return lst;
}

double HourAngleHours(double lstHours, double raHours) {
    double ha = std::fmod(lstHours - raHours, 24.0);
    if (ha < -12) ha += 24;
    if (ha > 12) ha -= 24;
    return ha;
}

std::optional<double> ParseSexagesimalDegrees(const std::string& text) {
    std::string s;
    for (char ch : text) s += (ch == ':' || ch == '\t') ? ' ' : ch;
    std::istringstream in(s);
    std::string first;
    if (!(in >> first)) return std::nullopt;
    double sign = 1;
    if (first == "+" || first == "-") {
        sign = first == "-" ? -1 : 1;
        if (!(in >> first)) return std::nullopt;
    } else if (first[0] == '+' || first[0] == '-') {
        sign = first[0] == '-' ? -1 : 1;
        first.erase(0, 1);
    }
    std::vector<std::string> parts{first};
    std::string more;
    while (in >> more) parts.push_back(more);
    if (parts.size() > 3) return std::nullopt;
    double value = 0, unit = 1;
    for (const std::string& p : parts) {
        size_t used = 0;
        double v = 0;
        try {
            v = std::stod(p, &used);
        } catch (...) {
            return std::nullopt;
        }
        if (used != p.size() || v < 0 || !std::isfinite(v)) return std::nullopt;
        value += v / unit;
        unit *= 60;
    }
    return sign * value;
}

std::optional<int16_t> RecenterAxisMove(const RecenterAxis& axis, const RecenterSides& sides) {
    const float distance = std::fabs(axis.starCenterPx - static_cast<float>(axis.targetPx));
    if (axis.deadBandPx > distance) return int16_t{0};
    float move = static_cast<float>(axis.targetPx) - axis.starCenterPx;
    int16_t side = 0;
    switch (sides.meridianSide) {
        case kSideEast:
        case kSideWest:
            side = sides.meridianSide;
            break;
        case kSideUndetermined:
            side = sides.hourAngleHours > 0 ? kSideWest : kSideEast;
            break;
        case kSideFlipsNotHandled:
            side = 0;  // no side: never mirrored
            break;
        default:
            return int16_t{0};
    }
    if (side != 0 && sides.calibrationSide == -side) move = -move;
    const double rounded = vb::RoundHalfEven(move);
    if (rounded < std::numeric_limits<int16_t>::min() ||
        rounded > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(rounded);
}

SkyOffset OffsetForPixelMove(const PixelCalibration& cal, int16_t moveX, int16_t moveY,
                             double currentDecDeg) {
    const double a = cal.xPixelsPerArcSecRA, b = cal.yPixelsPerArcSecRA;
    const double cx = cal.xPixelsPerArcSecDec, d = cal.yPixelsPerArcSecDec;
    const double lengthRa = NonZero(std::sqrt(a * a + b * b));
    const double lengthDec = NonZero(std::sqrt(d * d + cx * cx));
    // The star should move by (moveX, moveY): the sky must shift the other way.
    const double px = -moveX, py = -moveY;
    SkyOffset off;
    off.decDeg = (d * py + cx * px) / (lengthDec * lengthDec) / kArcSecPerDeg;
    const double newDecRad = (currentDecDeg + off.decDeg) * 4 * std::atan(1.0) / 180;
    off.raHours =
        (a * px + b * py) / (lengthRa * lengthRa) / kArcSecPerHour / NonZero(std::cos(newDecRad));
    return off;
}

SkyPosition PositionForPixelMove(const PixelCalibration& cal, int16_t moveX, int16_t moveY,
                                 const SkyPosition& now) {
    const SkyOffset off = OffsetForPixelMove(cal, moveX, moveY, now.decDeg);
    SkyPosition to;
    to.decDeg = std::clamp(now.decDeg + off.decDeg, kDecMinDeg, kDecMaxDeg);
    to.raHours = std::fmod(now.raHours + off.raHours, 24.0);
    if (to.raHours < 0) to.raHours += 24.0;
    if (to.raHours >= 24.0) to.raHours = 0;
    return to;
}

}  // namespace telescopecore
