/*
 * Keeps one process-wide world, built on first use, whose Reset rebuilds the star catalogue, focus
 * model, focuser and mount from a configuration and restarts the temperature drift and frame count
 * at the clock's present time. Time, sidereal time, temperature, focuser position and pointing are
 * not stored but worked out from the clock and the mount on each call. Scene gathers these into
 * what the camera sees, and RenderFrame renders that scene with a noise seed taken from the frame
 * counter, adding per-frame seeing when jitter is set.
 */
#include "platform/sim/World.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/sim/core/Astro.h"
#include "platform/sim/core/SimRandom.h"
#include "platform/vb/Clock.h"

namespace sim {
namespace {
// Photons per second and square centimetre of a magnitude-0 star in the visual band.
constexpr double kMag0PhotonsPerSecCm2 = 1.0e6;
// Turns the milliseconds since Reset into hours for the temperature drift.
constexpr double kMsPerHour = 3.6e6;

// Milliseconds are folded into the seconds; a date that ERFA rejects gives a Julian date of 0.
double JulianDateOf(const QDateTime& utc) {
    const QDate d = utc.date();
    const QTime t = utc.time();
    return JulianDate(d.year(), d.month(), d.day(), t.hour(), t.minute(),
                      t.second() + t.msec() / 1000.0);
}
}  // namespace

World& World::Instance() {
    static World world;
    return world;
}

World::World() {
    Reset();
}

namespace {

// Where the telescope points at the start: the configuration's right ascension, or else the
// one in OBSERVATORY_SIM_POINTING_RA (hours), which whole-program tests set so that every run
// sees the same stars whatever the time of day, or else the meridian.
double StartRaHours(const WorldConfig& config, double lst) {
    // A finite configured value is used as it is, even outside 0 to 24. The environment value must
    // parse to its very end and lie in [0, 24): "6.5" gives 6.5, while "6.5h" or "24" fall back to
    // the sidereal time.
    if (std::isfinite(config.pointingRaHours)) return config.pointingRaHours;
    if (const char* text = std::getenv("OBSERVATORY_SIM_POINTING_RA")) {
        const char* end = text + std::strlen(text);
        double ra = NAN;
        const auto [stop, error] = std::from_chars(text, end, ra);
        if (error == std::errc() && stop == end && ra >= 0 && ra < 24) return ra;
    }
    return lst;
}

}  // namespace

void World::Reset(const WorldConfig& config) {
    config_ = config;
    catalog_ = std::make_unique<StarCatalog>(
        CatalogParams{config.seed, config.faintestMag, CatalogParams{}.brightestMag});
    focus_ = std::make_unique<FocusModel>(config.focus, config.optics, config.camera.pixelSizeUm);
    startMs_ = vb::Clock::Instance().NowMs();
    tempFixed_ = false;
    focuser_ = std::make_unique<FocuserMechanics>(config.focuser, config.focuserStartPosition);
    // Must come after config_ is set, since the sidereal time uses the new site's longitude.
    const double lst = LocalSiderealHours();
    mount_.Reset(config.mount, StartRaHours(config, lst), config.pointingDecDeg, lst);
    frames_ = 0;
}

CameraGeometry World::Camera() const {
    CameraGeometry c = config_.camera;
    c.focalLengthMm = config_.optics.focalLengthMm;
    return c;
}

double World::JulianDateNow() const {
    return JulianDateOf(vb::Clock::Instance().UtcNow());
}

double World::LocalSiderealHours() const {
    return sim::LocalSiderealHours(JulianDateNow(), config_.site.longitudeDeg);
}

double World::TemperatureC() const {
    if (tempFixed_) return fixedTempC_;
    // With the defaults, 90 minutes after Reset gives 12 + (-0.8 × 1.5) = 10.8 °C.
    const double hours = (vb::Clock::Instance().NowMs() - startMs_) / kMsPerHour;
    return config_.startTempC + config_.tempDriftCPerHour * hours;
}

void World::SetTemperatureC(double tempC) {
    tempFixed_ = true;
    fixedTempC_ = tempC;
}

double World::FocuserPosition() {
    return focuser_->OpticalPosition(vb::Clock::Instance().NowMs());
}

double World::Mag0EPerSec() const {
    // Aperture diameter in mm divided by 20 gives the radius in cm, so 200 mm gives 10 cm; the
    // obstruction's squared fraction takes out the central area it blocks.
    const double radiusCm = config_.optics.apertureMm / 20.0;
    const double clear = 1 - config_.optics.obstruction * config_.optics.obstruction;
    return kMag0PhotonsPerSecCm2 * M_PI * radiusCm * radiusCm * clear * config_.quantumEfficiency;
}

double World::SkyEPerSecPerPx() const {
    const double scale = PlateScaleArcsecPerPx(Camera());
    // The sky's surface brightness becomes a flux per square arcsecond, scaled by one pixel's area
    // in square arcseconds.
    return Mag0EPerSec() * std::pow(10.0, -0.4 * config_.skyMagPerArcsec2) * scale * scale;
}

double World::PointingRaHours() {
    double ra = 0, dec = 0;
    mount_.SkyAxis(ra, dec);
    return ra;
}

double World::PointingDecDeg() {
    double ra = 0, dec = 0;
    mount_.SkyAxis(ra, dec);
    return dec;
}

SkyScene World::Scene() {
    SkyScene s;
    s.catalog = catalog_.get();
    s.camera = Camera();
    double ra = 0, dec = 0;
    mount_.SkyAxis(ra, dec);
    // Hours to degrees, 15 degrees per hour.
    s.axisRaDeg = ra * 15.0;
    s.axisDecDeg = dec;
    s.psf = focus_->Psf(FocuserPosition(), TemperatureC());
    s.mag0EPerSec = Mag0EPerSec();
    s.skyEPerSecPerPx = SkyEPerSecPerPx();
    return s;
}

Image World::RenderFrame(const FrameParams& frame) {
    // frames_ advances on every frame, with or without jitter, so the seeds follow the frame
    // order.
    const uint64_t seed = MixSeed(config_.seed, 0x5EED0000ull + frames_++);
    SkyScene scene = Scene();
    if (config_.focus.seeingJitter > 0) {
        // This frame's seeing: the seeing disc scaled by a normal deviate, the defocus kept.
        Rng rng(MixSeed(seed, 0x5EE1ull));
        const double h0 = focus_->Hfd0Px();
        // The scale factor never drops below 0.2, so a large negative deviate cannot shrink the
        // seeing disc below a fifth or turn it negative.
        const double seeing = h0 * std::max(0.2, 1 + config_.focus.seeingJitter * rng.Normal());
        // The defocus is what the model's diameter holds beyond the seeing, in quadrature. With h0
        // = 2 and a model diameter of 2.5, defocus2 = 2.25; a jittered seeing of 2.2 gives
        // sqrt(4.84 + 2.25) ≈ 2.66 and an annulus weight of 2.25 / 7.09 ≈ 0.32.
        const double defocus2 = std::max(0.0, scene.psf.hfdPx * scene.psf.hfdPx - h0 * h0);
        scene.psf.hfdPx = std::sqrt(seeing * seeing + defocus2);
        scene.psf.annulusWeight = defocus2 / (scene.psf.hfdPx * scene.psf.hfdPx);
    }
    return sim::RenderFrame(scene, config_.sensor, frame, RenderOptions{true, seed});
}

}  // namespace sim
