/*
 * Implements the three NOVAS objects and makes them creatable by identifier. A site holds the
 * observer's place and weather, and checks each value as it is set. A star holds a J2000 place.
 * Given a Julian date and a site, it asks the astronomy core for the observed place and hands back
 * a new position object. An Earth object computes nutation for the date last passed to SetForTime,
 * and both of its getters read that one stored result.
 */
#include "platform/ascom/Novas.h"

#include <cmath>

#include "astro/core/ObservedPlace.h"
#include "astro/core/SiderealTime.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"

namespace ascom {
namespace {

constexpr double kMaxLatitudeDeg = 90;
constexpr double kMaxLongitudeDeg = 180;
// A new site: sea level at the standard temperature and pressure.
constexpr double kDefaultTemperatureC = 10;
constexpr double kDefaultPressureHpa = 1010;

std::string Number(double v) {
    return vb::NumberText(v);
}

// Raises before returning, so a setter's assignment never runs and the site keeps its old value. A
// limit of 0 checks only that the value is finite, which is how height, temperature and pressure
// pass any sign. For example, latitude 91 against limit 90 raises a text naming 91 and the range
// -90 to 90, while NaN raises "is not a number".
double Checked(const char* name, double v, double limit) {
    if (!std::isfinite(v))
        vb::Raise(vb::kErrInvalidCall, kNovasSiteProgId, std::string(name) + " is not a number");
    // The bound is inclusive: exactly 90 or -180 passes.
    if (limit > 0 && std::fabs(v) > limit)
        vb::Raise(vb::kErrInvalidCall, kNovasSiteProgId,
                  std::string(name) + " " + Number(v) + " is outside -" + Number(limit) + " to " +
                      Number(limit));
    return v;
}

class NovasSite : public INovasSite {
  public:
    double Latitude() const override { return latitude_; }
    void SetLatitude(double deg) override { latitude_ = Checked("Latitude", deg, kMaxLatitudeDeg); }
    double Longitude() const override { return longitude_; }
    void SetLongitude(double deg) override {
        longitude_ = Checked("Longitude", deg, kMaxLongitudeDeg);
    }
    double Height() const override { return height_; }
    void SetHeight(double metres) override { height_ = Checked("Height", metres, 0); }
    double Temperature() const override { return temperature_; }
    void SetTemperature(double degC) override { temperature_ = Checked("Temperature", degC, 0); }
    double pressure() const override { return pressure_; }
    void Setpressure(double hPa) override { pressure_ = Checked("Pressure", hPa, 0); }

  private:
    double latitude_ = 0, longitude_ = 0, height_ = 0;
    // A site created and never set reports latitude, longitude and height 0 with these weather
    // values.
    double temperature_ = kDefaultTemperatureC, pressure_ = kDefaultPressureHpa;
};

class NovasPosition : public INovasPosition {
  public:
    NovasPosition(double ra, double dec) : ra_(ra), dec_(dec) {}
    double RightAscension() const override { return ra_; }
    double Declination() const override { return dec_; }

  private:
    double ra_, dec_;
};

class NovasStar : public INovasStar {
  public:
    std::string catalog() const override { return catalog_; }
    void Setcatalog(const std::string& name) override { catalog_ = name; }
    double RightAscension() const override { return ra_; }
    void SetRightAscension(double hours) override { ra_ = hours; }
    double Declination() const override { return dec_; }
    void SetDeclination(double deg) override { dec_ = deg; }

    std::shared_ptr<INovasPosition> GetTopocentricPosition(double jd, const INovasSite& site,
                                                           bool refract) override {
        // The site's values are read at the moment of the call, so changing the site afterwards
        // does not alter a position already returned.
        const astro::ObservingSite where{site.Latitude(), site.Longitude(), site.Height()};
        astro::Atmosphere air;
        air.temperatureC = site.Temperature();
        air.pressureHpa = refract ? site.pressure() : 0;  // no air, no refraction
        const auto place = astro::ObservedPlaceOfJ2000(ra_, dec_, jd, where, air);
        // The core gives an empty result for a date its time scales cannot convert. The error is
        // raised with the star's identifier as its source.
        if (!place)
            vb::Raise(vb::kErrInvalidCall, kNovasStarProgId,
                      "Julian date " + Number(jd) + " is outside the time scales' range");
        // Each call returns a new position holding plain numbers, independent of later changes to
        // the star.
        return std::make_shared<NovasPosition>(place->raHours, place->decDeg);
    }

  private:
    std::string catalog_;
    double ra_ = 0, dec_ = 0;
};

class NovasEarth : public INovasEarth {
  public:
    // Nutation is computed once per date here, so both getters return values for the same instant.
    void SetForTime(double jd) override { nutation_ = astro::NutationOfDate(jd); }
    double TrueObliquity() const override { return nutation_.trueObliquityDeg; }
    double NutationInLongitude() const override { return nutation_.nutationInLongitudeArcsec; }

  private:
    astro::Nutation nutation_;
};

}  // namespace

// Each registered factory makes a fresh object on every creation, so no state is shared between
// created objects.
void RegisterNovas() {
    auto& factory = vb::ComponentFactory::Instance();
    factory.Register(kNovasSiteProgId, [] { return std::make_shared<NovasSite>(); });
    factory.Register(kNovasStarProgId, [] { return std::make_shared<NovasStar>(); });
    factory.Register(kNovasEarthProgId, [] { return std::make_shared<NovasEarth>(); });
}

}  // namespace ascom
