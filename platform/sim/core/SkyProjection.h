#pragma once
// Where a star falls on the sensor: the gnomonic (tangent-plane) projection at the optical
// axis, scaled by the plate scale and turned by the camera's rotation.
//
// Pixel coordinates are those of the unbinned sensor with pixel i's centre at i (it covers
// i - 0.5 to i + 0.5); x runs to the right along a row and y down the rows. At rotation 0
// north is up (towards smaller y) and east is left (towards smaller x), as the sky looks
// through a telescope with a camera and no mirror.

namespace sim {

struct CameraGeometry {
    int widthPx = 1536;  // unbinned sensor size
    int heightPx = 1024;
    // Unbinned pixel pitch: 1.0 arc second per pixel at the default focal length, so a 3 x 3
    // binned image has the polar-alignment program's default scale hint of 3.0.
    double pixelSizeUm = 9.7;
    double focalLengthMm = 2000.0;
    double rotationDeg = 0.0;  // position angle of the sensor's up direction, east of north
    bool mirrored = false;     // a diagonal mirror in the light path: east and west swap
};

// Arcseconds of sky per unbinned pixel.
double PlateScaleArcsecPerPx(const CameraGeometry& camera);

// Standard coordinates (radians) of (ra, dec) on the plane tangent at (ra0, dec0); false
// when the point lies 90 degrees or more from the tangent point.
bool ProjectGnomonic(double ra0Deg, double dec0Deg, double raDeg, double decDeg, double& xi,
                     double& eta);
void DeprojectGnomonic(double ra0Deg, double dec0Deg, double xi, double eta, double& raDeg,
                       double& decDeg);

// The pixel of a sky position, the optical axis pointing at (ra0, dec0) and falling on the
// sensor's centre; false when the position is behind the tangent plane.
bool SkyToPixel(const CameraGeometry& camera, double ra0Deg, double dec0Deg, double raDeg,
                double decDeg, double& x, double& y);
void PixelToSky(const CameraGeometry& camera, double ra0Deg, double dec0Deg, double x, double y,
                double& raDeg, double& decDeg);

}  // namespace sim
