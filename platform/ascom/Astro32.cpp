/*
 * Takes the clock service's UTC time, turns it into a Julian date and passes it to the shared
 * astronomy core for local sidereal time.
 */
#include "platform/ascom/Astro32.h"

#include <QDateTime>
#include <cmath>

#include "astro/core/JulianDate.h"
#include "astro/core/SiderealTime.h"
#include "platform/vb/Clock.h"

namespace ascom {

double UtcJulianDateNow() {
    const QDateTime utc = vb::Clock::Instance().UtcNow();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // Milliseconds become fractional seconds: 30 s and 250 ms give 30.25.
    return astro::JulianDate(
        {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0});
}

double now_lst(double eastLongitudeRad) {
    // The core takes degrees, so pi/2 radians east becomes 90.
    return astro::LocalSiderealHoursAt(UtcJulianDateNow(), eastLongitudeRad * 180.0 / M_PI);
}

}  // namespace ascom
