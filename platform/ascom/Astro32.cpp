#include "platform/ascom/Astro32.h"

#include <erfa.h>

#include <QDateTime>
#include <cmath>

#include "platform/vb/Clock.h"

namespace ascom {

double LocalApparentSiderealHours(double utcJulianDate, double eastLongitudeRad) {
    const double utc1 = std::floor(utcJulianDate) + 0.5;
    const double utc2 = utcJulianDate - utc1;
    double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
    if (eraUtctai(utc1, utc2, &tai1, &tai2) < 0) return 0;
    eraTaitt(tai1, tai2, &tt1, &tt2);
    const double last = eraAnp(eraGst06a(utc1, utc2, tt1, tt2) + eastLongitudeRad);
    const double hours = last * 12.0 / M_PI;
    return hours >= 24.0 ? 0.0 : hours;
}

double now_lst(double eastLongitudeRad) {
    const QDateTime utc = vb::Clock::Instance().UtcNow();
    const QDate d = utc.date();
    const QTime t = utc.time();
    double jd1 = 0, jd2 = 0;
    if (eraDtf2d("UTC", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                 t.second() + t.msec() / 1000.0, &jd1, &jd2) < 0)
        return 0;
    return LocalApparentSiderealHours(jd1 + jd2, eastLongitudeRad);
}

}  // namespace ascom
