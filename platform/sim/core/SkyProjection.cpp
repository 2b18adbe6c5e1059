/*
 * Maps sky positions to sensor pixels and back. SkyToPixel projects (ra, dec) onto the plane
 * tangent at the optical axis, divides by radians per pixel, negates xi unless mirrored and
 * negates eta so north goes to smaller y, then rotates by rotationDeg about the sensor centre.
 * PixelToSky takes the same steps backwards: inverse rotation, the same sign flips, then
 * DeprojectGnomonic.
 */
#include "platform/sim/core/SkyProjection.h"

#include <cmath>

namespace sim {
namespace {
constexpr double kDeg = M_PI / 180.0;
constexpr double kArcsecPerRad = 206264.80624709636;

// Small-angle scale: pixel size in mm over focal length. With the defaults, 0.0097 / 2000 =
// 4.85e-6 rad, which times kArcsecPerRad is about 1.0004 arc seconds per pixel.
double RadPerPx(const CameraGeometry& c) {
    return c.pixelSizeUm * 1e-3 / c.focalLengthMm;
}
// Pixel i's centre is at i, so the middle of a 1536-pixel row is 767.5, the edge between two
// pixels.
double CentreX(const CameraGeometry& c) {
    return (c.widthPx - 1) / 2.0;
}
double CentreY(const CameraGeometry& c) {
    return (c.heightPx - 1) / 2.0;
}
}  // namespace

double PlateScaleArcsecPerPx(const CameraGeometry& camera) {
    return RadPerPx(camera) * kArcsecPerRad;
}

bool ProjectGnomonic(double ra0Deg, double dec0Deg, double raDeg, double decDeg, double& xi,
                     double& eta) {
    const double d0 = dec0Deg * kDeg, d = decDeg * kDeg, da = (raDeg - ra0Deg) * kDeg;
    const double cosc = std::sin(d0) * std::sin(d) + std::cos(d0) * std::cos(d) * std::cos(da);
    // cosc is the cosine of the angular distance from the tangent point; at or near zero the
    // division below would blow up or flip sign, so points 90 degrees or more away are refused.
    if (cosc <= 1e-9) return false;
    xi = std::cos(d) * std::sin(da) / cosc;
    eta = (std::cos(d0) * std::sin(d) - std::sin(d0) * std::cos(d) * std::cos(da)) / cosc;
    return true;
}

void DeprojectGnomonic(double ra0Deg, double dec0Deg, double xi, double eta, double& raDeg,
                       double& decDeg) {
    const double d0 = dec0Deg * kDeg;
    const double denom = std::cos(d0) - eta * std::sin(d0);
    const double ra = ra0Deg * kDeg + std::atan2(xi, denom);
    const double dec = std::atan2(std::sin(d0) + eta * std::cos(d0), std::hypot(xi, denom));
    // fmod keeps the sign of its argument, so the second fmod after adding 360 brings a negative
    // angle into 0..360.
    raDeg = std::fmod(std::fmod(ra / kDeg, 360.0) + 360.0, 360.0);
    decDeg = dec / kDeg;
}

bool SkyToPixel(const CameraGeometry& camera, double ra0Deg, double dec0Deg, double raDeg,
                double decDeg, double& x, double& y) {
    double xi = 0, eta = 0;
    if (!ProjectGnomonic(ra0Deg, dec0Deg, raDeg, decDeg, xi, eta)) return false;
    // East (+xi) to the left (to the right behind a mirror) and north (+eta) up, then the
    // sensor's rotation.
    const double u = (camera.mirrored ? xi : -xi) / RadPerPx(camera), v = -eta / RadPerPx(camera);
    const double c = std::cos(camera.rotationDeg * kDeg), s = std::sin(camera.rotationDeg * kDeg);
    x = CentreX(camera) + u * c - v * s;
    y = CentreY(camera) + u * s + v * c;
    return true;
}

void PixelToSky(const CameraGeometry& camera, double ra0Deg, double dec0Deg, double x, double y,
                double& raDeg, double& decDeg) {
    const double c = std::cos(camera.rotationDeg * kDeg), s = std::sin(camera.rotationDeg * kDeg);
    const double dx = x - CentreX(camera), dy = y - CentreY(camera);
    // The transpose of the rotation in SkyToPixel, undoing it before the sign flips are undone.
    const double u = dx * c + dy * s, v = -dx * s + dy * c;
    DeprojectGnomonic(ra0Deg, dec0Deg, (camera.mirrored ? u : -u) * RadPerPx(camera),
                      -v * RadPerPx(camera), raDeg, decDeg);
}

}  // namespace sim
