#pragma once
// The longest waits the program asks of the camera and the mount: a setting beyond them would
// hold an operation for longer than any night, with only Stop to end it.

namespace kvlimits {

// An exposure, the focus exposure and the pointing exposure alike (seconds).
constexpr double kLongestExposureSeconds = 3600;
// The settling time after a slew (seconds).
constexpr int kLongestSettleSeconds = 600;

}  // namespace kvlimits
