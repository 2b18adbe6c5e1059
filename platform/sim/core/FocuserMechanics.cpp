/*
 * Advances a focuser's motor and drawtube lazily to each caller's timestamp. Every public query
 * calls Update first, so the motor is moved along its current move and the drawtube is pulled
 * within the backlash before anything is read.
 */
#include "platform/sim/core/FocuserMechanics.h"

#include <algorithm>
#include <cmath>

namespace sim {

double PositionAlongMove(double from, double to, double rate, double elapsedSec) {
    // A clock that runs backwards counts as no travel. Example: from 100 towards 50 at 250 steps/s
    // for 0.1 s travels 25, giving 75.
    const double travelled = std::max(0.0, rate * elapsedSec);
    if (travelled >= std::fabs(to - from)) return to;
    return from + (to > from ? travelled : -travelled);
}

FocuserMechanics::FocuserMechanics(const FocuserParams& params, double position) : params_(params) {
    Place(position);
}

void FocuserMechanics::SetSpeed(double stepsPerSec) {
    // A speed of zero or less is ignored, which keeps the arrival-time division in MoveTo finite.
    if (stepsPerSec > 0) params_.speedStepsPerSec = stepsPerSec;
}

void FocuserMechanics::Place(double position) {
    motor_ = optics_ = target_ = std::clamp(position, 0.0, params_.maxStep);
    moving_ = false;
}

void FocuserMechanics::Update(double nowMs) {
    if (moving_) {
        const double next = PositionAlongMove(motor_, target_, params_.speedStepsPerSec,
                                              (nowMs - lastMs_) / 1000.0);
        motor_ = next;
        // The exact comparison works because PositionAlongMove returns the target itself on
        // arrival.
        if (motor_ == target_) moving_ = false;
    }
    // The drawtube stays within the slack behind the motor; each stretch of motion is in one
    // direction, so taking up the slack at its end is exact.
    optics_ = std::clamp(optics_, motor_ - params_.backlashSteps, motor_);
    lastMs_ = nowMs;
}

void FocuserMechanics::MoveTo(double target, double nowMs) {
    // Catching up first ends the old move at the motor's present position, so the new move and its
    // arrival time start from there.
    Update(nowMs);
    target_ = std::clamp(target, 0.0, params_.maxStep);
    moving_ = target_ != motor_;
    arrivalMs_ = nowMs + std::fabs(target_ - motor_) / params_.speedStepsPerSec * 1000.0;
}

void FocuserMechanics::Halt(double nowMs) {
    Update(nowMs);
    moving_ = false;
    target_ = motor_;
}

bool FocuserMechanics::IsMoving(double nowMs) {
    Update(nowMs);
    return moving_;
}

double FocuserMechanics::MotorPosition(double nowMs) {
    Update(nowMs);
    return motor_;
}

double FocuserMechanics::OpticalPosition(double nowMs) {
    Update(nowMs);
    return optics_;
}

}  // namespace sim
