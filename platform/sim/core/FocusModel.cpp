#include "platform/sim/core/FocusModel.h"

#include <cmath>

namespace sim {
namespace {
constexpr double kArcsecPerRad = 206264.80624709636;

// Half-flux diameter of a flat annulus of outer diameter 1 with the given hole.
double AnnulusHfdPerDiameter(double obstruction) {
    return std::sqrt((1 + obstruction * obstruction) / 2);
}
}  // namespace

double StarPsf::AnnulusOuterRadiusPx() const {
    return hfdPx / AnnulusHfdPerDiameter(obstruction) / 2;
}

FocusModel::FocusModel(const FocusParams& focus, const OpticsParams& optics, double pixelSizeUm)
    : focus_(focus), optics_(optics) {
    const double arcsecPerPx = pixelSizeUm * 1e-3 / optics.focalLengthMm * kArcsecPerRad;
    hfd0Px_ = focus.seeingFwhmArcsec / arcsecPerPx;
    // Geometric blur: a step moves the focal plane stepSize, which blurs a point into the
    // pupil's image of diameter stepSize / focal ratio.
    const double focalRatio = optics.focalLengthMm / optics.apertureMm;
    slope_ =
        focus.stepSizeUm / focalRatio / pixelSizeUm * AnnulusHfdPerDiameter(optics.obstruction);
}

double FocusModel::BestFocus(double tempC) const {
    return focus_.bestFocusSteps + focus_.bestFocusStepsPerDegC * (tempC - focus_.referenceTempC);
}

double FocusModel::HfdPx(double positionSteps, double tempC) const {
    const double d = positionSteps - BestFocus(tempC);
    const double s = d < 0 ? InnerSlopePxPerStep() : OuterSlopePxPerStep();
    return std::sqrt(hfd0Px_ * hfd0Px_ + (s * d) * (s * d));
}

StarPsf FocusModel::Psf(double positionSteps, double tempC) const {
    StarPsf p;
    p.hfdPx = HfdPx(positionSteps, tempC);
    p.obstruction = optics_.obstruction;
    p.annulusWeight = 1 - (hfd0Px_ * hfd0Px_) / (p.hfdPx * p.hfdPx);
    return p;
}

}  // namespace sim
