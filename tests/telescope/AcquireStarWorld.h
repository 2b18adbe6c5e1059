#pragma once
// The simulated observatory set up for star acquisition, shared by the end-to-end tests and
// the AcquireStar benchmark: the focus runs' world with the simulator's own camera (1" a
// pixel, the AcquireStar settings' default plate scale), the telescope on a start field with
// its reported position some arc minutes off (a sync offset), and the truth read back from
// the world: where the optical axis looks and which catalogue star a stored target is.
// Angles here are computed from the world's J2000 places on their own, never by the program.

#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/frmMain.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/sim/World.h"
#include "platform/sim/core/SimRandom.h"
#include "tests/focus/FocusRunWorld.h"

namespace acquireworld {

inline constexpr double kDegPerRad = 180 / M_PI;

// The world of a seed: the focus runs' optics and focuser, and a camera of the simulator's
// pixels (1" each) on a 3072 x 2048 sensor, with the V-curve of those optics. The program
// hints the engine (which works in J2000) with the telescope's place of date, some 20' away
// in these years; the binned pointing image's field of 51' x 34', widened by the default
// catalogue expansion, takes that and several arc minutes of pointing error in (a field of
// 34' x 26' missed about one solve in three).
inline sim::WorldConfig MakeWorld(uint64_t seed, focusworld::VCurve& curve) {
    focusworld::WorldSetup setup;
    setup.seed = seed;
    sim::WorldConfig c = focusworld::MakeWorld(setup, curve);
    c.camera.pixelSizeUm = sim::CameraGeometry{}.pixelSizeUm;
    c.camera.widthPx = 3072;
    c.camera.heightPx = 2048;
    const sim::FocusModel model(c.focus, c.optics, c.camera.pixelSizeUm);
    curve.leftSlope = -model.InnerSlopePxPerStep();
    curve.rightSlope = model.OuterSlopePxPerStep();
    curve.hfd0Px = model.Hfd0Px();
    return c;
}

// The simulated telescope works in places of date, as the program's positions are.
inline void UseMountOfDate() {
    sim::TelescopeDriver(sim::kScopeSimProgId).equatorialSystem = ascom::kEquOfDate;
}

// The true angle between two J2000 places (hours, degrees), arc seconds.
inline double TrueAngleArcsec(double ra1, double dec1, double ra2, double dec2) {
    const double a1 = ra1 * 15 / kDegPerRad, d1 = dec1 / kDegPerRad;
    const double a2 = ra2 * 15 / kDegPerRad, d2 = dec2 / kDegPerRad;
    const double x = std::cos(d1) * std::cos(a1) - std::cos(d2) * std::cos(a2);
    const double y = std::cos(d1) * std::sin(a1) - std::cos(d2) * std::sin(a2);
    const double z = std::sin(d1) - std::sin(d2);
    const double chord = std::sqrt(x * x + y * y + z * z);
    return 2 * std::asin(std::min(1.0, chord / 2)) * kDegPerRad * 3600;
}

struct SkyPlace {
    double raHours = 0, decDeg = 0;
};

// Where the optical axis truly looks now (J2000, refraction included).
inline SkyPlace TrueAxis() {
    sim::World& world = sim::World::Instance();
    return {world.PointingRaHours(), world.PointingDecDeg()};
}

// A field at an altitude and azimuth (degrees, azimuth from north through east) now.
inline SkyPlace FieldAt(double altitudeDeg, double azimuthDeg) {
    sim::World& world = sim::World::Instance();
    const double lat = world.Config().site.latitudeDeg / kDegPerRad;
    const double alt = altitudeDeg / kDegPerRad, az = azimuthDeg / kDegPerRad;
    const double dec =
        std::asin(std::sin(lat) * std::sin(alt) + std::cos(lat) * std::cos(alt) * std::cos(az));
    const double ha =
        std::atan2(-std::sin(az) * std::cos(alt),
                   std::cos(lat) * std::sin(alt) - std::sin(lat) * std::cos(alt) * std::cos(az));
    const double ra = std::fmod(world.LocalSiderealHours() - ha * kDegPerRad / 15 + 48, 24);
    return {ra, dec * kDegPerRad};
}

// A field 40 to 80 degrees high in a direction drawn from the seed.
inline SkyPlace RandomField(uint64_t seed) {
    sim::Rng rng(sim::MixSeed(seed, 41));
    const double u1 = (rng.Next() >> 11) * 0x1.0p-53, u2 = (rng.Next() >> 11) * 0x1.0p-53;
    return FieldAt(40 + 40 * u1, 360 * u2);
}

// The axis on the field, and the mount's reported position errorArcmin off it in a direction
// drawn from the seed, as a sync on the wrong star leaves it.
inline void PointWithError(const SkyPlace& field, double errorArcmin, uint64_t seed) {
    sim::World& world = sim::World::Instance();
    world.SetPointing(field.raHours, field.decDeg);
    sim::Rng rng(sim::MixSeed(seed, 43));
    const double angle = 2 * M_PI * ((rng.Next() >> 11) * 0x1.0p-53);
    sim::Mount& mount = world.Mount();
    const double off = errorArcmin / 60;
    mount.Sync(mount.ReportedRaHours() +
                   off * std::cos(angle) / 15 / std::cos(mount.ReportedDecDeg() / kDegPerRad),
               mount.ReportedDecDeg() + off * std::sin(angle));
}

// Puts the axis on a star of magnitude 5 to 7 within 10 degrees of the field with no star
// within 2.5 magnitudes of it in a camera's field, for a calibration training; false when
// there is none.
inline bool PointAtALoneStarNear(const SkyPlace& field) {
    sim::World& world = sim::World::Instance();
    const sim::StarCatalog& sky = world.Sky();
    for (const sim::CatalogStar& star : sky.Cone(field.raHours * 15, field.decDeg, 10, 7, 5)) {
        if (sky.Cone(star.raDeg, star.decDeg, 0.45, star.mag + 2.5).size() != 1) continue;
        world.SetPointing(star.raDeg / 15, star.decDeg);
        return true;
    }
    return false;
}

// The catalogue star that a stored target (of date, hours and degrees, with its stored
// magnitude) stands for: the one of that magnitude nearest the place, within a degree.
inline std::optional<sim::CatalogStar> CatalogueStarOf(double raHours, double decDeg, double mag) {
    std::optional<sim::CatalogStar> best;
    double bestDistance = 0;
    for (const sim::CatalogStar& s :
         sim::World::Instance().Sky().Cone(raHours * 15, decDeg, 1.0, mag + 0.01, mag - 0.01)) {
        const double d = TrueAngleArcsec(raHours, decDeg, s.raDeg / 15, s.decDeg);
        if (!best || d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

// The main window's focusing fields for this world: the V-curve of its optics, an exposure
// that gives a magnitude 5.5 star (the middle of the target stars' default range) about
// 200000 electrons, the focus run starting at the focuser's position on the side given.
inline void FillMainWindow(frmMain& m, const focusworld::VCurve& curve, bool in) {
    sim::World& world = sim::World::Instance();
    focusworld::RunSetup run;
    const double exposure = 2e5 / (world.Mag0EPerSec() * std::pow(10.0, -0.4 * 5.5));
    run.exposureSec = std::max(0.01, std::round(exposure * 100) / 100);
    run.in = in;
    run.bestFocus = QString::number(std::lround(world.FocuserPosition()));
    focusworld::FillMainWindow(m, curve, run);
}

// The focuser 150 to 400 steps out on a side drawn from the seed, as a night's drift leaves
// it (far enough out, the pointing exposures hold no star to solve with); answers whether the
// run starts above best focus (moving in).
inline bool DefocusFromSeed(uint64_t seed, double bestFocus) {
    sim::Rng rng(sim::MixSeed(seed, 77));
    const double distance = 150 + 250 * ((rng.Next() >> 11) * 0x1.0p-53);
    const bool in = (rng.Next() & 1) != 0;
    sim::World::Instance().SetFocuserPosition(std::round(bestFocus + (in ? distance : -distance)));
    return in;
}

}  // namespace acquireworld
