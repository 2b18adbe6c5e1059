#pragma once
// The optics and how a star's image grows away from focus. Near focus the half-flux
// diameter follows HFD(x) = sqrt(HFD0^2 + (s * (x - x0))^2): HFD0 is the seeing disc, x0 the
// best focus (which drifts with temperature) and s the growth per focuser step, a little
// different on the two sides of focus. Far from focus the star becomes the defocused
// pupil: an annulus whose hole is the central obstruction's shadow.
//
// The rendered profile is a mixture of a Gaussian (the seeing disc) and a flat annulus,
// both scaled to the same half-flux diameter H: their encircled flux is one half at the
// same radius, so the mixture's half-flux diameter is exactly H whatever the mixture. The
// annulus share grows with the defocus, (H^2 - HFD0^2) / H^2.

namespace sim {

struct OpticsParams {
    double focalLengthMm = 2000.0;
    double apertureMm = 254.0;
    double obstruction = 0.34;  // central obstruction, fraction of the aperture's diameter
};

struct FocusParams {
    double bestFocusSteps = 5000.0;  // best focus at the reference temperature
    double referenceTempC = 10.0;
    double bestFocusStepsPerDegC = -12.0;  // best focus moves in as the tube warms
    double stepSizeUm = 5.0;               // focuser travel per step
    double slopeAsymmetry = 0.06;          // inner slope s(1 - a), outer slope s(1 + a)
    double seeingFwhmArcsec = 2.5;
    // Frame-to-frame variation of the seeing disc: the rms of its relative change (0: steady).
    double seeingJitter = 0.0;
};

// One star's profile, in unbinned pixels.
struct StarPsf {
    double hfdPx = 3.0;
    double annulusWeight = 0.0;  // 0: all seeing disc; near 1: all pupil
    double obstruction = 0.34;

    // A Gaussian whose half-flux diameter is hfdPx (it equals the FWHM).
    double GaussSigmaPx() const { return hfdPx / 2.3548200450309493; }
    // The flat annulus whose half-flux diameter is hfdPx.
    double AnnulusOuterRadiusPx() const;
    double AnnulusInnerRadiusPx() const { return obstruction * AnnulusOuterRadiusPx(); }
};

class FocusModel {
  public:
    FocusModel(const FocusParams& focus, const OpticsParams& optics, double pixelSizeUm);

    // Best focus (steps) at a temperature.
    double BestFocus(double tempC) const;
    // Seeing disc's half-flux diameter in unbinned pixels.
    double Hfd0Px() const { return hfd0Px_; }
    // Growth of the half-flux diameter per step inside (x < x0) and outside best focus.
    double InnerSlopePxPerStep() const { return slope_ * (1 - focus_.slopeAsymmetry); }
    double OuterSlopePxPerStep() const { return slope_ * (1 + focus_.slopeAsymmetry); }

    // The half-flux diameter of a star with the focuser's optical position at x.
    double HfdPx(double positionSteps, double tempC) const;
    StarPsf Psf(double positionSteps, double tempC) const;

  private:
    FocusParams focus_;
    OpticsParams optics_;
    double hfd0Px_ = 3;
    double slope_ = 0.05;
};

}  // namespace sim
