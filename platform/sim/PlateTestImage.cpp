/*
 * Renders one frame of the world's synthetic sky and writes it as a 16-bit FITS file. The world's
 * camera is resized to a fixed frame, unrotated and unmirrored, pointed at the test target and set
 * to best focus for the current temperature. Its pixel size is recomputed so the image scale
 * equals kTestImageArcsecPerPx whatever the focal length. The header records exposure, binning,
 * optics and the target position, but no plate solution.
 */
#include "platform/sim/PlateTestImage.h"

#include "platform/sim/ExposureEngine.h"
#include "platform/sim/World.h"
#include "platform/sim/core/FitsFile.h"
#include "platform/vb/Clock.h"

namespace sim {
namespace {
constexpr double kArcsecPerRadian = 206264.806;
constexpr int kWidthPx = 1536, kHeightPx = 1024;
constexpr double kExposureSec = 10;
// The noise seed of the test image: the same frame on every machine.
constexpr uint64_t kNoiseSeed = 0xBC7;
}  // namespace

bool WritePlateTestImage(const std::string& path, std::string* why) {
    World& w = World::Instance();
    SkyScene scene;
    scene.catalog = &w.Sky();
    scene.camera = w.Camera();
    scene.camera.widthPx = kWidthPx;
    scene.camera.heightPx = kHeightPx;
    scene.camera.rotationDeg = 0;
    scene.camera.mirrored = false;
    // The scale in arc seconds per pixel is 206264.806 times pixel size over focal length, both in
    // mm, solved here for microns. At a 1000 mm focal length: 1.2 × 1000 × 1000 / 206264.806 ≈
    // 5.82 µm.
    scene.camera.pixelSizeUm =
        kTestImageArcsecPerPx * scene.camera.focalLengthMm * 1000 / kArcsecPerRadian;
    // Hours become degrees at 15 per hour: 5.9 h gives 88.5°.
    scene.axisRaDeg = kTestImageRaHours * 15;
    scene.axisDecDeg = kTestImageDecDeg;
    const double tempC = w.TemperatureC();
    scene.psf = w.Focus().Psf(w.Focus().BestFocus(tempC), tempC);
    scene.mag0EPerSec = w.Mag0EPerSec();
    scene.skyEPerSecPerPx = w.SkyEPerSecPerPx();
    FrameParams frame;
    frame.numX = kWidthPx;
    frame.numY = kHeightPx;
    frame.exposureSec = kExposureSec;
    // The fixed noise seed makes the pixels repeat from run to run.
    const Image image =
        RenderFrame(scene, w.Config().sensor, frame, RenderOptions{true, kNoiseSeed});
    const std::vector<FitsCard> cards = {
        {"DATE-OBS", vb::Clock::Instance().UtcNow().toString("yyyy-MM-ddThh:mm:ss").toStdString(),
         "UTC start of the exposure"},
        {"EXPTIME", kExposureSec, "exposure time in seconds"},
        {"XBINNING", static_cast<int64_t>(1), "binning factor in width"},
        {"YBINNING", static_cast<int64_t>(1), "binning factor in height"},
        {"XPIXSZ", scene.camera.pixelSizeUm, "pixel width in microns"},
        {"YPIXSZ", scene.camera.pixelSizeUm, "pixel height in microns"},
        {"FOCALLEN", scene.camera.focalLengthMm, "focal length in mm"},
        {"OBJCTRA", SexagesimalHours(kTestImageRaHours), "target right ascension"},
        {"OBJCTDEC", SexagesimalDegrees(kTestImageDecDeg), "target declination"},
        {"IMAGETYP", std::string("Light Frame"), "frame type"},
        {"INSTRUME", std::string("Simulated CCD"), "camera"},
        {"SWCREATE", std::string("Brindlecourt test image"), "program that wrote the file"}};
    // The result is WriteFits16's own, and why is filled by it on failure.
    return WriteFits16(path, image.width, image.height, image.pixels, cards, why);
}

}  // namespace sim
