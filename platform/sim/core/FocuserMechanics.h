#pragma once
// The focuser's mechanics: a motor that travels at a fixed speed between 0 and its maximum
// step, and the drawtube that follows it with backlash. Reversing the motor first takes up
// the slack before the optics move, so the optics lag the motor by up to the backlash: by
// the full amount after a move outward, not at all after a move inward.
//
// Times are milliseconds on the caller's clock; the state is advanced lazily to the time
// of each call, so a move takes distance / speed on whatever clock drives it.

namespace sim {

struct FocuserParams {
    double maxStep = 10000.0;
    double speedStepsPerSec = 250.0;
    double backlashSteps = 30.0;
};

class FocuserMechanics {
  public:
    FocuserMechanics(const FocuserParams& params, double position);

    // Starts a move to target (cut to 0..maxStep); a move under way is replaced.
    void MoveTo(double target, double nowMs);
    // Stops where the motor is now.
    void Halt(double nowMs);
    // Puts motor and optics at position at once (no motion, slack taken up inward).
    void Place(double position);

    bool IsMoving(double nowMs);
    double MotorPosition(double nowMs);
    double OpticalPosition(double nowMs);
    double Target() const { return target_; }
    // When the move under way ends.
    double ArrivalMs() const { return arrivalMs_; }

    const FocuserParams& Params() const { return params_; }
    void SetMaxStep(double maxStep) { params_.maxStep = maxStep; }
    void SetBacklash(double steps) { params_.backlashSteps = steps; }
    void SetSpeed(double stepsPerSec);

  private:
    void Update(double nowMs);

    FocuserParams params_;
    double motor_ = 0;
    double optics_ = 0;
    double target_ = 0;
    double lastMs_ = 0;
    double arrivalMs_ = 0;
    bool moving_ = false;
};

// Where an axis is `elapsedSec` after it set off from `from` towards `to` at `rate` units
// per second (at `to` once it has arrived).
double PositionAlongMove(double from, double to, double rate, double elapsedSec);

}  // namespace sim
