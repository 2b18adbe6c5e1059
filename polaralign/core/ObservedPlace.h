#pragma once
// The polar alignment's names for the shared observed place of date (astro/core): plates
// are brought to date there before any hour angle is formed from them.

#include <optional>

#include "astro/core/JulianDate.h"
#include "astro/core/ObservedPlace.h"

namespace brindlecourt {

using astro::Atmosphere;
using astro::ObservedPlace;
using astro::ObservedPlaceOfJ2000;
using astro::ObservingSite;
using astro::StandardAtmosphere;

// The Julian date (UTC) of a calendar instant; empty for an impossible date.
inline std::optional<double> UtcJulianDate(int year, int month, int day, int hour, int minute,
                                           double second) {
    return astro::JulianDateOfValidInstant({year, month, day, hour, minute, second});
}

}  // namespace brindlecourt
