#pragma once
// The one world that drives every simulator, so that what one device does shows up in the
// others: the site and the clock, the sky, the optics and their focus, the temperature,
// the focuser's position, where the telescope points and the camera's sensor.

#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/sim/Mount.h"
#include "platform/sim/core/FocusModel.h"
#include "platform/sim/core/FocuserMechanics.h"
#include "platform/sim/core/SkyProjection.h"
#include "platform/sim/core/StarCatalog.h"
#include "platform/sim/core/StarRenderer.h"

namespace sim {

struct Site {
    double latitudeDeg = 40.0;
    double longitudeDeg = -105.0;  // east positive
    double elevationM = 1650.0;
};

struct WorldConfig {
    uint64_t seed = 20260314;
    Site site;
    OpticsParams optics;
    FocusParams focus;
    // The sensor's size, pixel pitch and rotation; its focal length comes from optics.
    CameraGeometry camera;
    SensorParams sensor;
    double faintestMag = 16.0;
    double quantumEfficiency = 0.5;
    double skyMagPerArcsec2 = 19.5;
    double startTempC = 12.0;
    double tempDriftCPerHour = -0.8;
    FocuserParams focuser;
    double focuserStartPosition = 5000.0;
    MountParams mount;
    // Where the telescope points at the start: right ascension in hours (NaN: on the
    // meridian when the world starts) and declination in degrees.
    double pointingRaHours = NAN;
    double pointingDecDeg = 45.0;
};

class World {
  public:
    static World& Instance();
    // Starts the world afresh from a configuration, at the clock's present time.
    void Reset(const WorldConfig& config = {});

    const WorldConfig& Config() const { return config_; }
    void SetSite(const Site& site) { config_.site = site; }
    const StarCatalog& Sky() const { return *catalog_; }
    const FocusModel& Focus() const { return *focus_; }
    CameraGeometry Camera() const;

    // Time: UTC Julian date and local sidereal time (hours) now.
    double JulianDateNow() const;
    double LocalSiderealHours() const;

    // Air temperature at the telescope: drifts from the start value unless fixed.
    double TemperatureC() const;
    void SetTemperatureC(double tempC);

    // The focuser: its mechanics, and the position of the optics that sets the focus
    // (steps); SetFocuserPosition puts it there at once.
    FocuserMechanics& Focuser() { return *focuser_; }
    double FocuserPosition();
    void SetFocuserPosition(double steps) { focuser_->Place(steps); }

    ObservingSite ObservingSiteNow() const {
        return {config_.site.latitudeDeg, config_.site.longitudeDeg, config_.site.elevationM};
    }

    // The mount; where the optical axis really looks (J2000 hours, degrees: polar-axis
    // error and refraction included); SetPointing puts the mount at J2000 coordinates.
    sim::Mount& Mount() { return mount_; }
    double PointingRaHours();
    double PointingDecDeg();
    void SetPointing(double raHours, double decDeg) { mount_.Place(raHours, decDeg); }

    // The scene the camera sees at this moment.
    SkyScene Scene();
    // Electrons per second of a magnitude-0 star, and of the sky in one unbinned pixel.
    double Mag0EPerSec() const;
    double SkyEPerSecPerPx() const;
    // A frame of the sensor as it is now; every frame gets the next noise seed, so a fresh
    // world with the same seed gives the same frames in the same order.
    Image RenderFrame(const FrameParams& frame);
    // Frames rendered since the world started.
    uint64_t FramesRendered() const { return frames_; }

  private:
    World();
    WorldConfig config_;
    std::unique_ptr<StarCatalog> catalog_;
    std::unique_ptr<FocusModel> focus_;
    double startMs_ = 0;
    bool tempFixed_ = false;
    double fixedTempC_ = 0;
    std::unique_ptr<FocuserMechanics> focuser_;
    sim::Mount mount_;
    uint64_t frames_ = 0;
};

}  // namespace sim
