// modUtility's time and coordinate procedures: the program's entries to the shared
// astronomy core, with their log lines and their empty results while there is no site.

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <cmath>

#include "astro/core/JulianDate.h"
#include "astro/core/SiderealTime.h"
#include "astro/core/SphericalAstronomy.h"
#include "common/ProgramServices.h"
#include "common/modNovas.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "platform/ascom/Astro32.h"
#include "platform/vb/Clock.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace {

// 4·atan(1) is π.
const double kPi = 4 * std::atan(1.0);
constexpr double kSecondsPerHour = 3600;

// The label is appended right after the description and brings its own leading blank.
void LogError(const vb::VbError& e, const char* label) {
    Services().AddToLog("Error " + QString::number(e.Number()) + ": " +
                        QString::fromStdString(e.Description()) + label);
}

double SiteLatitude() {
    // Error 91 while no site object exists.
    if (!objNovasSite) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    return objNovasSite->Latitude();
}

// " 12": the number with the blank its text has when it is not negative.
QString SpacedNumber(double v) {
    return (v < 0 ? "" : " ") + QString::fromStdString(vb::NumberText(v));
}

}  // namespace

// Any exception gives 0, so callers work with Julian date 0 rather than an error.
double JulianDateNow() {
    try {
        return ascom::UtcJulianDateNow();
    } catch (...) {
        return 0;
    }
}

void JulianDateToDate(double jd, QString& dateText, double& dayFraction) {
    const astro::CalendarDate d = astro::CalendarDateOfJulianDate(jd);
    // The calendar day carries the time as a fraction: day 15.75 gives 15 in the text and 0.75 as
    // dayFraction.
    const double wholeDay = vb::Fix(d.day);
    dateText = SpacedNumber(d.month) + SpacedNumber(wholeDay) + SpacedNumber(d.year);
    dayFraction = d.day - wholeDay;
}

double GetUtcOffsetHours() {
    const QDateTime utc = vb::Clock::Instance().UtcNow();
    // offsetFromUtc gives seconds at the current instant, so daylight saving is included: 19800 s
    // gives 5.5 h.
    return QTimeZone::systemTimeZone().offsetFromUtc(utc) / kSecondsPerHour;
}

QString GetUtcTimeText() {
    return QLocale::system().toString(vb::Clock::Instance().UtcNow().time(), QLocale::LongFormat);
}

QString GetLocalTimeText() {
    return QLocale::system().toString(vb::Clock::Instance().UtcNow().toLocalTime().time(),
                                      QLocale::LongFormat);
}

double Deg2Rad(double degrees) {
    // Divides by degrees per radian: 180 gives π.
    return degrees / (180 / kPi);
}

double Rad2Deg(double radians) {
    return (180 / kPi) * radians;
}

void CorrectDegree(double& degrees) {
    degrees = astro::FoldDegrees(degrees);
}

double arcSin(double& x) {
    // On an error the failure is logged with the label " Function.arcSin" and 0 comes back.
    try {
        return astro::ArcSin(x);
    } catch (const vb::VbError& e) {
        LogError(e, " Function.arcSin");
        return 0;
    }
}

double arcCos(double x) {
    try {
        // Same as arcSin, logged as " Functions.arcCos".
        return astro::ArcCos(x);
    } catch (const vb::VbError& e) {
        LogError(e, " Functions.arcCos");
        return 0;
    }
}

double Greenwich_SideralTime() {
    // Mean sidereal time for the current Julian date; if that date came back as 0, the result is
    // for date 0.
    return astro::MeanSiderealHours(JulianDateNow());
}

HoursOrEmpty GetApparentSiderealTime() {
    const auto earth = vb::CreateObject<ascom::INovasEarth>(ascom::kNovasEarthProgId);
    if (!boolNovasAvailable) return {};
    earth->SetForTime(JulianDateNow());
    const astro::Nutation nutation{earth->NutationInLongitude(), earth->TrueObliquity()};
    // Apparent time is the mean time plus the equation of the equinoxes, built from the nutation
    // in longitude and the true obliquity for the current date.
    return {Greenwich_SideralTime() + astro::EquationOfEquinoxesHours(nutation)};
}

HoursOrEmpty LST() {
    // Empty without NOVAS; an error, a missing site included, is logged and also gives an empty
    // result.
    if (!boolNovasAvailable) return {};
    try {
        const double apparent = GetApparentSiderealTime();
        if (!objNovasSite) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
        return {astro::LocalSiderealHours(apparent, objNovasSite->Longitude())};
    } catch (const vb::VbError& e) {
        LogError(e, " Functions.LST");
        return {};
    }
}

double GetHourAngle24(double ra) {
    return astro::HourAngle24Hours(LST(), ra);
}

double GetHourAngle(double ra) {
    return astro::HourAngleHours(LST(), ra);
}

double AngularDistance(double ra1, double dec1, double ra2, double dec2) {
    return astro::AngularDistanceArcsec(ra1, dec1, ra2, dec2);
}

void Horizon2Equatorial(double az, double alt, double& ra, double& dec) {
    // Without NOVAS the outputs are left as they were.
    if (!boolNovasAvailable) return;
    try {
        const astro::HourAnglePlace p = astro::HorizonToEquatorial(az, alt, SiteLatitude());
        dec = p.decDeg;
        // Right ascension is local sidereal time minus the hour angle, brought into 0..24 by one
        // addition: LST 2 h and hour angle 5 h give -3, then 21.
        double r = LST() - p.hourAngleHours;
        if (r < 0) r += 24;
        ra = r;
    } catch (const vb::VbError& e) {
        LogError(e, " Horizon2Equatorial");
    }
}

void Equatorial2Horizon(double ra, double dec, double& az, double& alt) {
    if (!boolNovasAvailable) return;
    try {
        // The hour angle goes in its 0..24 form; az and alt change only when the conversion
        // succeeds.
        const astro::HorizonPlace p =
            astro::EquatorialToHorizon(GetHourAngle24(ra), dec, SiteLatitude());
        alt = p.altitudeDeg;
        az = p.azimuthDeg;
    } catch (const vb::VbError& e) {
        LogError(e, " Equatorial2Horizon");
    }
}

// Replaces ra and dec in place with the topocentric place for now. A missing site raises error 91
// here, since this function catches nothing.
bool GetTopocentricPlace(double& ra, double& dec) {
    if (!boolNovasAvailable) return false;
    std::shared_ptr<ascom::INovasStar> star;
    if (!CreateNovasStar(star)) {
        Services().AddToLog("Could not create NOVAS star");
        return false;
    }
    const double jd = JulianDateNow();
    star->SetRightAscension(ra);
    star->SetDeclination(dec);
    if (!objNovasSite) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    const auto place = star->GetTopocentricPosition(jd, *objNovasSite, true);
    ra = place->RightAscension();
    dec = place->Declination();
    return true;
}
