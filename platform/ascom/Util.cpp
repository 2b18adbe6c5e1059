#include "platform/ascom/Util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/vb/Wait.h"

namespace ascom {

void Util::WaitForMilliseconds(double ms) {
    vb::WaitMilliseconds(ms);
}

std::string IUtil::DegreesToDMS(double degrees, const std::string& degDelim,
                                const std::string& minDelim, const std::string& secDelim,
                                int secDecimals) {
    secDecimals = std::clamp(secDecimals, 0, 9);
    const double scale = std::pow(10.0, secDecimals);
    // Whole units of the last shown digit, so that rounding carries upwards correctly.
    const double units = std::round(std::fabs(degrees) * 3600.0 * scale);
    const double perMinute = 60 * scale, perDegree = 3600 * scale;
    const double d = std::floor(units / perDegree);
    const double m = std::floor((units - d * perDegree) / perMinute);
    const double sec = (units - d * perDegree - m * perMinute) / scale;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%02.0f", d);
    std::string text = (degrees < 0 && units > 0 ? "-" : "") + std::string(buf) + degDelim;
    std::snprintf(buf, sizeof buf, "%02.0f", m);
    text += std::string(buf) + minDelim;
    std::snprintf(buf, sizeof buf, "%0*.*f", secDecimals > 0 ? secDecimals + 3 : 2, secDecimals,
                  sec);
    return text + buf + secDelim;
}

void RegisterUtil() {
    vb::ComponentFactory::Instance().Register(kUtilProgId, [] { return std::make_shared<Util>(); });
}

}  // namespace ascom
