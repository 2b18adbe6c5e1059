// polar_error: the polar-error computation of Brindlecourt on outside data. Reads one JSON
// object on standard input and prints one JSON line:
//
//   in:  {"site": {"lat_deg", "lon_deg" (east), "height_m"},
//         "atmosphere": {"pressure_hpa", "temperature_c", "relative_humidity" (0 to 1),
//                        "wavelength_um"}   (optional; absent = the standard one),
//         "plates": [three of {"utc" (ISO 8601, Z), "lst_h", "solved_ra_h",
//                    "solved_dec_deg" (J2000), "scope_ha_h", "mount_dec_deg"}]}
//   out: {"alt_err_arcsec", "az_err_arcsec", "amplitude_arcsec", "angle_deg",
//         "bad": true|false, "reason": null|"text"}
//
// alt_err is the altitude of the axis's raised end minus the visible pole's, az_err its
// azimuth minus the pole's (azimuth from north through east), both on their own circles. The
// mount's declination is the first plate's (the run reads it once, at its start). Other
// fields are ignored. Input that cannot be read, or that lies outside what the computation is
// meant for (SiteOutOfRange: latitude, longitude, height; InputOutOfRange: sidereal time,
// solved RA and declination, mount hour angle and declination, humidity, pressure,
// temperature, wavelength), gives bad with a reason beginning "input:" and exit status 2.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <array>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "polaralign/core/PolarError.h"

using namespace brindlecourt;

namespace {

struct InputError {
    std::string what;
};

double Number(const QJsonObject& o, const char* key, const std::string& where) {
    const QJsonValue v = o.value(key);
    if (!v.isDouble()) throw InputError{where + "." + key + " must be a number"};
    return v.toDouble();
}

double UtcOf(const QJsonObject& o, const std::string& where) {
    static const QRegularExpression iso(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2}(?:\\.\\d+)?)Z$");
    const QJsonValue v = o.value("utc");
    const auto m = iso.match(v.toString());
    if (!v.isString() || !m.hasMatch())
        throw InputError{where + ".utc must read YYYY-MM-DDThh:mm:ss[.fff]Z"};
    const auto jd =
        UtcJulianDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                      m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toDouble());
    if (!jd) throw InputError{where + ".utc is not a valid instant"};
    return *jd;
}

std::string Quoted(const std::string& text) {
    return QJsonDocument(QJsonArray{QString::fromStdString(text)})
        .toJson(QJsonDocument::Compact)
        .mid(1)
        .chopped(1)
        .toStdString();
}

void Print(const PolarError& e, const std::string& inputProblem = {}) {
    const bool bad = e.Bad() || !inputProblem.empty();
    std::string reason = "null";
    if (!inputProblem.empty())
        reason = Quoted("input: " + inputProblem);
    else if (e.Bad())
        reason = Quoted(PolarErrorReasonText(e.reason));
    std::printf(
        "{\"alt_err_arcsec\":%.3f,\"az_err_arcsec\":%.3f,\"amplitude_arcsec\":%.3f,"
        "\"angle_deg\":%.6f,\"bad\":%s,\"reason\":%s}\n",
        e.altitudeErrorDeg * 3600, e.azimuthErrorDeg * 3600, e.ErrorAmplitude * 3600, e.ErrorAngle,
        bad ? "true" : "false", reason.c_str());
}

}  // namespace

int main() {
    const std::string text{std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>()};
    try {
        QJsonParseError parseError;
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
        if (!doc.isObject())
            throw InputError{"not a JSON object (" + parseError.errorString().toStdString() + ")"};
        const QJsonObject root = doc.object();

        const QJsonObject siteJson = root.value("site").toObject();
        ObservingSite site;
        site.latitudeDeg = Number(siteJson, "lat_deg", "site");
        site.eastLongitudeDeg = Number(siteJson, "lon_deg", "site");
        site.heightM = Number(siteJson, "height_m", "site");
        const std::string siteOutOfRange = SiteOutOfRange(site);
        if (!siteOutOfRange.empty()) throw InputError{siteOutOfRange + " out of range"};

        Atmosphere atmosphere = StandardAtmosphere(site.heightM);
        if (root.contains("atmosphere")) {
            const QJsonObject a = root.value("atmosphere").toObject();
            atmosphere.pressureHpa = Number(a, "pressure_hpa", "atmosphere");
            atmosphere.temperatureC = Number(a, "temperature_c", "atmosphere");
            atmosphere.relativeHumidity = Number(a, "relative_humidity", "atmosphere");
            atmosphere.wavelengthUm = Number(a, "wavelength_um", "atmosphere");
        }

        const QJsonArray platesJson = root.value("plates").toArray();
        if (platesJson.size() != 3) throw InputError{"plates must hold three plates"};
        std::array<PlateMeasurement, 3> plates;
        double mountDec = 0;
        for (int i = 0; i < 3; ++i) {
            const std::string where = "plates[" + std::to_string(i) + "]";
            const QJsonObject p = platesJson.at(i).toObject();
            plates[i].utcJulianDate = UtcOf(p, where);
            plates[i].siderealTimeHours = Number(p, "lst_h", where);
            plates[i].SolvedRA = Number(p, "solved_ra_h", where);
            plates[i].Dec = Number(p, "solved_dec_deg", where);
            plates[i].ScopeHA = Number(p, "scope_ha_h", where);  // folded once checked
            const double dec = Number(p, "mount_dec_deg", where);
            if (i == 0) mountDec = dec;
        }
        const std::string outOfRange = InputOutOfRange(plates, mountDec, atmosphere);
        if (!outOfRange.empty()) throw InputError{outOfRange + " out of range"};
        for (PlateMeasurement& plate : plates) plate.ScopeHA = NormalizeHours(plate.ScopeHA);
        Print(PolarErrorFromPlates(plates, mountDec, site, atmosphere));
        return 0;
    } catch (const InputError& e) {
        Print(PolarError{}, e.what);
        return 2;
    }
}
