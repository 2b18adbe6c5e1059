#pragma once
// The platform's astrometry objects ("NOVAS.Site", "NOVAS.Star", "NOVAS.Earth") on the
// shared astronomy core. The UTC Julian date the programs hand in stands for UT1; the
// models form terrestrial time from it.
//
// Units: right ascension in hours; declination, latitude and longitude (east positive) in
// degrees; height in metres; temperature in degrees C; pressure in hPa (millibars).

#include <memory>
#include <string>

#include "platform/vb/core/CreateObject.h"

namespace ascom {

inline constexpr const char* kNovasSiteProgId = "NOVAS.Site";
inline constexpr const char* kNovasStarProgId = "NOVAS.Star";
inline constexpr const char* kNovasEarthProgId = "NOVAS.Earth";

// The place of observation. Each value is checked as it is set: a latitude outside -90 to
// 90, a longitude outside -180 to 180 or any value that is not a finite number raises
// Invalid procedure call (5) naming the value and its limit, and the site keeps what it had.
class INovasSite : public vb::ComObject {
  public:
    virtual double Latitude() const = 0;
    virtual void SetLatitude(double deg) = 0;
    virtual double Longitude() const = 0;
    virtual void SetLongitude(double deg) = 0;
    virtual double Height() const = 0;
    virtual void SetHeight(double metres) = 0;
    virtual double Temperature() const = 0;
    virtual void SetTemperature(double degC) = 0;
    virtual double pressure() const = 0;
    virtual void Setpressure(double hPa) = 0;
};

// A position computed for a star.
class INovasPosition : public vb::ComObject {
  public:
    virtual double RightAscension() const = 0;
    virtual double Declination() const = 0;
};

// A catalogue star (J2000 place).
class INovasStar : public vb::ComObject {
  public:
    virtual std::string catalog() const = 0;
    virtual void Setcatalog(const std::string& name) = 0;
    virtual double RightAscension() const = 0;
    virtual void SetRightAscension(double hours) = 0;
    virtual double Declination() const = 0;
    virtual void SetDeclination(double deg) = 0;
    // The star's place of date as seen from the site at the Julian date (UTC): its observed
    // right ascension (from the equinox, [0, 24)) and declination, refracted by the site's
    // pressure and temperature when refract is True. A date the time scales cannot take
    // raises Invalid procedure call (5).
    virtual std::shared_ptr<INovasPosition> GetTopocentricPosition(double jd,
                                                                   const INovasSite& site,
                                                                   bool refract) = 0;
};

// The Earth's orientation of date.
class INovasEarth : public vb::ComObject {
  public:
    virtual void SetForTime(double jd) = 0;
    virtual double TrueObliquity() const = 0;        // degrees
    virtual double NutationInLongitude() const = 0;  // arc-seconds
};

// Makes the three creatable.
void RegisterNovas();

}  // namespace ascom
